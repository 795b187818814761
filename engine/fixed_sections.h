// Analog prototypes of the amplifier's and speaker's fixed voicing sections,
// s in rad/s. AmpEngine::updateAll turns each into a digital section at the
// running rate; nothing else writes those coefficients.
#pragma once

#include "engine/filter_sections.h"

namespace ambrix {

// First-order sections: (p1, p0, q1, q0).
namespace fixed_first_order {
// High-pass at 7.23 Hz, first in the chain for every amp model.
constexpr AnalogFirstOrder kInputHighpass = {11.0, 0.0, 11.0, 500.0};
// Treble shelf, zero 27.76 Hz, pole 153.92 Hz, +14.88 dB; "Calif" and "Brit"
// before the first clipping stage.
constexpr AnalogFirstOrder kPreShelf = {2867.0, 500000.0, 517.0, 500000.0};
// High-pass at 154.07 Hz after the first clipping stage of "Calif".
constexpr AnalogFirstOrder kCalifHighpass = {1033.0, 0.0, 1033.0, 1000000.0};
// High-pass at 700.32 Hz after the first clipping stage of "Brit".
constexpr AnalogFirstOrder kBritHighpass = {11363.0, 0.0, 11363.0, 50000000.0};
// Treble cut, pole 86.60 Hz, zero 338.63 Hz, -11.84 dB; speaker simulation.
constexpr AnalogFirstOrder kCabinetShelf = {1.0, 2127.659574, 3.910192544, 2127.659574};
}  // namespace fixed_first_order

// Second-order sections: (p2, p1, p0, q2, q1, q0).
namespace fixed_second_order {
// "Tweed" after its first clipping stage: a broad dip, then a low cut near 55 Hz.
constexpr AnalogSecondOrder kTweedFilter1 = {1.0, 406.468971, 20272098.17,
                                             1.0, 27029.422992, 70745636.952944144};
constexpr AnalogSecondOrder kTweedFilter2 = {1.0, 957.167392, 0.0, 1.0, 887.7003624, 120687.95604};
// Mid boosts after the drive gain: +22.95 dB at 849.0 Hz ("Calif"),
// +27.63 dB at 1200.7 Hz ("Brit" and "Tweed"); unity at DC and far above.
constexpr AnalogSecondOrder kCalifMidBoost = {1.0, 222451.7906, 28458893.972,
                                              1.0, 15840.220384, 28458893.972};
constexpr AnalogSecondOrder kBritMidBoost = {1.0, 431129.4764, 56917787.92,
                                             1.0, 17906.336088, 56917787.92};
// Between the second and third clipping stages: +29.80 dB at 120.07 Hz for
// "Clean", +44.66 dB at 288.2 Hz for "Hot" and "Higain".
constexpr AnalogSecondOrder kCleanStageFilter = {1.0, 427038.5674, 569177.8792,
                                                 1.0, 13815.426996, 569177.8792};
constexpr AnalogSecondOrder kHotStageFilter = {1.0, 2394964.58, 3279548.734,
                                               1.0, 14012.19992, 3279548.734};
// Speaker simulation low-passes: 5276.6 Hz, Q 1.69, DC gain 0.6875; then
// 3251.6 Hz, Q 0.74, unity DC gain.
constexpr AnalogSecondOrder kCabinetLowpass1 = {0.0, 0.0, 4.0,
                                                5.293243169e-9, 1.0370620434e-4, 5.818181816};
constexpr AnalogSecondOrder kCabinetLowpass2 = {0.0, 0.0, 4.0, 9.5832e-9, 2.64e-4, 4.0};
}  // namespace fixed_second_order

// A microphone section is stored in a Biquad whatever its order.
enum class MicSectionKind { kSecondOrder, kFirstOrder, kPassThrough };

struct MicSectionPrototype {
    MicSectionKind kind;
    // kSecondOrder: all six; kFirstOrder: p1, p0, q1, q0 (p2 = q2 = 0);
    // kPassThrough: unused.
    AnalogSecondOrder h;
};

constexpr int kMicPositions = 3;  // "Edge", "Center", "Classic"
constexpr int kModChoices = 3;    // "Hot", "Higain", "Clean"
constexpr int kMicSections = 2 * kMicPositions * kModChoices;

// Where the pair of each Mod lies within a microphone's group of three pairs:
// the groups hold "Higain", "Hot", "Clean" in that order. Indexed by `mod`.
constexpr int kMicPairSlot[kModChoices] = {1, 0, 2};

// The 18 microphone sections in storage order: Edge, Center, Classic; within
// each the Higain, Hot and Clean pairs; first section of a pair, then second.
constexpr MicSectionPrototype kMicSectionPrototypes[kMicSections] = {
    // Edge, Higain
    {MicSectionKind::kSecondOrder,
     {5.641504e-8, 6.6216e-4, 4.0, 1.84333248e-7, 0.0055309681724236992, 10.330092529582124}},
    {MicSectionKind::kFirstOrder, {0.0, 1.0, 0.0, 0.0, 1.0, 725.8581466438362}},
    // Edge, Hot
    {MicSectionKind::kSecondOrder,
     {1.0, 11737.295578, 70903078.32, 1.0, 82197.59968, 931855790.0}},
    {MicSectionKind::kSecondOrder, {1.0, 10000.0, 0.0, 1.0, 2695.682652, 1426304.8472}},
    // Edge, Clean
    {MicSectionKind::kSecondOrder,
     {1.0, 11737.29558642518, 70903078.328048692, 1.0, 51435.662964549854, 110456079.327937348}},
    {MicSectionKind::kFirstOrder, {0.0, 1.0, 0.0, 0.0, 1.0, 783.13259067797412}},
    // Center, Higain
    {MicSectionKind::kSecondOrder,
     {1.0, 6901.705642, 35451539.148, 3.267448681, 54197.49976, 91924003.48}},
    {MicSectionKind::kFirstOrder, {0.0, 1.0, 0.0, 0.0, 1.0, 722.9398092}},
    // Center, Hot
    {MicSectionKind::kSecondOrder, {1.0, 10000.0, 0.0, 1.0, 10920.248412, 7343641.06}},
    {MicSectionKind::kSecondOrder, {1.0, 6901.705642, 35451539.16, 1.0, 49851.23946, 90493967.44}},
    // Center, Clean
    {MicSectionKind::kSecondOrder,
     {1.0, 6901.70564445226, 35451539.164024344, 1.0, 27314.105289644344, 55244744.096379236}},
    {MicSectionKind::kFirstOrder, {0.0, 1.0, 0.0, 0.0, 1.0, 782.8957937546928}},
    // Classic, Higain
    {MicSectionKind::kSecondOrder,
     {1.0, 34317.089910775568, 0.0, 8.139120234604105, 151620.84856804144, 129843389.280589}},
    {MicSectionKind::kPassThrough, {}},
    // Classic, Hot
    {MicSectionKind::kSecondOrder,
     {1.0, 44317.0899, 343170899.08, 1.0, 67684.70742, 591753108.0}},
    {MicSectionKind::kFirstOrder, {0.0, 25.0 / 61.0, 0.0, 0.0, 1.0, 899.2686818}},
    // Classic, Clean
    {MicSectionKind::kFirstOrder, {0.0, 25.0, 0.0, 0.0, 61.0, 55500.0}},
    {MicSectionKind::kPassThrough, {}},
};

}  // namespace ambrix
