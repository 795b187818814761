// The real plug-in library under test, loaded once per test program, and a
// fresh instance per test in the order a host makes one.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "host/vst_host.h"

namespace plugintest {

inline std::string pluginPath() {
    const char* fromEnv = std::getenv("AMBRIX_PLUGIN");
    return (fromEnv && *fromEnv) ? fromEnv : AMBRIX_PLUGIN_PATH;
}

// Loaded for the whole program: the program bank lives as long as the library.
inline host::PluginLibrary& library() {
    static std::unique_ptr<host::PluginLibrary> lib = [] {
        std::string error;
        auto l = host::PluginLibrary::open(pluginPath(), error);
        if (!l) ADD_FAILURE() << "cannot load " << pluginPath() << ": " << error;
        return l;
    }();
    if (!lib) std::abort();
    return *lib;
}

inline std::unique_ptr<host::PluginInstance> makeInstance(host::HostOptions options = {}) {
    std::string error;
    auto instance = host::PluginInstance::create(library(), options, error);
    if (instance) instance->open();
    return instance;
}

class PluginTest : public ::testing::Test {
protected:
    void SetUp() override {
        plugin = makeInstance();
        ASSERT_TRUE(plugin) << "the entry point refused a VST 2.4 host";
    }
    std::unique_ptr<host::PluginInstance> plugin;
};

}  // namespace plugintest
