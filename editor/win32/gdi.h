// The editor's GDI toolkit: plain copies of pixel images to a device. All
// pixel arithmetic happens in the panel's images (editor/pixels.h); GDI only
// moves finished pixels. User-interface thread.
#pragma once

#include "editor/pixel_image.h"
#include "platform/windows_api.h"

namespace ambrix::editor {

// Copies the w x h block at (srcX, srcY) of image to (x, y) of the device,
// clipped to the image; nothing for an empty image.
void copyPixels(HDC target, int x, int y, const PixelImage& image, int srcX, int srcY, int w,
                int h);

}  // namespace ambrix::editor
