// The analyzer's PRE and POST curves from the designed coefficients. Audio
// thread, only after a voicing or rate change.
#include "engine/amp_engine.h"

namespace {
// POST with the speaker simulation off: the chain's gain 0.05, shown as a flat
// -26 dB.
constexpr double kSpeakerOffDb = -26.0;
}  // namespace

double AmpEngine::responseAt(int kind, double x) const {
    double db = 0.0;
    if (kind & kResponsePre) {
        db += magnitudeDb(inputHighpass, x);
        if (ampModel == kTweed) {
            db += magnitudeDb(tweedFilter1, x);
            db += magnitudeDb(tweedFilter2, x);
        } else {
            db += magnitudeDb(preShelf, x);
            db += magnitudeDb(ampModel == kBrit ? britHighpass : califHighpass, x);
        }
        db += magnitudeDb(ampModel == kCalif ? califMidBoost : britMidBoost, x);
        db += magnitudeDb(mod == kModClean ? cleanStageFilter : hotStageFilter, x);
    }
    if (!(kind & kResponsePost)) return db;
    if (mic == kSpeakerOff) return db + kSpeakerOffDb;
    db += magnitudeDb(cabinetShelf, x);
    db += magnitudeDb(cabinetLowpass1, x);
    db += magnitudeDb(cabinetLowpass2, x);
    db += magnitudeDb(*micFilter1, x);
    db += magnitudeDb(*micFilter2, x);
    return db;
}
