// Batches (several inputs, or a folder, rendered with one setting several at
// a time) and the end of a render by a signal.
#include <signal.h>

#include <chrono>
#include <thread>

#include "tests/render/render_run.h"

namespace {

using rendertest::Audio;
using rendertest::contains;
using rendertest::readAudio;
using rendertest::RenderTest;
using rendertest::testSignal;
using rendertest::writeAudio;

// Each search resumes one character after the last hit, so overlapping matches count too: "aa" in
// "aaa" gives 2.
int countOf(const std::string& text, const std::string& part) {
    int n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

bool anyPartialFile(const rendertest::fs::path& folder) {
    for (const std::string& name : rendertest::contents(folder))
        if (contains(name, ".partial-")) return true;
    return false;
}

// One unreadable file among good ones: the others are written, the bad one
// is named, the status says a file failed, and no partial file is left.
TEST_F(RenderTest, BatchRendersTheGoodFilesAndNamesTheBadOne) {
    // Names and formats are paired by index, so a file added here needs its format at the same
    // position below.
    const char* good[] = {"take1.wav", "take2.flac", "take3.aiff"};
    const int formats[] = {SF_FORMAT_WAV | SF_FORMAT_FLOAT, SF_FORMAT_FLAC | SF_FORMAT_PCM_24,
                           SF_FORMAT_AIFF | SF_FORMAT_PCM_16};
    for (int i = 0; i < 3; ++i)
        writeAudio(dir / "takes" / good[i], testSignal(48000, 0.2 + 0.1 * i, 1, formats[i]));
    // The extension makes this file an input while its content cannot be decoded. An ofstream
    // creates no folders, so the takes folder must already exist here. The unnamed stream closes
    // at the end of the statement, which puts the text on disk before the render starts.
    std::ofstream(dir / "takes/broken.wav") << "not audio\n";
    // This file is skipped, not failed: the summary counts 4 inputs, which are the three good ones
    // and broken.wav.
    std::ofstream(dir / "takes/notes.txt") << "not an input\n";

    // Enable=OFF bypasses the plug-in, so each output can be compared with its input sample by
    // sample.
    auto r = render({"takes", "--set", "Enable=OFF", "-j", "2", "--out-dir", "out"});
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_EQ(r.errLines(), 1) << r.err;
    EXPECT_TRUE(contains(r.err, "cannot read 'takes/broken.wav'")) << r.err;
    EXPECT_TRUE(contains(r.out, "out/broken-ambrix.wav  FAILED: cannot read")) << r.out;
    EXPECT_TRUE(contains(r.out, "3 of 4 rendered, 1 failed")) << r.out;
    // Comparing the whole set also proves that no broken-ambrix.wav was created.
    EXPECT_EQ(rendertest::contents(dir / "out"),
              (std::set<std::string>{"take1-ambrix.wav", "take2-ambrix.wav", "take3-ambrix.wav"}));
    for (const char* name : good) {
        const Audio in = readAudio(dir / "takes" / name);
        const std::string stem = rendertest::fs::path(name).stem().string();
        const Audio out = readAudio(dir / "out" / (stem + "-ambrix.wav"));
        // This has to stop the test, because the loop below indexes the output by the input's
        // length.
        ASSERT_EQ(out.frames(), in.frames()) << name;
        // Mismatches are counted so that a bad file gives one failure, not one per sample. The
        // inputs were read back from disk, so rounding by the 16-bit and 24-bit formats is already
        // in both sides.
        std::size_t wrong = 0;
        for (std::size_t n = 0; n < in.frames(); ++n) wrong += out.at(n, 0) != in.at(n, 0);
        EXPECT_EQ(wrong, 0u) << name;
    }
    EXPECT_FALSE(anyPartialFile(dir));
}

// How many renders run at once changes nothing in the files.
TEST_F(RenderTest, BatchFilesDoNotDependOnTheJobCount) {
    std::vector<std::string> inputs;
    for (int i = 0; i < 4; ++i) {
        inputs.push_back("in" + std::to_string(i) + ".wav");
        writeAudio(dir / inputs.back(), testSignal(48000, 0.15, 2, SF_FORMAT_WAV | SF_FORMAT_PCM_24));
    }
    // Both lists are copied before options are added, so the two runs differ in nothing but the
    // job count and the output folder. A processing program is used instead of bypass, so
    // interference between renders running together could show in the output.
    std::vector<std::string> one = inputs, four = inputs;
    one.insert(one.end(), {"-p", "British Lead", "--bits", "16", "-j", "1", "--out-dir", "one"});
    four.insert(four.end(), {"-p", "British Lead", "--bits", "16", "-j", "4", "--out-dir", "four"});
    auto serial = render(one), parallel = render(four);
    ASSERT_EQ(serial.status, 0) << serial.err;
    ASSERT_EQ(parallel.status, 0) << parallel.err;
    EXPECT_TRUE(contains(serial.out, "1 job at a time")) << serial.out;
    EXPECT_TRUE(contains(parallel.out, "4 jobs at a time")) << parallel.out;
    EXPECT_EQ(countOf(parallel.out, "x realtime"), 4) << "one row per file\n" << parallel.out;
    for (int i = 0; i < 4; ++i) {
        const std::string name = "in" + std::to_string(i) + "-ambrix.wav";
        // Whole files are compared, headers included, which is stricter than comparing decoded
        // samples.
        EXPECT_EQ(rendertest::slurp(dir / "one" / name), rendertest::slurp(dir / "four" / name))
            << name;
    }
}

struct SignalCase {
    const char* meaning;
    int signal;
    std::vector<std::string> args;
    const char* saying;
};

// SIGINT or SIGTERM mid-render: the unfinished files go, one line says so,
// and the program ends by that signal.
TEST_F(RenderTest, SignalRemovesTheUnfinishedFiles) {
    for (const char* name : {"a.wav", "b.wav", "c.wav"})
        writeAudio(dir / name, testSignal(48000, 10.0, 2, SF_FORMAT_WAV | SF_FORMAT_PCM_16));
    const std::vector<std::string> one = {"a.wav", "-o", "out/a.wav"};
    // Three inputs with two jobs leave a file waiting while others render, so the signal has to
    // end the queue as well as the running work.
    const std::vector<std::string> batch = {"a.wav", "b.wav", "c.wav", "-j", "2", "--out-dir", "out"};
    const SignalCase cases[] = {
        {"SIGINT, one file", SIGINT, one, "interrupted (SIGINT)"},
        {"SIGTERM, one file", SIGTERM, one, "terminated (SIGTERM)"},
        {"SIGINT, a batch", SIGINT, batch, "interrupted (SIGINT)"},
        {"SIGTERM, a batch", SIGTERM, batch, "terminated (SIGTERM)"},
    };
    // Taken before the out folder exists; the last check of each case therefore has to come after
    // that folder is removed.
    const auto before = rendertest::contents(dir);
    for (const SignalCase& c : cases) {
        rendertest::fs::create_directory(dir / "out");
        // Slow settings (16x oversampling in stereo) keep the render going for seconds.
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"--set", "Oversmpl=16", "--set", "Channels=2"});
        const pid_t pid = start(args);
        bool writing = false;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        // The signal must wait until a partial file exists, or the case would say nothing about
        // cleaning up. The 10 s deadline keeps a program that never writes from hanging the test.
        while (!writing && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            writing = anyPartialFile(dir / "out");
        }
        // A failure here must not leave the test, since the child still has to be signalled and
        // collected by finish().
        EXPECT_TRUE(writing) << c.meaning << ": no partial file appeared";
        kill(pid, c.signal);
        const auto ended = finish(pid);
        // WTERMSIG has a meaning only when WIFSIGNALED is true, hence the order. A program that
        // catches SIGINT and exits with code 130 does not pass; it has to die by the signal
        // itself.
        EXPECT_TRUE(WIFSIGNALED(ended.waitStatus) && WTERMSIG(ended.waitStatus) == c.signal)
            << c.meaning << ": wait status " << ended.waitStatus;
        EXPECT_EQ(rendertest::lineCount(ended.err), 1) << c.meaning << ":\n" << ended.err;
        EXPECT_TRUE(contains(ended.err, c.saying)) << c.meaning << ": " << ended.err;
        EXPECT_FALSE(anyPartialFile(dir)) << c.meaning;
        EXPECT_TRUE(rendertest::contents(dir / "out").empty()) << c.meaning;
        rendertest::fs::remove_all(dir / "out");
        EXPECT_EQ(rendertest::contents(dir), before) << c.meaning;
    }
}

}  // namespace
