// The recording object where files fail or are stopped: a disk that fills during a take
// or at its stop (the header must then count what is really on disk and the stop must
// say so), and conversions and appends stopped through their progress callback.

#include "record/audioObjectRecord.h"

#include "recordTestSupport.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <sys/resource.h>

using namespace recordtest;

namespace {

/// While it lives, writes that would take any file of this process past `bytes` fail
/// with EFBIG (SIGXFSZ ignored), as writes to a full disk fail: a full disk without
/// privileges. Header rewrites inside the file still succeed, as they do on a full disk.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &previous);
        previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = previous;
        limit.rlim_cur = bytes;
        EXPECT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &previous);
        std::signal(SIGXFSZ, previousHandler);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit previous{};
    void (*previousHandler)(int) = nullptr;
};

class RecordFailures : public ::testing::Test {
protected:
    /// A mono 8000 Hz 16-bit WAV recorder on the default card, without disk updates.
    std::unique_ptr<CAudioObjectRecord> recorder(const std::string& path)
    {
        auto r = std::make_unique<CAudioObjectRecord>(sound, port, voiceBoost);
        r->SetFilePath(path);
        r->SetCaptureFormat(8000.0f, 2, 1);
        r->SetFileFormat(8000.0f, 2, 1, kFileTypeWav);
        r->SetDiskUpdateMs(0);
        return r;
    }

    /// Services 10 ms steps for `ms`; the first error, or 0.
    int run(CAudioObjectRecord& r, int ms)
    {
        for (int t = 0; t < ms; t += 10) {
            clock.advance(10);
            if (const int err = r.Service()) return err;
        }
        return 0;
    }

    TempDir dir;
    SteppedClock clock;
    VirtualSoundSystem sound{cards(), clock};
    RecordingPort port;
    CSharedVoiceBoost voiceBoost;
};

TEST_F(RecordFailures, AFullDiskLeavesAHeaderThatCountsWhatIsOnDiskAndTheStopSaysSo)
{
    // The disk fills during the take (a service write fails), or only at the stop (the
    // last buffered samples cannot go out); either way samples were lost.
    for (const bool duringTake : {true, false}) {
        SCOPED_TRACE(duringTake ? "during the take" : "at the stop");
        const std::string path = dir.file(duringTake ? "during.wav" : "atstop.wav");
        auto r = recorder(path);
        ASSERT_EQ(r->CreateOutputFile(), 0);
        ASSERT_EQ(r->StartRecording(0, false), 0);
        RecordStopResult stopped;
        int64_t counted = 0;
        {
            std::unique_ptr<FileSizeLimit> full;
            if (duringTake) {
                full = std::make_unique<FileSizeLimit>(40000); // about 2.5 s of this format
                EXPECT_EQ(run(*r, 4000), QV_FILE_ERROR);
            } else {
                ASSERT_EQ(run(*r, 1000), 0);
                const auto onDisk = static_cast<rlim_t>(std::filesystem::file_size(path));
                ASSERT_LT(onDisk, 44 + 2 * static_cast<rlim_t>(r->RecordedFrames())); // some still buffered
                full = std::make_unique<FileSizeLimit>(onDisk);
            }
            counted = r->RecordedFrames();
            stopped = r->StopRecording();
        }
        EXPECT_EQ(stopped.error, QV_FILE_ERROR);
        AudioLengthCheck check{};
        ASSERT_EQ(AudioFileCheckLength(path.c_str(), &check), 0);
        EXPECT_EQ(check.declaredFrames, check.actualFrames);
        EXPECT_EQ(stopped.frames, check.actualFrames);
        EXPECT_LT(stopped.frames, counted);
        EXPECT_GT(stopped.frames, 0);
        EXPECT_EQ(r->GetTakeEnd(), stopped.frames);
        const FileContents got = readFile(path);
        ASSERT_EQ(got.error, 0);
        for (int64_t i = 0; i < got.frames; i += 97) ASSERT_EQ(got.samples[i], tone(100, 8000, i)) << i;
    }
}

TEST_F(RecordFailures, ConversionReportsProgressAndAStoppedOneLeavesNoFile)
{
    const std::string path = dir.file("base.wav");
    writeCountingWav(path, 20000);
    auto r = recorder(path);
    ASSERT_EQ(r->OpenFile(path), 0);

    std::vector<std::pair<int64_t, int64_t>> seen;
    ASSERT_EQ(r->ConvertTo(kFileTypeAu, dir.file("whole.au"),
                           [&](int64_t done, int64_t total) {
                               seen.emplace_back(done, total);
                               return true;
                           }),
              0);
    EXPECT_EQ(readFile(dir.file("whole.au")).frames, 20000);
    ASSERT_GT(seen.size(), 5u);
    for (size_t i = 0; i < seen.size(); ++i) {
        EXPECT_EQ(seen[i].second, 20000);
        if (i > 0) {
            EXPECT_GE(seen[i].first, seen[i - 1].first);
        }
    }
    EXPECT_LE(seen.back().first, 20000);

    int calls = 0;
    EXPECT_EQ(r->ConvertTo(kFileTypeWav, dir.file("stopped.wav"), [&](int64_t, int64_t) { return ++calls < 3; }),
              CAudioObjectRecord::kCancelled);
    EXPECT_EQ(calls, 3); // nothing is reported after the refusal
    EXPECT_FALSE(std::filesystem::exists(dir.file("stopped.wav")));
}

TEST_F(RecordFailures, AStoppedAppendCutsTheFileBackToWhatItWas)
{
    const std::string path = dir.file("target.wav");
    writeCountingWav(path, 3000);
    writeCountingWav(dir.file("more.wav"), 30000);
    const std::vector<unsigned char> before = readBytes(path);
    auto r = recorder(path);
    ASSERT_EQ(r->OpenFile(path), 0);
    ASSERT_EQ(r->SeekTime(0.125), 0);

    int64_t reached = 0;
    EXPECT_EQ(r->AppendFile(dir.file("more.wav"),
                            [&](int64_t done, int64_t) {
                                reached = done;
                                return done < 12000;
                            }),
              CAudioObjectRecord::kCancelled);
    EXPECT_GE(reached, 12000); // it had appended a good part before it was stopped
    EXPECT_EQ(readBytes(path), before);
    EXPECT_EQ(r->GetFrameCount(), 3000);
    EXPECT_EQ(r->GetCurrentFrame(), 1000);
    EXPECT_EQ(r->TestForReplay(), 0);

    int calls = 0;
    ASSERT_EQ(r->AppendFile(dir.file("more.wav"), [&](int64_t, int64_t) { return ++calls > 0; }), 0);
    EXPECT_GT(calls, 0);
    EXPECT_EQ(r->GetFrameCount(), 33000);
    EXPECT_EQ(readFile(path).samples[3000], 1);
}

} // namespace
