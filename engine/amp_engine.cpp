// AmpEngine construction, rate-dependent design and voicing selection.
// init() runs in the plug-in constructor; the rest on the audio thread
// between samples (never inside the chain).
#include "engine/amp_engine.h"

#include "engine/block_chain.h"
#include "engine/portable_math.h"

namespace ambrix {

namespace {

constexpr double kDefaultSampleRate = 48000.0;  // Hz, until the host's rate arrives
constexpr std::int32_t kDefaultKnob = 50;

// potTaper: 0.5 + atan(kPotSteepness (2x - 1)) / (2 atan(kPotSteepness)).
constexpr double kPotSteepness = 3.0;
// gainTaper: kGainFloor * kGainSpan^(i/100), from -40 dB to 0 dB.
constexpr double kGainFloor = 0.01;
constexpr double kGainSpan = 100.0;

// Rational clipper: input scaling for every mode; knee half width and output
// bound of "Hard" and "Soft"; the knees the shape starts from.
constexpr double kClipInGain = 5.0 / 22.0;
constexpr double kHardKneeWidth = 0.99;
constexpr double kHardOutGain = 4.4;
constexpr double kSoftKneeWidth = 0.5;
constexpr double kSoftOutGain = 4.5;
constexpr double kInitialKneeWidth = 0.5;

// The triode stage as the engine runs it: tube type 2, 350 V supply,
// 2.2 uF cathode bypass capacitor.
constexpr std::int32_t kEngineTubeType = 2;
constexpr double kEngineSupplyVoltage = 350.0;
constexpr double kEngineCathodeCapacitor = 2.2e-6;

// Rounds to single precision and widens again.
double toSingle(double v) { return static_cast<double>(static_cast<float>(v)); }

void buildPotTaper(double (&taper)[kTaperPoints]) {
    const double span = toSingle(portableAtan(kPotSteepness));
    for (int i = 0; i < kTaperPoints; ++i) {
        const double x = i * 0.01;
        const double arg = toSingle(kPotSteepness * (2.0 * x - 1.0));
        const double quotient = toSingle(toSingle(portableAtan(arg)) / (2.0 * span));
        taper[i] = toSingle(0.5 + quotient);
    }
}

void buildGainTaper(double (&taper)[kTaperPoints]) {
    const double step = portablePow(kGainSpan, 1.0 / (kTaperPoints - 1));
    double g = kGainFloor;
    for (int i = 0; i < kTaperPoints; ++i) {
        taper[i] = g;
        g *= step;
    }
    taper[0] = 0.0;  // Level 0 is silence
}

}  // namespace

// The tube model starts without stages, so destruction is safe whether or
// not init() ever allocated them.
AmpEngine::AmpEngine() = default;

AmpEngine::~AmpEngine() { tubeModel.freeStages(); }

bool AmpEngine::init() {
    if (!tubeModel.allocateStages()) return false;
    tubeModel.setDefaults();
    tubeModel.resetStages(-1);

    for (ChannelResampler& r : resamplers) {
        r.upsampler.init();
        r.downsampler.init();
    }
    for (ToneStackSet& t : toneStack) t = ToneStackSet{};

    ampModel = kCalif;
    mod = kModHot;
    mic = 0;
    clipMode = kClipHard;
    drive = level = low = high = kDefaultKnob;
    toneFadeCount = 0;
    toneActive = 0;
    declickCount = 0;
    for (double& h : heldOut) h = 0.0;
    chainInstructions = block_chain::machineRunsAvx() ? ChainInstructions::avx : ChainInstructions::sse2;

    buildPotTaper(potTaper);
    buildGainTaper(gainTaper);

    clipShape.inGain = kClipInGain;
    clipShape.bias = 0.0;
    clipShape.outGain = kHardOutGain;
    clipShape.setKnees(-kInitialKneeWidth, kInitialKneeWidth);
    clipper = rationalClip;

    noiseSeedMono = kNoiseSeedMono;
    noiseSeedStereo = kNoiseSeedStereo;
    noiseSeedTube = kNoiseSeedTube;
    tapDiscard = TapSlot{};
    tapBuffer = &tapDiscard;

    tubeModel.tubeType = kEngineTubeType;
    tubeModel.supplyVoltage = kEngineSupplyVoltage;
    tubeModel.cCathode = kEngineCathodeCapacitor;

    reset();

    oversampleFactor = 1;
    sampleRate = kDefaultSampleRate;
    for (RunningRateDesign& d : rateDesigns) d.hostRate = 0.0;
    toneDesigns.hostRate = 0.0;
    prepareRunningRates();
    updateAll();
    // The tone stack just designed plays at once, without a change-over.
    toneActive = 1 - toneActive;
    toneFadeCount = 0;

    updateVoicing();
    setClipMode(clipMode);
    return true;
}

namespace {

// Which section each fixed prototype designs.
struct FirstOrderDesign {
    FirstOrderSection AmpEngine::*section;
    AnalogFirstOrder prototype;
};
struct SecondOrderDesign {
    Biquad AmpEngine::*section;
    AnalogSecondOrder prototype;
};

const FirstOrderDesign kFirstOrderDesigns[kFixedFirstOrderSections] = {
    {&AmpEngine::inputHighpass, fixed_first_order::kInputHighpass},
    {&AmpEngine::preShelf, fixed_first_order::kPreShelf},
    {&AmpEngine::califHighpass, fixed_first_order::kCalifHighpass},
    {&AmpEngine::britHighpass, fixed_first_order::kBritHighpass},
    {&AmpEngine::cabinetShelf, fixed_first_order::kCabinetShelf},
};

const SecondOrderDesign kSecondOrderDesigns[kFixedSecondOrderSections] = {
    {&AmpEngine::tweedFilter1, fixed_second_order::kTweedFilter1},
    {&AmpEngine::tweedFilter2, fixed_second_order::kTweedFilter2},
    {&AmpEngine::califMidBoost, fixed_second_order::kCalifMidBoost},
    {&AmpEngine::britMidBoost, fixed_second_order::kBritMidBoost},
    {&AmpEngine::cleanStageFilter, fixed_second_order::kCleanStageFilter},
    {&AmpEngine::hotStageFilter, fixed_second_order::kHotStageFilter},
    {&AmpEngine::cabinetLowpass1, fixed_second_order::kCabinetLowpass1},
    {&AmpEngine::cabinetLowpass2, fixed_second_order::kCabinetLowpass2},
};

}  // namespace

void AmpEngine::designFixedSections(double rate, FixedSectionDesign& out) {
    for (int i = 0; i < kFixedFirstOrderSections; ++i)
        out.firstOrder[i] = bilinearFirstOrder(kFirstOrderDesigns[i].prototype, rate);
    for (int i = 0; i < kFixedSecondOrderSections; ++i)
        out.secondOrder[i] = bilinearSecondOrder(kSecondOrderDesigns[i].prototype, rate);

    for (int i = 0; i < kMicSections; ++i) {
        const MicSectionPrototype& p = kMicSectionPrototypes[i];
        switch (p.kind) {
            case MicSectionKind::kSecondOrder:
                out.mic[i] = bilinearSecondOrder(p.h, rate);
                break;
            case MicSectionKind::kFirstOrder: {
                const FirstOrderCoefficients c =
                    bilinearFirstOrder({p.h.p1, p.h.p0, p.h.q1, p.h.q0}, rate);
                out.mic[i] = {c.b0, c.b1, 0.0, c.a1, 0.0};
                break;
            }
            case MicSectionKind::kPassThrough:
                out.mic[i] = {1.0, 0.0, 0.0, 0.0, 0.0};
                break;
        }
    }
}

void AmpEngine::installFixedSections(const FixedSectionDesign& design) {
    for (int i = 0; i < kFixedFirstOrderSections; ++i)
        (this->*kFirstOrderDesigns[i].section).setCoefficients(design.firstOrder[i]);
    for (int i = 0; i < kFixedSecondOrderSections; ++i)
        (this->*kSecondOrderDesigns[i].section).setCoefficients(design.secondOrder[i]);
    for (int i = 0; i < kMicSections; ++i) micFilters[i].setCoefficients(design.mic[i]);
}

void AmpEngine::designRunningRate(int slot) {
    RunningRateDesign& d = rateDesigns[slot];
    const double rate = kRunningRateFactors[slot] * sampleRate;
    designFixedSections(rate, d.sections);
    tubeModel.design(rate, d.triode);
    d.hostRate = sampleRate;
}

void AmpEngine::prepareRunningRates() {
    for (int slot = 0; slot < kRunningRates; ++slot)
        if (rateDesigns[slot].hostRate != sampleRate) designRunningRate(slot);
    if (toneDesigns.hostRate != sampleRate || toneDesigns.low != low || toneDesigns.high != high)
        designToneStacks();
}

void AmpEngine::reset() {
    for (const FirstOrderDesign& d : kFirstOrderDesigns) (this->*d.section).clear();
    for (const SecondOrderDesign& d : kSecondOrderDesigns) (this->*d.section).clear();
    for (Biquad& s : micFilters) s.clear();
    for (ToneStackSet& t : toneStack) t.clear();
}

void AmpEngine::updateAll() {
    const int slot = runningRateSlot(oversampleFactor);
    // Only a rate nobody prepared (a host rate stored without
    // prepareRunningRates) is designed on this thread.
    if (rateDesigns[slot].hostRate != sampleRate) designRunningRate(slot);
    installFixedSections(rateDesigns[slot].sections);
    updateToneStack();
    tubeModel.tables = &rateDesigns[slot].triode;
    tubeModel.selectOperatingPoint();
}

void AmpEngine::updateVoicing() {
    // With the speaker simulation off the Edge pair stays selected (unused).
    const int position = mic == kSpeakerOff ? 0 : mic;
    const int pair = kModChoices * position + kMicPairSlot[mod];
    micFilter1 = &micFilters[2 * pair];
    micFilter2 = &micFilters[2 * pair + 1];
}

void AmpEngine::setClipMode(int mode) {
    clipMode = mode;
    if (mode == kClipSoft) {
        clipShape.setKneeWidth(kSoftKneeWidth);
        clipShape.outGain = kSoftOutGain;
        clipper = rationalClip;
    } else if (mode == kClipTriode) {
        clipper = tubeStage;  // clipShape keeps its values
    } else {
        clipShape.setKneeWidth(kHardKneeWidth);
        clipShape.outGain = kHardOutGain;
        clipper = rationalClip;
    }
    declickCount = kFadeBaseSamples * oversampleFactor;
}

}  // namespace ambrix
