// The peak limiter and the gain block around it: the peak lands exactly on the
// ceiling, nothing below the threshold moves, excursions at the end of a block wait
// for the next one (or the flush), and endless excursions are not held without bound.

#include "support/dspTestSupport.h"
#include "qvdsp/gain.h"
#include "qvdsp/peakLimiter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <numbers>

using namespace dsptest;

namespace {

constexpr int32_t kCeiling = 8388607;
constexpr int32_t kThreshold = kLimiterThreshold;

/// A half-sine excursion of `frames` frames peaking at `peak` (24-bit domain).
std::vector<int32_t> excursion(int64_t frames, double peak)
{
    std::vector<int32_t> out(static_cast<size_t>(frames));
    for (int64_t i = 0; i < frames; ++i)
        out[static_cast<size_t>(i)] = static_cast<int32_t>(peak * std::sin(std::numbers::pi * (i + 0.5) / frames));
    return out;
}

struct Limiter {
    PeakLimiter state{};
    explicit Limiter(int channels) { EXPECT_EQ(peakLimiterInit(&state, channels, 4000), 0); }
    ~Limiter() { peakLimiterRelease(&state); }

    /// Runs `in` (interleaved) through the limiter; returns what it emitted.
    std::vector<int32_t> run(const std::vector<int32_t>& in, bool flush)
    {
        std::copy(in.begin(), in.end(), peakLimiterInput(&state));
        const int64_t ready = peakLimiterRun(&state, static_cast<int64_t>(in.size()) / state.channels, flush);
        std::vector<int32_t> out(state.work, state.work + ready * state.channels);
        peakLimiterKeepRest(&state);
        return out;
    }
};

} // namespace

TEST(PeakLimiter, CompressesAnExcursionOntoTheCeilingAndLeavesTheRestAlone)
{
    // 1.5 x full scale, negative so that the sign handling is exercised too.
    const double peak = -1.5 * kCeiling;
    std::vector<int32_t> in(100, 1000);
    const std::vector<int32_t> bump = excursion(301, peak); // odd length: the middle sample is the peak
    in.insert(in.end(), bump.begin(), bump.end());
    in.insert(in.end(), 100, -1000);

    Limiter limiter(1);
    const std::vector<int32_t> out = limiter.run(in, false);
    ASSERT_EQ(out.size(), in.size()); // the excursion ended inside the block: nothing held

    const double t = kThreshold, m = kCeiling;
    const double p = std::fabs(static_cast<double>(in[250]));
    const double h = (t - m) / (t - p);
    int64_t outPeak = 0;
    for (size_t i = 0; i < in.size(); ++i) {
        const double v = std::fabs(static_cast<double>(in[i]));
        outPeak = std::max<int64_t>(outPeak, std::llabs(static_cast<int64_t>(out[i])));
        if (v <= t) {
            EXPECT_EQ(out[i], in[i]) << i;
        } else {
            // The linear map of the samples beyond the threshold, within rounding.
            EXPECT_NEAR(std::fabs(static_cast<double>(out[i])), t * (1 - h) + h * v, 0.5) << i;
            EXPECT_LT(out[i], 0) << i;
        }
    }
    EXPECT_EQ(outPeak, kCeiling);
}

TEST(PeakLimiter, HoldsAnEndlessExcursionOnlyUpToItsLimit)
{
    // A steady level above the threshold never ends an excursion.
    const std::vector<int32_t> block(1000, 5000000);
    Limiter limiter(1);
    int64_t emitted = 0;
    for (int i = 0; i < 20; ++i) {
        const std::vector<int32_t> out = limiter.run(block, false);
        emitted += static_cast<int64_t>(out.size());
        for (int32_t v : out) ASSERT_EQ(v, 5000000); // below the ceiling: untouched
        EXPECT_LE(limiter.state.heldFrames, kLimiterMaxHeldFrames);
    }
    EXPECT_GE(emitted, 20000 - kLimiterMaxHeldFrames);
    emitted += static_cast<int64_t>(limiter.run({}, true).size());
    EXPECT_EQ(emitted, 20000);
}

TEST(GainBuf, ScalesTruncatesAndSaturatesBeforeTheLimiter)
{
    struct Case {
        float gain;
        int32_t in;
        int32_t out;
    };
    const Case cases[] = {
        {1.0f / 256, 0x7FFF0000, (0x7FFF0000 / 256 >> 8) * 256}, // the chain's input stage: -48 dB
        {1.0f / 256, -0x12345678, (-0x12345678 / 256 >> 8) * 256},
        {1.0f, 0x12345678, 0x12345600},                          // pure limiter: low 8 bits dropped
        {1.0f, -0x12345678, -0x12345700},                        // rounded down, as a shift does
        {1.0f, INT32_MIN, -kCeiling * 256},                      // one step past the ceiling
        {1e9f, 5, kCeiling * 256},                               // saturates, then the ceiling
        {-1e9f, 5, -kCeiling * 256},
        {std::nanf(""), 0x12345678, 0},
    };
    for (const Case& c : cases) {
        std::vector<int32_t> in(10, c.in);
        Object source = reader(in, 8000, 1), destination = writer(8000, 1);
        GainState* state = nullptr;
        ASSERT_EQ(AudioObjectGainBuf(source.get(), destination.get(), c.gain, &state, 1), 0);
        GainStateFree(state);
        EXPECT_EQ(contents(destination.get()), std::vector<int32_t>(10, c.out)) << c.gain << " " << c.in;
    }
}

TEST(GainBuf, EmitsAnExcursionAtTheEndOfTheSourceOnlyAtTheFlush)
{
    // Stereo: the left channel ends in an excursion (0.6 of full scale, below the
    // ceiling so its values survive); the right one is a plain ramp. Both must come
    // out with the same delay and in order.
    const int64_t frames = 900;
    std::vector<int32_t> in(frames * 2);
    for (int64_t f = 0; f < frames; ++f) {
        in[f * 2] = f >= 700 ? static_cast<int32_t>(0.6 * 2147483647.0) : 1 << 20;
        in[f * 2 + 1] = static_cast<int32_t>(f << 16);
    }
    Object source = reader(in, 22050, 2), destination = writer(22050, 2);
    GainState* state = nullptr;
    ASSERT_EQ(AudioObjectGainBuf(source.get(), destination.get(), 1.0f, &state, 0), 0);
    std::vector<int32_t> expected(in);
    for (int32_t& v : expected) v = (v >> 8) * 256;
    std::vector<int32_t> out = contents(destination.get());
    ASSERT_EQ(out.size(), 700u * 2); // the run that reached the end waits
    EXPECT_TRUE(std::equal(out.begin(), out.end(), expected.begin()));

    ASSERT_EQ(AudioObjectGainBuf(nullptr, destination.get(), 1.0f, &state, 1), 0);
    GainStateFree(state);
    EXPECT_EQ(contents(destination.get()), expected);
}

TEST(GainBuf, RefusesStreamsItHasNoStateFor)
{
    std::vector<int32_t> in(90, 0);
    const SoundFormat nine{8000, 4, kStyleSigned, 9};
    Object wide(AudioObjectNewMemoryReader(&nine, in.data(), 10));
    wide->format->channels = 9; // as a header reader that let it through would leave it
    Object destination = writer(8000, 1);
    GainState* state = nullptr;
    EXPECT_EQ(AudioObjectGainBuf(wide.get(), destination.get(), 1.0f, &state, 1), QV_UNSUPPORTED_FORMAT);
    EXPECT_EQ(state, nullptr);
    EXPECT_EQ(AudioObjectGainBuf(nullptr, nullptr, 1.0f, &state, 1), QV_NULL_POINTER);
}
