/*
 * Joins a module's file name and a base name into a window class name, putting a hash in place of
 * part of a file name that is too long.
 */
#include "editor/class_name.h"

#include <cstdint>

namespace ambrix::editor {

namespace {

constexpr std::size_t kHashDigits = 8;

// 32-bit FNV-1a.
constexpr std::uint32_t kFnvOffsetBasis = 2166136261u;
constexpr std::uint32_t kFnvPrime = 16777619u;

std::uint32_t fnv1a(const std::string& text) {
    std::uint32_t hash = kFnvOffsetBasis;
    for (const char c : text) {
        hash ^= static_cast<unsigned char>(c);
        hash *= kFnvPrime;
    }
    return hash;
}

std::string hexDigits(std::uint32_t value) {
    static const char kDigits[] = "0123456789ABCDEF";
    std::string out(kHashDigits, '0');
    // Fills from the last digit backwards; leading zeros stay, so the width is the fixed 8 that
    // controlClassName counts on.
    for (std::size_t i = kHashDigits; i-- > 0; value >>= 4) out[i] = kDigits[value & 0xFu];
    return out;
}

}  // namespace

std::string controlClassName(const std::string& modulePath, const char* baseName) {
    const std::string base = baseName ? baseName : "";
    const std::size_t slash = modulePath.rfind('\\');
    const std::string fileName = slash == std::string::npos ? std::string() : modulePath.substr(slash + 1);
    if (fileName.size() + base.size() <= kMaxClassNameLength) return fileName + base;

    std::string name;
    if (base.size() + kHashDigits <= kMaxClassNameLength) {
        // Cannot wrap below zero after the test above. A 19-character base keeps 127 - 8 - 19 =
        // 100 characters, making the result exactly 127 long.
        const std::size_t kept = kMaxClassNameLength - kHashDigits - base.size();
        name = fileName.substr(0, kept) + hexDigits(fnv1a(fileName)) + base;
    } else {
        // Only a base name near the limit itself gets here: its end is kept.
        name = hexDigits(fnv1a(fileName)) + base;
        // A 125-character base makes 133 characters; the first 6 go, leaving two hash digits.
        name.erase(0, name.size() - kMaxClassNameLength);
    }
    return name;
}

}  // namespace ambrix::editor
