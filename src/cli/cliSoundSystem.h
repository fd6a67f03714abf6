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
    /// Throws CommandFailure when the virtual cards file cannot be read.
    explicit CliSoundSystem(const CliGlobals& globals);
    CliSoundSystem(const CliSoundSystem&) = delete;
    CliSoundSystem& operator=(const CliSoundSystem&) = delete;

    SoundSystem& get() { return *system; }
    bool isVirtual() const { return virtualCards; }

private:
    SystemSteadyClock clock; // outlives `system`, which keeps a reference to it
    std::unique_ptr<SoundSystem> system;
    bool virtualCards = false;
};
