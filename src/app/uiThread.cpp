/*
 * Runs one worker pass every period that samples the shared atomics and the recording objects'
 * published values, and reports to the view only by posting messages. A pass runs the recording
 * tick, the playback tick and the pedal poll in that order, each gated by its own main-thread
 * flag, then bumps uiPasses, which waitForPass counts. The device count is taken at most once per
 * pass and shared by both ticks, and stopPosted keeps the recording stop from being posted twice.
 */
#include "app/uiThread.h"

#include "audioTranslate/soundSystem.h"
#include "record/audioObjectRecord.h"
#include "record/recordingThread.h"

#include <cmath>
#include <thread>

namespace {

/// The element's latest level as a 16-bit value, whatever its capture width.
int level16(const CAudioObjectRecord& element, int channel)
{
    // Scales by capture width: an 8-bit level of 100 becomes 25,600, a 3-byte level is shifted
    // right by 8 so 0x123456 becomes 0x1234, and a 2-byte level passes unchanged.
    const int level = element.GetLevel(channel);
    const int width = element.GetCaptureSampleWidth();
    if (width == 1)
        return level * 256;
    return width > 2 ? level >> (8 * (width - 2)) : level;
}

} // namespace

// A non-null stepper marks the thread as stepped, which makes waitForPass return at once and keeps
// the pedal poll from sleeping.
CMarivoltUIThread::CMarivoltUIThread(TransportShared& shared, const RecordingStopFlags& recordingFlags,
                                     LevelWatch& levels, SoundSystem& sound, ViewPort& port,
                                     WorkerStepper* stepper)
    : shared(shared), recordingFlags(recordingFlags), levels(levels), sound(sound), port(port),
      stepped(stepper != nullptr), worker([this] { pass(); }, kPeriod, WorkerPollLimits(), {}, stepper)
{
}

bool CMarivoltUIThread::start()
{
    if (!worker.start())
        return false;
    return worker.resume() == WorkerResult::Ok;
}

WorkerResult CMarivoltUIThread::stop()
{
    return worker.stop();
}

bool CMarivoltUIThread::waitForPass()
{
    if (stepped || !worker.isAlive())
        return true;
    // Two finished passes: the second began after the caller's change.
    const uint64_t seen = shared.uiPasses.load(std::memory_order_acquire);
    // Polls once a millisecond up to 1000 times, which is the one-second limit; with seen = 7 it
    // waits for uiPasses to reach 9, because pass 8 may have begun before the caller's change.
    for (int poll = 0; poll < 1000; ++poll) {
        if (shared.uiPasses.load(std::memory_order_acquire) >= seen + 2)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

void CMarivoltUIThread::setPedal(PedalSource* source, const PedalSettings& settings)
{
    pedal = source;
    pedalSettings = settings;
}

void CMarivoltUIThread::pass()
{
    // Reset at the start of each pass so devicesChanged asks the system afresh once per pass.
    devicesCounted = false;
    bool serviced = false;
    if (shared.uiRecording.load(std::memory_order_acquire))
        serviced = recordingTick() || serviced;
    if (shared.uiPlayback.load(std::memory_order_acquire))
        serviced = playbackTick() || serviced;
    if (shared.uiPedal.load(std::memory_order_acquire))
        pedalPoll();
    // UpdateMeBaby goes out once per pass whenever a tick reports it ran, whatever the pedal did.
    if (serviced)
        port.post(ViewMessage::UpdateMeBaby);
    shared.uiPasses.fetch_add(1, std::memory_order_acq_rel);
}

bool CMarivoltUIThread::devicesChanged()
{
    // Once a sound-card error is flagged it reports no change, so the stop that error caused is
    // not posted again.
    if (shared.soundCardError.load(std::memory_order_acquire))
        return false;
    // Counting the cards asks the system; both ticks of a pass share one count.
    if (!devicesCounted) {
        devicesCounted = true;
        devicesDiffer =
            sound.deviceCount(kSoundCapture) != shared.notedInputDevices.load(std::memory_order_acquire) ||
            sound.deviceCount(kSoundPlayback) != shared.notedOutputDevices.load(std::memory_order_acquire);
    }
    return devicesDiffer;
}

void CMarivoltUIThread::postStop()
{
    // The causes are stored before; the view reads them once the message arrives.
    shared.stopPosted.store(true, std::memory_order_release);
    port.post(ViewMessage::StopRecording);
}

bool CMarivoltUIThread::recordingTick()
{
    // Nothing more is watched after the stop is posted; returning false leaves the per-pass update
    // unposted unless the playback tick ran.
    if (shared.stopPosted.load(std::memory_order_acquire))
        return false;
    if (devicesChanged()) {
        shared.soundCardError.store(true, std::memory_order_release);
        postStop();
        return true;
    }
    // A stop wanted by the recording side is posted like the others, but with no cause stored.
    if (recordingFlags.stopWanted.load(std::memory_order_acquire)) {
        postStop();
        return true;
    }
    const CAudioObjectRecord* first = shared.firstElement.load(std::memory_order_acquire);
    const double seconds = first ? first->RecordedSeconds() : 0.0;
    shared.recordingTime.store(seconds, std::memory_order_release);
    shared.recordingTimeMs.store(std::llround(seconds * 1000.0), std::memory_order_release);
    // While the stop sequence runs, only the time is kept current; limits and meters are skipped.
    if (shared.stopping.load(std::memory_order_acquire))
        return true;

    // Whole seconds left: with maximumSeconds 3600 and 3599.7 s recorded, the cast gives 3599 and
    // remaining is 1, which stops the take when that is within the margin.
    const int64_t remaining = shared.maximumSeconds.load(std::memory_order_acquire) - static_cast<int64_t>(seconds);
    if (recordingLimits.sizeLimitReached(seconds) || remaining <= RecordingLimits::kStopMarginSeconds) {
        shared.sizeLimit.store(true, std::memory_order_release);
        postStop();
        return true;
    }

    if (first) {
        // Mono feeds both meters from channel 0; a recording with more than two channels shows
        // only the first two.
        const int channels = shared.recordedChannels.load(std::memory_order_acquire) >= 2 ? 2 : 1;
        int meters[2] = {kMeterMinimum, kMeterMinimum};
        for (int channel = 0; channel < channels; ++channel)
            meters[channel] = meterValue(level16(*first, channel));
        levels.observe(meters, channels, static_cast<int64_t>(seconds));
        shared.meterLeft.store(meters[0], std::memory_order_release);
        shared.meterRight.store(channels == 2 ? meters[1] : meters[0], std::memory_order_release);
    }
    port.post(ViewMessage::UpdateRecordingUi);
    return true;
}

bool CMarivoltUIThread::playbackTick()
{
    const CAudioObjectRecord* player = shared.player.load(std::memory_order_acquire);
    const bool viewPlaying = shared.playing.load(std::memory_order_acquire);
    double display = shared.playbackDisplayTime.load(std::memory_order_acquire);
    // Only a live player moves the display time; otherwise the stored value is reused for the undo
    // test below.
    if (player && player->IsPlaying()) {
        // Whole seconds of queued audio by integer division: 2 buffers of 250 ms give 500 / 1000 =
        // 0, and 4 buffers of 500 ms give 2.
        const int buffered =
            shared.playbackBufferCount.load(std::memory_order_relaxed) * shared.playbackBufferMs.load(std::memory_order_relaxed) / 1000;
        const double now = player->GetCurrentTime();
        display = now > buffered ? now - buffered : 0.0;
        // In Monitor mode the display trails the recording time by monitorLag instead, or trails
        // the undo limit while an undo is pending.
        if (shared.monitorMode.load(std::memory_order_acquire) == 1) {
            const double effective = shared.undoPending.load(std::memory_order_acquire)
                                         ? shared.undoLimitSeconds.load(std::memory_order_acquire)
                                         : shared.recordingTime.load(std::memory_order_acquire);
            display = effective - shared.monitorLag.load(std::memory_order_acquire);
        }
        display = display < 0 ? 0.0 : std::trunc(display);
        shared.playbackDisplayTime.store(display, std::memory_order_release);
        port.post(ViewMessage::UpdatePlaybackUi);
    }
    bool stopWanted = false;
    if (shared.undoPending.load(std::memory_order_acquire)) {
        const double limit = shared.undoLimitSeconds.load(std::memory_order_acquire);
        // Stops ahead of the undo limit by timerPeriodMs / 500 whole seconds: the default 1000 ms
        // gives 2, so a limit of 30 s stops playback once the display reaches 28.
        stopWanted = limit <= display + shared.timerPeriodMs.load(std::memory_order_relaxed) / 500;
    }
    // StopPlayback is posted on every pass while any of these holds, including when the view is
    // not playing.
    if (devicesChanged() || !viewPlaying || stopWanted)
        port.post(ViewMessage::StopPlayback);
    return true;
}

void CMarivoltUIThread::pedalPoll()
{
    if (!pedal)
        return;
    const PedalEvent event = pedal->poll();
    if (event == PedalEvent::None)
        return;
    PedalTransportState state;
    state.recording = shared.firstElement.load(std::memory_order_acquire) != nullptr;
    state.playing = shared.playing.load(std::memory_order_acquire);
    if (!state.recording && !state.playing) {
        // A playback start under way settles first (it is quick; a second at most).
        for (int wait = 0; wait < 300 && shared.startingPlayback.load(std::memory_order_acquire) && !stepped; ++wait)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        state.playing = shared.playing.load(std::memory_order_acquire);
    }
    state.playEnabled = shared.playEnabled.load(std::memory_order_acquire);
    pedalDispatch.dispatch(event, pedal->virtualKeys(), state, pedalSettings, [this](ViewMessage message) {
        // The quick note's time is stored before the message is posted, so the view can read it
        // through quickNoteTime.
        if (message == ViewMessage::QuickNote)
            quickNoteSeconds.store(shared.recordingTime.load(std::memory_order_acquire), std::memory_order_release);
        port.post(message);
    });
}
