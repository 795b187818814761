/*
 * Writes interleaved float frames as WAV, AIFF or FLAC to a file or to standard output. OutputFile
 * looks after the descriptor and the file names and passes samples to an encoder: PcmEncoder lays
 * out the bytes itself and gathers them into larger writes, while FlacEncoder feeds integers to
 * libsndfile. The order is construct, write, commit, where commit finishes the encoder, closes the
 * descriptor and renames the temporary file. Destruction without a completed commit abandons the
 * encoder and removes the temporary file.
 */
#include "host/render/audio_output.h"

#include <fcntl.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "host/render/pcm_container.h"
#include "host/render/quantizer.h"
#include "host/render/render_error.h"

namespace render {

namespace {

constexpr std::size_t kFlushBytes = 1 << 16;  // sample bytes gathered per write()

// Any format but pcm16 counts as 24 bits, so callers rule out float32 first.
int bitsOf(SampleFormat format) { return format == SampleFormat::pcm16 ? 16 : 24; }

// "to stdout" or "'path'", as in "writing ... failed".
std::string destinationName(const OutputPlan& plan) {
    return plan.target == kStandardStream ? "to stdout" : "'" + plan.target + "'";
}

// Writes everything, across short writes and interruptions; 0 or an errno.
int writeAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            // A signal arrived before anything was written, so the same range is tried again.
            if (errno == EINTR) continue;
            return errno;
        }
        // write() may take fewer bytes than asked; the loop goes on with the rest.
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return 0;
}

// Like writeAll, but at a given position: pwrite leaves the descriptor's own offset where it was.
int writeAllAt(int fd, const std::string& bytes, off_t offset) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::pwrite(fd, bytes.data() + done, bytes.size() - done,
                                   offset + static_cast<off_t>(done));
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        done += static_cast<std::size_t>(n);
    }
    return 0;
}

RenderError writeFailure(const OutputPlan& plan, const std::string& reason) {
    return RenderError("writing " + destinationName(plan) + " failed: " + reason, kExitFailure);
}

}  // namespace

// --------------------------------------------------------------- encoders

class OutputFile::Encoder {
public:
    virtual ~Encoder() = default;
    // Here samples counts single values over all channels, not frames.
    virtual void write(const float* interleaved, std::size_t samples) = 0;
    // Writes what is still held back; commit() calls it once, after the last write and while the
    // descriptor is open.
    virtual void finish() = 0;
    // Nothing to do by default; FlacEncoder overrides it to close its libsndfile handle.
    virtual void abandon() {}
    std::uint64_t clipped() const { return quantizer ? quantizer->clipped() : 0; }

protected:
    std::unique_ptr<Quantizer> quantizer;  // null for float samples
    // Scratch space kept between writes, so its memory is reused.
    std::vector<std::int32_t> integers;
};

namespace {

// WAV and AIFF: header, samples in the container's byte order, and the
// header rewritten with the final length when the destination can seek.
class PcmEncoder : public OutputFile::Encoder {
public:
    PcmEncoder(const OutputPlan& plan, int fd) : plan(plan), fd(fd) {
        layout.aiff = plan.container == "aiff";
        layout.format = plan.format;
        layout.channels = plan.channels;
        layout.sampleRate = plan.sampleRate;
        // Float samples get no quantizer, and the dither request is honoured at 16 bits but not at
        // 24.
        if (plan.format != SampleFormat::float32)
            quantizer = std::make_unique<Quantizer>(
                bitsOf(plan.format), plan.dither && plan.format == SampleFormat::pcm16);

        maxDataBytes = layout.maxDataBytes();
        // Dividing the limit avoids an overflow in frames times frame size: a limit of 1000 bytes
        // with 6-byte frames allows 166 frames. An unknown length cannot be judged here and is
        // left to the check in write().
        if (plan.expectedFrames != kUnknownLength &&
            plan.expectedFrames > maxDataBytes / layout.bytesPerFrame())
            throw RenderError(std::to_string(plan.expectedFrames) + " frames of " +
                              sampleFormatName(plan.format) + " samples do not fit in a " +
                              plan.container + " file; write FLAC or fewer bits");

        struct stat st{};
        // Moving by 0 reports the current position, and fails on a pipe.
        const off_t here = ::lseek(fd, 0, SEEK_CUR);
        seekable = here >= 0 && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
        // Redirected standard output may already stand past the start of its file, so the header's
        // place is remembered instead of assumed to be 0.
        headerOffset = seekable ? here : 0;
        // The header waits in pending and leaves with the first flush. Where the destination
        // cannot seek, it stays as built here from the expected length.
        pending = pcmHeader(layout, plan.expectedFrames);
        // write() flushes after appending, so pending can grow past kFlushBytes; the extra room
        // saves reallocating it for moderate blocks.
        pending.reserve(2 * kFlushBytes);
    }

    void write(const float* interleaved, std::size_t samples) override {
        const std::uint64_t added = static_cast<std::uint64_t>(samples) * layout.bytesPerSample();
        // Tested before anything is appended, so dataBytes stays within the limit.
        if (dataBytes + added > maxDataBytes)
            throw writeFailure(plan, "the output passed the largest size a " + plan.container +
                                         " file can hold; write FLAC or fewer bits");
        dataBytes += added;
        if (quantizer) {
            integers.resize(samples);
            for (std::size_t i = 0; i < samples; ++i) integers[i] = quantizer->quantize(interleaved[i]);
            appendIntegers(layout, integers.data(), samples, pending);
        } else {
            appendFloats(layout, interleaved, samples, pending);
        }
        if (pending.size() >= kFlushBytes) flush();
    }

    void finish() override {
        // The pad byte is not added to dataBytes, so the frame count below covers samples alone: 9
        // sample bytes are followed by one zero and still count as 9.
        if (dataBytes & 1) pending += '\0';  // chunks end on an even byte
        flush();
        const std::uint64_t frames = dataBytes / layout.bytesPerFrame();
        // Overwrites the first header in place, which relies on pcmHeader returning the same
        // number of bytes for both frame counts; a longer one would run into the samples.
        if (seekable) {
            if (int e = writeAllAt(fd, pcmHeader(layout, frames), headerOffset))
                throw writeFailure(plan, std::strerror(e));
        }
    }

private:
    void flush() {
        if (int e = writeAll(fd, pending.data(), pending.size()))
            throw writeFailure(plan, std::strerror(e));
        pending.clear();
    }

    OutputPlan plan;
    // Borrowed: closing it is left to OutputFile.
    int fd;
    PcmLayout layout;
    bool seekable = false;
    off_t headerOffset = 0;
    // Sample bytes accepted so far, whether flushed or still pending, without header and padding.
    std::uint64_t dataBytes = 0;
    std::uint64_t maxDataBytes = 0;  // the layout's limit
    std::string pending;             // header and samples not yet written
};

// FLAC through libsndfile, fed integers at their depth in the top bits of 32.
class FlacEncoder : public OutputFile::Encoder {
public:
    FlacEncoder(const OutputPlan& plan, int fd) : plan(plan) {
        if (plan.format == SampleFormat::float32)
            throw RenderError("cannot write float samples to a flac file (use --bits 16 or 24)");
        quantizer = std::make_unique<Quantizer>(bitsOf(plan.format),
                                                plan.dither && plan.format == SampleFormat::pcm16);
        // 16-bit samples move up by 16 and 24-bit ones by 8.
        shift = 32 - bitsOf(plan.format);
        SF_INFO info{};
        info.samplerate = plan.sampleRate;
        info.channels = plan.channels;
        info.format = SF_FORMAT_FLAC |
                      (plan.format == SampleFormat::pcm16 ? SF_FORMAT_PCM_16 : SF_FORMAT_PCM_24);
        errno = 0;
        // SF_FALSE tells libsndfile not to close the descriptor, so that OutputFile can close it
        // and check the result itself.
        file = sf_open_fd(fd, SFM_WRITE, &info, SF_FALSE);
        if (file == nullptr)
            throw writeFailure(plan, reason(nullptr));
    }

    // Does nothing after finish(), which has already cleared the handle.
    ~FlacEncoder() override { abandon(); }

    void write(const float* interleaved, std::size_t samples) override {
        integers.resize(samples);
        // The shift is done unsigned because shifting a negative signed value left was undefined
        // before C++20: a 16-bit -1 becomes 0xFFFF0000, which is -65536.
        for (std::size_t i = 0; i < samples; ++i)
            integers[i] = static_cast<std::int32_t>(
                static_cast<std::uint32_t>(quantizer->quantize(interleaved[i])) << shift);
        // libsndfile counts frames here, so samples must be a whole multiple of the channel count.
        const sf_count_t frames = static_cast<sf_count_t>(samples / plan.channels);
        errno = 0;
        if (sf_writef_int(file, integers.data(), frames) != frames)
            throw writeFailure(plan, reason(file));
    }

    void finish() override {
        errno = 0;
        // The handle is taken out of the member first, so a failed close is not repeated by
        // abandon() in the destructor.
        SNDFILE* closing = file;
        file = nullptr;
        const int status = sf_close(closing);
        if (status != SF_ERR_NO_ERROR) {
            const int savedErrno = errno;
            // The handle no longer exists after sf_close, so the text comes from the status code
            // and not from reason().
            std::string text = sf_error_number(status);
            if (savedErrno != 0)
                text = std::string(std::strerror(savedErrno)) + " (libsndfile: " + text + ")";
            throw writeFailure(plan, text);
        }
    }

    void abandon() override {
        // The close status is ignored because the output is being thrown away.
        if (file != nullptr) sf_close(file);
        file = nullptr;
    }

private:
    // The system's reason when a call of the system failed (a full disk),
    // else libsndfile's, else a plain statement: a message never says
    // "No Error". errno is cleared before each libsndfile call.
    static std::string reason(SNDFILE* f) {
        // Saved first, since the calls below may change errno. A null f, as after a failed open,
        // makes sf_error report the library's general error.
        const int savedErrno = errno;
        const bool libraryError = sf_error(f) != SF_ERR_NO_ERROR;
        if (savedErrno != 0) {
            const std::string system = std::strerror(savedErrno);
            const std::string library = libraryError ? sf_strerror(f) : "";
            // libsndfile often repeats the system's words; then they are said once.
            return library.empty() || library.find(system) != std::string::npos
                       ? system
                       : system + " (libsndfile: " + library + ")";
        }
        if (libraryError) return sf_strerror(f);
        return "the FLAC encoder stopped without giving a reason";
    }

    OutputPlan plan;
    SNDFILE* file = nullptr;
    int shift = 8;
};

}  // namespace

// --------------------------------------------------------------- names

std::string containerOfName(const std::string& path) {
    std::size_t slash = path.find_last_of('/');
    std::size_t dot = path.find_last_of('.');
    // A dot in a folder name does not count, but a leading dot does: ".wav" is taken as a WAV
    // name.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
    std::string ext = path.substr(dot + 1);
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (ext == "wav") return "wav";
    if (ext == "aif" || ext == "aiff") return "aiff";
    if (ext == "flac") return "flac";
    return "";
}

// Keeps the folder of the target, so a later rename stays within one file system, and hides the
// name with a dot: "out/mix.wav" with tag "7" gives "out/.mix.wav.partial-7".
std::string partialNameFor(const std::string& target, const std::string& tag) {
    std::size_t slash = target.find_last_of('/');
    std::string folder = slash == std::string::npos ? "" : target.substr(0, slash + 1);
    std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
    return folder + "." + name + ".partial-" + tag;
}

const char* sampleFormatName(SampleFormat format) {
    return format == SampleFormat::pcm16   ? "16-bit"
           : format == SampleFormat::pcm24 ? "24-bit"
                                           : "float";
}

// --------------------------------------------------------------- file

OutputFile::OutputFile(const OutputPlan& p) : plan(p) {
    // Without a temporary name the target itself is written, and there is nothing to rename or
    // unlink.
    direct = plan.temporary.empty();
    if (plan.target == kStandardStream) {
        // ownsFd stays false, so standard output is neither closed nor followed by a rename.
        fd = STDOUT_FILENO;
    } else {
        // The direct open has no O_CREAT or O_TRUNC: the target must already exist, as a named
        // pipe or device does. The temporary file is created, or emptied if one is left over.
        fd = direct ? ::open(plan.target.c_str(), O_WRONLY | O_CLOEXEC)
                    : ::open(plan.temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        if (fd < 0)
            throw RenderError("cannot write '" + plan.target + "': " + std::strerror(errno));
        ownsFd = true;
    }
    // A constructor that throws does not get its destructor run, so the descriptor and the
    // temporary file have to be cleaned up here.
    try {
        if (plan.container == "flac")
            encoder = std::make_unique<FlacEncoder>(plan, fd);
        else
            encoder = std::make_unique<PcmEncoder>(plan, fd);
    } catch (...) {
        discard();
        throw;
    }
}

OutputFile::~OutputFile() {
    if (!committed) discard();
}

void OutputFile::write(const float* interleaved, std::size_t frames) {
    encoder->write(interleaved, frames * plan.channels);
}

std::uint64_t OutputFile::clipped() const { return encoder ? encoder->clipped() : 0; }

void OutputFile::commit() {
    // Comes before the close because it still writes buffered samples and, for PCM, the final
    // header.
    encoder->finish();
    if (ownsFd) {
        // close() can report a delayed write error, so its status counts. The descriptor is
        // forgotten either way, which keeps discard() from closing it again.
        const int status = ::close(fd);
        fd = -1;
        if (status != 0) throw writeFailure(plan, std::strerror(errno));
        if (!direct && std::rename(plan.temporary.c_str(), plan.target.c_str()) != 0)
            throw RenderError("cannot rename the finished file to '" + plan.target +
                                  "': " + std::strerror(errno),
                              kExitFailure);
    }
    // Set last: if a step above throws, the destructor still discards the output.
    committed = true;
}

void OutputFile::discard() {
    // The encoder goes first because closing a libsndfile handle may still write to the
    // descriptor.
    if (encoder) encoder->abandon();
    encoder.reset();
    if (ownsFd) {
        if (fd >= 0) ::close(fd);
        fd = -1;
        // Also reached after a failed close or rename, when fd is already -1. A direct target is
        // left in place.
        if (!direct) ::unlink(plan.temporary.c_str());
    }
}

}  // namespace render
