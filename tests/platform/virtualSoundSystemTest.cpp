// Virtual sound cards on a stepped clock: every timing, overrun and hot-plug case
// without hardware and without sleeping.

#include "audioTranslate/sndxioApi.h"
#include "platform/virtualSoundSystem.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numbers>

namespace {

// Mono 16-bit at 8000 Hz: 2 bytes a frame and 8 frames a millisecond, so a 400-byte buffer holds
// 200 frames, 25 ms.
const SoundDeviceFormat kMono16 = makeSoundDeviceFormat(kSoundEncodingPcm, 1, 8000, 16);

// base resolves relative file paths in the JSON; a parse failure fails the test with the parser's
// message and returns what the vector holds.
std::vector<VirtualCardDescription> parse(const std::string& json, const std::string& base = "")
{
    std::vector<VirtualCardDescription> cards;
    std::string error;
    EXPECT_TRUE(parseVirtualCards(json, base, &cards, &error)) << error;
    return cards;
}

// A ring of equal buffers owned by the test, as a driver would hold them.
struct Ring {
    // memory is built once at full size, so the data pointers stored in buffers stay valid for the
    // Ring's life.
    Ring(size_t count, uint32_t bytes) : memory(count, std::vector<uint8_t>(bytes)), buffers(count)
    {
        for (size_t i = 0; i < count; ++i) {
            buffers[i].data = memory[i].data();
            buffers[i].length = bytes;
        }
    }
    // capture picks add or write; both branches of the conditional must compile for each stream
    // type, hence the wrong-direction overloads below that just return kSoundError and fail the
    // ASSERT.
    template <class Stream> void queueAll(Stream& s, bool capture)
    {
        for (auto& b : buffers) {
            ASSERT_EQ(s.prepare(&b), kSoundOk);
            ASSERT_EQ(capture ? add(s, &b) : write(s, &b), kSoundOk);
        }
    }
    static SoundResult add(SoundCaptureStream& s, SoundBuffer* b) { return s.add(b); }
    static SoundResult add(SoundPlaybackStream&, SoundBuffer*) { return kSoundError; }
    static SoundResult write(SoundPlaybackStream& s, SoundBuffer* b) { return s.write(b); }
    static SoundResult write(SoundCaptureStream&, SoundBuffer*) { return kSoundError; }
    size_t doneCount() const
    {
        size_t n = 0;
        // done() is a bool, so this counts completed buffers.
        for (const auto& b : buffers) n += b.done();
        return n;
    }
    int16_t sample(size_t buffer, size_t index) const
    {
        int16_t s;
        // memcpy reads the 16-bit sample in host byte order without an unaligned or type-punned
        // access.
        std::memcpy(&s, memory[buffer].data() + 2 * index, 2);
        return s;
    }
    std::vector<std::vector<uint8_t>> memory;
    std::vector<SoundBuffer> buffers;
};

int16_t toneSample(int64_t frame, double hz, double level, int rate)
{
    // level × 32767 × sin(2π·hz/rate·frame), rounded; frame 0 gives 0, and the frame index runs on
    // across buffers.
    return static_cast<int16_t>(std::lround(level * 32767.0 * std::sin(2.0 * std::numbers::pi * hz / rate * frame)));
}

TEST(VirtualCardsFile, ReadsEverySettingAndResolvesPathsFromItsFolder)
{
    const auto cards = parse(R"({"cards": [
        {"name": "USB Audio Device", "removable": true, "plugged": false, "default": true,
         "good_stereo": false, "caps_fail": true,
         "capture": {"source": "wav", "file": "in.wav", "loop": true},
         "playback": {"sink": "wav", "file": "/abs/out.wav"},
         "refuse": [{"direction": "capture", "rate": 48000, "bits": 24, "encoding": "ulaw", "mapped": true}],
         "stall": {"at_ms": 100, "ms": 900},
         "mixer": {"inputs": [{"name": "Mic", "type": "microphone", "mute": true}],
                   "selector": "multiple", "recording_volume": false}},
        {"name": "Tone", "capture": {"source": "tone", "frequency": 1000, "level": 0.25}}]})",
                             "/base");
    ASSERT_EQ(cards.size(), 2u);
    const VirtualCardDescription& c = cards[0];
    EXPECT_EQ(c.name, "USB Audio Device");
    EXPECT_TRUE(c.removable && !c.plugged && c.isDefault && !c.goodStereo && c.capsFail);
    EXPECT_EQ(c.source, VirtualCardDescription::kWav);
    // The relative in.wav is joined to the /base folder, while the absolute sink path is kept as
    // written.
    EXPECT_EQ(c.sourceFile, "/base/in.wav");
    EXPECT_TRUE(c.loop);
    EXPECT_EQ(c.sinkFile, "/abs/out.wav");
    ASSERT_EQ(c.refuse.size(), 1u);
    EXPECT_EQ(c.refuse[0].direction, kSoundCapture);
    EXPECT_EQ(c.refuse[0].encoding, kSoundEncodingULaw);
    // A refuse rule that names no channel count stores 0.
    EXPECT_EQ(c.refuse[0].channels, 0);
    EXPECT_TRUE(c.refuse[0].mapped);
    EXPECT_EQ(c.stallAtMs, 100);
    EXPECT_EQ(c.stallMs, 900);
    ASSERT_EQ(c.mixer.inputs.size(), 1u);
    EXPECT_EQ(c.mixer.inputs[0].component, uint32_t{kMixerSrcMicrophone});
    EXPECT_TRUE(c.mixer.inputs[0].mute);
    EXPECT_EQ(c.mixer.selector, VirtualMixerDescription::kMultiple);
    EXPECT_FALSE(c.mixer.recordingVolume);
    // The second card has no playback section, so it has no playback side.
    EXPECT_FALSE(cards[1].playback);
    EXPECT_EQ(cards[1].toneHz, 1000.0);
}

TEST(VirtualCardsFile, TheShippedExampleIsValid)
{
    std::vector<VirtualCardDescription> cards;
    std::string error;
    ASSERT_TRUE(loadVirtualCards(testDataDir() + "/../../resources/virtual-cards.example.json",
                                 &cards, &error))
        << error;
    EXPECT_EQ(cards.size(), 4u);
}

TEST(VirtualCardsFile, RefusesWhatItCannotTrust)
{
    // 100 nested arrays: refused for their nesting depth even though the brackets balance.
    const std::string deep = std::string(100, '[') + std::string(100, ']');
    const char* bad[] = {
        "",
        "not json",
        "[]",
        R"({"cards": {}})",
        R"({"cards": [{}]})",
        R"({"cards": [{"name": ""}]})",
        R"({"cards": [{"name": "A", "colour": "red"}]})",
        R"({"cards": [{"name": "A", "capture": {"source": "radio"}}]})",
        R"({"cards": [{"name": "A", "capture": {"source": "wav"}}]})",
        R"({"cards": [{"name": "A", "capture": {"source": "tone", "level": 2}}]})",
        R"({"cards": [{"name": "A", "playback": {"sink": "wav", "file": 3}}]})",
        R"({"cards": [{"name": "A", "refuse": [{"rate": 1.5}]}]})",
        R"({"cards": [{"name": "A", "refuse": [{"rate": 18446744073709551615}]}]})",
        R"({"cards": [{"name": "A", "stall": {"at_ms": -1}}]})",
        R"({"cards": [{"name": "A", "removable": "yes"}]})",
        R"({"cards": [{"name": "A", "mixer": {"inputs": [{"type": "line"}]}}]})",
        R"({"cards": [], "extra": 1})",
    };
    for (const char* text : bad) {
        // Pre-filled with one element so a parser that touched the output before failing would be
        // caught.
        std::vector<VirtualCardDescription> cards(1);
        std::string error;
        EXPECT_FALSE(parseVirtualCards(text, "", &cards, &error)) << text;
        EXPECT_FALSE(error.empty()) << text;
        EXPECT_EQ(cards.size(), 1u) << "left unchanged: " << text;
    }
    std::vector<VirtualCardDescription> cards;
    std::string error;
    EXPECT_FALSE(parseVirtualCards(deep, "", &cards, &error));
    EXPECT_FALSE(loadVirtualCards("/nonexistent/cards.json", &cards, &error));
}

TEST(VirtualCards, CaptureDeliversTheToneInRealTimeIntoQueuedBuffers)
{
    SteppedClock clock;
    VirtualSoundSystem sound(
        parse(R"({"cards": [{"name": "Mic", "capture": {"source": "tone", "frequency": 300, "level": 0.5}}]})"),
        clock);
    std::unique_ptr<SoundCaptureStream> s;
    ASSERT_EQ(sound.openCapture(0, kMono16, 0, &s), kSoundOk);
    Ring ring(4, 400); // 200 frames, 25 ms each
    ring.queueAll(*s, true);
    ASSERT_EQ(s->start(), kSoundOk);
    clock.advance(24);
    ASSERT_EQ(s->service(), kSoundOk);
    EXPECT_EQ(ring.doneCount(), 0u);
    // At 25 ms the first 200 frames are complete; 24 ms held only 192, so nothing was done before.
    clock.advance(1);
    ASSERT_EQ(s->service(), kSoundOk);
    EXPECT_EQ(ring.doneCount(), 1u);
    EXPECT_EQ(ring.buffers[0].recorded, 400u);
    clock.advance(50);
    s->service();
    // At 75 ms three buffers of 25 ms are full; the fourth has 15 ms in it.
    EXPECT_EQ(ring.doneCount(), 3u);
    for (size_t b = 0; b < 3; ++b)
        for (size_t i = 0; i < 200; i += 37)
            ASSERT_EQ(ring.sample(b, i), toneSample(int64_t(b * 200 + i), 300, 0.5, 8000));
    EXPECT_EQ(sound.droppedFrames("Mic"), 0);

    // stop returns the partly filled buffer with what it holds.
    clock.advance(5);
    ASSERT_EQ(s->stop(), kSoundOk);
    EXPECT_TRUE(ring.buffers[3].done());
    // At 80 ms the fourth buffer has 5 ms: 40 frames, 80 bytes.
    EXPECT_EQ(ring.buffers[3].recorded, 80u);
    EXPECT_EQ(s->close(), kSoundOk);
}

TEST(VirtualCards, FullBuffersDropWhatArrivesUntilOneIsQueuedAgain)
{
    SteppedClock clock;
    VirtualSoundSystem sound(
        parse(R"({"cards": [{"name": "Mic", "capture": {"source": "tone", "frequency": 50}}]})"), clock);
    std::unique_ptr<SoundCaptureStream> s;
    ASSERT_EQ(sound.openCapture(0, kMono16, 0, &s), kSoundOk);
    Ring ring(2, 400);
    ring.queueAll(*s, true);
    s->start();
    // 80 ms at 8 frames a millisecond is 640 frames; 400 fit, so 240 are counted as dropped.
    clock.advance(80); // 640 frames for 400 frames of room
    s->service();
    EXPECT_EQ(ring.doneCount(), 2u);
    EXPECT_EQ(sound.droppedFrames("Mic"), 240);

    // Queued again, the buffer takes what the card records from then on.
    s->unprepare(&ring.buffers[0]);
    s->prepare(&ring.buffers[0]);
    s->add(&ring.buffers[0]);
    clock.advance(25);
    s->service();
    EXPECT_TRUE(ring.buffers[0].done());
    // The re-queued buffer starts at frame 640: dropped frames still advance the tone, and the
    // default level matches 0.5.
    EXPECT_EQ(ring.sample(0, 0), toneSample(640, 50, 0.5, 8000));
    s->reset();
    EXPECT_EQ(s->close(), kSoundOk);
}

TEST(VirtualCards, AStallHidesRecordingUntilItEndsAndThenOverflows)
{
    SteppedClock clock;
    VirtualSoundSystem sound(parse(R"({"cards": [{"name": "Mic", "capture": {"source": "silence"},
                                        "stall": {"at_ms": 20, "ms": 200}}]})"),
                             clock);
    std::unique_ptr<SoundCaptureStream> s;
    ASSERT_EQ(sound.openCapture(0, kMono16, 0, &s), kSoundOk);
    Ring ring(4, 400); // 100 ms in all
    ring.queueAll(*s, true);
    s->start();
    size_t doneDuringStall = 0;
    // The clock reaches 210 ms by the end; the stall covers 20 to 220 ms, and before 20 ms only
    // 160 frames had arrived, less than one buffer.
    for (int t = 10; t < 220; t += 10) {
        clock.advance(10);
        s->service();
        if (t >= 20) doneDuringStall = ring.doneCount();
    }
    EXPECT_EQ(doneDuringStall, 0u);
    clock.advance(10);
    s->service();
    // When the stall ends at 220 ms the card delivers 1760 frames at once: 800 fill the four
    // buffers and 960 are dropped.
    EXPECT_EQ(ring.doneCount(), 4u);
    EXPECT_EQ(sound.droppedFrames("Mic"), 1760 - 800);
    EXPECT_EQ(ring.sample(0, 0), 0);

    // A stall asked for by the test behaves the same.
    EXPECT_TRUE(sound.stall("Mic", 50));
    // stall returns false for a name that matches no card.
    EXPECT_FALSE(sound.stall("Nobody", 50));
    s->reset();
}

TEST(VirtualCards, WavSourceIsDeliveredSampleForSampleThenSilence)
{
    TempDir tmp;
    const std::string wav = tmp.file("in.wav");
    SoundFormat fmt{8000.0f, 2, kStyleSigned, 1};
    AudioObject* file = AudioObjectCreate(&fmt, wav.c_str(), kFileTypeWav);
    ASSERT_EQ(AudioObjectGetError(file), 0);
    std::vector<int32_t> samples;
    // Multiplying by 65536 puts the 16-bit value in the top half of the 32-bit sample, where the
    // card reads it back.
    for (int i = 0; i < 300; ++i) samples.push_back((i * 97 - 5000) * 65536);
    int64_t written = 0;
    ASSERT_EQ(AudioObjectWriteSamples(file, samples.data(), 300, &written), 0);
    ASSERT_EQ(AudioObjectFree(file), 0);

    SteppedClock clock;
    VirtualSoundSystem sound(parse(R"({"cards": [{"name": "Player", "capture": {"source": "wav", "file": "in.wav"}}]})",
                                   tmp.path().string()),
                             clock);
    const SoundDeviceFormat stereo = makeSoundDeviceFormat(kSoundEncodingPcm, 2, 8000, 16);
    std::unique_ptr<SoundCaptureStream> s;
    ASSERT_EQ(sound.openCapture(0, stereo, 0, &s), kSoundOk);
    // Stereo 16-bit takes 4 bytes a frame, so 1600 bytes hold 400 frames and 100 ms fills both
    // buffers.
    Ring ring(2, 1600); // 400 frames each
    ring.queueAll(*s, true);
    s->start();
    clock.advance(100);
    s->service();
    ASSERT_EQ(ring.doneCount(), 2u);
    for (int i = 0; i < 300; ++i) {
        const size_t at = size_t(i) * 2;
        ASSERT_EQ(ring.sample(0, at), int16_t(i * 97 - 5000)) << i;
        ASSERT_EQ(ring.sample(0, at + 1), int16_t(i * 97 - 5000)) << i; // mono into both channels
    }
    // Index 600 is frame 300, the first after the file's 300 samples, so silence follows the file;
    // index 799 of buffer 1 is the last frame of all.
    EXPECT_EQ(ring.sample(0, 600), 0);
    EXPECT_EQ(ring.sample(1, 799), 0);

    VirtualSoundSystem missing(parse(R"({"cards": [{"name": "P", "capture": {"source": "wav", "file": "nope.wav"}}]})",
                                     tmp.path().string()),
                               clock);
    // A missing WAV file makes openCapture fail instead of playing silence.
    EXPECT_EQ(missing.openCapture(0, stereo, 0, &s), kSoundError);
}

TEST(VirtualCards, PlaybackWritesExactlyWhatWasPlayedAtTheCardsPace)
{
    TempDir tmp;
    SteppedClock clock;
    VirtualSoundSystem sound(parse(R"({"cards": [{"name": "Speakers", "playback": {"sink": "wav", "file": "out.wav"}}]})",
                                   tmp.path().string()),
                             clock);
    std::unique_ptr<SoundPlaybackStream> s;
    ASSERT_EQ(sound.openPlayback(0, kMono16, 0, &s), kSoundOk);
    Ring ring(2, 400);
    for (size_t b = 0; b < 2; ++b)
        for (int i = 0; i < 200; ++i) {
            // Buffer b holds b*1000 + i, so the sink file shows which buffer each frame came from.
            const int16_t v = static_cast<int16_t>(b * 1000 + i);
            std::memcpy(ring.memory[b].data() + 2 * i, &v, 2);
        }
    ring.queueAll(*s, false);
    clock.advance(24);
    s->service();
    EXPECT_EQ(ring.doneCount(), 0u);
    clock.advance(1);
    s->service();
    // Playback starts when the buffers are written: after 25 ms the first 200 frames are played
    // and the second buffer is still in progress.
    EXPECT_TRUE(ring.buffers[0].done());
    EXPECT_FALSE(ring.buffers[1].done());

    // An idle card starts again on the next buffer without catching up.
    clock.advance(1000);
    s->service();
    // The second buffer ended at 50 ms; the rest of the 1000 ms was idle and is not written to the
    // sink.
    EXPECT_TRUE(ring.buffers[1].done());
    s->unprepare(&ring.buffers[0]);
    s->prepare(&ring.buffers[0]);
    s->write(&ring.buffers[0]);
    clock.advance(10);
    s->service();
    // After the idle time the re-written buffer starts anew: 10 ms plays 80 of its 200 frames.
    EXPECT_FALSE(ring.buffers[0].done());
    EXPECT_EQ(s->close(), kSoundStillPlaying);
    s->reset(); // the rest of the buffer is never played
    EXPECT_TRUE(ring.buffers[0].done());
    ASSERT_EQ(s->close(), kSoundOk);

    AudioObject* out = AudioObjectOpen(tmp.file("out.wav").c_str());
    ASSERT_EQ(AudioObjectGetError(out), 0);
    // 200 + 200 + 80 frames: the two buffers, then the first 80 of buffer 0 played again.
    ASSERT_EQ(AudioObjectGetFrameCount(out), 480);
    std::vector<int32_t> got(480);
    int64_t n = 0;
    ASSERT_EQ(AudioObjectReadSamples(out, got.data(), 480, &n), 0);
    for (int i = 0; i < 480; ++i) {
        // Frames 0 to 199 are buffer 0, 200 to 399 buffer 1, and 400 to 479 buffer 0 again from
        // its start.
        const int expected = i < 200 ? i : i < 400 ? 1000 + i - 200 : i - 400;
        ASSERT_EQ(got[i] >> 16, expected) << i;
    }
    AudioObjectFree(out);
}

TEST(VirtualCards, UnpluggingARemovableCardRenumbersTheDevicesAndSilencesItsStreams)
{
    SteppedClock clock;
    VirtualSoundSystem sound(parse(R"({"cards": [
        {"name": "Internal", "capture": {"source": "silence"}, "playback": {"sink": "none"}},
        {"name": "USB Headset", "removable": true, "capture": {"source": "silence"}, "mixer": {}},
        {"name": "Spare", "plugged": false, "removable": true, "capture": {"source": "silence"}}]})"),
                             clock);
    auto nameOf = [&](int device) {
        SoundDeviceCaps caps;
        return sound.deviceCaps(kSoundCapture, device, &caps) == kSoundOk ? caps.name : "";
    };
    // Spare starts unplugged, so capture counts Internal and USB Headset, and only Internal has
    // playback.
    EXPECT_EQ(sound.deviceCount(kSoundCapture), 2);
    EXPECT_EQ(sound.deviceCount(kSoundPlayback), 1);
    EXPECT_EQ(nameOf(1), "USB Headset");
    EXPECT_EQ(sound.mixerCount(), 1);

    std::unique_ptr<SoundCaptureStream> s;
    ASSERT_EQ(sound.openCapture(1, kMono16, 0, &s), kSoundOk);
    Ring ring(1, 400);
    ring.queueAll(*s, true);
    s->start();
    EXPECT_FALSE(sound.unplug("Internal")); // not removable
    EXPECT_TRUE(sound.unplug("USB Headset"));
    EXPECT_TRUE(sound.plug("Spare"));
    // With the headset gone and Spare plugged in, Spare takes device number 1.
    EXPECT_EQ(nameOf(1), "Spare");
    EXPECT_EQ(sound.mixerCount(), 0);
    clock.advance(100);
    // The open stream on the unplugged card reports no driver and its buffer never completes.
    EXPECT_EQ(s->service(), kSoundNoDriver);
    EXPECT_FALSE(ring.buffers[0].done());

    EXPECT_TRUE(sound.plug("USB Headset"));
    EXPECT_EQ(nameOf(1), "USB Headset");
    // Plugged back in, the headset returns to number 1 ahead of Spare, so numbering follows the
    // order of the cards in the file rather than the order of plugging.
    EXPECT_EQ(nameOf(2), "Spare");
    s->reset();
}

TEST(VirtualCards, DefaultDeviceCapabilitiesAndRefusedFormats)
{
    SteppedClock clock;
    VirtualSoundSystem sound(parse(R"({"cards": [
        {"name": "Broken", "caps_fail": true, "capture": {"source": "silence"}},
        {"name": "Picky", "default": true, "capture": {"source": "silence"},
         "refuse": [{"rate": 22050}, {"bits": 8, "mapped": true}, {"direction": "playback", "channels": 1}]}]})"),
                             clock);
    SoundDeviceCaps caps;
    EXPECT_EQ(sound.deviceCount(kSoundCapture), 2);
    // caps_fail makes capability queries fail for Broken, device 0.
    EXPECT_NE(sound.deviceCaps(kSoundCapture, 0, &caps), kSoundOk);
    EXPECT_EQ(sound.deviceCaps(kSoundCapture, 2, &caps), kSoundBadDevice);
    // No card has playback, so even the default playback device is a bad device.
    EXPECT_EQ(sound.deviceCaps(kSoundPlayback, kSoundDefaultDevice, &caps), kSoundBadDevice);

    const auto at = [](int rate, int bits) { return makeSoundDeviceFormat(kSoundEncodingPcm, 1, rate, bits); };
    struct Case {
        int device;
        SoundDeviceFormat format;
        unsigned flags;
        SoundResult expected;
    } cases[] = {
        {1, at(22050, 16), kSoundOpenDirect, kSoundBadFormat},
        {1, at(22050, 16), kSoundOpenMapped, kSoundOk},
        {kSoundDefaultDevice, at(22050, 16), kSoundOpenDirect, kSoundOk}, // the default converts
        {1, at(8000, 8), kSoundOpenMapped, kSoundBadFormat},
        {kSoundDefaultDevice, at(8000, 8), kSoundOpenDirect, kSoundBadFormat},
        {1, at(8000, 16), kSoundOpenDirect, kSoundOk}, // the playback rule leaves capture alone
        {1, makeSoundDeviceFormat(kSoundEncodingULaw, 1, 8000, 16), kSoundOpenDirect, kSoundBadFormat},
    };
    for (const Case& c : cases)
        EXPECT_EQ(sound.queryFormat(kSoundCapture, c.device, c.format, c.flags), c.expected)
            << c.device << " " << c.format.rate << " " << c.format.bitsPerSample;
    std::unique_ptr<SoundCaptureStream> s;
    EXPECT_EQ(sound.openCapture(1, at(22050, 16), 0, &s), kSoundBadFormat);
    // A failed open leaves the output pointer empty.
    EXPECT_EQ(s, nullptr);
}

TEST(VirtualCards, MixerLinesFollowTheCardAndKeepTheirValues)
{
    SteppedClock clock;
    VirtualSoundSystem sound(parse(R"({"cards": [
        {"name": "Desk", "capture": {"source": "silence"}, "playback": {"sink": "none"},
         "mixer": {"inputs": [{"name": "Microphone", "type": "microphone"}, {"name": "Line In", "type": "line"}]}},
        {"name": "USB Mic", "capture": {"source": "silence"},
         "mixer": {"inputs": [{"name": "Mic"}], "recording_volume": false}}]})"),
                             clock);
    int mixer = -1;
    ASSERT_EQ(sound.mixerOfDevice(kSoundCapture, 1, &mixer), kSoundOk);
    // Mixers take the cards' order, so capture device 1, USB Mic, has mixer 1.
    EXPECT_EQ(mixer, 1);
    std::unique_ptr<SoundMixer> usb;
    ASSERT_EQ(sound.openMixer(mixer, &usb), kSoundOk);
    MixerLine rec;
    ASSERT_EQ(usb->destinationOfType(kMixerDstWaveIn, &rec), kSoundOk);
    EXPECT_EQ(rec.connections, 1); // one input, no controls: how a USB microphone looks
    EXPECT_EQ(rec.controls, 0);

    std::unique_ptr<SoundMixer> desk;
    ASSERT_EQ(sound.openMixer(0, &desk), kSoundOk);
    MixerCaps caps;
    desk->caps(&caps);
    EXPECT_EQ(caps.name, "Desk");
    EXPECT_EQ(caps.destinations, 2);
    ASSERT_EQ(desk->destinationOfType(kMixerDstWaveIn, &rec), kSoundOk);
    std::vector<MixerControl> controls;
    ASSERT_EQ(desk->controls(rec.id, &controls), kSoundOk);
    ASSERT_EQ(controls.size(), 2u);
    EXPECT_EQ(controls[1].kind, kMixerMux);
    std::vector<std::string> items;
    ASSERT_EQ(desk->itemNames(controls[1].id, &items), kSoundOk);
    // The mux items are the input names in the order they appear in the file.
    EXPECT_EQ(items, (std::vector<std::string>{"Microphone", "Line In"}));
    MixerLine line;
    ASSERT_EQ(desk->source(rec.destination, 1, &line), kSoundOk);
    EXPECT_EQ(line.component, uint32_t{kMixerSrcLine});

    // A single-choice mux refuses two selected items; the volume control refuses 70000.
    EXPECT_EQ(desk->setValues(controls[1].id, {1, 1}), kSoundInvalidParam); // single choice
    EXPECT_EQ(desk->setValues(controls[0].id, {70000}), kSoundInvalidParam);
    ASSERT_EQ(desk->setValues(controls[1].id, {0, 1}), kSoundOk);
    ASSERT_EQ(desk->setValues(controls[0].id, {1234}), kSoundOk);
    desk.reset();
    // Values live on the card, not the mixer object, so a new handle reads the earlier settings.
    ASSERT_EQ(sound.openMixer(0, &desk), kSoundOk); // the card keeps its settings
    std::vector<int32_t> values;
    ASSERT_EQ(desk->values(controls[1].id, &values), kSoundOk);
    EXPECT_EQ(values, (std::vector<int32_t>{0, 1}));
    ASSERT_EQ(desk->values(controls[0].id, &values), kSoundOk);
    EXPECT_EQ(values, (std::vector<int32_t>{1234}));
    // An id that names no control is an invalid parameter.
    EXPECT_EQ(desk->values(999, &values), kSoundInvalidParam);
}

} // namespace
