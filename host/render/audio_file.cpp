/*
 * Loads whole audio files as interleaved floats and writes new ones through libsndfile, reporting
 * failures as RenderError. An OutputFile is constructed, written to any number of times and then
 * committed; commit closes the handle, so no write may follow it. Until the rename has succeeded,
 * the destructor still removes the temporary file.
 */
#include "host/render/audio_file.h"

#include <sndfile.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "host/render/render_error.h"

namespace render {

AudioData readAudioFile(const std::string& path) {
    SF_INFO info{};
    SNDFILE* in = sf_open(path.c_str(), SFM_READ, &info);
    if (in == nullptr) {
        // Separates a missing file from one that libsndfile cannot open, since the two get
        // different messages.
        if (access(path.c_str(), F_OK) != 0)
            throw RenderError("input file '" + path + "' does not exist");
        throw RenderError("cannot read '" + path + "': " + sf_strerror(nullptr));
    }
    AudioData data;
    data.sampleRate = info.samplerate;
    data.channels = info.channels;
    if (info.channels < 1 || info.channels > 2) {
        sf_close(in);
        throw RenderError("'" + path + "' has " + std::to_string(info.channels) +
                          " channels; only mono and stereo input is supported");
    }
    // One frame holds a sample per channel: 1000 stereo frames need 2000 floats.
    data.samples.resize(static_cast<std::size_t>(info.frames) * info.channels);
    // The readf call counts frames, not samples, so its result compares directly with info.frames.
    sf_count_t got = sf_readf_float(in, data.samples.data(), info.frames);
    sf_close(in);
    if (got != info.frames)
        throw RenderError("'" + path + "' ends early: read " + std::to_string(got) + " of " +
                          std::to_string(info.frames) + " frames");
    return data;
}

std::string containerOfName(const std::string& path) {
    std::size_t slash = path.find_last_of('/');
    std::size_t dot = path.find_last_of('.');
    // A dot before the last slash belongs to a folder: "v1.2/mix" has no extension.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
    std::string ext = path.substr(dot + 1);
    // The lambda takes unsigned char because tolower is undefined for negative char values.
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (ext == "wav") return "wav";
    if (ext == "aif" || ext == "aiff") return "aiff";
    if (ext == "flac") return "flac";
    return "";
}

namespace {

// Other container names fall through to WAV, and a format that is neither PCM depth becomes float.
int sndfileFormat(const std::string& container, SampleFormat format) {
    int major = container == "flac" ? SF_FORMAT_FLAC
                : container == "aiff" ? SF_FORMAT_AIFF
                                      : SF_FORMAT_WAV;
    int minor = format == SampleFormat::pcm16   ? SF_FORMAT_PCM_16
                : format == SampleFormat::pcm24 ? SF_FORMAT_PCM_24
                                                : SF_FORMAT_FLOAT;
    return major | minor;
}

const char* sampleFormatName(SampleFormat format) {
    return format == SampleFormat::pcm16   ? "16-bit"
           : format == SampleFormat::pcm24 ? "24-bit"
                                           : "float";
}

}  // namespace

OutputFile::OutputFile(const std::string& path, const std::string& container,
                       SampleFormat format, int sampleRate, int channels)
    : target(path) {
    SF_INFO info{};
    info.samplerate = sampleRate;
    info.channels = channels;
    info.format = sndfileFormat(container, format);
    // Checked before anything is opened, so a refused combination creates no temporary file.
    if (!sf_format_check(&info))
        throw RenderError(std::string("cannot write ") + sampleFormatName(format) +
                          " samples to a " + container + " file");

    // Hidden, in the same folder, so that the rename never crosses file systems.
    std::size_t slash = path.find_last_of('/');
    std::string folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    // The process id keeps two programs writing the same target apart: "out/mix.wav" in process
    // 4321 becomes "out/.mix.wav.partial-4321".
    temporary = folder + "." + name + ".partial-" + std::to_string(getpid());

    file = sf_open(temporary.c_str(), SFM_WRITE, &info);
    if (file == nullptr)
        throw RenderError("cannot write '" + path + "': " + sf_strerror(nullptr));
}

OutputFile::~OutputFile() {
    // Also covers a commit() that threw, because committed is still false then.
    if (!committed) discard();
}

void OutputFile::write(const float* interleaved, std::size_t frames) {
    sf_count_t n = static_cast<sf_count_t>(frames);
    if (sf_writef_float(file, interleaved, n) != n)
        throw RenderError("writing '" + target + "' failed: " + sf_strerror(file), kExitFailure);
}

void OutputFile::commit() {
    int closeStatus = sf_close(file);
    // Cleared before the status is checked, so that discard() does not close the handle a second
    // time.
    file = nullptr;
    if (closeStatus != 0)
        throw RenderError("finishing '" + target + "' failed: " + sf_error_number(closeStatus),
                          kExitFailure);
    // The rename comes after the close, so the target name gets a finished file; on POSIX it
    // replaces an existing one in a single step.
    if (std::rename(temporary.c_str(), target.c_str()) != 0)
        throw RenderError("cannot rename the finished file to '" + target + "'", kExitFailure);
    committed = true;
}

void OutputFile::discard() {
    // After a failed commit() the handle is already gone and just the temporary file is left to
    // remove.
    if (file != nullptr) sf_close(file);
    file = nullptr;
    std::remove(temporary.c_str());
}

}  // namespace render
