// tessark repair: headers that claim the creation placeholder or fewer frames than
// the file holds are rewritten from the data on disk; agreeing files are untouched.

#include "cliTestSupport.h"
#include "support/TempDir.h"
#include "support/trailingChunks.h"

#include <gtest/gtest.h>

namespace {

struct RepairCase {
    const char* name;
    uint32_t declaredDataBytes; // written into the header of a 22050-frame mono WAV
};

class RepairTest : public testing::TestWithParam<RepairCase> {};

// Each case plants its own data size in the header of a 22050-frame mono 16-bit WAV: 44100 data
// bytes. Repair must restore 22050 * 2 = 44100 at offset 40 and 44100 + 36 = 44136 at offset 4.
// The samples must read back unchanged.
TEST_P(RepairTest, RewritesTheHeaderForTheFramesOnDisk)
{
    TempDir dir;
    const std::string path = dir.file("22050-1-16.wav");
    const std::vector<int32_t> samples = testSignal(22050, 1);
    writeSound(path, kFileTypeWav, 22050, 2, kStyleSigned, 1, samples);
    std::vector<unsigned char> bytes = readBytes(path);
    // Offset 4 is the RIFF size, which is the data size plus the 36 header bytes before the data,
    // and offset 40 is the data chunk's size. Both are planted so that they agree with each other
    // but not with the file.
    putLe32(bytes, 4, GetParam().declaredDataBytes + 36);
    putLe32(bytes, 40, GetParam().declaredDataBytes);
    ASSERT_TRUE(writeBytes(path, bytes));

    const CliResult result = runCli({"repair", path});
    ASSERT_EQ(result.code, 0) << result.err;
    EXPECT_EQ(result.out, golden(std::string("repair-") + GetParam().name + ".txt"));
    const std::vector<unsigned char> repaired = readBytes(path);
    EXPECT_EQ(le32(repaired, 40), 22050u * 2);
    EXPECT_EQ(le32(repaired, 4), 22050u * 2 + 36);
    // Repair rewrites only the two size fields, so the decoded samples must equal what was
    // written.
    EXPECT_EQ(readSound(path).samples, samples);

    // A second run finds nothing to do and changes nothing.
    const CliResult again = runCli({"repair", path});
    EXPECT_EQ(again.code, 0);
    EXPECT_EQ(again.out, golden("repair-agrees.txt"));
    // The whole file must be byte-for-byte the same after the second run, not just the two size
    // fields.
    EXPECT_EQ(readBytes(path), repaired);
}

// The name generator turns each case's name into its test name, so every name must be a valid
// test-name identifier and must be unique.
INSTANTIATE_TEST_SUITE_P(Headers, RepairTest,
                         testing::Values(RepairCase{"placeholder", 0x7FFFFFDBu},
                                         RepairCase{"short", 1000u}),
                         [](const testing::TestParamInfo<RepairCase>& info) { return info.param.name; });

// The AIFF holds 5000 frames followed by an extra ANNO chunk. Repair must count only the sound
// data, report agreement and leave every byte alone.
TEST(Repair, AnAiffWithAChunkAfterItsSoundIsLeftByteForByte)
{
    TempDir dir;
    const std::string path = dir.file("22050-1-16.aiff");
    writeSound(path, kFileTypeAiff, 22050, 2, kStyleSigned, 1, testSignal(5000, 1));
    chunktest::addChunk(path, chunktest::chunk("ANNO", "dictated at the desk", true));
    const std::vector<unsigned char> before = readBytes(path);

    const CliResult result = runCli({"repair", path});
    ASSERT_EQ(result.code, 0) << result.err;
    EXPECT_EQ(result.out, "type: aiff\ndeclared_frames: 5000\nactual_frames: 5000\n"
                          "result: the header already agrees; nothing changed\n");
    EXPECT_EQ(readBytes(path), before);
}

// A type with no length field in its header is refused with exit 1 and the library's message, and
// the file is not touched.
TEST(Repair, TypesWithoutALengthFieldAreRefused)
{
    TempDir dir;
    const std::string path = dir.file("22050-1-16.sf");
    writeSound(path, kFileTypeSf, 22050, 2, kStyleSigned, 1, testSignal(100, 1));
    const std::vector<unsigned char> before = readBytes(path);
    const CliResult result = runCli({"repair", path});
    EXPECT_EQ(result.code, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "tessark: Unsupported soundfile format\n");
    EXPECT_EQ(readBytes(path), before);
}

} // namespace
