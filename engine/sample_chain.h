// The per-sample chain: the constants of the signal path, shared with the
// block chain, and the chain one running-rate sample at a time
// (AmpEngine::processMono, processStereo, chainMono, chainStereo and the two
// clip-stage functions, in sample_chain.cpp).
//
// This is the chain as its steps are defined: each section through its
// per-lane process(), each clipping stage through the `clipper` pointer, the
// stereo lanes one after the other within each step. The plug-in does not run
// it; it is the reference the block chain (block_chain.h) is held to bit for
// bit, and the block chain's path for a clip-stage function it does not know.
//
// Audio thread only; no allocation, no locking.
#pragma once

#include "engine/amp_engine.h"

namespace ambrix {

namespace chain_constants {
// Added to the drive gain so that Drive 0 still passes signal: 0.032 in
// single precision, widened.
constexpr double kDriveFloor = static_cast<double>(0.032f);
// Replaces the whole speaker simulation when it is off (-26.02 dB): 0.05 in
// single precision, widened.
constexpr double kSpeakerOffGain = static_cast<double>(0.05f);

// Grid-network volts per unit of chain signal, sign included: the stage's
// input inversion cancels the plate's own, so the stage keeps the sign of its
// input. +-46.875 units span the tables' +-150 V.
constexpr double kGridVoltsPerUnit = -3.2;
// Chain units per plate volt.
constexpr double kUnitsPerPlateVolt = 0.025;

// Clipping stages per chain; stage k of lane l has the stage index 2k + l.
constexpr int kClipStages = 3;
}  // namespace chain_constants

}  // namespace ambrix
