// Audio files through libsndfile: reading a whole input, and writing an
// output that appears under its name only once it is complete.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "host/render/options.h"

struct sf_private_tag;  // libsndfile's SNDFILE

namespace render {

// A whole file in memory: interleaved float frames.
struct AudioData {
    int sampleRate = 0;
    int channels = 0;
    std::vector<float> samples;  // frames x channels
    std::size_t frames() const { return channels ? samples.size() / channels : 0; }
};

// Reads a mono or stereo file; throws RenderError (status 2) when it is
// missing, unreadable, in a format libsndfile does not know, or has more
// than two channels.
AudioData readAudioFile(const std::string& path);

// File container chosen from a name's extension ("wav", "aiff", "flac"), or
// "" when the extension is none of them.
std::string containerOfName(const std::string& path);

// An output file written to a temporary name in the target's folder and
// renamed to the target by commit(); destroyed uncommitted, it removes the
// temporary file, so a failed render leaves nothing behind.
class OutputFile {
public:
    // Throws RenderError (status 2) for a combination libsndfile cannot write
    // (flac with float samples) or a folder that cannot take the file.
    OutputFile(const std::string& path, const std::string& container, SampleFormat format,
               int sampleRate, int channels);
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Appends interleaved frames; throws RenderError (status 1) when the
    // write fails.
    void write(const float* interleaved, std::size_t frames);
    // Closes the file and moves it to its name.
    void commit();

private:
    void discard();

    std::string target;
    std::string temporary;
    sf_private_tag* file = nullptr;
    bool committed = false;
};

}  // namespace render
