// tessark voiceboost and tessark convert --voiceboost, checked by reading the output
// back: rate, channels, length, and samples where the chain must leave them alone.

#include "cliTestSupport.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

TEST(VoiceboostCommand, WritesWhatTheSoundCardWouldGet)
{
    TempDir dir;
    const std::string in = dir.file("in-22050-2-16.wav");
    const std::vector<int32_t> signal = testSignal(22050, 2);
    writeSound(in, kFileTypeWav, 22050, 2, kStyleSigned, 2, signal);

    struct Case {
        std::vector<std::string> options;
        float rate;
        double frames; // expected, within two frames (the scaler's and the resampler's rounding)
    };
    const Case cases[] = {
        {{"--off"}, 22050, 22050},                         // nothing to do: the samples themselves
        {{"--off", "--speed", "slow"}, 22050, 22050 * 255.0 / 131}, // the scaler's hops for 1.95
        {{"--speed", "fast", "--rate", "44100"}, 44100, 44100 * 141.0 / 256},
        {{}, 22050, 22050},                                // enhanced, and drained to the last sample
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"voiceboost", in, dir.file("out.wav")};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const CliResult result = runCli(args);
        ASSERT_EQ(result.code, 0) << result.err;
        const Sound out = readSound(dir.file("out.wav"));
        EXPECT_EQ(out.fileType, kFileTypeWav);
        EXPECT_EQ(out.format.rate, c.rate);
        EXPECT_EQ(out.format.channels, 2);
        EXPECT_EQ(out.format.sampleSize, 2);
        EXPECT_NEAR(static_cast<double>(out.samples.size() / 2), c.frames, 2.0) << args.back();
        if (c.options == std::vector<std::string>{"--off"}) {
            EXPECT_EQ(out.samples, signal);
        }
    }
}

TEST(VoiceboostCommand, ConvertRunsTheChainIntoTheTargetFormat)
{
    TempDir dir;
    const std::string in = dir.file("in-44100-2-16.wav");
    writeSound(in, kFileTypeWav, 44100, 2, kStyleSigned, 2, testSignal(44100, 2));
    const std::string out = dir.file("out-8000-1-8.au");
    const CliResult result = runCli({"convert", in, out, "--rate", "8000", "--channels", "1", "--bits", "8",
                                     "--voiceboost", "--profile", "medium", "--mic", "close"});
    ASSERT_EQ(result.code, 0) << result.err;
    const Sound sound = readSound(out);
    EXPECT_EQ(sound.fileType, kFileTypeAu);
    EXPECT_EQ(sound.format.rate, 8000);
    EXPECT_EQ(sound.format.channels, 1);
    EXPECT_EQ(sound.format.sampleSize, 1);
    EXPECT_NEAR(static_cast<double>(sound.samples.size()), 8000, 8); // the resampler's edges at most

    // The options belong together; a missing settings file is the file's message.
    EXPECT_EQ(runCli({"convert", in, out, "--profile", "high"}).code, 2);
    EXPECT_EQ(runCli({"convert", in, out, "--voiceboost", "--side", "left"}).code, 2);
    const CliResult missing = runCli({"convert", in, out, "--voiceboost", "--vbd", dir.file("none.vbd")});
    EXPECT_EQ(missing.code, 1);
    EXPECT_EQ(missing.err, "tessark: Error attempting to open voice boost data file!\n");
}

TEST(VoiceboostCommand, RunsAsTheBuiltProgram)
{
    TempDir dir;
    const std::string in = dir.file("in-8000-1-16.wav");
    writeSound(in, kFileTypeWav, 8000, 2, kStyleSigned, 1, testSignal(8000, 1));
    const CliResult result = runProgram({"voiceboost", in, dir.file("out.wav"), "--rate", "22050", "--speed", "slow"},
                                        dir.path().string());
    ASSERT_EQ(result.code, 0) << result.err;
    const Sound out = readSound(dir.file("out.wav"));
    EXPECT_EQ(out.format.rate, 22050);
    EXPECT_EQ(out.format.channels, 1);
    // 1.95 times one second, then from 8000 to 22050 Hz.
    EXPECT_NEAR(static_cast<double>(out.samples.size()), 8000 * 255.0 / 131 * 22050 / 8000, 0.01 * 22050);
}
