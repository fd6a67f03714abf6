// tessark devices: the recording and playback devices, "in N: NAME" and "out N: NAME",
// numbered as the application numbers them.

#include "audioTranslate/audioErrors.h"
#include "cli/audioFiles.h"
#include "cli/cliSoundSystem.h"
#include "devices/mixerControls.h"

#include <ostream>

namespace {

class DevicesCommand : public Command {
public:
    CLI::App* addTo(CLI::App& parent) override
    {
        return parent.add_subcommand("devices", "List the recording and playback devices");
    }

    int run(const CliGlobals& globals, CliStreams& streams) override
    {
        CliSoundSystem sound(globals);
        cMixerControls controls(sound.get());
        if (controls.buildLists() == kDeviceListsNoMemory) failWithAudioError(QV_OUT_OF_MEMORY);
        for (const SoundDeviceEntry& d : controls.recordingDevices())
            streams.out << "in " << d.index << ": " << d.name << "\n";
        for (const SoundDeviceEntry& d : controls.playbackDevices())
            streams.out << "out " << d.index << ": " << d.name << "\n";
        return 0;
    }
};

} // namespace

std::unique_ptr<Command> makeDevicesCommand() { return std::make_unique<DevicesCommand>(); }
