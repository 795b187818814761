// The "Triode" clipping-stage function. Audio thread only; per call one noise
// step, three table reads and no transcendental function.
#include "engine/amp_engine.h"

namespace {
// Grid-network volts per unit of chain signal, sign included: the stage's
// input inversion cancels the plate's own, so the stage keeps the sign of its
// input. +-46.875 units span the tables' +-150 V.
constexpr double kGridVoltsPerUnit = -3.2;
// Chain units per plate volt.
constexpr double kUnitsPerPlateVolt = 0.025;
}  // namespace

void AmpEngine::tubeStage(AmpEngine* engine, double* sample, int stageIndex) {
    // The plug-in may run the engine without scope slots.
    TapPoint* tap = engine->tapBuffer ? &engine->tapBuffer->point[stageIndex >> 1] : nullptr;
    const double in = *sample;
    if (tap) tap->x = in;
    // Grid noise of at most 5.05e-13 V, a fresh value per call: the left and
    // right instances of a stage therefore never run bit-identical.
    const double noise = stepNoise(engine->noiseSeedTube) * kTubeNoiseScale;
    TubeModel& model = engine->tubeModel;
    const double plate = model.evaluate(kGridVoltsPerUnit * in + noise, model.stages[stageIndex]);
    const double out = (plate - model.outputOffset) * kUnitsPerPlateVolt;
    if (tap) tap->y = out;
    *sample = out;
}
