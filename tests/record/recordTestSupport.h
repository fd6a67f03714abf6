#pragma once
// Shared pieces of the recording tests: virtual cards on a stepped clock, a message
// port that records what it was asked to show, and small file helpers.

#include "audioTranslate/sndxioApi.h"
#include "platform/virtualSoundSystem.h"
#include "record/audioObjectRecord.h"
#include "record/sharedVoiceBoost.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

namespace recordtest {

/// Two tone cards (100 Hz and 200 Hz at half scale) and a silent default card.
inline const char* kCards = R"({"cards": [
    {"name": "Desk Mic", "default": true, "capture": {"source": "tone", "frequency": 100}},
    {"name": "Array Mic", "capture": {"source": "tone", "frequency": 200}}]})";

inline std::vector<VirtualCardDescription> cards(const char* json = kCards)
{
    std::vector<VirtualCardDescription> out;
    std::string error;
    EXPECT_TRUE(parseVirtualCards(json, "", &out, &error)) << error;
    return out;
}

/// The card's tone at `frame` of a capture at `rate`, as a 16-bit sample.
inline int16_t tone(double hz, double rate, int64_t frame)
{
    return static_cast<int16_t>(std::lround(0.5 * 32767.0 * std::sin(2.0 * std::numbers::pi * hz / rate * frame)));
}

/// Records every message; questions are not the recording object's and fail the test.
class RecordingPort : public UserPrompts {
public:
    void showMessage(const std::string& title, const std::string& text) override { shown.emplace_back(title, text); }
    bool askYesNo(const std::string& title, const std::string& text) override
    {
        ADD_FAILURE() << "unexpected question: " << title << " | " << text;
        return false;
    }
    std::vector<std::pair<std::string, std::string>> shown;
};

/// Stops a take (of an element or an array) that must end without a failure; its frames.
template <typename Recorder>
int64_t stopClean(Recorder& recorder)
{
    const RecordStopResult stopped = recorder.StopRecording();
    EXPECT_EQ(stopped.error, 0);
    return stopped.frames;
}

/// Every sample of a sound file (frames x channels) as 16-bit values, and its format.
struct FileContents {
    int error = 0;
    int64_t frames = 0;
    SoundFormat format{};
    int fileType = 0;
    std::vector<int16_t> samples;
};

inline FileContents readFile(const std::string& path)
{
    FileContents out;
    AudioObject* file = AudioObjectOpen(path.c_str());
    out.error = file ? AudioObjectGetError(file) : QV_FILE_ERROR;
    if (!out.error) {
        out.frames = AudioObjectGetFrameCount(file);
        out.format = *AudioObjectGetFormat(file);
        out.fileType = AudioObjectGetFileType(file);
        std::vector<int32_t> all(static_cast<size_t>(AudioObjectGetSampleCount(file)));
        int64_t got = 0;
        AudioObjectReadSamples(file, all.data(), static_cast<int64_t>(all.size()), &got);
        for (int64_t i = 0; i < got; ++i) out.samples.push_back(static_cast<int16_t>(all[i] >> 16));
    }
    AudioObjectFree(file);
    return out;
}

/// Writes a finished WAV of `frames` mono 8000 Hz frames counting 1, 2, 3, ...
inline void writeCountingWav(const std::string& path, int64_t frames, bool finished = true)
{
    SoundFormat format{8000.0f, 2, kStyleSigned, 1};
    AudioObject* file = AudioObjectCreate(&format, path.c_str(), kFileTypeWav);
    ASSERT_EQ(AudioObjectGetError(file), 0);
    for (int64_t i = 0; i < frames; ++i) AudioObjectWriteSample(file, static_cast<int32_t>((i % 30000) + 1) << 16);
    if (!finished) {
        // As a crash leaves it: the data on disk, the header still the placeholder.
        std::fflush(file->stream);
        file->valid = false;
    }
    AudioObjectFree(file);
}

} // namespace recordtest
