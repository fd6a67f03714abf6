// Cutting a recording back to its first frames: exact length, the same format and
// permissions, and a refused cut leaves the recording as it was.
#include "app/takeCut.h"
#include "audioTranslate/sndxioApi.h"
#include "platform/fileOps.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

namespace {

void writeCounting(const std::string& path, int64_t frames, int channels)
{
    SoundFormat format{8000.0f, 2, kStyleSigned, channels};
    AudioObject* file = AudioObjectCreate(&format, path.c_str(), kFileTypeWav);
    ASSERT_EQ(AudioObjectGetError(file), 0);
    for (int64_t i = 0; i < frames * channels; ++i)
        AudioObjectWriteSample(file, static_cast<int32_t>((i % 30000) + 1) << 16);
    ASSERT_EQ(AudioObjectFree(file), 0);
}

int64_t framesOf(const std::string& path, int32_t* lastSample = nullptr)
{
    AudioObject* file = AudioObjectOpen(path.c_str());
    if (!file || AudioObjectGetError(file)) {
        AudioObjectFree(file);
        return -1;
    }
    const int64_t frames = AudioObjectGetFrameCount(file);
    if (lastSample && frames > 0) {
        AudioObjectSeekFrame(file, frames - 1);
        AudioObjectReadSample(file, lastSample);
    }
    AudioObjectFree(file);
    return frames;
}

} // namespace

TEST(TakeCut, KeepsExactlyTheFirstFramesAndTheFileMode)
{
    TempDir dir;
    const std::string path = dir.file("Minutes.wav");
    writeCounting(path, 20000, 2);
    ASSERT_TRUE(FileOps::setReadOnly(path, true).ok());
    ASSERT_EQ(cutRecordingTo(path, 12345), 0);
    int32_t last = 0;
    EXPECT_EQ(framesOf(path, &last), 12345);
    EXPECT_EQ(last >> 16, (12345 * 2 - 2) % 30000 + 1); // the left sample of the last kept frame
    EXPECT_TRUE(FileOps::isReadOnly(path));
    // No temporary file is left beside it.
    int entries = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.path()))
        ++entries;
    EXPECT_EQ(entries, 1);
}

TEST(TakeCut, ARefusedCutLeavesTheRecording)
{
    TempDir dir;
    const std::string path = dir.file("Minutes.wav");
    writeCounting(path, 1000, 1);
    // More frames than the file holds cannot be a cut: nothing changes.
    EXPECT_NE(cutRecordingTo(path, 5000), 0);
    EXPECT_EQ(framesOf(path), 1000);
    // A folder the copy cannot be made in.
    ASSERT_EQ(chmod(dir.path().c_str(), 0500), 0);
    if (geteuid() != 0) { // root writes anyway
        EXPECT_NE(cutRecordingTo(path, 500), 0);
        EXPECT_EQ(framesOf(path), 1000);
    }
    chmod(dir.path().c_str(), 0700);
}
