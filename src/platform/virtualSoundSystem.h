#pragma once
// The sound system of virtual cards (see virtualCards.h for what a card can do).
//
// A card's time is the clock handed in: the machine's clock for the application, a
// SteppedClock for tests, which then see every timing, overrun and hot-plug case
// without sleeping. Audio moves only when a stream is serviced: capture works out how
// many frames the card recorded since the last call and places them in the queued
// buffers (dropping what finds no room); playback takes from the queued buffers what
// the card played in the meantime and writes it to the card's sink.
//
// Device lists hold the plugged cards in file order: recording devices are the cards
// with "capture", playback devices those with "playback". The system, its clock and its
// cards outlive every stream and mixer opened from it.

#include "audioTranslate/soundSystem.h"
#include "platform/virtualCards.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

struct VirtualCardState;

class VirtualSoundSystem final : public SoundSystem {
public:
    VirtualSoundSystem(std::vector<VirtualCardDescription> cards, const SteadyClock& clock);
    ~VirtualSoundSystem() override;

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
    const SteadyClock& clock() const override { return clock_; }

    // ---- What a test or a demonstration does to the cards (any thread) ----

    /// Pulls out every removable card of that name. False when none was pulled.
    bool unplug(const std::string& name);
    /// Plugs every card of that name back in. False when there is none.
    bool plug(const std::string& name);
    /// The cards of that name stop reporting recorded audio for `ms` from now.
    bool stall(const std::string& name, int64_t ms);
    /// Frames the capture side of the cards of that name dropped for want of buffers.
    int64_t droppedFrames(const std::string& name) const;

private:
    std::shared_ptr<VirtualCardState> deviceCard(SoundDirection direction, int device) const;
    SoundResult check(SoundDirection direction, int device, const SoundDeviceFormat& format,
                      unsigned flags, std::shared_ptr<VirtualCardState>* card) const;
    std::vector<std::shared_ptr<VirtualCardState>> mixerCards() const;

    std::vector<std::shared_ptr<VirtualCardState>> cards;
    const SteadyClock& clock_;
};
