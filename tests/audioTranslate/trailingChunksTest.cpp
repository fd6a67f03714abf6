// Chunks after the sound data (LIST, ID3, ANNO, COMT): repair leaves them alone and
// counts only real audio, appending moves them after the new samples, and a take
// interrupted mid-way keeps every sample.

#include "audioTestUtil.h"
#include "audioTranslate/sndxioApi.h"
#include "support/TempDir.h"
#include "support/trailingChunks.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace audiotest;
using namespace std::string_literals;
using chunktest::addChunk;
using chunktest::afterData;
using chunktest::chunk;
using chunktest::field32;

namespace {

// Each built file holds 1000 mono frames, which is 2000 bytes of 16-bit data.
constexpr int64_t kFrames = 1000;

/// 16-bit mono samples whose bytes never look like a chunk tag (a zero byte in every
/// four), so that audio after a short header cannot pass for metadata.
std::vector<int16_t> pcm16()
{
    std::vector<int16_t> s(kFrames);
    // Values run from -300 to 297 in steps of 3, repeating every 200 frames.
    for (int64_t i = 0; i < kFrames; ++i) s[i] = static_cast<int16_t>((i % 200 - 100) * 3);
    return s;
}

void put32(std::vector<unsigned char>& b, uint32_t v, bool big)
{
    // Writes `v` as four bytes, most significant first when `big` is set; for example, 16
    // big-endian gives 00 00 00 10.
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<unsigned char>(v >> (8 * (big ? 3 - i : i))));
}
void put16(std::vector<unsigned char>& b, uint32_t v, bool big)
{
    // Only the low 16 bits of `v` are written.
    b.push_back(static_cast<unsigned char>(big ? v >> 8 : v));
    b.push_back(static_cast<unsigned char>(big ? v : v >> 8));
}
// Appends the text without its terminating zero.
void putText(std::vector<unsigned char>& b, const char* t) { b.insert(b.end(), t, t + std::strlen(t)); }

enum class Kind { Wav, Aiff, Aifc, Au, AuLittle };

/// A mono 8000 Hz 16-bit file of `kind` holding pcm16() on disk, whose header declares
/// `declaredBytes` of data, followed by `after`. Built byte by byte because the library
/// writes neither AIFC nor little-endian AU.
std::vector<unsigned char> soundFile(Kind kind, uint32_t declaredBytes, const std::vector<unsigned char>& after)
{
    // WAV and little-endian AU are little-endian; AIFF, AIFC and plain AU are big-endian.
    const bool big = kind != Kind::Wav && kind != Kind::AuLittle;
    std::vector<unsigned char> b;
    if (kind == Kind::Wav) {
        putText(b, "RIFF");
        // RIFF size is written as zero here and patched at the end, once the total length is
        // known.
        put32(b, 0, big);
        putText(b, "WAVEfmt ");
        put32(b, 16, big);
        // Format tag 1 (integer PCM) and one channel.
        for (uint32_t v : {1u, 1u}) put16(b, v, big);
        put32(b, 8000, big);
        // Byte rate 16000 = 8000 Hz × 2 bytes per frame; block align 2 and 16 bits follow.
        put32(b, 16000, big);
        for (uint32_t v : {2u, 16u}) put16(b, v, big);
        putText(b, "data");
        // The data size comes from the case, not from the samples written, so the header can claim
        // more or fewer bytes than are present.
        put32(b, declaredBytes, big);
    } else if (kind == Kind::Aiff || kind == Kind::Aifc) {
        const bool aifc = kind == Kind::Aifc;
        putText(b, "FORM");
        put32(b, 0, big);
        putText(b, aifc ? "AIFCCOMM" : "AIFFCOMM");
        // The COMM body is 18 bytes in AIFF. AIFC adds a 4-byte compression type, a count byte, 14
        // characters and a pad byte: 18 + 4 + 1 + 14 + 1 = 38.
        put32(b, aifc ? 38 : 18, big);
        put16(b, 1, big);
        // The frame count follows the declared size at 2 bytes per mono frame; for example, 200
        // bytes give 100 frames.
        put32(b, declaredBytes / 2, big);
        put16(b, 16, big);
        const unsigned char rate8000[10] = {0x40, 0x0B, 0xFA, 0, 0, 0, 0, 0, 0, 0};
        b.insert(b.end(), rate8000, rate8000 + 10);
        if (aifc) {
            putText(b, "NONE");
            b.push_back(14);
            putText(b, "not compressed");
            // The count byte plus 14 characters is 15 bytes, so this zero keeps the chunk at an
            // even length.
            b.push_back(0);
        }
        putText(b, "SSND");
        // The SSND size also counts its 8 bytes of offset and block size ahead of the samples.
        put32(b, declaredBytes + 8, big);
        put32(b, 0, big);
        put32(b, 0, big);
    } else {
        // The little-endian variant uses the magic with its bytes reversed.
        putText(b, big ? ".snd" : "dns.");
        // Header fields: data offset 24 (the header's own length), data size, encoding 3, rate,
        // and one channel.
        for (uint32_t v : {24u, declaredBytes, 3u, 8000u, 1u}) put32(b, v, big);
    }
    // The samples always follow the header whatever it declares, so exactly kFrames frames are
    // really present.
    for (int16_t s : pcm16()) put16(b, static_cast<uint16_t>(s), big);
    b.insert(b.end(), after.begin(), after.end());
    if (kind != Kind::Au && kind != Kind::AuLittle) {
        // The outer size counts everything after its own 8-byte tag and size, trailing chunks
        // included; AU has no outer size.
        const uint32_t outer = static_cast<uint32_t>(b.size() - 8);
        for (int i = 0; i < 4; ++i) b[4 + i] = static_cast<unsigned char>(outer >> (8 * (big ? 3 - i : i)));
    }
    return b;
}

std::vector<int32_t> expectedSamples()
{
    std::vector<int32_t> out;
    // Expected values as the library returns them, with each 16-bit sample moved into the top of
    // 32 bits; for example, -300 becomes -19660800.
    for (int16_t s : pcm16()) out.push_back(static_cast<int32_t>(s) * 65536);
    return out;
}

std::vector<unsigned char> concat(std::vector<unsigned char> a, const std::vector<unsigned char>& b)
{
    // `a` is taken by value, so the caller's vector is left unchanged.
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// ---- Repair ---------------------------------------------------------------------

struct RepairCase {
    const char* name;
    Kind kind;
    uint32_t declaredBytes;
    std::vector<unsigned char> after; // chunks after the data; empty: an interrupted file
};

class RepairTypes : public ::testing::TestWithParam<RepairCase> {};

TEST_P(RepairTypes, ChunksAfterTheDataAreKeptAndInterruptedDataIsCounted)
{
    const RepairCase& c = GetParam();
    TempDir dir;
    const std::string path = dir.file("repair.snd");
    const std::vector<unsigned char> before = soundFile(c.kind, c.declaredBytes, c.after);
    ASSERT_TRUE(writeBytes(path, before));

    // Checking fills both declared and actual frame counts; repair then takes the same struct.
    AudioLengthCheck check{};
    ASSERT_EQ(AudioFileCheckLength(path.c_str(), &check), 0);
    // Whatever the header claims, 1000 frames are on disk.
    EXPECT_EQ(check.actualFrames, kFrames);
    ASSERT_EQ(AudioFileRepairLength(path.c_str(), &check), 0);
    const std::vector<unsigned char> after = readBytes(path);
    // With chunks after the data, the header already matches the audio, so repair must change
    // nothing.
    if (!c.after.empty()) {
        EXPECT_EQ(check.declaredFrames, kFrames);
        EXPECT_EQ(after, before) << "a file whose header is right changes in no byte";
    } else {
        // An all-ones AU size is reported as -1; any other declared size halves into frames, so
        // 200 bytes give 100 frames.
        EXPECT_EQ(check.declaredFrames, c.declaredBytes == 0xFFFFFFFFu ? -1 : int64_t{c.declaredBytes / 2});
        // Repair rewrites header fields in place and does not change the file's length.
        ASSERT_EQ(after.size(), before.size());
        ASSERT_EQ(AudioFileCheckLength(path.c_str(), &check), 0);
        EXPECT_EQ(check.declaredFrames, kFrames);
        const bool big = c.kind != Kind::Wav && c.kind != Kind::AuLittle;
        if (c.kind == Kind::Au || c.kind == Kind::AuLittle) {
            // The AU data size at offset 8 must now be 2000 bytes.
            EXPECT_EQ(field32(after, 8, big), kFrames * 2);
        } else {
            EXPECT_EQ(field32(after, 4, big), after.size() - 8); // RIFF or FORM size
            if (c.kind != Kind::Wav) {
                // Offset 22 is the COMM frame count: 12 bytes of FORM header, 8 of COMM header,
                // then 2 bytes of channel count.
                EXPECT_EQ(field32(after, 22, true), kFrames); // COMM frames
            }
        }
    }
    AudioObject* read = AudioObjectOpen(path.c_str());
    ASSERT_EQ(AudioObjectGetError(read), 0);
    const std::vector<int32_t> samples = readAll(read);
    AudioObjectFree(read);
    // The AU reader plays to the end of the file whatever the header says.
    if (c.kind == Kind::Au && !c.after.empty()) return;
    EXPECT_EQ(samples, expectedSamples());
}

// Bodies as tagging tools write them; the ID3 ones are odd-sized and take a pad byte.
const std::vector<unsigned char> kList = chunk("LIST", "INFOISFT\x06\0\0\0Tessk\0"s, false);
// The last argument matches the container: false for chunks appended to WAV, true for AIFF.
const std::vector<unsigned char> kId3Le = chunk("id3 ", "ID3\x03\0\0\0\0\0\x01z"s, false);
const std::vector<unsigned char> kAnno = chunk("ANNO", "dictation, room 4"s, true);
const std::vector<unsigned char> kComt = chunk("COMT", "\0\x01\0\0\0\0\0\0\0\x02ok"s, true);
const std::vector<unsigned char> kId3Be = chunk("ID3 ", "ID3\x03\0\0\0\0\0\x01z"s, true);

/// A conference recording's notes trailer: magic, body, and its own length at the end.
std::vector<unsigned char> notesTrailer()
{
    // The std::string literals keep the embedded zero bytes, which a plain C string would cut off.
    const std::string text = "***TESSARK** BKM***"s + "\x0d\0\0\0notes body"s;
    std::vector<unsigned char> t(text.begin(), text.end());
    // The stored length counts the text plus these four length bytes, and is written
    // little-endian.
    const uint32_t length = static_cast<uint32_t>(t.size() + 4);
    for (int i = 0; i < 4; ++i) t.push_back(static_cast<unsigned char>(length >> (8 * i)));
    return t;
}

// Each test is named by its case. Cases with trailing chunks have correct headers; cases with an
// empty `after` have placeholder or short declared sizes.
INSTANTIATE_TEST_SUITE_P(
    Types, RepairTypes,
    ::testing::Values(RepairCase{"WavListAfterData", Kind::Wav, kFrames * 2, kList},
                      RepairCase{"WavOddId3AfterData", Kind::Wav, kFrames * 2, kId3Le},
                      RepairCase{"AiffAnnoAfterSound", Kind::Aiff, kFrames * 2, kAnno},
                      RepairCase{"AiffComtAndId3AfterSound", Kind::Aiff, kFrames * 2, concat(kComt, kId3Be)},
                      RepairCase{"AifcAnnoAfterSound", Kind::Aifc, kFrames * 2, kAnno},
                      RepairCase{"WavNotesTrailer", Kind::Wav, kFrames * 2, notesTrailer()},
                      RepairCase{"AuNotesTrailer", Kind::Au, kFrames * 2, notesTrailer()},
                      RepairCase{"WavPlaceholder", Kind::Wav, 0x7FFFFFDBu, {}},
                      RepairCase{"WavShort", Kind::Wav, 200, {}},
                      RepairCase{"AiffPlaceholder", Kind::Aiff, 0x7F000000u, {}},
                      RepairCase{"AiffShort", Kind::Aiff, 200, {}},
                      RepairCase{"AifcShort", Kind::Aifc, 200, {}},
                      RepairCase{"AuUnknownLength", Kind::Au, 0xFFFFFFFFu, {}},
                      RepairCase{"AuShort", Kind::Au, 200, {}},
                      RepairCase{"AuLittleEndianShort", Kind::AuLittle, 200, {}}),
    [](const ::testing::TestParamInfo<RepairCase>& info) { return std::string(info.param.name); });

// ---- Append ---------------------------------------------------------------------

struct AppendCase {
    const char* name;
    int fileType;
    SoundFormat format;
    int64_t firstSamples, secondSamples; // odd counts of 8-bit mono make an odd data chunk
    std::vector<unsigned char> trailer;
};

class AppendTypes : public ::testing::TestWithParam<AppendCase> {};

TEST_P(AppendTypes, TheNewSamplesFollowTheDataAndTheChunkMovesAfterThem)
{
    const AppendCase& c = GetParam();
    TempDir dir;
    const std::string path = dir.file("take");
    // Different signal seeds keep the two takes distinguishable; each is cut to the format's
    // sample size.
    const std::vector<int32_t> first = truncateTo(signal16(static_cast<size_t>(c.firstSamples), 1), c.format.sampleSize);
    const std::vector<int32_t> second = truncateTo(signal16(static_cast<size_t>(c.secondSamples), 2), c.format.sampleSize);
    ASSERT_EQ(writeFile(path, c.fileType, c.format, first), 0);
    addChunk(path, c.trailer);
    // WAV is the only little-endian type among these cases.
    const bool big = c.fileType != kFileTypeWav;

    AudioObject* file = AudioObjectOpenAppend(path.c_str());
    ASSERT_EQ(AudioObjectGetError(file), 0);
    // Counts are interleaved samples, for example 3000 for the first WAV case.
    EXPECT_EQ(AudioObjectGetSampleCount(file), c.firstSamples);
    // Half of the second take, rounded down to whole frames: 1000 stereo samples give 500, and 201
    // mono samples give 100.
    const int64_t half = c.secondSamples / 2 / c.format.channels * c.format.channels;
    ASSERT_EQ(AudioObjectWriteSamples(file, second.data(), half, nullptr), 0);
    // Mid-take, as the recorder's periodic update leaves it: a readable file of every
    // sample so far, its sizes describing the data alone.
    ASSERT_EQ(AudioObjectFlush(file, true), 0);
    {
        const std::vector<unsigned char> now = readBytes(path);
        // Right after a flush, nothing follows the data; the trailer is expected back only after
        // the final free.
        EXPECT_TRUE(afterData(now).empty());
        // The outer size plus its 8-byte header must equal the file's length.
        EXPECT_EQ(field32(now, 4, big) + 8, now.size());
        AudioObject* reader = AudioObjectOpen(path.c_str());
        ASSERT_EQ(AudioObjectGetError(reader), 0);
        EXPECT_EQ(AudioObjectGetSampleCount(reader), c.firstSamples + half);
        AudioObjectFree(reader);
    }
    ASSERT_EQ(AudioObjectWriteSamples(file, second.data() + half, c.secondSamples - half, nullptr), 0);
    // Freeing ends the take and must succeed; this is where the trailer has to reappear after the
    // new samples.
    ASSERT_EQ(AudioObjectFree(file), 0);

    const std::vector<unsigned char> bytes = readBytes(path);
    EXPECT_EQ(afterData(bytes), c.trailer);
    EXPECT_EQ(field32(bytes, 4, big), bytes.size() - 8);
    std::vector<int32_t> both = first;
    both.insert(both.end(), second.begin(), second.end());
    AudioObject* back = AudioObjectOpen(path.c_str());
    ASSERT_EQ(AudioObjectGetError(back), 0);
    EXPECT_EQ(readAll(back), both);
    AudioObjectFree(back);
    AudioLengthCheck check{};
    ASSERT_EQ(AudioFileCheckLength(path.c_str(), &check), 0);
    // Declared frames are per channel; for example, the AiffAnno case has 3000 samples ÷ 2
    // channels = 1500.
    EXPECT_EQ(check.declaredFrames, static_cast<int64_t>(both.size()) / c.format.channels);
    EXPECT_EQ(check.actualFrames, check.declaredFrames);

    // The sox cross-check runs only when soxi is installed.
    if (haveProgram("soxi")) {
        const std::string frames = dir.file("frames.txt");
        ASSERT_EQ(run("soxi -s " + path + " > " + frames), 0) << "sox refuses the result";
        const std::vector<unsigned char> text = readBytes(frames);
        // stoll stops at soxi's trailing newline.
        EXPECT_EQ(std::stoll(std::string(text.begin(), text.end())), check.declaredFrames);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Types, AppendTypes,
    ::testing::Values(AppendCase{"WavList", kFileTypeWav, {8000.0f, 2, kStyleSigned, 1}, 3000, 1500, kList},
                      AppendCase{"WavOddDataOddId3", kFileTypeWav, {8000.0f, 1, kStyleUnsigned, 1}, 301, 200, kId3Le},
                      AppendCase{"AiffAnno", kFileTypeAiff, {22050.0f, 2, kStyleSigned, 2}, 2000, 1000, kAnno},
                      AppendCase{"AiffOddSoundComt", kFileTypeAiff, {8000.0f, 1, kStyleSigned, 1}, 301, 201, kComt},
                      AppendCase{"WavNotesTrailer", kFileTypeWav, {8000.0f, 2, kStyleSigned, 2}, 800, 400, notesTrailer()}),
    [](const ::testing::TestParamInfo<AppendCase>& info) { return std::string(info.param.name); });

TEST(Append, ATakeCutShortByACrashKeepsEverySample)
{
    TempDir dir;
    const std::string path = dir.file("8000-1-16.wav");
    const SoundFormat format{8000.0f, 2, kStyleSigned, 1};
    const std::vector<int32_t> first = signal16(3000, 1), second = signal16(1000, 2), third = signal16(700, 3);
    ASSERT_EQ(writeFile(path, kFileTypeWav, format, first), 0);
    addChunk(path, kList);

    AudioObject* file = AudioObjectOpenAppend(path.c_str());
    ASSERT_EQ(AudioObjectWriteSamples(file, second.data(), 1000, nullptr), 0);
    // After this flush, the header counts 3000 + 1000 = 4000 samples.
    ASSERT_EQ(AudioObjectFlush(file, true), 0);
    ASSERT_EQ(AudioObjectWriteSamples(file, third.data(), 700, nullptr), 0);
    file->valid = false; // the process dies: no header rewrite, no chunk written back
    AudioObjectFree(file);

    // The header counts the samples of the last update; those after it are on disk.
    AudioLengthCheck check{};
    ASSERT_EQ(AudioFileCheckLength(path.c_str(), &check), 0);
    EXPECT_EQ(check.declaredFrames, 4000);
    // The 700 samples written after the flush are on disk but not counted: 4000 + 700 = 4700.
    EXPECT_EQ(check.actualFrames, 4700);

    // A further take starts after everything on disk, never over it.
    const std::vector<int32_t> fourth = signal16(300, 4);
    file = AudioObjectOpenAppend(path.c_str());
    ASSERT_EQ(AudioObjectGetError(file), 0);
    // Opening for append counts the samples actually on disk, not the header's 4000.
    EXPECT_EQ(AudioObjectGetSampleCount(file), 4700);
    ASSERT_EQ(AudioObjectWriteSamples(file, fourth.data(), 300, nullptr), 0);
    ASSERT_EQ(AudioObjectFree(file), 0);

    std::vector<int32_t> all = first;
    for (const auto* part : {&second, &third, &fourth}) all.insert(all.end(), part->begin(), part->end());
    AudioObject* back = AudioObjectOpen(path.c_str());
    EXPECT_EQ(readAll(back), all);
    AudioObjectFree(back);
}

TEST(Append, AnOpenWithoutAWriteLeavesTheFileAsItWas)
{
    TempDir dir;
    const std::string path = dir.file("8000-1-16.wav");
    ASSERT_EQ(writeFile(path, kFileTypeWav, {8000.0f, 2, kStyleSigned, 1}, signal16(500)), 0);
    addChunk(path, kList);
    const std::vector<unsigned char> before = readBytes(path);
    // Opening for append and freeing at once must not rewrite the header or move the LIST chunk.
    ASSERT_EQ(AudioObjectFree(AudioObjectOpenAppend(path.c_str())), 0);
    EXPECT_EQ(readBytes(path), before);
}

TEST(Append, AnAiffWhoseCommonChunkFollowsTheSoundIsRefusedUntouched)
{
    // Cutting COMM off for the length of a take would leave an unreadable file.
    TempDir dir;
    const std::string path = dir.file("8000-1-16.aiff");
    std::vector<unsigned char> b = soundFile(Kind::Aiff, kFrames * 2, {});
    // Bytes 12 to 37 are the COMM chunk (an 8-byte header plus an 18-byte body); they are moved to
    // the end, after SSND.
    const std::vector<unsigned char> comm(b.begin() + 12, b.begin() + 38);
    b.erase(b.begin() + 12, b.begin() + 38);
    b.insert(b.end(), comm.begin(), comm.end());
    ASSERT_TRUE(writeBytes(path, b));
    AudioObject* check = AudioObjectOpen(path.c_str());
    ASSERT_EQ(AudioObjectGetError(check), 0); // a valid file
    AudioObjectFree(check);

    AudioObject* file = AudioObjectOpenAppend(path.c_str());
    // The append open must refuse this layout with an error.
    EXPECT_EQ(AudioObjectGetError(file), QV_UNSUPPORTED_FORMAT);
    AudioObjectFree(file);
    // The refused open must leave every byte of the file unchanged.
    EXPECT_EQ(readBytes(path), b);
}

} // namespace
