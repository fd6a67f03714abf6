// Files kept up to date while they are written, and files created only when new.

#include "audioTranslate/sndxioApi.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <vector>

// A flush with its flag true brings the header up to date, so a length check made while the writer
// stays open finds 1000 frames declared and present; the next 500 samples then take both counts to
// 1500 once the file is freed.
TEST(FileFlush, AFlushedFileReadsWithEverySampleWrittenWhileItStaysOpen)
{
    TempDir dir;
    const std::string path = dir.file("8000-1-16.wav");
    SoundFormat format{8000.0f, 2, kStyleSigned, 1};
    AudioObject* file = AudioObjectCreate(&format, path.c_str(), kFileTypeWav);
    ASSERT_EQ(AudioObjectGetError(file), 0);
    std::vector<int32_t> samples(1000, 5 << 16);
    int64_t written = 0;
    ASSERT_EQ(AudioObjectWriteSamples(file, samples.data(), 1000, &written), 0);
    ASSERT_EQ(AudioObjectFlush(file, true), 0);
    AudioLengthCheck check{};
    ASSERT_EQ(AudioFileCheckLength(path.c_str(), &check), 0);
    EXPECT_EQ(check.declaredFrames, 1000);
    EXPECT_EQ(check.actualFrames, 1000);
    // Writing goes on after the data, not over the header.
    ASSERT_EQ(AudioObjectWriteSamples(file, samples.data(), 500, &written), 0);
    ASSERT_EQ(AudioObjectFree(file), 0);
    ASSERT_EQ(AudioFileCheckLength(path.c_str(), &check), 0);
    EXPECT_EQ(check.declaredFrames, 1500);
    EXPECT_EQ(check.actualFrames, 1500);
}

TEST(FileFlush, AnMp3FlushKeepsTheEncoderSoTheStreamGoesOn)
{
    TempDir dir;
    const std::string path = dir.file("22050-1.mp3");
    SoundFormat format{22050.0f, 2, kStyleSigned, 1};
    AudioObject* file = AudioObjectCreate(&format, path.c_str(), kFileTypeMp3);
    ASSERT_EQ(AudioObjectGetError(file), 0);
    std::vector<int32_t> samples(22050);
    for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<int32_t>((i % 100) * 400) << 16;
    int64_t written = 0;
    ASSERT_EQ(AudioObjectWriteSamples(file, samples.data(), 22050, &written), 0);
    // A flush with false writes the encoded frames out but keeps the encoder, so the second 22050
    // samples continue the same stream and the reopened file lasts about 2 seconds.
    ASSERT_EQ(AudioObjectFlush(file, false), 0);
    EXPECT_NE(file->mp3Encoder, nullptr); // still the same stream
    EXPECT_GT(readBytes(path).size(), 1000u); // the encoded frames are on disk
    ASSERT_EQ(AudioObjectWriteSamples(file, samples.data(), 22050, &written), 0);
    ASSERT_EQ(AudioObjectFree(file), 0); // the final free ends the stream
    AudioObject* back = AudioObjectOpen(path.c_str());
    ASSERT_EQ(AudioObjectGetError(back), 0);
    EXPECT_NEAR(AudioObjectGetDuration(back), 2.0, 0.2);
    AudioObjectFree(back);
}

TEST(FileFlush, ACreationOfANewFileNeverReplacesOne)
{
    TempDir dir;
    const std::string path = dir.file("kept.wav");
    ASSERT_TRUE(writeBytes(path, {1, 2, 3}));
    SoundFormat format{8000.0f, 2, kStyleSigned, 1};
    // AudioObjectCreateNew refuses an existing path with QV_FILE_ERROR and leaves its three bytes
    // as they were; on a path not yet present it succeeds.
    AudioObject* file = AudioObjectCreateNew(&format, path.c_str(), kFileTypeWav);
    EXPECT_EQ(AudioObjectGetError(file), QV_FILE_ERROR);
    AudioObjectFree(file);
    EXPECT_EQ(readBytes(path), (std::vector<unsigned char>{1, 2, 3}));

    file = AudioObjectCreateNew(&format, dir.file("fresh.wav").c_str(), kFileTypeWav);
    EXPECT_EQ(AudioObjectGetError(file), 0);
    EXPECT_EQ(AudioObjectFree(file), 0);
}
