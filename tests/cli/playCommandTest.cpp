// tessark play on virtual cards in real time: what the card's WAV sink received is
// read back and compared with the file played.

#include "cliTestSupport.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

// The .wav file is played on virtual cards given in cards.json, and each card's WAV sink file is
// read back. Of the three cards, only "Default Out" is the default, and "Phone Line" refuses 8000
// Hz even when mapped.
class PlayCommand : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The signal is interleaved stereo, so kFrames = 2400 frames gives 4800 values, and
        // writeSound stores them as 16-bit signed samples at 8000 Hz.
        signal = testSignal(kFrames, 2);
        writeSound(input, kFileTypeWav, 8000, 2, kStyleSigned, 2, signal);
        std::ofstream(cards) << R"({"cards": [
            {"name": "Test Speaker", "playback": {"sink": "wav", "file": "played.wav"}},
            {"name": "Default Out", "default": true, "playback": {"sink": "wav", "file": "default.wav"}},
            {"name": "Phone Line", "playback": {"sink": "none"}, "refuse": [{"rate": 8000, "mapped": true}]}]})";
    }

    // The global --virtual-cards option comes before the subcommand, and the test's own options
    // follow the input path.
    CliResult play(std::vector<std::string> args)
    {
        args.insert(args.begin(), {"--virtual-cards", cards, "play", input});
        return runCli(args);
    }

    // Each frame holds two values, so skipping `from` frames skips from * 2 of them; frames(800)
    // drops the first 1600.
    std::vector<int32_t> frames(int64_t from) const
    {
        return {signal.begin() + from * 2, signal.end()};
    }

    static constexpr int64_t kFrames = 2400; // 0.3 s
    TempDir dir;
    // This member uses dir, so dir must stay declared before input and cards; members are
    // initialised in the order they are declared.
    const std::string input = dir.file("8000-2-16.wav");
    const std::string cards = dir.file("cards.json");
    std::vector<int32_t> signal;
};

// Naming a card sends the samples only to that card, so the default card's file must not appear.
TEST_F(PlayCommand, TheNamedCardReceivesExactlyTheFile)
{
    const CliResult r = play({"--device", "Test Speaker"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(readSound(dir.file("played.wav")).samples, signal);
    EXPECT_FALSE(std::filesystem::exists(dir.file("default.wav")));
}

TEST_F(PlayCommand, WithoutADeviceTheDefaultCardPlays)
{
    ASSERT_EQ(play({}).code, 0);
    const Sound played = readSound(dir.file("default.wav"));
    EXPECT_EQ(played.format.rate, 8000.0f);
    EXPECT_EQ(played.format.channels, 2);
    EXPECT_EQ(played.samples, signal);
}

TEST_F(PlayCommand, StartsWhereAskedAndBeyondTheEndPlaysNothing)
{
    // At 8000 Hz, 0.1 s is 800 frames and 0:00:00.25 is 2000. An hour is past the 0.3 s file, so
    // nothing is played, yet the command still succeeds.
    ASSERT_EQ(play({"--device", "Test Speaker", "--start", "0.1"}).code, 0);
    EXPECT_EQ(readSound(dir.file("played.wav")).samples, frames(800));
    ASSERT_EQ(play({"--device", "Test Speaker", "--start", "0:00:00.25"}).code, 0);
    EXPECT_EQ(readSound(dir.file("played.wav")).samples, frames(2000));
    ASSERT_EQ(play({"--device", "Test Speaker", "--start", "1:00:00"}).code, 0);
    EXPECT_TRUE(readSound(dir.file("played.wav")).samples.empty());
}

TEST_F(PlayCommand, SlowAndFastSpeedsGoThroughTheVoiceBoostChain)
{
    // One second of a steady tone: the time scaler's output length follows its factor
    // (1.95 slow, 0.55 fast) within a few hops, about 1.6 % of the input each at 8000 Hz.
    const int64_t frames = 8000;
    std::vector<int32_t> tone;
    // A 300 Hz sine of amplitude 8000 in 16-bit terms, multiplied by 65536 so that it sits in the
    // upper half of the 32-bit samples that writeSound and readSound use.
    for (int64_t i = 0; i < frames; ++i)
        tone.push_back(static_cast<int32_t>(8000 * std::sin(2 * M_PI * 300 * i / 8000.0)) * 65536);
    const std::string mono = dir.file("8000-1-16.wav");
    writeSound(mono, kFileTypeWav, 8000, 2, kStyleSigned, 1, tone);
    struct Case {
        const char* speed;
        double factor;
    };
    for (const Case c : {Case{"slow", 1.95}, Case{"fast", 0.55}}) {
        const CliResult r = runCli({"--virtual-cards", cards, "play", mono, "--device", "Test Speaker",
                                    "--speed", c.speed});
        ASSERT_EQ(r.code, 0) << r.err;
        const double played = static_cast<double>(readSound(dir.file("played.wav")).samples.size());
        // The 0.05 tolerance is on the ratio: slow passes with 15200 to 16000 frames played out of
        // 8000.
        EXPECT_NEAR(played / frames, c.factor, 0.05) << c.speed;
    }
    // Enhanced at normal speed: as long as the file, but not the file's samples.
    ASSERT_EQ(runCli({"--virtual-cards", cards, "play", mono, "--device", "Test Speaker", "--voiceboost"}).code, 0);
    const std::vector<int32_t> boosted = readSound(dir.file("played.wav")).samples;
    EXPECT_NEAR(static_cast<double>(boosted.size()) / frames, 1.0, 0.05);
    // The prefix of the tone is cut to the output's length, and std::min keeps the end iterator
    // inside tone if the boosted output is longer.
    EXPECT_NE(boosted, std::vector<int32_t>(tone.begin(), tone.begin() + static_cast<long>(std::min(boosted.size(), tone.size()))));
}

TEST_F(PlayCommand, RefusalsAndTheLogOfTheFormatProbe)
{
    // The name differs from "Test Speaker" only in the case of one letter, and it is refused, so
    // matching card names is case-sensitive.
    const CliResult unknown = play({"--device", "Test speaker"});
    EXPECT_EQ(unknown.code, 1);
    EXPECT_EQ(unknown.err, "tessark: no playback device is named \"Test speaker\"\n");

    // The card refuses 8000 Hz even converted, and so does the system's default.
    std::ofstream(cards) << R"({"cards": [{"name": "Phone Line", "playback": {"sink": "none"},
        "refuse": [{"rate": 8000, "mapped": true}]}]})";
    const std::string log = dir.file("diag.log");
    // --log is a global option placed before play; the probe messages checked below are read from
    // this file.
    const CliResult refused = runCli({"--virtual-cards", cards, "--log", log, "play", input});
    EXPECT_EQ(refused.code, 1);
    EXPECT_EQ(refused.err, "tessark: Your currently selected sound card does not support playback "
                           "of this type of audio file.\n");
    std::stringstream text;
    text << std::ifstream(log).rdbuf();
    // The two probe lines must appear one right after the other: first the direct format check on
    // the card, then the mapped retry.
    EXPECT_NE(text.str().find("IsOutputSupported on card: 100000, format: WAV, channels: 2, rate: 8000, width: 16\n"
                              "Bad Format, Trying WAVE_MAPPED.\n"),
              std::string::npos)
        << text.str();

    // An unreadable --start or --speed value is a usage error, code 2, not a playback failure.
    EXPECT_EQ(play({"--start", "soon"}).code, 2);
    EXPECT_EQ(play({"--speed", "slower"}).code, 2);
}

} // namespace
