// Pixel words, premultiplication, composition over a background crop and the
// integer blend of the displays, against per-channel arithmetic written out
// naively here.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "editor/pixel_image.h"
#include "editor/pixels.h"

namespace ambrix::editor {
namespace {

// pixel + floor((colour - pixel) x weight / 256), one channel, in double.
unsigned naiveBlendChannel(unsigned colour, unsigned weight, unsigned pixel) {
    // The cast comes before the subtraction because unsigned operands would wrap when the colour
    // is below the pixel. Floor makes a falling step larger: from 255 toward 0 at weight 128 the
    // step is -127.5, floored to -128, leaving 127.
    const double step = std::floor((static_cast<double>(colour) - pixel) * weight / 256.0);
    return static_cast<unsigned>(static_cast<double>(pixel) + step);
}

// Drops the top byte, whose content after a composition or a blend these tests do not rely on.
Pixel rgbOf(Pixel p) { return p & 0x00FFFFFFu; }

// A pixel word holds alpha in its top byte, then red, green and blue down to the lowest byte.
struct PremultiplyCase {
    const char* what;
    Pixel in;
    Pixel out;
};

TEST(Pixels, PremultiplyDividesBy256AndKeepsAlpha) {
    // The divisor is 256 and not 255, so full alpha still darkens slightly: 255 x 255 / 256 is
    // 254.004, cut to 254. In the last row alpha 0x40 is a quarter, taking 200, 100 and 50 to 50,
    // 25 and 12.
    const PremultiplyCase cases[] = {
        {"transparent white turns black", 0x00FFFFFF, 0x00000000},
        {"opaque white becomes 254 per channel", 0xFFFFFFFF, 0xFFFEFEFE},
        {"opaque black stays black", 0xFF000000, 0xFF000000},
        {"half alpha halves, rounding down", 0x80FF8001, 0x807F4000},
        {"channels scale independently", 0x40C86432, 0x4032190C},
    };
    for (const auto& c : cases) EXPECT_EQ(premultiplied(c.in), c.out) << c.what;

    // The array form works in place and has to agree with the single-pixel form. Case 2 is
    // skipped, so image[2] is checked against cases[3].
    std::vector<Pixel> image = {cases[0].in, cases[1].in, cases[3].in};
    premultiplyAlpha(image.data(), image.size());
    EXPECT_EQ(image[0], cases[0].out);
    EXPECT_EQ(image[1], cases[1].out);
    EXPECT_EQ(image[2], cases[3].out);
}

TEST(Pixels, PremultiplyMatchesChannelTimesAlphaOver256) {
    // The fixed seed makes a failing pixel reproducible, since the standard defines the sequence
    // of mt19937.
    std::mt19937 rng(7);
    for (int n = 0; n < 20000; ++n) {
        const Pixel p = rng();
        const unsigned a = p >> 24;
        const Pixel q = premultiplied(p);
        EXPECT_EQ(q >> 24, a);
        EXPECT_EQ((q >> 16) & 0xFF, ((p >> 16) & 0xFF) * a / 256);
        EXPECT_EQ((q >> 8) & 0xFF, ((p >> 8) & 0xFF) * a / 256);
        EXPECT_EQ(q & 0xFF, (p & 0xFF) * a / 256);
    }
}

TEST(Pixels, SourceOverOfTransparentAndOpaquePixels) {
    // The source must be premultiplied first: its channels are added as they are, so raw white
    // with alpha 0 would still brighten the background.
    const Pixel background = 0x00336699;
    EXPECT_EQ(rgbOf(composedOver(premultiplied(0x00FFFFFF), background)), rgbOf(background))
        << "alpha 0 leaves the background untouched";
    EXPECT_EQ(rgbOf(composedOver(premultiplied(0xFFFFFFFF), background)), 0xFEFEFEu)
        << "an opaque pixel replaces the background with its premultiplied value";
}

TEST(Pixels, SourceOverMatchesTheRuleWithinRounding) {
    // destination = source + destination x (255 - source alpha) / 255 per channel.
    std::mt19937 rng(11);
    for (int n = 0; n < 20000; ++n) {
        // Premultiplying keeps a source channel at or below its alpha, so source plus the
        // remaining share of the destination stays within 255 and cannot carry into the next
        // channel.
        const Pixel src = premultiplied(rng());
        const Pixel dst = rng();
        const Pixel out = composedOver(src, dst);
        const unsigned a = src >> 24;
        for (int shift = 0; shift <= 16; shift += 8) {
            const double exact = ((src >> shift) & 0xFF) + ((dst >> shift) & 0xFF) * (255.0 - a) / 255.0;
            // A tolerance of one half demands rounding to nearest; plain truncation could be off
            // by almost a whole step.
            EXPECT_NEAR(static_cast<double>((out >> shift) & 0xFF), exact, 0.5)
                << "src " << std::hex << src << " dst " << dst << " channel shift " << std::dec << shift;
        }
    }
}

TEST(Pixels, ComposeOverIsPlacedAndClipped) {
    // A 2 x 2 source placed at (3, 2) in a 4 x 3 image overhangs on the right and at the bottom,
    // leaving one pixel to draw.
    PixelImage dst(4, 3, 0x00102030);
    PixelImage src(2, 2, premultiplied(0xFFFFFFFF));
    src.at(1, 1) = premultiplied(0x00FFFFFF);  // transparent corner
    composeOver(dst, src, 3, 2);               // only src (0, 0) lands inside
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x) {
            const Pixel expected = (x == 3 && y == 2) ? 0xFEFEFEu : 0x102030u;
            EXPECT_EQ(rgbOf(dst.at(x, y)), expected) << "pixel " << x << "," << y;
        }

    // The mirrored case overhangs at the left and top. The three opaque source pixels fall
    // outside, so a wrong clip offset would show up as 0xFEFEFE inside.
    PixelImage whole(2, 2, 0x00405060);
    composeOver(whole, src, -1, -1);  // only src (1, 1), transparent, lands at (0, 0)
    for (const Pixel p : whole.pixels) EXPECT_EQ(rgbOf(p), 0x405060u);
}

TEST(Pixels, CropOutsideTheImageIsZero) {
    PixelImage image(3, 2);
    // The words are 1, 2, 3 in the top row and 11, 12, 13 below. None is zero, so a zero in the
    // crop can only mean a position outside the image.
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) image.at(x, y) = static_cast<Pixel>(10 * y + x + 1);
    // Starting at row -1 makes the crop's first row empty, and columns 1 to 3 run one past the
    // image's last column, 2. The crop keeps the requested 3 x 3 size rather than shrinking.
    const PixelImage c = image.crop(1, -1, 3, 3);
    const Pixel expected[3][3] = {{0, 0, 0}, {2, 3, 0}, {12, 13, 0}};
    ASSERT_EQ(c.width, 3);
    ASSERT_EQ(c.height, 3);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x) EXPECT_EQ(c.at(x, y), expected[y][x]) << x << "," << y;
}

// The weight counts in 256ths and includes both ends, 0 for the old pixel and 256 for the full
// colour.
struct BlendCase {
    const char* what;
    Pixel colour;
    unsigned weight;
    Pixel pixel;
    Pixel expectedRgb;
};

TEST(Pixels, BlendPixelEdgeWeights) {
    // Half weight yields 127 in both directions because floor is used, not truncation toward zero,
    // which would give 128 on the way down. The mixed row has green falling while red and blue
    // rise, so a borrow leaking between channels would show.
    const BlendCase cases[] = {
        {"weight 256 gives the colour", 0x00FFB745, 256, 0x00123456, 0xFFB745},
        {"weight 256 gives the colour from white", 0x00000000, 256, 0x00FFFFFF, 0x000000},
        {"weight 0 leaves the pixel", 0x00FFB745, 0, 0x00123456, 0x123456},
        {"half of 255 toward 0 floors the negative step to 127", 0x00000000, 128, 0x00FFFFFF, 0x7F7F7F},
        {"half of 0 toward 255 floors to 127", 0x00FFFFFF, 128, 0x00000000, 0x7F7F7F},
        {"mixed directions per channel", 0x00FF00FF, 128, 0x0000FF00, 0x7F7F7F},
    };
    for (const auto& c : cases) EXPECT_EQ(rgbOf(blendPixel(c.colour, c.weight, c.pixel)), c.expectedRgb) << c.what;
}

TEST(Pixels, BlendPixelMatchesFloorPerChannel) {
    std::mt19937 rng(3);
    for (int n = 0; n < 200000; ++n) {
        const Pixel colour = rng();
        const Pixel pixel = rng();
        // Modulo 257 lets the weight reach 256, the value that replaces the pixel entirely.
        const unsigned weight = rng() % 257;
        const Pixel out = blendPixel(colour, weight, pixel);
        for (int shift = 0; shift <= 16; shift += 8) {
            // ASSERT stops at the first mismatch, which keeps a broken blend from printing
            // hundreds of thousands of failures.
            ASSERT_EQ((out >> shift) & 0xFF,
                      naiveBlendChannel((colour >> shift) & 0xFF, weight, (pixel >> shift) & 0xFF))
                << std::hex << "colour " << colour << " pixel " << pixel << std::dec << " weight " << weight
                << " shift " << shift;
        }
    }
}

// A little-endian writer for hand-made bitmaps.
void put32(std::vector<std::uint8_t>& b, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
// Low byte first, like put32.
void put16(std::vector<std::uint8_t>& b, std::uint16_t v) {
    b.push_back(static_cast<std::uint8_t>(v));
    b.push_back(static_cast<std::uint8_t>(v >> 8));
}
// Builds the 40-byte bitmap info header, with no file header before it: three 4-byte fields, two
// 2-byte fields and six zero words. Pixel rows are appended directly after it. A negative height
// marks rows stored top to bottom and passes through the unsigned cast with its bits unchanged.
std::vector<std::uint8_t> infoHeader(std::int32_t w, std::int32_t h, std::uint16_t bits) {
    std::vector<std::uint8_t> b;
    put32(b, 40);
    put32(b, static_cast<std::uint32_t>(w));
    put32(b, static_cast<std::uint32_t>(h));
    put16(b, 1);
    put16(b, bits);
    for (int i = 0; i < 6; ++i) put32(b, 0);  // uncompressed, sizes, resolutions, no palette
    return b;
}

TEST(Pixels, DecodesBottomUp24BitRowsWithPadding) {
    // 2 x 2, rows padded to 8 bytes; the file's first row is the image's bottom row.
    std::vector<std::uint8_t> b = infoHeader(2, 2, 24);
    // Two 3-byte pixels make 6 bytes, padded to the next multiple of 4. The bytes 0x01, 0x02, 0x03
    // are blue, green and red and decode to 0x00030201, with the top byte left zero.
    const std::uint8_t rows[] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0, 0,   // bottom: (B,G,R) pairs
                                 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0, 0};  // top
    b.insert(b.end(), rows, rows + sizeof rows);
    const PixelImage image = decodeBitmap(b.data(), b.size());
    ASSERT_EQ(image.width, 2);
    ASSERT_EQ(image.height, 2);
    EXPECT_EQ(image.at(0, 0), 0x00131211u);
    EXPECT_EQ(image.at(1, 0), 0x00161514u);
    EXPECT_EQ(image.at(0, 1), 0x00030201u);
    EXPECT_EQ(image.at(1, 1), 0x00060504u);

    // The byte removed is padding of the last row and holds no colour, yet the decoder still
    // refuses: it requires the full padded size of all rows.
    b.pop_back();
    EXPECT_TRUE(decodeBitmap(b.data(), b.size()).empty()) << "one byte short of the promised rows";
}

TEST(Pixels, DecodesTopDown32BitWithAlpha) {
    // The sign of the height carries only the row order, so the decoded image reports 2 rows and
    // the first stored word is its top pixel. 32-bit rows need no padding, and alpha is kept as
    // stored.
    std::vector<std::uint8_t> b = infoHeader(1, -2, 32);
    put32(b, 0x80FF0000u);
    put32(b, 0x0000FF00u);
    const PixelImage image = decodeBitmap(b.data(), b.size());
    ASSERT_EQ(image.height, 2);
    EXPECT_EQ(image.at(0, 0), 0x80FF0000u);
    EXPECT_EQ(image.at(0, 1), 0x0000FF00u);

    // One 8-bit pixel padded to 4 bytes fills its row completely, so the refusal comes from the
    // bit depth and not from missing row data.
    std::vector<std::uint8_t> eightBit = infoHeader(1, 1, 8);
    put32(eightBit, 0);
    EXPECT_TRUE(decodeBitmap(eightBit.data(), eightBit.size()).empty()) << "palette images are refused";
}

}  // namespace
}  // namespace ambrix::editor
