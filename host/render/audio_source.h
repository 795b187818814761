// What the renderer feeds the plug-in: a sound file read block by block
// through libsndfile (so memory stays the same for any length), or the
// built-in riff held in memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/render/stream_length.h"

namespace render {

class AudioSource {
public:
    virtual ~AudioSource() = default;

    int sampleRate() const { return rate; }
    int channels() const { return lanes; }  // 1 or 2, as fed to the plug-in
    // Frames the source will give, or kUnknownLength (a pipe that does not say).
    std::uint64_t knownFrames() const { return frames; }
    // The input as the summary names it.
    const std::string& name() const { return label; }

    // Up to count interleaved frames; fewer only at the end, 0 after it.
    virtual std::size_t read(float* interleaved, std::size_t count) = 0;
    // After the end: one line on why the input held less than it promised
    // (a truncated file), or "" when it held all of it.
    virtual std::string endWarning() const { return ""; }

protected:
    int rate = 0;
    int lanes = 0;
    std::uint64_t frames = 0;
    std::string label;
};

// A file libsndfile reads, or stdin for "-". pick: the file's channels to
// feed, numbered from 1 (one or two); empty takes a mono or stereo file as it
// is. Throws RenderError (status 2) when the file is missing or unreadable, or
// when its channels do not fit (naming the ones that can be picked).
std::unique_ptr<AudioSource> openSoundFile(const std::string& path, const std::vector<int>& pick);

// Mono samples in memory at rate; they must outlive the source.
std::unique_ptr<AudioSource> memorySource(const std::vector<float>& samples, int rate,
                                          const std::string& name);

}  // namespace render
