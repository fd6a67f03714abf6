// Start-up matching, the recording array's device numbers, the removable card
// detection and the "Missing Sound Card" choices, on virtual cards with a stepped clock.

#include "devices/deviceSelection.h"
#include "devices/removableDevices.h"
#include "devicesTestSupport.h"

#include <gtest/gtest.h>

namespace {

// Element 0 is the selected card, and element k is device first + k - 1. Numbering stops when a
// device would equal the selected one (clashing) or reach the device count (tooShort). For
// example, selected 0, first 2, 3 elements, 4 devices gives {0, 2, 3}. With 4 elements, the next
// device would be 4 of 4, so the list stops short.
TEST(ArrayNumbers, ConsecutiveFromTheFirstCardUntilAClashOrTheEndOfTheList)
{
    struct Case {
        int selected, first, elements, count;
        std::vector<int> devices;
        bool clashing, tooShort;
    };
    const Case cases[] = {
        {0, 2, 3, 4, {0, 2, 3}, false, false},
        {0, 2, 1, 4, {0}, false, false},
        {3, 2, 3, 4, {3, 2}, true, false},  // element 2 would be the default card
        {0, 2, 4, 4, {0, 2, 3}, false, true}, // element 3 would be device 4 of 4
        {0, -1, 3, 4, {0}, false, true},    // the first array card was not found
        {1, 1, 2, 4, {1}, true, false},
    };
    for (const Case& c : cases) {
        const ArrayDeviceNumbers n = SetSoundInID(c.selected, c.first, c.elements, c.count);
        EXPECT_EQ(n.devices, c.devices) << c.selected << " " << c.first << " " << c.elements;
        EXPECT_EQ(n.clashing, c.clashing);
        EXPECT_EQ(n.tooShort, c.tooShort);
    }
    // The log holds one mixID line, then one line per array element after the first, giving the
    // element's index and its device number.
    CapturedLog log;
    SetSoundInID(0, 2, 3, 4);
    EXPECT_EQ(log.text(), "SetSoundInID mixID: 0\nSetSoundInID array: 1 2\nSetSoundInID array: 2 3\n");
}

// use() replaces the sound system and rebuilds the mixer lists for the new cards. controls is
// declared after sound, so it is destroyed first.
class Cards : public ::testing::Test {
protected:
    void use(const std::string& json)
    {
        sound = virtualCards(json, clock);
        controls = std::make_unique<cMixerControls>(*sound);
        controls->buildLists();
    }
    // Each call rewrites the patterns file and reads it back, so only the latest patterns apply.
    RemovableDetection detect(const std::string& fileText)
    {
        writeBytes(dir.file(kRemovableDevicesFile),
                   std::vector<unsigned char>(fileText.begin(), fileText.end()));
        return detectRemovableRecordingDevice(*controls, readRemovablePatterns(dir.path().string()));
    }

    TempDir dir;
    SteppedClock clock;
    std::unique_ptr<VirtualSoundSystem> sound;
    std::unique_ptr<cMixerControls> controls;
};

// Spaces, tabs and carriage returns are trimmed, and lines left empty are dropped. A folder
// without the file yields no patterns.
TEST(RemovablePatterns, LinesAreTrimmedAndBlankOnesIgnored)
{
    EXPECT_EQ(parseRemovablePatterns("  JABRA \r\n\r\n\t\nPLANTRONICS\n   \nlogi"),
              (std::vector<std::string>{"JABRA", "PLANTRONICS", "logi"}));
    EXPECT_TRUE(parseRemovablePatterns("").empty());
    EXPECT_TRUE(readRemovablePatterns("/nonexistent/folder").empty());
}

// With no patterns, the card whose name holds "Usb" is chosen. A JABRA pattern picks the Jabra
// card instead and selects it for recording. A lowercase pattern matches nothing, so the USB card
// wins again.
TEST_F(Cards, NamesHoldingUsbInAnyCaseOrACapitalPatternAreRemovable)
{
    use(R"({"cards": [
        {"name": "Internal Audio", "capture": {"source": "silence"},
         "mixer": {"inputs": [{"name": "Microphone", "type": "microphone"}]}},
        {"name": "Jabra Speak 410", "capture": {"source": "silence"},
         "mixer": {"inputs": [{"name": "Headset Mic", "type": "microphone"}]}},
        {"name": "Logitech Usb Headset", "capture": {"source": "silence"}}]})");
    RemovableDetection r = detect("");
    EXPECT_TRUE(r.found);
    EXPECT_EQ(r.deviceName, "Logitech Usb Headset");
    EXPECT_EQ(r.inputLine, "") << "a card without a mixer of its own names no input";

    r = detect("JABRA\n");
    EXPECT_EQ(r.deviceName, "Jabra Speak 410");
    EXPECT_EQ(r.inputLine, "Headset Mic");
    EXPECT_EQ(controls->selectedRecordingName(), "Jabra Speak 410");

    EXPECT_EQ(detect("jabra\n").deviceName, "Logitech Usb Headset") << "patterns match only in capitals";
}

// Blank lines must not become patterns that match every name. The Yeti is found because its single
// input has no controls. The log lists each card's input and control counts.
TEST_F(Cards, ABlankLineInThePatternsFileMatchesNoCard)
{
    use(R"({"cards": [
        {"name": "Internal Audio", "capture": {"source": "silence"},
         "mixer": {"inputs": [{"name": "Microphone", "type": "microphone"}, {"name": "Line In", "type": "line"}]}},
        {"name": "Blue Yeti", "capture": {"source": "silence"},
         "mixer": {"inputs": [{"name": "Mic", "type": "microphone"}], "recording_volume": false}}]})");
    CapturedLog log;
    const RemovableDetection r = detect("\n   \nSENNHEISER\n\n");
    EXPECT_TRUE(r.found);
    EXPECT_EQ(r.deviceName, "Blue Yeti") << "found by its one input without controls, not by a blank pattern";
    EXPECT_EQ(r.inputLine, "Mic");
    EXPECT_NE(log.text().find("     Internal Audio: inputs:2 controls:2\n"
                              "     Blue Yeti: inputs:1 controls:0\n"),
              std::string::npos)
        << log.text();
}

// When there is no capture card at all, nothing is found and the input line falls back to
// "internal".
TEST_F(Cards, NothingRemovableAndNoDevicesAtAll)
{
    use(R"({"cards": [
        {"name": "Internal Audio", "capture": {"source": "silence"},
         "mixer": {"inputs": [{"name": "Microphone", "type": "microphone"}, {"name": "Line In", "type": "line"}]}},
        {"name": "Line Box", "capture": {"source": "silence"}}]})");
    EXPECT_FALSE(detect("").found);

    use(R"({"cards": [{"name": "Out", "playback": {"sink": "none"}}]})");
    const RemovableDetection none = detect("");
    EXPECT_FALSE(none.found);
    EXPECT_EQ(none.inputLine, "internal");
}

// Capture devices are Internal Audio 0, Array 1-2 1 and Array 3-4 2. Playback devices are Internal
// Audio 0 and USB Speaker 1.
const char* kStartupCards = R"({"cards": [
    {"name": "Internal Audio", "capture": {"source": "silence"}, "playback": {"sink": "none"}},
    {"name": "Array 1-2", "capture": {"source": "silence"}},
    {"name": "Array 3-4", "capture": {"source": "silence"}},
    {"name": "USB Speaker", "removable": true, "playback": {"sink": "none"}}]})";

// The remembered names are, in order, the recording, playing and speaker cards, then the first
// array card, followed by the element count. Array 1-2 is capture device 1, so three elements give
// {0, 1, 2}.
TEST_F(Cards, StartupSelectsTheRememberedCardsAndNumbersTheArray)
{
    use(kStartupCards);
    CapturedLog log;
    const StartupDeviceMatch m =
        matchSoundCardsAtStartup(*controls, {"Internal Audio", "USB Speaker", "Internal Audio", "Array 1-2"}, 3);
    EXPECT_TRUE(m.selected);
    EXPECT_FALSE(m.showMessageAndOpenHardwarePage);
    EXPECT_EQ(m.message, "");
    EXPECT_EQ(m.playing, 1);
    EXPECT_EQ(m.arrayFirst, 1);
    EXPECT_EQ(m.array.devices, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(m.playbackDevice, 1);
    EXPECT_EQ(controls->selectedPlaybackName(), "USB Speaker");
    const std::string text = log.text();
    EXPECT_NE(text.find("Device Numbers: 0, 1, 0 -1\n"), std::string::npos) << text;
    EXPECT_NE(text.find("StartingArrayDeviceName number is  1\n"), std::string::npos) << text;

    // A missing recording card falls back to device 0 without a word.
    const StartupDeviceMatch quiet =
        matchSoundCardsAtStartup(*controls, {"Old Card", "Internal Audio", "USB Speaker", "Array 3-4"}, 2);
    EXPECT_TRUE(quiet.selected);
    EXPECT_FALSE(quiet.showMessageAndOpenHardwarePage);
    EXPECT_EQ(controls->selectedRecording(), 0);
    // Array 3-4 is device 2, so two elements starting from the fallback recording device 0 give
    // {0, 2}.
    EXPECT_EQ(quiet.array.devices, (std::vector<int>{0, 2}));
}

// With the playing card gone, nothing is selected and the message names every missing card. When
// only the playing card is missing, the message starts with a newline.
TEST_F(Cards, StartupWithoutThePlayingCardListsEveryMissingCard)
{
    use(kStartupCards);
    sound->unplug("USB Speaker");
    const StartupDeviceMatch m =
        matchSoundCardsAtStartup(*controls, {"Old Mic", "USB Speaker", "Old Speaker", "Array 1-2"}, 3);
    EXPECT_TRUE(m.showMessageAndOpenHardwarePage);
    EXPECT_FALSE(m.selected);
    EXPECT_EQ(m.message, "Can't Find Your Default Recording Sound Card: Old Mic"
                         "\nCan't Find Your Default Playing Sound Card: USB Speaker"
                         "\nCan't Find Your Default Speaker Sound Card: Old Speaker"
                         "\n\nPlease adjust the Hardware Preferences to choose new sound cards.");
    EXPECT_TRUE(m.array.devices.empty());

    const StartupDeviceMatch onlyPlaying =
        matchSoundCardsAtStartup(*controls, {"Internal Audio", "USB Speaker", "Internal Audio", ""}, 1);
    EXPECT_EQ(onlyPlaying.message, "\nCan't Find Your Default Playing Sound Card: USB Speaker"
                                   "\n\nPlease adjust the Hardware Preferences to choose new sound cards.");
}

// MissingSoundCard only reports an outcome. PlugIn checks again and says StillMissing until the
// card is back. UseInternal's result is checked as the raw value 99.
TEST_F(Cards, MissingSoundCardChoicesAreDecisionsForTheCaller)
{
    use(kStartupCards);
    sound->unplug("USB Speaker");
    MissingSoundCard dialog(*controls, "Internal Audio", "USB Speaker", false);
    EXPECT_EQ(dialog.missingName(), "USB Speaker");
    EXPECT_EQ(dialog.choose(MissingCardChoice::PlugIn), MissingCardResult::StillMissing);
    sound->plug("USB Speaker");
    EXPECT_EQ(dialog.choose(MissingCardChoice::PlugIn), MissingCardResult::Ok);
    EXPECT_EQ(static_cast<int>(dialog.choose(MissingCardChoice::UseInternal)), 99);
    // Leaving is the caller's to carry out once a running recording is stopped and saved.
    EXPECT_EQ(dialog.choose(MissingCardChoice::Exit), MissingCardResult::Exit);
}

} // namespace
