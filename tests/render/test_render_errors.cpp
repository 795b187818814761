// Every bad request ends ambrix-render with status 2, one line on stderr and
// nothing written: no output file, no temporary file, no output folder.
#include <functional>

#include "tests/render/render_run.h"

namespace {

using rendertest::Audio;
using rendertest::RenderTest;
using rendertest::testSignal;
using rendertest::writeAudio;

// One row of the bad-request table. render() quotes each argument for the shell and runs the
// program inside the scratch folder, so relative names such as good.wav resolve there.
struct BadCase {
    const char* meaning;
    std::vector<std::string> args;
    const char* saying;  // part of the message
};

// The fixtures are written once and shared by all rows, and the folder is compared with one
// snapshot. A row that leaves a file behind therefore fails the rows after it too; look at the
// first failure.
TEST_F(RenderTest, BadInputGivesStatus2OneLineAndNoFile) {
    // 48000 * 0.05 gives 2400 frames. The single channel is what makes --input-channels 2 a bad
    // pick here, while three.wav has one channel more than the plug-in takes.
    writeAudio(dir / "good.wav", testSignal(48000, 0.05, 1, SF_FORMAT_WAV | SF_FORMAT_FLOAT));
    writeAudio(dir / "three.wav", testSignal(48000, 0.05, 3, SF_FORMAT_WAV | SF_FORMAT_FLOAT));
    {
        // The inner block closes the stream, so the text is on disk before the program reads it.
        // The file serves twice: as an input that is no audio and as a plug-in that is no library.
        std::ofstream text(dir / "text.wav");
        text << "not audio at all\n";
    }
    rendertest::fs::create_directory(dir / "empty");
    // Each row pairs its arguments with text from the complaint it expects, so that a refusal for
    // some other reason does not pass unnoticed. Where a row names out.wav, a request accepted by
    // mistake also shows up as a new file.
    const BadCase cases[] = {
        {"missing input file", {"absent.wav", "-o", "out.wav"}, "does not exist"},
        {"input that is no audio file", {"text.wav", "-o", "out.wav"}, "cannot read 'text.wav'"},
        {"three-channel input names the channels to pick", {"three.wav", "-o", "out.wav"},
         "3 channels; the plug-in takes one or two: choose them with --input-channels (1 to 3"},
        {"picked channel the file lacks", {"good.wav", "--input-channels", "2", "-o", "out.wav"},
         "has 1 channel; --input-channels 2"},
        {"three picked channels", {"three.wav", "--input-channels", "1,2,3", "-o", "out.wav"},
         "--input-channels takes one channel or two"},
        {"channel 0", {"three.wav", "--input-channels", "0", "-o", "out.wav"}, "from 1"},
        {"an output the plug-in lacks", {"good.wav", "--output-channels", "1,3", "-o", "out.wav"},
         "--output-channels 3: the plug-in has 2 outputs (1 to 2)"},
        {"output 0", {"good.wav", "--output-channels", "0", "-o", "out.wav"}, "from 1"},
        {"three picked outputs", {"good.wav", "--output-channels", "1,2,1", "-o", "out.wav"},
         "--output-channels takes one channel or two"},
        {"--rate with an input file", {"good.wav", "--rate", "44100", "-o", "out.wav"},
         "--rate sets the rate of the built-in riff"},
        {"stdout without a format", {"good.wav", "-o", "-"}, "needs --format"},
        {"stdout for a batch", {"good.wav", "three.wav", "-o", "-", "--format", "wav"},
         "--output names one file"},
        {"no jobs at a time", {"good.wav", "three.wav", "-j", "0"}, "-j"},
        {"folder without audio files", {"empty"}, "holds no .wav"},
        {"the same input twice", {"good.wav", "good.wav"}, "'good.wav' is given twice"},
        {"unknown program name", {"good.wav", "-p", "Nonesuch", "-o", "out.wav"}, "Nonesuch"},
        {"program number past the bank", {"good.wav", "-p", "16", "-o", "out.wav"}, "16"},
        {"negative program number", {"good.wav", "-p", "-1", "-o", "out.wav"}, "-1"},
        {"unknown parameter", {"good.wav", "--set", "Gain=0.5", "-o", "out.wav"}, "Gain"},
        {"value above 1", {"good.wav", "--set", "Drive=1.5", "-o", "out.wav"}, "outside 0..1"},
        {"value below 0", {"good.wav", "--set", "Level=-0.1", "-o", "out.wav"}, "outside 0..1"},
        {"not a number", {"good.wav", "--set", "Level=nan", "-o", "out.wav"}, "nan"},
        {"label the parameter never shows", {"good.wav", "--set", "Amp=Vox", "-o", "out.wav"},
         "Calif | Brit | Tweed"},
        {"setting without a value", {"good.wav", "--set", "Drive", "-o", "out.wav"}, "NAME=VALUE"},
        {"unsupported output container", {"good.wav", "-o", "out.mp3"}, "unsupported output format"},
        {"float samples in FLAC", {"good.wav", "-o", "out.flac", "--bits", "float"}, "flac"},
        {"bit depth nobody writes", {"good.wav", "-o", "out.wav", "--bits", "12"}, "--bits"},
        {"block size 0", {"good.wav", "--block", "0", "-o", "out.wav"}, "--block"},
        {"unknown option", {"good.wav", "--loud", "-o", "out.wav"}, "--loud"},
        {"missing plug-in", {"good.wav", "--plugin", "absent.so", "-o", "out.wav"}, "absent.so"},
        {"plug-in that is no library", {"good.wav", "--plugin", "text.wav", "-o", "out.wav"},
         "text.wav"},
        {"output folder that does not exist", {"good.wav", "-o", "absent/out.wav"}, "absent/out.wav"},
        {"all programs with a bad setting", {"good.wav", "--all-programs", "--set", "Drive=2"},
         "outside 0..1"},
        {"all programs and one program", {"good.wav", "--all-programs", "-p", "1"}, "--program"},
    };
    // Taken after the fixtures, which would otherwise count as leftovers. The set holds relative
    // paths, folders included: if the absent/out.wav row created its folder, "absent" would show
    // even with no file in it.
    const auto before = rendertest::contents(dir);
    for (const BadCase& c : cases) {
        auto r = render(c.args);
        EXPECT_EQ(r.status, 2) << c.meaning;
        // A last line without a newline still counts as one, so this catches a second line or
        // silence, not a missing line end.
        EXPECT_EQ(r.errLines(), 1) << c.meaning << ":\n" << r.err;
        // rfind with position 0 can match only at the very start, so this is a "begins with" test;
        // a prefix further on gives npos.
        EXPECT_EQ(r.err.rfind("ambrix-render: ", 0), 0u) << c.meaning << ": " << r.err;
        EXPECT_NE(r.err.find(c.saying), std::string::npos) << c.meaning << ": " << r.err;
        // Matters most for the rows with "-o -", where audio would go to stdout.
        EXPECT_TRUE(r.out.empty()) << c.meaning << ": " << r.out;
        // render() has already read and removed its own .stdout and .stderr, so they do not appear
        // as a difference.
        EXPECT_EQ(rendertest::contents(dir), before) << c.meaning << " left something behind";
    }
}

TEST_F(RenderTest, HelpIsNoError) {
    auto r = render({"--help"});
    EXPECT_EQ(r.status, 0);
    for (const char* option : {"--compensate", "--input-channels", "--output-channels", "--mono"})
        EXPECT_NE(r.out.find(option), std::string::npos) << option << " is not described";
    // Help that was asked for belongs on stdout; a refusal uses stderr instead.
    EXPECT_TRUE(r.err.empty());
}

// The version is the build's project version, nothing else on the line.
TEST_F(RenderTest, VersionIsTheProjectVersion) {
    auto r = render({"--version"});
    EXPECT_EQ(r.status, 0);
    // The whole output is compared, so an extra line or a missing newline fails as well.
    EXPECT_EQ(r.out, std::string("ambrix-render ") + AMBRIX_PROJECT_VERSION + "\n");
    EXPECT_TRUE(r.err.empty());
}

// Needs no expected text per row: all rows must be refused with the same phrase, "is the input".
struct SameFileCase {
    const char* meaning;
    std::vector<std::string> args;
};

// A render may never replace an input of the same call, whatever name or
// link points at it; it is refused before anything is read.
TEST_F(RenderTest, OutputThatIsAnInputIsRefused) {
    writeAudio(dir / "in.wav", testSignal(48000, 0.05, 1, SF_FORMAT_WAV | SF_FORMAT_PCM_16));
    writeAudio(dir / "takes/a.wav", testSignal(48000, 0.05, 1, SF_FORMAT_WAV | SF_FORMAT_PCM_16));
    // Named as the render of a.wav would be. With takes as both input and --out-dir, rendering
    // a.wav would overwrite this second input.
    writeAudio(dir / "takes/a-ambrix.wav",
               testSignal(48000, 0.05, 1, SF_FORMAT_WAV | SF_FORMAT_PCM_16));
    // The link's target is relative to the folder the link is in, so it reaches in.wav there.
    rendertest::fs::create_symlink("in.wav", dir / "link.wav");
    // A hard link is a second name for the same file, with no target to resolve, so comparing
    // resolved paths would not reveal it.
    rendertest::fs::create_hard_link(dir / "in.wav", dir / "hard.wav");
    const SameFileCase cases[] = {
        {"the same name", {"in.wav", "-o", "in.wav"}},
        {"through ./", {"in.wav", "-o", "./in.wav"}},
        {"an absolute path", {"in.wav", "-o", (dir / "in.wav").string()}},
        {"a symbolic link to it", {"in.wav", "-o", "link.wav"}},
        {"a hard link to it", {"in.wav", "-o", "hard.wav"}},
        {"read through a link, written by name", {"link.wav", "-o", "in.wav"}},
        {"a batch writing over another of its inputs", {"takes", "--out-dir", "takes"}},
    };
    // contents() compares names, and an overwritten in.wav would keep its name, so the bytes are
    // kept for comparison too.
    const std::string original = rendertest::slurp(dir / "in.wav");
    const auto before = rendertest::contents(dir);
    for (const SameFileCase& c : cases) {
        auto r = render(c.args);
        EXPECT_EQ(r.status, 2) << c.meaning;
        EXPECT_EQ(r.errLines(), 1) << c.meaning << ":\n" << r.err;
        EXPECT_NE(r.err.find("is the input"), std::string::npos) << c.meaning << ": " << r.err;
        EXPECT_EQ(rendertest::contents(dir), before) << c.meaning << " left something behind";
        // Compared inside EXPECT_TRUE so that a failure prints the case's meaning and not two
        // binary files.
        EXPECT_TRUE(rendertest::slurp(dir / "in.wav") == original) << c.meaning << " replaced the input";
    }
}

// Inputs of one name from two folders would overwrite each other's render.
TEST_F(RenderTest, BatchOutputsOfTheSameNameAreRefused) {
    writeAudio(dir / "a/take.wav", testSignal(48000, 0.05, 1, SF_FORMAT_WAV | SF_FORMAT_PCM_16));
    writeAudio(dir / "b/take.wav", testSignal(48000, 0.05, 1, SF_FORMAT_WAV | SF_FORMAT_PCM_16));
    // Both inputs have the stem take, so each maps to out/take-ambrix.wav although their folders
    // differ.
    auto r = render({"a/take.wav", "b/take.wav", "--out-dir", "out"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.errLines(), 1) << r.err;
    EXPECT_NE(r.err.find("two renders would write 'out/take-ambrix.wav'"), std::string::npos)
        << r.err;
    // The clash has to be found before the output folder is created, not when the second render
    // starts.
    EXPECT_FALSE(rendertest::fs::exists(dir / "out"));
}

}  // namespace
