// MP3 files and MP3-in-WAV files read through AudioObject: detection, header facts,
// samples, the end of the stream, seeking, and refusals.

#include "audioTranslate/mp3Decoder.h"
#include "mp3Fixtures.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

// Frees an AudioObject at end of scope and discards AudioObjectFree's result. CopiesToWav releases
// the object instead when that result matters.
struct ObjectFree {
    void operator()(AudioObject* o) const { AudioObjectFree(o); }
};
using Object = std::unique_ptr<AudioObject, ObjectFree>;

/// What the adapter decodes from `path`, as the library's left-justified samples.
std::vector<int32_t> decodedByAdapter(const std::string& path)
{
    // The reference decode goes straight through the MP3 adapter, bypassing AudioObject. Each
    // int16 is scaled by 65536 to the library's left-justified 32-bit form, e.g. 100 becomes
    // 6553600. If the file, create or open fails, the result is empty.
    std::vector<int32_t> out;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    Mp3DecoderContext* c = nullptr;
    if (f && mp3DecoderCreate(&c) == 0 && mp3DecoderOpen(c, f, 0, -1, nullptr) == 0) {
        int16_t block[1000];
        int64_t got = 0;
        // Stops at the first nonzero read result.
        while (mp3DecoderRead(c, block, 1000, &got) == 0)
            for (int64_t i = 0; i < got; ++i) out.push_back(block[i] * 65536);
    }
    mp3DecoderFree(c);
    if (f) std::fclose(f);
    return out;
}

// Appends the low `width` bytes of value, least significant first; e.g. 85 with width 2 gives 0x55
// 0x00.
void putLE(std::vector<unsigned char>& bytes, uint32_t value, int width)
{
    for (int i = 0; i < width; ++i) bytes.push_back(static_cast<unsigned char>(value >> (8 * i)));
}

// Writes the 4-byte id, the body length as 32-bit little-endian, and the body. An odd body gets a
// pad byte that the length does not count, keeping the next chunk on an even offset as RIFF
// requires.
void putChunk(std::vector<unsigned char>& bytes, const char* id, const std::vector<unsigned char>& body)
{
    bytes.insert(bytes.end(), id, id + 4);
    putLE(bytes, static_cast<uint32_t>(body.size()), 4);
    bytes.insert(bytes.end(), body.begin(), body.end());
    if (body.size() & 1) bytes.push_back(0);
}

/// A WAV of format tag 85 whose "data" chunk holds `mp3`, with a "fact" chunk before
/// and a "LIST" chunk after it, as Windows tools write them.
std::vector<unsigned char> wavHoldingMp3(const std::vector<unsigned char>& mp3, int rate, int channels)
{
    // 18 bytes of base fields, then the 12 extra bytes announced below (2 + 4 + 2 + 2 + 2), 30
    // bytes in all.
    std::vector<unsigned char> fmt;
    putLE(fmt, 85, 2);
    putLE(fmt, static_cast<uint32_t>(channels), 2);
    putLE(fmt, static_cast<uint32_t>(rate), 4);
    putLE(fmt, 8000, 4); // average bytes per second
    putLE(fmt, 1, 2);    // block align
    putLE(fmt, 0, 2);    // bits per sample
    putLE(fmt, 12, 2);   // extra bytes: the MPEG layer 3 fields
    putLE(fmt, 1, 2);
    putLE(fmt, 2, 4);
    putLE(fmt, 209, 2);
    putLE(fmt, 1, 2);
    putLE(fmt, 1393, 2);
    std::vector<unsigned char> fact;
    // The WavHoldingMp3 test requires the sample count of the decoded stream, so this value must
    // not be taken as the length.
    putLE(fact, 12345, 4);
    const std::string text = "INFOISFT\x0e\0\0\0Some recorder\0";
    const std::vector<unsigned char> list(text.begin(), text.end());

    // The RIFF size written below counts this body only, from "WAVE" on, not the 8-byte RIFF
    // header.
    std::vector<unsigned char> body{'W', 'A', 'V', 'E'};
    putChunk(body, "fmt ", fmt);
    putChunk(body, "fact", fact);
    putChunk(body, "data", mp3);
    putChunk(body, "LIST", list);
    std::vector<unsigned char> file;
    file.insert(file.end(), {'R', 'I', 'F', 'F'});
    putLE(file, static_cast<uint32_t>(body.size()), 4);
    file.insert(file.end(), body.begin(), body.end());
    return file;
}

// Each test gets a fresh TempDir holding a 1.5 s, 44.1 kHz stereo, 128 kbit/s MP3. `expected` is
// the adapter's decode of it, so the tests check AudioObject against the adapter rather than
// against the tones. A GTEST_SKIP in SetUp skips the test body.
class Mp3Files : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!mp3test::haveEncoders()) GTEST_SKIP() << "sox or lame is not installed";
        const mp3test::Source source = mp3test::makeSource(dir, "src", 44100, 2, 1.5);
        ASSERT_FALSE(source.samples.empty());
        mp3 = mp3test::encode(dir, source, "stereo", "-b 128");
        ASSERT_FALSE(mp3.empty());
        expected = decodedByAdapter(mp3);
        ASSERT_FALSE(expected.empty());
    }

    // Checks non-null and no error with EXPECT, then returns the object regardless, so callers
    // still ASSERT_TRUE on it.
    Object open(const std::string& path)
    {
        Object object(AudioObjectOpen(path.c_str()));
        EXPECT_NE(object, nullptr);
        if (object) {
            EXPECT_EQ(AudioObjectGetError(object.get()), 0);
        }
        return object;
    }

    TempDir dir;
    std::string mp3;
    std::vector<int32_t> expected;
};

} // namespace

TEST_F(Mp3Files, DetectedWithTheStreamFacts)
{
    Object object = open(mp3);
    ASSERT_TRUE(object);
    EXPECT_EQ(AudioObjectGetFileType(object.get()), kFileTypeMp3);
    EXPECT_STREQ(AudioObjectGetFileTypeName(object.get()), "mp3");
    EXPECT_EQ(AudioObjectGetRate(object.get()), 44100.0f);
    EXPECT_EQ(AudioObjectGetChannels(object.get()), 2);
    EXPECT_EQ(AudioObjectGetSampleSize(object.get()), 2);
    EXPECT_EQ(AudioObjectGetStyle(object.get()), kStyleSigned);
    int32_t bitRate = 0;
    // The stream's bit rate is reported through the user value.
    ASSERT_EQ(AudioObjectGetUserValue(object.get(), &bitRate), 0);
    EXPECT_EQ(bitRate, 128000);
    // The count is in interleaved samples; for stereo the frame count is half of it.
    EXPECT_EQ(AudioObjectGetSampleCount(object.get()), static_cast<int64_t>(expected.size()));
    EXPECT_EQ(AudioObjectGetFrameCount(object.get()) * 2, AudioObjectGetSampleCount(object.get()));
}

TEST_F(Mp3Files, ReadsDeliverTheDecodedSamplesThenTheEnd)
{
    Object object = open(mp3);
    ASSERT_TRUE(object);
    int last = 0;
    EXPECT_EQ(audiotest::readAll(object.get(), &last), expected);
    EXPECT_EQ(last, QV_END_OF_FILE);

    // A read running into the end delivers what there was, successfully; only the
    // next one reports the end.
    ASSERT_EQ(AudioObjectSeekFrame(object.get(), 0), 0);
    const int64_t total = static_cast<int64_t>(expected.size());
    // 500 spare entries, so the 500-sample reads below fit in the buffer.
    std::vector<int32_t> all(expected.size() + 500);
    int64_t got = 0;
    // For example, with N samples: reading N − 10 succeeds; asking for 500 then succeeds with 10;
    // only the third call returns QV_END_OF_FILE with 0.
    EXPECT_EQ(AudioObjectReadSamples(object.get(), all.data(), total - 10, &got), 0);
    EXPECT_EQ(got, total - 10);
    EXPECT_EQ(AudioObjectReadSamples(object.get(), all.data(), 500, &got), 0);
    EXPECT_EQ(got, 10);
    EXPECT_EQ(AudioObjectReadSamples(object.get(), all.data(), 500, &got), QV_END_OF_FILE);
    EXPECT_EQ(got, 0);
    int32_t one = 0;
    EXPECT_EQ(AudioObjectReadSample(object.get(), &one), QV_END_OF_FILE);
}

TEST_F(Mp3Files, SeeksByFrameAndTime)
{
    Object object = open(mp3);
    ASSERT_TRUE(object);
    struct {
        bool byTime;
        double where;
        int64_t frame;
    } const seeks[] = {{false, 0, 30001}, {true, 0.5, 22050}, {false, 0, 0}, {true, 1.0 / 44100 * 777, 777}};
    for (const auto& s : seeks) {
        SCOPED_TRACE(s.frame);
        const int err = s.byTime ? AudioObjectSeekTime(object.get(), s.where) : AudioObjectSeekFrame(object.get(), s.frame);
        ASSERT_EQ(err, 0);
        EXPECT_EQ(AudioObjectTellFrame(object.get()), s.frame);
        std::vector<int32_t> block(200);
        int64_t got = 0;
        // 200 samples are 100 stereo frames, hence the expected tell of frame + 100.
        ASSERT_EQ(AudioObjectReadSamples(object.get(), block.data(), 200, &got), 0);
        ASSERT_EQ(got, 200);
        for (size_t i = 0; i < block.size(); ++i)
            EXPECT_NEAR(block[i] >> 16, expected[static_cast<size_t>(s.frame) * 2 + i] >> 16, 64) << i;
        EXPECT_EQ(AudioObjectTellFrame(object.get()), s.frame + 100);
    }
    const int64_t frames = AudioObjectGetFrameCount(object.get());
    // Seeking to the frame count itself is allowed; it is the end.
    EXPECT_EQ(AudioObjectSeekFrame(object.get(), frames), 0);
    int32_t one = 0;
    EXPECT_EQ(AudioObjectReadSample(object.get(), &one), QV_END_OF_FILE);
}

TEST_F(Mp3Files, WavHoldingMp3ReadsTheDataChunkOnly)
{
    const std::string wav = dir.file("holder.wav");
    // The type reported is mp3, not wav, and the sample count and samples must match the bare
    // stream. The fact and LIST chunks therefore add nothing.
    ASSERT_TRUE(writeBytes(wav, wavHoldingMp3(readBytes(mp3), 44100, 2)));
    Object object = open(wav);
    ASSERT_TRUE(object);
    EXPECT_EQ(AudioObjectGetFileType(object.get()), kFileTypeMp3);
    EXPECT_EQ(AudioObjectGetChannels(object.get()), 2);
    EXPECT_EQ(AudioObjectGetSampleCount(object.get()), static_cast<int64_t>(expected.size()));
    EXPECT_EQ(audiotest::readAll(object.get()), expected);
}

TEST_F(Mp3Files, TrailingDataAreNotAudio)
{
    // A conference recording carries its notes after the MP3 frames; a CBR stream
    // without a header frame (as the recorder writes it) has no frame count to stop at.
    const mp3test::Source source = mp3test::makeSource(dir, "plain", 22050, 1, 1.0);
    const std::string bare = mp3test::encode(dir, source, "bare", "-b 48 -t");
    ASSERT_FALSE(bare.empty());
    const std::vector<int32_t> plain = decodedByAdapter(bare);
    std::vector<unsigned char> bytes = readBytes(bare);
    // A linear congruential generator. Every third byte, at i % 3 == 0, is a letter (i = 0 gives
    // 'a', i = 3 gives 'd'); the others are generator bytes.
    uint32_t x = 77;
    for (int i = 0; i < 6000; ++i) {
        x = x * 1664525u + 1013904223u;
        bytes.push_back(i % 3 ? static_cast<unsigned char>(x >> 24) : static_cast<unsigned char>('a' + i % 26));
    }
    const std::string withTrailer = dir.file("meeting.tf3");
    ASSERT_TRUE(writeBytes(withTrailer, bytes));
    Object object = open(withTrailer);
    ASSERT_TRUE(object);
    // The count and samples must equal those of the bare file, so none of the 6000 trailing bytes
    // may be decoded as audio.
    EXPECT_EQ(AudioObjectGetSampleCount(object.get()), static_cast<int64_t>(plain.size()));
    EXPECT_EQ(audiotest::readAll(object.get()), plain);
}

TEST_F(Mp3Files, CopiesToWav)
{
    Object source = open(mp3);
    ASSERT_TRUE(source);
    const std::string wav = dir.file("copy.wav");
    // The destination takes the source's format and is written as WAV.
    Object destination(AudioObjectCreate(AudioObjectGetFormat(source.get()), wav.c_str(), kFileTypeWav));
    ASSERT_TRUE(destination);
    ASSERT_EQ(AudioObjectCopy(source.get(), destination.get()), 0);
    // Released and freed here so that the WAV is complete and the free's result is checked before
    // the file is reopened.
    ASSERT_EQ(AudioObjectFree(destination.release()), 0);
    Object copy = open(wav);
    ASSERT_TRUE(copy);
    EXPECT_EQ(audiotest::readAll(copy.get()), expected);
}

// Both the detected open and the open that requests mp3 return an object carrying
// QV_UNSUPPORTED_FORMAT, not null.
TEST(Mp3Refusals, DataThatAreNotMp3)
{
    TempDir dir;
    const std::string words = "Minutes of the meeting, item one: the budget.\n";
    std::string text;
    while (text.size() < 3000) text += words;
    const std::vector<unsigned char> cases[] = {
        std::vector<unsigned char>(132, 0),
        std::vector<unsigned char>(text.begin(), text.end()),
    };
    for (const auto& bytes : cases) {
        const std::string path = dir.file("not.mp3");
        ASSERT_TRUE(writeBytes(path, bytes));
        Object detected(AudioObjectOpen(path.c_str()));
        ASSERT_TRUE(detected);
        EXPECT_EQ(AudioObjectGetError(detected.get()), QV_UNSUPPORTED_FORMAT);
        Object requested(AudioObjectOpenAs(path.c_str(), kFileTypeMp3, nullptr));
        ASSERT_TRUE(requested);
        EXPECT_EQ(AudioObjectGetError(requested.get()), QV_UNSUPPORTED_FORMAT);
    }
}
