// The module instance handle of this library, recorded at library entry on
// Windows (null elsewhere). Window classes and bitmaps are registered and
// loaded with it, never with the host executable's handle.
#pragma once

namespace platform {

extern void* moduleInstance;

}  // namespace platform
