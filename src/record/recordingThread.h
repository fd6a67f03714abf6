#pragma once
// The recording thread: while run is set it services every started element of the
// recording array, then sleeps the record sleep period (10 ms by default). A service
// error stops the servicing: the thread sets the cause flags, then "stop wanted", and
// clears its own run request; the user-interface thread's tick sees "stop wanted" and
// posts the stop to the view.
//
// Flags: every flag of RecordingStopFlags is written by the recording thread only
// (Clear() runs on the main thread while the thread is parked, which is the handshake's
// guarantee that the worker is not writing). "stop wanted" is stored last with release
// order, so a reader that sees it (acquire) also sees the causes.

#include "platform/workerThread.h"
#include "record/recordArray.h"

#include <atomic>
#include <chrono>

struct RecordingStopFlags {
    std::atomic<bool> writeFailure{false}; // any service error ("error flag")
    std::atomic<bool> diskFull{false};     // the error was 6 (write, flush or disk update)
    std::atomic<bool> droppedSamples{false}; // the error was 13 (capture overrun)
    std::atomic<int> error{0};             // the service error itself
    std::atomic<bool> stopWanted{false};   // set after the causes

    void Clear();
};

class CRecordingThread {
public:
    static constexpr std::chrono::milliseconds kDefaultSleep{10};

    /// `array` outlives the thread; the thread attaches itself to it, so that the
    /// array's list changes only while the thread is parked. `stepper` (when given)
    /// outlives it too and runs the passes on its owner's clock instead of a thread.
    explicit CRecordingThread(CRecordArray& array, std::chrono::milliseconds sleep = kDefaultSleep,
                              WorkerPollLimits limits = WorkerPollLimits(), WorkerStepper* stepper = nullptr);
    ~CRecordingThread();

    /// Creates the thread, parked.
    bool Start() { return worker.start(); }
    WorkerResult Pause() { return worker.pause(); }
    WorkerResult Resume() { return worker.resume(); }
    /// Ends the thread; ExitCode() is then -1 when a write failure or a full disk was
    /// flagged, else 0.
    WorkerResult Stop() { return worker.stop(); }
    int ExitCode() const { return worker.exitCode(); }
    void SetSleep(std::chrono::milliseconds sleep) { worker.setPeriod(sleep); }
    bool IsRunning() const { return worker.isRunning() && !stopped.load(std::memory_order_acquire); }
    /// No pass runs nor will one start until Resume: parked, never started or ended.
    /// Any thread; meaningful to the owner, who alone resumes the thread.
    bool IsParked() const { return !worker.isAlive() || worker.isParked(); }

    const RecordingStopFlags& Flags() const { return flags; }
    /// Clears the flags and re-enables servicing; main thread, while paused.
    void ClearFlags();

private:
    void pass();

    CRecordArray& array;
    RecordingStopFlags flags;
    std::atomic<bool> stopped{false}; // servicing ended by an error until ClearFlags
    WorkerThread worker;
};
