// Call order: the loose orders real hosts make their calls in (effOpen twice,
// audio before resume or without a rate, effClose while resumed, rates
// changed between blocks) and two copies of one library loaded together.
#include <filesystem>
#include <system_error>

#include "host/validate/check_support.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace host::validate {

namespace {

void createAndClose(CheckContext& c) {
    // Hosts scanning their plug-in folders: make the instance, read the
    // record, close, without effOpen.
    Session s(c);
    s.create();
    s.close();
    s.create();
    s.open();
    s.close();
    finish(s);
}

void openTwice(CheckContext& c) {
    Session s(c);
    s.create();
    s.open();
    s.open();
    s.setSampleRate(kSampleRate);
    s.setBlockSize(kBlockSize);
    s.resume();
    s.processFor(1.0);
    s.suspend();
    finish(s);
}

void processBeforeResume(CheckContext& c) {
    Session s(c);
    s.create();
    s.open();
    for (int b = 0; b < 4; ++b) s.process(kBlockSize);
    s.setSampleRate(kSampleRate);
    s.setBlockSize(kBlockSize);
    for (int b = 0; b < 4; ++b) s.process(kBlockSize);
    s.resume();
    s.processFor(0.5);
    s.suspend();
    finish(s);
}

void noRateNoBlockSize(CheckContext& c) {
    Session s(c);
    s.create();
    s.open();
    s.resume();
    s.processFor(1.0);
    s.suspend();
    finish(s);
}

void zeroRateAndBlockSize(CheckContext& c) {
    // While the host says 0 Hz, whatever is designed from the rate is
    // infinite or NaN, and so may the output be: it is only required to be
    // written. Once a real rate and block size are set and the plug-in is
    // resumed, it must be as sound as after any start.
    Session s(c);
    s.create();
    s.open();
    s.setSampleRate(0.0f);
    s.setBlockSize(0);
    s.resume();
    s.processFor(0.25, kBlockSize, Input::kTone, Expect::kWrittenOnly);
    s.suspend();
    s.setSampleRate(kSampleRate);
    s.setBlockSize(kBlockSize);
    s.resume();
    s.processFor(0.5);
    s.suspend();
    finish(s);
}

void unpairedMains(CheckContext& c) {
    Session s(c);
    s.create();
    s.open();
    s.setSampleRate(kSampleRate);
    s.setBlockSize(kBlockSize);
    s.suspend();  // before any resume
    s.resume();
    s.resume();
    s.processFor(0.25);
    s.suspend();
    s.suspend();
    s.resume();
    s.processFor(0.25);
    s.suspend();
    finish(s);
}

void closeWhileResumed(CheckContext& c) {
    Session s(c);
    s.start();
    s.processFor(0.25);
    s.close();  // no effMainsChanged(0)
    s.start();
    s.close();  // resumed, never processed
    finish(s);
}

void rateChangeWhileResumed(CheckContext& c) {
    Session s(c);
    s.start();
    s.processFor(0.25);
    s.setSampleRate(48000.0f);
    s.processFor(0.25, kBlockSize, Input::kTone, Expect::kValid, 48000.0f);
    s.setBlockSize(256);
    s.processFor(0.25, 256, Input::kTone, Expect::kValid, 48000.0f);
    s.setSampleRate(96000.0f);
    s.processFor(0.25, 256, Input::kTone, Expect::kValid, 96000.0f);
    s.suspend();
    finish(s);
}

// A second copy of the library under another file name, in the same folder
// when it can be written (a plug-in may load files beside itself), else in
// the temporary folder. Empty when no copy could be made.
std::string copyLibrary(const std::string& path, std::string& why) {
    namespace fs = std::filesystem;
#if defined(_WIN32)
    const unsigned long pid = GetCurrentProcessId();
#else
    const unsigned long pid = static_cast<unsigned long>(getpid());
#endif
    for (const std::string& target : libraryCopyPaths(path, pid)) {
        std::error_code error;
        if (fs::copy_file(fs::u8path(path), fs::u8path(target),
                          fs::copy_options::overwrite_existing, error))
            return target;
        why = error.message();
    }
    return "";
}

void twoCopies(CheckContext& c) {
    // Hosts that find one plug-in twice (two folders, a renamed copy) load
    // both files: each copy must keep to itself, and unloading one must not
    // break the other.
    Session first(c);
    first.setLabel("original");
    first.announce("copy the library under another name");
    std::string why;
    const std::string copyPath = copyLibrary(c.options.pluginPath, why);
    if (copyPath.empty()) first.skip("cannot copy the library: " + why);
    struct RemoveCopy {
        std::string path;
        ~RemoveCopy() {
            std::error_code ignored;
            std::filesystem::remove(std::filesystem::u8path(path), ignored);
        }
    } removeCopy{copyPath};  // after a failure the runner removes it

    EditorFrame firstFrame, secondFrame;
    first.start();
    Session second(c);
    second.setLibraryPath(copyPath);
    second.setLabel("copy");
    second.start();
    const bool windows = firstFrame.handle() && secondFrame.handle();
    if (windows) {
        first.dispatch(vst::effEditOpen, 0, 0, firstFrame.handle());
        second.dispatch(vst::effEditOpen, 0, 0, secondFrame.handle());
    } else {
        first.note("editors not opened: " + firstFrame.problem());
    }
    for (int b = 0; b < 8; ++b) {
        first.process(kBlockSize);
        second.process(kBlockSize);
        if (windows) {
            first.dispatch(vst::effEditIdle);
            second.dispatch(vst::effEditIdle);
        }
        firstFrame.pump(kFrameMilliseconds);
    }
    if (windows) first.dispatch(vst::effEditClose);
    first.suspend();
    finish(first);  // the first file is gone from the process now
    if (windows) {
        second.announce("the host repaints the copy's frame");
        secondFrame.repaint();
    }
    for (int b = 0; b < 16; ++b) {
        second.process(kBlockSize);
        if (windows) second.dispatch(vst::effEditIdle);
        secondFrame.pump(kFrameMilliseconds);
    }
    if (windows) {
        second.dispatch(vst::effEditClose);
        secondFrame.pump(kFrameMilliseconds);
    }
    second.suspend();
    finish(second);
}

}  // namespace

std::vector<Check> callOrderChecks() {
    return {
        {"create-and-close",
         "make an instance and effClose it without effOpen, as scanning hosts do", createAndClose},
        {"open-twice", "effOpen twice, then audio", openTwice},
        {"process-before-resume",
         "processReplacing before effMainsChanged(1), before and after rate and block size",
         processBeforeResume},
        {"no-rate-no-block-size", "resume and audio without effSetSampleRate or effSetBlockSize",
         noRateNoBlockSize},
        {"zero-rate-and-block-size",
         "effSetSampleRate(0) and effSetBlockSize(0), audio (not judged), then real values and "
         "audio",
         zeroRateAndBlockSize},
        {"unpaired-mains", "suspend before resume, resume twice, suspend twice", unpairedMains},
        {"close-while-resumed", "effClose without effMainsChanged(0)", closeWhileResumed},
        {"rate-change-while-resumed",
         "effSetSampleRate and effSetBlockSize between blocks without a suspend",
         rateChangeWhileResumed},
        {"two-copies",
         "the library and a renamed copy loaded together, editors open, one unloaded while the "
         "other runs",
         twoCopies},
    };
}

std::vector<std::string> libraryCopyPaths(const std::string& pluginPath, unsigned long processId) {
    namespace fs = std::filesystem;
    const fs::path original = fs::u8path(pluginPath);
    const fs::path name = fs::u8path(original.stem().u8string() + "-validate-copy-" +
                                     std::to_string(processId) + original.extension().u8string());
    std::vector<std::string> paths{(original.parent_path() / name).u8string()};
    std::error_code error;
    const fs::path temporary = fs::temp_directory_path(error);
    if (!error) paths.push_back((temporary / name).u8string());
    return paths;
}

void removeLibraryCopies(const std::string& pluginPath, unsigned long processId) {
    for (const std::string& path : libraryCopyPaths(pluginPath, processId)) {
        std::error_code ignored;
        std::filesystem::remove(std::filesystem::u8path(path), ignored);
    }
}

}  // namespace host::validate
