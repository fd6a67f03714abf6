// The recording object on virtual cards with a stepped clock: takes into new and
// existing files, the flushes that make a file readable while it records, stop rules,
// capture stream reuse, and navigation of the file.

#include "record/audioObjectRecord.h"

#include "recordTestSupport.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <thread>
#include <unistd.h>

using namespace recordtest;

namespace {

class Recording : public ::testing::Test {
protected:
    /// A mono 8000 Hz 16-bit WAV recorder on the default card.
    std::unique_ptr<CAudioObjectRecord> recorder(const std::string& path, int device = kSoundDefaultDevice)
    {
        auto r = std::make_unique<CAudioObjectRecord>(sound, port, voiceBoost);
        r->SetFilePath(path);
        r->SetCaptureDevice(device);
        // Capture and file formats match (8000 Hz, 2-byte samples, one channel), so a frame on the
        // card is a frame in the file and the tone checks below can index both the same way.
        r->SetCaptureFormat(8000.0f, 2, 1);
        r->SetFileFormat(8000.0f, 2, 1, kFileTypeWav);
        return r;
    }

    /// Steps the clock in 10 ms steps, servicing after each as the recording thread does.
    void run(CAudioObjectRecord& r, int ms)
    {
        // The time is taken in whole 10 ms steps, so run(r, 5) still makes one step; Service
        // follows every advance so each capture buffer completed in that step is drained, and a
        // failing call reports the time it failed at.
        for (int t = 0; t < ms; t += 10) {
            clock.advance(10);
            ASSERT_EQ(r.Service(), 0) << "at " << t << " ms";
        }
    }

    TempDir dir;
    // The sound system below is built from the clock, and members are initialised in declaration
    // order, so the clock must stay declared before it.
    SteppedClock clock;
    VirtualSoundSystem sound{cards(), clock};
    RecordingPort port;
    CSharedVoiceBoost voiceBoost;
};

TEST_F(Recording, ATakeIntoANewFileHoldsTheCardsSamplesInOrder)
{
    auto r = recorder(dir.file("new.wav"));
    ASSERT_EQ(r->CreateOutputFile(), 0);
    ASSERT_EQ(r->StartRecording(0, false), 0);
    run(*r, 1000);
    // stopClean stops the take and returns the frame count the tests compare with the file.
    const int64_t frames = stopClean(*r);
    EXPECT_GT(frames, 7000); // every completed 0.093 s buffer of the second
    const FileContents got = readFile(dir.file("new.wav"));
    ASSERT_EQ(got.error, 0);
    EXPECT_EQ(got.frames, frames);
    // A stride of 97 samples the file sparsely; tone(100, 8000, i) is the card's sample at frame
    // i, so any dropped, repeated or reordered buffer shifts the values and fails here.
    for (int64_t i = 0; i < frames; i += 97) ASSERT_EQ(got.samples[i], tone(100, 8000, i)) << i;
    // A new file's take starts at frame 0, so its end equals the frames recorded.
    EXPECT_EQ(r->GetTakeEnd(), frames);
    EXPECT_TRUE(port.shown.empty());
}

TEST_F(Recording, AStopBeforeAnySampleLeavesNoFileAndAnEmptyPath)
{
    auto r = recorder(dir.file("empty.wav"));
    ASSERT_EQ(r->CreateOutputFile(), 0);
    ASSERT_EQ(r->StartRecording(0, false), 0);
    // 50 ms is less than the 0.093 s capture buffer, so Service finds no frames to write.
    clock.advance(50); // less than one capture buffer
    ASSERT_EQ(r->Service(), 0);
    EXPECT_EQ(stopClean(*r), 0);
    // A take that wrote no frames removes the file it created and clears the path.
    EXPECT_FALSE(std::filesystem::exists(dir.file("empty.wav")));
    EXPECT_EQ(r->GetFilePath(), "");
    EXPECT_EQ(stopClean(*r), 0); // not started: nothing more happens

    // A file whose header counts none of the data on disk is not an empty recording.
    const std::string path = dir.file("uncounted.wav");
    writeCountingWav(path, 4000);
    std::vector<unsigned char> bytes = readBytes(path);
    // Bytes 40 to 43 hold the WAV data chunk's length; zeroing them makes the header claim no data
    // while 4000 frames' bytes stay on disk.
    std::fill(bytes.begin() + 40, bytes.begin() + 44, 0);
    ASSERT_TRUE(writeBytes(path, bytes));
    auto kept = recorder(path);
    ASSERT_EQ(kept->OpenForAppend(), 0);
    ASSERT_EQ(kept->StartRecording(0, false), 0);
    EXPECT_EQ(stopClean(*kept), 4000); // the frames on disk count, though the header said none
    // Stopping with no new frames keeps this file at its size and keeps its path, unlike the
    // created file above.
    EXPECT_EQ(readBytes(path).size(), bytes.size());
    EXPECT_EQ(kept->GetFilePath(), path);
}

TEST_F(Recording, ANewRecordingNeverReplacesAnExistingFile)
{
    const std::string path = dir.file("taken.wav");
    ASSERT_TRUE(writeBytes(path, {'u', 's', 'e', 'r'}));
    auto r = recorder(path);
    // CreateOutputFile returns 1 and shows exactly one message instead of truncating the existing
    // file.
    EXPECT_EQ(r->CreateOutputFile(), 1);
    ASSERT_EQ(port.shown.size(), 1u);
    EXPECT_EQ(port.shown[0].first, "Tessark Transcriber error");
    EXPECT_EQ(port.shown[0].second, "Cannot create output file!");
    EXPECT_EQ(readBytes(path), (std::vector<unsigned char>{'u', 's', 'e', 'r'}));
}

TEST_F(Recording, ConstructionLeavesAFileNamedRecordWavAlone)
{
    const auto previous = std::filesystem::current_path();
    // A relative "Record.wav" resolves against the working directory, so the test moves it into
    // the temp dir and restores it afterwards.
    std::filesystem::current_path(dir.path());
    writeCountingWav("Record.wav", 100);
    { auto r = recorder("other.wav"); }
    EXPECT_TRUE(std::filesystem::exists("Record.wav"));
    std::filesystem::current_path(previous);
}

TEST_F(Recording, ATakeAppendedToAnExistingFileStartsAtItsEnd)
{
    // A finished file, and one a crash left with the placeholder length in its header.
    for (const bool finished : {true, false}) {
        const std::string path = dir.file(finished ? "finished.wav" : "interrupted.wav");
        // With finished false the header keeps the placeholder length a crash would leave.
        writeCountingWav(path, 3000, finished);
        auto r = recorder(path);
        ASSERT_EQ(r->OpenForAppend(), 0) << finished;
        // The take starts at the existing file's end both after opening and after starting.
        EXPECT_EQ(r->GetTakeStart(), 3000);
        ASSERT_EQ(r->StartRecording(0, false), 0);
        EXPECT_EQ(r->GetTakeStart(), 3000);
        run(*r, 500);
        const int64_t frames = stopClean(*r);
        const FileContents got = readFile(path);
        ASSERT_EQ(got.error, 0);
        EXPECT_EQ(got.frames, frames);
        EXPECT_GT(frames, 3000 + 3000);
        // The counting file's sample at index i holds i + 1, so index 2999 holding 3000 shows the
        // old data were not overwritten.
        EXPECT_EQ(got.samples[2999], 3000); // the old data stay
        for (int64_t i = 1; i < frames - 3000; i += 89) ASSERT_EQ(got.samples[3000 + i], tone(100, 8000, i)) << i;
        AudioLengthCheck check{};
        ASSERT_EQ(AudioFileCheckLength(path.c_str(), &check), 0);
        // Stopping rewrites the header, so even the placeholder case ends with declared and actual
        // lengths equal.
        EXPECT_EQ(check.declaredFrames, check.actualFrames);
    }
}

TEST_F(Recording, AHeaderClaimingFewerFramesIsRaisedAtStop)
{
    const std::string path = dir.file("short-header.wav");
    writeCountingWav(path, 4000);
    std::vector<unsigned char> bytes = readBytes(path);
    // 100 frames of 2-byte mono samples give 200 bytes, written little-endian into the data length
    // field.
    const uint32_t claimed = 100 * 2; // 100 frames of data in the header's data length
    for (int i = 0; i < 4; ++i) bytes[40 + i] = static_cast<unsigned char>(claimed >> (8 * i));
    ASSERT_TRUE(writeBytes(path, bytes));

    auto r = recorder(path);
    ASSERT_EQ(r->OpenForAppend(), 0);
    ASSERT_EQ(r->StartRecording(0, false), 0);
    run(*r, 1000);
    const int64_t frames = stopClean(*r);
    EXPECT_GT(frames, 4000);
    AudioLengthCheck check{};
    ASSERT_EQ(AudioFileCheckLength(path.c_str(), &check), 0);
    // The header's short claim is replaced at stop by the real count, old frames and new.
    EXPECT_EQ(check.declaredFrames, frames);
    EXPECT_EQ(check.actualFrames, frames);
}

TEST_F(Recording, AFlushRequestMakesTheFileReadableUpToTheLastChunk)
{
    auto r = recorder(dir.file("readback.wav"));
    r->SetDiskUpdateMs(0);
    ASSERT_EQ(r->CreateOutputFile(), 0);
    ASSERT_EQ(r->StartRecording(0, false), 0);
    run(*r, 700);
    // The recording thread's part, played by a thread that services until the flush is done.
    std::atomic<bool> flushed{false};
    // RequestFlush returns once the flush is done, which here needs Service to keep running on
    // another thread; the flag ends that loop only after the request has returned.
    std::thread service([&] {
        while (!flushed.load()) {
            EXPECT_EQ(r->Service(), 0);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    EXPECT_EQ(r->RequestFlush(), 0);
    flushed.store(true);
    service.join();
    // After the flush, the frames serviced so far are exactly what a reader sees and what the
    // header declares.
    const int64_t serviced = r->RecordedFrames();
    const FileContents got = readFile(dir.file("readback.wav"));
    EXPECT_EQ(got.frames, serviced);
    AudioLengthCheck check{};
    ASSERT_EQ(AudioFileCheckLength(dir.file("readback.wav").c_str(), &check), 0);
    EXPECT_EQ(check.declaredFrames, serviced);

    run(*r, 500); // recording goes on into the same file
    const int64_t frames = stopClean(*r);
    EXPECT_GT(frames, serviced);
    const FileContents after = readFile(dir.file("readback.wav"));
    for (int64_t i = 0; i < frames; i += 101) ASSERT_EQ(after.samples[i], tone(100, 8000, i)) << i;
}

TEST_F(Recording, TheDiskUpdateBringsTheHeaderUpToDateWithoutARequest)
{
    const std::string path = dir.file("periodic.wav");
    auto r = recorder(path);
    ASSERT_EQ(r->GetDiskUpdateMs(), 5000);
    ASSERT_EQ(r->CreateOutputFile(), 0);
    ASSERT_EQ(r->StartRecording(0, false), 0);
    AudioLengthCheck check{};
    // At 4900 ms the 5000 ms update has not fired, so the header still holds the creation
    // placeholder.
    run(*r, 4900);
    ASSERT_EQ(AudioFileCheckLength(path.c_str(), &check), 0);
    EXPECT_GT(check.declaredFrames, 1000000); // still the creation placeholder
    // The next 100 ms reach 5000 ms, and the header then matches the recorded frames with no
    // request.
    run(*r, 100);
    ASSERT_EQ(AudioFileCheckLength(path.c_str(), &check), 0);
    EXPECT_EQ(check.declaredFrames, r->RecordedFrames());
    EXPECT_EQ(check.actualFrames, r->RecordedFrames());
    stopClean(*r);
}

TEST_F(Recording, TheCaptureStreamIsReusedInItsFormatAndReopenedInAnother)
{
    auto r = recorder(dir.file("reuse.wav"));
    ASSERT_EQ(r->CreateOutputFile(), 0);
    // With the start deferred the stream is opened but not run, as deviceRunning shows.
    r->SetDeferCaptureStart(true);
    ASSERT_EQ(r->StartRecording(0, false), 0);
    const AudioObject* first = r->CaptureStreamIdentity();
    ASSERT_NE(first, nullptr);
    EXPECT_FALSE(first->deviceRunning);

    r->SetDeferCaptureStart(false);
    ASSERT_EQ(r->StartRecording(0, false), 0);
    // A second start in the same format keeps the stream object and starts it.
    EXPECT_EQ(r->CaptureStreamIdentity(), first); // same format: the open stream serves
    EXPECT_TRUE(r->CaptureStreamIdentity()->deviceRunning);

    // A changed capture rate makes the next start open a new stream at 16000 Hz.
    r->SetCaptureFormat(16000.0f, 2, 1);
    ASSERT_EQ(r->StartRecording(0, false), 0);
    const AudioObject* second = r->CaptureStreamIdentity();
    EXPECT_EQ(AudioObjectGetRate(second), 16000.0f);
    run(*r, 500);
    EXPECT_GT(stopClean(*r), 0);
    // Stopping closes the capture stream.
    EXPECT_FALSE(r->IsCaptureOpen());
}

TEST_F(Recording, CaptureFailuresAreReportedAndFlagged)
{
    auto r = recorder(dir.file("fail.wav"), 7); // no such card
    ASSERT_EQ(r->CreateOutputFile(), 0);
    // A start on a card the sound system lacks returns 1, sets StartFailed, leaves the recorder
    // unstarted and shows at least two messages.
    EXPECT_EQ(r->StartRecording(0, false), 1);
    EXPECT_TRUE(r->StartFailed());
    EXPECT_FALSE(r->IsStarted());
    ASSERT_GE(port.shown.size(), 2u);
    EXPECT_EQ(port.shown[0], std::make_pair(std::string("Tessark Transcriber error"),
                                            std::string("Failed attempting to start recording 3!")));
    EXPECT_EQ(port.shown[1].first, "error");
}

TEST_F(Recording, SeeksLandInsideTheFile)
{
    const std::string path = dir.file("nav.wav");
    // 8000 frames at 8000 Hz is one second.
    writeCountingWav(path, 8000); // one second
    auto r = recorder(path);
    ASSERT_EQ(r->OpenFile(path), 0);
    struct Case {
        const char* what;
        int (*move)(CAudioObjectRecord&);
        int64_t frame;
    } cases[] = {
        {"negative time", [](CAudioObjectRecord& o) { return o.SeekTime(-3.0); }, 8},       // 0.001 s
        {"past the end", [](CAudioObjectRecord& o) { return o.SeekTime(9.0); }, 8000 - 40}, // 0.005 s before
        {"to 0.5 s", [](CAudioObjectRecord& o) { return o.SeekTime(0.5); }, 4000},
        {"short forward", [](CAudioObjectRecord& o) { return o.ShortForward(); }, 4800},
        {"long forward", [](CAudioObjectRecord& o) { return o.LongForward(); }, 8000},
        {"back 0.25 s", [](CAudioObjectRecord& o) { return o.Back(0.25); }, 6000},
        {"back past 0", [](CAudioObjectRecord& o) { return o.Back(5.0); }, 0},
        {"end", [](CAudioObjectRecord& o) { return o.SeekEnd(); }, 8000},
    };
    // Cases run in order on one recorder, so relative moves start from the previous frame: short
    // forward goes 4000 to 4800 (0.1 s), long forward stops at the end, 8000, and back 0.25 s
    // gives 8000 - 2000 = 6000.
    for (const Case& c : cases) {
        ASSERT_EQ(c.move(*r), 0) << c.what;
        EXPECT_EQ(r->GetCurrentFrame(), c.frame) << c.what;
    }
}

TEST_F(Recording, AFreshOpenPutsTheNextTakeAtTheEnd)
{
    const std::string path = dir.file("fresh.wav");
    writeCountingWav(path, 500);
    auto r = recorder(path);
    r->SetTakeStart(900);
    r->SetTakeEnd(0);
    // A take start of 900 past the 500-frame file and an end of 0 both become 500.
    ASSERT_EQ(r->OpenFile(path), 0); // not fresh: out-of-range take values are brought in
    EXPECT_EQ(r->GetTakeStart(), 500);
    EXPECT_EQ(r->GetTakeEnd(), 500);
    r->SetTakeStart(10);
    r->SetTakeEnd(20);
    // A fresh open moves even the in-range take 10 to 20 to the file's end.
    r->SetFreshOpen(true);
    ASSERT_EQ(r->OpenFile(path), 0);
    EXPECT_EQ(r->GetTakeStart(), 500);
    EXPECT_EQ(r->GetTakeEnd(), 500);
    EXPECT_EQ(r->TestForReplay(), 0);
    // A missing file returns 1 and shows its path in the message.
    EXPECT_EQ(r->OpenFile(dir.file("missing.wav")), 1);
    EXPECT_EQ(port.shown.back().second,
              "File not found: " + dir.file("missing.wav") + ".\nPlease verify correct file name given.");
}

TEST_F(Recording, RenameMovesTheFileButNeverOverAnother)
{
    const std::string path = dir.file("a.wav");
    writeCountingWav(path, 800);
    writeCountingWav(dir.file("c.wav"), 10);
    auto r = recorder(path);
    ASSERT_EQ(r->OpenFile(path), 0);
    // 0.05 s at 8000 Hz is frame 400, which the rename must keep.
    ASSERT_EQ(r->SeekTime(0.05), 0);
    // Renaming onto an existing file fails, leaves that file's 10 frames and does not mark the
    // name changed.
    EXPECT_NE(r->RenameFile(dir.file("c.wav")), 0);
    EXPECT_EQ(readFile(dir.file("c.wav")).frames, 10);
    EXPECT_FALSE(r->NameChanged());
    ASSERT_EQ(r->RenameFile(dir.file("b.wav")), 0);
    EXPECT_TRUE(r->NameChanged());
    EXPECT_EQ(r->GetFilePath(), dir.file("b.wav"));
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_EQ(r->GetCurrentFrame(), 400);
    EXPECT_EQ(r->TestForReplay(), 0);
}

TEST_F(Recording, ConversionAndAppendWorkOnTheObjectsFile)
{
    const std::string path = dir.file("base.wav");
    writeCountingWav(path, 800);
    writeCountingWav(dir.file("more.wav"), 200);
    auto r = recorder(path);
    ASSERT_EQ(r->OpenFile(path), 0);
    ASSERT_EQ(r->ConvertTo(kFileTypeAu, dir.file("base.au")), 0);
    const FileContents au = readFile(dir.file("base.au"));
    EXPECT_EQ(au.fileType, kFileTypeAu);
    EXPECT_EQ(au.frames, 800);
    // Converting again onto the now existing AU file is refused.
    EXPECT_NE(r->ConvertTo(kFileTypeAu, dir.file("base.au")), 0); // never over a file
    // Appending the 200-frame file gives 800 + 200 = 1000 frames, and frame 800 is that file's
    // first sample, 1.
    ASSERT_EQ(r->AppendFile(dir.file("more.wav")), 0);
    EXPECT_EQ(r->GetFrameCount(), 1000);
    EXPECT_EQ(readFile(path).samples[800], 1);
}

TEST_F(Recording, PlaybackRunsToTheEndAndCanReturnToWhereItBegan)
{
    VirtualSoundSystem speakers{cards(R"({"cards": [{"name": "Speakers", "playback": {"sink": "none"}}]})"), clock};
    // Built directly rather than by recorder(), on a playback-only card, with no capture or file
    // format set.
    CAudioObjectRecord r(speakers, port, voiceBoost);
    const std::string path = dir.file("play.wav");
    writeCountingWav(path, 4000); // half a second
    ASSERT_EQ(r.OpenFile(path), 0);
    r.SetReturnAfterPlay(true);
    ASSERT_EQ(r.Play(), 0);
    // A play from frame 0 begins 0.001 s in, frame 8.
    EXPECT_EQ(r.GetPlayStart(), 8); // a play from 0 starts at 0.001 s
    EXPECT_EQ(r.Play(), 1);
    EXPECT_EQ(port.shown.back().second, "Already playing!");
    int result = 0;
    // Up to 3000 ms for half a second of audio; the loop ends at end of file, and any other result
    // fails.
    for (int t = 0; t < 3000 && result != QV_END_OF_FILE; t += 10) {
        clock.advance(10);
        result = r.PlaybackProgress();
        ASSERT_TRUE(result == 0 || result == QV_END_OF_FILE) << result;
    }
    EXPECT_EQ(result, QV_END_OF_FILE);
    ASSERT_EQ(r.StopPlaying(), 0);
    EXPECT_FALSE(r.IsPlaying());
    // With return-after-play the position goes back to where playing began.
    EXPECT_EQ(r.GetCurrentFrame(), 8);

    r.SetReturnAfterPlay(false);
    ASSERT_EQ(r.SeekTime(0.25), 0);
    ASSERT_EQ(r.Play(), 0);
    clock.advance(10);
    r.PlaybackProgress();
    ASSERT_EQ(r.StopPlaying(), 0);
    // Without it the position reached is kept: 0.25 s is frame 2000, plus what 10 ms of play adds.
    EXPECT_GE(r.GetCurrentFrame(), 2000); // the position reached is kept
}

TEST_F(Recording, FormatGettersAnswerDefaultsWithoutAFile)
{
    auto r = recorder("");
    // With no file these answer 22050 Hz stereo 2-byte defaults, not the 8000 Hz mono format
    // recorder() set.
    EXPECT_EQ(r->GetRate(), 22050.0f);
    EXPECT_EQ(r->GetChannels(), 2);
    EXPECT_EQ(r->GetSampleWidth(), 2);
    // Play, SeekTime and TestForReplay all return 1 when no file is open.
    EXPECT_EQ(r->Play(), 1);
    EXPECT_EQ(port.shown.back(), std::make_pair(std::string("Tessark Transcriber Error"),
                                                std::string("No file specified. Please open a file before attempting to play.")));
    EXPECT_EQ(r->SeekTime(1.0), 1);
    EXPECT_EQ(r->TestForReplay(), 1);
}

} // namespace
