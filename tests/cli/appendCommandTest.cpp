// tessark append: the source's samples, in the target's format, after the target's.

#include "cliTestSupport.h"
#include "support/TempDir.h"
#include "support/trailingChunks.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

// Target and source have the same format, 16-bit mono WAV at 22050 Hz, so nothing is converted.
// The check is that the source's samples follow the target's and that both 32-bit size fields of
// the plain 44-byte header grow to match.
TEST(Append, ExtendsTheTargetAndRewritesItsHeader)
{
    TempDir dir;
    const std::string target = dir.file("22050-1-16.wav");
    const std::string source = dir.file("22050-1-16-b.wav");
    const std::vector<int32_t> first = testSignal(3000, 1);
    const std::vector<int32_t> second = testSignal(1234, 2);
    // Stepping by two keeps the even, first-channel entries of the interleaved stereo signal,
    // which gives 1234 mono samples.
    std::vector<int32_t> secondMono; // the second signal's left channel, written as mono
    for (size_t i = 0; i < second.size(); i += 2) secondMono.push_back(second[i]);
    writeSound(target, kFileTypeWav, 22050, 2, kStyleSigned, 1, first);
    writeSound(source, kFileTypeWav, 22050, 2, kStyleSigned, 1, secondMono);

    const CliResult result = runCli({"append", target, source});
    ASSERT_EQ(result.code, 0) << result.err;
    // On success the command prints nothing on either stream.
    EXPECT_EQ(result.out + result.err, "");

    std::vector<int32_t> both = first;
    both.insert(both.end(), secondMono.begin(), secondMono.end());
    EXPECT_EQ(readSound(target).samples, both);
    const std::vector<unsigned char> bytes = readBytes(target);
    // The data chunk size is at offset 40: 4234 frames of 2 bytes each make 8468.
    EXPECT_EQ(le32(bytes, 40), (3000u + 1234u) * 2);
    // The RIFF size at offset 4 counts everything after its own 8 bytes, which is the 36 header
    // bytes before the data plus 8468, so 8504.
    EXPECT_EQ(le32(bytes, 4), (3000u + 1234u) * 2 + 36);
}

// The target is 100 stereo 16-bit AIFF frames and the source is 50 mono 8-bit AU frames. The
// appended frames must take the target's layout, so the file ends with 150 stereo frames, which is
// 300 samples.
TEST(Append, ConvertsTheSourceToTheTargetsFormat)
{
    TempDir dir;
    const std::string target = dir.file("22050-2-16.aiff");
    const std::string source = dir.file("22050-1-8.au");
    writeSound(target, kFileTypeAiff, 22050, 2, kStyleSigned, 2, testSignal(100, 2));
    writeSound(source, kFileTypeAu, 22050, 1, kStyleSigned, 1, testSignal(50, 1));

    const CliResult result = runCli({"append", target, source});
    ASSERT_EQ(result.code, 0) << result.err;
    const Sound sound = readSound(target);
    EXPECT_EQ(sound.fileType, kFileTypeAiff);
    EXPECT_EQ(sound.format.channels, 2);
    EXPECT_EQ(sound.format.sampleSize, 2);
    ASSERT_EQ(sound.samples.size(), 300u);
    // Mono becomes two equal channels; the 8-bit values keep their top byte.
    const std::vector<int32_t> mono = testSignal(50, 1);
    for (size_t f = 0; f < mono.size(); ++f) {
        // An 8-bit write keeps only the top byte of each left-justified value, and the 16-bit
        // target stores that byte exactly. For frame 0, -30000 x 65536 is 0x8AD00000, which
        // becomes 0x8A000000.
        const int32_t expected = static_cast<int32_t>(static_cast<uint32_t>(mono[f]) & 0xFF000000u);
        // The appended frames start after the target's 100 frames, that is, at sample index 200.
        // Frame f's left sample is at 200+2f and its right at 201+2f.
        EXPECT_EQ(sound.samples[200 + 2 * f], expected) << f;
        EXPECT_EQ(sound.samples[201 + 2 * f], expected) << f;
    }
}

// In each case a metadata chunk is placed after the target's sample data. Append must write the
// new samples where that chunk was and move the chunk, byte for byte, behind them.
TEST(Append, AChunkAfterTheTargetsDataMovesAfterTheNewSamples)
{
    struct Case {
        int fileType;
        const char* name;
        const char* id;
    } cases[] = {{kFileTypeWav, "22050-2-16.wav", "LIST"}, {kFileTypeAiff, "22050-2-16.aiff", "ANNO"}};
    for (const Case& c : cases) {
        TempDir dir;
        const std::string target = dir.file(c.name);
        const std::string source = dir.file("source.wav");
        const std::vector<int32_t> first = testSignal(3000, 2), second = testSignal(1234, 2);
        writeSound(target, c.fileType, 22050, 2, kStyleSigned, 2, first);
        writeSound(source, kFileTypeWav, 22050, 2, kStyleSigned, 2, second);
        // AIFF fields are big-endian and WAV fields little-endian. This flag picks the byte order
        // both for building the chunk and for reading the size field back.
        const bool big = c.fileType == kFileTypeAiff;
        const std::vector<unsigned char> metadata = chunktest::chunk(c.id, "notes of the interview", big);
        chunktest::addChunk(target, metadata);

        const CliResult result = runCli({"append", target, source});
        ASSERT_EQ(result.code, 0) << result.err;
        std::vector<int32_t> both = first;
        both.insert(both.end(), second.begin(), second.end());
        EXPECT_EQ(readSound(target).samples, both) << c.name;
        const std::vector<unsigned char> bytes = readBytes(target);
        EXPECT_EQ(chunktest::afterData(bytes), metadata) << c.name;
        // The form size at offset 4 must count every byte after the 8-byte form header, the moved
        // chunk included.
        EXPECT_EQ(chunktest::field32(bytes, 4, big), bytes.size() - 8) << c.name;
        // An outside reader, sox, must also see 3000 + 1234 = 4234 samples, not a length that
        // takes in the moved chunk.
        EXPECT_TRUE(runShell("test \"$(soxi -s " + target + ")\" = 4234")) << c.name << ": sox reads another length";
    }
}

TEST(Append, AResultPastTheWavSizeFieldsIsRefusedAndTheTargetKept)
{
    // A sparse target whose data already fill nearly 4 GiB: one more second would
    // wrap the 32-bit RIFF and data sizes.
    TempDir dir;
    const std::string target = dir.file("big.wav");
    const std::string source = dir.file("22050-1-16.wav");
    writeSound(target, kFileTypeWav, 22050, 2, kStyleSigned, 1, {});
    writeSound(source, kFileTypeWav, 22050, 2, kStyleSigned, 1, testSignal(22050, 1));
    // With this value, header plus data is 0xFFFFFF00 bytes, 256 below 2^32. One second of 16-bit
    // mono at 22050 Hz adds 44100 bytes, which goes past what 32 bits can hold.
    const uint32_t dataBytes = 0xFFFFFF00u - 44u;
    std::vector<unsigned char> header = readBytes(target);
    ASSERT_EQ(header.size(), 44u);
    // The RIFF size is the data size plus the 36 header bytes that follow the RIFF size field.
    putLe32(header, 4, dataBytes + 36);
    putLe32(header, 40, dataBytes);
    ASSERT_TRUE(writeBytes(target, header));
    // Growing the file to match the patched header lets the reader find all the data the header
    // claims.
    std::filesystem::resize_file(target, 44u + dataBytes);

    const CliResult result = runCli({"append", target, source});
    // Exit code 1 and the message show the refusal. The unchanged size and the unchanged first 44
    // bytes show nothing was written.
    EXPECT_EQ(result.code, 1);
    EXPECT_EQ(result.err, "tessark: Input file too big\n");
    EXPECT_EQ(std::filesystem::file_size(target), 44u + dataBytes);
    // Only the header is read back, not the whole file of nearly 4 GiB.
    std::ifstream in(target, std::ios::binary);
    std::vector<unsigned char> after(44);
    in.read(reinterpret_cast<char*>(after.data()), 44);
    EXPECT_EQ(after, header);
}

// Appending to a target that does not exist must fail without creating the target as a new file.
TEST(Append, AMissingTargetFailsAndCreatesNothing)
{
    TempDir dir;
    const std::string source = dir.file("in.wav");
    writeSound(source, kFileTypeWav, 8000, 2, kStyleSigned, 1, testSignal(10, 1));
    const CliResult result = runCli({"append", dir.file("missing.wav"), source});
    EXPECT_EQ(result.code, 1);
    EXPECT_EQ(result.err, "tessark: File input or output error\n");
    EXPECT_FALSE(std::filesystem::exists(dir.file("missing.wav")));
}

} // namespace
