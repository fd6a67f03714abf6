// The transport: the playback start and stop sequences, navigation, the position
// slider, monitor modes, speed, and the work of the one-second timer.
#include "app/sndEditView.h"

#include "app/transportTexts.h"
#include "app/viewTexts.h"
#include "audioTranslate/playbackDriver.h"
#include "audioTranslate/sndxioApi.h"
#include "notes/standardNotes.h"
#include "utils/timePositions.h"

#include <cmath>

namespace {

// Drives playback and navigation of the main view's reader `current`, which a take may still be
// recording into. Any step that reopens the file or starts playback parks the recording thread
// through pauseRecordingThread and resumeRecordingThread, tracked by recordingThreadPaused, so the
// array can flush. reopen closes the reader, flushes and opens it again at the same whole second.
// Play checks the file, format support and the end of the file before starting the driver and
// resuming the playback thread; stopPlayback undoes this and keeps the heard position. Monitor
// mode 1 trails the growing take by monitorLag seconds, and housekeeping runs each second for
// notes, slider and level notices.
constexpr const char* kPlaybackUnsupported =
    "Your currently selected sound card does not support playback of this type of audio file.";

/// The readback note's channel label for the selector's entry (0 stereo, 1 left, 2
/// right, 3.. channel 1..8).
std::string channelLabel(int channel)
{
    // Values 1 to 10 name a mix or a channel, and every other value, 0 included, gives the stereo
    // label. For example 5 gives "(Channel 3)".
    if (channel == 1)
        return "(Left Mix Channel)";
    if (channel == 2)
        return "(Right Mix Channel)";
    if (channel >= 3 && channel <= 10)
        return "(Channel " + std::to_string(channel - 2) + ")";
    return "(Stereo Mix)";
}

} // namespace

// ---- Recording thread pause for the steps that reopen or play ----------------------

void CSndEditView::pauseRecordingThread()
{
    // Acts only while recording. A second call while already paused does nothing, so paired calls
    // do not nest.
    if (!recording || recordingThreadPaused)
        return;
    if (recordingThread.Pause() != WorkerResult::Ok)
        return fatalHardwareError();
    recordingThreadPaused = true;
}

void CSndEditView::resumeRecordingThread()
{
    // Undoes only a pause made through pauseRecordingThread.
    if (!recordingThreadPaused)
        return;
    recordingThreadPaused = false;
    if (recordingThread.Resume() != WorkerResult::Ok)
        fatalHardwareError();
}

// ---- Reopening the file ------------------------------------------------------------

void CSndEditView::flushRecording()
{
    // Only a take that goes on needs it; a stopping take has brought its files up to date.
    if (!recording || shared.stopping.load())
        return;
    // Parked for the flush, so that it runs here at once instead of waiting for a pass.
    const bool wasPaused = recordingThreadPaused;
    // A pause made by the caller is kept; only a pause made here is undone.
    pauseRecordingThread();
    array.FlushParked();
    if (!wasPaused)
        resumeRecordingThread();
}

bool CSndEditView::testForReplay()
{
    // A result of 0 means the reader can play the file as it is opened now.
    return current.TestForReplay() == 0;
}

void CSndEditView::reopen()
{
    // Playback is stopped with its readback note kept open.
    if (shared.playing.load())
        stopPlayback(true);
    // The position is cut to whole seconds, so 12.7 s reopens at 12 s.
    const double position = std::trunc(current.GetCurrentTime());
    // The playback thread is paused before the reader is closed; a failed pause is treated as a
    // hardware failure.
    if (playbackThread.pause() != WorkerResult::Ok)
        return fatalHardwareError();
    current.CloseFile();
    flushRecording();
    // With no file name the reader stays closed.
    if (currentFile.empty())
        return;
    current.OpenFile(currentFile);
    current.SeekTime(position);
    refreshSlider();
    refreshTime();
}

// ---- Play ---------------------------------------------------------------------------

void CSndEditView::play(double startSeconds)
{
    if (shared.stopping.load() || starting)
        return;
    // 0 means play from the current position. Any other start time is sought even when playback is
    // already running.
    if (startSeconds != 0) {
        port.showTime(timeTextTenths(startSeconds));
        current.SeekTime(startSeconds);
    }
    if (shared.playing.load())
        return;
    // Marks a playback start in progress until the end of this method.
    shared.startingPlayback.store(true);
    if (shared.monitorMode.load() == 1 && !recording)
        setMonitorMode(2);
    // The monitor lag is never less than 3 seconds.
    if (shared.monitorLag.load() < 3.0)
        shared.monitorLag.store(3.0);

    if (currentFile.empty()) {
        errorBox("No file specified. Please open a file before attempting to play.");
        shared.startingPlayback.store(false);
        return;
    }
    if (current.GetFilePath() != currentFile && !openFile(currentFile)) {
        shared.startingPlayback.store(false);
        return;
    }
    // While recording, Play without a start time begins behind the take: 20 s recorded with a 3 s
    // lag starts at 17 s.
    if (startSeconds == 0 && recording)
        current.SeekTime(shared.recordingTime.load() - shared.monitorLag.load());
    // A reader that cannot play as it is opened again is reopened at the same position.
    if (!testForReplay()) {
        const double position = current.GetCurrentTime();
        reopen();
        current.SeekTime(position);
    }

    // Widths of 1, 2 and 3 bytes give 8, 16 and 16 bits.
    const int rate = prefs.force44kPlayback ? 44100 : static_cast<int>(current.GetRate());
    // Three-byte samples are played as 16-bit.
    const int bits = current.GetSampleWidth() == 3 ? 16 : 8 * current.GetSampleWidth();
    if (mixer.IsOutputSupported(current.GetFileType(), current.GetChannels(), rate, bits,
                                std::max(mixer.selectedPlayback(), 0)) != 0) {
        port.showWarning(kPromptWarningTitle, kPlaybackUnsupported);
        shared.startingPlayback.store(false);
        return;
    }
    // The recording thread stays parked until the playback start below is done.
    pauseRecordingThread();

    // The usable length is cut to whole seconds, and MP3 files lose 0.49 s more, so 65.8 s gives
    // 64.51 s.
    double duration = std::trunc(effectiveDuration());
    if (current.GetFileType() == kFileTypeMp3)
        duration -= 0.49;
    // At the end of a file that is not recording, Play returns to the take start only when that
    // option is on, the take was just recorded and the user has not navigated since; otherwise it
    // marks the end of the file and stops.
    if (current.GetCurrentTime() >= duration && !recording) {
        if (prefs.rewindToTakeStart && justRecorded && !navigatedSinceRecord) {
            // Play's own return to the take is no navigation of the user's: the next Play
            // at the end returns there again.
            navigate(current.SeekTakeStart(), "Error rewinding to last take!", true);
            navigatedSinceRecord = false;
        } else {
            endOfFile = true;
            refreshStatus();
            resumeRecordingThread();
            shared.startingPlayback.store(false);
            return;
        }
    }

    endOfFile = false;
    shared.endReached.store(false);
    shared.endExtraSeconds.store(0);
    current.SetForce44kPlayback(prefs.force44kPlayback != 0);
    // The driver's buffers are process-wide settings, set from ours before each playback.
    PlaybackSetBufferMs(shared.playbackBufferMs.load());
    PlaybackSetStartBuffers(shared.playbackBufferCount.load());
    // A result of 0 means the driver started.
    const int started = current.Play();
    if (started == 0) {
        shared.playing.store(true);
        noteCountsOfDevices();
        if (playbackThread.resume() != WorkerResult::Ok)
            return fatalHardwareError();
        shared.uiPlayback.store(true);
    }
    resumeRecordingThread();

    if (started == 0) {
        // The shown time is the position plus half a millisecond, so a position just under a tenth
        // is shown as that tenth.
        const double position = std::max(current.GetCurrentTime(), 0.0);
        shared.playbackDisplayTime.store(std::trunc(position));
        shownTime.clear();
        port.showTime(timeTextTenths(position + 0.0005));
        // A readback note is written only in monitor mode 2 while recording with the speakers on.
        if (shared.monitorMode.load() == 2 && recording && speakers) {
            readbackActive = true;
            StandardNotes::readbackStarted(primary, static_cast<uint32_t>(shared.recordingTimeMs.load()), position,
                                           channelLabel(playChannel));
            showNotesList();
        }
    }
    refreshEnables();
    refreshStatus();
    shared.startingPlayback.store(false);
}

void CSndEditView::playThenRewind()
{
    returnAfterPlay = true;
    current.SetReturnAfterPlay(true);
    play();
}

// ---- Playback stop ------------------------------------------------------------------

void CSndEditView::stopPlayback(bool keepReadback)
{
    if (shared.stopping.load() || starting)
        return;
    if (!shared.playing.load())
        return;
    shared.uiPlayback.store(false);
    if (playbackThread.pause() != WorkerResult::Ok)
        return fatalHardwareError();
    current.StopPlaying();
    // Unless play-then-rewind was asked, the reader moves to the time last shown plus the extra
    // seconds past the end.
    if (!returnAfterPlay) {
        const double heard = shared.playbackDisplayTime.load() + shared.endExtraSeconds.load();
        current.SeekTime(heard);
    }
    current.SetReturnAfterPlay(false);
    returnAfterPlay = false;
    ++stopCount; // the unstable-driver exit never applies to the systems built for

    shared.playing.store(false);
    // exchange reads and clears the sound card flag in one step, so the error is shown once.
    if (shared.soundCardError.exchange(false)) {
        errorBox(kSoundCardErrorText);
        refreshAll();
        return;
    }
    rememberPosition();
    if (shared.monitorMode.load() == 1)
        setMonitorMode(2);
    else if (shared.monitorMode.load() == 2 && recording && speakers && readbackActive && !keepReadback) {
        StandardNotes::readbackStopped(primary, static_cast<uint32_t>(shared.recordingTimeMs.load()));
        showNotesList();
    }
    if (!keepReadback)
        readbackActive = false;
    shownTime.clear();
    refreshTime();
    refreshSlider();
    refreshEnables();
    refreshStatus();
}

void CSndEditView::playbackEnded()
{
    // "Monitor" trails a file that grows: at the end of what was there when it was
    // opened, the file is flushed and opened again and playback goes on behind the take.
    if (recording && shared.monitorMode.load() == 1 && shared.endReached.load() && shared.playing.load()) {
        // The reader is closed and the take flushed, then the reader opens again and plays on from
        // the same point, now able to reach the newer audio.
        shared.uiPlayback.store(false);
        if (playbackThread.pause() != WorkerResult::Ok)
            return fatalHardwareError();
        const double position = current.GetCurrentTime();
        current.StopPlaying();
        shared.playing.store(false);
        current.CloseFile();
        flushRecording();
        current.OpenFile(currentFile);
        // The position is at least 0.001 because a start time of 0 would mean the current
        // position.
        play(std::max(position, 0.001));
        return;
    }
    stopPlayback();
}

void CSndEditView::pedalStop()
{
    stopPlayback();
    if (prefs.rewindOnStopSeconds >= 1)
        navigate(current.Back(prefs.rewindOnStopSeconds), "Error rewinding!", true);
}

void CSndEditView::toggleChannel()
{
    // Any channel other than Left becomes Left, and Left becomes Right.
    playChannel = playChannel == 1 ? 2 : 1;
    applyPlayChannel();
    port.showChannels(channelEntries(), playChannel);
}

std::vector<std::string> CSndEditView::channelEntries() const
{
    // "Chan. 3" to "Chan. 8" only when the recording array has that many channels.
    std::vector<std::string> entries{"Stereo", "Left", "Right"};
    // At least two channel entries are always listed.
    const int channels = std::max(2, RecordingTypes::arrayChannels(openType));
    for (int channel = 1; channel <= channels; ++channel)
        entries.push_back("Chan. " + std::to_string(channel));
    return entries;
}

void CSndEditView::applyPlayChannel()
{
    // The selector's entries: Stereo, Left, Right, then "Chan. n", channel n - 1 of the
    // pair file that holds it.
    if (playChannel == 1)
        current.SetPlayChannel(CAudioObjectRecord::kPlayLeft);
    else if (playChannel == 2)
        current.SetPlayChannel(CAudioObjectRecord::kPlayLeft + 1);
    else if (playChannel >= 3)
        current.SetPlayChannel((playChannel - 3) % 2);
    else
        current.SetPlayChannel(CAudioObjectRecord::kPlayAllChannels);
}

// ---- Navigation ----------------------------------------------------------------------

void CSndEditView::navigate(int result, const char* failure, bool clearEnd)
{
    // Results 0 and 1 count as success; any other value shows the failure text.
    if (result != 0 && result != 1)
        errorBox(failure);
    if (clearEnd)
        endOfFile = false;
    // Every navigation counts as the user's own, which turns off the return to the take start when
    // Play is pressed at the end.
    navigatedSinceRecord = true;
    shownTime.clear();
    refreshTime();
    refreshSlider();
    refreshStatus();
}

bool CSndEditView::stopForJump(bool& wasPlaying)
{
    // Refuses to jump with no file loaded or while a take is stopping or starting. The caller
    // learns whether playback was running, so it can play again after the jump.
    if (!fileLoaded || shared.stopping.load() || starting)
        return false;
    wasPlaying = shared.playing.load();
    if (wasPlaying)
        stopPlayback();
    return true;
}

void CSndEditView::stepBy(int seconds, const char* failure)
{
    bool wasPlaying = false;
    if (!stopForJump(wasPlaying))
        return;
    // A reader that must be reopened is moved to the end of the take before the step is applied.
    if (!testForReplay()) {
        reopen();
        current.SeekTakeEnd();
    }
    navigate(seconds < 0 ? current.Back(-seconds) : current.Forward(seconds), failure, true);
    if (wasPlaying)
        play();
}

bool CSndEditView::readyToNavigate()
{
    if (!fileLoaded)
        return false;
    // A file left open for writing is opened again for reading first.
    if (!testForReplay())
        reopen();
    return true;
}

void CSndEditView::rewind()
{
    stepBy(-prefs.leftPedalStepSeconds, "Error rewinding!");
}

void CSndEditView::fastForward()
{
    stepBy(prefs.rightPedalStepSeconds, "Error forwarding!");
}

void CSndEditView::forward()
{
    if (!readyToNavigate())
        return;
    navigate(current.LongForward(), "Error forwarding file!", false);
}

void CSndEditView::nudgeBack()
{
    if (!readyToNavigate())
        return;
    navigate(current.ShortBack(), "Error nudging back!", false);
}

void CSndEditView::nudgeForward()
{
    if (!readyToNavigate())
        return;
    navigate(current.ShortForward(), "Error nudging forward!", false);
}

void CSndEditView::beginning()
{
    bool wasPlaying = false;
    if (!stopForJump(wasPlaying) || !readyToNavigate())
        return;
    // One second past either end of the slider's range asks the reader for the first or the last
    // position.
    navigate(current.SeekTime(slider.minimum - 1.0), "Error rewinding file!", true);
    if (wasPlaying)
        play();
}

void CSndEditView::end()
{
    bool wasPlaying = false;
    if (!stopForJump(wasPlaying) || !readyToNavigate())
        return;
    navigate(current.SeekTime(slider.maximum + 1.0), "Error forwarding file!", false);
    // Without zoom the jump marks the end of the file and does not play again. With zoom, playback
    // goes on if it was running.
    if (!zoom) {
        endOfFile = true;
        refreshStatus();
    } else if (wasPlaying) {
        play();
    }
}

void CSndEditView::takeStart()
{
    if (!readyToNavigate())
        return;
    navigate(current.SeekTakeStart(), "Error rewinding to last take!", false);
}

void CSndEditView::takeEnd()
{
    if (!readyToNavigate())
        return;
    navigate(current.SeekTakeEnd(), "Error forwarding to last take!", false);
}

// ---- Slider and zoom --------------------------------------------------------------------

void CSndEditView::sliderGrab()
{
    if (shared.playing.load()) {
        stopPlayback();
        // Playback stopped by grabbing the slider starts again when the slider is released.
        resumeAfterDrag = true;
    }
}

void CSndEditView::sliderMove(int32_t seconds)
{
    // Dragging only shows the time; the reader moves on release.
    shownTime = timeTextTenths(seconds);
    port.showTime(shownTime);
}

void CSndEditView::sliderRelease(int32_t seconds)
{
    if (!readyToNavigate())
        return;
    navigate(current.SeekTime(seconds), "Error forwarding file!", true);
    if (resumeAfterDrag) {
        resumeAfterDrag = false;
        play();
    }
}

void CSndEditView::setZoom(bool on)
{
    zoom = on;
    port.showZoom(on);
    refreshSlider();
}

// ---- Monitor, speed, voice boost ------------------------------------------------------------

void CSndEditView::setMonitorMode(int mode)
{
    // A pending monitor start is cancelled whenever the mode changes.
    port.killTimer(ViewTimer::MonitorStart);
    if (mode == 0) {
        if (shared.playing.load())
            stopPlayback();
        shared.monitorMode.store(0);
        port.showTime(timeTextTenths(0));
        shownTime.clear();
    } else if (mode == 1) {
        if (shared.playing.load())
            stopPlayback();
        shared.monitorMode.store(1);
        if (zoom)
            setZoom(false);
        if (fileLoaded)
            reopen();
        if (recording) {
            const double lag = shared.monitorLag.load();
            // Until lag seconds have been recorded, a one-second timer is started instead;
            // monitorStart then plays from at least 0.001 s.
            if (shared.recordingTime.load() < lag)
                port.startTimer(ViewTimer::MonitorStart, 1000);
            else
                play(shared.recordingTime.load() - lag);
        }
    } else {
        shared.monitorMode.store(2);
        if (shared.playing.load())
            stopPlayback();
        if (fileLoaded)
            reopen();
    }
    port.showMonitorMode(shared.monitorMode.load());
}

void CSndEditView::monitorStart()
{
    port.killTimer(ViewTimer::MonitorStart);
    if (recording && shared.monitorMode.load() == 1)
        play(std::max(shared.recordingTime.load() - shared.monitorLag.load(), 0.001));
}

void CSndEditView::setSpeed(int newSpeed)
{
    // A speed outside 0 to 2 is taken as 0.
    speed = newSpeed < 0 || newSpeed > 2 ? 0 : newSpeed;
    CVoiceBoost settings = voiceBoost.load();
    settings.speedMode = speed;
    settings.enabled = playbackVoiceBoost;
    voiceBoost.store(settings);
    // The processing stage is used only when the speed is changed or voice boost is on.
    current.SetPlaybackProcessing(speed != 0 || playbackVoiceBoost);
    port.showSpeed(speed);
}

void CSndEditView::setPlaybackVoiceBoost(bool on)
{
    playbackVoiceBoost = on;
    // setSpeed stores the boost setting together with the speed.
    setSpeed(speed);
    port.showVoiceBoost(on);
}

void CSndEditView::setSpeakers(bool on)
{
    if (on == speakers)
        return;
    const bool wasPlaying = shared.playing.load();
    // Playback stops with its readback kept; a readback note is closed here only when the speakers
    // are turned off.
    stopPlayback(true);
    if (!on && readbackActive && recording && shared.monitorMode.load() == 2) {
        StandardNotes::readbackStopped(primary, static_cast<uint32_t>(shared.recordingTimeMs.load()));
        showNotesList();
        readbackActive = false;
    }
    speakers = on;
    // Swaps the stored playback and speaker device names, so each change of setting moves playback
    // to the other device.
    std::swap(prefs.playbackDeviceName, prefs.speakerDeviceName);
    mixer.buildLists();
    const int device = mixer.GetSoundOutIDFromName(prefs.playbackDeviceName);
    // When the named device is not found, the reader keeps its current playback device.
    if (device >= 0)
        current.SetPlaybackDevice(mixer.playbackDeviceNumber(device));
    if (wasPlaying)
        play();
}

// ---- The one-second timer --------------------------------------------------------------------

void CSndEditView::housekeeping()
{
    if (shared.stopping.load() || starting)
        return;
    // While playing, except in monitor mode 1, the current note follows the playback position.
    if (shared.playing.load() && shared.monitorMode.load() != 1 && primary.count() > 0) {
        const int line = primary.noteAtOrBefore(static_cast<int32_t>(current.GetCurrentTime()));
        if (line >= 0 && line != primary.current()) {
            primary.setCurrent(line);
            port.showCurrentNote(line);
        }
    }
    if (recording && !shared.playing.load() && !zoom) {
        // While recording and not playing, the slider spans the whole recording so far.
        slider = wholeFileRange(shared.recordingTime.load());
        port.showSlider(slider.minimum, slider.maximum, slider.maximum);
    }
    if (recording) {
        const int64_t now = static_cast<int64_t>(shared.recordingTime.load());
        const LevelNotices::Warning warning = levelNotices.warning(levelWatch.lowLevelSince(), now);
        if (warning == LevelNotices::Warning::Raise) {
            shownStatus = lowLevelRaisedText();
            port.showStatus(shownStatus);
        } else if (warning == LevelNotices::Warning::Withdraw) {
            // The withdrawn notice is given the seconds left before the take's maximum length.
            shownStatus = lowLevelWithdrawnText(shared.maximumSeconds.load() - now);
            port.showStatus(shownStatus);
        }
        if (prefs.lowLevelNotes) {
            const int64_t quietSince = levelWatch.quietSince();
            const LevelNotices::Note note = levelNotices.note(quietSince, now);
            if (note == LevelNotices::Note::LowAudioLevel)
                StandardNotes::lowLevel(primary, static_cast<uint32_t>(quietSince * 1000));
            else if (note == LevelNotices::Note::NormalAudioLevel)
                StandardNotes::normalLevel(primary, static_cast<uint32_t>(now * 1000));
            if (note != LevelNotices::Note::None)
                showNotesList();
        }
    } else {
        // The meters are set to their minimum whenever no take is recording.
        port.showLevels(kMeterMinimum, kMeterMinimum);
    }
}
