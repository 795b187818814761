// Hosts' cases about the DLL's window classes: registered for its module
// under the DLL's file name, shared by the instances of one module until the
// last goes, and kept apart for a copy of the DLL loaded under another name.
#include "tests/editor_cases/editor_fixture.h"

namespace editorcases {
namespace {

// True only when every base name is registered. A false result can still mean that some are left,
// so tests for full removal use anyControlClassRegistered instead.
bool controlClassesRegistered(HMODULE module, const std::string& fileName) {
    return controlClassCount(module, fileName) == static_cast<int>(std::size(kControlClassBases));
}

bool anyControlClassRegistered(HMODULE module, const std::string& fileName) {
    return controlClassCount(module, fileName) > 0;
}

std::string pluginFileName() { return host::gui::moduleFileName(pluginModule()); }

TEST(HostCases, TwoInstancesShareTheClassesUntilTheLastGoes) {
    const HMODULE module = pluginModule();
    const std::string file = pluginFileName();
    auto first = makeInstance();
    auto second = makeInstance();
    ASSERT_TRUE(first && second);
    // The sessions sit in unique_ptrs so that the test can end them before it closes the instances
    // they were built on.
    auto firstSession = std::make_unique<host::gui::EditorSession>(*first);
    auto secondSession = std::make_unique<host::gui::EditorSession>(*second);
    ASSERT_NE(firstSession->open(), nullptr);
    ASSERT_NE(secondSession->open(), nullptr);
    EXPECT_TRUE(controlClassesRegistered(module, file));

    // The second editor still has windows of the shared classes, so closing the first must leave
    // the full set registered, and the remaining editor must still work.
    firstSession->close();
    EXPECT_TRUE(controlClassesRegistered(module, file))
        << "closing one editor took the other's classes";
    expectWorkingEditor(*second, *secondSession, "the second editor after the first closed");

    secondSession->close();
    // Two lifetimes part here: the control classes go with the last open editor, while the
    // editor's own class stays until the last instance closes.
    EXPECT_FALSE(anyControlClassRegistered(module, file)) << "the last editor closed";
    EXPECT_TRUE(host::gui::isWindowClassRegistered(module, host::gui::kEditorClassName));
    firstSession.reset();
    secondSession.reset();

    first->close();
    EXPECT_TRUE(host::gui::isWindowClassRegistered(module, host::gui::kEditorClassName))
        << "one instance is still alive";
    second->close();
    EXPECT_FALSE(host::gui::isWindowClassRegistered(module, host::gui::kEditorClassName));
}

TEST(HostCases, TwoCopiesUnderDifferentNamesKeepTheirOwnClasses) {
    char folder[MAX_PATH];
    // GetTempPathA returns 0 on failure, and its path ends in a backslash, so the file name can be
    // appended directly.
    ASSERT_NE(GetTempPathA(MAX_PATH, folder), 0u);
    const std::string copyFile = "AmbrixCopy.dll";
    const std::string copyPath = std::string(folder) + copyFile;
    // FALSE lets the copy overwrite a file that an earlier run left behind.
    ASSERT_TRUE(CopyFileA(pluginPath().c_str(), copyPath.c_str(), FALSE)) << copyPath;
    {
        // This block ends the lives of the copy's library, instance and session before DeleteFileA
        // runs, because Windows does not delete a DLL file that is still loaded.
        std::string error;
        auto copyLibrary = host::PluginLibrary::open(copyPath, error);
        ASSERT_TRUE(copyLibrary) << error;
        const HMODULE copyModule =
            host::gui::moduleContaining(reinterpret_cast<const void*>(copyLibrary->entry()));
        // With one shared module handle, the checks below would compare a module with itself and
        // prove nothing.
        ASSERT_NE(copyModule, pluginModule());

        auto original = makeInstance();
        auto copy = makeInstance(*copyLibrary);
        ASSERT_TRUE(original && copy);
        host::gui::EditorSession originalSession(*original);
        host::gui::EditorSession copySession(*copy);
        ASSERT_NE(originalSession.open(), nullptr);
        ASSERT_NE(copySession.open(), nullptr);

        EXPECT_TRUE(controlClassesRegistered(pluginModule(), pluginFileName()));
        EXPECT_TRUE(controlClassesRegistered(copyModule, copyFile));
        // The crossed pairs show that neither module registered classes under the other's file
        // name.
        EXPECT_FALSE(anyControlClassRegistered(copyModule, pluginFileName()));
        EXPECT_FALSE(anyControlClassRegistered(pluginModule(), copyFile));
        EXPECT_TRUE(host::gui::isWindowClassRegistered(copyModule, host::gui::kEditorClassName));

        copySession.close();
        // Closing the copy's editor removes its control classes, and the original's editor, still
        // open, must keep working.
        EXPECT_FALSE(anyControlClassRegistered(copyModule, copyFile));
        expectWorkingEditor(*original, originalSession, "the original beside a closed copy");
        copySession.destroyFrame();
        copy->close();
        EXPECT_FALSE(host::gui::isWindowClassRegistered(copyModule, host::gui::kEditorClassName));
    }
    DeleteFileA(copyPath.c_str());
}

}  // namespace
}  // namespace editorcases
