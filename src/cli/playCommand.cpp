// tessark play FILE [--device NAME] [--start S] [--speed normal|slow|fast] [--voiceboost]:
// plays a sound file through the playback driver, pumped every 10 ms as the
// application's playback thread does, until the driver reports the end.

#include "audioTranslate/audioErrors.h"
#include "audioTranslate/playbackDriver.h"
#include "cli/audioFiles.h"
#include "cli/cliSoundSystem.h"
#include "devices/mixerControls.h"
#include "utils/timePositions.h"

#include <chrono>
#include <cmath>
#include <thread>

namespace {

constexpr auto kPumpPeriod = std::chrono::milliseconds(10);
// The application's own playback buffering: 250 ms buffers, two queued at the start.
constexpr int kBufferMs = 250;
constexpr int kStartBuffers = 2;

/// Seconds from "12.5" or from the time form "h:m:s"; -1 when neither.
double parseStart(const std::string& text)
{
    if (text.find(':') != std::string::npos) return parseTimeText(text);
    size_t used = 0;
    double seconds = -1;
    try {
        seconds = std::stod(text, &used);
    } catch (const std::exception&) {
        return -1;
    }
    return used == text.size() && std::isfinite(seconds) ? seconds : -1;
}

/// Closes the device on every way out.
class PlaybackHandle {
public:
    ~PlaybackHandle()
    {
        if (device) {
            PlaybackDeviceStop(device);
            PlaybackDeviceClose(device);
        }
    }
    PlaybackDevice* device = nullptr;
};

class PlayCommand : public Command {
public:
    CLI::App* addTo(CLI::App& parent) override
    {
        CLI::App* command = parent.add_subcommand("play", "Play a sound file");
        command->add_option("FILE", path, "Sound file")->required();
        command->add_option("--device", deviceName, "Playback device (default: the system's)")
            ->type_name("NAME");
        command->add_option("--start", start, "Start at S seconds (or h:m:s)")->type_name("S");
        command->add_option("--speed", speed, "Playback speed")
            ->check(CLI::IsMember({"normal", "slow", "fast"}));
        command->add_flag("--voiceboost", voiceBoost, "Play through the voice boost chain");
        input.addTo(*command);
        return command;
    }

    int run(const CliGlobals& globals, CliStreams&) override
    {
        const double startSeconds = start.empty() ? 0.0 : parseStart(start);
        if (startSeconds < 0) throw UsageFailure{"--start: not a time: " + start};
        if (speed != "normal" || voiceBoost)
            throw CommandFailure{"--speed and --voiceboost need the voice boost chain, which "
                                 "this build does not have yet"};

        CliSoundSystem sound(globals);
        cMixerControls controls(sound.get());
        if (controls.buildLists() == kDeviceListsNoMemory) failWithAudioError(QV_OUT_OF_MEMORY);
        int device = kSoundDefaultDevice;
        if (!deviceName.empty()) {
            device = controls.GetSoundOutIDFromName(deviceName);
            if (device < 0) throw CommandFailure{"no playback device is named \"" + deviceName + "\""};
        }

        AudioHandle file = input.open(path);
        const SoundFormat format = *AudioObjectGetFormat(file.get());
        // Three-byte samples are played as 16-bit.
        const int width = format.sampleSize == 3 ? 16 : 8 * format.sampleSize;
        if (controls.IsOutputSupported(AudioObjectGetFileType(file.get()), format.channels,
                                       static_cast<int>(format.rate), width, device) != 0)
            throw CommandFailure{"Your currently selected sound card does not support playback "
                                 "of this type of audio file."};

        PlaybackSetBufferMs(kBufferMs);
        PlaybackSetStartBuffers(kStartBuffers);
        PlaybackHandle playback;
        if (int err = PlaybackDeviceOpen(&playback.device, &sound.get(), &format, nullptr, nullptr,
                                         controls.playbackDeviceNumber(device)))
            failWithAudioError(err);
        const double duration = AudioObjectGetDuration(file.get());
        if (int err = PlaybackDevicePlay(playback.device, file.get(), nullptr, startSeconds, duration))
            failWithAudioError(err);

        auto next = std::chrono::steady_clock::now();
        for (;;) {
            next += kPumpPeriod;
            std::this_thread::sleep_until(next);
            const int err = PlaybackDevicePump(playback.device, nullptr);
            if (err == QV_END_OF_FILE) break;
            if (err) failWithAudioError(err);
        }
        return 0;
    }

private:
    std::string path;
    std::string deviceName;
    std::string start;
    std::string speed = "normal";
    bool voiceBoost = false;
    InputOptions input;
};

} // namespace

std::unique_ptr<Command> makePlayCommand() { return std::make_unique<PlayCommand>(); }
