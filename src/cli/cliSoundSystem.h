#pragma once
// The sound system the playing and recording subcommands use: the virtual cards of
// --virtual-cards FILE, running on the machine's clock, or else the real cards (ALSA).

#include "audioTranslate/soundSystem.h"
#include "cli/command.h"

#include <memory>

/// The failure of a recording or playback thread that does not answer its handshake.
inline constexpr const char* kFatalHardwareMessage =
    "Tessark Transcriber has encountered a fatal hardware error and needs to shut down.";

class CliSoundSystem {
public:
    /// Throws CommandFailure when the virtual cards file cannot be read. With
    /// `steppedClock` the virtual cards run on a clock that moves only when stepped.
    explicit CliSoundSystem(const CliGlobals& globals, bool steppedClock = false);
    CliSoundSystem(const CliSoundSystem&) = delete;
    CliSoundSystem& operator=(const CliSoundSystem&) = delete;

    SoundSystem& get() { return *system; }
    bool isVirtual() const { return virtualCards; }
    /// The clock the cards run on; the stepped one, when asked for, else the machine's.
    const SteadyClock& clock() const { return stepped ? static_cast<const SteadyClock&>(steppedClock) : systemClock; }
    /// The stepped clock, or null.
    SteppedClock* stepClock() { return stepped ? &steppedClock : nullptr; }

private:
    // Both outlive `system`, which keeps a reference to one of them.
    SystemSteadyClock systemClock;
    SteppedClock steppedClock;
    bool stepped = false;
    std::unique_ptr<SoundSystem> system;
    bool virtualCards = false;
};
