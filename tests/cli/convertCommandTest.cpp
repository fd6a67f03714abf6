// tessark convert: types, sample sizes, channel layouts and sides, checked by
// reading the output back sample by sample.

#include "cliTestSupport.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

constexpr int64_t kFrames = 5000;

// The mask keeps only the high byte of a left-justified sample, which is what an 8-bit write and
// read-back leave. For example, 0x8AD00000 becomes 0x8A000000.
int32_t top8(int32_t s) { return static_cast<int32_t>(static_cast<uint32_t>(s) & 0xFF000000u); }

// What the stereo-to-mono conversion keeps: the average of the two 16-bit halves.
int32_t average(int32_t left, int32_t right) { return ((left >> 16) + (right >> 16)) >> 1 << 16; }

// Each row gives the input's channel count, the options that go after IN and OUT, the output name
// (its extension picks the type unless --type is given, as in TypeOptionWins), and the format the
// read-back must show.
struct ConvertCase {
    const char* name;
    int inChannels;
    std::vector<std::string> options; // after IN and OUT
    const char* outName;
    int type;
    int sampleSize;
    int style;
    int channels;
    // Expected output samples from the input's.
    std::function<std::vector<int32_t>(const std::vector<int32_t>&, int inChannels)> expect;
};

// Used where only the container changes, so the samples must come back unchanged.
std::vector<int32_t> same(const std::vector<int32_t>& in, int) { return in; }

std::vector<int32_t> eachTop8(const std::vector<int32_t>& in, int)
{
    std::vector<int32_t> out;
    for (int32_t s : in) out.push_back(top8(s));
    return out;
}

std::vector<int32_t> toMono(const std::vector<int32_t>& in, int)
{
    std::vector<int32_t> out;
    // Samples are taken in left/right pairs. For left -30000 and right -25000, the sum -55000
    // shifted right by one is -27500, which is then shifted back up by 16.
    for (size_t i = 0; i + 1 < in.size(); i += 2) out.push_back(average(in[i], in[i + 1]));
    return out;
}

// Builds the expectation for output where both channels carry one input channel: side 0 is left
// and side 1 is right. Mono input always uses its only channel, so "right" in SideOfMono still
// yields the mono samples.
std::function<std::vector<int32_t>(const std::vector<int32_t>&, int)> bothCarry(int side)
{
    return [side](const std::vector<int32_t>& in, int inChannels) {
        std::vector<int32_t> out;
        // The loop steps by inChannels, so i is always the first sample of a frame.
        for (size_t i = 0; i < in.size(); i += inChannels) {
            const int32_t s = in[i + (inChannels == 2 ? side : 0)];
            out.push_back(s);
            out.push_back(s);
        }
        return out;
    };
}

const ConvertCase kConvertCases[] = {
    {"WavToAiff", 2, {}, "out.aiff", kFileTypeAiff, 2, kStyleSigned, 2, same},
    {"WavToAif", 1, {}, "out.AIF", kFileTypeAiff, 2, kStyleSigned, 1, same},
    {"WavToAu", 2, {}, "out.au", kFileTypeAu, 2, kStyleSigned, 2, same},
    {"WavToSf", 1, {}, "out.sf", kFileTypeSf, 2, kStyleSigned, 1, same},
    {"TypeOptionWins", 1, {"--type", "au"}, "out.wav", kFileTypeAu, 2, kStyleSigned, 1, same},
    {"To8BitWav", 2, {"--bits", "8"}, "out.wav", kFileTypeWav, 1, kStyleUnsigned, 2, eachTop8},
    {"To8BitAu", 1, {"--bits", "8"}, "out.au", kFileTypeAu, 1, kStyleSigned, 1, eachTop8},
    {"To8BitAiff", 1, {"--bits", "8"}, "out.aiff", kFileTypeAiff, 1, kStyleSigned, 1, eachTop8},
    {"StereoToMono", 2, {"--channels", "1"}, "out.wav", kFileTypeWav, 2, kStyleSigned, 1, toMono},
    {"MonoToStereo", 1, {"--channels", "2"}, "out.wav", kFileTypeWav, 2, kStyleSigned, 2, bothCarry(0)},
    {"LeftSide", 2, {"--side", "left"}, "out.wav", kFileTypeWav, 2, kStyleSigned, 2, bothCarry(0)},
    {"RightSide", 2, {"--side", "right"}, "out.aiff", kFileTypeAiff, 2, kStyleSigned, 2, bothCarry(1)},
    {"SideOfMono", 1, {"--side", "right"}, "out.wav", kFileTypeWav, 2, kStyleSigned, 2, bothCarry(0)},
};

class ConvertTest : public testing::TestWithParam<ConvertCase> {};

TEST_P(ConvertTest, WritesTheAskedFormatWithTheInputsSamples)
{
    const ConvertCase& c = GetParam();
    TempDir dir;
    const std::string in = dir.file("in.wav");
    const std::string out = dir.file(c.outName);
    const std::vector<int32_t> samples = testSignal(kFrames, c.inChannels);
    writeSound(in, kFileTypeWav, 22050, 2, kStyleSigned, c.inChannels, samples);

    std::vector<std::string> args{"convert", in, out};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const CliResult result = runCli(args);
    ASSERT_EQ(result.code, 0) << result.err;
    EXPECT_EQ(result.out + result.err, "");

    // SF output is opened as SF by name, and every other type goes through detection.
    const Sound sound = readSound(out, c.type == kFileTypeSf ? kFileTypeSf : kFileTypeDetect);
    EXPECT_EQ(sound.fileType, c.type);
    EXPECT_EQ(sound.format.rate, 22050.0f);
    EXPECT_EQ(sound.format.sampleSize, c.sampleSize);
    EXPECT_EQ(sound.format.style, c.style);
    EXPECT_EQ(sound.format.channels, c.channels);
    // The expected samples are computed from the very signal written as input, with the row's own
    // channel count.
    EXPECT_EQ(sound.samples, c.expect(samples, c.inChannels));
}

INSTANTIATE_TEST_SUITE_P(Conversions, ConvertTest, testing::ValuesIn(kConvertCases),
                         [](const testing::TestParamInfo<ConvertCase>& info) { return info.param.name; });

TEST(ConvertRaw, RawOutputReadsBackWithItsFormatAndRawInputConverts)
{
    TempDir dir;
    const std::string in = dir.file("in.wav");
    const std::string raw = dir.file("mid.raw");
    const std::string back = dir.file("back.wav");
    const std::vector<int32_t> samples = testSignal(kFrames, 2);
    // The input is 8-bit unsigned stereo at 11025 Hz, so the raw file holds one byte per sample.
    writeSound(in, kFileTypeWav, 11025, 1, kStyleUnsigned, 2, samples);

    ASSERT_EQ(runCli({"convert", in, raw}).code, 0);
    // 5000 frames x 2 channels x 1 byte is 10000 bytes, exactly the sample data.
    EXPECT_EQ(readBytes(raw).size(), static_cast<size_t>(kFrames * 2)); // no header
    // Raw input carries no format of its own, so the --in options supply rate, size and channel
    // count. The round trip must end at the original values cut to their top byte.
    const CliResult result = runCli({"convert", raw, back, "--in-type", "raw", "--in-rate", "11025",
                                     "--in-bits", "8", "--in-channels", "2"});
    ASSERT_EQ(result.code, 0) << result.err;
    const Sound sound = readSound(back);
    EXPECT_EQ(sound.format.rate, 11025.0f);
    EXPECT_EQ(sound.format.channels, 2);
    EXPECT_EQ(sound.format.sampleSize, 1);
    EXPECT_EQ(sound.samples, eachTop8(samples, 2));
}

// Taking the right side while resampling must give the same samples as resampling a mono file of
// the right channel alone and spreading it over two channels.
TEST(ConvertRate, ASideWithARateChangeMatchesThatSideResampledAndLeavesNoScratch)
{
    TempDir dir;
    const std::string stereo = dir.file("22050-2-16.wav");
    const std::string right = dir.file("22050-1-16-right.wav");
    const std::vector<int32_t> samples = testSignal(4410, 2);
    std::vector<int32_t> rightOnly;
    // Odd indices of the interleaved signal are the right channel.
    for (size_t i = 1; i < samples.size(); i += 2) rightOnly.push_back(samples[i]);
    writeSound(stereo, kFileTypeWav, 22050, 2, kStyleSigned, 2, samples);
    writeSound(right, kFileTypeWav, 22050, 2, kStyleSigned, 1, rightOnly);

    const std::string sided = dir.file("sided.wav");
    const std::string expected = dir.file("expected.wav");
    const CliResult result = runCli({"convert", stereo, sided, "--rate", "11025", "--side", "right"});
    ASSERT_EQ(result.code, 0) << result.err;
    ASSERT_EQ(runCli({"convert", right, expected, "--rate", "11025", "--channels", "2"}).code, 0);

    const Sound sound = readSound(sided);
    EXPECT_EQ(sound.format.rate, 11025.0f);
    EXPECT_EQ(sound.format.channels, 2);
    EXPECT_FALSE(sound.samples.empty());
    EXPECT_EQ(sound.samples, readSound(expected).samples);
    size_t files = 0;
    // Every entry in the temporary directory is counted, whatever its name.
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.path())) ++files;
    EXPECT_EQ(files, 4u); // the two inputs and the two outputs, no scratch file
}

TEST(ConvertFailure, AFailedHeaderRewriteOrCloseIsAFailure)
{
    // /dev/full takes the few bytes into the stream's buffer and refuses them when
    // the header is rewritten and the file closed.
    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    TempDir dir;
    const std::string in = dir.file("in.wav");
    writeSound(in, kFileTypeWav, 8000, 2, kStyleSigned, 1, testSignal(100, 1));
    // /dev/full has no extension to pick a type from, so --type names one.
    const CliResult result = runCli({"convert", in, "/dev/full", "--type", "wav"});
    EXPECT_EQ(result.code, 1);
    EXPECT_EQ(result.err, "tessark: File input or output error\n");
}

} // namespace
