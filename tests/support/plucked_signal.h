// A test input from arithmetic alone (no library sine or exponential), so
// that every build and C library feeds a plug-in exactly the same samples:
// per channel two partials from the recurrence s[n+1] = c s[n] - s[n-1]
// (c = 2 cos w, given here as numbers), plucked again every `pluckFrames`
// frames at `peak` and decaying by `decay` per frame in between, rounded to
// float as a host delivers it.
#pragma once

namespace testsignal {

class PluckedSignal {
public:
    PluckedSignal(long pluckFrames, double peak, double decay)
        : pluckFrames_(pluckFrames), peak_(peak), decay_(decay) {}

    // The next frame of channel 0 (left) or 1 (right).
    float next(int channel) {
        Lane& l = lanes_[channel];
        if (l.countdown-- == 0) {
            l.countdown = pluckFrames_ - 1;
            l.envelope = peak_;
            for (int p = 0; p < 2; ++p) {
                l.s1[p] = 0.0;
                l.s2[p] = -kStart[channel][p];
            }
        }
        double sum = 0.0;
        for (int p = 0; p < 2; ++p) {
            const double s = kCoefficient[channel][p] * l.s1[p] - l.s2[p];
            l.s2[p] = l.s1[p];
            l.s1[p] = s;
            sum += kWeight[p] * s;
        }
        l.envelope *= decay_;
        return static_cast<float>(l.envelope * sum);
    }

private:
    // 2 cos(2 pi f / 48000) for 110 and 330 Hz (left), 164.81 and 494.43 Hz (right).
    static constexpr double kCoefficient[2][2] = {{1.999792673350785, 1.99813431805419},
                                                  {1.9995345987594582, 1.9958126883242062}};
    // sin(2 pi f / 48000): the first value of each unit-amplitude partial.
    static constexpr double kStart[2][2] = {{0.014398468777274444, 0.04318346620559032},
                                            {0.021571905130590662, 0.06467556169857576}};
    static constexpr double kWeight[2] = {1.0, 0.3};
    struct Lane {
        long countdown = 0;
        double envelope = 0.0;
        double s1[2] = {0.0, 0.0};
        double s2[2] = {0.0, 0.0};
    };
    long pluckFrames_;
    double peak_, decay_;
    Lane lanes_[2];
};

}  // namespace testsignal
