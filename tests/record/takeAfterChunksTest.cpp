// A take recorded into, and a file appended to, an existing recording whose data are
// followed by a metadata chunk: every sample in order, the file readable mid-take, the
// chunk after the new data at the end.

#include "record/audioObjectRecord.h"

#include "recordTestSupport.h"
#include "support/TempDir.h"
#include "support/trailingChunks.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace recordtest;

namespace {

/// A finished mono 8000 Hz 16-bit file of `fileType` counting 1, 2, 3, ...
void writeCounting(const std::string& path, int fileType, int64_t frames)
{
    // Mono 8000 Hz with 2-byte signed samples, which matches the capture and file formats the
    // recorder is given below, so the take can be appended to this file.
    SoundFormat format{8000.0f, 2, kStyleSigned, 1};
    AudioObject* file = AudioObjectCreate(&format, path.c_str(), fileType);
    ASSERT_EQ(AudioObjectGetError(file), 0);
    // Samples are written left-justified in 32 bits. Shifting i + 1 up by 16 stores the count as
    // the 16-bit value that readFile returns, so frame 2999 reads back as 3000.
    for (int64_t i = 0; i < frames; ++i) AudioObjectWriteSample(file, static_cast<int32_t>(i + 1) << 16);
    ASSERT_EQ(AudioObjectFree(file), 0);
}

TEST(TakeAfterChunks, TheChunkEndsUpAfterTheTakeAndAfterAnAppendedFile)
{
    struct Case {
        int fileType;
        const char* name;
        const char* id;
    } cases[] = {{kFileTypeWav, "8000-1-16.wav", "LIST"}, {kFileTypeAiff, "8000-1-16.aiff", "ANNO"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        SteppedClock clock;
        VirtualSoundSystem sound{cards(), clock};
        RecordingPort port;
        CSharedVoiceBoost voiceBoost;
        const std::string path = dir.file(c.name);
        // 3000 counting frames, then the metadata chunk is appended behind the sample data.
        writeCounting(path, c.fileType, 3000);
        const bool big = c.fileType == kFileTypeAiff;
        const std::vector<unsigned char> metadata = chunktest::chunk(c.id, "interview, second day", big);
        chunktest::addChunk(path, metadata);

        CAudioObjectRecord r(sound, port, voiceBoost);
        r.SetFilePath(path);
        r.SetCaptureDevice(kSoundDefaultDevice);
        r.SetCaptureFormat(8000.0f, 2, 1);
        r.SetFileFormat(8000.0f, 2, 1, c.fileType);
        r.SetDiskUpdateMs(100);
        // Opening for append places the take after the existing 3000 frames, so the take starts at
        // frame 3000.
        ASSERT_EQ(r.OpenForAppend(), 0);
        EXPECT_EQ(r.GetTakeStart(), 3000);
        ASSERT_EQ(r.StartRecording(0, false), 0);
        // Each 10 ms step advances the virtual clock and then services the recorder once, as a
        // real timer would.
        auto run = [&](int ms) {
            for (int t = 0; t < ms; t += 10) {
                clock.advance(10);
                ASSERT_EQ(r.Service(), 0);
            }
        };
        run(300);
        {
            // What a crash now would leave: the old data and the take so far, readable.
            const FileContents now = readFile(path);
            ASSERT_EQ(now.error, 0);
            EXPECT_GT(now.frames, 3000);
            EXPECT_EQ(now.samples[2999], 3000);
            // Mid-take nothing follows the sample data: the chunk is not yet back behind the data.
            EXPECT_TRUE(chunktest::afterData(readBytes(path)).empty());
        }
        run(300);
        const int64_t frames = stopClean(r);
        // 600 ms at 8000 Hz is 4800 frames, less what was still buffered at the stop, so more than
        // 4000 new frames are expected.
        ASSERT_GT(frames, 3000 + 4000);

        FileContents got = readFile(path);
        ASSERT_EQ(got.error, 0);
        ASSERT_EQ(got.frames, frames);
        for (int64_t i = 0; i < 3000; i += 7) ASSERT_EQ(got.samples[i], i + 1) << i;
        // The card's 100 Hz tone is indexed from the take's own start, not from frame 0 of the
        // file.
        for (int64_t i = 1; i < frames - 3000; i += 89) ASSERT_EQ(got.samples[3000 + i], tone(100, 8000, i)) << i;
        std::vector<unsigned char> bytes = readBytes(path);
        EXPECT_EQ(chunktest::afterData(bytes), metadata);
        // The 32-bit size at offset 4 (the RIFF or FORM size) must cover the whole file minus its
        // 8-byte header, chunk included.
        EXPECT_EQ(chunktest::field32(bytes, 4, big), bytes.size() - 8);
        // An outside reader, soxi, must report the same sample count.
        EXPECT_EQ(std::system(("test \"$(soxi -s " + path + ")\" = " + std::to_string(frames)).c_str()), 0);

        // The file processing append takes the same path.
        writeCounting(dir.file("more.wav"), kFileTypeWav, 500);
        // Appending a file goes through the same code as recording a take, so the chunk must again
        // end up last.
        ASSERT_EQ(r.OpenFile(path), 0);
        ASSERT_EQ(r.AppendFile(dir.file("more.wav")), 0);
        EXPECT_EQ(r.GetFrameCount(), frames + 500);
        got = readFile(path);
        ASSERT_EQ(got.frames, frames + 500);
        EXPECT_EQ(got.samples[frames - 1], tone(100, 8000, frames - 1 - 3000));
        for (int64_t i = 0; i < 500; ++i) ASSERT_EQ(got.samples[frames + i], i + 1) << i;
        bytes = readBytes(path);
        EXPECT_EQ(chunktest::afterData(bytes), metadata);
        EXPECT_EQ(chunktest::field32(bytes, 4, big), bytes.size() - 8);
        // Nothing was shown through the port during any of this.
        EXPECT_TRUE(port.shown.empty());
    }
}

} // namespace
