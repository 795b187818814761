// Command-line options of ambrix-render and their parsing.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace render {

// Sample format of the output file.
enum class SampleFormat { float32, pcm16, pcm24 };

// The name that stands for stdin as an input and for stdout as the output.
constexpr const char* kStandardStream = "-";

struct Options {
    bool help = false;
    bool version = false;
    bool list = false;
    bool allPrograms = false;
    bool compensate = false;
    bool quiet = false;       // no progress line even on a terminal
    bool dither = true;       // TPDF dither on 16-bit output
    bool monoOutput = false;  // write the left output lane only

    // Files and folders in command-line order; "-" is stdin; none: the
    // built-in guitar riff.
    std::vector<std::string> inputs;
    std::string output;     // one render; "-" is stdout; empty: derived from the input name
    std::string outputDir;  // where derived names go; empty: the current folder, or
                            // "render-out" for a batch
    std::string plugin;     // empty: found next to the program
    std::string program;    // number or name; empty: the plug-in's own start program
    std::string format;     // "wav", "aiff" or "flac"; empty: from the output name
    bool formatGiven = false;
    SampleFormat sampleFormat = SampleFormat::float32;
    bool sampleFormatGiven = false;
    int blockSize = 256;
    int riffRate = 48000;  // built-in riff only
    int jobs = 0;          // renders at a time; 0: one per available core

    // Input channels fed to the plug-in, numbered from 1: one (mono) or two
    // (left, right). Empty: the file's own channels, when it has one or two.
    std::vector<int> inputChannels;
    // Plug-in outputs written to the file, numbered from 1: one (on both
    // channels) or two (left, right). Empty: the first two, or the one
    // output of a plug-in that has one.
    std::vector<int> outputChannels;

    // --set NAME=VALUE in command-line order: parameter name, value text.
    std::vector<std::pair<std::string, std::string>> settings;

    bool toStdout() const { return output == kStandardStream; }
};

// Parses argv; throws RenderError (exit status 2) on anything malformed or
// contradictory.
Options parseOptions(int argc, char** argv);

// The --help text.
const char* usageText();

}  // namespace render
