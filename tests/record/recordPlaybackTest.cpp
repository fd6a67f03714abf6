// The recording object's playback under its threads: a playback thread pumping while
// the main thread stops, jumps, reopens and plays again, a user-interface thread
// reading the position meanwhile, the refusals during a take, and the channel
// selector's output on a virtual card.

#include "record/audioObjectRecord.h"

#include "recordTestSupport.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace recordtest;

namespace {

class RecordPlayback : public ::testing::Test {
protected:
    /// Speakers whose card writes what it plays to `sink`.
    std::vector<VirtualCardDescription> speakers(const std::string& sink)
    {
        return cards(("{\"cards\": [{\"name\": \"Desk Mic\", \"default\": true, \"capture\": {\"source\": \"tone\"},"
                      " \"playback\": {\"sink\": \"wav\", \"file\": \"" +
                      sink + "\"}}]}")
                         .c_str());
    }

    TempDir dir;
    SteppedClock clock;
    RecordingPort port;
    CSharedVoiceBoost voiceBoost;
};

TEST_F(RecordPlayback, StopsAndReopensWaitForThePumpOnAnotherThread)
{
    VirtualSoundSystem sound{speakers(dir.file("played.wav")), clock};
    const std::string path = dir.file("play.wav");
    writeCountingWav(path, 16000);
    CAudioObjectRecord r(sound, port, voiceBoost);
    ASSERT_EQ(r.OpenFile(path), 0);

    // The playback thread pumps without pause, the user-interface thread reads what
    // the window shows; the main thread stops, reopens and plays under them.
    std::atomic<bool> quit{false};
    std::atomic<int> badResult{0}, badReads{0};
    std::thread pump([&] {
        while (!quit.load()) {
            const int result = r.PlaybackProgress();
            if (result != 0 && result != 1 && result != QV_END_OF_FILE) badResult.store(result);
        }
    });
    std::thread tick([&] {
        // Each value is whole: the file's length or none while it is reopened, and a
        // position inside the file.
        while (!quit.load()) {
            const int64_t frames = r.GetFrameCount(), at = r.GetCurrentFrame();
            const double length = r.GetDuration(), now = r.GetCurrentTime();
            if ((frames != 0 && frames != 16000) || (length != 0.0 && length != 2.0) || at < 0 || at > 16000 ||
                now < 0 || now > 2.0)
                badReads.fetch_add(1);
        }
    });
    for (int round = 0; round < 200; ++round) {
        ASSERT_EQ(r.Play(), 0) << round;
        clock.advance(5 + round % 40);
        std::this_thread::yield();
        if (round % 7 == 3) {
            ASSERT_EQ(r.SeekTime(0.25), 0) << round; // a jump restarts the playback under the pump
            EXPECT_TRUE(r.IsPlaying());
        }
        ASSERT_EQ(r.StopPlaying(), 0) << round;
        if (round % 10 == 0) {
            ASSERT_EQ(r.Play(), 0) << round;
            ASSERT_EQ(r.OpenFile(path), 0) << round; // stops the playback the same way
            EXPECT_FALSE(r.IsPlaying());
        }
        if (round % 25 == 0) {
            ASSERT_EQ(r.SeekTime(0.5), 0);
        }
    }
    quit.store(true);
    pump.join();
    tick.join();
    EXPECT_EQ(badResult.load(), 0);
    EXPECT_EQ(badReads.load(), 0);
    EXPECT_TRUE(port.shown.empty());
}

TEST_F(RecordPlayback, ATakeRefusesCallsThatWouldReplaceItsFileAndASeekPlaysOnFromThere)
{
    VirtualSoundSystem sound{speakers(dir.file("played.wav")), clock};
    const std::string path = dir.file("take.wav");
    writeCountingWav(dir.file("other.wav"), 800);
    CAudioObjectRecord r(sound, port, voiceBoost);
    r.SetFilePath(path);
    r.SetCaptureFormat(8000.0f, 2, 1);
    r.SetFileFormat(8000.0f, 2, 1, kFileTypeWav);
    ASSERT_EQ(r.CreateOutputFile(), 0);
    ASSERT_EQ(r.StartRecording(0, false), 0);
    clock.advance(500);
    ASSERT_EQ(r.Service(), 0);
    EXPECT_EQ(r.CloseFile(), QV_CALLER_ERROR);
    EXPECT_EQ(r.OpenFile(dir.file("other.wav")), QV_CALLER_ERROR);
    EXPECT_EQ(r.RenameFile(dir.file("moved.wav")), 1);
    EXPECT_EQ(r.AppendFile(dir.file("other.wav")), QV_CALLER_ERROR);
    clock.advance(500);
    ASSERT_EQ(r.Service(), 0); // the take goes on into its own file
    const int64_t frames = stopClean(r);
    EXPECT_GT(frames, 7000);
    EXPECT_EQ(readFile(path).frames, frames);

    // A seek while playing waits for the playback thread, then plays on from there.
    ASSERT_EQ(r.OpenFile(path), 0);
    ASSERT_EQ(r.SeekTime(0.1), 0);
    ASSERT_EQ(r.Play(), 0);
    clock.advance(20);
    r.PlaybackProgress();
    ASSERT_EQ(r.SeekTime(0.5), 0);
    EXPECT_TRUE(r.IsPlaying());
    EXPECT_EQ(r.GetCurrentFrame(), 4000);
    EXPECT_EQ(r.GetPlayStart(), 800);
    ASSERT_EQ(r.StopPlaying(), 0);
    EXPECT_GE(r.GetCurrentFrame(), 4000);
    EXPECT_EQ(r.CloseFile(), 0);
    EXPECT_EQ(r.GetFrameCount(), 0);
    EXPECT_EQ(r.GetDuration(), 0.0);
}

TEST_F(RecordPlayback, TheChosenChannelPlaysOnEveryOutputChannel)
{
    // Left counts up, right counts down, so that every channel of the output tells
    // where it came from.
    const std::string path = dir.file("8000-2-16.wav");
    {
        SoundFormat format{8000.0f, 2, kStyleSigned, 2};
        AudioObject* file = AudioObjectCreate(&format, path.c_str(), kFileTypeWav);
        for (int i = 0; i < 2000; ++i) {
            AudioObjectWriteSample(file, (i + 1) << 16);
            AudioObjectWriteSample(file, -(i + 1) << 16);
        }
        ASSERT_EQ(AudioObjectFree(file), 0);
    }
    struct Case {
        const char* what;
        int channel;
        int left, right; // the file's channel each output channel carries (1 left, -1 right)
    } cases[] = {
        {"stereo", CAudioObjectRecord::kPlayAllChannels, 1, -1},
        {"left", CAudioObjectRecord::kPlayLeft, 1, 1},
        {"right", CAudioObjectRecord::kPlayRight, -1, -1},
        {"a channel the file lacks", 5, 1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string sink = dir.file(std::string("played-") + std::to_string(c.channel + 1) + ".wav");
        VirtualSoundSystem sound{speakers(sink), clock};
        CAudioObjectRecord r(sound, port, voiceBoost);
        r.SetPlayFromZero(true);
        r.SetPlayChannel(c.channel);
        ASSERT_EQ(r.OpenFile(path), 0);
        ASSERT_EQ(r.Play(), 0);
        int result = 0;
        for (int t = 0; t < 5000 && result != QV_END_OF_FILE; t += 10) {
            clock.advance(10);
            result = r.PlaybackProgress();
        }
        ASSERT_EQ(result, QV_END_OF_FILE);
        ASSERT_EQ(r.StopPlaying(), 0);
        const FileContents played = readFile(sink);
        ASSERT_EQ(played.frames, 2000);
        for (int64_t f = 0; f < 2000; f += 37) {
            ASSERT_EQ(played.samples[2 * f], c.left * (f + 1)) << f;
            ASSERT_EQ(played.samples[2 * f + 1], c.right * (f + 1)) << f;
        }
    }
}

} // namespace
