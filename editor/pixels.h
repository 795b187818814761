// Pixel arithmetic on 32-bit words: blue in the lowest byte, then green, red,
// and alpha in the top byte (0xAARRGGBB). Images without alpha leave the top
// byte meaningless. Any thread; no platform header.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ambrix::editor {

using Pixel = std::uint32_t;

constexpr unsigned alphaOf(Pixel p) { return p >> 24; }
constexpr unsigned redOf(Pixel p) { return (p >> 16) & 0xFFu; }
constexpr unsigned greenOf(Pixel p) { return (p >> 8) & 0xFFu; }
constexpr unsigned blueOf(Pixel p) { return p & 0xFFu; }
constexpr Pixel makePixel(unsigned a, unsigned r, unsigned g, unsigned b) {
    return (a << 24) | (r << 16) | (g << 8) | b;
}

// Each colour channel times alpha, divided by 256 (not 255: an opaque 255
// becomes 254); alpha is kept. Done once per image right after loading.
constexpr Pixel premultiplied(Pixel p) {
    const unsigned a = alphaOf(p);
    return makePixel(a, (redOf(p) * a) >> 8, (greenOf(p) * a) >> 8, (blueOf(p) * a) >> 8);
}

inline void premultiplyAlpha(Pixel* pixels, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) pixels[i] = premultiplied(pixels[i]);
}

// Source-over of a premultiplied pixel: per channel
// destination = source + destination x (255 - source alpha) / 255, the
// division rounded to nearest. Alpha 0 leaves the destination untouched.
constexpr unsigned composeChannel(unsigned src, unsigned dst, unsigned srcAlpha) {
    const unsigned v = src + (dst * (255u - srcAlpha) + 127u) / 255u;
    return v > 255u ? 255u : v;
}
constexpr Pixel composedOver(Pixel src, Pixel dst) {
    const unsigned a = alphaOf(src);
    return makePixel(composeChannel(a, alphaOf(dst), a), composeChannel(redOf(src), redOf(dst), a),
                     composeChannel(greenOf(src), greenOf(dst), a),
                     composeChannel(blueOf(src), blueOf(dst), a));
}

// Moves each of red, green and blue of pixel toward colour by
// floor((colour - pixel) x weight / 256), weight 0..256: 256 gives the colour,
// 0 leaves the pixel. Red and blue share one word and green has its own; the
// signed step of the lower channel borrows from the upper one only in bits
// the mask throws away, so each channel gets exactly its own floor. The top
// byte of the result carries no meaning.
constexpr Pixel blendPixel(Pixel colour, unsigned weight, Pixel pixel) {
    // 64-bit steps: a red difference of 255 times weight 256 does not fit 31 bits
    // once it sits 16 bits up.
    const std::int64_t w = weight;
    const std::int64_t pRB = pixel & 0x00FF00FFu;
    const std::int64_t pG = pixel & 0x0000FF00u;
    const std::int64_t cRB = colour & 0x00FF00FFu;
    const std::int64_t cG = colour & 0x0000FF00u;
    // Arithmetic shift = floor for the negative steps.
    const auto rb = static_cast<std::uint32_t>(pRB + (((cRB - pRB) * w) >> 8)) & 0x00FF00FFu;
    const auto g = static_cast<std::uint32_t>(pG + (((cG - pG) * w) >> 8)) & 0x0000FF00u;
    return rb | g;
}

}  // namespace ambrix::editor
