// The AGC: it levels steady tones to the target (each channel on its own, or linked
// keeping their balance), pushes quiet passages down by the expansion law, takes
// sibilance away, fades in, and limits at its ceiling.
//
// The saved level is chosen so that the test tones lie above the threshold:
// 1e-5 x 2^31 = 21475 in the 24-bit domain, threshold 0.3 of that = 6442, while a
// sine of 0.05 of full scale has a mean magnitude of 0.05 x 8388607 x 2 / pi = 267000.

#include "support/dspTestSupport.h"
#include "qvdsp/agc.h"

#include <gtest/gtest.h>

#include <numbers>

using namespace dsptest;

namespace {

constexpr float kRate = 22050;
// RMS over mean magnitude of a sine: the AGC aims the mean magnitude at the target.
const double kSineRmsPerMean = std::numbers::pi / 2 / std::sqrt(2.0);

struct AgcRun {
    float threshold = 0.3f;
    float target = 0.18f;
    float level = 1e-5f;
    int channelMode = 1;
    float deEsser = 0.0f;
    float expansion = 0.0f;
    float ceiling = 0.8f;

    std::vector<int32_t> operator()(std::vector<int32_t> in, int channels) const
    {
        const float levels[6] = {level, level, level, level, level, level};
        Object source = reader(in, kRate, channels), destination = writer(kRate, channels);
        AgcState* state = nullptr;
        const int err = AudioObjectAgcBuf(source.get(), destination.get(), 0.15f, threshold, target, &state, 1, levels,
                                          6, channelMode, deEsser, expansion, ceiling);
        AgcStateFree(state);
        EXPECT_EQ(err, 0);
        return contents(destination.get());
    }
};

std::vector<int32_t> stereo(const std::vector<int32_t>& left, const std::vector<int32_t>& right)
{
    std::vector<int32_t> out;
    for (size_t i = 0; i < left.size(); ++i) {
        out.push_back(left[i]);
        out.push_back(right[i]);
    }
    return out;
}

} // namespace

TEST(AgcBuf, LevelsToTheTargetEachChannelOnItsOwnOrLinked)
{
    // Left 12 dB above right. After a second (the slow envelope's time constant is
    // 0.2 x 0.15 s) the envelope ripple of a 1 kHz tone stays within a few percent.
    const int64_t frames = 22050;
    const auto in = stereo(sine(1000, 0.05, kRate, frames), sine(1000, 0.0125, kRate, frames));
    const double target = 0.18 * kSineRmsPerMean;
    struct Case {
        int mode;
        double left, right;
    };
    // Linked: one gain from the mean magnitude (0.03125 x ...), so the balance stays.
    const double linked = 0.18 * kSineRmsPerMean / (0.03125 / 0.05);
    for (const Case& c : {Case{1, target, target}, Case{0, linked, linked / 4}}) {
        AgcRun run;
        run.channelMode = c.mode;
        const std::vector<int32_t> out = run(in, 2);
        EXPECT_NEAR(rms(out, 2, 0, frames / 2, frames), c.left, 0.05 * c.left) << c.mode;
        EXPECT_NEAR(rms(out, 2, 1, frames / 2, frames), c.right, 0.05 * c.right) << c.mode;
    }
}

TEST(AgcBuf, PushesPassagesBelowTheThresholdDownByTheExpansionLaw)
{
    // A tone whose mean magnitude is a quarter of the threshold: with exponent 1 the
    // gain is multiplied by about e2 / T = 1/4 (e2 ripples around the mean magnitude).
    const double t = 0.3 * 1e-5 * 2147483648.0;
    const double amplitude = t / 4 * std::numbers::pi / 2 / 8388607.0;
    const auto in = sine(1000, amplitude, kRate, 22050);
    AgcRun plain, expanded;
    expanded.expansion = 1.0f;
    const double ratio = rms(expanded(in, 1), 1, 0, 11025, 22050) / rms(plain(in, 1), 1, 0, 11025, 22050);
    EXPECT_NEAR(ratio, 0.25, 0.02);
}

TEST(AgcBuf, DeEsserTakesSibilanceAwayAndLeavesVoicedSoundsNearlyAlone)
{
    // The detector is about the first difference of the signal, whose mean magnitude
    // over the signal's is 2 sin(pi f / rate): 0.085 at 300 Hz, 1.31 (capped at the
    // amount 0.6) at 5 kHz.
    struct Case {
        double hz, ratio;
    };
    for (const Case& c : {Case{300, 1 - 0.085}, Case{5000, 1 - 0.6}}) {
        const auto in = sine(c.hz, 0.05, kRate, 22050);
        AgcRun plain, deEssed;
        deEssed.deEsser = 0.6f;
        const double ratio = rms(deEssed(in, 1), 1, 0, 11025, 22050) / rms(plain(in, 1), 1, 0, 11025, 22050);
        EXPECT_NEAR(ratio, c.ratio, 0.03) << c.hz;
    }
}

TEST(AgcBuf, FadesInOverTenMillisecondsThenLimitsAtItsCeiling)
{
    // A constant input equal to the starting envelope, with threshold 0, gives the
    // constant gain target x 2^23 / x: the output is the target level, ramped in.
    AgcRun run;
    run.threshold = 0.0f;
    run.target = 0.5f;
    run.level = 1.0f / 131072; // 16384 in the 24-bit domain, exactly
    const int32_t x24 = 16384;
    const std::vector<int32_t> out = run(std::vector<int32_t>(2000, x24 << 8), 1);
    const int64_t ramp = static_cast<int64_t>(0.01 * kRate);
    const double level = 0.5 * 8388608.0;
    for (int64_t f = 0; f < 400; ++f) {
        const double expected = level * std::min<double>(1.0, static_cast<double>(f) / ramp);
        ASSERT_NEAR(out[static_cast<size_t>(f)] / 256.0, expected, 1.0) << f; // truncation
    }

    // Aimed at twice full scale, the output sits on the ceiling: exactly 0.8 of full scale.
    run.target = 2.0f;
    const std::vector<int32_t> loud = run(sine(440, 0.05, kRate, 22050), 1);
    EXPECT_EQ(peakOf(loud, 1, 0, 0, 22050), static_cast<int64_t>(0.8f * 8388607.0f) * 256);
}

TEST(AgcBuf, RefusesMoreChannelsThanItsLevelTableHolds)
{
    std::vector<int32_t> in(80, 0);
    const SoundFormat wide{8000, 4, kStyleSigned, 8};
    Object source(AudioObjectNewMemoryReader(&wide, in.data(), 10));
    source->format->channels = 8;
    Object destination(AudioObjectNewMemoryWriter(&wide, nullptr, 0));
    destination->format->channels = 8;
    const float levels[6] = {};
    AgcState* state = nullptr;
    EXPECT_EQ(AudioObjectAgcBuf(source.get(), destination.get(), 0.15f, 0.3f, 0.2f, &state, 1, levels, 6, 1, 0, 0,
                                0.8f),
              QV_UNSUPPORTED_FORMAT);
    EXPECT_EQ(state, nullptr);
}

TEST(AgcBuf, ExpansionGainMatchesPow)
{
    // The noise expansion's power function, against the library's.
    for (double ratio : {1.0, 0.999, 0.5, 0.3, 0.01, 1e-6, 1e-300})
        for (double exponent : {0.0, 0.3, 0.5, 1.0, 2.0, 10.0})
            EXPECT_NEAR(expansionGain(ratio, exponent), std::pow(ratio, exponent), 1e-6 * std::pow(ratio, exponent))
                << ratio << "^" << exponent;
    EXPECT_EQ(expansionGain(0.0, 0.3), 0.0);
}

TEST(AgcBuf, LinkedMonoMatchesPerChannelMonoAfterTheFade)
{
    // The linked path computes its gains in a separate loop, leaving the expansion
    // out of runs of frames in which nothing is below the threshold, and takes the
    // sibilance detector as the plain difference it is; for one channel it must
    // give what the per-channel path gives, sample for sample, once the fade-in (whose
    // product is taken in another order) is over. Loud and quiet stretches alternate
    // so that some runs expand and some do not; the expansion and de-esser are on.
    const double t = 0.3 * 1e-5 * 2147483648.0;
    const double quiet = t / 4 * std::numbers::pi / 2 / 8388607.0;
    std::vector<int32_t> in;
    for (int stretch = 0; stretch < 8; ++stretch) {
        const auto part = sine(stretch % 2 ? 700 : 3100, stretch % 2 ? quiet : 0.05, kRate, 3000 + 701 * stretch);
        in.insert(in.end(), part.begin(), part.end());
    }
    AgcRun perChannel, linked;
    perChannel.expansion = linked.expansion = 1.5f;
    perChannel.deEsser = linked.deEsser = 0.4f;
    linked.channelMode = 0;
    const std::vector<int32_t> a = perChannel(in, 1), b = linked(in, 1);
    ASSERT_EQ(a.size(), b.size());
    ASSERT_EQ(a.size(), in.size());
    for (size_t i = static_cast<size_t>(0.01 * kRate); i < a.size(); ++i) ASSERT_EQ(a[i], b[i]) << i;
}
