/*
 * Clears a resampler's ring and allpass history and binds the shared coefficient tables, which
 * must happen before any resampling.
 */
#include "engine/oversampler.h"

namespace ambrix {

void Oversampler::init() {
    for (double& v : ring) v = 0.0;
    index = 0;
    halfband = halfbandCoefficients;
    fir = interpolationFir.h;
    for (int s = 0; s < kSections; ++s) {
        for (int path = 0; path < 2; ++path) {
            xPrev[s][path] = 0.0;
            yPrev[s][path] = 0.0;
        }
    }
}

}  // namespace ambrix
