/*
 * Turns remembered card names into device numbers through cMixerControls and returns the findings
 * as data. matchSoundCardsAtStartup looks the names up and gathers one message per missing card;
 * only when the playing card is found does it select by name and number the recording array
 * through SetSoundInID. MissingSoundCard turns a dialog choice into a result, rechecking the cards
 * for PlugIn.
 */
#include "devices/deviceSelection.h"

#include "utils/diagLog.h"

#include <utility>

ArrayDeviceNumbers SetSoundInID(int selectedRecording, int firstArrayDevice, int elements,
                                int recordingDeviceCount)
{
    ArrayDeviceNumbers result;
    // With zero or negative elements, the result is empty and nothing is logged.
    if (elements <= 0) return result;
    diagLog("SetSoundInID mixID: %d\n", selectedRecording);
    result.devices.push_back(selectedRecording);
    for (int i = 1; i < elements; ++i) {
        // For example, with firstArrayDevice 3 and 3 elements, element 1 gets device 3 and element
        // 2 gets device 4.
        const int device = firstArrayDevice + i - 1;
        diagLog("SetSoundInID array: %d %d\n", i, device);
        // The clash test comes before the range test, so a number that both clashes and is out of
        // range counts as a clash.
        if (device == selectedRecording) {
            result.clashing = true;
            break;
        }
        // A missing first card looks up as -1, which is no device either.
        if (device < 0 || device >= recordingDeviceCount) {
            result.tooShort = true;
            break;
        }
        result.devices.push_back(device);
    }
    return result;
}

StartupDeviceMatch matchSoundCardsAtStartup(cMixerControls& controls,
                                            const RememberedDeviceNames& names, int arrayElements)
{
    StartupDeviceMatch match;
    // Device 0 is selected before any lookup, which is what a missing recording card falls back
    // to.
    controls.selectDevices(0, 0);
    match.recording = controls.GetSoundInIDFromName(names.recording);
    match.playing = controls.GetSoundOutIDFromName(names.playing);
    match.speaker = controls.GetSoundOutIDFromName(names.speaker);
    diagLog("Device Numbers: %d, %d, %d %d\n", match.recording, match.playing, match.speaker,
            controls.selectedMixer());

    // Only the first message has no leading newline, so when the recording card is found the text
    // begins with a line break.
    if (match.recording < 0)
        match.message += "Can't Find Your Default Recording Sound Card: " + names.recording;
    if (match.playing < 0)
        match.message += "\nCan't Find Your Default Playing Sound Card: " + names.playing;
    if (match.speaker < 0)
        match.message += "\nCan't Find Your Default Speaker Sound Card: " + names.speaker;
    // Only a missing playing card stops the matching here. A missing recording or speaker card
    // leaves its text in message, but nothing is shown.
    if (match.playing < 0) {
        match.message += "\n\nPlease adjust the Hardware Preferences to choose new sound cards.";
        match.showMessageAndOpenHardwarePage = true;
        return match;
    }

    controls.selectByNames(names.recording, names.playing);
    match.selected = true;
    match.arrayFirst = controls.GetSoundInIDFromName(names.arrayFirst);
    diagLog("StartingArrayDeviceName number is  %d\n", match.arrayFirst);
    match.array = SetSoundInID(controls.selectedRecording(), match.arrayFirst, arrayElements,
                               static_cast<int>(controls.recordingDevices().size()));
    match.playbackDevice = controls.selectedPlayback();
    return match;
}

MissingSoundCard::MissingSoundCard(cMixerControls& controls, std::string recording,
                                   std::string playing, bool recordingMissing)
    : controls(controls), recording(std::move(recording)), playing(std::move(playing)),
      recordingMissing(recordingMissing)
{
}

MissingCardResult MissingSoundCard::choose(MissingCardChoice choice)
{
    switch (choice) {
    case MissingCardChoice::PlugIn:
        // PlugIn asks the controls to look for both named cards again; OK is returned only if they
        // are found.
        return controls.recheck(recording, playing) ? MissingCardResult::Ok
                                                    : MissingCardResult::StillMissing;
    case MissingCardChoice::UseInternal: return MissingCardResult::UseInternal;
    // Exit falls through to the shared return, which also covers any value not listed.
    case MissingCardChoice::Exit: break;
    }
    return MissingCardResult::Exit;
}
