// The virtual cards file reader on arbitrary bytes; what it accepts must also build a
// sound system whose device lists and mixers can be walked.

#include "audioTranslate/soundSystem.h"
#include "platform/virtualCards.h"
#include "platform/virtualSoundSystem.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<VirtualCardDescription> cards;
    std::string error;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    // Only card lists the parser accepts go on to build a sound system.
    if (!parseVirtualCards(text, "/nonexistent", &cards, &error)) return 0;
    SteppedClock clock;
    VirtualSoundSystem sound(std::move(cards), clock);
    // For each direction, queries every device's caps by index, then the default device's, then a
    // 16-bit stereo 22050 Hz PCM format on device 0, even when the direction has no devices.
    for (SoundDirection d : {kSoundCapture, kSoundPlayback}) {
        SoundDeviceCaps caps;
        for (int i = 0; i < sound.deviceCount(d); ++i) sound.deviceCaps(d, i, &caps);
        sound.deviceCaps(d, kSoundDefaultDevice, &caps);
        sound.queryFormat(d, 0, makeSoundDeviceFormat(kSoundEncodingPcm, 2, 22050, 16), 0);
    }
    for (int m = 0; m < sound.mixerCount(); ++m) {
        std::unique_ptr<SoundMixer> mixer;
        // A mixer that fails to open is skipped rather than ending the input.
        if (sound.openMixer(m, &mixer) != kSoundOk) continue;
        MixerCaps caps;
        mixer->caps(&caps);
        // Walks each destination line, its controls and each control's values; results go
        // unchecked, since the calls only have to survive.
        for (int d = 0; d < caps.destinations; ++d) {
            MixerLine line;
            mixer->destination(d, &line);
            std::vector<MixerControl> controls;
            mixer->controls(line.id, &controls);
            for (const MixerControl& c : controls) {
                std::vector<int32_t> values;
                mixer->values(c.id, &values);
            }
        }
    }
    return 0;
}
