// tessark record OUT [--type TYPE] [--device NAME] [--seconds N] [--voiceboost on|off]:
// records one card, or every card of a recording-array type, with the recording
// type's preset. The recording thread services the cards every 10 ms; the recording
// time is printed once a second; N seconds, Ctrl+C or a termination signal end the
// take with the header brought up to date. An existing OUT gets the take appended.

#include "audioTranslate/audioErrors.h"
#include "cli/audioFiles.h"
#include "cli/cliSoundSystem.h"
#include "cli/recordingTypeWords.h"
#include "cli/streamPrompts.h"
#include "devices/deviceSelection.h"
#include "devices/mixerControls.h"
#include "prefs/recordingTypes.h"
#include "record/recordArray.h"
#include "record/recordingThread.h"
#include "record/sharedVoiceBoost.h"
#include "utils/timePositions.h"

#include <csignal>
#include <chrono>
#include <cmath>
#include <map>
#include <ostream>
#include <thread>

namespace {

constexpr auto kWatchPeriod = std::chrono::milliseconds(20);

volatile std::sig_atomic_t stopSignal = 0;

void onStopSignal(int) { stopSignal = 1; }

/// Catches SIGINT and SIGTERM while a take runs, so that the take ends cleanly;
/// the previous handlers come back on every way out.
class StopSignals {
public:
    StopSignals()
    {
        stopSignal = 0;
        struct sigaction action {};
        action.sa_handler = onStopSignal;
        sigemptyset(&action.sa_mask);
        sigaction(SIGINT, &action, &previousInt);
        sigaction(SIGTERM, &action, &previousTerm);
    }
    ~StopSignals()
    {
        sigaction(SIGINT, &previousInt, nullptr);
        sigaction(SIGTERM, &previousTerm, nullptr);
    }
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

    bool raised() const { return stopSignal != 0; }

private:
    struct sigaction previousInt {};
    struct sigaction previousTerm {};
};

/// The failure text of a take that lost samples: the library's message, and the cause
/// the user can act on when the file could not take them.
std::string stoppedText(int error)
{
    return std::string("recording stopped: ") + AudioObjectErrorText(error) +
           (error == QV_FILE_ERROR ? " (out of disk space)" : "");
}

/// How the end of a take went.
struct TakeEnd {
    RecordStopResult stop;
    bool threadAnswered = true; // the thread parked and ended when asked
};

/// Stops the thread and ends every take on every way out, so that no file is left
/// with a stale header.
class TakeGuard {
public:
    TakeGuard(CRecordArray& array, CRecordingThread& thread) : array(array), thread(thread) {}
    ~TakeGuard() { finish(); }
    TakeGuard(const TakeGuard&) = delete;
    TakeGuard& operator=(const TakeGuard&) = delete;

    TakeEnd finish()
    {
        if (finished) return {};
        finished = true;
        TakeEnd end;
        // A thread that does not park is still safe to stop under: each element's stop
        // waits for a service under way, and no later service touches the stopped file.
        end.threadAnswered = thread.Pause() == WorkerResult::Ok;
        end.stop = array.StopRecording();
        end.threadAnswered = thread.Stop() == WorkerResult::Ok && end.threadAnswered;
        return end;
    }

private:
    CRecordArray& array;
    CRecordingThread& thread;
    bool finished = false;
};

/// Device list numbers of the cards the take records: element 0 on the named card (the
/// first listed without a name), further elements on the cards listed after it.
std::vector<int> chooseCards(const cMixerControls& controls, const std::string& deviceName, int elements)
{
    int first = kSoundDefaultDevice;
    if (!deviceName.empty()) {
        first = controls.GetSoundInIDFromName(deviceName);
        if (first < 0) throw CommandFailure{"no recording device is named \"" + deviceName + "\""};
    }
    if (elements == 1) return {first};
    if (first == kSoundDefaultDevice) first = 0;
    const int count = static_cast<int>(controls.recordingDevices().size());
    const ArrayDeviceNumbers numbers = SetSoundInID(first, first + 1, elements, count);
    if (numbers.clashing || numbers.tooShort) throw CommandFailure{kArrayShortMessage};
    return numbers.devices;
}

class RecordCommand : public Command {
public:
    CLI::App* addTo(CLI::App& parent) override
    {
        CLI::App* command = parent.add_subcommand("record", "Record with a recording type's preset");
        command->add_option("OUT", path, "Sound file to record (an existing one gets the take appended)")
            ->required();
        command->add_option("--type", type, "Recording type (default: dictation)")
            ->transform(CLI::CheckedTransformer(recordingTypeWords(), CLI::ignore_case));
        command->add_option("--device", deviceName, "Recording device (default: the system's)")
            ->type_name("NAME");
        command->add_option("--seconds", seconds, "Stop after N seconds (default: at Ctrl+C)")
            ->type_name("N")
            ->check(CLI::PositiveNumber);
        command->add_option("--voiceboost", voiceBoost, "Run the voice boost chain (default: the type's)")
            ->transform(CLI::CheckedTransformer(std::map<std::string, int>{{"on", 1}, {"off", 0}},
                                                CLI::ignore_case));
        return command;
    }

    int run(const CliGlobals& globals, CliStreams& streams) override
    {
        CliSoundSystem sound(globals);
        cMixerControls controls(sound.get());
        if (controls.buildLists() == kDeviceListsNoMemory) failWithAudioError(QV_OUT_OF_MEMORY);

        const RecordingPreset preset = RecordingTypes::fixedPreset(type);
        const std::vector<int> cards = chooseCards(controls, deviceName, RecordingTypes::filesPerRecording(type));
        const bool boost = voiceBoost < 0 ? preset.applyVoiceBoost != 0 : voiceBoost != 0;

        CVoiceBoost settings;
        settings.applyMicrophonePreset(preset.micPlacement);
        settings.enabled = 1;
        const CSharedVoiceBoost shared(settings);
        StreamPrompts port(streams.err);

        CRecordArray array;
        for (int card : cards) {
            auto made = std::make_unique<CAudioObjectRecord>(sound.get(), port, shared);
            CAudioObjectRecord* element = array.Add(std::move(made));
            if (!element) throw CommandFailure{"cannot build the recording array"};
            element->SetCaptureDevice(controls.recordingDeviceNumber(card));
            element->SetCaptureFormat(static_cast<float>(preset.inputRate), preset.inputSampleSize,
                                      preset.inputChannels);
            element->SetFileFormat(static_cast<float>(preset.outputRate), preset.outputSampleSize,
                                   preset.outputChannels, RecordingTypes::fileTypeCode(preset.fileTypeChoice));
            element->SetMp3BitRate(preset.mp3BitRate);
        }
        array.SetPaths(path);
        if (array.CheckDistinctPaths(port) != 0) throw CommandFailure{"the array's files would share one name"};
        if (array.PrepareFiles() != 0) fail(port, "cannot record into " + path);

        CRecordingThread thread(array);
        if (!thread.Start()) throw CommandFailure{"cannot start the recording thread"};
        TakeGuard take(array, thread);
        const StopSignals signals;
        if (array.StartRecording(0, boost) != 0) fail(port, "cannot start recording");
        if (thread.Resume() != WorkerResult::Ok) throw CommandFailure{kFatalHardwareMessage};

        watch(array, thread, signals, streams.out);
        const RecordingStopFlags& flags = thread.Flags();
        const bool failed = flags.stopWanted.load(std::memory_order_acquire);
        const int error = flags.error.load(std::memory_order_relaxed);
        const TakeEnd end = take.finish();

        for (int i = 0; i < array.Size(); ++i) {
            const CAudioObjectRecord& element = array[i];
            const std::string name = element.GetFilePath().empty() ? channelPairPath(path, i) : element.GetFilePath();
            streams.out << name << ": " << element.GetTakeEnd() << " frames, "
                        << timeTextTenths(element.GetTakeEnd() / static_cast<double>(preset.outputRate)) << '\n';
        }
        // The lengths above are what the files hold; the first cause of a loss comes next.
        if (failed) throw CommandFailure{stoppedText(error)};
        if (end.stop.error) throw CommandFailure{stoppedText(end.stop.error)};
        if (!end.threadAnswered) throw CommandFailure{kFatalHardwareMessage};
        return 0;
    }

private:
    [[noreturn]] static void fail(const StreamPrompts& port, const std::string& fallback)
    {
        // The object has said why already; the command's own line only when it did not.
        throw CommandFailure{port.Shown() ? "recording not started" : fallback};
    }

    /// Prints the recording time once a second until the take should end. Runs after
    /// the start, which published where the take begins.
    void watch(const CRecordArray& array, const CRecordingThread& thread, const StopSignals& signals,
               std::ostream& out) const
    {
        int64_t printed = -1;
        // The time shown is the file's, as in the main window; the limit counts this take.
        const double takeStart = array[0].RecordedSeconds();
        const double limit = seconds > 0 ? takeStart + seconds : INFINITY;
        for (;;) {
            const double recorded = array[0].RecordedSeconds();
            const auto whole = static_cast<int64_t>(recorded);
            if (whole != printed) {
                printed = whole;
                out << timeTextWhole(static_cast<double>(whole)) << std::endl;
            }
            if (recorded >= limit || signals.raised() || thread.Flags().stopWanted.load(std::memory_order_acquire))
                return;
            std::this_thread::sleep_for(kWatchPeriod);
        }
    }

    std::string path;
    int type = kTypeDictation;
    std::string deviceName;
    double seconds = 0;
    int voiceBoost = -1;
};

} // namespace

std::unique_ptr<Command> makeRecordCommand() { return std::make_unique<RecordCommand>(); }
