// Selector LEDs and toggle buttons under real clicks: a click sets the
// parameter as it is handled (and reports it to the host), the picture shows
// which option or state is on, and host values move them.
#include "tests/editor_cases/editor_fixture.h"

namespace editorcases {
namespace {

using ambrix::editor::kLedSize;
using ambrix::editor::kSelectorCount;
using ambrix::editor::kSelectorPlaces;
using ambrix::editor::kToggleCount;
using ambrix::editor::kToggleHeight;
using ambrix::editor::kTogglePlaces;

// Frames of the button images: 0 off, 2 on (1 and 3 are the pressed looks).
constexpr int kOffFrame = 0;
// A frame number picks one picture out of a button's image; the cases wait for frame 0 or 2, so a
// button is judged by how it looks at rest, after the press is over.
constexpr int kOnFrame = 2;
// The normalized value of option k of a three-way parameter.
constexpr float kOptionValues[3] = {0.0f, 0.5f, 1.0f};

// Shared by all the cases below: two methods build the expected picture from the artwork, two wait
// for the window to show it, and one waits for the parameter. Their selector, option and toggle
// arguments are table indices, not parameter numbers; the tables' param field gives the number
// that the plug-in takes.
class Buttons : public EditorTest {
protected:
    PixelImage optionLook(int selector, int option, bool lit) {
        const Rect r = optionRect(selector, option);
        return composedLook(artwork(IDB_ROUND_LED), lit ? kOnFrame : kOffFrame, kLedSize, r.left,
                            r.top);
    }
    // The LEDs all use one bitmap, but each toggle names its own in kTogglePlaces, so the index
    // selects both the picture and the place.
    PixelImage toggleLook(int toggle, bool on) {
        const Rect r = toggleRect(toggle);
        return composedLook(artwork(kTogglePlaces[toggle].bitmap), on ? kOnFrame : kOffFrame,
                            kToggleHeight, r.left, r.top);
    }
    // Waits until exactly option `lit` of the selector shows lit.
    void expectLitOption(int selector, int lit, const char* when) {
        // The two dark options are compared as well as the lit one, so an old LED that stays lit
        // beside the new one fails. With lit = 1, options 0 and 2 must match frame 0 and option 1
        // frame 2.
        for (int option = 0; option < 3; ++option) {
            const Comparison c = waitForLook(optionRect(selector, option),
                                             optionLook(selector, option, option == lit), 1);
            EXPECT_TRUE(c.equal()) << kSelectorPlaces[selector].caption << " option " << option
                                   << (option == lit ? " should be lit " : " should be dark ")
                                   << when << ": " << c.describe();
        }
    }
    void expectToggle(int toggle, bool on, const char* when) {
        const Comparison c = waitForLook(toggleRect(toggle), toggleLook(toggle, on), 1);
        EXPECT_TRUE(c.equal()) << "toggle for parameter " << kTogglePlaces[toggle].param
                               << (on ? " should be on " : " should be off ") << when << ": "
                               << c.describe();
    }
    // The parameter's value once the click just made has been handled.
    float valueAfterClick(int param, float expected) {
        // The result of the wait is dropped: if the value never arrives, the caller's EXPECT_EQ
        // prints the one actually found. The condition is already true when the parameter holds
        // the expected value before the click, so callers must start from a different one. Exact
        // comparison works because 0, 0.5 and 1 have exact float forms.
        handled([&] { return plugin->getParameter(param) == expected; });
        return plugin->getParameter(param);
    }
};

struct OptionCase {
    int selector;  // index in kSelectorPlaces
    int option;
};

// Lists the cases selector by selector: {0, 0}, {0, 1}, {0, 2}, {1, 0} and so on, three for each
// selector.
std::vector<OptionCase> everyOption() {
    std::vector<OptionCase> cases;
    for (int s = 0; s < kSelectorCount; ++s)
        for (int o = 0; o < 3; ++o) cases.push_back({s, o});
    return cases;
}

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// OptionCase; without it a failure would print the raw bytes of the struct.
void PrintTo(const OptionCase& c, std::ostream* out) {
    *out << kSelectorPlaces[c.selector].caption << " option " << c.option;
}

class OptionClick : public Buttons, public ::testing::WithParamInterface<OptionCase> {};

TEST_P(OptionClick, SetsItsValueAndLightsOnlyItself) {
    const OptionCase c = GetParam();
    const int param = kSelectorPlaces[c.selector].param;
    // Start from the next option, wrapping round, so that the click has to change the value: for
    // option 2 this is (2 + 1) % 3 = 0, and the click moves the parameter from 0.0 to 1.0.
    const int before = (c.option + 1) % 3;
    plugin->setParameter(param, kOptionValues[before]);
    expectLitOption(c.selector, before, "before the click");
    // Cleared after the setup and before the click, so that the log checked below covers the click
    // alone.
    plugin->clearLog();

    const Rect r = optionRect(c.selector, c.option);
    host::gui::clickAt(editor, centreX(r), centreY(r));
    // The click goes to the effect as it is handled, not on a later tick.
    EXPECT_EQ(valueAfterClick(param, kOptionValues[c.option]), kOptionValues[c.option]);
    EXPECT_TRUE(automated(param, kOptionValues[c.option]))
        << "no audioMasterAutomate(" << param << ", " << kOptionValues[c.option] << ")";
    // This loop passes on an empty log; the check above is what demands a report.
    for (const host::Automation& a : plugin->automations())
        EXPECT_EQ(a.index, param) << "another parameter was sent";
    expectLitOption(c.selector, c.option, "after the click");
}

INSTANTIATE_TEST_SUITE_P(EverySelector, OptionClick, ::testing::ValuesIn(everyOption()),
                         [](const ::testing::TestParamInfo<OptionCase>& info) {
                             // GoogleTest accepts only letters, digits and underscores here, and
                             // names must be unique; the option number tells a selector's three
                             // cases apart.
                             return std::string(kSelectorPlaces[info.param.selector].caption) +
                                    "_" + std::to_string(info.param.option);
                         });

TEST_F(Buttons, ClickingTheLitOptionKeepsItAndSendsItsValueAgain) {
    const int clip = 0;  // kSelectorPlaces index of Clip
    plugin->setParameter(ambrix::kClip, 0.5f);
    expectLitOption(clip, 1, "before the click");
    plugin->clearLog();
    const Rect r = optionRect(clip, 1);
    host::gui::clickAt(editor, centreX(r), centreY(r));
    // The parameter is 0.5 before and after this click, so waiting for the value would prove
    // nothing; only the freshly cleared log shows that the click was handled.
    EXPECT_TRUE(handled([&] { return automated(ambrix::kClip, 0.5f); }));
    EXPECT_EQ(plugin->getParameter(ambrix::kClip), 0.5f);
    expectLitOption(clip, 1, "after clicking it again");
}

TEST_F(Buttons, ClipOptionsAt48ClickedAcrossTheirWholeWidth) {
    // x 48..67 and the three rows 175, 198, 221, 20 pixels high.
    struct Hit {
        int x, y;
        float value;
    };
    // Two opposite corners of each LED, both inclusive: the first row runs from (48, 175) to (48 +
    // 19, 175 + 19) = (67, 194).
    const Hit hits[] = {{48, 175, 0.0f}, {67, 194, 0.0f}, {48, 198, 0.5f},
                        {67, 217, 0.5f}, {48, 221, 1.0f}, {67, 240, 1.0f}};
    for (const Hit& h : hits) {
        // The second hit of each pair repeats the value of the first, so without this the earlier
        // report would satisfy the wait.
        plugin->clearLog();
        host::gui::clickAt(editor, h.x, h.y);
        EXPECT_TRUE(handled([&] { return automated(ambrix::kClip, h.value); }))
            << "click at (" << h.x << ", " << h.y << ")";
        EXPECT_EQ(plugin->getParameter(ambrix::kClip), h.value)
            << "click at (" << h.x << ", " << h.y << ")";
    }
}

class ToggleClick : public Buttons, public ::testing::WithParamInterface<int> {};

TEST_P(ToggleClick, FlipsItsParameterBothWays) {
    const int toggle = GetParam();
    const int param = kTogglePlaces[toggle].param;
    const Rect r = toggleRect(toggle);
    plugin->setParameter(param, 1.0f);
    expectToggle(toggle, true, "for the host's 1.0");
    plugin->clearLog();

    host::gui::clickAt(editor, centreX(r), centreY(r));
    EXPECT_EQ(valueAfterClick(param, 0.0f), 0.0f);
    EXPECT_TRUE(automated(param, 0.0f)) << "no audioMasterAutomate(" << param << ", 0)";
    expectToggle(toggle, false, "after the first click");

    // The log is not cleared between the clicks. The two reports carry different values, 0 and
    // then 1, so each check still finds its own.
    host::gui::clickAt(editor, centreX(r), centreY(r));
    EXPECT_EQ(valueAfterClick(param, 1.0f), 1.0f);
    EXPECT_TRUE(automated(param, 1.0f)) << "no audioMasterAutomate(" << param << ", 1)";
    expectToggle(toggle, true, "after the second click");
}

INSTANTIATE_TEST_SUITE_P(EachToggle, ToggleClick, ::testing::Range(0, kToggleCount),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return std::string(
                                 ambrix::kParamNames[kTogglePlaces[info.param].param]);
                         });

TEST_F(Buttons, EnableReactsOnItsWholeArea) {
    const int enable = 0;  // kTogglePlaces index of Enable: x 454..501, y 225..250
    // The last column and row belong to the button, so these are its outermost pixels.
    const int corners[][2] = {{454, 225}, {501, 250}, {454, 250}, {501, 225}};
    plugin->setParameter(ambrix::kEnable, 0.0f);
    expectToggle(enable, false, "for the host's 0");
    // Flips with each click: 1, 0, 1, 0 over the four corners. The clicks build on each other, so
    // one missed corner puts the checks after it out of step too.
    float expected = 0.0f;
    for (const auto& p : corners) {
        host::gui::clickAt(editor, p[0], p[1]);
        expected = 1.0f - expected;
        EXPECT_EQ(valueAfterClick(ambrix::kEnable, expected), expected)
            << "click at (" << p[0] << ", " << p[1] << ")";
    }
}

// Exactly one of selector and toggle is an index and the other is -1; the test branches on toggle
// alone.
struct HostValueCase {
    int param;
    float value;
    int selector;  // -1 for a toggle
    int toggle;    // -1 for a selector
    int expected;  // lit option, or 1 / 0 for a toggle on / off
    // Becomes part of the test's name, hence the underscore for the decimal point; meaning is free
    // text for messages.
    const char* name;
    const char* meaning;
};

// Option k covers values up to (k + 1) / 3; a toggle is on from 0.5.
constexpr HostValueCase kHostValues[] = {
    {ambrix::kClip, 0.5f, 0, -1, 1, "Clip0_5", "Clip 0.5 lights option 1"},
    {ambrix::kClip, 1.0f, 0, -1, 2, "Clip1", "Clip 1.0 lights option 2"},
    {ambrix::kClip, 0.0f, 0, -1, 0, "Clip0", "Clip 0 lights option 0"},
    {ambrix::kClip, 0.33f, 0, -1, 0, "Clip0_33", "Clip 0.33 is still option 0"},
    {ambrix::kClip, 0.34f, 0, -1, 1, "Clip0_34", "Clip 0.34 is option 1"},
    {ambrix::kAmp, 0.7f, 3, -1, 2, "Amp0_7", "Amp 0.7 lights option 2"},
    {ambrix::kMic, 0.5f, 1, -1, 1, "Mic0_5", "Mic 0.5 lights option 1"},
    {ambrix::kMod, 1.0f, 2, -1, 2, "Mod1", "Mod 1.0 lights option 2"},
    {ambrix::kEnable, 0.5f, -1, 0, 1, "Enable0_5", "Enable exactly 0.5 shows on"},
    {ambrix::kEnable, 0.49f, -1, 0, 0, "Enable0_49", "Enable 0.49 shows off"},
    {ambrix::kSpeakerSim, 1.0f, -1, 1, 1, "SpkSim1", "Speaker simulation 1.0 shows on"},
    {ambrix::kChannels, 0.0f, -1, 2, 0, "Channels0", "Channels 0 shows off"},
    {ambrix::kOversample, 0.75f, -1, 3, 1, "Oversmpl0_75", "Oversample 0.75 shows on"},
};

void PrintTo(const HostValueCase& c, std::ostream* out) { *out << c.meaning; }

class HostMovesButtons : public Buttons, public ::testing::WithParamInterface<HostValueCase> {};

TEST_P(HostMovesButtons, ShowsTheHostsValue) {
    const HostValueCase& c = GetParam();
    // Start from the other end so that the change is visible.
    if (c.toggle >= 0) {
        // A toggle expected on starts at 0.0, and one expected off at 1.0.
        plugin->setParameter(c.param, c.expected ? 0.0f : 1.0f);
        expectToggle(c.toggle, c.expected == 0, "at the start");
    } else {
        // Clip 0.33 expects option 0, so it starts at option 1 (0.5) and the lit LED has to move
        // back.
        plugin->setParameter(c.param, kOptionValues[(c.expected + 1) % 3]);
        expectLitOption(c.selector, (c.expected + 1) % 3, "at the start");
    }
    plugin->clearLog();
    plugin->setParameter(c.param, c.value);
    if (c.toggle >= 0)
        expectToggle(c.toggle, c.expected == 1, c.meaning);
    else
        expectLitOption(c.selector, c.expected, c.meaning);
    // Checked after the wait for the picture, when the editor has already taken up the value and
    // an echo of it would be in the log.
    EXPECT_TRUE(plugin->automations().empty()) << c.meaning << ": host values are not sent back";
}

INSTANTIATE_TEST_SUITE_P(Values, HostMovesButtons, ::testing::ValuesIn(kHostValues),
                         [](const ::testing::TestParamInfo<HostValueCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
}  // namespace editorcases
