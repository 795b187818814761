// Window class names of the controls: the module's file name, then the base name.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <iterator>
#include <set>
#include <string>

#include "editor/class_name.h"

namespace ambrix::editor {
namespace {

constexpr const char* kDial = "CLedDialWindowClass";

TEST(ClassName, FileNameThenBaseName) {
    // The file name is what follows the last backslash. A path without one, including a path with
    // forward slashes, yields no file name, so the base name stands alone.
    const struct {
        const char* what;
        const char* path;
        const char* base;
        const char* name;
    } cases[] = {
        {"file name after the last backslash", "C:\\x\\Ambrix.dll", kDial, "Ambrix.dllCLedDialWindowClass"},
        {"extension kept, any depth", "D:\\VST\\Amps\\My Amp.x86.dll", "CScopeXYWindowClass",
         "My Amp.x86.dllCScopeXYWindowClass"},
        {"no backslash: base name only", "Ambrix.dll", "CLedButtonWindowClass", "CLedButtonWindowClass"},
        {"empty path", "", kDial, kDial},
        {"path ending in a backslash", "C:\\plugins\\", kDial, kDial},
        {"forward slashes are not separators", "C:/x/Ambrix.dll", kDial, kDial},
        {"no base name", "C:\\x\\Ambrix.dll", "", "Ambrix.dll"},
    };
    for (const auto& c : cases) EXPECT_EQ(controlClassName(c.path, c.base), c.name) << c.what;
    // A null base name gives the same result as the empty one in the table.
    EXPECT_EQ(controlClassName("C:\\x\\Ambrix.dll", nullptr), "Ambrix.dll");
}

TEST(ClassName, ExactlyAtTheLimitIsKept) {
    const std::string base = kDial;
    // Fills the limit exactly: 108 characters plus the 19 of the base name make 127, so nothing is
    // cut and no hash appears.
    const std::string file(kMaxClassNameLength - base.size(), 'a');
    EXPECT_EQ(controlClassName("C:\\" + file, kDial), file + base);
}

// Lower-case digits are refused because the hash is written in upper case.
bool isHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); }

TEST(ClassName, LongFileNamesAreCutWithAHashAndStayDistinct) {
    const std::string base = kDial;
    std::set<std::string> names;
    const std::string stem(200, 'x');
    // The first two names differ only at character 201, past the part that is kept, so the hash
    // alone separates them. The name one over the limit loses more than one character, since the
    // hash needs eight places.
    const std::string variants[] = {
        stem + "1.dll", stem + "2.dll", "y" + stem + ".dll", stem + ".dll",
        std::string(kMaxClassNameLength - base.size() + 1, 'x'),  // one over the limit
        std::string(1000, 'x'),
    };
    for (const std::string& file : variants) {
        const std::string name = controlClassName("C:\\Program Files\\" + file, kDial);
        EXPECT_LE(name.size(), kMaxClassNameLength) << file;
        EXPECT_EQ(name.size(), kMaxClassNameLength) << "the space is used up: " << file;
        // Guards the unsigned subtractions below, which would wrap around for a shorter name.
        ASSERT_GE(name.size(), base.size() + 8);
        EXPECT_EQ(name.substr(name.size() - base.size()), base) << "ends with the base name";
        const std::string kept = name.substr(0, name.size() - base.size() - 8);
        EXPECT_EQ(file.compare(0, kept.size(), kept), 0) << "starts with the file name: " << name;
        const std::string hash = name.substr(kept.size(), 8);
        for (const char c : hash) EXPECT_TRUE(isHexDigit(c)) << name;
        names.insert(name);
    }
    // The set drops duplicates, so its size equals the number of variants only if no two names
    // collide.
    EXPECT_EQ(names.size(), std::size(variants)) << "every long name gets its own class";
    EXPECT_EQ(controlClassName("C:\\" + variants[0], kDial), controlClassName("E:\\z\\" + variants[0], kDial))
        << "the folder does not matter";
}

TEST(ClassName, HashIsFnv1aOfTheWholeFileName) {
    // 32-bit FNV-1a: offset basis 2166136261, prime 16777619, xor then multiply.
    const std::string file = std::string(200, 'x') + ".dll";
    std::uint32_t hash = 2166136261u;
    // The cast stops a negative char from being sign-extended into the upper bits. The product
    // wraps modulo 2^32, as the hash requires.
    for (const char c : file) hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
    // Eight digits and the terminating zero; the padding keeps leading zeros, so the width is
    // fixed.
    char hex[9];
    std::snprintf(hex, sizeof hex, "%08X", hash);
    const std::string name = controlClassName("C:\\" + file, kDial);
    // The name holds 100 characters of the file name, then the hash at positions 100 to 107, then
    // the 19 of the base name.
    EXPECT_EQ(name.substr(127 - 19 - 8, 8), hex);
}

}  // namespace
}  // namespace ambrix::editor
