/*
 * Builds the recording, playback and mixer lists from the sound system and turns device names into
 * list positions. It keeps the selected devices and opens the mixer belonging to the selected
 * recording card. It also wraps each CMixLine call so that an ErrMixer becomes a 0 result and a
 * log line, and it probes whether a playback format can be used. The lists, selected numbers and
 * names, and the CMixLine are shared by all methods. buildLists must run before any lookup or
 * selection, because selectListed and the name lookups only read the lists as they stand.
 */
#include "devices/mixerControls.h"

#include "utils/diagLog.h"

#include <algorithm>
#include <new>

namespace {

// Appends to the list, so callers clear it first. A device whose capabilities fail is skipped,
// making index and device differ. For example, if device 1 of 3 fails, system device 2 gets index
// 1.
void listDevices(SoundSystem& sound, SoundDirection direction, std::vector<SoundDeviceEntry>* list)
{
    const int count = sound.deviceCount(direction);
    for (int device = 0; device < count; ++device) {
        SoundDeviceCaps caps;
        if (sound.deviceCaps(direction, device, &caps) != kSoundOk) continue;
        SoundDeviceEntry entry;
        entry.index = static_cast<int32_t>(list->size());
        entry.name = std::move(caps.name);
        entry.goodStereo = caps.goodStereo ? 1 : 0;
        entry.device = device;
        list->push_back(std::move(entry));
    }
}

int findByName(const char* lookup, const std::vector<SoundDeviceEntry>& list,
               const std::string& name)
{
    diagLog("%s: %s\n", lookup, name.c_str());
    // Only entries up to the first match are logged.
    for (const SoundDeviceEntry& entry : list) {
        diagLog("    %d: %s\n", entry.index, entry.name.c_str());
        if (entry.name == name) return entry.index;
    }
    return -1;
}

std::optional<std::string> nameAt(const std::vector<SoundDeviceEntry>& list, int number)
{
    if (number < 0 || number >= static_cast<int>(list.size())) return std::nullopt;
    return list[static_cast<size_t>(number)].name;
}

int systemNumber(const std::vector<SoundDeviceEntry>& list, int number)
{
    // The default device passes through unchanged before the range test.
    if (number == kSoundDefaultDevice) return kSoundDefaultDevice;
    if (number < 0 || number >= static_cast<int>(list.size())) return -1;
    return list[static_cast<size_t>(number)].device;
}

} // namespace

cMixerControls::cMixerControls(SoundSystem& sound) : sound(sound), mixer(sound) {}

// Only ErrMixer is caught, including ErrMMSysErr, which derives from it. Other exceptions such as
// std::bad_alloc propagate. On success the call's own result is returned.
template <class Call> int cMixerControls::guarded(Call call)
{
    try {
        return call();
    } catch (const CMixLine::ErrMixer& e) {
        diagLog("Mixer error %d (%d)\n", e.code, e.detail);
        return 0;
    }
}

int cMixerControls::buildLists()
{
    // Everything is cleared and the mixer closed first, so a failed or empty build leaves no stale
    // selection.
    inputs.clear();
    outputs.clear();
    mixerList.clear();
    mixer.close(true);
    recordingNumber = playbackNumber = -1;
    recordingName.clear();
    playbackName.clear();
    try {
        listDevices(sound, kSoundCapture, &inputs);
        listDevices(sound, kSoundPlayback, &outputs);
        // Only as many mixers as recording devices: the mixers stand for recording cards.
        const int mixerCount = std::min(sound.mixerCount(), sound.deviceCount(kSoundCapture));
        for (int m = 0; m < mixerCount; ++m) {
            std::unique_ptr<SoundMixer> opened;
            MixerCaps caps;
            // A mixer that cannot be opened or whose capabilities fail is left out. The opened
            // handle is released at the end of the iteration.
            if (sound.openMixer(m, &opened) != kSoundOk || opened->caps(&caps) != kSoundOk) continue;
            mixerList.push_back({m, caps.name.substr(0, CMixLine::kMaxNameLength), 1});
        }
    } catch (const std::bad_alloc&) {
        inputs.clear();
        outputs.clear();
        mixerList.clear();
        return kDeviceListsNoMemory;
    }
    if (!inputs.empty()) {
        recordingNumber = 0;
        recordingName = inputs[0].name;
    }
    if (!outputs.empty()) {
        playbackNumber = 0;
        playbackName = outputs[0].name;
    }
    // A failed open is already logged by guarded, and it leaves selectedMixer at -1.
    if (!mixerList.empty()) openMixer(mixerList[0].index);
    // The result is kDeviceListsEmpty if either list is empty, even when the other has devices.
    return inputs.empty() || outputs.empty() ? kDeviceListsEmpty : kDeviceListsOk;
}

int cMixerControls::mixerOfRecordingDevice(int number)
{
    const std::optional<std::string> name = recordingDeviceName(number);
    if (!name) return -1;
    // The device name is cut like the mixer names so the two compare on equal terms. The loop runs
    // from the back so the last mixer of that name wins.
    const std::string key = name->substr(0, CMixLine::kMaxNameLength);
    for (auto it = mixerList.rbegin(); it != mixerList.rend(); ++it)
        if (it->name == key) return it->index;
    // A card's second PCM carries the PCM's name after the card's: ask the system.
    int own = -1;
    // The system's mixer is accepted only if it is in mixerList, which holds no more mixers than
    // there are recording devices.
    if (sound.mixerOfDevice(kSoundCapture, recordingDeviceNumber(number), &own) == kSoundOk &&
        std::any_of(mixerList.begin(), mixerList.end(),
                    [own](const MixerListEntry& m) { return m.index == own; }))
        return own;
    return -1;
}

void cMixerControls::selectListed(int recording, int playback)
{
    // With an empty list, the number is still set to 0 and the name becomes empty.
    if (recording < 0 || recording >= static_cast<int>(inputs.size())) recording = 0;
    if (playback < 0 || playback >= static_cast<int>(outputs.size())) playback = 0;
    recordingNumber = recording;
    playbackNumber = playback;
    recordingName = recordingDeviceName(recording).value_or("");
    playbackName = playbackDeviceName(playback).value_or("");
    int chosen = mixerOfRecordingDevice(recording);
    // When no mixer matches the recording card, the first listed mixer is opened instead.
    if (chosen < 0 && !mixerList.empty()) chosen = mixerList[0].index;
    if (chosen >= 0)
        openMixer(chosen);
    else
        closeMixer();
}

int cMixerControls::selectDevices(int recording, int playback)
{
    // Devices are selected even when the build reports empty lists or a lack of memory.
    const int built = buildLists();
    selectListed(recording, playback);
    return built;
}

int cMixerControls::selectByNames(const std::string& recording, const std::string& playback)
{
    buildLists();
    const int in = GetSoundInIDFromName(recording);
    const int out = GetSoundOutIDFromName(playback);
    selectListed(in < 0 ? 0 : in, out < 0 ? 0 : out);
    // For example, a missing recording name with a found playback name returns 2.
    return (in < 0 ? kRecordingNameMissing : 0) | (out < 0 ? kPlaybackNameMissing : 0);
}

int cMixerControls::GetSoundInIDFromName(const std::string& name) const
{
    return findByName("GetSoundInIDFromName", inputs, name);
}

int cMixerControls::GetSoundOutIDFromName(const std::string& name) const
{
    return findByName("GetSoundOutIDFromName", outputs, name);
}

std::optional<std::string> cMixerControls::recordingDeviceName(int number) const
{
    return nameAt(inputs, number);
}

std::optional<std::string> cMixerControls::playbackDeviceName(int number) const
{
    return nameAt(outputs, number);
}

int cMixerControls::recordingDeviceNumber(int number) const { return systemNumber(inputs, number); }

int cMixerControls::playbackDeviceNumber(int number) const { return systemNumber(outputs, number); }

bool cMixerControls::recheck(const std::string& recording, const std::string& playback)
{
    // As a side effect, the previous selection is replaced by device 0 and the first mixer.
    buildLists();
    const bool in = GetSoundInIDFromName(recording) >= 0;
    const bool out = GetSoundOutIDFromName(playback) >= 0;
    return in && out;
}

// Tries four steps in order: a direct query on the chosen device, a mapped query on it, a mapped
// query on the default device, and finally opening a real mapped playback stream on the default
// device. The first success returns 0.
int cMixerControls::IsOutputSupported(int fileType, int channels, int rate, int width, int device)
{
    const bool au = fileType == 4;
    const char* typeName = au ? "AU" : fileType == 2 ? "WAV" : "UNKNOWN";
    const SoundDeviceFormat format = makeSoundDeviceFormat(
        au ? kSoundEncodingULaw : kSoundEncodingPcm, channels, rate, width);
    diagLog("IsOutputSupported on card: %d, format: %s, channels: %d, rate: %d, width: %d\n",
            device, typeName, channels, rate, width);
    auto succeeded = [] {
        diagLog("Succeeded.\n");
        return 0;
    };

    // The list number is converted to the sound system's number for the query.
    const int card = playbackDeviceNumber(device);
    SoundResult r = sound.queryFormat(kSoundPlayback, card, format, kSoundOpenDirect);
    if (r == kSoundOk) return succeeded();
    if (r != kSoundBadFormat) diagLog("UKNOWN_ERROR: %d.\n", r);
    diagLog("Bad Format, Trying WAVE_MAPPED.\n");
    r = sound.queryFormat(kSoundPlayback, card, format, kSoundOpenMapped);
    if (r == kSoundOk) return succeeded();
    if (r == kSoundBadFormat)
        diagLog("Bad Format, Trying WAVE_MAPPER.\n");
    else
        diagLog("UKNOWN_ERROR: %d. trying WAVE_MAPPER.\n", r);
    r = sound.queryFormat(kSoundPlayback, kSoundDefaultDevice, format, kSoundOpenMapped);
    if (r == kSoundOk) return succeeded();
    diagLog("BADFORMAT, even with WAVE_MAPPER\n");
    std::unique_ptr<SoundPlaybackStream> stream;
    r = sound.openPlayback(kSoundDefaultDevice, format, kSoundOpenMapped, &stream);
    if (r == kSoundOk) {
        // The stream only shows that the format opens, so it is closed at once.
        stream->close();
        return succeeded();
    }
    diagLog("waveOutOpen error (%d) even with WAVE_MAPPER open.\n", r);
    return 1;
}

int cMixerControls::openMixer(int number)
{
    return guarded([&] {
        mixer.open(number);
        return 1;
    });
}

void cMixerControls::closeMixer() { mixer.close(true); }

int cMixerControls::selectLine(int sourceCode, int destinationCode, std::string* lineName)
{
    return guarded([&] { return mixer.selectLine(sourceCode, destinationCode, lineName); });
}

int cMixerControls::selectLineByName(const std::string& lineName, int destinationCode)
{
    return guarded([&] { return mixer.selectLineByName(lineName, destinationCode); });
}

int32_t cMixerControls::level()
{
    int32_t value = 0;
    // When reading fails, 0 is returned and lastLevelValue keeps its old value.
    if (!guarded([&] {
            value = mixer.level();
            return 1;
        }))
        return 0;
    lastLevelValue = value;
    return value;
}

int cMixerControls::setLevel(int32_t value)
{
    return guarded([&] {
        mixer.setLevel(value);
        // The stored value is clamped the same way CMixLine writes it, so 70000 is remembered as
        // 65535.
        lastLevelValue = std::clamp<int32_t>(value, 0, 65535);
        return 1;
    });
}

int cMixerControls::enableSource(bool on)
{
    return guarded([&] {
        mixer.enableSource(on);
        return 1;
    });
}

int cMixerControls::countInputsAndControls(int* inputCount, int* controlCount)
{
    return guarded([&] {
        mixer.countInputsAndControls(inputCount, controlCount);
        return 1;
    });
}

std::string cMixerControls::recordingInputName(int index)
{
    std::string name;
    // On failure, guarded's 0 is discarded and the empty name is returned.
    guarded([&] {
        name = mixer.recordingInputName(index);
        return 1;
    });
    return name;
}
