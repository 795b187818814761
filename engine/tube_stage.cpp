// The "Triode" clipping-stage function as installed in `clipper`. Audio thread
// only; per call one noise step, three table reads and no transcendental
// function. The chain does not call it: it runs the same evaluation inline,
// with the noise of a whole block drawn up front in the same order.
#include "engine/amp_engine.h"

void AmpEngine::tubeStage(AmpEngine* engine, double* sample, int stageIndex) {
    // The plug-in may run the engine without scope slots.
    TapPoint* tap = engine->tapBuffer ? &engine->tapBuffer->point[stageIndex >> 1] : nullptr;
    const double in = *sample;
    if (tap) tap->x = in;
    const double out = engine->triode(in, stageIndex);
    if (tap) tap->y = out;
    *sample = out;
}
