#include "host/render/guitar_riff.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace render {

namespace {

// One plucked string in the score. Times in beats at kTempoBpm.
struct Pluck {
    double beat;      // onset
    double beats;     // held for, then damped by the fretting hand
    int midiNote;     // 40 = low E string, open
    float velocity;   // 0..1
    bool palmMuted;   // short, dull decay
};

constexpr double kTempoBpm = 120.0;
constexpr double kSecondsPerBeat = 60.0 / kTempoBpm;
constexpr double kStrumSpacing = 0.012;  // seconds between strings of a strummed chord

// Ring times (to -60 dB): open strings, palm-muted strings, and the damping
// after the fretting hand lets go.
constexpr double kRingT60 = 3.5;     // seconds
constexpr double kMutedT60 = 0.3;    // seconds
constexpr double kReleaseT60 = 0.09; // seconds
constexpr double kTailSeconds = 0.4; // simulated after the release, then cut

// Pick position as a fraction of the string from the bridge: the comb it puts
// on the excitation gives the plucked timbre.
constexpr double kPickPosition = 0.13;

// Four bars in E minor: power chords with palm-muted eighths, a pentatonic
// lick, and an open E minor chord left to ring. 16 beats = 8 s.
constexpr Pluck kScore[] = {
    // Bar 1: E5 strummed, then palm-muted low E eighths.
    {0.0, 2.0, 40, 0.9f, false}, {0.0, 2.0, 47, 0.9f, false}, {0.0, 2.0, 52, 0.85f, false},
    {2.0, 0.4, 40, 0.7f, true}, {2.5, 0.4, 40, 0.6f, true},
    {3.0, 0.4, 40, 0.7f, true}, {3.5, 0.4, 40, 0.6f, true},
    // Bar 2: G5, then A5 held.
    {4.0, 1.5, 43, 0.9f, false}, {4.0, 1.5, 50, 0.9f, false}, {4.0, 1.5, 55, 0.85f, false},
    {5.5, 2.5, 45, 0.95f, false}, {5.5, 2.5, 52, 0.9f, false}, {5.5, 2.5, 57, 0.85f, false},
    // Bar 3: single-note lick, E minor pentatonic, eighths.
    {8.0, 0.5, 64, 0.8f, false}, {8.5, 0.5, 67, 0.7f, false},
    {9.0, 0.5, 69, 0.8f, false}, {9.5, 0.5, 71, 0.75f, false},
    {10.0, 0.5, 74, 0.9f, false}, {10.5, 0.5, 71, 0.7f, false},
    {11.0, 0.5, 69, 0.75f, false}, {11.5, 0.5, 67, 0.8f, false},
    // Bar 4: open E minor, six strings, low to high.
    {12.0, 4.0, 40, 1.0f, false}, {12.0, 4.0, 47, 0.95f, false}, {12.0, 4.0, 52, 0.9f, false},
    {12.0, 4.0, 55, 0.85f, false}, {12.0, 4.0, 59, 0.8f, false}, {12.0, 4.0, 64, 0.8f, false},
};

constexpr std::uint32_t kSeed = 0x41D1C0DEu;

// xorshift32: a fixed, portable noise source for the pluck excitations.
struct Noise {
    std::uint32_t state;
    // Uniform in [-1, 1).
    double next() {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return static_cast<double>(state >> 8) * (2.0 / 16777216.0) - 1.0;
    }
};

double noteHz(int midiNote) { return 440.0 * std::pow(2.0, (midiNote - 69) / 12.0); }

// Loop gain per period that decays to -60 dB in t60 seconds at frequency f.
double loopGain(double t60, double hz) { return std::pow(10.0, -3.0 / (t60 * hz)); }

// Extended Karplus-Strong string: a delay line of one period closed by a
// two-point average (the string's damping, half a sample of delay), a
// first-order allpass for the fractional part of the period, and a loss per
// period from the ring time. Adds the string's sound into out from onset on.
void pluckString(const Pluck& p, double onsetSeconds, int sampleRate, Noise& noise,
                 std::vector<double>& out) {
    const double hz = noteHz(p.midiNote);
    const double period = sampleRate / hz;  // samples
    // The average contributes half a sample, the allpass the fraction.
    const double loopDelay = period - 0.5;
    const int delay = static_cast<int>(std::floor(loopDelay - 0.1));
    const double fraction = loopDelay - delay;
    const double allpass = (1.0 - fraction) / (1.0 + fraction);

    // Excitation: a noise burst one period long, softened by a one-pole
    // low-pass for softer picking, with the pick-position comb applied.
    std::vector<double> line(static_cast<std::size_t>(delay), 0.0);
    const double brightness = p.palmMuted ? 0.35 : 0.25 + 0.6 * p.velocity;
    double smooth = 0.0;
    for (double& s : line) {
        smooth += brightness * (noise.next() - smooth);
        s = smooth;
    }
    const int pickOffset = std::max(1, static_cast<int>(kPickPosition * delay));
    std::vector<double> burst(line);
    for (int n = pickOffset; n < delay; ++n) line[n] = burst[n] - burst[n - pickOffset];
    for (double& s : line) s *= p.velocity;

    const double heldGain = loopGain(p.palmMuted ? kMutedT60 : kRingT60, hz);
    const double releaseGain = loopGain(kReleaseT60, hz);
    // Palm muting also darkens the loop.
    const double damping = p.palmMuted ? 0.75 : 0.5;

    const long start = std::lround(onsetSeconds * sampleRate);
    const long held = std::lround(p.beats * kSecondsPerBeat * sampleRate);
    const long length = held + std::lround(kTailSeconds * sampleRate);
    double previous = 0.0, allpassIn = 0.0, allpassOut = 0.0;
    int pos = 0;
    for (long n = 0; n < length && start + n < static_cast<long>(out.size()); ++n) {
        const double current = line[pos];
        const double averaged = damping * current + (1.0 - damping) * previous;
        previous = current;
        // y = a x + x[n-1] - a y[n-1]
        const double tuned = allpass * averaged + allpassIn - allpass * allpassOut;
        allpassIn = averaged;
        allpassOut = tuned;
        // Every sample passes the loop once per period, so each takes the
        // loss of one period.
        line[pos] = tuned * (n < held ? heldGain : releaseGain);
        out[start + n] += current;
        if (++pos == delay) pos = 0;
    }
}

}  // namespace

std::vector<float> synthesizeRiff(int sampleRate) {
    const std::size_t frames = static_cast<std::size_t>(std::lround(kRiffSeconds * sampleRate));
    std::vector<double> mix(frames, 0.0);
    Noise noise{kSeed};

    // Chord tones that share an onset are strummed low to high.
    double lastBeat = -1.0;
    int stringInChord = 0;
    for (const Pluck& p : kScore) {
        stringInChord = p.beat == lastBeat ? stringInChord + 1 : 0;
        lastBeat = p.beat;
        const double onset = p.beat * kSecondsPerBeat + stringInChord * kStrumSpacing;
        pluckString(p, onset, sampleRate, noise, mix);
    }

    // Remove the DC the excitations leave (one-pole high-pass near 10 Hz),
    // then scale the peak to the stated level.
    const double pole = std::exp(-2.0 * 3.141592653589793 * 10.0 / sampleRate);
    double x1 = 0.0, y1 = 0.0, peak = 0.0;
    for (double& s : mix) {
        const double y = s - x1 + pole * y1;
        x1 = s;
        y1 = y;
        s = y;
        peak = std::max(peak, std::fabs(y));
    }
    const double scale = peak > 0.0 ? std::pow(10.0, kRiffPeakDb / 20.0) / peak : 0.0;
    std::vector<float> riff(frames);
    for (std::size_t n = 0; n < frames; ++n) riff[n] = static_cast<float>(mix[n] * scale);
    return riff;
}

}  // namespace render
