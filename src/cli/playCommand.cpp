// tessark play FILE [--device NAME] [--start S] [--speed normal|slow|fast] [--voiceboost]:
// plays a sound file through the playback driver, pumped every 10 ms as the
// application's playback thread does, until the driver reports the end.

#include "audioTranslate/audioErrors.h"
#include "audioTranslate/playbackDriver.h"
#include "cli/audioFiles.h"
#include "cli/cliSoundSystem.h"
#include "devices/mixerControls.h"
#include "record/voiceBoostChain.h"
#include "utils/timePositions.h"

#include <chrono>
#include <cmath>
#include <map>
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

/// Closes the device, and takes the chain away from the playback hook, on every way out.
class PlaybackHandle {
public:
    ~PlaybackHandle()
    {
        if (device) {
            PlaybackDeviceStop(device);
            PlaybackDeviceClose(device);
        }
        if (chainInstalled) installPlaybackVoiceBoostChain(nullptr);
    }
    PlaybackDevice* device = nullptr;
    bool chainInstalled = false;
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
        command->add_option("--speed", speed, "Playback speed, kept at its pitch")
            ->transform(CLI::CheckedTransformer(std::map<std::string, int>{{"normal", CVoiceBoost::kNormal},
                                                                          {"slow", CVoiceBoost::kSlow},
                                                                          {"fast", CVoiceBoost::kFast}},
                                                CLI::ignore_case));
        command->add_flag("--voiceboost", voiceBoost, "Play through the voice boost chain");
        input.addTo(*command);
        return command;
    }

    int run(const CliGlobals& globals, CliStreams&) override
    {
        const double startSeconds = start.empty() ? 0.0 : parseStart(start);
        if (startSeconds < 0) throw UsageFailure{"--start: not a time: " + start};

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

        // The chain changes the speed even with the enhancement off; at normal speed
        // without enhancement the samples go to the card untouched.
        CVoiceBoost settings;
        settings.enabled = voiceBoost ? 1 : 0;
        settings.speedMode = speed;
        const CSharedVoiceBoost shared(settings);
        CVoiceBoostChain chain(shared, VoiceBoostUse::Playback);
        const bool useChain = voiceBoost || speed != CVoiceBoost::kNormal;

        PlaybackSetBufferMs(kBufferMs);
        PlaybackSetStartBuffers(kStartBuffers);
        PlaybackHandle playback;
        if (int err = PlaybackDeviceOpen(&playback.device, &sound.get(), &format, nullptr, nullptr,
                                         controls.playbackDeviceNumber(device)))
            failWithAudioError(err);
        if (useChain) {
            installPlaybackVoiceBoostChain(&chain);
            playback.chainInstalled = true;
            PlaybackDeviceSetProcessHook(playback.device, voiceBoostPlaybackHook);
            if (int err = preparePlaybackVoiceBoost(playback.device, format, format.rate)) failWithAudioError(err);
        }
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
    int speed = CVoiceBoost::kNormal;
    bool voiceBoost = false;
    InputOptions input;
};

} // namespace

std::unique_ptr<Command> makePlayCommand() { return std::make_unique<PlayCommand>(); }
