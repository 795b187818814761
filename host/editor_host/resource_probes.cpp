#include "host/editor_host/resource_probes.h"

namespace host::gui {

namespace {

// Wine keeps a process's GDI objects in a table of 65536 entries and puts the
// entry's index in the low word of a handle; a handle whose high word is 0
// matches the entry whatever its reuse count, so probing every index with a
// bare index finds each live object exactly once.
constexpr unsigned kGdiHandleTableSize = 0x10000;

int probeGdiHandleTable() {
    int live = 0;
    // Index 0 is left out because it would be the null handle.
    for (unsigned index = 1; index < kGdiHandleTableSize; ++index)
        if (GetObjectType(reinterpret_cast<HGDIOBJ>(static_cast<UINT_PTR>(index))) != 0) ++live;
    return live;
}

// Travels through the LPARAM of both enumeration callbacks: the process to match and the running
// count.
struct WindowTally {
    DWORD process;
    int count;
};

BOOL CALLBACK countChild(HWND, LPARAM context) {
    ++reinterpret_cast<WindowTally*>(context)->count;
    return TRUE;
}

BOOL CALLBACK countTopLevel(HWND window, LPARAM context) {
    auto* tally = reinterpret_cast<WindowTally*>(context);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    // TRUE here skips a foreign window but keeps the enumeration going; FALSE would end it.
    if (owner != tally->process) return TRUE;
    ++tally->count;
    EnumChildWindows(window, countChild, context);  // every descendant, not only children
    return TRUE;
}

}  // namespace

int countGdiObjects() {
    const DWORD reported = GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS);
    // Zero is taken as "no answer" rather than as a count, at the price of 65535 GetObjectType
    // calls.
    if (reported != 0) return static_cast<int>(reported);
    return probeGdiHandleTable();
}

int countProcessWindows() {
    WindowTally tally = {GetCurrentProcessId(), 0};
    EnumWindows(countTopLevel, reinterpret_cast<LPARAM>(&tally));
    return tally.count;
}

bool isWindowClassRegistered(HMODULE module, const std::string& className) {
    WNDCLASSEXA info = {};
    // GetClassInfoExA expects the structure's size to be filled in beforehand.
    info.cbSize = sizeof(info);
    return GetClassInfoExA(module, className.c_str(), &info) != 0;
}

HMODULE moduleContaining(const void* address) {
    HMODULE module = nullptr;
    // The flags make the second argument an address instead of a name and leave the reference
    // count alone, so the caller must not free the returned module.
    if (!GetModuleHandleExA(
            GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
            static_cast<LPCSTR>(address), &module))
        return nullptr;
    return module;
}

std::string moduleFileName(HMODULE module) {
    char path[MAX_PATH + 1] = {};
    const DWORD length = GetModuleFileNameA(module, path, MAX_PATH);
    // A return value equal to the buffer size means the path was cut off; a truncated name is
    // treated like a failure.
    if (length == 0 || length >= MAX_PATH) return {};
    std::string full(path, length);
    const std::size_t slash = full.find_last_of("\\/");
    // Either separator ends the folder part, and a path without one is returned whole.
    return slash == std::string::npos ? full : full.substr(slash + 1);
}

std::vector<std::uint8_t> bitmapResource(HMODULE module, int id) {
    HRSRC found = FindResourceA(module, MAKEINTRESOURCEA(id), MAKEINTRESOURCEA(2));  // RT_BITMAP
    if (found == nullptr) return {};
    HGLOBAL loaded = LoadResource(module, found);
    const DWORD size = SizeofResource(module, found);
    const void* data = loaded != nullptr ? LockResource(loaded) : nullptr;
    if (data == nullptr || size == 0) return {};
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    // The resource memory belongs to the module, so the bytes are copied and stay valid after it
    // is unloaded.
    return std::vector<std::uint8_t>(bytes, bytes + size);
}

}  // namespace host::gui
