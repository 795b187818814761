// The screenshot tools' deterministic picture (host/gui_common/editor_shot.h)
// taken here in frames of both depths: the editor must paint a 32-bit frame
// exactly as the screen's 24-bit one, scopes and analyzer included. (Against
// the DLLs' pictures the SamePixelsAsBothDlls tests compare the files.)
#include "tests/editor_cases/editor_fixture.h"

#include "host/editor_host_x11/shot_window.h"

namespace editorcases {
namespace {

static_assert(kSampleRate == host::gui::kShotSampleRate && kBlockSize == host::gui::kShotBlockSize,
              "the scenario's plug-in set-up is the fixture's");

constexpr int kBlocks = 40;
// Brit, Higain, Center, Soft, odd dial values, speaker simulation on, stereo.
constexpr std::pair<int, float> kSettings[] = {
    {ambrix::kAmp, 0.5f},      {ambrix::kMod, 0.5f},    {ambrix::kMic, 0.5f},
    {ambrix::kClip, 0.5f},     {ambrix::kDrive, 0.37f}, {ambrix::kLevel, 0.81f},
    {ambrix::kLow, 0.13f},     {ambrix::kHigh, 0.66f},  {ambrix::kSpeakerSim, 1.0f},
    {ambrix::kChannels, 1.0f}, {ambrix::kEnable, 1.0f},
};

Capture pictureIn(FrameDepth depth) {
    auto plugin = makeInstance();
    if (!plugin) return {};
    for (const auto& [index, value] : kSettings) plugin->setParameter(index, value);
    host::gui::X11ShotWindow window(*plugin);
    if (!window.open(depth)) {
        ADD_FAILURE() << "no editor window in the " << static_cast<int>(depth) << "-bit frame";
        return {};
    }
    Capture shot;
    std::string error;
    if (!host::gui::takeDeterministicShot(*plugin, window, kBlocks, shot, error))
        ADD_FAILURE() << static_cast<int>(depth) << "-bit frame: " << error;
    return shot;
}

TEST(DeterministicPicture, IsTheSameInA32BitFrameAsInA24BitOne) {
    const Capture deep = pictureIn(FrameDepth::argb32);
    const Capture usual = pictureIn(FrameDepth::screenDefault);
    ASSERT_FALSE(deep.empty());
    ASSERT_FALSE(usual.empty());
    // The picture shows what the audio did, or the comparison says little: a
    // trace in every scope (an empty ring lights the centre pixel only; the
    // soft second stage draws a short one) and the analyzer's curves.
    for (int k = 0; k < ambrix::editor::kDisplayCount; ++k) {
        const int drawn = compareArea(usual, displayRect(k),
                                      committedBitmapOf(ambrix::editor::kDisplayPlaces[k].bitmap))
                              .differing;
        EXPECT_GE(drawn, k == ambrix::editor::kAnalyzerDisplay ? 100 : 3)
            << "display " << k << " shows nothing";
    }
    ASSERT_EQ(deep.width, usual.width);
    ASSERT_EQ(deep.height, usual.height);
    int differing = 0, firstX = -1, firstY = -1;
    for (int y = 0; y < usual.height; ++y)
        for (int x = 0; x < usual.width; ++x)
            if (deep.at(x, y) != usual.at(x, y) && differing++ == 0) {
                firstX = x;
                firstY = y;
            }
    EXPECT_EQ(differing, 0) << "first at (" << firstX << ", " << firstY << ")";
}

}  // namespace
}  // namespace editorcases
