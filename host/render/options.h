// Command-line options of ambrix-render and their parsing.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace render {

// Sample format of the output file.
enum class SampleFormat { float32, pcm16, pcm24 };

struct Options {
    bool help = false;
    bool list = false;
    bool allPrograms = false;
    bool compensate = false;
    bool quiet = false;  // no progress bar even on a terminal

    std::string input;      // empty: the built-in guitar riff
    std::string output;     // single render; empty: derived from the input name
    std::string outputDir;  // --all-programs; empty: "render-out"
    std::string plugin;     // empty: found next to the program
    std::string program;    // number or name; empty: the plug-in's own start program
    std::string format;     // "wav", "aiff" or "flac"; empty: from the output name
    bool formatGiven = false;
    SampleFormat sampleFormat = SampleFormat::float32;
    bool sampleFormatGiven = false;
    int blockSize = 256;
    int riffRate = 48000;  // built-in riff only

    // --set NAME=VALUE in command-line order: parameter name, value text.
    std::vector<std::pair<std::string, std::string>> settings;
};

// Parses argv; throws RenderError (exit status 2) on anything malformed.
Options parseOptions(int argc, char** argv);

// The --help text.
const char* usageText();

}  // namespace render
