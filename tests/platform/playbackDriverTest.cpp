// The playback driver on virtual cards: a stepped clock, the card's WAV sink as the ear.

#include "audioTranslate/playbackDriver.h"
#include "platform/virtualSoundSystem.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

namespace {

// Filled by onEnd through the caller pointer given when the device is opened, so a test can check
// the end hook ran once and with which code.
struct Ended {
    int calls = 0;
    int code = 0;
};

void onEnd(PlaybackDevice*, int code, void* caller)
{
    auto* ended = static_cast<Ended*>(caller);
    ++ended->calls;
    ended->code = code;
}

// Slowed playback in miniature: every sample `Times` times; refuses to write past
// the room it is given. `context`, when given, counts the samples it was handed.
template <int Times>
int repeatEachSample(void* context, AudioObject* source, int32_t* samples, int64_t count, PlaybackHookResult* result)
{
    // count covers all interleaved samples, so the total over a whole play equals the source's
    // sample count.
    if (context) *static_cast<int64_t*>(context) += count;
    const int channels = AudioObjectGetChannels(source);
    // Refusing instead of writing past the room makes the pump return QV_OUT_OF_RANGE, which the
    // reservation test relies on.
    if (Times * count > result->capacity) return QV_OUT_OF_RANGE;
    // Works from the last frame backwards in place: output frame Times*f+k is never below f, so
    // each input sample is read before anything overwrites it; with Times 2, frame 3 is written to
    // frames 6 and 7 before frames 0 to 2 are touched.
    for (int64_t f = count / channels - 1; f >= 0; --f)
        for (int c = channels - 1; c >= 0; --c) {
            const int32_t s = samples[f * channels + c];
            for (int k = 0; k < Times; ++k) samples[(Times * f + k) * channels + c] = s;
        }
    result->count = Times * count;
    return 0;
}

class Playback : public ::testing::Test {
protected:
    // Speakers, device 0, writes played.wav in tmp and refuses 11025 Hz; Headphones is the default
    // and discards its output; the 10000-sample source lasts 1.25 s at 8000 Hz.
    Playback()
    {
        std::vector<VirtualCardDescription> cards;
        std::string error;
        EXPECT_TRUE(parseVirtualCards(R"({"cards": [
            {"name": "Speakers", "playback": {"sink": "wav", "file": "played.wav"}, "refuse": [{"rate": 11025}]},
            {"name": "Headphones", "default": true, "playback": {"sink": "none"}}]})",
                                      tmp.path().string(), &cards, &error))
            << error;
        sound = std::make_unique<VirtualSoundSystem>(std::move(cards), clock);
        // Values run from -15000 to 14997 in steps of 3, all distinct, so a dropped, repeated or
        // reordered sample changes the comparison.
        for (int i = 0; i < 10000; ++i) samples.push_back(static_cast<int16_t>(i * 3 - 15000));
        // The reader reads from samples, so the vector must not be resized while source lives.
        source = AudioObjectNewMemoryReader(&format, samples.data(), static_cast<int64_t>(samples.size()));
    }
    ~Playback() override
    {
        AudioObjectFree(source);
        // These settings are set without a device and tests change them, so the defaults of 16 and
        // 250 are restored for the next test.
        PlaybackSetStartBuffers(16);
        PlaybackSetBufferMs(250);
    }

    // Pumps every 10 ms until the end hook has run (or `limitMs` passes), then 100 ms more.
    void pumpToEnd(PlaybackDevice* device, int limitMs = 10000)
    {
        for (int t = 0; t < limitMs && ended.calls == 0; t += 10) {
            clock.advance(10);
            int64_t queued = 0;
            ASSERT_EQ(PlaybackDevicePump(device, &queued), 0);
        }
        // The extra 100 ms lets the card finish what was queued before the end hook ran, so
        // played() sees every sample.
        for (int t = 0; t < 100; t += 10) {
            clock.advance(10);
            ASSERT_EQ(PlaybackDevicePump(device, nullptr), 0);
        }
    }

    std::vector<int16_t> played()
    {
        std::vector<int16_t> out;
        AudioObject* file = AudioObjectOpen(tmp.file("played.wav").c_str());
        if (AudioObjectGetError(file) == 0) {
            std::vector<int32_t> all(static_cast<size_t>(AudioObjectGetSampleCount(file)));
            int64_t n = 0;
            AudioObjectReadSamples(file, all.data(), static_cast<int64_t>(all.size()), &n);
            // The file's samples come back in 32-bit form with the 16-bit value in the top half,
            // so >> 16 recovers it; a missing file gives an empty vector.
            for (int64_t i = 0; i < n; ++i) out.push_back(static_cast<int16_t>(all[i] >> 16));
        }
        AudioObjectFree(file);
        return out;
    }

    TempDir tmp;
    SteppedClock clock;
    std::unique_ptr<VirtualSoundSystem> sound;
    SoundFormat format{8000.0f, 2, kStyleSigned, 1};
    std::vector<int16_t> samples;
    AudioObject* source = nullptr;
    Ended ended;
};

TEST_F(Playback, SettingsKeepTheirRanges)
{
    // The start-buffer setting is clamped: 1 becomes 2 and 20 becomes 16.
    PlaybackSetStartBuffers(1);
    EXPECT_EQ(PlaybackGetStartBuffers(), 2);
    PlaybackSetStartBuffers(20);
    EXPECT_EQ(PlaybackGetStartBuffers(), 16);
    PlaybackDevice* device = nullptr;
    ASSERT_EQ(PlaybackDeviceOpen(&device, sound.get(), &format, nullptr, nullptr, 0), 0);
    EXPECT_EQ(PlaybackDeviceBufferBytes(device), 4u * 3968u);
    PlaybackDeviceClose(device);

    SoundFormat refused{11025.0f, 2, kStyleSigned, 1};
    // Device 0 refuses 11025 Hz, a device number with no card fails differently, and the default
    // device accepts the same format since Headphones refuses nothing.
    EXPECT_EQ(PlaybackDeviceOpen(&device, sound.get(), &refused, nullptr, nullptr, 0), QV_CALLER_ERROR);
    EXPECT_EQ(PlaybackDeviceOpen(&device, sound.get(), &format, nullptr, nullptr, 5), QV_FAILURE);
    ASSERT_EQ(PlaybackDeviceOpen(&device, sound.get(), &refused, nullptr, nullptr, kSoundDefaultDevice), 0);
    PlaybackDeviceClose(device);
}

TEST_F(Playback, PlayAllWritesExactlyTheSourceThenCallsTheEndHookOnce)
{
    PlaybackSetStartBuffers(2);
    PlaybackDevice* device = nullptr;
    ASSERT_EQ(PlaybackDeviceOpen(&device, sound.get(), &format, onEnd, &ended, 0), 0);
    int64_t queued = 0;
    ASSERT_EQ(PlaybackDevicePlayAll(device, source, &queued), 0);
    EXPECT_EQ(queued, 2 * 992); // two prefill blocks of half the 1984-sample work buffer
    pumpToEnd(device);
    EXPECT_EQ(ended.calls, 1);
    EXPECT_EQ(ended.code, QV_END_OF_FILE);
    EXPECT_GE(clock.nowMs(), 1250); // not before the card has played 1.25 s
    ASSERT_EQ(PlaybackDeviceStop(device), 0);
    ASSERT_EQ(PlaybackDeviceClose(device), 0);
    EXPECT_EQ(played(), samples);
}

TEST_F(Playback, APartOfTheSourceAndAStartBeyondItsEnd)
{
    PlaybackDevice* device = nullptr;
    ASSERT_EQ(PlaybackDeviceOpen(&device, sound.get(), &format, onEnd, &ended, 0), 0);
    // A duration past the end plays to the end.
    ASSERT_EQ(PlaybackDevicePlay(device, source, nullptr, 1.0, 60.0), 0);
    pumpToEnd(device);
    EXPECT_EQ(ended.calls, 1);
    PlaybackDeviceStop(device);

    ended = {};
    int64_t queued = -1;
    // A start at 5 s lies beyond the 1.25 s source: nothing is queued and the end hook runs inside
    // the call.
    ASSERT_EQ(PlaybackDevicePlay(device, source, &queued, 5.0, 1.0), 0);
    EXPECT_EQ(queued, 0);
    EXPECT_EQ(ended.calls, 1); // at once
    // A limit of 0 skips the wait loop and runs only the 100 ms tail.
    pumpToEnd(device, 0);
    EXPECT_EQ(ended.calls, 1);
    ASSERT_EQ(PlaybackDeviceClose(device), 0);
    // The second play added nothing, so the file holds only the first play's 2000 samples.
    EXPECT_EQ(played(), std::vector<int16_t>(samples.begin() + 8000, samples.end()));
}

TEST_F(Playback, WithoutAnEndHookThePumpReportsTheEnd)
{
    PlaybackDevice* device = nullptr;
    ASSERT_EQ(PlaybackDeviceOpen(&device, sound.get(), &format, nullptr, nullptr, 0), 0);
    ASSERT_EQ(PlaybackDevicePlay(device, source, nullptr, 0.0, 0.5), 0);
    int result = 0;
    int t = 0;
    for (; t < 5000 && result == 0; t += 10) {
        clock.advance(10);
        result = PlaybackDevicePump(device, nullptr);
    }
    EXPECT_EQ(result, QV_END_OF_FILE);
    // The 0.5 s part cannot end before 500 ms of card time.
    EXPECT_GE(t, 500);
    PlaybackDeviceClose(device);
}

TEST_F(Playback, ALengtheningHookPlaysTheWholeSource)
{
    PlaybackSetStartBuffers(2);
    PlaybackDevice* device = nullptr;
    ASSERT_EQ(PlaybackDeviceOpen(&device, sound.get(), &format, onEnd, &ended, 0), 0);
    int64_t handed = 0; // the hook's state is the caller's, given as its context
    PlaybackDeviceSetProcessHook(device, repeatEachSample<2>, &handed);
    ASSERT_EQ(PlaybackDevicePlayAll(device, source, nullptr), 0);
    // Doubled output lasts 2.5 s, hence the larger limit.
    pumpToEnd(device, 20000);
    EXPECT_EQ(ended.calls, 1);
    // Each source sample reaches the hook exactly once, even though twice as many samples are
    // played.
    EXPECT_EQ(handed, static_cast<int64_t>(samples.size()));
    ASSERT_EQ(PlaybackDeviceClose(device), 0);
    std::vector<int16_t> expected;
    for (int16_t s : samples) expected.insert(expected.end(), {s, s});
    EXPECT_EQ(played(), expected);
}

TEST_F(Playback, AHookNeedingMoreRoomGetsItWhenReserved)
{
    PlaybackSetStartBuffers(2);
    PlaybackDevice* device = nullptr;
    ASSERT_EQ(PlaybackDeviceOpen(&device, sound.get(), &format, onEnd, &ended, 0), 0);
    PlaybackDeviceSetProcessHook(device, repeatEachSample<16>, nullptr);
    // The room a device opens with holds ten times the hook's input: not enough.
    int error = PlaybackDevicePlayAll(device, source, nullptr);
    for (int t = 0; t < 10000 && error == 0; t += 10) {
        clock.advance(10);
        error = PlaybackDevicePump(device, nullptr);
    }
    EXPECT_EQ(error, QV_OUT_OF_RANGE);
    ASSERT_EQ(PlaybackDeviceClose(device), 0);

    ASSERT_EQ(PlaybackDeviceOpen(&device, sound.get(), &format, onEnd, &ended, 0), 0);
    PlaybackDeviceSetProcessHook(device, repeatEachSample<16>, nullptr);
    // Reserving 16 times the hook's input gives room for repeatEachSample<16>; the 160000 ms limit
    // covers the 20 s of output.
    ASSERT_EQ(PlaybackDeviceReserveHookRoom(device, 16 * PlaybackDeviceHookInputSamples(device)), 0);
    ASSERT_EQ(PlaybackDevicePlayAll(device, source, nullptr), 0);
    pumpToEnd(device, 160000);
    ASSERT_EQ(PlaybackDeviceClose(device), 0);
    EXPECT_EQ(played().size(), 16 * samples.size());
}

TEST_F(Playback, AnUnpluggedCardStopsThePump)
{
    std::vector<VirtualCardDescription> cards;
    ASSERT_TRUE(parseVirtualCards(R"({"cards": [{"name": "USB", "removable": true, "playback": {"sink": "none"}}]})",
                                  "", &cards, nullptr));
    VirtualSoundSystem usb(std::move(cards), clock);
    PlaybackDevice* device = nullptr;
    ASSERT_EQ(PlaybackDeviceOpen(&device, &usb, &format, onEnd, &ended, 0), 0);
    ASSERT_EQ(PlaybackDevicePlayAll(device, source, nullptr), 0);
    usb.unplug("USB");
    clock.advance(10);
    // The pump reports the lost card as a hardware error and does not run the end hook.
    EXPECT_EQ(PlaybackDevicePump(device, nullptr), QV_HARDWARE_ERROR);
    EXPECT_EQ(ended.calls, 0);
    PlaybackDeviceClose(device);
}

} // namespace
