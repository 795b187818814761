// Where a render goes: a file, written under a hidden temporary name in its
// folder and renamed to its own name only when complete; or stdout, or a
// path that is no regular file (/dev/null, a named pipe), written directly. WAV and
// AIFF are written by this program (pcm_container.h), FLAC by libsndfile;
// integer samples are clipped, never wrapped, and 16-bit ones dithered.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "host/render/options.h"
#include "host/render/stream_length.h"

namespace render {

struct OutputPlan {
    std::string target;     // a path, or "-" for stdout
    std::string temporary;  // the partial file beside target (partialNameFor); "": write
                            // target directly (stdout, a device, a named pipe)
    std::string container;  // "wav", "aiff" or "flac"
    SampleFormat format = SampleFormat::float32;
    bool dither = true;  // TPDF on 16-bit samples
    int sampleRate = 48000;
    int channels = 2;    // 1 or 2
    std::uint64_t expectedFrames = kUnknownLength;
};

// File container chosen from a name's extension ("wav", "aiff", "flac"), or
// "" when the extension is none of them.
std::string containerOfName(const std::string& path);

// The hidden partial file for target: ".NAME.partial-TAG" in its folder, so
// that the final rename never crosses file systems.
std::string partialNameFor(const std::string& target, const std::string& tag);

// "16-bit", "24-bit" or "float".
const char* sampleFormatName(SampleFormat format);

class OutputFile {
public:
    // Creates the partial file (or takes stdout) and writes the header.
    // Throws RenderError (status 2) for a combination that cannot be written
    // (float samples in FLAC, a length past the container's limit) or a folder
    // that cannot take the file.
    explicit OutputFile(const OutputPlan& plan);
    // Uncommitted, removes the partial file: a failed render leaves nothing.
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Appends interleaved frames of plan.channels samples; throws
    // RenderError (status 1) when the write fails.
    void write(const float* interleaved, std::size_t frames);
    // Completes the header, closes the file and moves it to its name.
    void commit();

    // Integer samples set to the end of their range so far (0 for float).
    std::uint64_t clipped() const;

    class Encoder;

private:
    void discard();

    OutputPlan plan;
    int fd = -1;
    bool ownsFd = false;  // opened here, not stdout
    bool direct = false;  // written to target itself, not to a partial file
    std::unique_ptr<Encoder> encoder;
    bool committed = false;
};

}  // namespace render
