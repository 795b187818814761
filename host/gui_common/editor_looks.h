// What an editor test compares its captures with, computed independently of
// the editor: the committed artwork, each control's rectangle from the
// layout, and the look of a control frame composed over the panel by the
// composition rule (premultiply by alpha / 256, then source-over with / 255).
// No window system here: both test hosts (Win32 under Wine, X11) use it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "editor/layout.h"
#include "editor/pixel_image.h"
#include "host/gui_common/capture.h"

namespace host::gui {

using ambrix::editor::PixelImage;
using ambrix::editor::Rect;

// A committed bitmap of resources/bitmaps by file name, decoded (alpha kept
// for 32-bit files); empty when unreadable. Cached for the process.
const PixelImage& committedBitmap(const std::string& fileName);
const PixelImage& background();  // background.bmp

// The file in resources/bitmaps that the module carries as bitmap resource id
// (resources/ambrix.rc); null for a number it does not use.
const char* committedBitmapFile(int id);
// committedBitmap(committedBitmapFile(id)); empty for an unknown id.
const PixelImage& committedBitmapOf(int id);

// Frame `frame` (of height frameHeight) of image composed over the crop of
// the background at (x, y), the way a control is drawn.
PixelImage composedLook(const PixelImage& image, int frame, int frameHeight, int x, int y);
// The background crop itself.
PixelImage backgroundCrop(const Rect& area);

// Every control's rectangle in editor client coordinates.
std::vector<Rect> controlRects();
bool insideAnyControl(int x, int y);

Rect dialRect(int dialIndex);
Rect optionRect(int selectorIndex, int option);
Rect toggleRect(int toggleIndex);
Rect displayRect(int displayIndex);
inline int centreX(const Rect& r) { return (r.left + r.right) / 2; }
inline int centreY(const Rect& r) { return (r.top + r.bottom) / 2; }

// Pixels of the capture inside area compared with expected (area's size),
// each of red, green and blue allowed to differ by tolerance. include, when
// given, picks the pixels (area-relative) that take part.
struct Comparison {
    int compared = 0;
    int differing = 0;
    int firstX = -1, firstY = -1;  // editor coordinates of the first difference
    std::uint32_t got = 0, wanted = 0;
    bool equal() const { return compared > 0 && differing == 0; }
    std::string describe() const;
};
Comparison compareArea(const Capture& shot, const Rect& area, const PixelImage& expected,
                       int tolerance = 0,
                       const std::function<bool(int x, int y)>& include = nullptr);

// Pixels where two equally sized images differ by more than tolerance in a
// channel; include as for compareArea.
int countDiffering(const PixelImage& a, const PixelImage& b, int tolerance,
                   const std::function<bool(int x, int y)>& include = nullptr);

}  // namespace host::gui
