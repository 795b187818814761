/*
 * Turns the command line into an Options record and holds the help text. parseOptions walks the
 * words once, hands values to small strict parsers (whole number in a range, sample format,
 * channel list) and stores the results. Rules about combinations of options are checked only after
 * that walk, because the options may come in any order. A bad word or combination ends the parse
 * with a RenderError, so a returned record has passed every check here. Limits that depend on the
 * plug-in or on an input file are not known at this point.
 */
#include "host/render/options.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "host/render/render_error.h"

namespace render {

namespace {

constexpr int kMaxBlockSize = 65536;         // frames per processReplacing call
constexpr int kMinRiffRate = 8000;           // Hz
constexpr int kMaxRiffRate = 384000;         // Hz
constexpr int kMaxJobs = 256;                // renders at a time
constexpr int kMaxChannelNumber = 256;       // highest number --input-channels and
                                             // --output-channels take

// Whole-string decimal integer, or false.
bool parseInt(const std::string& text, long& out) {
    // strtol turns an empty string into 0 with end on the terminator, which would pass the test
    // below as a valid number.
    if (text.empty()) return false;
    // strtol sets errno on overflow but does not clear it on success, so an old error would
    // otherwise reject a good number.
    errno = 0;
    char* end = nullptr;
    long v = std::strtol(text.c_str(), &end, 10);
    // Anything left after the digits fails: "12x" stops at the x, and a lone "-" converts nothing
    // and stops at its first character. out stays untouched on failure.
    if (errno != 0 || *end != '\0') return false;
    out = v;
    return true;
}

// Both bounds are inclusive. The comparison is made on the long, before the cast, so a huge number
// is refused instead of wrapping into range; low and high must themselves fit in an int.
int intInRange(const std::string& option, const std::string& text, long low, long high) {
    long v = 0;
    if (!parseInt(text, v) || v < low || v > high)
        throw RenderError(option + " wants a whole number from " + std::to_string(low) + " to " +
                          std::to_string(high) + ", not '" + text + "'");
    return static_cast<int>(v);
}

// Matching is exact and case-sensitive. "32" means 32-bit float, as there is no 32-bit integer
// format to pick.
SampleFormat sampleFormatOf(const std::string& text) {
    if (text == "float" || text == "32f" || text == "32") return SampleFormat::float32;
    if (text == "16") return SampleFormat::pcm16;
    if (text == "24") return SampleFormat::pcm24;
    throw RenderError("--bits wants 16, 24 or float, not '" + text + "'");
}

// "2" or "1,2": channel numbers from 1, for --input-channels (of the file)
// and --output-channels (of the plug-in).
std::vector<int> channelListOf(const std::string& option, const std::string& text) {
    std::vector<int> channels;
    std::size_t start = 0;
    // For "3,4" the first pass takes "3" up to the comma at 1 and moves start to 2; the second
    // finds no comma, takes "4" and leaves the loop. A trailing comma, as in "1,", yields an empty
    // last part, which parseInt refuses.
    while (true) {
        std::size_t comma = text.find(',', start);
        std::string part = text.substr(start, comma == std::string::npos ? std::string::npos
                                                                         : comma - start);
        long v = 0;
        if (!parseInt(part, v) || v < 1 || v > kMaxChannelNumber)
            throw RenderError(option + " wants one or two channel numbers from 1, as 2 or 1,2, "
                              "not '" + text + "'");
        channels.push_back(static_cast<int>(v));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    // Counted after the loop, so each part has been validated first: "1,2,x" is reported as
    // malformed and "1,2,3" as too many. The list returned holds one or two numbers, never none,
    // and a repeat such as "2,2" is allowed.
    if (channels.size() > 2)
        throw RenderError(option + " takes one channel or two (left,right), not '" + text + "'");
    return channels;
}

}  // namespace

// Repeating an option that holds one value keeps the last one given, while inputs and --set
// entries add up in order.
Options parseOptions(int argc, char** argv) {
    Options o;
    bool rateGiven = false;
    // Leaves out argv[0], the program name; argc must be at least 1 for the range to be valid.
    std::vector<std::string> args(argv + 1, argv + argc);
    for (std::size_t i = 0; i < args.size(); ++i) {
        // A copy, since the code below cuts it down to the bare option name.
        std::string arg = args[i];
        std::string inlineValue;
        bool hasInline = false;
        if (arg.rfind("--", 0) == 0) {
            // Splits at the first '=' only, so --set=Drive=0.8 becomes the option --set with the
            // value "Drive=0.8". Short options are not split here: "-o=x" matches nothing below
            // and is refused as unknown.
            std::size_t eq = arg.find('=');
            if (eq != std::string::npos) {
                inlineValue = arg.substr(eq + 1);
                arg = arg.substr(0, eq);
                hasInline = true;
            }
        }
        // Takes the text after '=' if there was one, else the next word. Taking the next word
        // advances the loop's own i, so that word is not read again as an option or input; call
        // this once per option. The word is taken whatever it looks like, which is how "-o -"
        // reaches stdout.
        auto value = [&]() -> std::string {
            if (hasInline) return inlineValue;
            if (i + 1 >= args.size()) throw RenderError(arg + " needs a value");
            return args[++i];
        };
        // Options without a value call this so that "--mono=yes" fails instead of being taken as a
        // plain --mono.
        auto flag = [&]() {
            if (hasInline) throw RenderError(arg + " takes no value");
        };

        // -j4 as well as -j 4.
        if (arg.size() > 2 && arg.rfind("-j", 0) == 0) {
            inlineValue = arg.substr(2);
            arg = "-j";
            hasInline = true;
        }

        // Help, like --version and --list, only sets a field: parsing goes on, and a later bad
        // word still throws.
        if (arg == "-h" || arg == "--help") {
            flag();
            o.help = true;
        } else if (arg == "--version") {
            flag();
            o.version = true;
        } else if (arg == "--list") {
            flag();
            o.list = true;
        } else if (arg == "--all-programs") {
            flag();
            o.allPrograms = true;
        } else if (arg == "--compensate") {
            flag();
            o.compensate = true;
        } else if (arg == "-q" || arg == "--quiet") {
            flag();
            o.quiet = true;
        } else if (arg == "--no-dither") {
            flag();
            o.dither = false;
        } else if (arg == "--mono") {
            flag();
            o.monoOutput = true;
        } else if (arg == "--input-channels") {
            o.inputChannels = channelListOf(arg, value());
        } else if (arg == "--output-channels") {
            o.outputChannels = channelListOf(arg, value());
        } else if (arg == "-j" || arg == "--jobs") {
            // The range starts at 1, so the 0 that stands for one job per core can come only from
            // leaving the option out.
            o.jobs = intInRange(arg, value(), 1, kMaxJobs);
        } else if (arg == "-o" || arg == "--output") {
            o.output = value();
        } else if (arg == "--out-dir") {
            o.outputDir = value();
        } else if (arg == "--plugin") {
            o.plugin = value();
        } else if (arg == "-p" || arg == "--program") {
            o.program = value();
        } else if (arg == "--format") {
            o.format = value();
            o.formatGiven = true;
            if (o.format != "wav" && o.format != "aiff" && o.format != "flac")
                throw RenderError("--format wants wav, aiff or flac, not '" + o.format + "'");
        } else if (arg == "--bits") {
            o.sampleFormat = sampleFormatOf(value());
            // The default is float32 too, so the value alone could not show whether the user asked
            // for it.
            o.sampleFormatGiven = true;
        } else if (arg == "-b" || arg == "--block") {
            o.blockSize = intInRange(arg, value(), 1, kMaxBlockSize);
        } else if (arg == "--rate") {
            o.riffRate = intInRange(arg, value(), kMinRiffRate, kMaxRiffRate);
            // Kept apart from riffRate because an explicit --rate 48000 equals the default and
            // must still be refused beside an input file.
            rateGiven = true;
        } else if (arg == "-s" || arg == "--set") {
            std::string setting = value();
            std::size_t eq = setting.find('=');
            // The name ends at the first '=', so a value may hold more of them. "Amp=Brit" splits
            // at 3; "=Brit" has no name and "Amp=" no value, and both are refused.
            if (eq == std::string::npos || eq == 0 || eq + 1 == setting.size())
                throw RenderError("--set wants NAME=VALUE, not '" + setting + "'");
            o.settings.emplace_back(setting.substr(0, eq), setting.substr(eq + 1));
        } else if (arg.size() > 1 && arg[0] == '-') {
            throw RenderError("unknown option '" + arg + "' (see --help)");
        } else {
            o.inputs.push_back(arg);
        }
    }

    const bool fromStdin =
        std::find(o.inputs.begin(), o.inputs.end(), kStandardStream) != o.inputs.end();
    // These tests read an empty string as "not given".
    if (o.allPrograms && !o.program.empty())
        throw RenderError("--all-programs and --program exclude each other");
    if (o.allPrograms && !o.output.empty())
        throw RenderError("--all-programs writes into --out-dir, not to --output");
    if (o.inputs.size() > 1 && !o.output.empty())
        throw RenderError("--output names one file; several inputs are written into --out-dir");
    if (!o.output.empty() && !o.outputDir.empty())
        throw RenderError("give --output for one file or --out-dir for a folder, not both");
    if (fromStdin && o.inputs.size() > 1)
        throw RenderError("stdin (-) can only be the one input");
    // An output name can supply the format through its ending, but "-" has none.
    if (o.toStdout() && !o.formatGiven)
        throw RenderError("-o - writes to stdout and needs --format wav, aiff or flac");
    if (rateGiven && !o.inputs.empty())
        throw RenderError("--rate sets the rate of the built-in riff; an input file is rendered "
                          "at its own sample rate (resample it beforehand to change it)");
    return o;
}

// The defaults and limits quoted in the text, such as block 256 and rate 48000, are typed by hand
// and must be kept in step with Options and the parser. The pointer refers to a string literal, so
// it stays valid and must not be freed.
const char* usageText() {
    return R"(usage: ambrix-render [options] [INPUT...]

Renders each INPUT (WAV, AIFF or FLAC; a folder stands for the audio files in
it; - is stdin) through the Ambrix VST plug-in, or the one --plugin names,
block by block as a host would, into a stereo file. Without INPUT it renders
a built-in guitar DI riff (8 s, 48 kHz, -12 dBFS peak). Several inputs are a
batch: each is rendered with the same settings into --out-dir, several at a
time.

  -o, --output FILE      output file; - is stdout (needs --format) (default:
                         <input name>-ambrix.wav, riff-ambrix.wav for the riff)
      --out-dir DIR      folder for the derived output names (default: the
                         current folder; render-out for a batch)
      --format F         wav, aiff or flac (default: from the output name)
      --bits B           16, 24 or float (default: float; flac: 24)
      --no-dither        no TPDF dither on 16-bit output (it has a fixed seed,
                         so renders are reproducible either way)
      --mono             write the left output channel only: a mono file
      --input-channels C the input's channels to feed, numbered from 1: one
                         (mono, as 2) or two (left,right, as 3,4); they go to
                         the plug-in's first inputs (a mono one to both of a
                         pair), every further input gets silence
      --output-channels C
                         the plug-in outputs to write, numbered from 1: two
                         (left,right, as 3,4) or one (on both channels, or
                         alone with --mono) (default: 1,2, or 1 for a plug-in
                         with one output)
  -p, --program P        factory program by number (0..15) or name
  -s, --set NAME=VALUE   parameter by its host name; VALUE is a text the
                         plug-in displays for it (Amp=Brit, SpkSim=ON,
                         Oversmpl=16, Channels=1), else a normalized number
                         in 0..1 (Drive=0.8); repeatable, applied in order
                         after the program
      --all-programs     one output per factory program, into --out-dir
      --compensate       remove the plug-in's reported latency so the output
                         lines up with the input
  -b, --block N          frames per processing call (default: 256)
  -j, --jobs N           renders at a time in a batch (default: one per core)
      --rate HZ          sample rate of the built-in riff (default: 48000);
                         an input file renders at its own rate
      --plugin PATH      another VST 2.4 plug-in library, with any number of
                         inputs (none: it gets no audio) and outputs
                         (default: the one built with this program)
      --list             show the programs, parameters and their display
                         texts as a host sees them, and exit
  -q, --quiet            no progress line
      --version          the version, and exit
  -h, --help             this text

Exit status: 0 done, 2 bad input (nothing written), 1 other failure; a batch
gives 0 only when every file was rendered. SIGINT or SIGTERM removes the
unfinished files and ends the program by that signal.
)";
}

}  // namespace render
