// The editor's artwork by resource number (resources/resource_ids.h): the
// bitmaps the generator drew, decoded to pixel words with straight alpha (not
// yet premultiplied). Each platform defines where they come from: the DLL's
// bitmap resources on Windows, bytes linked into the library elsewhere. An
// image that is missing or unreadable comes back empty.
#pragma once

#include "editor/pixel_image.h"

namespace ambrix::editor {

PixelImage loadPanelImage(int resourceId);

}  // namespace ambrix::editor
