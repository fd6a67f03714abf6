/*
 * Decides which recording card is the removable one. Patterns are parsed from the text of a file
 * in the given folder. Each device name is upper-cased and tested against "USB" and those
 * patterns, and the first match is selected through the mixer controls. Only when no name matches
 * are the devices' mixers opened one by one and their inputs and controls counted; the first with
 * one input and no controls is taken. Both passes follow the order in which the controls list the
 * devices.
 */
#include "devices/removableDevices.h"

#include "utils/diagLog.h"

#include <algorithm>
#include <cctype>
#include <fstream>

namespace {

bool blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

std::string upperCase(std::string text)
{
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

} // namespace

std::vector<std::string> parseRemovablePatterns(std::string_view text)
{
    std::vector<std::string> patterns;
    size_t start = 0;
    // The loop runs once past the last newline, so a final line without one is still read; text
    // that ends in a newline gives an empty last line, which is dropped.
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        while (!line.empty() && blank(line.front())) line.remove_prefix(1);
        while (!line.empty() && blank(line.back())) line.remove_suffix(1);
        if (!line.empty()) patterns.emplace_back(line);
        start = end + 1;
    }
    return patterns;
}

std::vector<std::string> readRemovablePatterns(const std::string& folder)
{
    std::string path = folder;
    if (!path.empty() && path.back() != '/') path += '/';
    path += kRemovableDevicesFile;
    std::ifstream in(path, std::ios::binary);
    if (!in) return {};
    // At most the cap is read, and gcount then trims the buffer to the bytes actually read: a
    // 300-byte file leaves 300 characters.
    std::string text(kMaxRemovableDevicesFileBytes, '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<size_t>(in.gcount()));
    return parseRemovablePatterns(text);
}

bool nameLooksRemovable(const std::string& deviceName, const std::vector<std::string>& patterns)
{
    const std::string upper = upperCase(deviceName);
    // A name containing USB counts whatever the patterns are, even when there are none.
    if (upper.find("USB") != std::string::npos) return true;
    return std::any_of(patterns.begin(), patterns.end(), [&upper](const std::string& p) {
        return !p.empty() && upper.find(p) != std::string::npos;
    });
}

RemovableDetection detectRemovableRecordingDevice(cMixerControls& controls,
                                                  const std::vector<std::string>& patterns)
{
    RemovableDetection result;
    const std::vector<SoundDeviceEntry> devices = controls.recordingDevices();
    if (devices.empty()) {
        result.inputLine = kInternalInputName;
        return result;
    }
    const int playback = controls.selectedPlayback();
    // Selects the device while keeping the current playback choice, and fills the result. The
    // input line stays empty when the device has no mixer of its own.
    auto take = [&](const SoundDeviceEntry& device) {
        controls.selectListed(device.index, playback);
        result.found = true;
        result.deviceName = device.name;
        // Only the card's own mixer can name its input.
        if (controls.mixerOfRecordingDevice(device.index) >= 0)
            result.inputLine = controls.recordingInputName(0);
        return result;
    };

    for (const SoundDeviceEntry& device : devices)
        if (nameLooksRemovable(device.name, patterns)) return take(device);

    for (const SoundDeviceEntry& device : devices) {
        const int mixer = controls.mixerOfRecordingDevice(device.index);
        // Devices without a mixer, or whose mixer fails to open or to be counted, are passed over.
        if (mixer < 0 || !controls.openMixer(mixer)) continue;
        int inputs = 0, mixerControls = 0;
        if (!controls.countInputsAndControls(&inputs, &mixerControls)) continue;
        diagLog("     %s: inputs:%d controls:%d\n", device.name.c_str(), inputs, mixerControls);
        if (inputs == 1 && mixerControls == 0) return take(device);
    }
    return result;
}
