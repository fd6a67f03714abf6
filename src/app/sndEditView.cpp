// The view's life: construction, start-up and shutdown, its threads, the messages and
// timers they deliver, and the displays every operation refreshes.
#include "app/sndEditView.h"

#include "app/transportTexts.h"
#include "audioTranslate/soundSystem.h"
#include "devices/deviceSelection.h"
#include "notes/standardNotes.h"
#include "utils/diagLog.h"
#include "utils/timePositions.h"

#include <cmath>
#include <cstdlib>

namespace {

constexpr const char* kFatalTitle = "Tessark Transcriber Hardware Error";
constexpr const char* kFatalText = "Tessark Transcriber has encountered a fatal hardware error and needs to shut down.";
/// Exit code of the fatal path: not 0, so that nobody takes it for a clean end.
constexpr int kFatalExitCode = 3;

} // namespace

CSndEditView::CSndEditView(const ViewEnvironment& environment)
    : sound(environment.sound), port(environment.port), stepper(environment.stepper),
      prefsPath(environment.preferencesPath), recordingDirOverride(environment.recordingDirectory),
      pedal(environment.pedal), wallClock(environment.wallClock),
      prefs(PreferencesLocation::defaultRecordingDirectory()), mixer(sound),
      current(sound, port, voiceBoost),
      recordingThread(array, CRecordingThread::kDefaultSleep, WorkerPollLimits(), stepper),
      playbackThread(current, shared, port, stepper),
      uiThread(shared, recordingThread.Flags(), levelWatch, sound, port, stepper)
{
    // Publishes `current` as the player in the shared block. The release store makes its finished
    // construction visible to any thread that loads the pointer with acquire.
    shared.player.store(&current, std::memory_order_release);
    // The three note lists get the environment's clock only when one was given. Otherwise they
    // keep the clock they default to.
    if (wallClock) {
        primary.setClock(wallClock);
        secondary.setClock(wallClock);
        agenda.setClock(wallClock);
    }
}

CSndEditView::~CSndEditView()
{
    // shutDown guards itself with shutDownDone, so after an explicit shutDown this does nothing
    // more.
    shutDown();
}

// ---- Start-up and shutdown ---------------------------------------------------------

void CSndEditView::readPreferences()
{
    const PreferencesReadResult read = prefs.read(prefsPath);
    // The voice boost is taken from the preferences even when no file was found, in which case it
    // is the default value.
    voiceBoost.store(prefs.voiceBoost);
    // On the first start the file is written at once. The sound card message and the matching
    // below are skipped.
    if (!read.found) {
        // First start: the first devices the system reports, and a file written now.
        mixer.buildLists();
        if (prefs.recordingDeviceName == "unknown" && !mixer.recordingDevices().empty())
            prefs.recordingDeviceName = mixer.recordingDevices().front().name;
        if (prefs.playbackDeviceName == "unknown" && !mixer.playbackDevices().empty())
            prefs.playbackDeviceName = mixer.playbackDevices().front().name;
        // The speaker device is filled when empty rather than when "unknown", and only when some
        // playback device exists.
        if (prefs.speakerDeviceName.empty() && !mixer.playbackDevices().empty())
            prefs.speakerDeviceName = mixer.playbackDevices().front().name;
        const PreferencesWriteResult written = prefs.write(prefsPath);
        if (!written.ok())
            warningBox(written.message);
        return;
    }
    // No device at all, in either direction, is what the message means here.
    const std::string cards =
        Preferences::soundCardMessage(true, sound.deviceCount(kSoundCapture) + sound.deviceCount(kSoundPlayback));
    if (!cards.empty())
        errorBox(cards);
    matchSoundCards();
}

void CSndEditView::matchSoundCards()
{
    const StartupDeviceMatch match = matchSoundCardsAtStartup(mixer, prefs.rememberedDevices(), 1);
    // When the match asks for it, the warning is shown and the hardware page opens. The playback
    // device is then left unchanged.
    if (match.showMessageAndOpenHardwarePage) {
        warningBox(match.message);
        port.openPreferences(true);
        return;
    }
    // A negative index means no device was chosen. Otherwise the mixer list index is mapped to the
    // system's device number.
    if (match.playbackDevice >= 0)
        current.SetPlaybackDevice(mixer.playbackDeviceNumber(match.playbackDevice));
}

bool CSndEditView::startUp(const std::string& file)
{
    // Returns before anything is read. initialised stays false, so a later shutDown writes no
    // preferences.
    if (PreferencesLocation::pathTooLong(prefsPath)) {
        warningBox(kPrefsPathTooLongMessage);
        return false;
    }
    readPreferences();
    levelWatch.setQuietThreshold(prefs.lowVolumeLevelDb);
    levelNotices.setQuietDuration(prefs.lowVolumeMinSeconds);
    shared.playbackBufferMs.store(prefs.playbackBufferMs, std::memory_order_release);
    // The monitor lag is never below 3 seconds: a lead of 1.5 gives 3.0, while 5 stays 5.
    shared.monitorLag.store(std::max(prefs.readbackLeadSeconds, 3.0f), std::memory_order_release);

    port.showLevels(kMeterMinimum, kMeterMinimum);
    port.showMonitorMode(0);
    port.showSpeed(0);
    port.showChannels(channelEntries(), 0);

    if (prefs.reopenLastFile && !prefs.lastFile.empty()) {
        // The position is copied before openFile, so the seek uses the value the preferences held
        // at start.
        const double position = prefs.lastFilePosition;
        if (openFile(prefs.lastFile, true))
            current.SeekTime(position);
        // Cleared whether or not the open worked. shutDown writes this back to the file.
        prefs.reopenLastFile = 0;
    }
    // A non-empty recording directory from the environment wins over the preferences' directory.
    setRecordingDirectory(recordingDirOverride.empty() ? prefs.defaultDirectory : recordingDirOverride);
    port.startTimer(ViewTimer::Housekeeping, shared.timerPeriodMs.load());
    applyPedalPreferences();
    startThreads();
    setMonitorMode(2);
    refreshAll();
    if (!file.empty())
        openMatching(file);
    // Set only after every step has run. This is what lets shutDown write the preferences.
    initialised = true;
    return true;
}

void CSndEditView::shutDown()
{
    if (shutDownDone)
        return;
    // Set before any work, so a nested or second call, such as the destructor's, returns early.
    shutDownDone = true;
    // A recording is never abandoned: stop it without the confirm question.
    if (recording)
        stopSequence(false);
    // Playback is stopped after the recording, since stopSequence may leave it running.
    if (shared.playing.load())
        stopPlayback();
    if (initialised) {
        const PreferencesWriteResult written = prefs.write(prefsPath);
        if (!written.ok())
            warningBox(written.message);
    }
    // The timers are killed before the threads stop, so no housekeeping runs against stopped
    // threads.
    port.killTimer(ViewTimer::Housekeeping);
    port.killTimer(ViewTimer::MonitorStart);
    stopThreads();
    if (fileLoaded)
        close();
}

void CSndEditView::applyPedalPreferences()
{
    // The pedal flag is cleared and one UI-thread pass is awaited before new settings are handed
    // over. If that pass fails, the fatal path runs and nothing is applied.
    shared.uiPedal.store(false, std::memory_order_release);
    if (!uiThread.waitForPass())
        return fatalHardwareError();
    PedalSettings settings;
    settings.centerEnabled = prefs.centerPedalEnabled != 0;
    settings.leftEnabled = prefs.leftPedalEnabled != 0;
    settings.rightEnabled = prefs.rightPedalEnabled != 0;
    // Only mode value 1 turns each of these three behaviours on; any other value leaves it off.
    settings.playWhilePressed = prefs.centerPedalMode == 1;
    settings.leftRewinds = prefs.leftPedalMode == 1;
    settings.rightForwards = prefs.rightPedalMode == 1;
    settings.centerRecordingAction = prefs.centerPedalRecordingAction;
    settings.leftRecordingAction = prefs.leftPedalRecordingAction;
    settings.rightRecordingAction = prefs.rightPedalRecordingAction;
    uiThread.setPedal(pedal, settings);
    // The flag goes back on only when a pedal source exists.
    shared.uiPedal.store(pedal != nullptr, std::memory_order_release);
}

void CSndEditView::openHandedOver(const std::string& path)
{
    // Playback stops even when the handover is then ignored because of a recording or an empty
    // path.
    if (shared.playing.load())
        stopPlayback();
    if (recording || path.empty())
        return;
    close();
    openMatching(path);
}

bool CSndEditView::suspendQuery()
{
    if (!recording)
        return true;
    // The note is stamped with the live recording time and shown before the stop. Returning false
    // refuses the sleep.
    primary.addNote(static_cast<uint32_t>(shared.recordingTimeMs.load()), 0, "Windows Suspended Type 1!)", "");
    showNotesList();
    stopSequence(false);
    stopPlayback();
    return false;
}

void CSndEditView::suspending()
{
    if (recording) {
        primary.addNote(static_cast<uint32_t>(shared.recordingTimeMs.load()), 0, "Windows Suspended Type 2!", "");
        showNotesList();
        stopSequence(false);
    }
    // Playback is stopped whether or not a recording was running.
    stopPlayback();
}

void CSndEditView::restartAudioSystem()
{
    // The timer and threads stop first. After shutDown they stay stopped; otherwise devices are
    // matched again and both restart.
    port.killTimer(ViewTimer::Housekeeping);
    stopThreads();
    if (shutDownDone)
        return;
    matchSoundCards();
    port.startTimer(ViewTimer::Housekeeping, shared.timerPeriodMs.load());
    startThreads();
}

void CSndEditView::startThreads()
{
    if (threadsRunning)
        return;
    // The recording thread stays parked until a take: the array may change meanwhile.
    const bool started = recordingThread.Start() && recordingThread.Pause() == WorkerResult::Ok &&
                         playbackThread.start() && uiThread.start();
    threadsRunning = started;
    if (!started)
        fatalHardwareError();
}

void CSndEditView::stopThreads()
{
    if (!threadsRunning)
        return;
    // Cleared before stopping, so a repeated call returns early even when a stop failed. A failing
    // UI stop skips stopping the other two threads.
    threadsRunning = false;
    const bool ok = uiThread.stop() == WorkerResult::Ok && playbackThread.stop() == WorkerResult::Ok &&
                    recordingThread.Stop() == WorkerResult::Ok;
    if (!ok)
        fatalHardwareError();
}

void CSndEditView::fatalHardwareError()
{
    // The notes and the preferences are the main thread's own and safe to save; a file
    // a stuck worker may still hold is left alone.
    if (fileLoaded && primary.modified())
        saveNotes();
    // The write's result is not checked here, because the program quits right after.
    prefs.write(prefsPath);
    port.showFatal(kFatalTitle, kFatalText);
    // Exits with kFatalExitCode, 3, through the port.
    port.quit(kFatalExitCode);
}

// ---- Messages and timers --------------------------------------------------------------

void CSndEditView::handleMessage(ViewMessage message)
{
    switch (message) {
    // UpdateMeBaby and StopContinue need no work in the view.
    case ViewMessage::UpdateMeBaby:
        return;
    case ViewMessage::UpdateRecordingUi:
        // A recording update that arrives after the recording ended is dropped.
        if (!recording)
            return;
        refreshTime();
        refreshStatus();
        port.showLevels(shared.meterLeft.load(), shared.meterRight.load());
        return;
    case ViewMessage::UpdatePlaybackUi:
        showPlaybackTime();
        return;
    case ViewMessage::StopRecording:
        handleStopRecording();
        return;
    case ViewMessage::StopPlayback:
        playbackEnded();
        return;
    case ViewMessage::StartPlayback:
        play();
        return;
    case ViewMessage::StopPlaybackFootPedal:
        pedalStop();
        return;
    case ViewMessage::RewindAudio:
        rewind();
        return;
    case ViewMessage::FastForwardAudio:
        fastForward();
        return;
    case ViewMessage::ToggleLeftRight:
        toggleChannel();
        return;
    case ViewMessage::AddNoteWithEditor:
        addNoteWithEditor();
        return;
    case ViewMessage::QuickNote:
        pedalQuickNote();
        return;
    case ViewMessage::StopContinue:
        return;
    }
}

void CSndEditView::handleTimer(ViewTimer timer)
{
    if (timer == ViewTimer::Housekeeping)
        housekeeping();
    else
        monitorStart();
}

// ---- Displays --------------------------------------------------------------------------

void CSndEditView::errorBox(const std::string& text)
{
    port.showMessage(kPromptTaskErrorTitle, text);
}

void CSndEditView::warningBox(const std::string& text)
{
    port.showWarning(kPromptWarningTitle, text);
}

double CSndEditView::effectiveDuration() const
{
    // While an undo is pending, the hidden take is not counted. While recording, the live
    // recording time counts. Otherwise the file's own duration counts.
    if (undoPending)
        return undoLimitSeconds;
    if (recording)
        return shared.recordingTime.load();
    return current.GetDuration();
}

void CSndEditView::refreshTime()
{
    // While recording without playback, the shown time is the recording time; otherwise it is the
    // player's position.
    const double seconds = recording && !shared.playing.load() ? shared.recordingTime.load() : current.GetCurrentTime();
    const std::string text = timeTextTenths(seconds + 0.0005);
    // shownTime is shared with showPlaybackTime, so the port only hears changed text from either
    // source.
    if (text != shownTime) {
        shownTime = text;
        port.showTime(text);
    }
}

void CSndEditView::showPlaybackTime()
{
    double seconds = shared.playbackDisplayTime.load() + 0.0005;
    // The time of the buffers still queued for output is added only while playing.
    if (shared.playing.load())
        seconds += shared.playbackBufferCount.load() * shared.playbackBufferMs.load() / 1000;
    const std::string text = timeTextTenths(seconds);
    if (text != shownTime) {
        shownTime = text;
        port.showTime(text);
    }
    // The zoom window is rebuilt only when the time leaves it. For example, [70,130] with time 131
    // becomes the window around 131, [101,161], cut to the duration.
    if (zoom && outsideRange(slider, seconds)) {
        slider = zoomRange(seconds, effectiveDuration());
        port.showSlider(slider.minimum, slider.maximum, static_cast<int32_t>(seconds));
    }
}

void CSndEditView::refreshSlider()
{
    if (!fileLoaded) {
        slider = {};
        sliderPosition = 0;
    } else {
        const double position = recording && !shared.playing.load() ? shared.recordingTime.load() : current.GetCurrentTime();
        slider = zoom ? zoomRange(position, effectiveDuration()) : wholeFileRange(effectiveDuration());
        // The position is clamped to 0..maximum: -0.2 shows as 0, and 140 with maximum 110 shows
        // as 110.
        sliderPosition = static_cast<int32_t>(std::min<double>(std::max(position, 0.0), slider.maximum));
    }
    port.showSlider(slider.minimum, slider.maximum, sliderPosition);
}

void CSndEditView::refreshStatus()
{
    TransportStatus status;
    status.fileLoaded = fileLoaded;
    status.recording = recording;
    status.lowLevelWarning = levelNotices.isWarningShown();
    status.playing = shared.playing.load();
    status.readyToRecord = readyToRecord;
    status.endOfFile = endOfFile;
    const int64_t maximum = shared.maximumSeconds.load();
    // While recording, the whole recorded seconds are subtracted: a maximum of 3600 at 12.7 s
    // gives 3588.
    status.remainingSeconds = recording ? maximum - static_cast<int64_t>(shared.recordingTime.load()) : maximum;
    const std::string text = statusLineText(status);
    if (text != shownStatus) {
        shownStatus = text;
        port.showStatus(text);
    }
    // Without a file, the name and slider are cleared on every call, even when the status text did
    // not change.
    if (!fileLoaded) {
        port.showFileName("");
        port.showSlider(0, 0, 0);
    }
}

void CSndEditView::refreshEnables()
{
    CommandEnables now;
    now.record = fileLoaded && !recording && !starting;
    // With a file and no recording, play needs frames or a file not marked ready. While recording,
    // play stays on.
    now.play = fileLoaded && !recording ? (current.GetFrameCount() > 0 || !readyToRecord) : recording;
    now.stop = recording || shared.playing.load();
    // Without a file every command is off, whatever was computed above.
    if (!fileLoaded)
        now = {};
    enables = now;
    // The play enable is mirrored into the shared block for the worker threads.
    shared.playEnabled.store(now.play, std::memory_order_release);
    port.showEnables(now);
}

void CSndEditView::refreshAll()
{
    refreshEnables();
    refreshStatus();
    // The time and the slider are refreshed only with a file. refreshStatus already clears the
    // slider otherwise.
    if (fileLoaded) {
        refreshTime();
        refreshSlider();
    }
}

// ---- State --------------------------------------------------------------------------------

ViewState CSndEditView::state() const
{
    ViewState s;
    s.file = currentFile;
    s.position = recording && !shared.playing.load() ? shared.recordingTime.load() : current.GetCurrentTime();
    s.duration = effectiveDuration();
    // A rate of 0 or below is taken as 1. Otherwise the take bounds are divided by it, so 441000
    // at rate 44100 gives 10.
    const double rate = current.GetRate() > 0 ? current.GetRate() : 1.0;
    s.takeStart = current.GetTakeStart() / rate;
    s.takeEnd = current.GetTakeEnd() / rate;
    s.playing = shared.playing.load();
    s.recording = recording;
    s.monitorMode = shared.monitorMode.load();
    s.speed = speed;
    s.status = shownStatus;
    // Counts only the primary notes list.
    s.notes = static_cast<int>(primary.count());
    return s;
}
