// tessark play FILE [--device NAME] [--start S] [--speed normal|slow|fast] [--voiceboost]:
// plays a sound file through the recording object's own play path, as the program
// does: the object opens the file and plays it, a playback thread pumps it every 10 ms
// until the end, and the object stops it.

#include "audioTranslate/audioErrors.h"
#include "audioTranslate/playbackDriver.h"
#include "cli/audioFiles.h"
#include "cli/cliSoundSystem.h"
#include "cli/streamPrompts.h"
#include "devices/mixerControls.h"
#include "platform/workerThread.h"
#include "record/audioObjectRecord.h"
#include "record/sharedVoiceBoost.h"
#include "utils/timePositions.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <map>
#include <thread>

namespace {

constexpr auto kPumpPeriod = std::chrono::milliseconds(10);
constexpr auto kEndPoll = std::chrono::milliseconds(10);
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

    int run(const CliGlobals& globals, CliStreams& streams) override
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
        StreamPrompts prompts(streams.err);
        CAudioObjectRecord player(sound.get(), prompts, shared);
        player.SetPlaybackDevice(controls.playbackDeviceNumber(device));
        player.SetPlaybackProcessing(voiceBoost || speed != CVoiceBoost::kNormal);
        player.SetPlayFromZero(true);
        if (int err = player.OpenStream(file.release())) failWithAudioError(err);
        // A start at or past the end plays nothing, rather than the last moments.
        const int placed = startSeconds >= player.GetDuration() ? player.SeekEnd() : player.SeekTime(startSeconds);
        if (placed) failWithAudioError(placed);

        PlaybackSetBufferMs(kBufferMs);
        PlaybackSetStartBuffers(kStartBuffers);
        if (player.Play()) throw CommandFailure{"playback not started"};

        // The playback thread of the program: pumps until the end or a failure.
        std::atomic<int> ended{-1};
        WorkerThread pump(
            [&] {
                if (ended.load(std::memory_order_relaxed) >= 0) return;
                const int result = player.PlaybackProgress();
                // 1 says only that the pump was late; the playback goes on.
                if (result != 0 && result != 1) ended.store(result, std::memory_order_release);
            },
            kPumpPeriod);
        if (!pump.start() || pump.resume() != WorkerResult::Ok) throw CommandFailure{kFatalHardwareMessage};
        while (ended.load(std::memory_order_acquire) < 0) std::this_thread::sleep_for(kEndPoll);
        // A thread that does not park is still safe to stop under: the stop waits for a
        // pump under way, and no later pump touches the device.
        const bool paused = pump.pause() == WorkerResult::Ok;
        const int stopped = player.StopPlaying();
        const bool answered = pump.stop() == WorkerResult::Ok && paused;
        const int result = ended.load(std::memory_order_acquire);
        if (result != QV_END_OF_FILE) failWithAudioError(result);
        if (stopped) failWithAudioError(stopped);
        if (!answered) throw CommandFailure{kFatalHardwareMessage};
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
