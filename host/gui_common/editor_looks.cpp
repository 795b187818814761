/*
 * Works out what the editor should show and compares captures with it. Artwork is decoded once and
 * cached, composedLook blends a control's frame over the background beneath it, and the rectangle
 * functions turn the layout tables into editor coordinates. compareArea then checks a capture
 * against such an image, and countDiffering sends two images through the same comparison. An
 * unreadable bitmap becomes an empty image; comparing a non-empty area with that counts no pixels,
 * which does not pass as equal.
 */
#include "host/gui_common/editor_looks.h"

#include <cmath>
#include <cstdio>
#include <map>
#include <mutex>

#include "resources/resource_ids.h"

namespace host::gui {

namespace {

// One channel of a pixel word: shift 0 gives blue, 8 green, 16 red, and 24 would give the alpha.
std::uint32_t channel(std::uint32_t p, int shift) { return (p >> shift) & 0xFFu; }

// Bitmap resource numbers and the files resources/ambrix.rc builds them from;
// a test reads the resource script and checks this table against it.
struct ArtworkFile {
    int id;
    const char* file;
};
constexpr ArtworkFile kArtworkFiles[] = {
    {IDB_BACKGROUND, "background.bmp"},
    {IDB_KNOB_BODY, "knob_body.bmp"},
    {IDB_RING_ORANGE, "ring_orange.bmp"},
    {IDB_RING_WHITE, "ring_white.bmp"},
    {IDB_ROUND_LED, "round_led.bmp"},
    {IDB_SCOPE_BACKGROUND, "scope_background.bmp"},
    {IDB_ANALYZER_BACKGROUND, "analyzer_background.bmp"},
    {IDB_TOGGLE_POWER, "toggle_power.bmp"},
    {IDB_TOGGLE_OVERSAMPLE, "toggle_oversample.bmp"},
    {IDB_TOGGLE_SPEAKER, "toggle_speaker.bmp"},
    {IDB_TOGGLE_CHANNELS, "toggle_channels.bmp"},
    {IDB_ABOUT, "about.bmp"},
};

}  // namespace

const PixelImage& committedBitmap(const std::string& fileName) {
    // Tests may ask from an audio or automation thread as well.
    static std::mutex guard;
    // A std::map leaves its elements in place when others are added, so the references returned
    // stay valid after the lock is released. Entries are never removed.
    static std::map<std::string, PixelImage> cache;
    std::lock_guard<std::mutex> lock(guard);
    auto found = cache.find(fileName);
    if (found != cache.end()) return found->second;
    const std::vector<std::uint8_t> data =
        readWholeFile(std::string(AMBRIX_ARTWORK_DIR) + "/" + fileName);
    PixelImage image = ambrix::editor::decodeBitmapFile(data.data(), data.size());
    if (image.empty())
        std::fprintf(stderr, "cannot read the committed bitmap %s/%s\n", AMBRIX_ARTWORK_DIR,
                     fileName.c_str());
    // An empty image is cached too, so an unreadable file is reported once and not tried again.
    return cache.emplace(fileName, std::move(image)).first->second;
}

const PixelImage& background() { return committedBitmap("background.bmp"); }

const char* committedBitmapFile(int id) {
    for (const ArtworkFile& a : kArtworkFiles)
        if (a.id == id) return a.file;
    return nullptr;
}

const PixelImage& committedBitmapOf(int id) {
    // Static because a reference to it is returned.
    static const PixelImage none;
    const char* file = committedBitmapFile(id);
    return file ? committedBitmap(file) : none;
}

PixelImage composedLook(const PixelImage& image, int frame, int frameHeight, int x, int y) {
    const PixelImage& panel = background();
    PixelImage look(image.width, frameHeight);
    if (panel.empty() || image.empty()) return look;
    for (int j = 0; j < frameHeight; ++j) {
        for (int i = 0; i < image.width; ++i) {
            const std::uint32_t under = panel.at(x + i, y + j);
            // Frames are stacked from top to bottom in the image: frame 2 with a height of 30
            // starts at row 60.
            const std::uint32_t over = image.at(i, frame * frameHeight + j);
            const std::uint32_t alpha = over >> 24;
            std::uint32_t out = 0;
            for (int shift : {0, 8, 16}) {
                // The shift drops the fraction of the first term, while the second keeps its own
                // until the sum is rounded. With alpha 128, 200 over 100 gives 100 + 49.8, so 150.
                // Even at alpha 255 a channel of 200 comes out as 199, so an opaque pixel is not
                // simply copied.
                const double premultiplied = (channel(over, shift) * alpha) >> 8;
                const double v = premultiplied + channel(under, shift) * (255.0 - alpha) / 255.0;
                const auto rounded = static_cast<std::uint32_t>(std::lround(v > 255.0 ? 255.0 : v));
                out |= rounded << shift;
            }
            look.at(i, j) = out;
        }
    }
    return look;
}

PixelImage backgroundCrop(const Rect& area) {
    return background().crop(area.left, area.top, area.width(), area.height());
}

Rect dialRect(int dialIndex) {
    const int x = ambrix::editor::kDialPlaces[dialIndex].x;
    return {x, ambrix::editor::kDialTop, x + ambrix::editor::kDialSize,
            ambrix::editor::kDialTop + ambrix::editor::kDialSize};
}

// The row depends on the option alone: equal options of different selectors share the same y.
Rect optionRect(int selectorIndex, int option) {
    const int x = ambrix::editor::kSelectorPlaces[selectorIndex].x;
    const int y = ambrix::editor::kOptionRows[option];
    return {x, y, x + ambrix::editor::kLedSize, y + ambrix::editor::kLedSize};
}

Rect toggleRect(int toggleIndex) {
    const int x = ambrix::editor::kTogglePlaces[toggleIndex].x;
    return {x, ambrix::editor::kToggleTop, x + ambrix::editor::kToggleWidth,
            ambrix::editor::kToggleTop + ambrix::editor::kToggleHeight};
}

Rect displayRect(int displayIndex) {
    const auto& d = ambrix::editor::kDisplayPlaces[displayIndex];
    return {d.x, d.y, d.x + d.width, d.y + d.height};
}

std::vector<Rect> controlRects() {
    std::vector<Rect> rects;
    for (int i = 0; i < ambrix::editor::kDialCount; ++i) rects.push_back(dialRect(i));
    for (int s = 0; s < ambrix::editor::kSelectorCount; ++s)
        for (int o = 0; o < 3; ++o) rects.push_back(optionRect(s, o));
    for (int i = 0; i < ambrix::editor::kToggleCount; ++i) rects.push_back(toggleRect(i));
    for (int i = 0; i < ambrix::editor::kDisplayCount; ++i) rects.push_back(displayRect(i));
    return rects;
}

bool insideAnyControl(int x, int y) {
    // Built on the first call and kept, so asking for many pixels does not rebuild the list.
    static const std::vector<Rect> rects = controlRects();
    for (const Rect& r : rects)
        if (r.contains(x, y)) return true;
    return false;
}

std::string Comparison::describe() const {
    char text[200];
    if (compared == 0) return "no pixels compared (empty capture or expectation)";
    // The wanted colour may come from artwork with alpha, so its top byte is masked off; a capture
    // has 0 there already.
    std::snprintf(text, sizeof(text),
                  "%d of %d pixels differ; first at (%d, %d): 0x%06X, wanted 0x%06X", differing,
                  compared, firstX, firstY, static_cast<unsigned>(got),
                  static_cast<unsigned>(wanted & 0xFFFFFFu));
    return text;
}

Comparison compareArea(const Capture& shot, const Rect& area, const PixelImage& expected,
                       int tolerance, const std::function<bool(int, int)>& include) {
    Comparison result;
    // Wrong sizes leave compared at 0, so equal() is false and describe() says that nothing was
    // compared.
    if (shot.empty() || expected.width != area.width() || expected.height != area.height())
        return result;
    for (int j = 0; j < area.height(); ++j) {
        for (int i = 0; i < area.width(); ++i) {
            const int x = area.left + i, y = area.top + j;
            // Parts of the area beyond the capture are left out, not counted as differing, so the
            // result rests on the visible part alone.
            if (x < 0 || y < 0 || x >= shot.width || y >= shot.height) continue;
            if (include && !include(i, j)) continue;
            ++result.compared;
            const std::uint32_t got = shot.at(x, y), wanted = expected.at(i, j);
            bool same = true;
            for (int shift : {0, 8, 16}) {
                const int d = static_cast<int>(channel(got, shift)) -
                              static_cast<int>(channel(wanted, shift));
                // Signed, so that it works both ways: 0x10 against 0x12 is -2, which a tolerance
                // of 2 accepts and 1 does not. The alpha byte is not looked at.
                if (d > tolerance || d < -tolerance) same = false;
            }
            if (!same) {
                // Keeps the first difference in row order for the report; later ones are only
                // counted.
                if (result.differing == 0) {
                    result.firstX = x;
                    result.firstY = y;
                    result.got = got;
                    result.wanted = wanted;
                }
                ++result.differing;
            }
        }
    }
    return result;
}

int countDiffering(const PixelImage& a, const PixelImage& b, int tolerance,
                   const std::function<bool(int, int)>& include) {
    // The first image plays the capture, so its alpha is cleared to keep Capture's rule of a zero
    // top byte. Both images must have the same size: otherwise nothing is compared and the count
    // is 0.
    Capture asShot;
    asShot.width = a.width;
    asShot.height = a.height;
    asShot.pixels = a.pixels;
    for (std::uint32_t& p : asShot.pixels) p &= 0x00FFFFFFu;
    return compareArea(asShot, {0, 0, a.width, a.height}, b, tolerance, include).differing;
}

}  // namespace host::gui
