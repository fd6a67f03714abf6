// The time scaler, measured on one synthetic signal: one second of a 440 Hz sine at
// half full scale, 22050 Hz mono (the rate and frame size the playback chain uses).
// Levels and frequencies are taken past the scaler's latency (M - D samples) and
// before the last frame.

#include "PitchTimeScale/pitchTime.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace {

constexpr double kRate = 22050;
constexpr double kAmplitude = 0.5;

std::vector<int32_t> tone(double hz = 440, int64_t frames = 22050)
{
    std::vector<int32_t> out(static_cast<size_t>(frames));
    for (int64_t i = 0; i < frames; ++i)
        out[i] = static_cast<int32_t>(std::lrint(kAmplitude * 2147483647.0 * std::sin(2 * std::numbers::pi * hz * i / kRate)));
    return out;
}

const SoundFormat kMono{static_cast<float>(kRate), 4, kStyleSigned, 1};

/// Feeds `in` to the scaler in pieces of `piece` samples with one state; returns all output.
std::vector<int32_t> scale(const std::vector<int32_t>& in, double factor, size_t piece, double pitch = 1.0,
                           int* error = nullptr)
{
    PitchTimeState* state = nullptr;
    AudioObject* sink = AudioObjectNewMemoryWriter(&kMono, nullptr, 0);
    int err = 0;
    for (size_t at = 0; at < in.size() && !err; at += piece) {
        const int64_t n = static_cast<int64_t>(std::min(piece, in.size() - at));
        AudioObject* source = AudioObjectNewMemoryReader(&kMono, const_cast<int32_t*>(in.data() + at), n);
        err = pitchTimeBuf(source, sink, kPitchTimeWindowDouble, pitch, factor, 1024, kPitchTimeLevelTracking, &state);
        AudioObjectFree(source);
    }
    pitchTimeFree(state);
    if (error) *error = err;
    const auto* data = static_cast<const int32_t*>(AudioObjectGetBuffer(sink));
    std::vector<int32_t> out(data, data + AudioObjectGetSampleCount(sink));
    AudioObjectFree(sink);
    return out;
}

double rms(const std::vector<int32_t>& x, size_t begin, size_t end)
{
    double sum = 0;
    for (size_t i = begin; i < end; ++i) sum += std::pow(x[i] / 2147483648.0, 2);
    return std::sqrt(sum / static_cast<double>(end - begin));
}

/// Frequency from upward zero crossings between `begin` and `end`.
double frequency(const std::vector<int32_t>& x, size_t begin, size_t end)
{
    int64_t first = -1, last = -1, cycles = -1;
    for (size_t i = begin + 1; i < end; ++i)
        if (x[i - 1] < 0 && x[i] >= 0) {
            if (first < 0) first = static_cast<int64_t>(i);
            last = static_cast<int64_t>(i);
            ++cycles;
        }
    return cycles > 0 ? cycles * kRate / static_cast<double>(last - first) : 0.0;
}

TEST(PitchTime, LengthFollowsTheFactorAndPitchStays)
{
    struct Case {
        double factor;
        int analysisHop, synthesisHop;
        double expectedRatio; // 499/256 and 141/256 of the input
    };
    for (const Case c : {Case{1.95, 131, 255, 499.0 / 256}, Case{0.55, 256, 141, 141.0 / 256}}) {
        SCOPED_TRACE(c.factor);
        int d = 0, i = 0;
        ASSERT_TRUE(pitchTimeHops(kPitchTimeWindowDouble, 1.0, c.factor, 1024, &d, &i));
        EXPECT_EQ(d, c.analysisHop);
        EXPECT_EQ(i, c.synthesisHop);

        const std::vector<int32_t> out = scale(tone(), c.factor, 22050);
        EXPECT_NEAR(static_cast<double>(out.size()), kRate * c.expectedRatio, c.synthesisHop);
        // Steady part: from past the latency (M - D input samples, at the output's
        // pace) to one window before the end.
        const auto begin = static_cast<size_t>((2049 - d) * c.factor) + 2049, end = out.size() - 2049;
        ASSERT_LT(begin + 2000, end);
        EXPECT_NEAR(frequency(out, begin, end), 440.0, 2.0);
        // The level is held to the input's: within 1 dB.
        EXPECT_NEAR(20 * std::log10(rms(out, begin, end) / (kAmplitude / std::sqrt(2.0))), 0.0, 1.0);
    }
}

TEST(PitchTime, BlockByBlockIsSeamless)
{
    // Blocks of the playback chain's size (and an odd one) through one state give
    // exactly what one call gives.
    const std::vector<int32_t> in = tone(440, 30000);
    const std::vector<int32_t> whole = scale(in, 1.95, in.size());
    EXPECT_EQ(scale(in, 1.95, 2205), whole);
    EXPECT_EQ(scale(in, 1.95, 77), whole);
}

TEST(PitchTime, PitchRatioMovesTheFrequencyNotTheLength)
{
    const std::vector<int32_t> out = scale(tone(), 1.0, 22050, 1.5);
    EXPECT_NEAR(static_cast<double>(out.size()), kRate, 512);
    EXPECT_NEAR(frequency(out, 6000, out.size() - 3000), 660.0, 3.0);
}

TEST(PitchTime, RefusesWhatItCannotScale)
{
    const std::vector<int32_t> in = tone(440, 1000);
    int err = 0;
    // A factor of 0, below 0 or not a number would give a synthesis hop of 0.
    for (double bad : {0.0, -1.0, std::nan(""), HUGE_VAL}) {
        scale(in, bad, in.size(), 1.0, &err);
        EXPECT_EQ(err, 4) << bad;
    }
    EXPECT_EQ(pitchTimeOutputBound(kPitchTimeWindowDouble, 1.0, 0.0, 1024, 1000), 0);

    const SoundFormat stereo{static_cast<float>(kRate), 4, kStyleSigned, 2};
    AudioObject* source = AudioObjectNewMemoryReader(&kMono, const_cast<int32_t*>(in.data()), 1000);
    AudioObject* sink = AudioObjectNewMemoryWriter(&stereo, nullptr, 0);
    PitchTimeState* state = nullptr;
    EXPECT_EQ(pitchTimeBuf(source, sink, 1, 1.0, 1.95, 1024, 0, &state), 4);
    EXPECT_EQ(state, nullptr);
    AudioObjectFree(source);
    AudioObjectFree(sink);
}

TEST(PitchTime, OutputBoundHoldsForEveryCall)
{
    // A destination sized by the bound never runs short, whatever the block sizes.
    const std::vector<int32_t> in = tone(440, 9000);
    PitchTimeState* state = nullptr;
    for (size_t at = 0, piece = 1; at < in.size(); at += piece, piece = piece * 3 + 1) {
        const int64_t n = static_cast<int64_t>(std::min(piece, in.size() - at));
        const int64_t bound = pitchTimeOutputBound(kPitchTimeWindowDouble, 1.0, 1.95, 1024, n);
        std::vector<int32_t> room(static_cast<size_t>(bound));
        AudioObject* source = AudioObjectNewMemoryReader(&kMono, const_cast<int32_t*>(in.data() + at), n);
        AudioObject* sink = AudioObjectNewMemoryWriter(&kMono, room.data(), bound); // a fixed buffer
        ASSERT_EQ(pitchTimeBuf(source, sink, 1, 1.0, 1.95, 1024, 0, &state), 0) << at;
        AudioObjectFree(source);
        AudioObjectFree(sink);
    }
    pitchTimeFree(state);
}

} // namespace
