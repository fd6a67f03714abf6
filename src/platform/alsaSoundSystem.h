#pragma once
// The sound system on ALSA.
//
// Devices of each direction, in this order:
//  - every PCM device of every sound card, opened through "plughw" so that the card
//    takes any rate and width; named by the card's product name as ALSA reports it
//    (stable across replugging), with ", <PCM name>" added for a card's second and
//    later PCMs of the same direction;
//  - the PCMs named in the ALSA configuration under "tessark.capture" and
//    "tessark.playback" (arrays of PCM names), opened as defined and named by their
//    hint description, else by the PCM name. This lists PCMs that are not sound cards:
//        tessark.capture [ "my_pcm" ]
//        pcm.my_pcm { type ... hint.description "Studio Microphone" }
// Device kSoundDefaultDevice is ALSA's "default" PCM.
//
// PCMs are opened non-blocking and serviced by the caller's polling (see soundSystem.h).
// Each card's simple-mixer elements serve as its mixer (see alsaMixer.h).

#include "audioTranslate/soundSystem.h"

class AlsaSoundSystem final : public SoundSystem {
public:
    int deviceCount(SoundDirection direction) override;
    SoundResult deviceCaps(SoundDirection direction, int device, SoundDeviceCaps* caps) override;
    SoundResult queryFormat(SoundDirection direction, int device, const SoundDeviceFormat& format,
                            unsigned flags) override;
    SoundResult openCapture(int device, const SoundDeviceFormat& format, unsigned flags,
                            std::unique_ptr<SoundCaptureStream>* stream) override;
    SoundResult openPlayback(int device, const SoundDeviceFormat& format, unsigned flags,
                             std::unique_ptr<SoundPlaybackStream>* stream) override;
    int mixerCount() override;
    SoundResult mixerOfDevice(SoundDirection direction, int device, int* mixer) override;
    SoundResult openMixer(int mixer, std::unique_ptr<SoundMixer>* out) override;
    const SteadyClock& clock() const override { return systemClock; }

private:
    SystemSteadyClock systemClock;
};
