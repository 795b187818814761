// The analyzer's PRE and POST curves from the designed coefficients. Audio
// thread, only after a voicing or rate change.
#include "engine/amp_engine.h"

namespace ambrix {

namespace {
// POST with the speaker simulation off: the chain's gain 0.05, shown as a flat
// -26 dB.
constexpr double kSpeakerOffDb = -26.0;
}  // namespace

double AmpEngine::responseAt(int kind, double x) const {
    const Voicing v = voicing();
    double db = 0.0;
    if (kind & kResponsePre) {
        db += magnitudeDb(inputHighpass, x);
        if (v.tweed) {
            db += magnitudeDb(tweedFilter1, x);
            db += magnitudeDb(tweedFilter2, x);
        } else {
            db += magnitudeDb(preShelf, x);
            db += magnitudeDb(this->*v.postHighpass, x);
        }
        db += magnitudeDb(this->*v.midBoost, x);
        db += magnitudeDb(this->*v.stageFilter, x);
    }
    if (!(kind & kResponsePost)) return db;
    if (!v.speaker) return db + kSpeakerOffDb;
    db += magnitudeDb(cabinetShelf, x);
    db += magnitudeDb(cabinetLowpass1, x);
    db += magnitudeDb(cabinetLowpass2, x);
    db += magnitudeDb(*micFilter1, x);
    db += magnitudeDb(*micFilter2, x);
    return db;
}

}  // namespace ambrix
