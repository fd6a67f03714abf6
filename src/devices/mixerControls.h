#pragma once
// The application's view of the sound cards: the recording and playback device lists,
// the lookups that turn remembered names into device numbers, the selected devices with
// the mixer of the selected recording card, and the playback format probe.
//
// Cards are remembered by name because device numbers change whenever a card is plugged
// in or pulled out; names are turned back into numbers each time the lists are built.
// Every mixer call is wrapped: a mixer failure ends that call with 0 and leaves the
// object usable, so a card without a usable mixer never stops a recording.
//
// Main thread only (a temporary object on another thread may count devices).

#include "audioTranslate/soundSystem.h"
#include "devices/mixLine.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

/// One entry of a device list.
struct SoundDeviceEntry {
    int32_t index = 0;      // position in the list: the device number the application uses
    std::string name;       // the product name as the sound system reports it
    int32_t goodStereo = 0; // recording: 22.05 kHz stereo 16-bit; playback: 44.1 kHz
    /// The sound system's own number for the device. It differs from `index` when a
    /// device before it was left out (its capabilities could not be read); streams must
    /// be opened with this one (see recordingDeviceNumber / playbackDeviceNumber).
    int device = 0;
};

/// One entry of the mixer list.
struct MixerListEntry {
    int32_t index = 0;   // the mixer's number
    std::string name;    // at most 31 characters
    int32_t present = 1;
};

/// Results of buildLists.
enum DeviceListResult : int {
    kDeviceListsOk = 0,
    kDeviceListsEmpty = 1,   // recording or playback has no device at all
    kDeviceListsNoMemory = 2,
};

/// Bits of selectByNames.
enum SelectByNamesBits : int {
    kPlaybackNameMissing = 1,
    kRecordingNameMissing = 2,
};

class cMixerControls {
public:
    /// `sound` outlives the object. The lists start empty: call buildLists.
    explicit cMixerControls(SoundSystem& sound);

    /// Builds both device lists afresh (a device whose capabilities cannot be read is
    /// left out and the devices after it move up one number) and the mixer list (no
    /// more mixers than recording devices), selects recording and playback device 0
    /// and opens mixer 0. A mixer failure does not fail the build.
    int buildLists();
    /// Rebuilds the lists, then selects recording device `recording` and playback
    /// device `playback` (a number outside its list selects 0), remembers their names
    /// and opens the recording card's mixer. Returns buildLists' result.
    int selectDevices(int recording, int playback);
    /// selectDevices on the lists as they stand, without building them again.
    void selectListed(int recording, int playback);
    /// Rebuilds the lists and selects the devices of these names (a name not found
    /// selects 0). Returns kRecordingNameMissing | kPlaybackNameMissing for the names
    /// not found.
    int selectByNames(const std::string& recording, const std::string& playback);

    /// Position of the first device of that exact name (case-sensitive), or -1. Writes
    /// the lookup and every candidate examined to the diagnostic log.
    int GetSoundInIDFromName(const std::string& name) const;
    int GetSoundOutIDFromName(const std::string& name) const;
    /// Name of device `number`, or nothing when the number is beyond the list.
    std::optional<std::string> recordingDeviceName(int number) const;
    std::optional<std::string> playbackDeviceName(int number) const;
    /// Rebuilds the lists; true when both names are present.
    bool recheck(const std::string& recording, const std::string& playback);

    /// 0 when playback device `device` (a list number, or kSoundDefaultDevice) or the
    /// default device can play `channels` x `width`-bit samples at `rate` of a file of
    /// `fileType` (4, AU, asks for u-law; anything else for PCM); 1 otherwise. Every
    /// step goes to the diagnostic log.
    int IsOutputSupported(int fileType, int channels, int rate, int width, int device);

    /// The sound system's number of a device of the lists, for opening a stream.
    /// kSoundDefaultDevice stays itself; -1 for a number outside the list.
    int recordingDeviceNumber(int number) const;
    int playbackDeviceNumber(int number) const;

    const std::vector<SoundDeviceEntry>& recordingDevices() const { return inputs; }
    const std::vector<SoundDeviceEntry>& playbackDevices() const { return outputs; }
    const std::vector<MixerListEntry>& mixers() const { return mixerList; }
    int selectedRecording() const { return recordingNumber; }
    int selectedPlayback() const { return playbackNumber; }
    const std::string& selectedRecordingName() const { return recordingName; }
    const std::string& selectedPlaybackName() const { return playbackName; }
    /// The mixer opened for the selected recording card; -1 when none is open.
    int selectedMixer() const { return mixer.isOpen() ? mixer.number() : -1; }

    /// The mixer of recording device `number`: the last mixer of the list named like
    /// the device (names compared on their first 31 characters), else the mixer the
    /// sound system gives the device when it is listed, else -1.
    int mixerOfRecordingDevice(int number);

    // ---- Mixer calls, each returning 0 (or 0 as the value) when the mixer failed ----

    /// Opens mixer `number` (-1: the default recording device's). 1 on success.
    int openMixer(int number);
    void closeMixer();
    int selectLine(int sourceCode, int destinationCode, std::string* lineName);
    int selectLineByName(const std::string& lineName, int destinationCode);
    /// The recording level of the chosen line; 0 when it cannot be read, and the last
    /// level read or set stays as it was.
    int32_t level();
    /// 1 when the level was written.
    int setLevel(int32_t value);
    int32_t lastLevel() const { return lastLevelValue; }
    int enableSource(bool on);
    int countInputsAndControls(int* inputs, int* controls);
    /// Name of input `index` of the open mixer's recording destination, or empty.
    std::string recordingInputName(int index);

    /// The open mixer itself, for callers that handle ErrMixer themselves.
    CMixLine& mixLine() { return mixer; }

private:
    template <class Call> int guarded(Call call);

    SoundSystem& sound;
    CMixLine mixer;
    std::vector<SoundDeviceEntry> inputs;
    std::vector<SoundDeviceEntry> outputs;
    std::vector<MixerListEntry> mixerList;
    int recordingNumber = -1;
    int playbackNumber = -1;
    std::string recordingName;
    std::string playbackName;
    int32_t lastLevelValue = 0;
};
