// The whole panel without a window: the refresh against an effect's values,
// and the pointer of a panel that is one window (the Linux editor's) routed
// to the control under it, with the drag kept by that control until the
// release.
#include <gtest/gtest.h>

#include <map>
#include <utility>
#include <vector>

#include "editor/editor_panel.h"
#include "editor/panel_art.h"
#include "shell/parameters.h"

namespace ambrix::editor {
namespace {

// Holds the parameter values the panel polls and logs what the panel sends. A test that assigns to
// values directly plays the host, which leaves sent untouched, so an empty sent proves that the
// panel itself wrote nothing.
class FakeParameters : public ParameterPort {
public:
    float getParameter(int index) override {
        ++reads;
        // The map adds a missing index as 0, so a parameter no test has set reads as 0.0 and its
        // dial starts at 0.
        return values[index];
    }
    void setParameterAutomated(int index, float value) override {
        values[index] = value;
        sent.emplace_back(index, value);
    }
    std::map<int, float> values;
    std::vector<std::pair<int, float>> sent;
    int reads = 0;
};

class FakeLink : public EditorLink {
public:
    void attachScopeRings(ScopeRingStore*) override {}
    void startScopeFeed() override {}
    void stopScopeFeed() override {}
    // One batch for each time a test sets fresh: the first call fills every pair with 20 and -20
    // and clears the flag, later calls return false and leave out untouched.
    bool takeAnalyzerPairs(AnalyzerPair (&out)[kAnalyzerPairCount]) override {
        if (!fresh) return false;
        for (int i = 0; i < kAnalyzerPairCount; ++i) out[i] = {20.0f, -20.0f};
        fresh = false;
        return true;
    }
    bool fresh = false;
};

// Worked out from the layout constants instead of the panel's own rects. Right and bottom are left
// and top plus the size, so they lie one past the last pixel.
Rect dialRect(int i) { return {kDialPlaces[i].x, kDialTop, kDialPlaces[i].x + kDialSize, kDialTop + kDialSize}; }
int centreX(const Rect& r) { return (r.left + r.right) / 2; }
int centreY(const Rect& r) { return (r.top + r.bottom) / 2; }

class Panel : public ::testing::Test {
protected:
    // The artwork is loaded and its size checked before the controls are built. The first tick
    // brings them to the fake's zeros, and taking the changes afterwards leaves each test only
    // with those it causes itself.
    void SetUp() override {
        panel.loadArt();
        ASSERT_EQ(panel.width(), kEditorWidth);
        ASSERT_EQ(panel.height(), kEditorHeight);
        panel.buildControls();
        tick();
        (void)panel.takeChanges();
    }
    void tick() { panel.tick(parameters, link, rings); }
    void click(int x, int y, bool ctrl = false) {
        panel.pointerPressed(x, y, ctrl, parameters);
        panel.pointerReleased();
    }
    // Checks the lights and the selected index together, so a selector whose buttons show one
    // option while it remembers another fails too.
    bool onlyOptionLit(int selector, int option) const {
        for (int o = 0; o < kOptionsPerSelector; ++o) {
            if (panel.selectors[selector].options[o].state.isOn() != (o == option)) return false;
        }
        return panel.selectors[selector].selected == option;
    }

    EditorPanel panel;
    FakeParameters parameters;
    FakeLink link;
    ScopeRingStore rings;
};

TEST_F(Panel, EveryControlIsBuiltFromTheLinkedArtwork) {
    for (const PanelDial& dial : panel.dials) EXPECT_TRUE(dial.live());
    for (const PanelSelector& selector : panel.selectors)
        for (const PanelButton& option : selector.options) EXPECT_TRUE(option.live());
    for (const PanelButton& toggle : panel.toggles) EXPECT_TRUE(toggle.live());
    for (const PanelDisplay& display : panel.displays) EXPECT_TRUE(display.live());
    EXPECT_EQ(panel.toggles[0].rect.width(), kToggleWidth);
    EXPECT_EQ(panel.toggles[0].rect.height(), kToggleHeight);
    EXPECT_EQ(panel.selectors[0].options[2].rect.top, kOptionRows[2]);
}

TEST_F(Panel, ComposedPanelShowsTheBackgroundWhereNoControlSitsAndTheAboutPanelAlone) {
    PixelImage frame;
    panel.compose(frame, kWholePanel);
    // The frame starts out empty, so its width is asserted before the loops below read pixels from
    // it.
    ASSERT_EQ(frame.width, kEditorWidth);
    const PixelImage& background = panel.background();
    // Part numbers below kWholePanelPart are the single controls; the whole panel's own part has
    // to stay out, or every pixel would count as inside a control.
    auto insideControl = [&](int x, int y) {
        for (int p = 0; p < kWholePanelPart; ++p)
            if (panel.partRect(p).contains(x, y)) return true;
        return false;
    };
    // Outside the controls not one pixel may differ. Inside, only a total is asked for, because a
    // control may leave some background pixels as they were.
    int differing = 0, controlPixelsChanged = 0;
    for (int y = 0; y < kEditorHeight; ++y) {
        for (int x = 0; x < kEditorWidth; ++x) {
            const bool same = frame.at(x, y) == background.at(x, y);
            if (insideControl(x, y)) controlPixelsChanged += same ? 0 : 1;
            else differing += same ? 0 : 1;
        }
    }
    EXPECT_EQ(differing, 0);
    EXPECT_GT(controlPixelsChanged, 1000) << "the controls draw over the background";

    click(kAboutHotRect.left, kAboutHotRect.top);
    ASSERT_TRUE(panel.aboutShown);
    // Composed into the same frame that still holds the controls, so equality with the about image
    // also shows that nothing of them is left.
    panel.compose(frame, panel.takeChanges());
    const PixelImage about = loadPanelImage(IDB_ABOUT);
    EXPECT_EQ(frame.pixels, about.pixels);
}

TEST_F(Panel, DialDragIsKeptByTheDialOutsideItUntilTheRelease) {
    const Rect level = dialRect(0);
    panel.pointerPressed(centreX(level), centreY(level), false, parameters);
    // Far above the panel, as a captured drag goes on outside the window.
    panel.pointerMoved(centreX(level) + 300, centreY(level) - 400, false);
    // Two pixels of travel make one step, so 400 pixels up would be 200 steps from 0; the value
    // stops at 100.
    EXPECT_EQ(panel.dials[0].state.value, 100);
    panel.pointerReleased();
    EXPECT_FALSE(panel.dials[0].state.dragging());
    tick();
    ASSERT_EQ(parameters.sent.size(), 1u);
    // After the tick the whole drag has sent a single value, the dial's 100 as 1.0. The int cast
    // gives the pair the same type as the entries of sent.
    EXPECT_EQ(parameters.sent[0], std::make_pair(int(kLevel), 1.0f));
    EXPECT_NE(panel.takeChanges() & partBit(0), 0u) << "the moved dial repaints";

    // If the dial still held the pointer, this move down would take it from 100 back towards 0.
    panel.pointerMoved(centreX(level), centreY(level) + 400, false);
    EXPECT_EQ(panel.dials[0].state.value, 100) << "no drag after the release";
}

TEST_F(Panel, CtrlClickSetsTheMiddleAndShiftTakesStepsOfTen) {
    const Rect drive = dialRect(3);
    // A Ctrl press sets the value at once, from 0 to 50, and starts no drag, so there is nothing
    // for the release to end.
    panel.pointerPressed(centreX(drive), centreY(drive), true, parameters);
    EXPECT_EQ(panel.dials[3].state.value, 50);
    EXPECT_FALSE(panel.dials[3].state.dragging());
    panel.pointerReleased();
    tick();
    EXPECT_EQ(parameters.values[kDrive], 0.5f);

    // A plain press starts a drag from the 50 set above. With shift held, 30 pixels up give 50 +
    // 15 = 65, which is no multiple of ten and changes nothing; 40 pixels up give 50 + 20 = 70,
    // which is taken.
    panel.pointerPressed(centreX(drive), centreY(drive), false, parameters);
    panel.pointerMoved(centreX(drive), centreY(drive) - 2 * 15, true);  // 15 steps up
    EXPECT_EQ(panel.dials[3].state.value, 50) << "65 is held back";
    panel.pointerMoved(centreX(drive), centreY(drive) - 2 * 20, true);
    EXPECT_EQ(panel.dials[3].state.value, 70);
    panel.pointerReleased();
}

TEST_F(Panel, LostPointerEndsTheDrag) {
    const Rect low = dialRect(2);
    panel.pointerPressed(centreX(low), centreY(low), false, parameters);
    // No release follows here. Had the drag survived, the 100 pixels up would be 50 steps and the
    // dial would show 50 instead of 0.
    panel.pointerLost();
    panel.pointerMoved(centreX(low), centreY(low) - 100, false);
    EXPECT_EQ(panel.dials[2].state.value, 0);
}

TEST_F(Panel, OptionClickSendsItsValueAndLightsOnlyItself) {
    for (int s = 0; s < kSelectorCount; ++s) {
        for (int option = 0; option < kOptionsPerSelector; ++option) {
            const Rect r = panel.selectors[s].options[option].rect;
            // Emptied for every option, so the count below belongs to this one press. It is
            // checked before any release or tick, which means the press itself sends.
            parameters.sent.clear();
            panel.pointerPressed(centreX(r), centreY(r), false, parameters);
            ASSERT_EQ(parameters.sent.size(), 1u);
            // Options are spread over the parameter's range in halves: option 0 sends 0.0, option
            // 1 sends 0.5 and option 2 sends 1.0.
            EXPECT_EQ(parameters.sent[0],
                      std::make_pair(kSelectorPlaces[s].param, 0.5f * static_cast<float>(option)));
            EXPECT_TRUE(onlyOptionLit(s, option)) << "selector " << s << " option " << option;
            // A lit button is in state 2, and 3 while it is also held down; the release takes it
            // back to 2, not to 0.
            EXPECT_EQ(panel.selectors[s].options[option].state.state, 3) << "lit and pressed";
            panel.pointerReleased();
            EXPECT_EQ(panel.selectors[s].options[option].state.state, 2);
        }
    }
    // The lit option again: kept lit, its value sent again.
    const Rect r = panel.selectors[0].options[2].rect;
    parameters.sent.clear();
    click(centreX(r), centreY(r));
    EXPECT_EQ(parameters.sent.size(), 1u);
    EXPECT_TRUE(onlyOptionLit(0, 2));
}

TEST_F(Panel, ToggleClickFlipsItsParameterBothWaysAndTheReleaseGoesToThePressedButton) {
    for (int i = 0; i < kToggleCount; ++i) {
        const Rect r = panel.toggles[i].rect;
        const int param = kTogglePlaces[i].param;
        // The fake starts at 0, so the first click must give 1 and the second press 0 again. The
        // second is let go at the panel's corner and must still count for the toggle that was
        // pressed.
        click(centreX(r), centreY(r));
        EXPECT_EQ(parameters.values[param], 1.0f) << "toggle " << i;
        EXPECT_EQ(panel.toggles[i].state.state, 2);
        panel.pointerPressed(centreX(r), centreY(r), false, parameters);
        panel.pointerMoved(0, 0, false);  // released elsewhere, as a captured press is
        panel.pointerReleased();
        EXPECT_EQ(parameters.values[param], 0.0f);
        EXPECT_EQ(panel.toggles[i].state.state, 0);
    }
}

TEST_F(Panel, AboutPanelOpensOnlyFromTheLogoClosesOnAnyClickAndFreezesTheRefresh) {
    // The first two points are the first and last pixel of the logo, the next two lie just outside
    // it. The display's centre shows that a click on another part opens nothing.
    const struct {
        int x, y;
        bool opens;
    } clicks[] = {
        {kAboutHotRect.left, kAboutHotRect.top, true},
        {kAboutHotRect.right - 1, kAboutHotRect.bottom - 1, true},
        {kAboutHotRect.right, kAboutHotRect.bottom, false},
        {kAboutHotRect.left - 1, kAboutHotRect.top, false},
        {centreX(panel.partRect(kFirstDisplayPart)), centreY(panel.partRect(kFirstDisplayPart)), false},
    };
    for (const auto& c : clicks) {
        click(c.x, c.y);
        EXPECT_EQ(panel.aboutShown, c.opens) << c.x << ", " << c.y;
        // Points that must not open the panel end here. The others close it again and put the
        // parameter back to 0, so each point starts from the same state.
        if (!panel.aboutShown) continue;
        EXPECT_NE(panel.takeChanges() & kWholePanel, 0u);
        parameters.values[kDrive] = 1.0f;
        // The changed value alone would not show that polling stopped, so the number of reads is
        // compared across the tick as well.
        const int reads = parameters.reads;
        tick();
        EXPECT_EQ(parameters.reads, reads) << "the refresh does nothing under the about panel";
        // A click on a dial's place closes the panel and does not reach the dial.
        const Rect drive = dialRect(3);
        // Ctrl would set the dial to 50 and send 0.5 if the click got through. Instead the dial
        // must show the host's 1.0 after the next tick, and sent must still be empty at the end.
        click(centreX(drive), centreY(drive), true);
        EXPECT_FALSE(panel.aboutShown);
        tick();
        EXPECT_EQ(panel.dials[3].state.value, 100) << "polling resumes";
        parameters.values[kDrive] = 0.0f;
        tick();
    }
    EXPECT_TRUE(parameters.sent.empty());
}

TEST_F(Panel, RefreshShowsTheHostsValuesAndReportsWhatChanged) {
    // Each kind of control turns the host's value into its own: 0.37 becomes 37 on the dial, 1.0
    // lights option 2, and 0.5 is already enough to show the toggle as on.
    parameters.values[kLevel] = 0.37f;
    parameters.values[kAmp] = 1.0f;
    parameters.values[kEnable] = 0.5f;
    tick();
    EXPECT_EQ(panel.dials[0].state.value, 37);
    EXPECT_TRUE(onlyOptionLit(3, 2));
    EXPECT_EQ(panel.toggles[0].state.state, 2);
    const PanelChanges changes = panel.takeChanges();
    EXPECT_NE(changes & partBit(0), 0u);
    // Option parts are numbered selector by selector, so option 2 of selector 3 comes after three
    // full selectors.
    EXPECT_NE(changes & partBit(kFirstOptionPart + 3 * kOptionsPerSelector + 2), 0u);
    EXPECT_NE(changes & partBit(kFirstTogglePart + 0), 0u);
    EXPECT_EQ(changes & partBit(1), 0u) << "an unchanged dial is left alone";
    EXPECT_NE(changes & partBit(kFirstDisplayPart), 0u) << "the scopes refresh on every tick";
    EXPECT_EQ(changes & partBit(kFirstDisplayPart + kAnalyzerDisplay), 0u)
        << "the analyzer only with fresh pairs";

    PixelImage frame;
    panel.compose(frame, changes);  // paints the dial
    // The values are the same as before, so once the dial has been composed this tick must not
    // report it again.
    tick();
    EXPECT_EQ(panel.takeChanges() & partBit(0), 0u) << "a painted dial stays";

    link.fresh = true;
    tick();
    EXPECT_NE(panel.takeChanges() & partBit(kFirstDisplayPart + kAnalyzerDisplay), 0u);
    EXPECT_NE(panel.displays[kAnalyzerDisplay].shown.pixels,
              panel.displays[kAnalyzerDisplay].scope.background().pixels)
        << "the curves are shown";
    EXPECT_TRUE(parameters.sent.empty()) << "the host's values are never sent back";
}

TEST_F(Panel, ReopenedAnalyzerShowsTheCurvesItHadWithoutFreshPairs) {
    link.fresh = true;
    tick();
    // A copy, so releasing and rebuilding the controls cannot change what the later picture is
    // compared with.
    const std::vector<Pixel> curves = panel.displays[kAnalyzerDisplay].shown.pixels;
    ASSERT_NE(curves, panel.displays[kAnalyzerDisplay].scope.background().pixels);
    panel.releaseControls();
    panel.buildControls();
    (void)panel.takeChanges();
    // The earlier tick used up the only fresh batch and the rebuild's own changes were taken, so
    // the analyzer's bit below can only come from this tick redrawing kept curves.
    tick();
    EXPECT_NE(panel.takeChanges() & partBit(kFirstDisplayPart + kAnalyzerDisplay), 0u);
    EXPECT_EQ(panel.displays[kAnalyzerDisplay].shown.pixels, curves);
}

TEST_F(Panel, AnalyzerStaysBareUntilTheEffectGaveItsFirstPairs) {
    panel.releaseControls();
    panel.buildControls();
    tick();
    // The rebuild's changes have not been taken before this, and even so the analyzer's own bit
    // must be clear.
    EXPECT_EQ(panel.takeChanges() & partBit(kFirstDisplayPart + kAnalyzerDisplay), 0u);
    EXPECT_EQ(panel.displays[kAnalyzerDisplay].shown.pixels,
              panel.displays[kAnalyzerDisplay].scope.background().pixels);
}

TEST_F(Panel, ReleasedControlsKeepTheirValuesForTheNextOpening) {
    parameters.values[kHigh] = 0.8f;
    parameters.values[kMic] = 0.5f;
    tick();
    panel.releaseControls();
    EXPECT_FALSE(panel.dials[1].live());
    EXPECT_EQ(panel.dials[1].state.value, 80);
    panel.buildControls();
    // Checked before any tick, so the lit option comes from what the panel kept, not from a new
    // poll of the parameters.
    EXPECT_TRUE(onlyOptionLit(1, 1));
    EXPECT_NE(panel.takeChanges() & kWholePanel, 0u);
}

}  // namespace
}  // namespace ambrix::editor
