// The committed bitmaps, read back the way the editor reads them: sizes and
// pixel formats, frame strips, the LED ring geometry the dial's lit test
// relies on, the display grids and the panel's captions and logo.
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "editor/dial_logic.h"
#include "editor/pixel_image.h"

using ambrix::editor::alphaOf;
using ambrix::editor::blueOf;
using ambrix::editor::composeOver;
using ambrix::editor::decodeBitmapFile;
using ambrix::editor::greenOf;
using ambrix::editor::LedArc;
using ambrix::editor::paintDial;
using ambrix::editor::Pixel;
using ambrix::editor::PixelImage;
using ambrix::editor::premultiplyAlpha;
using ambrix::editor::redOf;

namespace {

// A missing or unreadable file gives an empty vector rather than an error, so the tests that use
// it have to check a size first. The braces pick the vector's range constructor, because an
// iterator cannot become a byte.
std::vector<std::uint8_t> readBitmapFile(const std::string& name) {
    std::ifstream in(std::string(AMBRIX_SOURCE_DIR) + "/resources/bitmaps/" + name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Takes the bytes through the editor's own decoder. Each test asserts a dimension or a non-empty
// image right after loading, so a bad file stops there and not in the pixel loops.
PixelImage loadBitmap(const std::string& name) {
    const std::vector<std::uint8_t> bytes = readBitmapFile(name);
    return decodeBitmapFile(bytes.data(), bytes.size());
}

// Assembles a little-endian field: for the width 679 the bytes 167, 2, 0, 0 give 167 + 2 x 256.
// The top byte is widened to unsigned before its shift, since a promoted int would overflow from
// 128 up. The caller must ensure that at + 3 lies inside the file.
std::int32_t headerField32(const std::vector<std::uint8_t>& b, std::size_t at) {
    return static_cast<std::int32_t>(b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) |
                                     (static_cast<std::uint32_t>(b[at + 3]) << 24));
}

// A test name from a file name or caption: letters and digits only.
std::string nameOf(const std::string& text) {
    // Without a dot, find gives npos and the whole text is used, so "40 Hz" becomes "40Hz" and
    // "round_led.bmp" becomes "roundled". GoogleTest rejects spaces and punctuation in these names
    // and needs them unique within a suite.
    std::string name;
    for (const char c : text.substr(0, text.find('.')))
        if (std::isalnum(static_cast<unsigned char>(c))) name += c;
    return name;
}

// Integer luma on a 0..255 scale: the weights add up to 1000, so white stays 255. The colour
// 0xFFB745 gives 191532 / 1000 = 191. Alpha plays no part.
int luminance(Pixel p) { return (299 * redOf(p) + 587 * greenOf(p) + 114 * blueOf(p)) / 1000; }

// The panel's and displays' orange: strong red, middling green, little blue.
bool isOrange(Pixel p) {
    // The red-blue distance is the stricter blue limit until red reaches 240: at red 200, blue may
    // be 90 at most. The colour 0xFFB745 (255, 183, 69) passes; white fails on both green and
    // blue.
    return redOf(p) >= 200 && greenOf(p) >= 80 && greenOf(p) <= 215 && blueOf(p) <= 130 &&
           redOf(p) >= blueOf(p) + 110;
}

// How orange a band of a 32-bit frame strip looks: red above blue, weighted by alpha.
double orangeness(const PixelImage& image, int top, int height) {
    // The result is a sum, not a mean, so two bands can be compared only when they have the same
    // size. A pixel with red 255, blue 69 and alpha 128 adds 186 x 128 / 255, about 93.4.
    double sum = 0;
    for (int y = top; y < top + height; ++y)
        for (int x = 0; x < image.width; ++x) {
            const Pixel p = image.at(x, y);
            const int warm = static_cast<int>(redOf(p)) - static_cast<int>(blueOf(p));
            // Bluish pixels add nothing instead of subtracting, so a cold area cannot cancel an
            // orange one.
            if (warm > 0) sum += warm * alphaOf(p) / 255.0;
        }
    return sum;
}

// Dial geometry: 101 x 101, centre 50.5, LED k spans [-235 + 10k, -225 + 10k]
// degrees, clockwise from +x in window coordinates; lit pixels lie between
// squared radii 1764 and 2601.
constexpr double kPi = 3.14159265358979323846;
// Pixel coordinates are whole numbers, so dx and dy are never zero and no pixel lacks a direction
// from the centre.
constexpr double kDialCentre = 50.5;
// 29 segments of 10 degrees cover 290, from -235 to 55. The other 70 degrees, 55 to 125, are the
// gap; it is centred on 90, which points down because y grows downwards.
constexpr int kLedCount = 29;
constexpr double kArcStartDegrees = -235.0;
constexpr double kSegmentDegrees = 10.0;
// The squares of 42 and 51, the ring's inner and outer radius in pixels.
constexpr double kRingInnerSq = 1764.0;
constexpr double kRingOuterSq = 2601.0;
// Float tangents decide the dial's lit test; keep well clear of each boundary.
constexpr double kBoundaryClearanceDegrees = 0.2;

// Where a pixel's direction falls on the LED arc. Distance from the centre is not considered, so
// callers combine this with squaredRadius.
struct RingPlace {
    int segment;       // 0..28, or -1 in the gap below the knob
    double clearance;  // degrees to the nearest segment boundary
};

// Works from the pixel's angle, independently of the tangent test in the dial code, so that the
// two can be checked against each other.
RingPlace ringPlace(int column, int row) {
    const double dx = column - kDialCentre;
    const double dy = row - kDialCentre;
    double degrees = std::atan2(dy, dx) * 180.0 / kPi;
    // atan2 gives -180..180 while the arc runs from -235 to 55, so larger angles move down one
    // turn. An angle of 170 becomes -190, which is 45 degrees from the start: segment 4, clearance
    // 5.
    if (degrees > kArcStartDegrees + kLedCount * kSegmentDegrees) degrees -= 360.0;
    const double fromStart = degrees - kArcStartDegrees;
    // floor matters just before the arc: 5 degrees short gives -0.5, which floors to -1 and counts
    // as gap. A bare cast would cut it to 0 and assign the pixel to LED 0.
    const int segment = static_cast<int>(std::floor(fromStart / kSegmentDegrees));
    // The clearance of 0 is a filler here; callers must look at the segment before using it.
    if (segment < 0 || segment >= kLedCount) return {-1, 0.0};
    const double inside = fromStart - segment * kSegmentDegrees;
    return {segment, std::fmin(inside, kSegmentDegrees - inside)};
}

// Left squared to compare directly with the two ring limits. Column 4, row 50 gives 46.5 x 46.5 +
// 0.25 = 2162.5, which is on the ring.
double squaredRadius(int column, int row) {
    const double dx = column - kDialCentre;
    const double dy = row - kDialCentre;
    return dx * dx + dy * dy;
}

}  // namespace

// The expected properties of one bitmap. The 24-bit entries in the list below are opaque
// backgrounds and the about picture; the 32-bit ones carry alpha.
struct BitmapFormat {
    const char* file;
    int width;
    int height;
    int bitsPerPixel;
};

class ArtworkFormat : public ::testing::TestWithParam<BitmapFormat> {};

// Checks the raw header bytes first and the decoder's result last, so a failure shows whether the
// file or the decoding is at fault.
TEST_P(ArtworkFormat, FileHeaderSizeAndDepthAreWhatTheEditorExpects) {
    const BitmapFormat& f = GetParam();
    const std::vector<std::uint8_t> bytes = readBitmapFile(f.file);
    // This has to stop the test: the checks below index the header up to byte 33, and a missing
    // file arrives here as an empty vector.
    ASSERT_GE(bytes.size(), 54u) << f.file << " missing or truncated";
    EXPECT_EQ(bytes[0], 'B');
    EXPECT_EQ(bytes[1], 'M');
    EXPECT_EQ(headerField32(bytes, 2), static_cast<std::int32_t>(bytes.size())) << "file size field";
    EXPECT_EQ(headerField32(bytes, 10), 54) << "pixels right after the two headers";
    EXPECT_EQ(headerField32(bytes, 14), 40) << "BITMAPINFOHEADER";
    EXPECT_EQ(headerField32(bytes, 18), f.width);
    EXPECT_EQ(headerField32(bytes, 22), f.height) << "positive: bottom-up rows";
    EXPECT_EQ(bytes[28] | (bytes[29] << 8), f.bitsPerPixel);
    EXPECT_EQ(headerField32(bytes, 30), 0) << "BI_RGB";
    // BMP rows are padded to a multiple of 4 bytes. At 679 pixels of 24 bits, (16296 + 31) / 32 x
    // 4 = 2040 bytes, 3 more than the 2037 of pixel data.
    const int stride = (f.width * f.bitsPerPixel + 31) / 32 * 4;
    // Equality also rules out a palette or trailing bytes: the 679 x 251 background must be
    // exactly 54 + 2040 x 251 = 512094 bytes.
    EXPECT_EQ(bytes.size(), 54u + static_cast<std::size_t>(stride) * f.height);

    const PixelImage image = decodeBitmapFile(bytes.data(), bytes.size());
    EXPECT_EQ(image.width, f.width);
    EXPECT_EQ(image.height, f.height);
}

// The strips hold four frames, so their heights are 4 x 20 for the LED and 4 x 26 for the toggles;
// ArtworkFrames relies on the same split.
INSTANTIATE_TEST_SUITE_P(
    EveryBitmap, ArtworkFormat,
    ::testing::Values(BitmapFormat{"background.bmp", 679, 251, 24}, BitmapFormat{"knob_body.bmp", 101, 101, 32},
                      BitmapFormat{"ring_orange.bmp", 101, 101, 32}, BitmapFormat{"ring_white.bmp", 101, 101, 32},
                      BitmapFormat{"round_led.bmp", 20, 80, 32}, BitmapFormat{"scope_background.bmp", 61, 61, 24},
                      BitmapFormat{"analyzer_background.bmp", 187, 61, 24},
                      BitmapFormat{"toggle_power.bmp", 48, 104, 32},
                      BitmapFormat{"toggle_oversample.bmp", 48, 104, 32},
                      BitmapFormat{"toggle_speaker.bmp", 48, 104, 32},
                      BitmapFormat{"toggle_channels.bmp", 48, 104, 32}, BitmapFormat{"about.bmp", 679, 251, 24}),
    [](const ::testing::TestParamInfo<BitmapFormat>& info) { return nameOf(info.param.file); });

// Four frames stacked top to bottom: 0 off, 1 off pressed, 2 on, 3 on pressed.
struct FrameStrip {
    const char* file;
    int frameHeight;
};

class ArtworkFrames : public ::testing::TestWithParam<FrameStrip> {};

// Compares the frames with one another rather than with fixed colours, so the artwork can be
// redrawn as long as on and off stay clearly apart.
TEST_P(ArtworkFrames, FourOpaqueFramesWithTheOnFramesOrange) {
    const FrameStrip& s = GetParam();
    const PixelImage image = loadBitmap(s.file);
    // Fixes the strip's height before any frame is addressed, as every row below is computed from
    // frameHeight.
    ASSERT_EQ(image.height, 4 * s.frameHeight) << s.file;
    for (int frame = 0; frame < 4; ++frame) {
        const Pixel centre = image.at(image.width / 2, frame * s.frameHeight + s.frameHeight / 2);
        EXPECT_GE(alphaOf(centre), 240u) << s.file << " frame " << frame << " has a solid middle";
        EXPECT_EQ(alphaOf(image.at(0, frame * s.frameHeight)), 0u) << s.file << " frame " << frame << " corner";
    }
    const double off = orangeness(image, 0, s.frameHeight);
    const double offPressed = orangeness(image, s.frameHeight, s.frameHeight);
    const double on = orangeness(image, 2 * s.frameHeight, s.frameHeight);
    const double onPressed = orangeness(image, 3 * s.frameHeight, s.frameHeight);
    // Both on frames must beat both off frames by more than a factor of two. The comparison is
    // strict, so a strip with no orange at all fails even though its off frames score 0.
    EXPECT_GT(on, 2.0 * off) << s.file;
    EXPECT_GT(on, 2.0 * offPressed) << s.file;
    EXPECT_GT(onPressed, 2.0 * off) << s.file;
    EXPECT_GT(onPressed, 2.0 * offPressed) << s.file;
    // Compares the two off frames pixel by pixel; a single differing pixel is enough.
    EXPECT_NE(image.crop(0, 0, image.width, s.frameHeight).pixels,
              image.crop(0, s.frameHeight, image.width, s.frameHeight).pixels)
        << s.file << ": pressing must show";
}

INSTANTIATE_TEST_SUITE_P(LedAndToggles, ArtworkFrames,
                         ::testing::Values(FrameStrip{"round_led.bmp", 20}, FrameStrip{"toggle_power.bmp", 26},
                                           FrameStrip{"toggle_oversample.bmp", 26},
                                           FrameStrip{"toggle_speaker.bmp", 26},
                                           FrameStrip{"toggle_channels.bmp", 26}),
                         [](const ::testing::TestParamInfo<FrameStrip>& info) { return nameOf(info.param.file); });

class ArtworkLitRing : public ::testing::TestWithParam<const char*> {};

// Checks the lit ring from both sides: no visible pixel may leave its LED's place, and each LED
// must have enough solid pixels to be seen.
TEST_P(ArtworkLitRing, EveryLedStaysInsideItsOwnSegmentOfTheAnnulus) {
    const PixelImage ring = loadBitmap(GetParam());
    ASSERT_EQ(ring.width, 101);
    std::vector<int> litPixels(kLedCount, 0);
    for (int row = 0; row < ring.height; ++row)
        for (int column = 0; column < ring.width; ++column) {
            const unsigned alpha = alphaOf(ring.at(column, row));
            // Any non-zero alpha counts as visible, so even a faint antialiased edge must keep to
            // the limits below.
            if (alpha == 0) continue;
            const double e = squaredRadius(column, row);
            EXPECT_TRUE(e >= kRingInnerSq && e <= kRingOuterSq) << "(" << column << ", " << row << ") off the annulus";
            const RingPlace place = ringPlace(column, row);
            // Must be an ASSERT: the segment indexes litPixels further down, and -1 would reach
            // outside the vector.
            ASSERT_GE(place.segment, 0) << "(" << column << ", " << row << ") in the gap below the knob";
            EXPECT_GE(place.clearance, kBoundaryClearanceDegrees)
                << "(" << column << ", " << row << ") straddles a boundary of segment " << place.segment;
            // Counts pixels that are at least half opaque, so a weak glow does not pass for a lit
            // LED. A whole segment has an area of about 73 pixels, of which 12 are required.
            if (alpha >= 128) ++litPixels[place.segment];
        }
    for (int k = 0; k < kLedCount; ++k) EXPECT_GE(litPixels[k], 12) << "LED " << k << " is lit";
}

INSTANTIATE_TEST_SUITE_P(OrangeAndWhite, ArtworkLitRing, ::testing::Values("ring_orange.bmp", "ring_white.bmp"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return nameOf(info.param); });

// The counterpart of the lit ring test, for the unlit body: it must be clear wherever the dial
// shows bare panel, yet solid in the knob and in its unlit LEDs.
TEST(ArtworkKnob, TransparentBeyondTheRingAndBetweenTheLeds) {
    const PixelImage body = loadBitmap("knob_body.bmp");
    ASSERT_EQ(body.width, 101);
    for (int row = 0; row < body.height; ++row)
        for (int column = 0; column < body.width; ++column) {
            const unsigned alpha = alphaOf(body.at(column, row));
            const double e = squaredRadius(column, row);
            if (e > kRingOuterSq) {
                EXPECT_EQ(alpha, 0u) << "(" << column << ", " << row << ") outside the ring";
                continue;
            }
            // Lighting copies whole annulus pixels from the lit ring over the
            // panel; near boundaries that is bare panel, so the body must be too.
            const RingPlace place = ringPlace(column, row);
            // The segment check comes before the clearance because gap pixels report a clearance
            // of 0 and would otherwise be taken for boundary pixels.
            if (e >= kRingInnerSq && place.segment >= 0 && place.clearance < kBoundaryClearanceDegrees) {
                EXPECT_EQ(alpha, 0u) << "(" << column << ", " << row << ") between two LEDs";
            }
        }
    EXPECT_GE(alphaOf(body.at(50, 50)), 255u) << "solid knob in the middle";
    // Unlit LEDs at the start, the top and the end of the arc.
    for (const int k : {0, 14, 28}) {
        // The middle of LED k: -230 degrees for 0, -90 (straight up) for 14 and 50 for 28. The
        // radius 46.5 used below is halfway between 42 and 51, so LED 14 is sampled at row 4.
        const double a = (kArcStartDegrees + kSegmentDegrees * (k + 0.5)) * kPi / 180.0;
        const int column = static_cast<int>(std::lround(kDialCentre + 46.5 * std::cos(a)));
        const int row = static_cast<int>(std::lround(kDialCentre + 46.5 * std::sin(a)));
        EXPECT_GE(alphaOf(body.at(column, row)), 200u) << "unlit LED " << k;
    }
}

// The dial's own paint over the committed artwork (Level, at x 33, y 32),
// against a plain angle per pixel: for every value the result is the lit
// composite on the annulus pixels of the first (29 x value + 55) / 100
// segments and the body everywhere else. Where the dial's tangent test and
// the angle could disagree, on a boundary, both images must be bare panel.
TEST(ArtworkDial, EveryValueLightsExactlyItsSegments) {
    const PixelImage panel = loadBitmap("background.bmp");
    PixelImage bodyImage = loadBitmap("knob_body.bmp");
    PixelImage ringImage = loadBitmap("ring_orange.bmp");
    ASSERT_EQ(panel.width, 679);
    ASSERT_EQ(bodyImage.width, 101);
    ASSERT_EQ(ringImage.width, 101);
    // Both images get the same alpha preparation before composeOver uses them.
    premultiplyAlpha(bodyImage.pixels.data(), bodyImage.pixels.size());
    premultiplyAlpha(ringImage.pixels.data(), ringImage.pixels.size());
    PixelImage body = panel.crop(33, 32, 101, 101);
    // Copied while body is still bare panel. The lit image is therefore the ring over the panel,
    // not over the knob; taking the copy after the next line would leave the unlit LEDs
    // underneath.
    PixelImage lit = body;
    composeOver(body, bodyImage);
    composeOver(lit, ringImage);

    const LedArc arc = LedArc::editorArc();
    // Kept across the loop, so each paint receives the image of the previous value and pixels
    // wrongly left over from it are counted as errors.
    PixelImage painted;
    for (int value = 0; value <= 100; ++value) {
        // Integer division sets the steps: values 0 and 1 light none, 2 gives 113 / 100 = 1, 50
        // gives 1505 / 100 = 15, and 99 and 100 both light all 29.
        const int litLeds = (kLedCount * value + 55) / 100;
        paintDial(arc, body, lit, value, painted);
        ASSERT_EQ(painted.width, 101);
        // Mismatches are counted and reported once per value; a check per pixel could print 10201
        // messages for a single wrong paint.
        int wrong = 0;
        for (int row = 0; row < 101; ++row)
            for (int column = 0; column < 101; ++column) {
                const double e = squaredRadius(column, row);
                const int segment = ringPlace(column, row).segment;
                // The test for segment >= 0 is needed because the gap's -1 is below every LED
                // count and would be expected lit.
                const bool shownLit = e >= kRingInnerSq && e <= kRingOuterSq && segment >= 0 && segment < litLeds;
                const Pixel expected = shownLit ? lit.at(column, row) : body.at(column, row);
                if (painted.at(column, row) != expected) ++wrong;
            }
        EXPECT_EQ(wrong, 0) << "value " << value << " (" << litLeds << " LEDs lit)";
    }
}

// A faint line one pixel wide: brighter than both neighbours on most of its length.
struct GridLineCase {
    const char* what;
    const char* file;
    bool vertical;
    int index;      // column (vertical) or row
    int spanFirst;  // rows (or columns) of the plot area it crosses
    int spanLast;
};

class ArtworkGrid : public ::testing::TestWithParam<GridLineCase> {};

TEST_P(ArtworkGrid, LineIsBrighterThanItsNeighbours) {
    const GridLineCase& g = GetParam();
    const PixelImage image = loadBitmap(g.file);
    ASSERT_FALSE(image.empty());
    // Lets one loop serve both directions: along runs on the line and across steps over it, so x
    // and y swap for a horizontal line.
    auto lum = [&](int along, int across) {
        return g.vertical ? luminance(image.at(across, along)) : luminance(image.at(along, across));
    };
    int brighter = 0;
    // Reads one pixel to either side, so a listed line must not lie on the image's edge. Equal
    // brightness does not count, which makes a line two pixels wide fail.
    for (int t = g.spanFirst; t <= g.spanLast; ++t)
        if (lum(t, g.index) > lum(t, g.index - 1) && lum(t, g.index) > lum(t, g.index + 1)) ++brighter;
    // Tolerates crossings and captions on a fifth of the length: rows 3..57 are 55 pixels, of
    // which 44 must stand out.
    EXPECT_GE(brighter, (g.spanLast - g.spanFirst + 1) * 8 / 10) << g.what;
}

// The four frequencies are each five times the one before, so on a logarithmic axis they lie
// evenly apart: columns 21, 63, 105 and 148, about 42 between neighbours.
INSTANTIATE_TEST_SUITE_P(
    Displays, ArtworkGrid,
    ::testing::Values(GridLineCase{"40 Hz", "analyzer_background.bmp", true, 21, 3, 57},
                      GridLineCase{"200 Hz", "analyzer_background.bmp", true, 63, 3, 57},
                      GridLineCase{"1 kHz", "analyzer_background.bmp", true, 105, 3, 57},
                      GridLineCase{"5 kHz", "analyzer_background.bmp", true, 148, 3, 57},
                      GridLineCase{"scope cross, vertical", "scope_background.bmp", true, 30, 4, 56},
                      GridLineCase{"scope cross, horizontal", "scope_background.bmp", false, 30, 4, 56}),
    [](const ::testing::TestParamInfo<GridLineCase>& info) { return nameOf(info.param.what); });

struct DisplayField {
    const char* file;
    int left, top, right, bottom;  // plot area, inclusive
};

class ArtworkDisplayField : public ::testing::TestWithParam<DisplayField> {};

// Uses the mean over the plot area, so thin grid lines and captions are allowed while the field as
// a whole stays dark.
TEST_P(ArtworkDisplayField, PlotAreaIsDarkSoTracesStandOut) {
    const DisplayField& d = GetParam();
    const PixelImage image = loadBitmap(d.file);
    ASSERT_FALSE(image.empty());
    long sum = 0;
    int count = 0;
    for (int y = d.top; y <= d.bottom; ++y)
        for (int x = d.left; x <= d.right; ++x, ++count) sum += luminance(image.at(x, y));
    EXPECT_LT(sum / count, 30) << d.file;
    // This colour has luminance 191, so it clears four times any mean up to 47.
    EXPECT_GT(luminance(0xFFB745), 4 * (sum / count)) << "the X-Y point and PRE colour";
}

INSTANTIATE_TEST_SUITE_P(ScopeAndAnalyzer, ArtworkDisplayField,
                         ::testing::Values(DisplayField{"scope_background.bmp", 4, 4, 56, 56},
                                           DisplayField{"analyzer_background.bmp", 3, 3, 182, 57}),
                         [](const ::testing::TestParamInfo<DisplayField>& info) { return nameOf(info.param.file); });

// The limits exclude each other: orange allows blue up to 130 and white needs at least 200, so no
// pixel is counted for both captions.
TEST(ArtworkAnalyzer, CaptionsPreInOrangeAndPostInWhite) {
    const PixelImage image = loadBitmap("analyzer_background.bmp");
    ASSERT_FALSE(image.empty());
    int orange = 0, white = 0;
    for (int y = 3; y <= 57; ++y)
        for (int x = 3; x <= 182; ++x) {
            const Pixel p = image.at(x, y);
            if (isOrange(p)) ++orange;
            if (redOf(p) >= 200 && greenOf(p) >= 200 && blueOf(p) >= 200) ++white;
        }
    EXPECT_GE(orange, 10);
    EXPECT_GE(white, 10);
}

// Caption places, from the control layout: the text must be there (bright
// pixels on the dark plate), not under a control.
struct CaptionCase {
    const char* what;
    int left, top, width, height;
};

class ArtworkCaption : public ::testing::TestWithParam<CaptionCase> {};

// Looks for bright pixels and does not read the text, so a wrong word in the right place passes.
// The limit of 150 is well above the 110 that the plate under the dials must stay below.
TEST_P(ArtworkCaption, BackgroundCarriesTheCaption) {
    const CaptionCase& c = GetParam();
    const PixelImage panel = loadBitmap("background.bmp");
    ASSERT_EQ(panel.width, 679);
    int bright = 0;
    for (int y = c.top; y < c.top + c.height; ++y)
        for (int x = c.left; x < c.left + c.width; ++x)
            if (luminance(panel.at(x, y)) >= 150) ++bright;
    EXPECT_GE(bright, 8) << c.what;
}

// Dials at x 33, 133, 233, 333 (y 32, 101 wide): captions in the 20 rows above.
// LEDs 20 x 20 at x 48, 148, 248, 348 and y 175, 198, 221: option captions to
// their right, selector headers between the dials and the first row.
INSTANTIATE_TEST_SUITE_P(
    Panel, ArtworkCaption,
    ::testing::Values(
        CaptionCase{"LEVEL", 53, 12, 61, 20}, CaptionCase{"HIGH", 153, 12, 61, 20},
        CaptionCase{"LOW", 253, 12, 61, 20}, CaptionCase{"DRIVE", 353, 12, 61, 20},
        CaptionCase{"CLIP", 58, 138, 50, 32}, CaptionCase{"MIC", 158, 138, 50, 32},
        CaptionCase{"MOD", 258, 138, 50, 32}, CaptionCase{"AMP", 358, 138, 50, 32},
        CaptionCase{"Hard", 68, 175, 50, 20}, CaptionCase{"Soft", 68, 198, 50, 20},
        CaptionCase{"Triode", 68, 221, 50, 20}, CaptionCase{"Edge", 168, 175, 50, 20},
        CaptionCase{"Center", 168, 198, 50, 20}, CaptionCase{"Classic", 168, 221, 50, 20},
        CaptionCase{"Hot", 268, 175, 50, 20}, CaptionCase{"Higain", 268, 198, 50, 20},
        CaptionCase{"Clean", 268, 221, 50, 20}, CaptionCase{"Calif", 368, 175, 50, 20},
        CaptionCase{"Brit", 368, 198, 50, 20}, CaptionCase{"Tweed", 368, 221, 50, 20}),
    [](const ::testing::TestParamInfo<CaptionCase>& info) { return nameOf(info.param.what); });

// The dial is composed over a crop of this area, and the panel shows through wherever its images
// are transparent; anything drawn here would appear between the LEDs. The first bright pixel ends
// the test.
TEST(ArtworkPanel, DialAreasArePlainPlate) {
    const PixelImage panel = loadBitmap("background.bmp");
    ASSERT_EQ(panel.width, 679);
    for (const int x : {33, 133, 233, 333})
        for (int y = 32; y < 133; ++y)
            for (int col = x; col < x + 101; ++col)
                ASSERT_LT(luminance(panel.at(col, y)), 110) << "(" << col << ", " << y << ") under a dial";
}

// Works in both directions: orange outside the rectangle is an error at that pixel, and at least
// 200 orange pixels must lie inside it, so a missing logo fails too.
TEST(ArtworkPanel, TheOnlyOrangeIsTheLogoInsideTheAboutHotSpot) {
    const PixelImage panel = loadBitmap("background.bmp");
    ASSERT_EQ(panel.width, 679);
    int inside = 0;
    for (int y = 0; y < panel.height; ++y)
        for (int x = 0; x < panel.width; ++x) {
            if (!isOrange(panel.at(x, y))) continue;
            const bool inHotSpot = x >= 480 && x < 630 && y >= 20 && y < 70;
            EXPECT_TRUE(inHotSpot) << "orange at (" << x << ", " << y << ")";
            if (inHotSpot) ++inside;
        }
    EXPECT_GE(inside, 200) << "the logo";
}

// Samples five single points: left and right of the displays, the strip between them and the
// toggles, and two near the bottom edge.
TEST(ArtworkPanel, DisplaysSitOnADarkPanel) {
    const PixelImage panel = loadBitmap("background.bmp");
    ASSERT_EQ(panel.width, 679);
    // Around the displays (457..644 x 93..217) and behind the toggles (y 225..251).
    for (const auto& [x, y] : {std::pair{450, 120}, std::pair{650, 120}, std::pair{550, 222}, std::pair{500, 248},
                               std::pair{600, 248}})
        EXPECT_LT(luminance(panel.at(x, y)), 30) << "(" << x << ", " << y << ")";
}
