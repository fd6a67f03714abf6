/*
 * Runs the recording array's service pass on a worker thread and turns the first service error
 * into stop flags that other threads read; the worker's exit code is derived from the
 * write-failure and disk-full flags.
 */
#include "record/recordingThread.h"

#include "audioTranslate/audioErrors.h"

void RecordingStopFlags::Clear()
{
    writeFailure.store(false, std::memory_order_relaxed);
    diskFull.store(false, std::memory_order_relaxed);
    droppedSamples.store(false, std::memory_order_relaxed);
    error.store(0, std::memory_order_relaxed);
    // The release on this last store publishes the relaxed clears made before it.
    stopWanted.store(false, std::memory_order_release);
}

CRecordingThread::CRecordingThread(CRecordArray& array, std::chrono::milliseconds sleep, WorkerPollLimits limits,
                                   WorkerStepper* stepper)
    : array(array), worker(
                        [this] { pass(); }, sleep, limits,
                        [this] {
                            return flags.writeFailure.load(std::memory_order_acquire) ||
                                           flags.diskFull.load(std::memory_order_acquire)
                                       ? -1
                                       : 0;
                        },
                        stepper)
{
    array.AttachThread(this);
}

CRecordingThread::~CRecordingThread()
{
    // The worker is stopped before detaching, so no pass can reach the array once it no longer
    // refers to this thread.
    worker.stop();
    array.AttachThread(nullptr);
}

void CRecordingThread::ClearFlags()
{
    flags.Clear();
    stopped.store(false, std::memory_order_release);
}

void CRecordingThread::pass()
{
    // After an error, every pass returns at once until ClearFlags resets stopped.
    if (stopped.load(std::memory_order_acquire)) return;
    const int err = array.ServiceStarted();
    if (!err) return;
    // Causes first, then the flag the watcher polls, so that it never sees a stop
    // without its cause.
    flags.error.store(err, std::memory_order_relaxed);
    flags.writeFailure.store(true, std::memory_order_relaxed);
    // writeFailure is set for every error; diskFull and droppedSamples are set only for their own
    // codes.
    if (err == QV_FILE_ERROR) flags.diskFull.store(true, std::memory_order_relaxed);
    if (err == QV_DROPPED_SAMPLES) flags.droppedSamples.store(true, std::memory_order_relaxed);
    stopped.store(true, std::memory_order_release);
    flags.stopWanted.store(true, std::memory_order_release);
}
