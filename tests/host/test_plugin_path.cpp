// The plug-in loaded from a folder whose name has spaces and characters
// beyond ASCII, as users' plug-in folders do: it loads, and it is the same
// plug-in (identity, parameters, programs, samples) as the one loaded from
// the build tree.
#include <filesystem>
#include <vector>

#include "tests/host/plugin_under_test.h"

namespace {

namespace fs = std::filesystem;

// Takes one instance from a library copied into a freshly made folder and one from the build tree,
// records each in a Snapshot and compares the two field by field. snapshotOf() puts both through
// the same calls in the same order, because the samples are compared exactly and depend on the
// program, rate and block size set before them. The copied library is used inside an inner block,
// so its objects are gone before the folder is removed.
struct Snapshot {
    std::string effect, vendor, product;
    vst::int32 uniqueId = 0, params = 0, programs = 0;
    std::vector<std::string> parameterNames, programNames;
    std::vector<float> samples;
};

Snapshot snapshotOf(host::PluginInstance& plugin) {
    Snapshot s;
    s.effect = plugin.effectName();
    s.vendor = plugin.vendorString();
    s.product = plugin.productString();
    s.uniqueId = plugin.effect()->uniqueID;
    s.params = plugin.effect()->numParams;
    s.programs = plugin.effect()->numPrograms;
    for (int i = 0; i < s.params; ++i) s.parameterNames.push_back(plugin.parameterName(i));
    for (int p = 0; p < s.programs; ++p) {
        plugin.setProgram(p);
        s.programNames.push_back(plugin.programName());
    }
    // The loop above leaves the last program selected, so the one to render is chosen explicitly.
    plugin.setProgram(1);
    plugin.setSampleRate(48000.0f);
    plugin.setBlockSize(256);
    plugin.resume();
    std::vector<float> in(256), out0(256), out1(256);
    // Gives a repeatable jagged signal from -0.4 to 0.3875: n = 0 yields -0.4, and n = 1 yields
    // 0.4 * 5 / 32 = 0.0625.
    for (int n = 0; n < 256; ++n) in[n] = 0.4f * static_cast<float>((n * 37) % 64 - 32) / 32.0f;
    float* inputs[2] = {in.data(), in.data()};
    float* outputs[2] = {out0.data(), out1.data()};
    for (int block = 0; block < 4; ++block) {
        plugin.processReplacing(inputs, outputs, 256);
        s.samples.insert(s.samples.end(), out0.begin(), out0.end());
    }
    return s;
}

TEST(PluginPath, LoadsFromAFolderWithSpacesAndNonAsciiCharacters) {
    const fs::path original = fs::u8path(plugintest::pluginPath());
    const fs::path folder = fs::temp_directory_path() / fs::u8path(u8"Ambrix Plug-ins f\u00fcr Gitarre \u00e9t\u00e9");
    std::error_code ignored;
    // A failed assertion returns before the removal at the end, so a folder may be left from an
    // earlier run, and copy_file throws if its target already exists.
    fs::remove_all(folder, ignored);
    fs::create_directories(folder);
    const fs::path copy = folder / original.filename();
    fs::copy_file(original, copy);

    {
        std::string error;
        // Declared before the instance made from it, so it is destroyed after that instance.
        auto library = host::PluginLibrary::open(copy.u8string(), error);
        ASSERT_TRUE(library) << error;
        auto moved = host::PluginInstance::create(*library, {}, error);
        ASSERT_TRUE(moved) << error;
        moved->open();
        auto built = plugintest::makeInstance();
        ASSERT_TRUE(built);

        const Snapshot a = snapshotOf(*moved);
        const Snapshot b = snapshotOf(*built);
        EXPECT_EQ(a.effect, b.effect);
        EXPECT_EQ(a.vendor, b.vendor);
        EXPECT_EQ(a.product, b.product);
        EXPECT_EQ(a.uniqueId, b.uniqueId);
        EXPECT_EQ(a.parameterNames, b.parameterNames);
        EXPECT_EQ(a.programNames, b.programNames);
        EXPECT_EQ(a.samples, b.samples) << "the same plug-in computes the same samples";
    }
    fs::remove_all(folder, ignored);
}

}  // namespace
