// MP3 written through AudioObjects and the encoder's operations. Files are checked
// with mpg123 (an independent decoder): rate, channels, length and the tone they
// carry, a 440 Hz sine at half full scale.

#include "audioTranslate/mp3Encoder.h"

#include "audioTestUtil.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

namespace {

// Builds `frames` interleaved frames of a 440 Hz sine at half of the int32 maximum, with every
// channel of a frame equal; frame f holds sin(2π·440·f/rate), so at 8000 Hz one cycle spans about
// 18.2 frames.
std::vector<int32_t> tone(int rate, int channels, int frames)
{
    // The size_t cast comes before the multiply, so frames × channels is computed in size_t rather
    // than int.
    std::vector<int32_t> out(static_cast<size_t>(frames) * channels);
    for (int f = 0; f < frames; ++f)
        for (int c = 0; c < channels; ++c)
            out[static_cast<size_t>(f) * channels + c] =
                static_cast<int32_t>(std::lrint(0.5 * 2147483647.0 * std::sin(2 * std::numbers::pi * 440.0 * f / rate)));
    return out;
}

bool contains(const std::vector<unsigned char>& bytes, const std::string& text)
{
    // Matches the text anywhere in the file, audio frames included, so a chance run of those bytes
    // in coded data also counts as found.
    return std::search(bytes.begin(), bytes.end(), text.begin(), text.end()) != bytes.end();
}

/// Cycles per second of the first channel, past the first 10 %: upward crossings
/// counted with a hysteresis of 1/20 of full scale, so that coding noise near zero
/// adds none.
double frequency(const std::vector<int32_t>& s, int channels, double rate)
{
    const size_t frames = s.size() / channels;
    // The hysteresis threshold: 2147483647 / 20 = 107374182, about 5 % of full scale on either
    // side of zero.
    const int32_t band = 2147483647 / 20;
    // cycles starts at -1 so that the first upward crossing only marks the start; each later
    // crossing closes one whole cycle between first and last.
    int64_t first = -1, last = -1, cycles = -1;
    bool low = false;
    // Only the middle 80 % is scanned. For 22050 frames that is frames 2205 up to 19845, which
    // keeps the encoder's delay and the stream's ends out of the count.
    for (size_t f = frames / 10; f < frames * 9 / 10; ++f) {
        const int32_t v = s[f * channels];
        // low latches once a sample falls below -band and stays set until a later sample rises
        // above +band, so wobbling near zero cannot count twice.
        if (v < -band) low = true;
        if (low && v > band) {
            low = false;
            if (first < 0) first = static_cast<int64_t>(f);
            last = static_cast<int64_t>(f);
            ++cycles;
        }
    }
    // For example, 100 cycles over 5011 frames at 22050 Hz gives 100 × 22050 / 5011 ≈ 440.0. Fewer
    // than two crossings return 0, which fails the 440 ± 2 check.
    return cycles > 0 ? cycles * rate / static_cast<double>(last - first) : 0.0;
}

TEST(Mp3Writer, FilesDecodeWithMpg123AtTheirRateChannelsAndLength)
{
    if (!audiotest::haveProgram("mpg123")) GTEST_SKIP() << "mpg123 not installed";
    struct Case {
        int rate, channels, bitRate; // 0: the default 48000
    };
    // Mono at 22050 with the default bit rate, stereo at 44100 at 128000, and mono at 8000 at
    // 16000.
    for (const Case c : {Case{22050, 1, 0}, Case{44100, 2, 128000}, Case{8000, 1, 16000}}) {
        SCOPED_TRACE(testing::Message() << c.rate << "-" << c.channels);
        TempDir dir;
        const std::string mp3 = dir.file("out.mp3"), wav = dir.file("back.wav");
        // The fields are rate, sample size in bytes (2 here), style and channel count.
        const SoundFormat format{static_cast<float>(c.rate), 2, kStyleSigned, c.channels};
        AudioObject* out = AudioObjectCreate(&format, mp3.c_str(), kFileTypeMp3);
        ASSERT_EQ(AudioObjectGetError(out), 0);
        // A zero bitRate leaves the user value unset, so the writer keeps its default.
        if (c.bitRate) AudioObjectSetUserValue(out, c.bitRate);
        const std::vector<int32_t> samples = tone(c.rate, c.channels, c.rate); // one second
        // Written in uneven pieces, as a recorder would.
        for (size_t at = 0; at < samples.size();) {
            // Each piece is 777 frames, times the channel count, so pieces end on frame
            // boundaries. For mono at 22050 that makes 28 pieces of 777 (21756 samples) and a last
            // piece of 294.
            const size_t n = std::min<size_t>(static_cast<size_t>(c.channels) * 777, samples.size() - at);
            ASSERT_EQ(AudioObjectWriteSamples(out, samples.data() + at, static_cast<int64_t>(n), nullptr), 0);
            at += n;
        }
        // Freeing the object finishes the file, so its status is checked before the bytes are read
        // back.
        ASSERT_EQ(AudioObjectFree(out), 0);

        // Constant bit rate: no Xing/Info frame, no ID3 tag.
        const std::vector<unsigned char> bytes = readBytes(mp3);
        // The whole file is scanned, so each marker must be absent from the audio frames as well
        // as from any header or trailer.
        for (const char* marker : {"Xing", "Info", "ID3", "TAG"}) EXPECT_FALSE(contains(bytes, marker)) << marker;
        AudioObject* reread = AudioObjectOpen(mp3.c_str());
        ASSERT_EQ(AudioObjectGetError(reread), 0);
        int32_t bitRate = 0;
        // On a reopened MP3 the user value reports the stream's bit rate, which is compared with
        // what was set or with the default.
        AudioObjectGetUserValue(reread, &bitRate);
        EXPECT_EQ(bitRate, c.bitRate ? c.bitRate : 48000);
        AudioObjectFree(reread);

        // mpg123 decodes the MP3 to a WAV file (-w), quietly (-q). The exit status must be 0.
        ASSERT_EQ(audiotest::run("mpg123 -q -w " + wav + " " + mp3), 0);
        AudioObject* decoded = AudioObjectOpen(wav.c_str());
        ASSERT_EQ(AudioObjectGetError(decoded), 0);
        EXPECT_EQ(AudioObjectGetRate(decoded), c.rate);
        EXPECT_EQ(AudioObjectGetChannels(decoded), c.channels);
        // The decoder also returns the encoder's delay and the last frame's padding:
        // at most about two frames (1152 samples each for MPEG-1) more.
        const int64_t frames = AudioObjectGetFrameCount(decoded);
        // Nothing that was written may be lost: the decoded length is at least the one second of
        // input.
        EXPECT_GE(frames, c.rate);
        // For example, at 44100 Hz the decoded length must fall between 44100 and 47556 frames.
        EXPECT_LE(frames, c.rate + 3 * 1152);
        EXPECT_NEAR(frequency(audiotest::readAll(decoded), c.channels, c.rate), 440.0, 2.0);
        AudioObjectFree(decoded);
    }
}

TEST(Mp3Writer, ATakeAppendedToAnMp3FileFollowsItsFramesUntouched)
{
    TempDir dir;
    // The name does not end in .mp3. Plain AudioObjectOpen still reads the file as MP3 below, so
    // the type is not taken from the extension.
    const std::string mp3 = dir.file("conference.tf3");
    const SoundFormat format{22050.0f, 2, kStyleSigned, 1};
    // The first file holds this one second split in two halves around a flush. The appended take
    // later writes the whole second again.
    const std::vector<int32_t> second = tone(22050, 1, 22050);
    AudioObject* out = AudioObjectCreate(&format, mp3.c_str(), kFileTypeMp3);
    AudioObjectSetUserValue(out, 32000);
    ASSERT_EQ(AudioObjectWriteSamples(out, second.data(), 11025, nullptr), 0);
    // A recorder's disk update: flush, then carry on from where the take stands.
    ASSERT_EQ(AudioObjectFlush(out, true), 0);
    // Seeking to the frame the writer already stands at must succeed after a flush, so the second
    // half continues the same stream.
    ASSERT_EQ(AudioObjectSeekFrame(out, AudioObjectTellFrame(out)), 0);
    ASSERT_EQ(AudioObjectWriteSamples(out, second.data() + 11025, 11025, nullptr), 0);
    ASSERT_EQ(AudioObjectFree(out), 0);
    // The bytes of the first stream, used later to check that the append leaves them unchanged.
    const std::vector<unsigned char> first = readBytes(mp3);
    AudioObject* reread = AudioObjectOpen(mp3.c_str());
    // The decoded length of the first stream, encoder delay and padding included. This is where
    // the appended take must begin.
    const int64_t firstFrames = AudioObjectGetFrameCount(reread);
    AudioObjectFree(reread);

    AudioObject* take = AudioObjectOpenAppend(mp3.c_str());
    ASSERT_EQ(AudioObjectGetError(take), 0);
    // For mono, the sample count equals the frame count reported by the reader.
    EXPECT_EQ(AudioObjectGetSampleCount(take), firstFrames);
    EXPECT_NE(AudioObjectSeekFrame(take, 0), 0); // never over the frames there
    // Seeking to exactly the end of the existing frames is allowed, unlike seeking anywhere into
    // them.
    EXPECT_EQ(AudioObjectSeekFrame(take, firstFrames), 0);
    ASSERT_EQ(AudioObjectWriteSamples(take, second.data(), 22050, nullptr), 0);
    ASSERT_EQ(AudioObjectFree(take), 0);

    const std::vector<unsigned char> both = readBytes(mp3);
    ASSERT_GT(both.size(), first.size());
    // The old bytes must remain a byte-for-byte prefix of the new file.
    EXPECT_TRUE(std::equal(first.begin(), first.end(), both.begin()));
    AudioObject* whole = AudioObjectOpen(mp3.c_str());
    ASSERT_EQ(AudioObjectGetError(whole), 0);
    int32_t bitRate = 0;
    AudioObjectGetUserValue(whole, &bitRate);
    EXPECT_EQ(bitRate, 32000); // the take keeps the file's bit rate
    // Each stream carries the encoder's delay and padding: at most about three frames.
    EXPECT_GE(AudioObjectGetFrameCount(whole), firstFrames + 22050);
    EXPECT_LE(AudioObjectGetFrameCount(whole), firstFrames + 22050 + 3 * 1152);
    // Both takes carry the tone (the join itself holds the second stream's delay).
    const std::vector<int32_t> all = audiotest::readAll(whole);
    // The first take alone: decoded frames 0 up to firstFrames.
    EXPECT_NEAR(frequency({all.begin(), all.begin() + firstFrames}, 1, 22050), 440.0, 2.0);
    // The second take is measured from 2 × 1152 frames past the join, which steps over its own
    // start-up delay.
    EXPECT_NEAR(frequency({all.begin() + firstFrames + 2 * 1152, all.end()}, 1, 22050), 440.0, 2.0);
    AudioObjectFree(whole);
}

TEST(Mp3Writer, RefusesRatesAndBitRatesTheEncoderHasNot)
{
    TempDir dir;
    const std::string path = dir.file("bad.mp3");
    // 96000 Hz, which the encoder does not offer. Create reports error 9.
    const SoundFormat odd{96000, 2, kStyleSigned, 1};
    AudioObject* out = AudioObjectCreate(&odd, path.c_str(), kFileTypeMp3);
    EXPECT_EQ(AudioObjectGetError(out), 9);
    AudioObjectFree(out);

    const SoundFormat fine{44100, 2, kStyleSigned, 1};
    out = AudioObjectCreate(&fine, path.c_str(), kFileTypeMp3);
    ASSERT_EQ(AudioObjectGetError(out), 0);
    AudioObjectSetUserValue(out, 50000); // between 48 and 56 kbit/s
    const std::vector<int32_t> samples = tone(44100, 1, 100);
    int64_t written = -1;
    // The bit rate is not refused when it is set. The first write fails with code 15 and reports
    // zero samples written.
    EXPECT_EQ(AudioObjectWriteSamples(out, samples.data(), 100, &written), 15);
    EXPECT_EQ(written, 0);
    AudioObjectFree(out);
}

TEST(Mp3Encoder, OutputFormatsFollowTheMpegVersionAndDownmix)
{
    struct Case {
        // count is the number of output formats offered, and lowest and highest are the bit rates
        // of entries 0 and 13.
        int rate, channels, downmix, count, lowest, highest;
    };
    // With downmix allowed, stereo at 11025 lists 28 formats: 14 stereo ones, then 14 mono ones,
    // as the channel check in the loop requires.
    for (const Case c : {Case{44100, 2, 0, 14, 32000, 320000}, Case{22050, 1, 0, 14, 8000, 160000},
                         Case{11025, 2, 1, 28, 8000, 160000}}) {
        SCOPED_TRACE(c.rate);
        Mp3EncoderContext* h = mp3EncOpen(c.rate, c.channels, 0);
        ASSERT_NE(h, nullptr);
        Mp3EncConfig* config = mp3EncGetConfiguration(h);
        config->allowDownmix = c.downmix;
        // mp3EncSetConfiguration returns nonzero when it accepts the settings and 0 when it
        // refuses them, as the later checks show.
        ASSERT_NE(mp3EncSetConfiguration(h, config), 0);
        const Mp3EncFormatList* list = mp3EncGetOutputFormats(h);
        ASSERT_EQ(list->count, c.count);
        EXPECT_EQ(list->entries[0].bitRate, c.lowest);
        EXPECT_EQ(list->entries[13].bitRate, c.highest);
        for (int i = 0; i < list->count; ++i) {
            EXPECT_EQ(list->entries[i].sampleRate, c.rate);
            EXPECT_EQ(list->entries[i].channels, i < 14 ? c.channels : 1);
        }
        mp3EncClose(h);
    }
    // Open itself refuses a rate and a channel count it cannot encode, returning null.
    EXPECT_EQ(mp3EncOpen(96000, 1, 0), nullptr);
    EXPECT_EQ(mp3EncOpen(44100, 3, 0), nullptr);
}

TEST(Mp3Encoder, SettingsAreCheckedAndFixedOnceEncodingBegins)
{
    Mp3EncoderContext* h = mp3EncOpen(22050, 1, 0);
    // A copy is taken, so edits reach the encoder only through mp3EncSetConfiguration.
    Mp3EncConfig config = *mp3EncGetConfiguration(h);
    // The quality values 10, 19 and 101 are each refused; 60 is accepted below.
    for (int bad : {10, 19, 101}) {
        config.vbrQuality = bad;
        EXPECT_EQ(mp3EncSetConfiguration(h, &config), 0) << bad;
    }
    // An output format at 44100 Hz does not match the 22050 Hz stream that was opened, so it is
    // refused.
    const Mp3EncFormat foreign{44100, 1, 48000};
    EXPECT_EQ(mp3EncSetOutputFormat(h, &foreign), 0);
    config.vbrQuality = 60;
    ASSERT_NE(mp3EncSetConfiguration(h, &config), 0);

    uint8_t out[kMp3EncOutputCapacity];
    EXPECT_EQ(mp3EncGetVbrHeader(h, out, sizeof out), 0); // nothing to place yet
    // One second of 16-bit mono at a constant level of 1000.
    const std::vector<int16_t> pcm(22050, 1000);
    int consumed = 0, produced = 0;
    // `at` and `consumed` count bytes. at / 2 turns bytes back into a sample index, and the length
    // argument is the number of bytes left.
    for (size_t at = 0; at < pcm.size() * 2; at += static_cast<size_t>(consumed)) {
        const int made = mp3EncEncodeFrame(h, pcm.data() + at / 2, static_cast<int>(pcm.size() * 2 - at), &consumed,
                                           out, sizeof out);
        ASSERT_GE(made, 0);
        // Requiring progress on each call also keeps the loop from spinning forever if the encoder
        // takes nothing.
        ASSERT_GT(consumed, 0);
        ASSERT_LE(consumed, 1152 * 2); // one frame's worth at most
        produced += made;
    }
    EXPECT_EQ(mp3EncSetConfiguration(h, &config), 0); // too late
    // Null input of length 0 ends the stream and returns what is still buffered. Together with the
    // earlier calls it must have produced some bytes.
    int made = mp3EncEncodeFrame(h, nullptr, 0, &consumed, out, sizeof out);
    EXPECT_GT(made + produced, 0);
    EXPECT_EQ(mp3EncEncodeFrame(h, nullptr, 0, &consumed, out, sizeof out), 0); // ended
    // Once the stream has ended, the encoder can build its header frame. It must be longer than a
    // frame header, start with the sync byte, and carry a Xing or Info tag.
    const int header = mp3EncGetVbrHeader(h, out, sizeof out);
    ASSERT_GT(header, 4);
    EXPECT_EQ(out[0], 0xFF); // an MPEG frame: sync bits
    EXPECT_TRUE(contains(std::vector<unsigned char>(out, out + header), "Xing") ||
                contains(std::vector<unsigned char>(out, out + header), "Info"));
    mp3EncClose(h);
}

} // namespace
