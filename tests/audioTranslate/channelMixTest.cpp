// The one stereo-to-mono rule, and the conversions that follow it.

#include "audioTestUtil.h"
#include "audioTranslate/channelMix.h"
#include "audioTranslate/resample.h"
#include "audioTranslate/sndxioApi.h"

#include <gtest/gtest.h>

#include <vector>

using namespace audiotest;

namespace {

constexpr int32_t s16(int v) { return static_cast<int32_t>(static_cast<uint32_t>(v) << 16); }

TEST(ChannelMix, TheAverageOfTheUpperHalvesRoundsDownAndNeverClips)
{
    struct Case {
        int32_t left, right;
        int monoSource;
        int32_t mono;
    } cases[] = {
        {s16(1), s16(2), 0, s16(1)},                      // 3 / 2 rounds down
        {s16(-1), s16(-2), 0, s16(-2)},                   // towards minus infinity, not zero
        {s16(-1), s16(0), 0, s16(-1)},
        {s16(32767), s16(32767), 0, s16(32767)},          // the sum passes 16 bits: no wrap
        {s16(-32768), s16(-32768), 0, s16(-32768)},
        {s16(32767), s16(-32768), 0, s16(-1)},
        {s16(1) | 0xFFFF, s16(0) | 0xFFFF, 0, s16(0)},    // the low halves take no part
        {s16(100) | 0x8000, s16(-7), 1, s16(100)},        // left alone, low half cleared
        {s16(100), s16(-7) | 0x1234, 2, s16(-7)},         // right alone
        {s16(6), s16(8), 3, s16(7)},                      // any other choice averages
    };
    for (const Case& c : cases) {
        EXPECT_EQ(stereoToMonoSample(c.left, c.right, c.monoSource), c.mono)
            << std::hex << c.left << " " << c.right << " " << c.monoSource;
        const int32_t frame[2] = {c.left, c.right};
        int32_t block = 0;
        stereoToMonoFrames(frame, 1, c.monoSource, &block);
        EXPECT_EQ(block, c.mono);
    }
}

TEST(ChannelMix, TheResamplerMixesAsAPlainCopyDoes)
{
    // Full 32-bit samples, so that a mix of whole values would differ in its low bits
    // and in the rounding of odd sums.
    const int64_t frames = 4000;
    std::vector<int32_t> stereo(static_cast<size_t>(2 * frames));
    uint32_t x = 7;
    for (auto& s : stereo) s = static_cast<int32_t>(x = x * 1664525u + 1013904223u) / 4;
    const SoundFormat stereoFormat{8000.0f, 4, kStyleSigned, 2}, monoFormat{8000.0f, 4, kStyleSigned, 1};

    auto mix = [&](bool resampled) {
        AudioObject* source = AudioObjectNewMemoryReader(&stereoFormat, stereo.data(), frames);
        AudioObject* mono = AudioObjectNewMemoryWriter(&monoFormat, nullptr, frames + 100);
        int err = resampled ? resample(source, mono, 1.0, 1.0, 8000.0, 1.0, nullptr) : AudioObjectStereoToMono(source, mono);
        EXPECT_TRUE(err == 0 || err == QV_END_OF_FILE) << err;
        const auto* out = static_cast<const int32_t*>(AudioObjectGetBuffer(mono));
        std::vector<int32_t> samples(out, out + AudioObjectGetSampleCount(mono));
        AudioObjectFree(source);
        AudioObjectFree(mono);
        return samples;
    };
    const std::vector<int32_t> copied = mix(false), resampled = mix(true);
    ASSERT_EQ(copied.size(), static_cast<size_t>(frames));
    for (int64_t f = 0; f < frames; f += 37)
        ASSERT_EQ(copied[static_cast<size_t>(f)], stereoToMonoSample(stereo[2 * f], stereo[2 * f + 1], 0)) << f;
    EXPECT_EQ(resampled, copied);
}

} // namespace
