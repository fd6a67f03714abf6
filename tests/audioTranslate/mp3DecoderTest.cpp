// The MP3 decoder adapter over lame-made files: stream facts, decoded samples against
// the source, seeking, windows inside a larger file, and data that are not MP3.

#include "audioTranslate/audioErrors.h"
#include "audioTranslate/mp3Decoder.h"
#include "mp3Fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

// Deleter for the files the tests open. A File from a failed fopen holds null, and unique_ptr does
// not call its deleter for null. In each test the File is declared before its Decoder, so the
// decoder is freed first and never outlives the stream it reads.
struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// Ties mp3DecoderFree to scope, so a context is released even when an ASSERT returns from the test
// early.
struct DecoderFree {
    void operator()(Mp3DecoderContext* c) const { mp3DecoderFree(c); }
};
using Decoder = std::unique_ptr<Mp3DecoderContext, DecoderFree>;

// Gives an empty File if fopen fails; callers pass f.get() on without checking it.
File openFile(const std::string& path)
{
    return File(std::fopen(path.c_str(), "rb"));
}

// Creates a context and opens it over f, limited to the byte window from offset to end. An end of
// -1 is what whole-file callers pass. It uses EXPECT because ASSERT cannot return from a non-void
// function, so failures are recorded but a Decoder is still returned.
Decoder openDecoder(std::FILE* f, Mp3StreamInfo* info, int64_t offset = 0, int64_t end = -1)
{
    Mp3DecoderContext* c = nullptr;
    EXPECT_EQ(mp3DecoderCreate(&c), 0);
    // Wrapped before the open so the context is freed even if the open fails.
    Decoder decoder(c);
    EXPECT_EQ(mp3DecoderOpen(c, f, offset, end, info), 0);
    return decoder;
}

/// Everything the decoder delivers from where it stands, `block` samples per call.
std::vector<int16_t> readRest(Mp3DecoderContext* c, int64_t block = 4000, int* last = nullptr)
{
    // Calls mp3DecoderRead until it returns nonzero. `block` counts interleaved int16 samples, not
    // frames. `last` receives the result that ended the loop, which the tests expect to be
    // QV_END_OF_FILE.
    std::vector<int16_t> out;
    std::vector<int16_t> buffer(static_cast<size_t>(block));
    int err = 0;
    for (;;) {
        int64_t got = 0;
        err = mp3DecoderRead(c, buffer.data(), block, &got);
        // Appended before the error check, so no delivered sample is lost, whichever call reports
        // the end.
        out.insert(out.end(), buffer.begin(), buffer.begin() + got);
        if (err) break;
    }
    if (last) *last = err;
    return out;
}

// Leaves probe.bin on disk; DataThatAreNotMp3AreRefused reopens that same path to test
// mp3DecoderOpen on the same bytes.
int probeBytes(const TempDir& dir, const std::vector<unsigned char>& bytes)
{
    const std::string path = dir.file("probe.bin");
    EXPECT_TRUE(writeBytes(path, bytes));
    File f = openFile(path);
    return mp3DecoderProbe(f.get(), 0);
}

// One lame run. cbrBitRate is the exact bit rate, in bits per second, that the stream header must
// report; 0 selects the VBR average check instead.
struct EncodingCase {
    int rate;
    int channels;
    const char* lameOptions;
    int cbrBitRate; // 0 for VBR
};

} // namespace

TEST(Mp3Decoder, StreamFactsAndSamplesMatchTheSource)
{
    if (!mp3test::haveEncoders()) GTEST_SKIP() << "sox or lame is not installed";
    // Both sample rates, mono and stereo, each in CBR and VBR.
    const EncodingCase cases[] = {
        {22050, 1, "-b 64", 64000},  {22050, 2, "-b 64", 64000},  {44100, 1, "-b 128", 128000},
        {44100, 2, "-b 128", 128000}, {22050, 1, "-V 4", 0},        {22050, 2, "-V 4", 0},
        {44100, 1, "-V 4", 0},        {44100, 2, "-V 4", 0},
    };
    TempDir dir;
    for (const EncodingCase& k : cases) {
        SCOPED_TRACE(std::to_string(k.rate) + " Hz, " + std::to_string(k.channels) + " ch, lame " + k.lameOptions);
        const mp3test::Source source = mp3test::makeSource(dir, "src", k.rate, k.channels, 1.3);
        ASSERT_FALSE(source.samples.empty());
        const std::string mp3 = mp3test::encode(dir, source, "enc", k.lameOptions);
        ASSERT_FALSE(mp3.empty());

        File f = openFile(mp3);
        ASSERT_EQ(mp3DecoderProbe(f.get(), 0), 0);
        Mp3StreamInfo info{};
        Decoder decoder = openDecoder(f.get(), &info);
        EXPECT_EQ(info.rate, k.rate);
        EXPECT_EQ(info.channels, k.channels);
        // Frames per channel, e.g. 1.3 s at 22050 Hz is 28665 frames.
        const int64_t sourceFrames = static_cast<int64_t>(source.samples.size()) / k.channels;
        // The decoder's length may differ from the source by at most one 1152-sample MPEG frame.
        EXPECT_LE(std::abs(info.frames - sourceFrames), 1152);
        if (k.cbrBitRate) {
            EXPECT_EQ(info.bitRate, k.cbrBitRate);
        } else {
            // The average: the file's bytes over its duration, within what the VBR
            // header frame and rounding add.
            const double expected = static_cast<double>(readBytes(mp3).size()) * 8 * k.rate / static_cast<double>(sourceFrames);
            EXPECT_NEAR(info.bitRate, expected, expected * 0.15);
        }

        int last = 0;
        const std::vector<int16_t> decoded = readRest(decoder.get(), 4000, &last);
        // The loop must stop on the end, not on some other error.
        EXPECT_EQ(last, QV_END_OF_FILE);
        // Decoded samples are interleaved, so info.frames counts frames per channel: stereo
        // delivers twice as many samples.
        EXPECT_EQ(static_cast<int64_t>(decoded.size()), info.frames * k.channels);
        // lame records its delay and padding, so the decoded tones line up with the
        // source sample for sample. (lame's CBR mode lowers the level by about 5 %.)
        const mp3test::Comparison match = mp3test::compare(decoded, source, 1152);
        EXPECT_NEAR(match.gain, 1.0, 0.08);
        EXPECT_LT(match.residual, 0.02);
        EXPECT_EQ(readRest(decoder.get()).size(), 0u) << "the end stays the end";
    }
}

TEST(Mp3Decoder, SeekLandsOnTheRequestedFrame)
{
    if (!mp3test::haveEncoders()) GTEST_SKIP() << "sox or lame is not installed";
    TempDir dir;
    const mp3test::Source source = mp3test::makeSource(dir, "src", 44100, 2, 2.0);
    const std::string mp3 = mp3test::encode(dir, source, "enc", "-b 128");
    ASSERT_FALSE(mp3.empty());
    File f = openFile(mp3);
    Mp3StreamInfo info{};
    Decoder decoder = openDecoder(f.get(), &info);
    // A straight decode from the start serves as the reference for every seek below.
    const std::vector<int16_t> whole = readRest(decoder.get());

    // The targets are out of order: forward, back to 0, mid-frame at 1152 × 20 + 7 = 23047, and
    // near the end. This exercises backward seeks as well as frames that are not frame-aligned.
    for (int64_t frame : {int64_t{54321}, int64_t{0}, int64_t{1152 * 20 + 7}, info.frames - 100}) {
        SCOPED_TRACE(frame);
        ASSERT_EQ(mp3DecoderSeek(decoder.get(), frame), 0);
        const std::vector<int16_t> after = readRest(decoder.get(), 1000);
        // The source is stereo, so frame 54321 leaves (info.frames − 54321) × 2 samples.
        ASSERT_EQ(static_cast<int64_t>(after.size()), (info.frames - frame) * 2);
        // Decoding restarts a little before the frame, so the samples agree with a
        // straight decode to within the codec's rounding.
        int64_t worst = 0;
        // Only the first 4000 samples (2000 frames) after the seek are compared, where the restart
        // could show.
        for (size_t i = 0; i < std::min<size_t>(after.size(), 4000); ++i)
            worst = std::max<int64_t>(worst, std::abs(after[i] - whole[static_cast<size_t>(frame) * 2 + i]));
        EXPECT_LE(worst, 64);
    }
    // Seeking past the end succeeds; the next read then reports the end with nothing delivered.
    EXPECT_EQ(mp3DecoderSeek(decoder.get(), info.frames + 5000), 0) << "past the end is the end";
    int last = 0;
    EXPECT_TRUE(readRest(decoder.get(), 100, &last).empty());
    EXPECT_EQ(last, QV_END_OF_FILE);
    // A negative frame is refused.
    EXPECT_NE(mp3DecoderSeek(decoder.get(), -1), 0);
}

TEST(Mp3Decoder, SmallReadsCarryPartialFrames)
{
    if (!mp3test::haveEncoders()) GTEST_SKIP() << "sox or lame is not installed";
    TempDir dir;
    const mp3test::Source source = mp3test::makeSource(dir, "src", 22050, 2, 0.4);
    const std::string mp3 = mp3test::encode(dir, source, "enc", "-b 64");
    ASSERT_FALSE(mp3.empty());
    File f = openFile(mp3);
    Mp3StreamInfo info{};
    Decoder decoder = openDecoder(f.get(), &info);
    // The reference is read in 4000-sample blocks. One-sample and 577-sample reads must give the
    // identical sequence, so the decoder carries leftover samples between calls. With stereo, the
    // odd 577 also splits frames between channels.
    const std::vector<int16_t> blocks = readRest(decoder.get(), 4000);
    ASSERT_EQ(mp3DecoderSeek(decoder.get(), 0), 0);
    EXPECT_EQ(readRest(decoder.get(), 1), blocks);
    ASSERT_EQ(mp3DecoderSeek(decoder.get(), 0), 0);
    EXPECT_EQ(readRest(decoder.get(), 577), blocks);
}

TEST(Mp3Decoder, WindowInsideALargerFileAndLeadingTags)
{
    if (!mp3test::haveEncoders()) GTEST_SKIP() << "sox or lame is not installed";
    TempDir dir;
    const mp3test::Source source = mp3test::makeSource(dir, "src", 22050, 1, 1.0);
    const std::string mp3 = mp3test::encode(dir, source, "enc", "-b 64");
    ASSERT_FALSE(mp3.empty());
    const std::vector<unsigned char> stream = readBytes(mp3);
    std::vector<int16_t> plain;
    {
        File f = openFile(mp3);
        Mp3StreamInfo info{};
        plain = readRest(openDecoder(f.get(), &info).get());
    }

    // Bytes before and after the window (a container around the MP3 data): a run of
    // 0xFF before, and a tail of other data after that must not decode as audio.
    std::vector<unsigned char> wrapped(1000, 0xFF);
    // The MP3 data start at byte 1000 of the wrapped file.
    wrapped.insert(wrapped.end(), stream.begin(), stream.end());
    std::mt19937 rng(3);
    // 5000 pseudo-random bytes that lie past the window's end.
    for (int i = 0; i < 5000; ++i) wrapped.push_back(static_cast<unsigned char>(rng()));
    const std::string wrappedPath = dir.file("wrapped.bin");
    ASSERT_TRUE(writeBytes(wrappedPath, wrapped));
    {
        File f = openFile(wrappedPath);
        // The probe is told where the window starts.
        EXPECT_EQ(mp3DecoderProbe(f.get(), 1000), 0);
        Mp3StreamInfo info{};
        // The window ends exactly where the MP3 bytes end, so the output must equal the plain
        // decode, with nothing from the random tail.
        Decoder decoder = openDecoder(f.get(), &info, 1000, 1000 + static_cast<int64_t>(stream.size()));
        EXPECT_EQ(readRest(decoder.get()), plain);
    }

    // An ID3v2 tag larger than the probe's window (as cover images make them).
    std::vector<unsigned char> tagged = mp3test::id3v2Tag(20000);
    tagged.insert(tagged.end(), stream.begin(), stream.end());
    const std::string taggedPath = dir.file("tagged.mp3");
    ASSERT_TRUE(writeBytes(taggedPath, tagged));
    File f = openFile(taggedPath);
    // The stream is left at 123 to show that the probe restores the position and still reads from
    // offset 0.
    ASSERT_EQ(std::fseek(f.get(), 123, SEEK_SET), 0);
    EXPECT_EQ(mp3DecoderProbe(f.get(), 0), 0);
    EXPECT_EQ(std::ftell(f.get()), 123) << "the probe leaves the stream where it was";
    Mp3StreamInfo info{};
    // Opened at offset 0, so the decoder must skip the tag itself.
    Decoder decoder = openDecoder(f.get(), &info);
    EXPECT_EQ(readRest(decoder.get()), plain);
}

TEST(Mp3Decoder, TruncatedStreamsDecodeWhatTheyHold)
{
    if (!mp3test::haveEncoders()) GTEST_SKIP() << "sox or lame is not installed";
    TempDir dir;
    const mp3test::Source source = mp3test::makeSource(dir, "src", 44100, 2, 1.0);
    const std::string mp3 = mp3test::encode(dir, source, "enc", "-b 128");
    ASSERT_FALSE(mp3.empty());
    std::vector<unsigned char> bytes = readBytes(mp3);
    // For example, a 16000-byte file becomes 8077 bytes.
    bytes.resize(bytes.size() / 2 + 77); // cut inside a frame
    const std::string cut = dir.file("cut.mp3");
    ASSERT_TRUE(writeBytes(cut, bytes));
    File f = openFile(cut);
    Mp3StreamInfo info{};
    Decoder decoder = openDecoder(f.get(), &info);
    // The header's frame count promises a full second; the length is what is there.
    EXPECT_LT(info.frames, 44100 * 3 / 4);
    int last = 0;
    const std::vector<int16_t> decoded = readRest(decoder.get(), 4000, &last);
    EXPECT_EQ(last, QV_END_OF_FILE);
    // The delivered samples must match info.frames to within one stereo MPEG frame (1152 × 2
    // samples).
    EXPECT_NEAR(static_cast<double>(decoded.size()), static_cast<double>(info.frames * 2), 1152.0 * 2);
}

TEST(Mp3Decoder, DataThatAreNotMp3AreRefused)
{
    TempDir dir;
    std::mt19937 rng(11);
    std::vector<unsigned char> text;
    const std::string words = "The quick brown fox jumps over the lazy dog.\n";
    while (text.size() < 9000) text.insert(text.end(), words.begin(), words.end());
    std::vector<unsigned char> noise(8192);
    for (auto& b : noise) b = static_cast<unsigned char>(rng());
    // One plausible frame header and nothing that follows it.
    std::vector<unsigned char> lonelyHeader(600, 0);
    // A single candidate header at offset 100, with zeros on both sides.
    lonelyHeader[100] = 0xFF;
    lonelyHeader[101] = 0xFB;
    lonelyHeader[102] = 0x90;
    lonelyHeader[103] = 0x64;

    // Zeros, text, random bytes, a lone header, an empty file, an empty ID3 tag with no audio
    // after it, and a truncated tag.
    const std::vector<unsigned char> cases[] = {
        std::vector<unsigned char>(132, 0), text, noise, lonelyHeader, {}, mp3test::id3v2Tag(50),
        // a tag claiming more bytes than the file has
        [] {
            // The size field still says 100 bytes of padding, but only 40 bytes of the tag remain.
            auto t = mp3test::id3v2Tag(100);
            t.resize(40);
            return t;
        }(),
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        // Probing writes probe.bin; the open below reads that same file.
        EXPECT_EQ(probeBytes(dir, cases[i]), QV_UNSUPPORTED_FORMAT);
        File f = openFile(dir.file("probe.bin"));
        Mp3DecoderContext* c = nullptr;
        ASSERT_EQ(mp3DecoderCreate(&c), 0);
        Decoder decoder(c);
        // The open must refuse the data too; a null info pointer is passed here.
        EXPECT_EQ(mp3DecoderOpen(c, f.get(), 0, -1, nullptr), QV_UNSUPPORTED_FORMAT);
        // `got` is preset to 1 so the check shows that a read after a failed open sets it to 0.
        int64_t got = 1;
        int16_t sample;
        EXPECT_NE(mp3DecoderRead(c, &sample, 1, &got), 0);
        EXPECT_EQ(got, 0);
    }
}
