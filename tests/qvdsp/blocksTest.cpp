// The resonator filter, DC removal and the continuity of every block's state across
// calls.

#include "support/dspTestSupport.h"
#include "qvdsp/agc.h"
#include "qvdsp/dspCommon.h"
#include "qvdsp/filterbuf.h"
#include "qvdsp/gain.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

using namespace dsptest;

namespace {

// Rounding in the 24-bit domain moves a sample by up to one step, 256 in 32 bits.
constexpr double kStep = 256.0;

std::vector<int32_t> filter(std::vector<int32_t> in, float rate, int type, float hz)
{
    Object source = reader(in, rate, 1), destination = writer(rate, 1);
    FilterState* state = nullptr;
    EXPECT_EQ(AudioObjectFilterBuf(source.get(), destination.get(), type, hz, 1.0f, 1.0f, &state, 1), 0);
    FilterStateFree(state);
    return contents(destination.get());
}

} // namespace

TEST(FilterBuf, LowPassAndHighPassHaveUnityGainAtTheirEnds)
{
    const float rate = 22050;
    const int64_t frames = 4000; // the 100 Hz to 3800 Hz resonators settle within a few hundred
    const double amplitude = 0.3 * 2147483647.0;
    std::vector<int32_t> dc(frames, static_cast<int32_t>(amplitude));
    std::vector<int32_t> nyquist(frames);
    for (int64_t i = 0; i < frames; ++i) nyquist[i] = static_cast<int32_t>(i % 2 ? -amplitude : amplitude);

    struct Case {
        const char* name;
        int type;
        float hz;
        const std::vector<int32_t>* signal;
        double gain;
    };
    const Case cases[] = {
        {"low-pass at 0 Hz", kResonatorLowPass, 3800, &dc, 1.0},
        {"high-pass at half the rate", kResonatorHighPass, 100, &nyquist, 1.0},
        {"high-pass at 0 Hz", kResonatorHighPass, 100, &dc, 0.0},
        {"band-pass at 0 Hz", kResonatorBandPass, 1300, &dc, 0.0},
    };
    for (const Case& c : cases) {
        const std::vector<int32_t> out = filter(*c.signal, rate, c.type, c.hz);
        ASSERT_EQ(out.size(), static_cast<size_t>(frames)) << c.name;
        const double level = static_cast<double>(peakOf(out, 1, 0, frames - 1000, frames));
        EXPECT_NEAR(level, c.gain * amplitude, 2 * kStep) << c.name;
    }
}

TEST(FilterBuf, FollowsTheOneStepRecursionSampleForSample)
{
    // The filter runs its recursion several samples per step; against the textbook
    // recursion each output may differ only by a rounding flip of one 24-bit step.
    // Speech at half level stays below the limiter's threshold; an odd length leaves
    // a tail after the last whole group.
    const float rate = 22050;
    for (int channels : {1, 2, 3}) {
        std::vector<int32_t> in = testSpeech(rate, 0.4, channels);
        in.resize(in.size() / channels / 4 * channels * 4 + 3 * channels);
        for (int32_t& v : in) v /= 2;
        for (int type : {kResonatorLowPass, kResonatorBandPass, kResonatorHighPass}) {
            SCOPED_TRACE(testing::Message() << channels << " channels, type " << type);
            const float hz = type == kResonatorLowPass ? 3800.0f : type == kResonatorBandPass ? 200.0f : 100.0f;
            Object source = reader(in, rate, channels), destination = writer(rate, channels);
            FilterState* state = nullptr;
            ASSERT_EQ(AudioObjectFilterBuf(source.get(), destination.get(), type, hz, 1.0f, 1.5f, &state, 1), 0);
            FilterStateFree(state);
            const std::vector<int32_t> out = contents(destination.get());
            ASSERT_EQ(out.size(), in.size());
            for (int c = 0; c < channels; ++c) {
                Resonator r{};
                resonatorDesign(&r, type, hz / rate, 1.0, 1.5);
                for (size_t i = static_cast<size_t>(c); i < in.size(); i += static_cast<size_t>(channels)) {
                    const double y = resonatorStep(&r, static_cast<double>(in[i] >> 8));
                    const auto expected = static_cast<double>(static_cast<int64_t>(y + 0.5)) * kStep;
                    ASSERT_NEAR(static_cast<double>(out[i]), expected, kStep) << i;
                }
            }
        }
    }
}

TEST(FilterBuf, MonoStreamMatchesEachChannelOfAStereoOneExactly)
{
    // Mono and stereo streams take different vectorised paths that sum the same terms
    // in the same order: a stereo stream carrying the mono signal on both channels
    // must come out identical, sample for sample, tail included.
    const float rate = 22050;
    std::vector<int32_t> mono = testSpeech(rate, 0.3, 1);
    mono.resize(mono.size() / 4 * 4 + 3);
    for (int32_t& v : mono) v /= 2;
    std::vector<int32_t> stereo;
    for (int32_t v : mono) stereo.insert(stereo.end(), {v, v});
    for (int type : {kResonatorLowPass, kResonatorBandPass, kResonatorHighPass}) {
        SCOPED_TRACE(testing::Message() << "type " << type);
        const auto run = [&](std::vector<int32_t>& in, int channels) {
            Object source = reader(in, rate, channels), destination = writer(rate, channels);
            FilterState* state = nullptr;
            EXPECT_EQ(AudioObjectFilterBuf(source.get(), destination.get(), type, 1300.0f, 1.0f, 1.5f, &state, 1), 0);
            FilterStateFree(state);
            return contents(destination.get());
        };
        const std::vector<int32_t> one = run(mono, 1), two = run(stereo, 2);
        ASSERT_EQ(two.size(), 2 * one.size());
        for (size_t i = 0; i < one.size(); ++i) {
            ASSERT_EQ(one[i], two[2 * i]) << i;
            ASSERT_EQ(one[i], two[2 * i + 1]) << i;
        }
    }
}

TEST(FilterBuf, StateDecaysToExactZeroInSilence)
{
    // Ringing out into silence the recursion must stop at zero rather than sink into
    // subnormal numbers, which the processor handles many times slower. A filter tuned
    // near half the rate rings out within a few hundred samples, a narrow one slowly;
    // every channel path (mono, pair, wider) is taken.
    const float rate = 8000;
    for (int channels : {1, 2, 3}) {
        for (const auto& [type, hz] : {std::pair{kResonatorLowPass, 3800.0f}, std::pair{kResonatorBandPass, 200.0f}}) {
            SCOPED_TRACE(testing::Message() << channels << " channels, " << hz << " Hz");
            std::vector<int32_t> in = sine(1000, 0.5, rate, 64, channels);
            in.resize(in.size() + static_cast<size_t>(8000 * channels), 0); // 1 s
            Object source = reader(in, rate, channels), destination = writer(rate, channels);
            FilterState* state = nullptr;
            ASSERT_EQ(AudioObjectFilterBuf(source.get(), destination.get(), type, hz, 1.0f, 1.0f, &state, 1), 0);
            for (int c = 0; c < channels; ++c) {
                EXPECT_EQ(state->resonators[c].y1, 0.0);
                EXPECT_EQ(state->resonators[c].y2, 0.0);
            }
            FilterStateFree(state);
        }
    }
}

TEST(FilterBuf, RefusesDesignsThatCannotWork)
{
    std::vector<int32_t> in(100, 0);
    Object source = reader(in, 8000, 1), destination = writer(8000, 1);
    FilterState* state = nullptr;
    EXPECT_EQ(AudioObjectFilterBuf(source.get(), destination.get(), 3, 100, 1, 1, &state, 1), QV_CALLER_ERROR);
    EXPECT_EQ(AudioObjectFilterBuf(source.get(), destination.get(), 0, 0, 1, 1, &state, 1), QV_OUT_OF_RANGE);
    EXPECT_EQ(AudioObjectFilterBuf(source.get(), destination.get(), 0, 100, std::nanf(""), 1, &state, 1),
              QV_OUT_OF_RANGE);
    EXPECT_EQ(state, nullptr);
}

TEST(DcRemoveBuf, ConvergesToZeroAndReturnsTheLevelToContinueFrom)
{
    const float rate = 8000;
    const double level = 0.25;
    std::vector<int32_t> in(2 * 8000 * 2, static_cast<int32_t>(level * 2147483647.0)); // 2 s of stereo
    float dc = 0.0f;
    {
        Object source = reader(in, rate, 2), destination = writer(rate, 2);
        ASSERT_EQ(AudioObjectDcRemoveBuf(source.get(), destination.get(), 0.01f, &dc), 0);
        const std::vector<int32_t> out = contents(destination.get());
        ASSERT_EQ(out.size(), in.size());
        EXPECT_GT(out[0], 0); // starting from no DC, the first samples pass
        EXPECT_LE(peakOf(out, 2, 0, 8000, 16000), 1);
        EXPECT_LE(peakOf(out, 2, 1, 8000, 16000), 1);
    }
    EXPECT_NEAR(dc, level, 1e-6);
    // A second call starting from the returned level has no transient at all.
    Object source = reader(in, rate, 2), destination = writer(rate, 2);
    ASSERT_EQ(AudioObjectDcRemoveBuf(source.get(), destination.get(), 0.01f, &dc), 0);
    EXPECT_LE(peakOf(contents(destination.get()), 2, 0, 0, 16000), 1);
}

TEST(DcRemoveBuf, FollowsTheOneStepSmootherSampleForSample)
{
    // The level is worked out several frames per step; against the textbook smoother
    // each output may differ only by a rounding flip of one. Speech on an offset, of
    // a length that leaves a partial group at the end.
    const float rate = 22050;
    for (int channels : {1, 2, 3}) {
        SCOPED_TRACE(testing::Message() << channels << " channels");
        std::vector<int32_t> in = testSpeech(rate, 0.3, channels);
        in.resize(in.size() / channels / 4 * channels * 4 + 3 * channels);
        for (int32_t& v : in) v = v / 4 + (1 << 28);
        Object source = reader(in, rate, channels), destination = writer(rate, channels);
        float level = 0.0f;
        ASSERT_EQ(AudioObjectDcRemoveBuf(source.get(), destination.get(), 0.05f, &level), 0);
        const std::vector<int32_t> out = contents(destination.get());
        ASSERT_EQ(out.size(), in.size());
        const double a = std::exp(-1.0 / (rate * 0.2 * static_cast<double>(0.05f))), b = 1.0 - a;
        for (int c = 0; c < channels; ++c) {
            double dc = 0.0;
            for (size_t i = static_cast<size_t>(c); i < in.size(); i += static_cast<size_t>(channels)) {
                dc = a * dc + b * in[i];
                ASSERT_NEAR(out[i], std::round(in[i] - dc), 1.0) << i;
            }
        }
    }
}

TEST(DcRemoveBuf, MonoStreamMatchesEachChannelOfAStereoOneExactly)
{
    // A mono stream keeps its level in a register, a wider one in a table: speech on
    // an offset must come out the same either way, and leave the same level.
    const float rate = 22050;
    std::vector<int32_t> mono = testSpeech(rate, 0.3, 1);
    for (int32_t& v : mono) v = v / 4 + (1 << 28);
    std::vector<int32_t> stereo;
    for (int32_t v : mono) stereo.insert(stereo.end(), {v, v});
    float monoLevel = 0.01f, stereoLevel = 0.01f;
    Object monoIn = reader(mono, rate, 1), monoOut = writer(rate, 1);
    Object stereoIn = reader(stereo, rate, 2), stereoOut = writer(rate, 2);
    ASSERT_EQ(AudioObjectDcRemoveBuf(monoIn.get(), monoOut.get(), 0.05f, &monoLevel), 0);
    ASSERT_EQ(AudioObjectDcRemoveBuf(stereoIn.get(), stereoOut.get(), 0.05f, &stereoLevel), 0);
    const std::vector<int32_t> one = contents(monoOut.get()), two = contents(stereoOut.get());
    ASSERT_EQ(two.size(), 2 * one.size());
    for (size_t i = 0; i < one.size(); ++i) {
        ASSERT_EQ(one[i], two[2 * i]) << i;
        ASSERT_EQ(one[i], two[2 * i + 1]) << i;
    }
    EXPECT_EQ(monoLevel, stereoLevel);
}

TEST(Blocks, GiveTheSameOutputWhetherTheStreamComesInOneCallOrInPieces)
{
    // The state records exist so that a stream cut into blocks is processed exactly
    // as a whole one: filters, envelopes and held limiter samples carry over.
    using Run = std::function<int(AudioObject*, AudioObject*, void** state, int flush)>;
    const float levels[1] = {0.0006f};
    struct Case {
        const char* name;
        Run run;
        std::function<void(void*)> release;
    };
    const Case cases[] = {
        {"gain",
         [](AudioObject* s, AudioObject* d, void** st, int flush) {
             return AudioObjectGainBuf(s, d, 3.0f, reinterpret_cast<GainState**>(st), flush);
         },
         [](void* st) { GainStateFree(static_cast<GainState*>(st)); }},
        {"band-pass",
         [](AudioObject* s, AudioObject* d, void** st, int flush) {
             return AudioObjectFilterBuf(s, d, kResonatorBandPass, 1300, 1, 2.5f, reinterpret_cast<FilterState**>(st),
                                         flush);
         },
         [](void* st) { FilterStateFree(static_cast<FilterState*>(st)); }},
        {"agc",
         [&levels](AudioObject* s, AudioObject* d, void** st, int flush) {
             return AudioObjectAgcBuf(s, d, 0.15f, 0.3f, 0.9f, reinterpret_cast<AgcState**>(st), flush, levels, 1, 0,
                                      0.6f, 0.3f, 0.8f);
         },
         [](void* st) { AgcStateFree(static_cast<AgcState*>(st)); }},
    };
    const float rate = 22050;
    std::vector<int32_t> speech = testSpeech(rate, 1.0, 1);
    for (const Case& c : cases) {
        Object wholeOut = writer(rate, 1);
        {
            void* state = nullptr;
            Object source = reader(speech, rate, 1);
            ASSERT_EQ(c.run(source.get(), wholeOut.get(), &state, 1), 0) << c.name;
            c.release(state);
        }
        Object piecesOut = writer(rate, 1);
        void* state = nullptr;
        const size_t cuts[] = {0, 777, 5000, 5001, speech.size()};
        for (size_t i = 0; i + 1 < std::size(cuts); ++i) {
            std::vector<int32_t> piece(speech.begin() + cuts[i], speech.begin() + cuts[i + 1]);
            Object source = reader(piece, rate, 1);
            ASSERT_EQ(c.run(source.get(), piecesOut.get(), &state, i + 2 == std::size(cuts)), 0) << c.name;
        }
        c.release(state);
        EXPECT_EQ(contents(piecesOut.get()), contents(wholeOut.get())) << c.name;
    }
}

TEST(Blocks, ReadInThousandsReportProgressAndStopWhenCancelled)
{
    // Stereo: reads of 1000 samples are 500 whole frames. The destination's progress
    // callback sees each write; setting its cancel flag ends the block after that write.
    std::vector<int32_t> in(5000, 1 << 20);
    Object source = reader(in, 8000, 2), destination = writer(8000, 2);
    struct Progress {
        AudioObject* destination;
        std::vector<float> fractions;
    } progress{destination.get(), {}};
    AudioObjectSetProgressCallback(
        destination.get(),
        [](float fraction, int, void* context) {
            auto* p = static_cast<Progress*>(context);
            p->fractions.push_back(fraction);
            if (p->fractions.size() == 2) AudioObjectSetCancel(p->destination, true);
        },
        &progress);
    GainState* state = nullptr;
    ASSERT_EQ(AudioObjectGainBuf(source.get(), destination.get(), 1.0f, &state, 1), 0);
    GainStateFree(state);
    EXPECT_EQ(progress.fractions, (std::vector<float>{0.2f, 0.4f}));
    EXPECT_EQ(AudioObjectGetSampleCount(destination.get()), 2000);
}

TEST(SampleConversions, SaturateAndRoundAtTheEdgesAndOnNaN)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double value;
        int32_t saturated, rounded;
    };
    const Case cases[] = {
        {0.0, 0, 0},
        {-0.0, 0, 0},
        {2.5, 2, 3},
        {-2.5, -2, -3},
        {0.4, 0, 0},
        {-1.4, -1, -1},
        {2147483646.4, 2147483646, 2147483646},
        {2147483646.6, 2147483646, 2147483647},
        {2147483647.0, 2147483647, 2147483647},
        {3e9, 2147483647, 2147483647},
        {inf, 2147483647, 2147483647},
        {-2147483647.0, -2147483647, -2147483647},
        {-2147483647.6, -2147483647, -2147483647},
        {-2147483648.0, std::numeric_limits<int32_t>::min(), -2147483647},
        {-3e9, std::numeric_limits<int32_t>::min(), -2147483647},
        {-inf, std::numeric_limits<int32_t>::min(), -2147483647},
        {nan, 0, 0},
        {-nan, 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(saturateToInt32(c.value), c.saturated) << c.value;
        EXPECT_EQ(roundToInt32(c.value), c.rounded) << c.value;
    }
}
