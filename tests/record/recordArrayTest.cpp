// The recording array and the recording thread on virtual cards: one file per card
// under the channel-pair names, the element rules, and the flags the thread raises.

#include "record/recordArray.h"
#include "record/recordingThread.h"

#include "recordTestSupport.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

using namespace recordtest;
using namespace std::chrono_literals;

namespace {

class RecordArray : public ::testing::Test {
protected:
    /// An array of `count` stereo elements on cards 0, 1, ... writing `path`.
    void build(int count, const std::string& path)
    {
        for (int i = 0; i < count; ++i) {
            auto& e = *array.Add(std::make_unique<CAudioObjectRecord>(sound, port, voiceBoost));
            e.SetCaptureDevice(i);
            e.SetCaptureFormat(8000.0f, 2, 2);
            e.SetFileFormat(8000.0f, 2, 2, kFileTypeWav);
        }
        array.SetPaths(path);
    }

    void run(int ms)
    {
        for (int t = 0; t < ms; t += 10) {
            clock.advance(10);
            ASSERT_EQ(array.ServiceStarted(), 0);
        }
    }

    /// Waits (real time, bounded) until `done` holds.
    template <typename Done>
    bool eventually(Done done)
    {
        for (int i = 0; i < 5000 && !done(); ++i) std::this_thread::sleep_for(1ms);
        return done();
    }

    TempDir dir;
    SteppedClock clock;
    VirtualSoundSystem sound{cards(), clock};
    RecordingPort port;
    CSharedVoiceBoost voiceBoost;
    CRecordArray array;
};

TEST_F(RecordArray, WritesOneFilePerCardUnderTheChannelPairNames)
{
    build(2, dir.file("Meeting.wav"));
    EXPECT_EQ(array[1].GetFilePath(), dir.file("Meeting(1-2).wav"));
    ASSERT_EQ(array.CheckDistinctPaths(port), 0);
    ASSERT_EQ(array.PrepareFiles(), 0);
    ASSERT_EQ(array.StartRecording(0, false), 0);
    run(1000);
    const int64_t frames = stopClean(array);
    EXPECT_GT(frames, 7000);

    const FileContents first = readFile(dir.file("Meeting.wav"));
    const FileContents second = readFile(dir.file("Meeting(1-2).wav"));
    ASSERT_EQ(first.frames, frames);
    EXPECT_EQ(first.format.channels, 2);
    ASSERT_GT(second.frames, 7000);
    for (int64_t f = 0; f < 7000; f += 53) {
        ASSERT_EQ(first.samples[2 * f], tone(100, 8000, f)) << f;
        ASSERT_EQ(second.samples[2 * f + 1], tone(200, 8000, f)) << f;
    }
}

TEST_F(RecordArray, RefusesElementsThatShareOneFile)
{
    build(2, dir.file("NoExtension")); // both pairs keep the plain path
    EXPECT_EQ(array.CheckDistinctPaths(port), 1);
    ASSERT_EQ(port.shown.size(), 1u);
    EXPECT_EQ(port.shown[0].first, "Tessark Transcriber error");
    EXPECT_EQ(port.shown[0].second,
              "Cannot record specified file! \nMaybe another application is using it,\nor it is on a read-only disk?");
}

TEST_F(RecordArray, ExistingFilesAreExtendedWhenOthersAreMissing)
{
    {
        SoundFormat format{8000.0f, 2, kStyleSigned, 2};
        AudioObject* file = AudioObjectCreate(&format, dir.file("Part(1-2).wav").c_str(), kFileTypeWav);
        for (int i = 0; i < 2 * 1000; ++i) AudioObjectWriteSample(file, 7 << 16);
        ASSERT_EQ(AudioObjectFree(file), 0);
    }
    build(2, dir.file("Part.wav"));
    EXPECT_FALSE(array.AllFilesExist());
    ASSERT_EQ(array.PrepareFiles(), 0);
    ASSERT_EQ(array.StartRecording(0, false), 0);
    run(500);
    stopClean(array);
    const FileContents kept = readFile(dir.file("Part(1-2).wav"));
    ASSERT_GT(kept.frames, 1000 + 3000);
    EXPECT_EQ(kept.samples[0], 7);
    EXPECT_EQ(kept.samples[2 * 999 + 1], 7);
    EXPECT_EQ(kept.samples[2 * 1001 + 1], tone(200, 8000, 1));
    EXPECT_GT(readFile(dir.file("Part.wav")).frames, 3000);
}

TEST_F(RecordArray, StartStopsAtTheFirstElementThatFails)
{
    build(3, dir.file("Three.wav")); // no third card
    ASSERT_EQ(array.PrepareFiles(), 0);
    EXPECT_EQ(array.StartRecording(0, false), 1);
    EXPECT_TRUE(array[0].IsStarted());
    EXPECT_FALSE(array[2].IsStarted());
    EXPECT_TRUE(array[2].StartFailed());
    stopClean(array);
}

TEST_F(RecordArray, TheThreadServicesStartedElementsAndFlushesOnRequest)
{
    build(1, dir.file("Thread.wav"));
    ASSERT_EQ(array.PrepareFiles(), 0);
    CRecordingThread thread(array);
    ASSERT_TRUE(thread.Start());
    ASSERT_EQ(array.StartRecording(0, false), 0);
    ASSERT_EQ(thread.Resume(), WorkerResult::Ok);
    for (int i = 0; i < 50; ++i) clock.advance(10);
    ASSERT_TRUE(eventually([&] { return array[0].RecordedFrames() > 2000; }));
    ASSERT_EQ(array.RequestFlush(), 0);
    const int64_t serviced = array[0].RecordedFrames();
    EXPECT_EQ(readFile(dir.file("Thread.wav")).frames, serviced);
    // The owner's own flush is refused while the thread services, done while it is parked.
    EXPECT_EQ(array.FlushParked(), QV_CALLER_ERROR);
    for (int i = 0; i < 20; ++i) clock.advance(10);
    ASSERT_EQ(thread.Pause(), WorkerResult::Ok);
    ASSERT_EQ(array.FlushParked(), 0);
    EXPECT_EQ(readFile(dir.file("Thread.wav")).frames, array[0].RecordedFrames());
    ASSERT_EQ(thread.Resume(), WorkerResult::Ok);
    // Stopped while the thread still services: the stop waits for a service under way.
    for (int i = 0; i < 30; ++i) clock.advance(10);
    // Stop first: the file is read only once the stop has brought its header up to date.
    const int64_t stoppedAt = stopClean(array);
    EXPECT_EQ(stoppedAt, readFile(dir.file("Thread.wav")).frames);
    ASSERT_EQ(thread.Stop(), WorkerResult::Ok);
    EXPECT_EQ(thread.ExitCode(), 0);
    EXPECT_FALSE(thread.Flags().stopWanted.load());
}

TEST_F(RecordArray, TheListChangesOnlyWhileTheThreadIsParked)
{
    build(1, dir.file("List.wav"));
    ASSERT_EQ(array.PrepareFiles(), 0);
    {
        CRecordingThread thread(array);
        ASSERT_TRUE(thread.Start());
        ASSERT_EQ(thread.Pause(), WorkerResult::Ok);
        ASSERT_NE(array.Add(std::make_unique<CAudioObjectRecord>(sound, port, voiceBoost)), nullptr);
        EXPECT_EQ(array.Size(), 2);
        ASSERT_EQ(array.StartRecording(0, false), 1); // the new element has no file: only the first records
        ASSERT_EQ(thread.Resume(), WorkerResult::Ok);
        // A service pass walks the list now: neither a new element nor a clear is taken.
        EXPECT_EQ(array.Add(std::make_unique<CAudioObjectRecord>(sound, port, voiceBoost)), nullptr);
        EXPECT_EQ(array.Clear(), QV_CALLER_ERROR);
        EXPECT_EQ(array.Size(), 2);
        clock.advance(300);
        ASSERT_TRUE(eventually([&] { return array[0].RecordedFrames() > 1000; }));
        ASSERT_EQ(thread.Pause(), WorkerResult::Ok);
        EXPECT_GT(stopClean(array), 1000);
        EXPECT_EQ(array.Clear(), 0);
        ASSERT_EQ(thread.Stop(), WorkerResult::Ok);
    }
    // Without a thread, as after its end, the list is the main thread's alone.
    EXPECT_NE(array.Add(std::make_unique<CAudioObjectRecord>(sound, port, voiceBoost)), nullptr);
}

TEST_F(RecordArray, AnOverrunIsReportedToTheThreadsFlags)
{
    build(1, dir.file("Overrun.wav"));
    ASSERT_EQ(array.PrepareFiles(), 0);
    CRecordingThread thread(array);
    ASSERT_TRUE(thread.Start());
    ASSERT_EQ(array.StartRecording(0, false), 0);
    ASSERT_EQ(thread.Resume(), WorkerResult::Ok);
    clock.advance(5000); // more than the 32 capture buffers hold
    ASSERT_TRUE(eventually([&] { return thread.Flags().stopWanted.load(std::memory_order_acquire); }));
    EXPECT_TRUE(thread.Flags().droppedSamples.load());
    EXPECT_TRUE(thread.Flags().writeFailure.load());
    EXPECT_FALSE(thread.Flags().diskFull.load());
    EXPECT_EQ(thread.Flags().error.load(), QV_DROPPED_SAMPLES);
    EXPECT_FALSE(thread.IsRunning());
    ASSERT_EQ(thread.Pause(), WorkerResult::Ok);
    // The block collected before the overrun is in the file.
    EXPECT_GT(stopClean(array), 20000);
    ASSERT_EQ(thread.Stop(), WorkerResult::Ok);
    EXPECT_EQ(thread.ExitCode(), -1);
}

} // namespace
