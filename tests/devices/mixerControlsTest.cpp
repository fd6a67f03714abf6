// cMixerControls on virtual cards: the lists, lookups by name, selection, the playback
// format probe and the mixer calls that must never throw.

#include "devices/mixerControls.h"
#include "devicesTestSupport.h"

#include <gtest/gtest.h>

namespace {

// Collects the names in list order, so whole lists can be compared.
std::vector<std::string> names(const std::vector<SoundDeviceEntry>& list)
{
    std::vector<std::string> out;
    for (const auto& e : list) out.push_back(e.name);
    return out;
}

// "Broken" fails its capability query and must drop out of both lists. The two "USB Headset" cards
// share a name: the first is removable and has a mixer, while the second only captures and has
// none. HDMI only plays. The clock and sound are declared before controls, so they exist when it
// is built.
class Controls : public ::testing::Test {
protected:
    SteppedClock clock;
    std::unique_ptr<VirtualSoundSystem> sound = virtualCards(R"({"cards": [
        {"name": "Internal Audio", "capture": {"source": "silence"}, "playback": {"sink": "none"},
         "mixer": {"inputs": [{"name": "Microphone", "type": "microphone"}, {"name": "Line In", "type": "line"}]}},
        {"name": "Broken", "caps_fail": true, "capture": {"source": "silence"}, "playback": {"sink": "none"}},
        {"name": "USB Headset", "removable": true, "capture": {"source": "silence"}, "playback": {"sink": "none"},
         "mixer": {"inputs": [{"name": "Mic", "type": "microphone"}], "recording_volume": false}},
        {"name": "USB Headset", "capture": {"source": "silence"}},
        {"name": "HDMI", "playback": {"sink": "none"}}]})",
                                                             clock);
    cMixerControls controls{*sound};
};

TEST_F(Controls, ListsLeaveOutUnreadableDevicesAndKeepTheSystemsNumbers)
{
    // Recording lists only capturing cards and playback only playing ones, and Broken is absent
    // from both.
    ASSERT_EQ(controls.buildLists(), kDeviceListsOk);
    EXPECT_EQ(names(controls.recordingDevices()),
              (std::vector<std::string>{"Internal Audio", "USB Headset", "USB Headset"}));
    EXPECT_EQ(names(controls.playbackDevices()),
              (std::vector<std::string>{"Internal Audio", "USB Headset", "HDMI"}));
    // The devices after "Broken" moved up one number in the lists, but open by their own.
    EXPECT_EQ(controls.recordingDevices()[1].index, 1);
    // List positions map to per-direction system numbers. Recording runs Internal 0, Broken 1, USB
    // 2, USB 3, so position 1 is 2; on the playback side HDMI is 3. A position past the end gives
    // -1, and the default-device value passes through unchanged.
    EXPECT_EQ(controls.recordingDeviceNumber(1), 2);
    EXPECT_EQ(controls.playbackDeviceNumber(2), 3);
    EXPECT_EQ(controls.playbackDeviceNumber(3), -1);
    EXPECT_EQ(controls.recordingDeviceNumber(kSoundDefaultDevice), kSoundDefaultDevice);
    // Only Internal Audio and the first USB Headset have mixers.
    EXPECT_EQ(controls.mixers().size(), 2u);
    EXPECT_EQ(controls.selectedRecording(), 0);
    EXPECT_EQ(controls.selectedPlayback(), 0);
    EXPECT_EQ(controls.selectedMixer(), 0);
    EXPECT_EQ(controls.recordingDeviceName(2), "USB Headset");
    // Names are looked up by list position, and position 3 is past the end.
    EXPECT_EQ(controls.recordingDeviceName(3), std::nullopt);

    SteppedClock c;
    auto playbackOnly = virtualCards(R"({"cards": [{"name": "Out", "playback": {"sink": "none"}}]})", c);
    cMixerControls bare(*playbackOnly);
    // With no capture device the lists report empty, and both the recording and mixer selections
    // stay at -1.
    EXPECT_EQ(bare.buildLists(), kDeviceListsEmpty);
    EXPECT_EQ(bare.selectedRecording(), -1);
    EXPECT_EQ(bare.selectedMixer(), -1);
}

TEST_F(Controls, LookupsTakeTheFirstExactNameAndLogEveryCandidate)
{
    controls.buildLists();
    CapturedLog log;
    // The lookup returns the list position of the first exact match and logs each candidate it
    // compares. The first "USB Headset" wins, so the second one is never logged.
    EXPECT_EQ(controls.GetSoundInIDFromName("USB Headset"), 1);
    // Matching is case-sensitive; a miss logs the whole list and returns -1.
    EXPECT_EQ(controls.GetSoundInIDFromName("usb headset"), -1);
    EXPECT_EQ(controls.GetSoundOutIDFromName("HDMI"), 2);
    EXPECT_EQ(log.text(), "GetSoundInIDFromName: USB Headset\n"
                          "    0: Internal Audio\n"
                          "    1: USB Headset\n"
                          "GetSoundInIDFromName: usb headset\n"
                          "    0: Internal Audio\n"
                          "    1: USB Headset\n"
                          "    2: USB Headset\n"
                          "GetSoundOutIDFromName: HDMI\n"
                          "    0: Internal Audio\n"
                          "    1: USB Headset\n"
                          "    2: HDMI\n");
}

TEST_F(Controls, SelectionFallsBackToZeroAndOpensTheRecordingCardsMixer)
{
    // The out-of-range playback position 9 falls back to 0. The mixer follows the recording card,
    // USB Headset, which is mixer 1.
    controls.selectDevices(1, 9);
    EXPECT_EQ(controls.selectedRecording(), 1);
    EXPECT_EQ(controls.selectedPlayback(), 0);
    EXPECT_EQ(controls.selectedRecordingName(), "USB Headset");
    EXPECT_EQ(controls.selectedMixer(), 1);
    controls.selectDevices(2, 2); // has no mixer, but shares the name of one
    // The chosen mixer matches the recording device's name, so the mixerless second headset gets
    // the first one's mixer.
    EXPECT_EQ(controls.selectedMixer(), 1);

    // Each name not found sets its own flag and that side falls back to 0, while a name that is
    // found is still applied.
    EXPECT_EQ(controls.selectByNames("USB Headset", "Gone"), kPlaybackNameMissing);
    EXPECT_EQ(controls.selectedRecording(), 1);
    EXPECT_EQ(controls.selectedPlayback(), 0);
    EXPECT_EQ(controls.selectByNames("Gone", "HDMI"), kRecordingNameMissing);
    EXPECT_EQ(controls.selectedRecording(), 0);
    EXPECT_EQ(controls.selectedPlayback(), 2);
    EXPECT_EQ(controls.selectedPlaybackName(), "HDMI");
    // Empty names match nothing, so both flags come back together.
    EXPECT_EQ(controls.selectByNames("", ""), kRecordingNameMissing | kPlaybackNameMissing);

    // recheck rebuilds the lists and is true only when both names are found.
    EXPECT_TRUE(controls.recheck("Internal Audio", "HDMI"));
    EXPECT_FALSE(controls.recheck("Internal Audio", "HDMI 2"));
}

TEST_F(Controls, RecheckSeesACardPulledOutAndPluggedBackIn)
{
    SteppedClock c;
    auto cards = virtualCards(R"({"cards": [
        {"name": "Internal", "capture": {"source": "silence"}, "playback": {"sink": "none"}},
        {"name": "USB Speaker", "removable": true, "playback": {"sink": "none"}}]})",
                              c);
    cMixerControls usb(*cards);
    EXPECT_TRUE(usb.recheck("Internal", "USB Speaker"));
    cards->unplug("USB Speaker");
    // After the unplug the rebuilt playback list has only Internal, so recheck is false; plugging
    // the card back in makes it true again.
    EXPECT_FALSE(usb.recheck("Internal", "USB Speaker"));
    EXPECT_EQ(usb.playbackDevices().size(), 1u);
    cards->plug("USB Speaker");
    EXPECT_TRUE(usb.recheck("Internal", "USB Speaker"));
}

TEST_F(Controls, MixerFailuresGiveZeroAndKeepTheLastLevel)
{
    controls.selectDevices(1, 0);
    // These wrappers report 1 or 0 instead of throwing.
    EXPECT_EQ(controls.selectLine(kMixSourceMicrophone, kMixDestWaveIn, nullptr), 1);
    EXPECT_EQ(controls.setLevel(20000), 1);
    EXPECT_EQ(controls.level(), 20000);
    // The headset's mixer has no line input, and code 3 is refused, so both give 0.
    EXPECT_EQ(controls.selectLine(kMixSourceLine, kMixDestWaveIn, nullptr), 0);
    EXPECT_EQ(controls.selectLine(3, kMixDestWaveIn, nullptr), 0);

    sound->unplug("USB Headset");
    // With the card gone, reads give 0 while lastLevel keeps the last good value.
    EXPECT_EQ(controls.level(), 0);
    EXPECT_EQ(controls.lastLevel(), 20000);
    EXPECT_EQ(controls.setLevel(100), 0);
    // A failed setLevel does not update lastLevel.
    EXPECT_EQ(controls.lastLevel(), 20000);
    int inputs = 0, mixerControls = 0;
    EXPECT_EQ(controls.countInputsAndControls(&inputs, &mixerControls), 0);
    EXPECT_EQ(controls.openMixer(5), 0);
    // A failed openMixer leaves no mixer selected, not the previous one.
    EXPECT_EQ(controls.selectedMixer(), -1);
}

class OutputProbe : public ::testing::Test {
protected:
    SteppedClock clock;
    // A refusal without "mapped" blocks only the direct open; one with "mapped" also blocks the
    // mapped open on that card. The last step opens the default device, "Default Out", which has
    // refusals of its own.
    std::unique_ptr<VirtualSoundSystem> sound = virtualCards(R"({"cards": [
        {"name": "Speakers", "playback": {"sink": "none"},
         "refuse": [{"rate": 11025}, {"rate": 16000, "mapped": true}, {"rate": 8000, "mapped": true}]},
        {"name": "Default Out", "default": true, "playback": {"sink": "none"},
         "refuse": [{"rate": 8000, "mapped": true}, {"encoding": "ulaw", "rate": 22050, "mapped": true}]}]})",
                                                             clock);
    cMixerControls controls{*sound};
};

TEST_F(OutputProbe, FallsBackFromTheCardToItsMappedFormToTheDefaultDevice)
{
    controls.buildLists();
    struct Case {
        int fileType, channels, rate, width, device, result;
        const char* log;
    };
    const Case cases[] = {
        {2, 2, 22050, 16, 0, 0,
         "IsOutputSupported on card: 0, format: WAV, channels: 2, rate: 22050, width: 16\n"
         "Succeeded.\n"},
        {2, 1, 11025, 16, 0, 0,
         "IsOutputSupported on card: 0, format: WAV, channels: 1, rate: 11025, width: 16\n"
         "Bad Format, Trying WAVE_MAPPED.\n"
         "Succeeded.\n"},
        {1, 1, 16000, 16, 0, 0,
         "IsOutputSupported on card: 0, format: UNKNOWN, channels: 1, rate: 16000, width: 16\n"
         "Bad Format, Trying WAVE_MAPPED.\n"
         "Bad Format, Trying WAVE_MAPPER.\n"
         "Succeeded.\n"},
        {2, 1, 8000, 8, 0, 1,
         "IsOutputSupported on card: 0, format: WAV, channels: 1, rate: 8000, width: 8\n"
         "Bad Format, Trying WAVE_MAPPED.\n"
         "Bad Format, Trying WAVE_MAPPER.\n"
         "BADFORMAT, even with WAVE_MAPPER\n"
         "waveOutOpen error (32) even with WAVE_MAPPER open.\n"},
        {4, 1, 22050, 8, 1, 1,
         "IsOutputSupported on card: 1, format: AU, channels: 1, rate: 22050, width: 8\n"
         "Bad Format, Trying WAVE_MAPPED.\n"
         "Bad Format, Trying WAVE_MAPPER.\n"
         "BADFORMAT, even with WAVE_MAPPER\n"
         "waveOutOpen error (32) even with WAVE_MAPPER open.\n"},
        {2, 2, 22050, 16, 7, 0, // no such card: the system's answer is not a format refusal
         "IsOutputSupported on card: 7, format: WAV, channels: 2, rate: 22050, width: 16\n"
         "UKNOWN_ERROR: 2.\n"
         "Bad Format, Trying WAVE_MAPPED.\n"
         "UKNOWN_ERROR: 2. trying WAVE_MAPPER.\n"
         "Succeeded.\n"},
    };
    for (const Case& c : cases) {
        // The log capture is scoped to one case, so each case's text is compared alone.
        CapturedLog log;
        EXPECT_EQ(controls.IsOutputSupported(c.fileType, c.channels, c.rate, c.width, c.device), c.result)
            << c.rate;
        EXPECT_EQ(log.text(), c.log);
    }
}

} // namespace
