// tessark mp3 (the MP3 export) and tessark convert --rate, checked by reading the
// outputs back through the library and with mpg123.

#include "cliTestSupport.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace {

bool contains(const std::vector<unsigned char>& bytes, const std::string& text)
{
    return std::search(bytes.begin(), bytes.end(), text.begin(), text.end()) != bytes.end();
}

/// Bit rate, rate and channels of an MP3 file as the library reads them.
struct Mp3Facts {
    int32_t bitRate = 0;
    float rate = 0;
    int channels = 0;
};

Mp3Facts facts(const std::string& path)
{
    Mp3Facts f;
    AudioObject* in = AudioObjectOpen(path.c_str());
    EXPECT_EQ(AudioObjectGetError(in), 0) << path;
    AudioObjectGetUserValue(in, &f.bitRate);
    f.rate = AudioObjectGetRate(in);
    f.channels = AudioObjectGetChannels(in);
    AudioObjectFree(in);
    return f;
}

class Mp3Command : public testing::Test {
protected:
    void SetUp() override
    {
        stereo = dir.file("44100-2-16.wav");
        mono = dir.file("22050-1-16.wav");
        writeSound(stereo, kFileTypeWav, 44100, 2, kStyleSigned, 2, testSignal(44100, 2));
        writeSound(mono, kFileTypeWav, 22050, 2, kStyleSigned, 1, testSignal(22050, 1));
    }
    TempDir dir;
    std::string stereo, mono;
};

TEST_F(Mp3Command, DefaultsToTheDialogsConstantBitRate)
{
    // Stereo input: all channels at 80 kbit/s; mono input: mono at 48 kbit/s. No
    // Xing/Info frame and no ID3 tag in a constant-bit-rate file.
    struct Case {
        std::string in;
        int32_t bitRate;
        float rate;
        int channels;
    };
    for (const Case& c : {Case{stereo, 80000, 44100, 2}, Case{mono, 48000, 22050, 1}}) {
        const std::string out = dir.file("out.mp3");
        const CliResult r = runCli({"mp3", c.in, out});
        ASSERT_EQ(r.code, 0) << r.err;
        const Mp3Facts f = facts(out);
        EXPECT_EQ(f.bitRate, c.bitRate);
        EXPECT_EQ(f.rate, c.rate);
        EXPECT_EQ(f.channels, c.channels);
        const std::vector<unsigned char> bytes = readBytes(out);
        for (const char* marker : {"Xing", "Info", "ID3", "TAG"}) EXPECT_FALSE(contains(bytes, marker)) << marker;
    }
}

TEST_F(Mp3Command, ChosenBitRateChannelsAndVbr)
{
    const std::string out = dir.file("out.mp3");
    CliResult r = runCli({"mp3", stereo, out, "--cbr", "64", "--channels", "left"});
    ASSERT_EQ(r.code, 0) << r.err;
    Mp3Facts f = facts(out);
    EXPECT_EQ(f.bitRate, 64000);
    EXPECT_EQ(f.channels, 1);

    r = runCli({"mp3", stereo, out, "--vbr", "80", "--channels", "MONO"});
    ASSERT_EQ(r.code, 0) << r.err;
    const std::vector<unsigned char> bytes = readBytes(out);
    ASSERT_GT(bytes.size(), 200u);
    EXPECT_TRUE(contains({bytes.begin(), bytes.begin() + 200}, "Xing") ||
                contains({bytes.begin(), bytes.begin() + 200}, "Info"));
    EXPECT_EQ(facts(out).channels, 1);
    if (runShell("command -v mpg123 >/dev/null")) {
        ASSERT_TRUE(runShell("mpg123 -q -w " + dir.file("back.wav") + " " + out));
        const Sound back = readSound(dir.file("back.wav"));
        EXPECT_EQ(back.format.rate, 44100);
        EXPECT_NEAR(static_cast<double>(back.samples.size()), 44100, 1152); // gapless by the header
    }
}

TEST_F(Mp3Command, Refusals)
{
    const std::string out = dir.file("out.mp3");
    // Arguments that cannot be: usage errors.
    EXPECT_EQ(runCli({"mp3", stereo, out, "--cbr", "64", "--vbr", "60"}).code, 2);
    EXPECT_EQ(runCli({"mp3", stereo, out, "--vbr", "30"}).code, 2);
    EXPECT_EQ(runCli({"mp3", stereo, out, "--channels", "both"}).code, 2);

    // A bit rate the input's MPEG version has not: a failure naming those it has.
    CliResult r = runCli({"mp3", mono, out, "--cbr", "320"});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err.rfind("tessark: no 320 kbps format for this input; offered: 8, 16, 24", 0), 0u) << r.err;

    r = runCli({"mp3", mono, mono});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, "tessark: Output file name must not be the same as input name!\n");
    EXPECT_EQ(readSound(mono).samples.size(), 22050u); // untouched

    r = runCli({"mp3", dir.file("missing.wav"), out});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, "tessark: No sound in file. Nothing to convert!\n");
}

TEST_F(Mp3Command, ConvertWithRateResamples)
{
    // 22050 -> 8000 Hz: every input frame is centred once, ceil(22050 x 8000 / 22050).
    const std::string out = dir.file("8000-1-16.wav");
    const CliResult r = runCli({"convert", mono, out, "--rate", "8000"});
    ASSERT_EQ(r.code, 0) << r.err;
    const Sound s = readSound(out);
    EXPECT_EQ(s.format.rate, 8000);
    EXPECT_EQ(s.samples.size(), 8000u);

    // Stereo 44100 into a mono 16000 Hz MP3 file: rate, channels and type at once.
    const std::string mp3 = dir.file("16000-1.mp3");
    ASSERT_EQ(runCli({"convert", stereo, mp3, "--rate", "16000", "--channels", "1"}).code, 0);
    const Mp3Facts f = facts(mp3);
    EXPECT_EQ(f.rate, 16000);
    EXPECT_EQ(f.channels, 1);
    EXPECT_EQ(f.bitRate, 48000);
}

} // namespace
