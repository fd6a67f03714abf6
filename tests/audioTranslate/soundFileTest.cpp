/*
 * Exercises the sound-file layer through AudioObjects: round trips of WAV, AIFF, AU, SF and raw
 * files in each tested size and style; hand-built headers, well-formed, unusual or broken, checked
 * against an expected error code and first sample; and recordings that were interrupted, appended
 * to, pushed to the 32-bit size limit or written to a full device. The helpers in the anonymous
 * namespace build file images chunk by chunk, in little- or big-endian order. Opened pairs an open
 * with its free, so each case releases its object when it leaves scope. Error codes are compared
 * as the raw numbers the library returns, and every file lives in a TempDir.
 */
#include "audioTestUtil.h"
#include "audioTranslate/g711.h"
#include "audioTranslate/sndxioApi.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

using namespace audiotest;

namespace {

/// Samples that survive a stored size and style exactly: companded styles take
/// values from the law's own grid.
std::vector<int32_t> representable(size_t count, int size, int style)
{
    std::vector<int32_t> s = signal16(count);
    if (style == kStyleULaw || style == kStyleALaw) {
        for (size_t i = 0; i < count; ++i) {
            // For companded styles, the top byte of each sample is taken as a law code and
            // decoded, then shifted into the upper 16 bits. Every written value is therefore one
            // the law itself produces.
            const uint8_t code = static_cast<uint8_t>(static_cast<uint32_t>(s[i]) >> 24);
            s[i] = (style == kStyleULaw ? ulawToLinear(code) : alawToLinear(code)) * 65536;
        }
        return s;
    }
    if (size >= 3) // fill the low bytes too so 24/32-bit paths are checked whole
        for (size_t i = 0; i < count; ++i) s[i] |= static_cast<int32_t>((i * 2654435761u) & 0xFFFF);
    return truncateTo(s, size);
}

// These helpers give the low 32 or 16 bits of v in little- or big-endian byte order. text copies a
// C string without its terminating NUL.
std::vector<uint8_t> le32(uint32_t v) { return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)}; }
std::vector<uint8_t> le16(uint32_t v) { return {uint8_t(v), uint8_t(v >> 8)}; }
std::vector<uint8_t> be32(uint32_t v) { return {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)}; }
std::vector<uint8_t> be16(uint32_t v) { return {uint8_t(v >> 8), uint8_t(v)}; }
std::vector<uint8_t> text(const char* s) { return std::vector<uint8_t>(s, s + std::strlen(s)); }

// Concatenates any number of byte ranges in argument order, using a fold over the comma operator.
template <typename... Parts>
std::vector<uint8_t> bytes(const Parts&... parts)
{
    std::vector<uint8_t> out;
    (out.insert(out.end(), parts.begin(), parts.end()), ...);
    return out;
}

/// A canonical 16-bit mono PCM "fmt " chunk body for `rate`, optionally longer.
std::vector<uint8_t> fmtBody(uint32_t rate, uint16_t tag = 1, uint16_t bits = 16, size_t extra = 0)
{
    // The fields are tag, 1 channel, rate, byte rate rate × 2, block align 2, and bits. bits
    // changes neither byte rate nor block align, so a 12-bit case still declares 2-byte blocks.
    // fmtBody(8000) is 16 bytes with a byte rate of 16000.
    std::vector<uint8_t> b = bytes(le16(tag), le16(1), le32(rate), le32(rate * 2), le16(2), le16(bits));
    b.resize(b.size() + extra, 0);
    return b;
}

std::vector<uint8_t> chunk(const char* id, const std::vector<uint8_t>& body, bool pad = true)
{
    // The size field counts the body only, never the pad byte. chunk("junk", "abc") is 8 + 3 + 1 =
    // 12 bytes.
    std::vector<uint8_t> c = bytes(text(id), le32(static_cast<uint32_t>(body.size())), body);
    if (pad && (body.size() & 1)) c.push_back(0);
    return c;
}

std::vector<uint8_t> riff(const std::vector<uint8_t>& chunks)
{
    // The RIFF size counts "WAVE" plus the chunks, which is the file length minus 8.
    return bytes(text("RIFF"), le32(static_cast<uint32_t>(chunks.size() + 4)), text("WAVE"), chunks);
}

struct Opened {
    AudioObject* object;
    int error;
    // The error is read right after the open, from the same object. The destructor frees whatever
    // the open returned, failed opens included.
    explicit Opened(const std::string& path) : object(AudioObjectOpen(path.c_str())), error(AudioObjectGetError(object)) {}
    ~Opened() { AudioObjectFree(object); }
};

} // namespace

// ---- Round trips ----------------------------------------------------------------

struct RoundTrip {
    int fileType;
    const char* extension;
    int size, style;
};

class RoundTripTest : public ::testing::TestWithParam<RoundTrip> {};

TEST_P(RoundTripTest, WhatIsWrittenReadsBackExactly)
{
    const RoundTrip p = GetParam();
    TempDir dir;
    for (int channels : {1, 2}) {
        for (float rate : {8000.0f, 22050.0f, 44100.0f}) {
            // Every iteration reuses one path, so each write replaces the previous file.
            const std::string path = dir.file(std::string("t") + p.extension);
            const SoundFormat f{rate, static_cast<int16_t>(p.size), p.style, channels};
            // 6002 samples for mono and 6004 (3002 frames) for stereo, always a whole number of
            // frames.
            const std::vector<int32_t> samples = representable(6 * 1000 + 2 * channels, p.size, p.style);
            ASSERT_EQ(writeFile(path, p.fileType, f, samples), 0);

            // Raw files have no header, so they are opened with the written format. SF files are
            // opened by type alone, and the others are recognised from their headers.
            AudioObject* r = p.fileType == kFileTypeRaw || p.fileType == kFileTypeSf
                                 ? AudioObjectOpenAs(path.c_str(), p.fileType, p.fileType == kFileTypeRaw ? &f : nullptr)
                                 : AudioObjectOpen(path.c_str());
            ASSERT_EQ(AudioObjectGetError(r), 0) << path;
            EXPECT_EQ(AudioObjectGetFileType(r), p.fileType);
            EXPECT_EQ(AudioObjectGetChannels(r), channels);
            EXPECT_EQ(AudioObjectGetRate(r), rate);
            EXPECT_EQ(AudioObjectGetSampleSize(r), p.size);
            EXPECT_EQ(AudioObjectGetStyle(r), p.style);
            // The sample count is compared with the total of interleaved samples, not with frames.
            EXPECT_EQ(AudioObjectGetSampleCount(r), static_cast<int64_t>(samples.size()));
            EXPECT_EQ(readAll(r), samples) << p.extension << " size " << p.size << " ch " << channels;

            // Seeking back and reading again gives the same frames.
            ASSERT_EQ(AudioObjectSeekFrame(r, 1000), 0);
            int32_t s;
            ASSERT_EQ(AudioObjectReadSample(r, &s), 0);
            EXPECT_EQ(s, samples[1000 * channels]);
            AudioObjectFree(r);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Formats, RoundTripTest,
    ::testing::Values(RoundTrip{kFileTypeWav, ".wav", 1, kStyleUnsigned}, RoundTrip{kFileTypeWav, ".wav", 1, kStyleULaw},
                      RoundTrip{kFileTypeWav, ".wav", 1, kStyleALaw}, RoundTrip{kFileTypeWav, ".wav", 2, kStyleSigned},
                      RoundTrip{kFileTypeWav, ".wav", 3, kStyleSigned}, RoundTrip{kFileTypeWav, ".wav", 4, kStyleSigned},
                      RoundTrip{kFileTypeAiff, ".aiff", 1, kStyleSigned}, RoundTrip{kFileTypeAiff, ".aiff", 2, kStyleSigned},
                      RoundTrip{kFileTypeAiff, ".aiff", 3, kStyleSigned}, RoundTrip{kFileTypeAu, ".au", 1, kStyleSigned},
                      RoundTrip{kFileTypeAu, ".au", 1, kStyleULaw}, RoundTrip{kFileTypeAu, ".au", 2, kStyleSigned},
                      RoundTrip{kFileTypeAu, ".au", 3, kStyleSigned}, RoundTrip{kFileTypeSf, ".sf", 2, kStyleSigned},
                      RoundTrip{kFileTypeRaw, ".raw", 1, kStyleUnsigned}, RoundTrip{kFileTypeRaw, ".raw", 2, kStyleSigned}),
    [](const auto& info) {
        // Skipping the extension's dot gives names like "wav_2_" followed by the style number.
        return std::string(info.param.extension + 1) + "_" + std::to_string(info.param.size) + "_" +
               std::to_string(info.param.style);
    });

TEST(SoundFiles, LittleEndianAuReadsLikeBigEndian)
{
    TempDir dir;
    const std::vector<int32_t> samples = representable(100, 2, kStyleSigned);
    const SoundFormat f{8000.0f, 2, kStyleSigned, 1};
    ASSERT_EQ(writeFile(dir.file("be.au"), kFileTypeAu, f, samples), 0);
    std::vector<unsigned char> b = readBytes(dir.file("be.au"));
    // Reverse every 32-bit header field and every 16-bit sample: the "dns." form.
    for (size_t i = 0; i < 24; i += 4) std::swap(b[i], b[i + 3]), std::swap(b[i + 1], b[i + 2]);
    // From byte 24 on, each pair of bytes is swapped, on the assumption that the writer starts the
    // data right after a 24-byte header.
    for (size_t i = 24; i + 1 < b.size(); i += 2) std::swap(b[i], b[i + 1]);
    ASSERT_EQ(std::memcmp(b.data(), "dns.", 4), 0);
    ASSERT_TRUE(writeBytes(dir.file("le.au"), b));
    Opened le(dir.file("le.au"));
    ASSERT_EQ(le.error, 0);
    EXPECT_EQ(readAll(le.object), samples);
}

TEST(SoundFiles, AuFallsBackToULaw8000ForFormatsItCannotHold)
{
    TempDir dir;
    // Both 22050 Hz unsigned 8-bit and A-law are expected to come back from Create itself as 8000
    // Hz μ-law, with no error.
    for (SoundFormat f : {SoundFormat{22050.0f, 1, kStyleUnsigned, 1}, SoundFormat{22050.0f, 1, kStyleALaw, 1}}) {
        AudioObject* w = AudioObjectCreate(&f, dir.file("x.au").c_str(), kFileTypeAu);
        ASSERT_EQ(AudioObjectGetError(w), 0);
        EXPECT_EQ(AudioObjectGetRate(w), 8000.0f);
        EXPECT_EQ(AudioObjectGetStyle(w), kStyleULaw);
        AudioObjectFree(w);
    }
}

TEST(SoundFiles, AiffWritesTheRateAsExtended)
{
    TempDir dir;
    const SoundFormat f{44100.0f, 2, kStyleSigned, 1};
    ASSERT_EQ(writeFile(dir.file("x.aiff"), kFileTypeAiff, f, signal16(4)), 0);
    const std::vector<unsigned char> b = readBytes(dir.file("x.aiff"));
    // The 54 header bytes are FORM (12), COMM (8 + 18) and the SSND head (8 + 8), followed by 4
    // samples of 2 bytes.
    ASSERT_EQ(b.size(), 54u + 8u);
    const std::vector<unsigned char> rate(b.begin() + 28, b.begin() + 38);
    // The rate field sits at 28 to 37: after the 12-byte FORM header, the 8-byte COMM head, 2
    // bytes of channels, 4 of frames and 2 of bits.
    EXPECT_EQ(rate, (std::vector<unsigned char>{0x40, 0x0E, 0xAC, 0x44, 0, 0, 0, 0, 0, 0}));
    // The frame count at bytes 22 to 25 follows the same layout.
    EXPECT_EQ(std::vector<unsigned char>(b.begin() + 22, b.begin() + 26), be32(4)); // frames after finish
}

// ---- Headers as found in the wild, and broken ones ------------------------------

TEST(SoundFiles, WavHeaderVariants)
{
    // Two 16-bit samples. The first one, 0x1234, reads back in the top half of an int32 as
    // 0x12340000.
    const std::vector<uint8_t> pcm = bytes(le16(0x1234), le16(0xFEDC));
    // error 0 means the file must open and show `frames` frames. "data longer than the file"
    // declares a huge size yet yields 2 frames, so the count comes from the bytes present. A LIST
    // size running past the end fails with 6.
    struct Case {
        const char* name;
        std::vector<uint8_t> file;
        int error;
        int64_t frames;
    } cases[] = {
        {"list chunk between fmt and data", riff(bytes(chunk("fmt ", fmtBody(8000)), chunk("LIST", text("INFOabcd")), chunk("data", pcm))), 0, 2},
        {"18-byte fmt", riff(bytes(chunk("fmt ", fmtBody(8000, 1, 16, 2)), chunk("data", pcm))), 0, 2},
        {"odd chunk with its pad byte", riff(bytes(chunk("fmt ", fmtBody(8000)), chunk("junk", text("abc")), chunk("data", pcm))), 0, 2},
        {"12-bit samples read as 16-bit", riff(bytes(chunk("fmt ", fmtBody(8000, 1, 12)), chunk("data", pcm))), 0, 2},
        {"float format tag", riff(bytes(chunk("fmt ", fmtBody(8000, 3, 32)), chunk("data", pcm))), 9, 0},
        {"short fmt", riff(bytes(chunk("fmt ", std::vector<uint8_t>(14)), chunk("data", pcm))), 6, 0},
        {"no data chunk", riff(chunk("fmt ", fmtBody(8000))), 6, 0},
        {"zero channels", riff(bytes(chunk("fmt ", bytes(le16(1), le16(0), le32(8000), le32(0), le16(2), le16(16))), chunk("data", pcm))), 7, 0},
        {"zero rate", riff(bytes(chunk("fmt ", fmtBody(0)), chunk("data", pcm))), 7, 0},
        {"chunk size past the end", riff(bytes(chunk("fmt ", fmtBody(8000)), text("LIST"), le32(0xFFFFFFF0))), 6, 0},
        {"data longer than the file", riff(bytes(chunk("fmt ", fmtBody(8000)), text("data"), le32(0x7FFFFFDB), pcm)), 0, 2},
    };
    TempDir dir;
    for (const Case& c : cases) {
        ASSERT_TRUE(writeBytes(dir.file("x.wav"), c.file));
        Opened o(dir.file("x.wav"));
        EXPECT_EQ(o.error, c.error) << c.name;
        // A refused file has no sample to read, so only the error code is checked.
        if (c.error) continue;
        EXPECT_EQ(AudioObjectGetFrameCount(o.object), c.frames) << c.name;
        int32_t s = 0;
        ASSERT_EQ(AudioObjectReadSample(o.object, &s), 0) << c.name;
        EXPECT_EQ(s, 0x12340000) << c.name;
    }
}

TEST(SoundFiles, AiffAndAuHeaderVariants)
{
    // The COMM body is 18 bytes: 2 for channels (1), 4 for frames (2), 2 for bits and 10 for the
    // rate.
    auto comm = [](uint16_t bits) {
        const std::vector<uint8_t> rate = {0x40, 0x0B, 0xFA, 0, 0, 0, 0, 0, 0, 0}; // 8000
        return bytes(text("COMM"), be32(18), be16(1), be32(2), be16(bits), rate);
    };
    // The size 38 is the 18-byte COMM body plus the 4-byte type "NONE" and a 16-byte Pascal
    // string, a length byte then the name padded with zeros. It holds names of up to 15
    // characters; "not compressed" has 14.
    auto aifcComm = [](const char* name) {
        const std::vector<uint8_t> rate = {0x40, 0x0B, 0xFA, 0, 0, 0, 0, 0, 0, 0};
        std::vector<uint8_t> pstring(16, 0);
        pstring[0] = static_cast<uint8_t>(std::strlen(name));
        std::memcpy(pstring.data() + 1, name, std::strlen(name));
        return bytes(text("COMM"), be32(38), be16(1), be32(2), be16(16), rate, text("NONE"), pstring);
    };
    // The size 12 covers the 4-byte offset, the 4-byte block size and 4 bytes of samples.
    const std::vector<uint8_t> ssnd = bytes(text("SSND"), be32(12), be32(0), be32(0), be16(0x1234), be16(0xFEDC));
    // The FORM size counts the 4-byte kind plus all the chunks.
    auto form = [](const char* kind, const std::vector<uint8_t>& chunks) {
        return bytes(text("FORM"), be32(static_cast<uint32_t>(chunks.size() + 4)), text(kind), chunks);
    };
    // A MARK chunk whose fields fill exactly its declared 10 bytes: 2 + 2 + 4 + 2.
    const std::vector<uint8_t> mark = bytes(text("MARK"), be32(10), be16(1), be16(1), be32(0), be16(0x0100));
    const std::vector<uint8_t> inst = bytes(text("INST"), be32(20), std::vector<uint8_t>(20));
    // The header is padded with 'n' up to headerSize, capped at 64 bytes. A size of 20 cuts off
    // part of the 24 bytes of fields. For 0x7FFFFFFF, the declared data start lies far past the
    // 68-byte file.
    auto au = [](uint32_t headerSize, uint32_t encoding, uint32_t rate, uint32_t channels) {
        std::vector<uint8_t> b = bytes(text(".snd"), be32(headerSize), be32(4), be32(encoding), be32(rate), be32(channels));
        b.resize(headerSize > 64 ? 64 : headerSize, 'n');
        return bytes(b, be16(0x1234), be16(0xFEDC));
    };
    // "aiff with only mark" fails where MARK with INST opens. For AIFC, a "NONE" type with a
    // different name is refused with 9.
    struct Case {
        const char* name;
        std::vector<uint8_t> file;
        int error;
    } cases[] = {
        {"aiff", form("AIFF", bytes(comm(16), ssnd)), 0},
        {"aiff with sound before comm", form("AIFF", bytes(ssnd, comm(16))), 0},
        {"aiff with mark and inst", form("AIFF", bytes(comm(16), mark, inst, ssnd)), 0},
        {"aiff with only mark", form("AIFF", bytes(comm(16), mark, ssnd)), 7},
        {"aiff without sound", form("AIFF", comm(16)), 7},
        {"aiff of 40-bit samples", form("AIFF", bytes(comm(40), ssnd)), 9},
        {"aifc not compressed", form("AIFC", bytes(aifcComm("not compressed"), ssnd)), 0},
        {"aifc NONE with another name", form("AIFC", bytes(aifcComm("uncompressed"), ssnd)), 9},
        {"sound chunk shorter than its fields", form("AIFF", bytes(comm(16), text("SSND"), be32(4), be32(0))), 7},
        {"au with annotation", au(28, 3, 8000, 1), 0},
        {"au header below 24", au(20, 3, 8000, 1), 7},
        {"au unknown encoding", au(24, 99, 8000, 1), 7},
        {"au nine channels", au(24, 3, 8000, 9), 7},
        {"au annotation past the end", au(0x7FFFFFFF, 3, 8000, 1), 7},
    };
    TempDir dir;
    for (const Case& c : cases) {
        ASSERT_TRUE(writeBytes(dir.file("x.snd"), c.file));
        Opened o(dir.file("x.snd"));
        EXPECT_EQ(o.error, c.error) << c.name;
        if (c.error) continue;
        // Each accepted case holds the same two frames, whatever its container.
        EXPECT_EQ(AudioObjectGetFrameCount(o.object), 2) << c.name;
        int32_t s = 0;
        ASSERT_EQ(AudioObjectReadSample(o.object, &s), 0) << c.name;
        EXPECT_EQ(s, 0x12340000) << c.name;
    }
}

TEST(SoundFiles, AiffInfiniteRateIsRefused)
{
    const std::vector<uint8_t> inf = {0x7F, 0xFF, 0x80, 0, 0, 0, 0, 0, 0, 0};
    const std::vector<uint8_t> comm = bytes(text("COMM"), be32(18), be16(1), be32(2), be16(16), inf);
    // The sound chunk holds two zero frames, so the rate field is the only thing that can cause
    // the refusal.
    const std::vector<uint8_t> ssnd = bytes(text("SSND"), be32(12), be32(0), be32(0), be32(0));
    const std::vector<uint8_t> chunks = bytes(comm, ssnd);
    TempDir dir;
    ASSERT_TRUE(writeBytes(dir.file("x.aiff"), bytes(text("FORM"), be32(static_cast<uint32_t>(chunks.size() + 4)), text("AIFF"), chunks)));
    Opened o(dir.file("x.aiff"));
    // A rate the reader cannot use is refused at open with code 7.
    EXPECT_EQ(o.error, 7);
}

TEST(SoundFiles, ShortAndEmptyFiles)
{
    TempDir dir;
    // Our own empty recording: a bare 44-byte header still opens.
    const SoundFormat f{22050.0f, 2, kStyleSigned, 1};
    // A WAV file written with no samples at all.
    ASSERT_EQ(writeFile(dir.file("empty.wav"), kFileTypeWav, f, {}), 0);
    {
        // The scope frees this object before the next files are opened.
        Opened o(dir.file("empty.wav"));
        EXPECT_EQ(o.error, 0);
        EXPECT_EQ(AudioObjectGetFrameCount(o.object), 0);
    }
    // Two bytes are too short to be any header, and the open fails with 6, as it does for a path
    // that does not exist.
    ASSERT_TRUE(writeBytes(dir.file("tiny"), {'R', 'I'}));
    EXPECT_EQ(Opened(dir.file("tiny")).error, 6);
    EXPECT_EQ(Opened(dir.file("missing")).error, 6);
}

// ---- Interrupted recordings, appends, size limits, failing disks ----------------

TEST(SoundFiles, UnfinishedWavKeepsPlaceholderAndReadsWhatIsOnDisk)
{
    TempDir dir;
    const std::string path = dir.file("rec.wav");
    const SoundFormat f{22050.0f, 2, kStyleSigned, 1};
    const std::vector<int32_t> samples = signal16(1001);
    AudioObject* w = AudioObjectCreate(&f, path.c_str(), kFileTypeWav);
    ASSERT_EQ(AudioObjectWriteSamples(w, samples.data(), 1001, nullptr), 0);
    // Flushes the stdio buffer so the samples reach the disk before the simulated crash.
    fflush(w->stream);
    // The process dies here: nothing finishes the header.
    w->valid = false;
    AudioObjectFree(w);
    const std::vector<unsigned char> b = readBytes(path);
    // The data size at 40 to 43 and the RIFF size at 4 to 7 still hold the placeholder values
    // written at create time.
    EXPECT_EQ(std::vector<unsigned char>(b.begin() + 40, b.begin() + 44), le32(0x7FFFFFDB));
    EXPECT_EQ(std::vector<unsigned char>(b.begin() + 4, b.begin() + 8), le32(0x7FFFFFFF));
    {
        Opened o(path);
        ASSERT_EQ(o.error, 0);
        // The frame count comes from the bytes actually on disk: 1001 samples of 2 bytes.
        EXPECT_EQ(AudioObjectGetFrameCount(o.object), 1001);
        EXPECT_EQ(readAll(o.object), samples);
    }
    // A new take appended to the interrupted file starts right after its last sample.
    AudioObject* a = AudioObjectOpenAppend(path.c_str());
    ASSERT_EQ(AudioObjectGetError(a), 0);
    ASSERT_EQ(AudioObjectWriteSamples(a, samples.data(), 10, nullptr), 0);
    ASSERT_EQ(AudioObjectFree(a), 0);
    Opened o(path);
    EXPECT_EQ(AudioObjectGetFrameCount(o.object), 1011);
    const std::vector<unsigned char> after = readBytes(path);
    // Appending rewrites the data size for real: 1011 frames × 2 bytes = 2022.
    EXPECT_EQ(std::vector<unsigned char>(after.begin() + 40, after.begin() + 44), le32(2022));
}

TEST(SoundFiles, CopyAppendsAfterExistingData)
{
    TempDir dir;
    const SoundFormat f{8000.0f, 2, kStyleSigned, 1};
    const std::vector<int32_t> first = signal16(500, 1), second = signal16(300, 2);
    ASSERT_EQ(writeFile(dir.file("target.aiff"), kFileTypeAiff, f, first), 0);
    // The source is 8-bit unsigned. AudioObjectCopy converts it into the target's 16-bit signed
    // format, so the appended tail equals the source truncated to 1 byte.
    ASSERT_EQ(writeFile(dir.file("source.wav"), kFileTypeWav, SoundFormat{8000.0f, 1, kStyleUnsigned, 1}, truncateTo(second, 1)), 0);
    AudioObject* target = AudioObjectOpenAppend(dir.file("target.aiff").c_str());
    Opened source(dir.file("source.wav"));
    ASSERT_EQ(AudioObjectCopy(source.object, target), 0);
    ASSERT_EQ(AudioObjectFree(target), 0);
    Opened o(dir.file("target.aiff"));
    std::vector<int32_t> want = first;
    const std::vector<int32_t> tail = truncateTo(second, 1);
    want.insert(want.end(), tail.begin(), tail.end());
    EXPECT_EQ(readAll(o.object), want);
}

TEST(SoundFiles, RefusesToGrowPastThe32BitSizeFields)
{
    TempDir dir;
    const std::string path = dir.file("big.wav");
    const SoundFormat f{22050.0f, 2, kStyleSigned, 1};
    ASSERT_EQ(writeFile(path, kFileTypeWav, f, {}), 0);
    // A sparse file whose data fill all but 100 bytes of what the header can describe.
    const int64_t dataBytes = 0xFFFFFFFELL - 36 - 100;
    // truncate extends the file sparsely, so no real 4 GB of data is written.
    ASSERT_EQ(truncate(path.c_str(), 44 + dataBytes), 0);
    FILE* fp = fopen(path.c_str(), "rb+");
    fseek(fp, 4, SEEK_SET);
    fwrite(le32(static_cast<uint32_t>(dataBytes + 36)).data(), 1, 4, fp);
    fseek(fp, 40, SEEK_SET);
    fwrite(le32(static_cast<uint32_t>(dataBytes)).data(), 1, 4, fp);
    fclose(fp);
    AudioObject* a = AudioObjectOpenAppend(path.c_str());
    ASSERT_EQ(AudioObjectGetError(a), 0);
    const std::vector<int32_t> samples = signal16(100);
    int64_t written = -1;
    // 100 samples need 200 bytes, more than the 100 left. The write fails with 45 and writes
    // nothing, not even a partial piece.
    EXPECT_EQ(AudioObjectWriteSamples(a, samples.data(), 100, &written), 45);
    EXPECT_EQ(written, 0);
    // 40 samples (80 bytes) fit, so the data size grows by exactly 80.
    EXPECT_EQ(AudioObjectWriteSamples(a, samples.data(), 40, &written), 0);
    ASSERT_EQ(AudioObjectFree(a), 0);
    const std::vector<unsigned char> head = [&] {
        std::vector<unsigned char> h(44);
        FILE* in = fopen(path.c_str(), "rb");
        EXPECT_EQ(fread(h.data(), 1, 44, in), 44u);
        fclose(in);
        return h;
    }();
    EXPECT_EQ(std::vector<unsigned char>(head.begin() + 40, head.end()), le32(static_cast<uint32_t>(dataBytes + 80)));
}

TEST(SoundFiles, WriteFailuresAreReported)
{
    if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
    const SoundFormat f{22050.0f, 2, kStyleSigned, 1};
    AudioObject* w = AudioObjectCreate(&f, "/dev/full", kFileTypeWav);
    ASSERT_NE(w, nullptr);
    // 100000 16-bit samples are 200000 bytes, enough for the writes to reach the device, where
    // every write fails.
    const std::vector<int32_t> samples = signal16(100000);
    int64_t written = 0;
    const int err = AudioObjectWriteSamples(w, samples.data(), 100000, &written);
    EXPECT_EQ(err, 6);
    EXPECT_LT(written, 100000);
    // The failure is reported again when the object is freed, since finishing the header also
    // fails.
    EXPECT_EQ(AudioObjectFree(w), 6);
}

TEST(SoundFiles, RepairRewritesTheLengthFromTheDisk)
{
    TempDir dir;
    const std::string path = dir.file("rec.wav");
    // Stereo 16-bit: 2000 samples are 1000 frames of 4 bytes.
    const SoundFormat f{8000.0f, 2, kStyleSigned, 2};
    const std::vector<int32_t> samples = signal16(2000);
    ASSERT_EQ(writeFile(path, kFileTypeWav, f, samples), 0);
    std::vector<unsigned char> b = readBytes(path);

    struct Case {
        const char* name;
        uint32_t declared;
        int64_t wantDeclared;
    } cases[] = {{"placeholder", 0x7FFFFFDB, 0x7FFFFFDB / 4}, {"too short", 400, 100}};
    for (const Case& c : cases) {
        // b keeps the original bytes, so each case changes only the data size field.
        std::memcpy(b.data() + 40, le32(c.declared).data(), 4);
        ASSERT_TRUE(writeBytes(path, b));
        AudioLengthCheck check{};
        ASSERT_EQ(AudioFileRepairLength(path.c_str(), &check), 0) << c.name;
        EXPECT_EQ(check.declaredFrames, c.wantDeclared) << c.name;
        EXPECT_EQ(check.actualFrames, 1000) << c.name;
        // After repair, a fresh check reads the corrected size back from the header.
        ASSERT_EQ(AudioFileCheckLength(path.c_str(), &check), 0);
        EXPECT_EQ(check.declaredFrames, 1000) << c.name;
        Opened o(path);
        EXPECT_EQ(readAll(o.object), samples) << c.name;
    }

    // Metadata after the data is not audio the header forgot.
    std::memcpy(b.data() + 40, le32(4000).data(), 4);
    const std::vector<uint8_t> list = chunk("LIST", text("INFOtest"));
    b.insert(b.end(), list.begin(), list.end());
    ASSERT_TRUE(writeBytes(path, b));
    AudioLengthCheck check{};
    ASSERT_EQ(AudioFileCheckLength(path.c_str(), &check), 0);
    EXPECT_EQ(check.declaredFrames, check.actualFrames);
}
