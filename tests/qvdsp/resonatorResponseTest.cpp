// The resonator filter measured from outside: sines go through the block and the
// frequencies where its response peaks and falls by 3 dB are compared with what the
// design promises by the textbook two-pole resonator: poles at radius r and angle
// 2 pi f put the centre at f, and r = exp(-pi B / rate) gives a -3 dB bandwidth of B,
// here f / width (the width is the quality factor). Neither reference comes from the
// library's own design function.

#include "support/dspTestSupport.h"
#include "qvdsp/filterbuf.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

using namespace dsptest;

namespace {

/// Amplitude of the `hz` sinusoid in `samples` from `from` on, by a least-squares fit of a
/// sine and a cosine (exact whatever the number of periods in the window).
double fittedAmplitude(const std::vector<int32_t>& samples, size_t from, double hz, float rate)
{
    const double w = 2.0 * std::numbers::pi * hz / rate;
    double ss = 0, cc = 0, sc = 0, ys = 0, yc = 0;
    for (size_t n = from; n < samples.size(); ++n) {
        const double s = std::sin(w * static_cast<double>(n));
        const double c = std::cos(w * static_cast<double>(n));
        const double y = samples[n];
        ss += s * s;
        cc += c * c;
        sc += s * c;
        ys += y * s;
        yc += y * c;
    }
    const double det = ss * cc - sc * sc;
    const double a = (ys * cc - yc * sc) / det;
    const double b = (yc * ss - ys * sc) / det;
    return std::hypot(a, b);
}

struct Design {
    int type;
    float rate;
    double hz;
    double width;
};

/// Steady-state gain of the block built for `d` at `probeHz`: a quarter of a second to
/// settle (at least 15 time constants of the narrowest design here), then a quarter of a
/// second measured. The input stays at 2 % of full scale, so even a gain of 10 keeps the
/// output far below the peak limiter's threshold.
double gainAt(const Design& d, double probeHz)
{
    const auto settle = static_cast<int64_t>(d.rate / 4);
    std::vector<int32_t> in = sine(probeHz, 0.02, d.rate, 2 * settle);
    Object source = reader(in, d.rate, 1), destination = writer(d.rate, 1);
    FilterState* state = nullptr;
    EXPECT_EQ(AudioObjectFilterBuf(source.get(), destination.get(), d.type, static_cast<float>(d.hz),
                                   static_cast<float>(d.width), 1.0f, &state, 1),
              0);
    FilterStateFree(state);
    const std::vector<int32_t> out = contents(destination.get());
    return fittedAmplitude(out, static_cast<size_t>(settle), probeHz, d.rate) /
           fittedAmplitude(in, static_cast<size_t>(settle), probeHz, d.rate);
}

/// Frequency of the largest gain between `low` and `high` (golden-section search; the
/// response of one resonator has a single peak there), to 0.01 %.
double peakFrequency(const Design& d, double low, double high)
{
    const double g = (std::sqrt(5.0) - 1.0) / 2.0;
    double a = high - g * (high - low), b = low + g * (high - low);
    double ga = gainAt(d, a), gb = gainAt(d, b);
    while (high - low > 1e-4 * d.hz) {
        if (ga > gb) {
            high = b;
            b = a;
            gb = ga;
            a = high - g * (high - low);
            ga = gainAt(d, a);
        } else {
            low = a;
            a = b;
            ga = gb;
            b = low + g * (high - low);
            gb = gainAt(d, b);
        }
    }
    return (low + high) / 2.0;
}

/// Frequency between `inside` and `outside` where the gain crosses `level` (bisection).
double crossing(const Design& d, double inside, double outside, double level)
{
    while (std::abs(outside - inside) > 1e-4 * d.hz) {
        const double middle = (inside + outside) / 2.0;
        (gainAt(d, middle) > level ? inside : outside) = middle;
    }
    return (inside + outside) / 2.0;
}

// The textbook formulas are the narrow-band limit. Away from it the exact peak of a
// two-pole section moves off the pole frequency by about f / (8 Q^2) (low-pass below,
// band-pass above) and 3 f / (8 Q^2) (high-pass above), and the bandwidth by less, for
// frequencies well below half the rate, as here (f <= rate / 8). The tests allow
// f / (2 Q^2), plus 0.05 % for the searches' resolution: 0.55 % at Q = 10, 8 % at 2.5.
double tolerance(const Design& d) { return d.hz * (0.5 / (d.width * d.width) + 5e-4); }

TEST(ResonatorResponse, BandPassCentreAndBandwidthAreTheDesignedOnes)
{
    const Design designs[] = {
        {kResonatorBandPass, 8000, 200, 5},
        {kResonatorBandPass, 22050, 1300, 2.5}, // the chain's middle band
        {kResonatorBandPass, 22050, 1000, 10},
        {kResonatorBandPass, 44100, 3000, 5},
    };
    for (const Design& d : designs) {
        SCOPED_TRACE(testing::Message() << d.hz << " Hz, width " << d.width << ", rate " << d.rate);
        const double centre = peakFrequency(d, d.hz / 2, d.hz * 2);
        EXPECT_NEAR(centre, d.hz, tolerance(d));
        const double halfPower = gainAt(d, centre) / std::sqrt(2.0);
        const double below = crossing(d, centre, centre / 8, halfPower);
        const double above = crossing(d, centre, std::min(centre * 8, d.rate * 0.49), halfPower);
        EXPECT_NEAR(above - below, d.hz / d.width, tolerance(d) / d.width);
    }
}

TEST(ResonatorResponse, LowPassAndHighPassResonateAtTheDesignedFrequency)
{
    const Design designs[] = {
        {kResonatorLowPass, 22050, 1000, 10},
        {kResonatorLowPass, 8000, 500, 5},
        {kResonatorHighPass, 22050, 1000, 10},
        {kResonatorHighPass, 8000, 500, 5},
    };
    for (const Design& d : designs) {
        SCOPED_TRACE(testing::Message() << "type " << d.type << ", " << d.hz << " Hz, width " << d.width);
        EXPECT_NEAR(peakFrequency(d, d.hz / 2, d.hz * 2), d.hz, tolerance(d));
    }
}

} // namespace
