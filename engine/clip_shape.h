// Shape of the rational soft-knee clipper used by the "Hard" and "Soft" clip
// modes. Written by AmpEngine::init and AmpEngine::setClipMode (audio thread
// after construction); read per sample by AmpEngine::rationalClip.
#pragma once

struct ClipShape {
    double inGain;   // applied to the stage input; 5/22 from init on
    double bias;     // added after inGain; always 0
    double outGain;  // applied after the curve: the stage output's bound
    double kneeLow, kneeHigh;  // ends of the unity-slope region, after inGain
    // Derived terms of the two outer branches, kept in step with the knees.
    double kneeLowSq;    // kneeLow^2
    double kneeLowDen;   // 2 kneeLow + 1
    double kneeHighSq;   // kneeHigh^2
    double kneeHighDen;  // 1 - 2 kneeHigh

    // Sets the half width of the linear region, keeping the knees' relative
    // offset (zero for every shape the engine reaches, so the knees become
    // -width and +width).
    void setKneeWidth(double width) {
        const double offset = (kneeLow + kneeHigh) / (kneeLow + 2.0 - kneeHigh);
        const double centre = offset * (1.0 - width);
        setKnees(centre - width, centre + width);
    }

    void setKnees(double low, double high) {
        kneeLow = low;
        kneeHigh = high;
        kneeLowSq = low * low;
        kneeLowDen = 2.0 * low + 1.0;
        kneeHighSq = high * high;
        kneeHighDen = 1.0 - 2.0 * high;
    }
};
