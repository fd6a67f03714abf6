// The removable devices patterns file on arbitrary bytes: the patterns it yields are
// never blank, and the detection runs over them against a few named cards.

#include "devices/removableDevices.h"
#include "platform/virtualSoundSystem.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::vector<std::string> patterns = parseRemovablePatterns(text);
    for (const std::string& p : patterns)
        if (p.empty() || p.find('\n') != std::string::npos) std::abort();

    std::vector<VirtualCardDescription> cards(3);
    const char* names[] = {"Internal Audio", "Jabra Speak 410", "Line Box"};
    for (int i = 0; i < 3; ++i) {
        cards[i].name = names[i];
        cards[i].capture = true;
        cards[i].hasMixer = i != 2;
    }
    cards[0].mixer.inputs = {{"Microphone", kMixerSrcMicrophone, true, false},
                             {"Line In", kMixerSrcLine, true, false}};
    SteppedClock clock;
    VirtualSoundSystem sound(std::move(cards), clock);
    cMixerControls controls(sound);
    controls.buildLists();
    const RemovableDetection found = detectRemovableRecordingDevice(controls, patterns);
    // "Internal Audio" is removable only when a pattern says so.
    if (found.deviceName == "Internal Audio" && !nameLooksRemovable("Internal Audio", patterns))
        std::abort();
    return 0;
}
