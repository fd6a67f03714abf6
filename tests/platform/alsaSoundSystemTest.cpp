// The ALSA backend without sound hardware: a private ALSA configuration whose PCMs are
// the `file` plugin over `null`, so capture reads a raw file and playback writes one.

#include "platform/alsaMixer.h"
#include "platform/alsaSoundSystem.h"
#include "support/TempDir.h"

#include <alsa/asoundlib.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

namespace {

// Points ALSA at a private configuration in the temporary directory. Through the file plugin over
// a null PCM, test_mic reads capture data from in.raw and test_spk writes playback data to
// out.raw, so no sound hardware is involved.
class AlsaBackend : public ::testing::Test {
protected:
    void SetUp() override
    {
        input = tmp.file("in.raw");
        output = tmp.file("out.raw");
        // i*7+3 modulo 256 runs through every byte value once because 7 is odd, so any loss or
        // reordering in capture or playback changes the comparison.
        for (int i = 0; i < 256; ++i) inputBytes.push_back(static_cast<unsigned char>(i * 7 + 3));
        ASSERT_TRUE(writeBytes(input, inputBytes));
        const std::string conf = tmp.file("asound.conf");
        // The capture list names missing_pcm, which no pcm entry defines, and bare has no hint, so
        // its device is listed under its PCM name.
        std::ofstream(conf) << "pcm.null { type null }\n"
                               "pcm.test_mic { type file; slave.pcm null; file \"/dev/null\";\n"
                               "  infile \"" << input << "\"; format raw;\n"
                               "  hint.description \"Test Microphone\" }\n"
                               "pcm.test_spk { type file; slave.pcm null; file \"" << output << "\";\n"
                               "  format raw; hint.description \"Test Speaker\" }\n"
                               "pcm.bare { type null }\n"
                               "tessark.capture [ \"test_mic\" \"missing_pcm\" ]\n"
                               "tessark.playback [ \"test_spk\" \"bare\" ]\n";
        // Dropping ALSA's cached global configuration makes the next ALSA call reread it from
        // ALSA_CONFIG_PATH; otherwise a configuration loaded earlier in the process would stay in
        // use.
        setenv("ALSA_CONFIG_PATH", conf.c_str(), 1);
        snd_config_update_free_global();
    }
    void TearDown() override
    {
        // Frees the cache again so later tests do not inherit this configuration once the variable
        // is gone.
        snd_config_update_free_global();
        unsetenv("ALSA_CONFIG_PATH");
    }

    // Linear search by reported name; devices whose caps cannot be read are skipped, and -1 means
    // no match.
    int deviceNamed(SoundDirection direction, const std::string& name)
    {
        for (int i = 0; i < sound.deviceCount(direction); ++i) {
            SoundDeviceCaps caps;
            if (sound.deviceCaps(direction, i, &caps) == kSoundOk && caps.name == name) return i;
        }
        return -1;
    }

    TempDir tmp;
    std::string input, output;
    std::vector<unsigned char> inputBytes;
    // Built with the fixture, before SetUp sets ALSA_CONFIG_PATH, so these tests rely on the
    // device list being read from ALSA after construction.
    AlsaSoundSystem sound;
    // One channel of 16-bit samples at 8000 Hz, two bytes per frame.
    const SoundDeviceFormat mono16 = makeSoundDeviceFormat(kSoundEncodingPcm, 1, 8000, 16);
};

TEST_F(AlsaBackend, ListsConfiguredPcmsByTheirDescriptionAndDefaultAsHundredThousand)
{
    EXPECT_GE(deviceNamed(kSoundCapture, "Test Microphone"), 0);
    // Devices are split by direction: the speaker appears only in the playback list.
    EXPECT_EQ(deviceNamed(kSoundCapture, "Test Speaker"), -1);
    EXPECT_GE(deviceNamed(kSoundPlayback, "Test Speaker"), 0);
    EXPECT_GE(deviceNamed(kSoundPlayback, "bare"), 0);         // no hint: the PCM name

    SoundDeviceCaps caps;
    // kSoundDefaultDevice is accepted as an index and reports the name default; an index equal to
    // the count, or a negative one, is rejected.
    ASSERT_EQ(sound.deviceCaps(kSoundCapture, kSoundDefaultDevice, &caps), kSoundOk);
    EXPECT_EQ(caps.name, "default");
    EXPECT_EQ(sound.deviceCaps(kSoundCapture, sound.deviceCount(kSoundCapture), &caps),
              kSoundBadDevice);
    EXPECT_EQ(sound.deviceCaps(kSoundCapture, -1, &caps), kSoundBadDevice);
}

TEST_F(AlsaBackend, OpeningAPcmThatDoesNotExistFails)
{
    std::unique_ptr<SoundCaptureStream> stream;
    // missing_pcm is still listed because it is in the configured capture list; only opening it
    // shows that no such PCM exists.
    const int missing = deviceNamed(kSoundCapture, "missing_pcm");
    ASSERT_GE(missing, 0);
    EXPECT_EQ(sound.openCapture(missing, mono16, 0, &stream), kSoundNoDriver);
    EXPECT_EQ(sound.openCapture(sound.deviceCount(kSoundCapture), mono16, 0, &stream),
              kSoundBadDevice);
    SoundDeviceFormat broken = mono16;
    // A block alignment of 3 does not match one 16-bit channel, which takes 2 bytes per frame.
    broken.blockAlign = 3;
    EXPECT_EQ(sound.queryFormat(kSoundCapture, deviceNamed(kSoundCapture, "Test Microphone"),
                                broken, 0),
              kSoundBadFormat);
}

TEST_F(AlsaBackend, CaptureFillsQueuedBuffersWithTheFileSamplesInOrder)
{
    std::unique_ptr<SoundCaptureStream> stream;
    ASSERT_EQ(sound.openCapture(deviceNamed(kSoundCapture, "Test Microphone"), mono16, 0, &stream),
              kSoundOk);
    // Each 64-byte buffer holds 32 frames of mono16.
    std::vector<uint8_t> a(64), b(64);
    SoundBuffer first, second;
    first.data = a.data();
    first.length = 64;
    second.data = b.data();
    second.length = 64;
    // Buffers must be prepared before add will queue them.
    for (SoundBuffer* buf : {&first, &second}) {
        ASSERT_EQ(stream->prepare(buf), kSoundOk);
        ASSERT_EQ(stream->add(buf), kSoundOk);
    }
    EXPECT_FALSE(first.done());
    ASSERT_EQ(stream->start(), kSoundOk);
    // One service call after start is expected to complete both queued buffers, filled in the
    // order they were added.
    ASSERT_EQ(stream->service(), kSoundOk);
    ASSERT_TRUE(first.done());
    ASSERT_TRUE(second.done());
    EXPECT_EQ(first.recorded, 64u);
    EXPECT_EQ(std::vector<unsigned char>(a.begin(), a.end()),
              std::vector<unsigned char>(inputBytes.begin(), inputBytes.begin() + 64));
    EXPECT_EQ(std::vector<unsigned char>(b.begin(), b.end()),
              std::vector<unsigned char>(inputBytes.begin() + 64, inputBytes.begin() + 128));

    EXPECT_EQ(stream->unprepare(&first), kSoundOk);
    // An unprepared buffer is refused by add.
    EXPECT_EQ(stream->add(&first), kSoundUnprepared);
    ASSERT_EQ(stream->prepare(&first), kSoundOk);
    ASSERT_EQ(stream->add(&first), kSoundOk);
    EXPECT_EQ(stream->close(), kSoundStillPlaying); // a queued buffer keeps it open
    // Unpreparing a queued buffer is refused as well; reset hands the queued buffer back marked
    // done, after which close succeeds.
    EXPECT_EQ(stream->unprepare(&first), kSoundStillPlaying);
    ASSERT_EQ(stream->reset(), kSoundOk);
    EXPECT_TRUE(first.done());
    EXPECT_EQ(stream->close(), kSoundOk);
}

TEST_F(AlsaBackend, PlaybackWritesTheQueuedBytesAndReturnsTheBuffersDone)
{
    const int speaker = deviceNamed(kSoundPlayback, "Test Speaker");
    std::unique_ptr<SoundPlaybackStream> stream;
    ASSERT_EQ(sound.openPlayback(speaker, mono16, 0, &stream), kSoundOk);
    // The 256 input bytes split into 100 + 156, both whole mono16 frame counts (50 and 78), so the
    // output file should equal inputBytes exactly.
    std::vector<uint8_t> a(inputBytes.begin(), inputBytes.begin() + 100);
    std::vector<uint8_t> b(inputBytes.begin() + 100, inputBytes.end());
    SoundBuffer first, second;
    first.data = a.data();
    first.length = 100;
    second.data = b.data();
    second.length = 156;
    for (SoundBuffer* buf : {&first, &second}) {
        ASSERT_EQ(stream->prepare(buf), kSoundOk);
        // write only queues the buffer; completion is reported through service.
        ASSERT_EQ(stream->write(buf), kSoundOk);
    }
    ASSERT_EQ(stream->service(), kSoundOk);
    EXPECT_TRUE(first.done());
    EXPECT_TRUE(second.done());
    ASSERT_EQ(stream->close(), kSoundOk);
    EXPECT_EQ(readBytes(output), inputBytes);
}

TEST_F(AlsaBackend, ABufferOfPartFramesIsRefused)
{
    // Two 16-bit channels make a 4-byte frame, so a 6-byte buffer ends in the middle of a frame.
    const SoundDeviceFormat stereo16 = makeSoundDeviceFormat(kSoundEncodingPcm, 2, 8000, 16);
    std::unique_ptr<SoundPlaybackStream> stream;
    ASSERT_EQ(sound.openPlayback(deviceNamed(kSoundPlayback, "Test Speaker"), stereo16, 0, &stream),
              kSoundOk);
    std::vector<uint8_t> bytes(6);
    SoundBuffer odd;
    odd.data = bytes.data();
    odd.length = 6;
    EXPECT_EQ(stream->prepare(&odd), kSoundInvalidParam);
    // The failed prepare leaves the buffer unprepared, so write refuses it.
    EXPECT_EQ(stream->write(&odd), kSoundUnprepared);
}

// ---- The simple-mixer layout --------------------------------------------------------

AlsaElementInfo element(const std::string& name, bool pv, bool ps, bool cv, bool cs)
{
    // Sets only the name and the playback and capture volume and switch flags; every other field
    // keeps its default.
    AlsaElementInfo e;
    e.name = name;
    e.playbackVolume = pv;
    e.playbackSwitch = ps;
    e.captureVolume = cv;
    e.captureSwitch = cs;
    return e;
}

std::vector<std::string> sourceNames(const MixerTable& t, int dst)
{
    std::vector<std::string> names;
    // Names of the source lines wired to destination dst, in table order.
    for (const auto& line : t.sources[dst]) names.push_back(line.info.name);
    return names;
}

const MixerTable::Control& controlOf(const MixerTable& t, const MixerTable::Line& line, size_t i)
{
    // at() throws std::out_of_range when the line has fewer control ids, so a layout with too few
    // controls fails the test.
    return *t.findControl(line.controlIds.at(i));
}

TEST(AlsaMixerLayout, CaptureSourceEnumerationBecomesASingleChoiceSelector)
{
    AlsaElementInfo source;
    source.name = "Input Source";
    source.captureEnum = true;
    source.enumItems = {"Front Mic", "Line", "CD"};
    // Expected layout: Master supplies the speakers' volume and mute, PCM and Line become playback
    // sources, and Capture plus the enumerated source build the recording destination.
    const MixerTable t = buildAlsaMixerTable(
        "HDA Intel PCH", {element("Master", true, true, false, false),
                          element("PCM", true, false, false, false),
                          element("Capture", false, false, true, true), source,
                          element("Line", true, true, true, false)});
    ASSERT_EQ(t.destinations.size(), 2u);
    const auto& speakers = t.destinations[0];
    EXPECT_EQ(speakers.info.component, uint32_t{kMixerDstSpeakers});
    ASSERT_EQ(speakers.controlIds.size(), 2u);
    EXPECT_EQ(controlOf(t, speakers, 0).info.kind, kMixerVolume);
    EXPECT_EQ(controlOf(t, speakers, 1).info.kind, kMixerMute);
    // Master itself is not listed as a source; PCM comes first and is typed as wave output.
    EXPECT_EQ(sourceNames(t, 0), (std::vector<std::string>{"PCM", "Line"}));
    EXPECT_EQ(t.sources[0][0].info.component, uint32_t{kMixerSrcWaveOut});

    const auto& rec = t.destinations[1];
    EXPECT_EQ(rec.info.component, uint32_t{kMixerDstWaveIn});
    ASSERT_EQ(rec.controlIds.size(), 2u);
    EXPECT_EQ(controlOf(t, rec, 0).info.kind, kMixerVolume);
    EXPECT_EQ(controlOf(t, rec, 0).aspect, kAlsaCaptureVolume);
    const auto& mux = controlOf(t, rec, 1);
    // The enumerated element becomes a mux whose items, like the recording sources' names, follow
    // its enum items in order.
    EXPECT_EQ(mux.info.kind, kMixerMux);
    EXPECT_EQ(mux.items, source.enumItems);
    EXPECT_EQ(sourceNames(t, 1), source.enumItems);
    // The first item, Front Mic, is typed as a microphone source.
    EXPECT_EQ(t.sources[1][0].info.component, uint32_t{kMixerSrcMicrophone});
    // "Line" has a capture volume of its own; "CD" has no element.
    EXPECT_EQ(t.sources[1][1].controlIds.size(), 1u);
    EXPECT_EQ(t.sources[1][2].controlIds.size(), 0u);
}

TEST(AlsaMixerLayout, SwitchedInputsGetASelectorAndAOneInputCardNone)
{
    AlsaElementInfo mic = element("Mic", false, false, true, true);
    AlsaElementInfo line = element("Line", false, false, true, true);
    // With both inputs capture-exclusive, the single recording destination is expected to carry
    // the Capture element's volume followed by a mux.
    mic.captureExclusive = line.captureExclusive = true;
    MixerTable t = buildAlsaMixerTable(
        "Old Card", {mic, line, element("Capture", false, false, true, false)});
    ASSERT_EQ(t.destinations.size(), 1u);
    ASSERT_EQ(t.destinations[0].controlIds.size(), 2u);
    EXPECT_EQ(controlOf(t, t.destinations[0], 0).info.kind, kMixerVolume);
    EXPECT_EQ(controlOf(t, t.destinations[0], 1).info.kind, kMixerMux);
    EXPECT_EQ(sourceNames(t, 0), (std::vector<std::string>{"Mic", "Line"}));

    line.captureExclusive = false;
    t = buildAlsaMixerTable("Mixing Card", {mic, line});
    // With Line no longer exclusive, the choice becomes a multi-select, and since there is no
    // Capture element it is the destination's first control.
    EXPECT_EQ(controlOf(t, t.destinations[0], 0).info.kind, kMixerMultiSelect);

    // A USB microphone: one input, nothing on the recording destination.
    t = buildAlsaMixerTable("USB PnP Sound Device", {element("Mic", false, false, true, true)});
    ASSERT_EQ(t.destinations.size(), 1u);
    // The lone input's controls sit on its source line rather than on the destination.
    EXPECT_EQ(t.destinations[0].info.connections, 1);
    EXPECT_EQ(t.destinations[0].info.controls, 0);
    EXPECT_EQ(t.sources[0][0].info.controls, 2);

    // No elements give no destinations.
    EXPECT_TRUE(buildAlsaMixerTable("Silent", {}).destinations.empty());
}

} // namespace
