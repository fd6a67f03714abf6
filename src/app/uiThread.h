#pragma once
// The user-interface thread (CMarivoltUIThread): every 20 ms it watches the recording
// (time, limits, devices, input level), follows the playback (display time, end,
// devices) and polls the foot pedal, and reports only by posting messages to the view.
// It reads only published atomics of the recording objects, never their streams.
//
// The main thread sets the limits, the pedal settings and the shared flags; it changes
// the limits and pedal settings only while the matching flag is clear and a pass has
// been acknowledged since (waitForPass).

#include "app/levelWatch.h"
#include "app/pedalDispatch.h"
#include "app/recordingLimits.h"
#include "app/transportShared.h"
#include "app/viewPort.h"
#include "platform/workerThread.h"

#include <chrono>

class SoundSystem;
struct RecordingStopFlags;

class CMarivoltUIThread {
public:
    static constexpr std::chrono::milliseconds kPeriod{20};

    /// Everything outlives the thread. `stepper` (may be null) runs it without a thread.
    CMarivoltUIThread(TransportShared& shared, const RecordingStopFlags& recordingFlags, LevelWatch& levels,
                      SoundSystem& sound, ViewPort& port, WorkerStepper* stepper);

    bool start();
    /// Ends the loop; a thread that does not end is a fatal result.
    WorkerResult stop();
    /// Main thread: returns once a whole pass has run after the call (at once when the
    /// thread is stepped or not running); false when none came within a second.
    bool waitForPass();

    /// Main thread, while the recording flag is clear.
    void setLimits(const RecordingLimits& limits) { recordingLimits = limits; }
    /// Main thread, while the pedal flag is clear.
    void setPedal(PedalSource* source, const PedalSettings& settings);
    /// The time of the last quick note the pedal asked for, in seconds. Any thread.
    double quickNoteTime() const { return quickNoteSeconds.load(std::memory_order_acquire); }

    /// One pass (public for the tests).
    void pass();

private:
    bool devicesChanged();
    bool recordingTick();
    bool playbackTick();
    void pedalPoll();
    void postStop();

    TransportShared& shared;
    const RecordingStopFlags& recordingFlags;
    LevelWatch& levels;
    SoundSystem& sound;
    ViewPort& port;
    bool stepped;
    RecordingLimits recordingLimits{RecordingFormat{}};
    PedalSource* pedal = nullptr;
    PedalSettings pedalSettings;
    PedalDispatch pedalDispatch;
    std::atomic<double> quickNoteSeconds{0.0};
    bool devicesCounted = false; // this pass's device count was taken (the thread's own)
    bool devicesDiffer = false;
    WorkerThread worker;
};
