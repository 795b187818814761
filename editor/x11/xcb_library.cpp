#include "editor/x11/xcb_library.h"

#include <dlfcn.h>

namespace ambrix::editor::x11 {

namespace {

XcbLibrary loaded;

bool loadLibrary() {
    // The host has almost always loaded it already; this only takes a reference.
    void* handle = dlopen("libxcb.so.1", RTLD_NOW | RTLD_LOCAL);
    if (!handle) return false;
    bool complete = true;
#define AMBRIX_XCB_RESOLVE(name)                                                   \
    loaded.name = reinterpret_cast<decltype(loaded.name)>(dlsym(handle, #name)); \
    complete = complete && loaded.name != nullptr;
    AMBRIX_XCB_FUNCTIONS(AMBRIX_XCB_RESOLVE)
#undef AMBRIX_XCB_RESOLVE
    return complete;
}

}  // namespace

const XcbLibrary* XcbLibrary::load() {
    static const bool complete = loadLibrary();
    return complete ? &loaded : nullptr;
}

}  // namespace ambrix::editor::x11
