// The voice boost chain, fed the test speech of dspTestSupport.h (or plain tones)
// block by block as playback feeds it.

#include "audioTranslate/playbackDriver.h"
#include "support/dspTestSupport.h"
#include "record/voiceBoostChain.h"

#include <gtest/gtest.h>

#include <functional>

using namespace dsptest;

namespace {

/// Runs `in` through `chain` in blocks of `block` samples with `capacity` samples of
/// room per call, then drains it; returns everything delivered. `between(i)` runs
/// before block i.
std::vector<int32_t> runChain(CVoiceBoostChain& chain, std::vector<int32_t> in, float rate, int channels,
                              int64_t block = 2048, int64_t capacity = 65536,
                              const std::function<void(int64_t)>& between = nullptr)
{
    Object source = reader(in, rate, channels);
    std::vector<int32_t> out, buffer(static_cast<size_t>(std::max(block, capacity)));
    for (int64_t done = 0, i = 0; done < static_cast<int64_t>(in.size()); done += block, ++i) {
        if (between) between(i);
        const int64_t n = std::min<int64_t>(block, static_cast<int64_t>(in.size()) - done);
        std::copy_n(in.begin() + done, n, buffer.begin());
        int64_t got = 0;
        EXPECT_EQ(chain.process(source.get(), buffer.data(), n, capacity, &got), 0);
        EXPECT_LE(got, capacity);
        out.insert(out.end(), buffer.begin(), buffer.begin() + got);
    }
    for (;;) {
        int64_t got = 0;
        EXPECT_EQ(chain.drain(source.get(), buffer.data(), capacity, &got), 0);
        if (got == 0) break;
        out.insert(out.end(), buffer.begin(), buffer.begin() + got);
    }
    return out;
}

CVoiceBoost enabled(int placement = CVoiceBoost::kFar, int speed = CVoiceBoost::kNormal)
{
    CVoiceBoost settings;
    settings.applyMicrophonePreset(placement);
    settings.enabled = 1;
    settings.speedMode = speed;
    return settings;
}

/// A chain delivering at `rate` in `channels` channels.
struct Chain {
    CSharedVoiceBoost shared;
    CVoiceBoostChain chain;
    Chain(const CVoiceBoost& settings, float rate, int channels) : shared(settings), chain(shared)
    {
        chain.setReferenceRate(rate);
        chain.setOutputChannels(channels);
    }
};

std::vector<int32_t> scaled(std::vector<int32_t> samples, double gain)
{
    for (int32_t& s : samples) s = static_cast<int32_t>(s * gain);
    return samples;
}

// One syllable of the test speech is 125 ms of voice then 125 ms of silence; these
// windows skip its first 30 ms, where the envelopes settle.
double voicedRms(const std::vector<int32_t>& out, float rate, int channels = 1)
{
    double sum = 0;
    for (int s = 4; s < 8; ++s) {
        const auto from = static_cast<int64_t>((s * 0.25 + 0.03) * rate);
        sum += rms(out, channels, 0, from, from + static_cast<int64_t>(0.09 * rate));
    }
    return sum / 4;
}

double silentRms(const std::vector<int32_t>& out, float rate)
{
    double sum = 0;
    for (int s = 4; s < 8; ++s) {
        const auto from = static_cast<int64_t>((s * 0.25 + 0.155) * rate);
        sum += rms(out, 1, 0, from, from + static_cast<int64_t>(0.09 * rate));
    }
    return sum / 4;
}

} // namespace

TEST(VoiceBoostChain, PassesABlockThroughUnchangedWhenOffAtTheReferenceRate)
{
    CVoiceBoost off;
    Chain c(off, 22050, 2);
    std::vector<int32_t> in = testSpeech(22050, 0.2, 2);
    const std::vector<int32_t> original = in;
    Object source = reader(in, 22050, 2);
    int64_t got = 0;
    ASSERT_EQ(c.chain.process(source.get(), in.data(), static_cast<int64_t>(in.size()),
                              static_cast<int64_t>(in.size()), &got),
              0);
    EXPECT_EQ(got, static_cast<int64_t>(in.size()));
    EXPECT_EQ(in, original); // not even quantized to 16 bits
}

TEST(VoiceBoostChain, LevelsSpeechAboveTheGateAndPushesTheRestDown)
{
    // The AGC follows a voice whose level lies above its threshold (about 13 dB below
    // the test speech with the default settings): 8 dB apart at the input, alike at
    // the output. Speech 30 dB down stays under the gate and is not raised, and the
    // gaps between syllables fall far below the voice.
    const float rate = 22050;
    const std::vector<int32_t> speech = testSpeech(rate, 2.0, 1);
    const auto level = [&](double gain, double* gaps) {
        Chain c(enabled(), rate, 1);
        const std::vector<int32_t> out = runChain(c.chain, scaled(speech, gain), rate, 1);
        EXPECT_EQ(out.size(), speech.size()); // nothing held back once drained
        if (gaps) *gaps = silentRms(out, rate);
        return voicedRms(out, rate);
    };
    double gaps = 0;
    const double loud = level(1.0, &gaps), softer = level(0.4, nullptr), quiet = level(0.0316, nullptr);
    EXPECT_GT(loud, 0.05);
    EXPECT_NEAR(20 * std::log10(loud / softer), 0.0, 2.0);
    EXPECT_GT(20 * std::log10(loud / quiet), 15.0);
    EXPECT_LT(gaps, 0.01 * loud);
}

TEST(VoiceBoostChain, MixesTheBassBandInOnlyForTheCloseMicrophone)
{
    // The far preset leaves the bass band out and cuts rumble: the 200 Hz partial
    // loses ground against the 1300 Hz one. The close preset mixes the levelled bass
    // band in: the 200 Hz partial gains.
    const float rate = 22050;
    const std::vector<int32_t> speech = testSpeech(rate, 2.0, 1);
    const auto bassOverMid = [&](int placement) {
        Chain c(enabled(placement), rate, 1);
        const std::vector<int32_t> out = runChain(c.chain, speech, rate, 1);
        const auto from = static_cast<int64_t>(1.03 * rate), to = static_cast<int64_t>(1.12 * rate);
        return toneLevel(out, 1, 0, from, to, 200, rate) / toneLevel(out, 1, 0, from, to, 1300, rate);
    };
    const double input = 0.3 / 0.15;
    const double far = bassOverMid(CVoiceBoost::kFar), close = bassOverMid(CVoiceBoost::kClose);
    EXPECT_LT(far, input);
    EXPECT_GT(close, 1.5 * far);
}

TEST(VoiceBoostChain, SlowAndFastKeepPitchAndScaleTheLengthByTheHops)
{
    // One second of a tone per channel (500 Hz left, 1500 Hz right, so crossed or
    // interleaved channels would show). The scalers give I output samples per D
    // input samples: 255/131 for 1.95, 141/256 for 0.55. A mono stream goes through
    // one scaler: split like stereo its tone would come out an octave off.
    const float rate = 22050;
    struct Case {
        int speed, channels;
        double ratio;
    };
    for (const Case& c : {Case{CVoiceBoost::kSlow, 2, 255.0 / 131}, Case{CVoiceBoost::kFast, 2, 141.0 / 256},
                          Case{CVoiceBoost::kSlow, 1, 255.0 / 131}}) {
        CVoiceBoost settings;
        settings.speedMode = c.speed;
        Chain chain(settings, rate, c.channels);
        std::vector<int32_t> in = sine(500, 0.3, rate, 22050, c.channels);
        if (c.channels == 2) {
            const std::vector<int32_t> right = sine(1500, 0.3, rate, 22050);
            for (size_t f = 0; f < right.size(); ++f) in[2 * f + 1] = right[f];
        }
        const std::vector<int32_t> out = runChain(chain.chain, in, rate, c.channels);
        const auto frames = static_cast<int64_t>(out.size()) / c.channels;
        EXPECT_NEAR(static_cast<double>(frames), 22050 * c.ratio, 1.0) << c.speed << " " << c.channels;
        const int64_t mid = frames / 2;
        EXPECT_NEAR(crossingHz(out, c.channels, 0, mid - 2000, mid + 2000, rate), 500, 5);
        if (c.channels == 2) {
            EXPECT_NEAR(crossingHz(out, 2, 1, mid - 2000, mid + 2000, rate), 1500, 5);
        }
    }
}

TEST(VoiceBoostChain, DeliversAtTheReferenceRateAndOutputChannels)
{
    struct Case {
        float rate;
        int channels;
        float reference;
        int outChannels;
    };
    for (const Case& c : {Case{8000, 1, 22050, 2}, Case{44100, 2, 22050, 1}, Case{22050, 1, 22050, 2}}) {
        CVoiceBoost off; // only the rate and the layout change
        Chain chain(off, c.reference, c.outChannels);
        const std::vector<int32_t> out = runChain(chain.chain, sine(440, 0.4, c.rate, static_cast<int64_t>(c.rate), c.channels),
                                                  c.rate, c.channels);
        const auto frames = static_cast<int64_t>(out.size()) / c.outChannels;
        EXPECT_NEAR(static_cast<double>(frames), c.reference, 0.01 * c.reference) << c.rate;
        EXPECT_NEAR(crossingHz(out, c.outChannels, c.outChannels - 1, 1000, frames - 1000, c.reference), 440, 2);
        EXPECT_NEAR(rms(out, c.outChannels, 0, 1000, frames - 1000), 0.4 / std::sqrt(2.0), 0.01);
        for (int32_t s : out) ASSERT_EQ(s & 0xFFFF, 0); // 16-bit samples
    }
}

TEST(VoiceBoostChain, NeverWritesPastTheRoomItIsGivenAndCarriesTheRestOver)
{
    // 8000 Hz played slowly at 44100 Hz: about 10.7 times as many samples come out
    // as go in, more than the caller has room for in one call.
    const float rate = 8000;
    const std::vector<int32_t> speech = testSpeech(rate, 1.0, 1);
    const auto run = [&](int64_t capacity) {
        Chain c(enabled(CVoiceBoost::kFar, CVoiceBoost::kSlow), 44100, 1);
        return runChain(c.chain, speech, rate, 1, 1024, capacity);
    };
    const std::vector<int32_t> roomy = run(1 << 20), tight = run(5 * 1024);
    EXPECT_EQ(tight, roomy); // the same samples, in the same order

    // The guard beyond the room stays untouched.
    Chain c(enabled(CVoiceBoost::kFar, CVoiceBoost::kSlow), 44100, 1);
    std::vector<int32_t> block(speech.begin(), speech.begin() + 1024);
    block.resize(1024 * 6, 0x5A5A5A5A);
    std::vector<int32_t> in(block.begin(), block.begin() + 1024);
    Object source = reader(in, rate, 1);
    int64_t got = 0;
    ASSERT_EQ(c.chain.process(source.get(), block.data(), 1024, 5 * 1024, &got), 0);
    EXPECT_LE(got, 5 * 1024);
    EXPECT_EQ(block[5 * 1024], 0x5A5A5A5A);
    EXPECT_GE(c.chain.outputBound(1024, rate, 1), 10 * 1024);
    // Playback reserves room for the slowest speed even while it plays plainly, since
    // the user may slow it down at any moment.
    Chain plain(CVoiceBoost(), 44100, 1), slow(enabled(CVoiceBoost::kFar, CVoiceBoost::kSlow), 44100, 1);
    EXPECT_GE(plain.chain.outputBoundAnySpeed(1024, rate, 1), slow.chain.outputBound(1024, rate, 1));

    // A caller whose room always falls short would drift ever further behind: past a
    // minute of waiting output the chain says so instead.
    int result = 0;
    int64_t fed = 0;
    std::vector<int32_t> speechBlock(speech.begin(), speech.begin() + 1024);
    while (result == 0 && fed < 40 * 8000) {
        block.assign(speechBlock.begin(), speechBlock.end());
        result = c.chain.process(source.get(), block.data(), 1024, 1024, &got);
        fed += 1024;
    }
    EXPECT_EQ(result, QV_OUT_OF_RANGE);
    EXPECT_GT(fed, 30 * 8000); // not before a minute of output (60 x 44100 / 9.7 per input sample)
}

TEST(VoiceBoostChain, TakesSettingChangesAtBlockBoundariesWithoutLosingSamples)
{
    // The low-pass drops to 1000 Hz and the microphone preset switches half way:
    // the 2500 Hz partial falls, and not a sample is lost or added.
    const float rate = 22050;
    const std::vector<int32_t> speech = testSpeech(rate, 2.0, 1);
    Chain c(enabled(), rate, 1);
    const std::vector<int32_t> out = runChain(c.chain, speech, rate, 1, 2048, 65536, [&](int64_t block) {
        if (block != 10) return;
        CVoiceBoost changed = enabled(CVoiceBoost::kClose);
        changed.lowPassLoBitrate = 1000;
        c.shared.store(changed);
    });
    EXPECT_EQ(out.size(), speech.size());
    const auto level = [&](double start) {
        const auto from = static_cast<int64_t>(start * rate);
        return toneLevel(out, 1, 0, from, from + static_cast<int64_t>(0.09 * rate), 2500, rate) /
               toneLevel(out, 1, 0, from, from + static_cast<int64_t>(0.09 * rate), 1300, rate);
    };
    EXPECT_LT(level(1.53), 0.5 * level(0.53));
}

TEST(VoiceBoostChain, RefusesStreamsWiderThanItsLevelTable)
{
    Chain c(enabled(), 22050, 2);
    std::vector<int32_t> in(70, 0);
    const SoundFormat seven{22050, 4, kStyleSigned, 7};
    Object source(AudioObjectNewMemoryReader(&seven, in.data(), 10));
    int64_t got = 0;
    EXPECT_EQ(c.chain.process(source.get(), in.data(), 70, 70, &got), QV_UNSUPPORTED_FORMAT);
    EXPECT_EQ(got, 0);
}

TEST(VoiceBoostChain, PlaybackHookRunsTheChainItIsGiven)
{
    std::vector<int32_t> in = testSpeech(22050, 0.1, 1);
    const std::vector<int32_t> original = in;
    Object source = reader(in, 22050, 1);
    PlaybackHookResult result{static_cast<int64_t>(in.size()), static_cast<int64_t>(in.size())};
    ASSERT_EQ(voiceBoostPlaybackHook(nullptr, source.get(), in.data(), result.count, &result), 0);
    EXPECT_EQ(in, original); // no chain: the samples pass

    Chain c(enabled(), 22050, 1);
    result = {static_cast<int64_t>(in.size()), static_cast<int64_t>(in.size())};
    ASSERT_EQ(voiceBoostPlaybackHook(&c.chain, source.get(), in.data(), result.count, &result), 0);
    EXPECT_NE(in, original);
    EXPECT_LE(result.count, static_cast<int64_t>(in.size()));
}
