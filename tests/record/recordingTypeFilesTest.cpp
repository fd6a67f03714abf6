// Every recording type records the file format of its preset: the card is asked for the
// preset's input format and the file holds the output format, with the voice boost chain
// in the path where the preset applies it.

#include "prefs/recordingTypes.h"
#include "record/audioObjectRecord.h"

#include "recordTestSupport.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

using namespace recordtest;

TEST(RecordingTypes, EveryTypeRecordsTheFileFormatOfItsPreset)
{
    TempDir dir;
    SteppedClock clock;
    VirtualSoundSystem sound{cards(), clock};
    RecordingPort port;
    CSharedVoiceBoost voiceBoost;
    CSoundQualities custom;
    // Mono from the card, stereo in the file, through the chain and the resampler.
    RecordingTypes::applyPreset({16000, 2, 1, 11025, 2, 2, kChoiceAIFF, 1, 2, 0, 48000}, custom);
    for (int type = 0; type < RecordingTypes::kTypeCount; ++type) {
        const RecordingPreset p = RecordingTypes::preset(type, custom);
        const int fileType = RecordingTypes::fileTypeCode(p.fileTypeChoice);
        const std::string path = dir.file("type" + std::to_string(type) + RecordingTypes::extension(p.fileTypeChoice));
        CAudioObjectRecord r(sound, port, voiceBoost);
        r.SetFilePath(path);
        r.SetCaptureFormat(static_cast<float>(p.inputRate), p.inputSampleSize, p.inputChannels);
        r.SetFileFormat(static_cast<float>(p.outputRate), p.outputSampleSize, p.outputChannels, fileType);
        r.SetMp3BitRate(p.mp3BitRate);
        r.SetMetering(true, false);
        ASSERT_EQ(r.CreateOutputFile(), 0) << type;
        ASSERT_EQ(r.StartRecording(0, p.applyVoiceBoost != 0), 0) << type;
        const AudioObject* capture = r.CaptureStreamIdentity();
        EXPECT_EQ(AudioObjectGetRate(capture), static_cast<float>(p.inputRate)) << type;
        EXPECT_EQ(AudioObjectGetChannels(capture), p.inputChannels) << type;
        EXPECT_EQ(AudioObjectGetSampleSize(capture), p.inputSampleSize) << type;
        for (int t = 0; t < 2000; t += 10) {
            clock.advance(10);
            ASSERT_EQ(r.Service(), 0) << type << " at " << t;
        }
        EXPECT_GT(r.GetLevel(0), 1000) << type; // the card's half-scale tone is metered
        ASSERT_GT(stopClean(r), 0) << type;

        const FileContents got = readFile(path);
        ASSERT_EQ(got.error, 0) << type;
        EXPECT_EQ(got.fileType, fileType) << type;
        EXPECT_EQ(got.format.rate, static_cast<float>(p.outputRate)) << type;
        EXPECT_EQ(got.format.channels, p.outputChannels) << type;
        if (fileType != kFileTypeMp3) {
            EXPECT_EQ(got.format.sampleSize, p.outputSampleSize) << type;
        }
        // About the 2 s recorded, less the capture buffer still filling at the stop.
        EXPECT_NEAR(static_cast<double>(got.frames) / p.outputRate, 1.9, 0.15) << type;
    }
}
