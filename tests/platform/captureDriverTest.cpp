// The capture driver and the capture kind of AudioObject on virtual cards.

#include "audioTranslate/audioCapture.h"
#include "audioTranslate/captureDriver.h"
#include "platform/virtualSoundSystem.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

// Any parse failure fails the calling test and shows the parser's error text.
std::vector<VirtualCardDescription> cards(const std::string& json)
{
    std::vector<VirtualCardDescription> out;
    std::string error;
    EXPECT_TRUE(parseVirtualCards(json, "", &out, &error)) << error;
    return out;
}

// Desk Mic, listed first, gives a 100 Hz tone and refuses 11025 Hz; Default Mic is marked default
// and records silence.
const char* kToneCard = R"({"cards": [
    {"name": "Desk Mic", "removable": true, "capture": {"source": "tone", "frequency": 100},
     "refuse": [{"rate": 11025}]},
    {"name": "Default Mic", "default": true, "capture": {"source": "silence"}}]})";

int32_t tone(int64_t frame) // the card's 100 Hz tone at 8000 Hz, level 0.5
{
    // Rounds to 16 bits, then scales by 65536 into the top half of an int32; e.g. frame 20 is a
    // quarter period, sin = 1, lround(16383.5) = 16384, giving 1073741824.
    return static_cast<int32_t>(std::lround(0.5 * 32767.0 * std::sin(2.0 * std::numbers::pi * 100 / 8000 * frame))) *
           65536;
}

class Capture : public ::testing::Test {
protected:
    // Buffering settings are process-wide, so each test's change is undone here before the next
    // test.
    void TearDown() override { CaptureSetBuffering(0.25f, 16); }

    SteppedClock clock;
    VirtualSoundSystem sound{cards(kToneCard), clock};
    SoundFormat mono8k{8000.0f, 2, kStyleSigned, 1};
};

TEST_F(Capture, BufferSizesFollowTheRateAndTheProcessWideSettings)
{
    // Bytes per buffer are rate x channels x 2 x seconds, rounded down to a multiple of 128. For
    // example, 44100 x 2 x 2 x 0.25 = 44100 becomes 44032; two such buffers hold 0.4992 s, but one
    // holds only 0.2496 s, too little for kCaptureMinimumSeconds.
    struct Case {
        float rate;
        int channels;
        float seconds;
        int count;
        int expectedError;
        uint32_t bytes;
        int buffers;
    } cases[] = {
        {8000, 1, 0.25f, 16, 0, 3968, 16},  // 4000 rounded down to a multiple of 128
        {44100, 2, 0.25f, 2, 0, 44032, 2},  // 0.4992 s in all: enough
        {44100, 2, 0.25f, 1, QV_CALLER_ERROR, 0, 0},
        {8000, 1, 0.25f, 100, 0, 3968, 80}, // the count is capped
        {8000, 1, 0.01f, 16, QV_CALLER_ERROR, 0, 0}, // 80 bytes round down to nothing
    };
    for (const Case& c : cases) {
        CaptureSetBuffering(c.seconds, c.count);
        SoundFormat f{c.rate, 2, kStyleSigned, c.channels};
        CaptureDevice* record = nullptr;
        EXPECT_EQ(CaptureDeviceOpen(&record, &sound, &f, kCaptureMinimumSeconds, 0), c.expectedError)
            << c.rate << " " << c.count;
        // After a failed open, both queries are expected to read 0.
        EXPECT_EQ(CaptureDeviceBufferBytes(record), c.bytes);
        EXPECT_EQ(CaptureDeviceBufferCount(record), c.buffers);
        CaptureDeviceClose(record);
    }
    float seconds;
    int count;
    CaptureSetBuffering(0.5f, 100);
    CaptureGetBuffering(&seconds, &count);
    // The 80-buffer cap is applied when the setting is stored, not only at open.
    EXPECT_EQ(count, 80);
}

TEST_F(Capture, OpenErrorsComeFromTheCard)
{
    CaptureDevice* record = nullptr;
    SoundFormat refused{11025.0f, 2, kStyleSigned, 1};
    // 11025 Hz is on Desk Mic's refuse list; below, index 7 names no card and style 9 is invalid,
    // and none of these opens sets record.
    EXPECT_EQ(CaptureDeviceOpen(&record, &sound, &refused, 0.49f, 0), QV_FORMAT_NOT_SUPPORTED_BY_DEVICE);
    EXPECT_EQ(CaptureDeviceOpen(&record, &sound, &mono8k, 0.49f, 7), QV_FAILURE); // no such device
    SoundFormat odd{8000.0f, 2, 9, 1};
    EXPECT_EQ(CaptureDeviceOpen(&record, &sound, &odd, 0.49f, 0), QV_CALLER_ERROR);
    EXPECT_EQ(record, nullptr);

    AudioObject* object = AudioObjectNewCapture(&mono8k, kSoundDefaultDevice, &sound);
    ASSERT_EQ(AudioObjectGetError(object), 0);
    EXPECT_EQ(AudioObjectGetKind(object), kKindCapture);
    EXPECT_EQ(AudioObjectStopDevice(object), QV_CALLER_ERROR); // not running
    EXPECT_EQ(AudioObjectStartCapture(object), 0);
    EXPECT_EQ(AudioObjectStartCapture(object), QV_CALLER_ERROR);
    EXPECT_EQ(AudioObjectFree(object), 0); // stops and closes a running device
}

TEST_F(Capture, ReadsDeliverTheCardsSamplesInOrderAsBuffersComplete)
{
    // Device 0 is Desk Mic, whose tone the reads are checked against.
    AudioObject* object = AudioObjectNewCapture(&mono8k, 0, &sound);
    ASSERT_EQ(AudioObjectGetError(object), 0);
    ASSERT_EQ(AudioObjectStartCapture(object), 0);
    std::vector<int32_t> got(4096);
    int64_t n = -1;
    // One buffer is 3968 bytes = 1984 frames = 248 ms, so 200 ms completes none.
    clock.advance(200);
    ASSERT_EQ(AudioObjectReadSamples(object, got.data(), 4096, &n), 0);
    EXPECT_EQ(n, 0); // not one 248 ms buffer complete yet

    int64_t frame = 0;
    // Each poll drains in chunks of 1000 until a short read; frame keeps counting across reads, so
    // the samples must continue the tone with no gap or repeat.
    for (int poll = 0; poll < 150; ++poll) { // 1.5 s in 10 ms steps
        clock.advance(10);
        do {
            ASSERT_EQ(AudioObjectReadSamples(object, got.data(), 1000, &n), 0);
            for (int64_t i = 0; i < n; ++i, ++frame) ASSERT_EQ(got[i], tone(frame)) << frame;
        } while (n == 1000);
    }
    // At 200 + 1500 = 1700 ms, floor(1700 / 248) = 6 buffers have completed.
    EXPECT_EQ(frame, 6 * 1984); // every buffer completed by 1.7 s
    EXPECT_EQ(sound.droppedFrames("Desk Mic"), 0);
    ASSERT_EQ(AudioObjectStopDevice(object), 0);
    AudioObjectFree(object);
}

TEST_F(Capture, AnOverrunDeliversTheCollectedBlockThenReportsDroppedSamples)
{
    CaptureSetBuffering(0.25f, 2); // 2 x 1984 frames
    AudioObject* object = AudioObjectNewCapture(&mono8k, 0, &sound);
    ASSERT_EQ(AudioObjectGetError(object), 0);
    ASSERT_EQ(AudioObjectStartCapture(object), 0);
    clock.advance(1000); // 8000 frames against 3968 frames of buffers
    std::vector<int32_t> got(8000);
    int64_t n = 0;
    ASSERT_EQ(AudioObjectReadSamples(object, got.data(), 8000, &n), 0);
    // Only the two buffers' worth arrives first; the remaining 8000 - 3968 = 4032 frames are
    // counted as dropped.
    ASSERT_EQ(n, 3968);
    // Spot-checks every 101st sample against the tone.
    for (int64_t i = 0; i < n; i += 101) ASSERT_EQ(got[i], tone(i));
    EXPECT_EQ(object->lastCaptureBuffers, 2);
    EXPECT_EQ(AudioObjectReadSamples(object, got.data(), 8000, &n), QV_DROPPED_SAMPLES);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(sound.droppedFrames("Desk Mic"), 8000 - 3968);

    // Recording goes on with what the card records after the gap.
    clock.advance(248);
    ASSERT_EQ(AudioObjectReadSamples(object, got.data(), 8000, &n), 0);
    ASSERT_EQ(n, 1984);
    // The next buffer starts at card frame 8000, where the clock now stands, so the gap is skipped
    // rather than filled.
    EXPECT_EQ(got[0], tone(8000));
    AudioObjectFree(object);
}

TEST_F(Capture, AnUnpluggedCardFailsTheReadAsAHardwareError)
{
    AudioObject* object = AudioObjectNewCapture(&mono8k, 0, &sound);
    ASSERT_EQ(AudioObjectStartCapture(object), 0);
    ASSERT_TRUE(sound.unplug("Desk Mic"));
    clock.advance(500);
    std::vector<int32_t> got(100);
    int64_t n = 0;
    // Unplugging after start turns the next read into a hardware error, yet freeing still
    // succeeds.
    EXPECT_EQ(AudioObjectReadSamples(object, got.data(), 100, &n), QV_HARDWARE_ERROR);
    EXPECT_EQ(AudioObjectFree(object), 0);
}

} // namespace
