// Every bad request ends ambrix-render with status 2, one line on stderr and
// nothing written: no output file, no temporary file, no output folder.
#include <functional>

#include "tests/render/render_run.h"

namespace {

using rendertest::Audio;
using rendertest::RenderTest;
using rendertest::testSignal;
using rendertest::writeAudio;

struct BadCase {
    const char* meaning;
    std::vector<std::string> args;
    const char* saying;  // part of the message
};

TEST_F(RenderTest, BadInputGivesStatus2OneLineAndNoFile) {
    writeAudio(dir / "good.wav", testSignal(48000, 0.05, 1, SF_FORMAT_WAV | SF_FORMAT_FLOAT));
    writeAudio(dir / "three.wav", testSignal(48000, 0.05, 3, SF_FORMAT_WAV | SF_FORMAT_FLOAT));
    {
        std::ofstream text(dir / "text.wav");
        text << "not audio at all\n";
    }
    const BadCase cases[] = {
        {"missing input file", {"absent.wav", "-o", "out.wav"}, "does not exist"},
        {"input that is no audio file", {"text.wav", "-o", "out.wav"}, "cannot read 'text.wav'"},
        {"three-channel input", {"three.wav", "-o", "out.wav"}, "3 channels"},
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
        {"two inputs", {"good.wav", "good.wav"}, "more than one input"},
    };
    const auto before = rendertest::contents(dir);
    for (const BadCase& c : cases) {
        auto r = render(c.args);
        EXPECT_EQ(r.status, 2) << c.meaning;
        EXPECT_EQ(r.errLines(), 1) << c.meaning << ":\n" << r.err;
        EXPECT_EQ(r.err.rfind("ambrix-render: ", 0), 0u) << c.meaning << ": " << r.err;
        EXPECT_NE(r.err.find(c.saying), std::string::npos) << c.meaning << ": " << r.err;
        EXPECT_TRUE(r.out.empty()) << c.meaning << ": " << r.out;
        EXPECT_EQ(rendertest::contents(dir), before) << c.meaning << " left something behind";
    }
}

TEST_F(RenderTest, HelpIsNoError) {
    auto r = render({"--help"});
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("--compensate"), std::string::npos);
    EXPECT_TRUE(r.err.empty());
}

}  // namespace
