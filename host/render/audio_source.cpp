/*
 * Supplies audio through one AudioSource interface, either from a sound file or stdin by way of
 * libsndfile, or from a vector already in memory. The file source does its checks in the
 * constructor, which settles the channel mapping and two lengths: the one announced to the caller
 * and the one the header promises. After that, read() refills a staging buffer, maps the chosen
 * channels into the caller's buffer and counts what it handed over. endWarning() compares that
 * count with the promise, so its answer is meaningful only once read() has reached the end.
 */
#include "host/render/audio_source.h"

#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "host/render/options.h"
#include "host/render/render_error.h"

namespace render {

namespace {

constexpr std::size_t kStagingFrames = 4096;  // frames per libsndfile read
constexpr int kMaxPluginInputs = 2;
constexpr std::uint32_t kAiffSsndPrefixBytes = 8;  // offset and block size before the samples

// Bytes per sample of the PCM and float encodings whose length a data chunk
// gives directly; 0 for compressed ones.
int plainSampleBytes(int format) {
    // The mask keeps the sample encoding and drops the container and byte-order bits, so one table
    // serves WAV and AIFF alike.
    switch (format & SF_FORMAT_SUBMASK) {
        case SF_FORMAT_PCM_S8:
        case SF_FORMAT_PCM_U8: return 1;
        case SF_FORMAT_PCM_16: return 2;
        case SF_FORMAT_PCM_24: return 3;
        case SF_FORMAT_PCM_32:
        case SF_FORMAT_FLOAT: return 4;
        case SF_FORMAT_DOUBLE: return 8;
        default: return 0;
    }
}

// Frames the header promises, read from its data chunk as stored (libsndfile
// cuts its own count down to what a truncated file holds), or kUnknownLength
// when the header does not say (a stream written to a pipe).
std::uint64_t promisedFrames(SNDFILE* file, const SF_INFO& info) {
    const int container = info.format & SF_FORMAT_TYPEMASK;
    const int sampleBytes = plainSampleBytes(info.format);
    const bool riff = container == SF_FORMAT_WAV || container == SF_FORMAT_WAVEX;
    const bool aiff = container == SF_FORMAT_AIFF;
    // Compressed data has no fixed size per frame, so it skips the chunk arithmetic and falls
    // through to libsndfile's own count.
    if ((riff || aiff) && sampleBytes > 0) {
        SF_CHUNK_INFO wanted{};
        std::strcpy(wanted.id, riff ? "data" : "SSND");
        wanted.id_size = 4;
        SF_CHUNK_ITERATOR* chunk = sf_get_chunk_iterator(file, &wanted);
        SF_CHUNK_INFO found{};
        if (chunk != nullptr && sf_get_chunk_size(chunk, &found) == SF_ERR_NO_ERROR) {
            const std::uint64_t bytes = found.datalen;
            // All ones, or zero on a stream that cannot seek, is taken as a length the writer
            // never filled in. Zero in a seekable file is believed: the file is empty.
            if (bytes == 0xFFFFFFFFull || (bytes == 0 && !info.seekable)) return kUnknownLength;
            const std::uint64_t prefix = aiff ? kAiffSsndPrefixBytes : 0;
            const std::uint64_t frameBytes = static_cast<std::uint64_t>(sampleBytes) * info.channels;
            // A 16-bit stereo AIFF chunk of 4008 bytes gives (4008 - 8) / (2 * 2) = 1000 frames.
            // The comparison keeps a chunk no longer than its prefix from wrapping the unsigned
            // subtraction to a huge count.
            return bytes > prefix ? (bytes - prefix) / frameBytes : 0;
        }
    }
    if (info.frames < 0 || info.frames == SF_COUNT_MAX) return kUnknownLength;
    return static_cast<std::uint64_t>(info.frames);
}

std::string channelWord(int n) { return n == 1 ? "1 channel" : std::to_string(n) + " channels"; }

class SoundFileSource : public AudioSource {
public:
    SoundFileSource(const std::string& path, const std::vector<int>& pick) : path(path) {
        label = path == kStandardStream ? "stdin" : path;
        // Asked before libsndfile takes stdin (it closes it when it fails).
        struct stat st{};
        // Stdin redirected from a regular file does not count as a pipe; the flag only decides
        // whether the error text gets the hint about FLAC.
        const bool pipe =
            path == kStandardStream && fstat(STDIN_FILENO, &st) == 0 && !S_ISREG(st.st_mode);
        file = sf_open(path.c_str(), SFM_READ, &info);
        if (file == nullptr) {
            if (path != kStandardStream && access(path.c_str(), F_OK) != 0)
                throw RenderError("input file '" + path + "' does not exist");
            // libsndfile reads WAV and AIFF from a pipe, FLAC only from a file.
            throw RenderError("cannot read '" + label + "': " + sf_strerror(nullptr) +
                              (pipe ? " (from a pipe only WAV and AIFF can be read; give a FLAC "
                                      "file by name)"
                                    : ""));
        }
        fileChannels = info.channels;
        if (pick.empty()) {
            if (fileChannels < 1 || fileChannels > kMaxPluginInputs) {
                // A constructor that throws never gets its destructor run, so the handle has to be
                // closed by hand before each throw from here on.
                sf_close(file);
                throw RenderError("'" + label + "' has " + channelWord(fileChannels) +
                                  "; the plug-in takes one or two: choose them with "
                                  "--input-channels (1 to " + std::to_string(fileChannels) +
                                  ", as 1,2 for a pair or 3 for one)");
            }
            for (int c = 0; c < fileChannels; ++c) picked.push_back(c);
        } else {
            for (int c : pick) {
                if (c > fileChannels) {
                    sf_close(file);
                    throw RenderError("'" + label + "' has " + channelWord(fileChannels) +
                                      "; --input-channels " + std::to_string(c) +
                                      " is not one of them");
                }
                // Picks count from 1, while offsets within an interleaved frame count from 0.
                picked.push_back(c - 1);
            }
        }
        rate = info.samplerate;
        lanes = static_cast<int>(picked.size());
        asIs = lanes == fileChannels;
        // The order matters as well as the count: picking 2,1 from a stereo file gives two lanes
        // but picked = {1, 0}, so the samples must still be rearranged.
        for (int lane = 0; lane < lanes; ++lane) asIs = asIs && picked[lane] == lane;
        promised = promisedFrames(file, info);
        // For a seekable file this is libsndfile's count of what is there, so a truncated file
        // announces its real length while promised keeps the header's figure for the warning. A
        // pipe has only the header to go by.
        frames = info.seekable ? static_cast<std::uint64_t>(info.frames) : promised;
        staging.resize(kStagingFrames * fileChannels);
    }

    ~SoundFileSource() override {
        if (file != nullptr) sf_close(file);
    }

    // Serves any count from fixed-size reads. A first call for 5000 frames of a long file takes
    // 4096, refills, takes 904 more and leaves 3192 staged for the next call.
    std::size_t read(float* interleaved, std::size_t count) override {
        std::size_t done = 0;
        while (done < count) {
            if (stagedNext == stagedFrames) {
                if (ended) break;
                const sf_count_t got =
                    sf_readf_float(file, staging.data(), static_cast<sf_count_t>(kStagingFrames));
                stagedNext = 0;
                // Zero and negative results both become an empty stage, which ends the stream
                // below.
                stagedFrames = got > 0 ? static_cast<std::size_t>(got) : 0;
                if (stagedFrames == 0) {
                    // The flag stays set, so later calls return 0 without asking libsndfile again.
                    ended = true;
                    // Kept as text because the failure is not thrown: the frames read so far are
                    // still used, and endWarning() reports the reason.
                    if (sf_error(file) != SF_ERR_NO_ERROR) readError = sf_strerror(file);
                    break;
                }
            }
            const std::size_t take = std::min(count - done, stagedFrames - stagedNext);
            const float* from = &staging[stagedNext * fileChannels];
            float* to = &interleaved[done * lanes];
            if (asIs) {
                std::copy(from, from + take * lanes, to);
            } else {
                // Steps through the file by its own channel count and through the output by lanes:
                // with picked = {2} from a four-channel file, output sample n comes from from[4 *
                // n + 2].
                for (std::size_t n = 0; n < take; ++n)
                    for (int lane = 0; lane < lanes; ++lane)
                        to[n * lanes + lane] = from[n * fileChannels + picked[lane]];
            }
            stagedNext += take;
            done += take;
        }
        delivered += done;
        return done;
    }

    // The broken promise is tested first because it can give both figures, such as 1000 promised
    // and 800 held. The second case covers a read error where the header gave no length or the
    // promised frames had all arrived.
    std::string endWarning() const override {
        const std::string reason = readError.empty() ? "" : " (" + readError + ")";
        if (promised != kUnknownLength && delivered < promised)
            return "'" + label + "' ends early: its header promises " + std::to_string(promised) +
                   " frames, it holds " + std::to_string(delivered) + reason +
                   "; the output has those";
        if (!readError.empty())
            return "reading '" + label + "' stopped after " + std::to_string(delivered) +
                   " frames" + reason + "; the output has those";
        return "";
    }

private:
    std::string path;
    // Zeroed before sf_open, which expects a format of 0 when opening for reading.
    SF_INFO info{};
    SNDFILE* file = nullptr;
    int fileChannels = 0;
    std::vector<int> picked;  // file channel of each plug-in input, from 0
    bool asIs = false;        // picked is every channel in order
    std::uint64_t promised = kUnknownLength;
    std::uint64_t delivered = 0;
    std::vector<float> staging;
    // stagedNext never passes stagedFrames; when they are equal the stage is used up and the next
    // pass refills it.
    std::size_t stagedFrames = 0;
    std::size_t stagedNext = 0;
    bool ended = false;
    std::string readError;
};

// Mono only, so samples and frames are the same number and no channel mapping is needed.
class MemorySource : public AudioSource {
public:
    MemorySource(const std::vector<float>& samples, int sampleRate, const std::string& name)
        : samples(samples) {
        rate = sampleRate;
        lanes = 1;
        frames = samples.size();
        label = name;
    }

    std::size_t read(float* interleaved, std::size_t count) override {
        // next never exceeds the size, so the subtraction cannot wrap; once everything is
        // consumed, take is 0, which signals the end.
        const std::size_t take = std::min(count, samples.size() - next);
        std::copy(samples.begin() + next, samples.begin() + next + take, interleaved);
        next += take;
        return take;
    }

private:
    // A reference, not a copy: the caller's vector must stay alive and unchanged in size while
    // this source is read.
    const std::vector<float>& samples;
    std::size_t next = 0;
};

}  // namespace

std::unique_ptr<AudioSource> openSoundFile(const std::string& path, const std::vector<int>& pick) {
    return std::make_unique<SoundFileSource>(path, pick);
}

std::unique_ptr<AudioSource> memorySource(const std::vector<float>& samples, int rate,
                                          const std::string& name) {
    return std::make_unique<MemorySource>(samples, rate, name);
}

}  // namespace render
