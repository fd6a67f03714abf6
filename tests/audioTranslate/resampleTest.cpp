// The resampler: rates, lengths, levels and seams, measured on one synthetic signal
// (a sine at half full scale) away from the stream's edges, where the filter sees
// silence on one side.

#include "audioTranslate/resample.h"

#include "audioTestUtil.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace {

constexpr double kAmplitude = 0.5; // of full scale: room for the filter's overshoot

/// `frames` frames of a sine at `hz`, the same in every channel.
std::vector<int32_t> sine(double rate, double hz, int64_t frames, int channels = 1)
{
    std::vector<int32_t> out(static_cast<size_t>(frames * channels));
    for (int64_t f = 0; f < frames; ++f) {
        const double v = kAmplitude * std::sin(2.0 * std::numbers::pi * hz * f / rate);
        for (int c = 0; c < channels; ++c) out[f * channels + c] = static_cast<int32_t>(std::lrint(v * 2147483647.0));
    }
    return out;
}

/// One channel of the interleaved samples from `begin` to `end` frames, as floats.
std::vector<double> channel(const std::vector<int32_t>& s, int channels, int c, int64_t begin, int64_t end)
{
    std::vector<double> out;
    for (int64_t f = begin; f < end; ++f) out.push_back(s[f * channels + c] / 2147483648.0);
    return out;
}

double rms(const std::vector<double>& x)
{
    double sum = 0;
    for (double v : x) sum += v * v;
    return std::sqrt(sum / static_cast<double>(x.size()));
}

/// Frequency from the upward zero crossings: exact to one cycle over the span.
double frequency(const std::vector<double>& x, double rate)
{
    int64_t first = -1, last = -1, cycles = -1;
    for (size_t i = 1; i < x.size(); ++i)
        if (x[i - 1] < 0 && x[i] >= 0) {
            if (first < 0) first = static_cast<int64_t>(i);
            last = static_cast<int64_t>(i);
            ++cycles;
        }
    return cycles > 0 ? cycles * rate / static_cast<double>(last - first) : 0.0;
}

SoundFormat pcm32(double rate, int channels) { return SoundFormat{static_cast<float>(rate), 4, kStyleSigned, channels}; }

/// Runs the whole-stream form over memory objects.
std::vector<int32_t> convert(const std::vector<int32_t>& in, double from, double to, int inChannels = 1,
                             int outChannels = 1, int monoSource = 0)
{
    const SoundFormat inFormat = pcm32(from, inChannels), outFormat = pcm32(to, outChannels);
    AudioObject* source = AudioObjectNewMemoryReader(&inFormat, const_cast<int32_t*>(in.data()),
                                                     static_cast<int64_t>(in.size()) / inChannels);
    source->monoSource = monoSource;
    AudioObject* sink = AudioObjectNewMemoryWriter(&outFormat, nullptr, 0);
    int64_t count = -1;
    EXPECT_EQ(resample(source, sink, 1.0, 1.0, to, 1.0, &count), 0);
    AudioObject* written = AudioObjectNewMemoryReader(&outFormat, AudioObjectGetBuffer(sink),
                                                      AudioObjectGetFrameCount(sink));
    std::vector<int32_t> out = audiotest::readAll(written);
    EXPECT_EQ(static_cast<int64_t>(out.size()), count);
    for (AudioObject* o : {source, sink, written}) AudioObjectFree(o);
    return out;
}

TEST(Resample, SineKeepsFrequencyAndLevel)
{
    // 1 kHz sits well inside every passband here; the filter's ripple there is far
    // below 0.1 dB, so the level may move by at most about 1 %.
    struct Case {
        double from, to;
    };
    // 11025.5 Hz (an AIFF may say so) takes the path for ratios of no small fraction.
    for (const Case c : {Case{22050, 44100}, Case{44100, 8000}, Case{8000, 11025}, Case{48000, 44100},
                         Case{11025.5, 44100}}) {
        SCOPED_TRACE(testing::Message() << c.from << " -> " << c.to);
        const auto frames = static_cast<int64_t>(c.from);
        const std::vector<int32_t> out = convert(sine(c.from, 1000, frames), c.from, c.to);
        // Every input sample is centred once: ceil(frames x to / from) outputs (the
        // fractional rate's ratio is held to 24 bits, within one output).
        EXPECT_NEAR(static_cast<double>(out.size()), std::ceil(frames * c.to / c.from),
                    c.from == std::floor(c.from) ? 0.0 : 1.0);
        const auto middle = channel(out, 1, 0, static_cast<int64_t>(c.to * 0.1), static_cast<int64_t>(c.to * 0.9));
        EXPECT_NEAR(frequency(middle, c.to), 1000.0, 1.5);
        EXPECT_NEAR(rms(middle) / (kAmplitude / std::sqrt(2.0)), 1.0, 0.01);
    }
}

TEST(Resample, RoundTripReturnsTheInput)
{
    // 22050 -> 44100 -> 22050: a 2 kHz tone lies in both filters' passband; what the
    // two passes leave is their ripple and the 32-bit float arithmetic, well under
    // -50 dB of the signal.
    const std::vector<int32_t> in = sine(22050, 2000, 22050);
    const std::vector<int32_t> up = convert(in, 22050, 44100);
    const std::vector<int32_t> back = convert(up, 44100, 22050);
    ASSERT_EQ(back.size(), in.size());
    const auto a = channel(in, 1, 0, 2000, 20000), b = channel(back, 1, 0, 2000, 20000);
    std::vector<double> diff(a.size());
    for (size_t i = 0; i < a.size(); ++i) diff[i] = a[i] - b[i];
    EXPECT_LT(20 * std::log10(rms(diff) / rms(a)), -50.0);
}

TEST(Resample, DownsamplingRemovesWhatTheNewRateCannotHold)
{
    // 6 kHz cannot exist at 8000 Hz; without the widened filter it would fold to 2 kHz
    // at full level. The Kaiser window (beta 6.8) keeps it some 60 dB down.
    const std::vector<int32_t> out = convert(sine(44100, 6000, 44100), 44100, 8000);
    const auto middle = channel(out, 1, 0, 800, 7200);
    EXPECT_LT(20 * std::log10(rms(middle) / (kAmplitude / std::sqrt(2.0))), -50.0);
}

TEST(Resample, ChannelsMapAcrossTheRateChange)
{
    // Stereo (left a sine, right silent) into mono: the average by default, the left
    // side when monoSource is 1; mono into stereo: both sides equal.
    std::vector<int32_t> stereo = sine(22050, 1000, 22050, 2);
    for (size_t i = 1; i < stereo.size(); i += 2) stereo[i] = 0;
    const double level = kAmplitude / std::sqrt(2.0);
    const auto average = convert(stereo, 22050, 44100, 2, 1);
    ASSERT_EQ(average.size(), 44100u);
    EXPECT_NEAR(rms(channel(average, 1, 0, 4410, 39690)) / level, 0.5, 0.01);
    const auto left = convert(stereo, 22050, 44100, 2, 1, 1);
    EXPECT_NEAR(rms(channel(left, 1, 0, 4410, 39690)) / level, 1.0, 0.01);

    const auto wide = convert(sine(22050, 1000, 22050), 22050, 16000, 1, 2);
    ASSERT_EQ(wide.size(), 2 * 16000u);
    for (size_t f = 0; f < 16000; ++f) ASSERT_EQ(wide[2 * f], wide[2 * f + 1]);
    const SoundFormat four = pcm32(22050, 4), two = pcm32(44100, 2);
    AudioObject* source = AudioObjectNewMemoryReader(&four, nullptr, 10);
    AudioObject* sink = AudioObjectNewMemoryWriter(&two, nullptr, 0);
    EXPECT_EQ(resample(source, sink, 1.0, 1.0, 44100, 1.0, nullptr), 4);
    AudioObjectFree(source);
    AudioObjectFree(sink);
}

TEST(Resample, StreamingInOddPiecesMatchesTheWholeStream)
{
    // The same stereo stream fed in uneven pieces into small output buffers must give
    // exactly the whole-stream result, and never write past the room it was given.
    const std::vector<int32_t> in = sine(11025, 700, 5000, 2);
    const std::vector<int32_t> whole = convert(in, 11025, 44100, 2, 2);

    ResampleState* state = nullptr;
    ASSERT_EQ(resampleStateNew(11025, 44100, 2, 1.0, 1.0, 1.0, &state), 0);
    std::vector<int32_t> out;
    constexpr int32_t kGuard = 0x5A5A5A5A;
    size_t at = 0;
    const size_t pieces[] = {2, 998, 64, 3000, 10, 6000};
    for (size_t p = 0; at < in.size(); ++p) {
        const int64_t n = static_cast<int64_t>(std::min(pieces[p % 6], in.size() - at));
        int64_t offset = 0;
        while (offset < n) {
            std::vector<int32_t> room(26 + 8, kGuard); // 13 frames, then a guard zone
            int64_t used = 0, made = 0;
            ASSERT_EQ(resampleProcess(state, in.data() + at + offset, n - offset, &used, room.data(), 26, &made), 0);
            ASSERT_LE(made, 26);
            for (size_t g = 26; g < room.size(); ++g) ASSERT_EQ(room[g], kGuard);
            out.insert(out.end(), room.begin(), room.begin() + made);
            offset += used;
        }
        at += static_cast<size_t>(n);
    }
    for (;;) {
        int32_t room[64];
        int64_t made = 0;
        ASSERT_EQ(resampleFlush(state, room, 64, &made), 0);
        if (made == 0) break;
        out.insert(out.end(), room, room + made);
    }
    resampleStateFree(state);
    EXPECT_EQ(out, whole);
}

TEST(Resample, OutputBoundCoversAnyFeed)
{
    ResampleState* state = nullptr;
    ASSERT_EQ(resampleStateNew(8000, 48000, 1, 1.0, 1.0, 1.0, &state), 0);
    const std::vector<int32_t> in = sine(8000, 500, 777);
    const int64_t bound = resampleOutputBound(state, 777);
    std::vector<int32_t> out(static_cast<size_t>(bound));
    int64_t used = 0, made = 0, flushed = 0;
    ASSERT_EQ(resampleProcess(state, in.data(), 777, &used, out.data(), bound, &made), 0);
    EXPECT_EQ(used, 777); // the bound left room for all of it
    ASSERT_EQ(resampleFlush(state, out.data() + made, bound - made, &flushed), 0);
    EXPECT_EQ(made + flushed, 777 * 6);
    resampleStateFree(state);
}

TEST(Resample, RefusesRatesAndFactorsOutOfRange)
{
    ResampleState* state = nullptr;
    // A zero or non-finite rate would make the output step zero and never end.
    for (double bad : {0.0, -8000.0, std::nan(""), HUGE_VAL, 1e9})
        EXPECT_EQ(resampleStateNew(bad, 44100, 1, 1.0, 1.0, 1.0, &state), 15);
    EXPECT_EQ(resampleStateNew(8000, 44100, 1, 0.0, 1.0, 1.0, &state), 15);
    EXPECT_EQ(resampleStateNew(8000, 44100, 1, 1.0, 1.5, 1.0, &state), 15);
    EXPECT_EQ(state, nullptr);
}

TEST(Resample, CopyBetweenRatesWritesAFileOfTheNewRate)
{
    // The copy operations take the resampler when rates differ, even when the channel
    // count changes too; a range copy converts only its frames.
    TempDir dir;
    const std::string in = dir.file("22050-2-16.wav"), out = dir.file("44100-1-16.wav");
    ASSERT_EQ(audiotest::writeFile(in, kFileTypeWav, SoundFormat{22050, 2, kStyleSigned, 2},
                                   audiotest::truncateTo(sine(22050, 440, 22050, 2), 2)),
              0);
    AudioObject* source = AudioObjectOpen(in.c_str());
    const SoundFormat mono{44100, 2, kStyleSigned, 1};
    AudioObject* destination = AudioObjectCreate(&mono, out.c_str(), kFileTypeWav);
    ASSERT_EQ(AudioObjectCopyRange(source, destination, 11025, 22049), 0);
    EXPECT_EQ(AudioObjectFree(destination), 0);
    AudioObjectFree(source);

    AudioObject* reread = AudioObjectOpen(out.c_str());
    ASSERT_EQ(AudioObjectGetError(reread), 0);
    EXPECT_EQ(AudioObjectGetFrameCount(reread), 22050);
    const auto samples = audiotest::readAll(reread);
    EXPECT_NEAR(frequency(channel(samples, 1, 0, 2000, 20000), 44100), 440.0, 1.5);
    AudioObjectFree(reread);
}

} // namespace
