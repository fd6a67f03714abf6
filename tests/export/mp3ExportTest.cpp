// MP3 export through a scripted dialog port. Inputs are 16-bit WAV files of one
// synthetic signal: a 440 Hz sine on the left (or only) channel and a 660 Hz sine on
// the right, at half full scale; outputs are decoded with mpg123.

#include "export/mp3Export.h"

#include "audioTranslate/sndxioApi.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <numbers>
#include <string>
#include <vector>

namespace {

/// A port that records what the export shows and answers from a script; its clock
/// moves 300 ms at every reading.
class ScriptedPort : public Mp3ExportPort {
public:
    void setProgress(int position) override
    {
        // Records every position in order, so tests can check the first, largest and last.
        progress.push_back(position);
    }
    void setStatus(const std::string& text) override { statuses.push_back(text); }
    void showMessage(const std::string& title, const std::string& text) override { errors.push_back(title + ": " + text); }
    bool askYesNo(const std::string& title, const std::string& text) override
    {
        questions.push_back(title + ": " + text);
        return answerYes;
    }
    // True on exactly the clickAt-th call, counting from 1; the default -1 never matches, so
    // nothing is ever clicked.
    bool takeOneMessage() override { return ++messages == clickAt; }
    // Each reading advances 300 ms, so elapsed time depends on how often the export reads the
    // clock, not on real time.
    int64_t nowMs() override { return clock += 300; }

    std::vector<int> progress;
    std::vector<std::string> statuses, errors, questions;
    int messages = 0, clickAt = -1;
    bool answerYes = true;
    int64_t clock = 0;
};

std::string makeWav(const TempDir& dir, const std::string& name, int rate, int channels, int frames)
{
    const std::string path = dir.file(name);
    // Samples are 2 bytes, signed, with the given channel count.
    const SoundFormat format{static_cast<float>(rate), 2, kStyleSigned, channels};
    AudioObject* out = AudioObjectCreate(&format, path.c_str(), kFileTypeWav);
    std::vector<int32_t> samples(static_cast<size_t>(frames) * channels);
    for (int f = 0; f < frames; ++f)
        for (int c = 0; c < channels; ++c) {
            const double hz = c == 0 ? 440.0 : 660.0;
            // 16383 is half of 16-bit full scale. The value is shifted into the high half of a
            // 32-bit sample (×65536), the width the write call takes.
            samples[static_cast<size_t>(f) * channels + c] =
                static_cast<int32_t>(std::lrint(16383.0 * std::sin(2 * std::numbers::pi * hz * f / rate))) * 65536;
        }
    // With zero frames nothing is written, leaving a valid empty WAV.
    if (!samples.empty()) AudioObjectWriteSamples(out, samples.data(), static_cast<int64_t>(samples.size()), nullptr);
    AudioObjectFree(out);
    return path;
}

struct Decoded {
    int rate = 0, channels = 0;
    int64_t frames = 0;
    std::vector<int32_t> samples;
};

Decoded decode(const std::string& mp3)
{
    const std::string wav = mp3 + ".wav";
    Decoded d;
    // If mpg123 fails, the zeroed result makes the rate and channel checks fail instead of reading
    // a missing file.
    if (std::system(("mpg123 -q -w " + wav + " " + mp3 + " 2>/dev/null").c_str()) != 0) return d;
    AudioObject* in = AudioObjectOpen(wav.c_str());
    d.rate = static_cast<int>(AudioObjectGetRate(in));
    d.channels = AudioObjectGetChannels(in);
    d.frames = AudioObjectGetFrameCount(in);
    d.samples.resize(static_cast<size_t>(AudioObjectGetSampleCount(in)));
    int64_t got = 0;
    // Samples come back as interleaved 32-bit values at full 32-bit scale.
    AudioObjectReadSamples(in, d.samples.data(), static_cast<int64_t>(d.samples.size()), &got);
    AudioObjectFree(in);
    return d;
}

/// Cycles per second of channel `c`, with a hysteresis of 1/20 of full scale so that
/// coding noise near zero adds no crossings; the first and last 10 % are skipped.
double frequency(const Decoded& d, int c)
{
    const int64_t frames = d.frames;
    // The band is a twentieth of 32-bit full scale, matching the 32-bit samples decode returns.
    const int32_t band = 2147483647 / 20;
    // cycles starts at -1, so it ends as one less than the number of rising crossings, which is
    // the count of whole periods between first and last. At 440 Hz and 44100 Hz the middle 80 %
    // holds about 352 crossings, giving 351 periods over about 35179 frames, which is 440 Hz.
    int64_t first = -1, last = -1, cycles = -1;
    bool low = false;
    for (int64_t f = frames / 10; f < frames * 9 / 10; ++f) {
        const int32_t v = d.samples[static_cast<size_t>(f * d.channels + c)];
        if (v < -band) low = true;
        if (low && v > band) {
            low = false;
            if (first < 0) first = f;
            last = f;
            ++cycles;
        }
    }
    // Fewer than two crossings gives 0 rather than dividing by zero.
    return cycles > 0 ? cycles * static_cast<double>(d.rate) / static_cast<double>(last - first) : 0.0;
}

Mp3ExportSettings cbr(int inputRate, int inputChannels, Mp3Channels choice)
{
    CMp3Export::CbrList list;
    // The list's preselected entry becomes the CBR format, so the tests follow the export's own
    // default for each input.
    EXPECT_TRUE(CMp3Export::cbrList(inputRate, inputChannels, choice, &list));
    Mp3ExportSettings s;
    s.channels = choice;
    s.cbrFormat = list.formats.at(static_cast<size_t>(list.selected));
    return s;
}

class Mp3Export : public testing::Test {
protected:
    void SetUp() override
    {
        // Each test is skipped when mpg123 is missing, as decode depends on it.
        if (std::system("command -v mpg123 >/dev/null 2>&1") != 0) GTEST_SKIP() << "mpg123 not installed";
    }
    TempDir dir;
    ScriptedPort port;
};

TEST_F(Mp3Export, ChannelChoicesFeedTheRightSamples)
{
    const std::string in = makeWav(dir, "44100-2-16.wav", 44100, 2, 44100);
    struct Case {
        Mp3Channels choice;
        int channels;
        double leftHz; // the first channel's tone
    };
    // Left and Right give mono with that channel's tone, and All keeps both channels. Mono mixes
    // the two tones, so its frequency is not checked.
    for (const Case c : {Case{Mp3Channels::Left, 1, 440}, Case{Mp3Channels::Right, 1, 660},
                         Case{Mp3Channels::All, 2, 440}, Case{Mp3Channels::Mono, 1, 0}}) {
        SCOPED_TRACE(static_cast<int>(c.choice));
        // Each case overwrites the same output.
        const std::string out = dir.file("out.mp3");
        ASSERT_EQ(CMp3Export::run(in, out, cbr(44100, 2, c.choice), port), 0);
        const Decoded d = decode(out);
        EXPECT_EQ(d.rate, 44100);
        ASSERT_EQ(d.channels, c.channels);
        EXPECT_GE(d.frames, 44100);
        // The upper bound allows three frames of 1152 samples of encoder padding, the frame size
        // at 44100 Hz.
        EXPECT_LE(d.frames, 44100 + 3 * 1152);
        if (c.leftHz > 0) {
            EXPECT_NEAR(frequency(d, 0), c.leftHz, 2.0);
        }
        if (c.channels == 2) {
            EXPECT_NEAR(frequency(d, 1), 660.0, 2.0);
        }
    }
    EXPECT_TRUE(port.errors.empty());
}

TEST_F(Mp3Export, SlowInputsAreResampledTo22050)
{
    // An 11025 Hz input gets the 22050 Hz list and comes out at 22050 Hz, twice as
    // many frames, the tone where it was.
    CMp3Export::CbrList slow, reference;
    ASSERT_TRUE(CMp3Export::cbrList(11025, 1, Mp3Channels::Mono, &slow));
    ASSERT_TRUE(CMp3Export::cbrList(22050, 1, Mp3Channels::Mono, &reference));
    EXPECT_EQ(slow.lines, reference.lines);
    EXPECT_EQ(slow.lines.at(static_cast<size_t>(slow.selected)), "48 kbps - 22050 Hz Mono");

    const std::string in = makeWav(dir, "11025-1-16.wav", 11025, 1, 11025), out = dir.file("slow.mp3");
    ASSERT_EQ(CMp3Export::run(in, out, cbr(11025, 1, Mp3Channels::All), port), 0); // mono input: Mono
    const Decoded d = decode(out);
    EXPECT_EQ(d.rate, 22050);
    EXPECT_EQ(d.channels, 1);
    EXPECT_GE(d.frames, 22050);
    // At 22050 Hz a frame is 576 samples, so the padding allowance is 3 × 576.
    EXPECT_LE(d.frames, 22050 + 3 * 576);
    EXPECT_NEAR(frequency(d, 0), 440.0, 2.0);
}

TEST_F(Mp3Export, VbrFileStartsWithItsFinalHeader)
{
    const std::string in = makeWav(dir, "22050-2-16.wav", 22050, 2, 22050), out = dir.file("vbr.mp3");
    Mp3ExportSettings s;
    s.vbr = true;
    s.vbrQuality = 60;
    ASSERT_EQ(CMp3Export::run(in, out, s, port), 0);
    const std::vector<unsigned char> bytes = readBytes(out);
    ASSERT_GT(bytes.size(), 200u);
    // The file opens on a frame sync byte, and the tag written after encoding sits within the
    // first 200 bytes.
    EXPECT_EQ(bytes[0], 0xFF);
    const std::string head(bytes.begin(), bytes.begin() + 200);
    EXPECT_TRUE(head.find("Xing") != std::string::npos || head.find("Info") != std::string::npos);
    // With the header's delay and padding figures the decoder trims to the input.
    const Decoded d = decode(out);
    EXPECT_EQ(d.channels, 2);
    // A tolerance of one 576-sample frame either side.
    EXPECT_NEAR(static_cast<double>(d.frames), 22050, 576);
}

TEST_F(Mp3Export, ProgressAndStatusLine)
{
    const std::string in = makeWav(dir, "22050-1-16.wav", 22050, 1, 5 * 22050), out = dir.file("p.mp3");
    ASSERT_EQ(CMp3Export::run(in, out, cbr(22050, 1, Mp3Channels::Mono), port), 0);
    ASSERT_FALSE(port.progress.empty());
    // Progress runs 0 to 1024 and then returns to 0.
    EXPECT_EQ(port.progress.front(), 0);
    EXPECT_EQ(*std::max_element(port.progress.begin(), port.progress.end()), 1024);
    EXPECT_EQ(port.progress.back(), 0); // reset at the end
    ASSERT_FALSE(port.statuses.empty());
    // Each line reads back through its own format and prints again the same.
    for (const std::string& s : port.statuses) {
        int h = 0, m = 0, sec = 0, eh = 0, em = 0, es = 0;
        double factor = 0;
        // Each status line must parse all seven fields, and reprinting them with the same widths
        // must reproduce it exactly.
        ASSERT_EQ(std::sscanf(s.c_str(), "Playing time: %d:%d:%d  Encoding time: %d:%d:%d  Factor: %lf", &h, &m, &sec,
                              &eh, &em, &es, &factor),
                  7)
            << s;
        char again[128];
        std::snprintf(again, sizeof again,
                      "Playing time: %2.2i:%2.2i:%2.2i  Encoding time: %2.2i:%2.2i:%2.2i  Factor: %.1f", h, m, sec, eh,
                      em, es, factor);
        EXPECT_EQ(s, again);
    }
    // Once per elapsed second: the encoding times shown never repeat.
    for (size_t i = 1; i < port.statuses.size(); ++i) EXPECT_NE(port.statuses[i].substr(24, 30), port.statuses[i - 1].substr(24, 30));
}

TEST_F(Mp3Export, CancelDeletesTheOutputAndNoKeepsGoing)
{
    const std::string in = makeWav(dir, "22050-1-16.wav", 22050, 1, 22050), out = dir.file("c.mp3");
    // On the fifth poll for messages the port reports a click, and the export asks whether to
    // cancel.
    port.clickAt = 5;
    EXPECT_EQ(CMp3Export::run(in, out, cbr(22050, 1, Mp3Channels::Mono), port), 1);
    EXPECT_EQ(port.questions, std::vector<std::string>{"Tessark Transcriber Confirmation: Do you want to cancel the process?"});
    // Yes cancels: run returns 1 and the partial output is removed.
    EXPECT_FALSE(std::filesystem::exists(out));

    ScriptedPort no;
    no.clickAt = 5;
    no.answerYes = false;
    // No lets the export finish normally with the file kept.
    EXPECT_EQ(CMp3Export::run(in, out, cbr(22050, 1, Mp3Channels::Mono), no), 0);
    EXPECT_TRUE(std::filesystem::exists(out));
}

TEST_F(Mp3Export, RefusesAnOutputThatIsTheInput)
{
    // The input is opened before anything is created, and an output naming it (or a
    // link to it) is refused: the input stays as it was.
    const std::string in = makeWav(dir, "22050-1-16.wav", 22050, 1, 2205);
    const std::vector<unsigned char> before = readBytes(in);
    std::filesystem::create_symlink(in, dir.file("link.mp3"));
    // The same file named three ways: directly, through a symlink and through a "./" path. Each is
    // refused with 1 and the same message.
    for (const std::string& out : {in, dir.file("link.mp3"), dir.path().string() + "/./22050-1-16.wav"}) {
        ScriptedPort p;
        EXPECT_EQ(CMp3Export::run(in, out, cbr(22050, 1, Mp3Channels::Mono), p), 1) << out;
        EXPECT_EQ(p.errors, std::vector<std::string>{"Tessark Transcriber error: Output file name must not be the same as input name!"});
    }
    EXPECT_EQ(readBytes(in), before);
}

TEST_F(Mp3Export, InputFailures)
{
    const std::string out = dir.file("never.mp3");
    // A missing input is reported, returns 1 and creates no output.
    EXPECT_EQ(CMp3Export::run(dir.file("missing.wav"), out, cbr(22050, 1, Mp3Channels::Mono), port), 1);
    EXPECT_EQ(port.errors, std::vector<std::string>{"Tessark Transcriber error: No sound in file. Nothing to convert!"});
    EXPECT_FALSE(std::filesystem::exists(out));

    // An empty input divides nothing by zero: an empty export is made.
    const std::string empty = makeWav(dir, "empty.wav", 22050, 1, 0);
    ScriptedPort p;
    EXPECT_EQ(CMp3Export::run(empty, out, cbr(22050, 1, Mp3Channels::Mono), p), 0);
    EXPECT_TRUE(p.errors.empty());
}

// ---- With a substitute encoder --------------------------------------------------

struct FakeEncoder {
    // The static state is shared by every test; ops() clears inputs but not result, so each test
    // sets result before calling it.
    static inline std::vector<int> inputs; // input bytes of every call
    static inline int result = 0;          // what every call with input returns
    static inline Mp3EncConfig config{};
    static inline Mp3EncFormatList formats{1, {{22050, 1, 48000}}};

    // The context is only the address of config; the fake never reads through it.
    static Mp3EncoderContext* open(int, int, int) { return reinterpret_cast<Mp3EncoderContext*>(&config); }
    static Mp3EncConfig* getConfiguration(Mp3EncoderContext*) { return &config; }
    static int setConfiguration(Mp3EncoderContext*, const Mp3EncConfig*) { return 1; }
    static const Mp3EncFormatList* getOutputFormats(Mp3EncoderContext*) { return &formats; }
    static int setOutputFormat(Mp3EncoderContext*, const Mp3EncFormat*) { return 1; }
    static int encodeFrame(Mp3EncoderContext*, const int16_t*, int bytes, int* consumed, uint8_t* out, int)
    {
        inputs.push_back(bytes);
        *consumed = bytes > 0 ? 2 : 0; // one sample a call, so input never runs out
        out[0] = 0;
        // Calls with input return the scripted result, and calls without input return 0.
        return bytes > 0 ? result : 0;
    }
    static int getVbrHeader(Mp3EncoderContext*, uint8_t*, int) { return 0; }
    static void close(Mp3EncoderContext*) {}

    static Mp3EncoderOps ops()
    {
        inputs.clear();
        return {open, getConfiguration, setConfiguration, getOutputFormats, setOutputFormat, encodeFrame, getVbrHeader,
                close};
    }
};

TEST_F(Mp3Export, StalledEncoderEndsAsAFailureAfter201EmptyCalls)
{
    const std::string in = makeWav(dir, "22050-1-16.wav", 22050, 1, 22050), out = dir.file("stall.mp3");
    FakeEncoder::result = 0;
    const Mp3EncoderOps ops = FakeEncoder::ops();
    EXPECT_EQ(CMp3Export::run(in, out, cbr(22050, 1, Mp3Channels::Mono), port, ops), 1);
    // Every call consumes input but yields no output, and the export gives up after 201 such
    // calls, returning 1.
    EXPECT_EQ(FakeEncoder::inputs.size(), 201u);
    EXPECT_TRUE(std::filesystem::exists(out)); // kept as written
}

TEST_F(Mp3Export, EncoderFailureIsShownAndReported)
{
    const std::string in = makeWav(dir, "22050-1-16.wav", 22050, 1, 22050), out = dir.file("fail.mp3");
    FakeEncoder::result = -1;
    const Mp3EncoderOps ops = FakeEncoder::ops();
    EXPECT_EQ(CMp3Export::run(in, out, cbr(22050, 1, Mp3Channels::Mono), port, ops), 1);
    EXPECT_EQ(port.errors, std::vector<std::string>{"Error: mp3EncEncodeFrame failed!"});
    // A negative result shows the message, returns 1 and leaves the partial file in place.
    EXPECT_TRUE(std::filesystem::exists(out));
}

TEST_F(Mp3Export, StereoAsLeftFeeds1024SamplesPerBlock)
{
    const std::string in = makeWav(dir, "22050-2-16.wav", 22050, 2, 22050), out = dir.file("left.mp3");
    FakeEncoder::result = 1;
    const Mp3EncoderOps ops = FakeEncoder::ops();
    Mp3ExportSettings s = cbr(22050, 2, Mp3Channels::Left);
    CMp3Export::run(in, out, s, port, ops);
    ASSERT_FALSE(FakeEncoder::inputs.empty());
    // The first call carries 2048 bytes, which is 1024 16-bit samples of the left channel alone;
    // the run's result is not checked.
    EXPECT_EQ(FakeEncoder::inputs[0], 2 * 1024); // bytes of 1024 left samples
}

} // namespace
