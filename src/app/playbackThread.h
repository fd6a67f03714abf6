#pragma once
// The playback thread: while run is set it pumps the playing object every 10 ms and,
// when the pump reports the end of the file, waits out what the device still holds and
// posts STOP_PLAYBACK once. The main thread pauses it before it stops, closes or reopens
// the object, so the pump never runs on a stream being freed.

#include "app/transportShared.h"
#include "app/viewPort.h"
#include "platform/workerThread.h"

#include <chrono>

class CAudioObjectRecord;

class CPlaybackThread {
public:
    static constexpr std::chrono::milliseconds kPeriod{10};

    /// `player`, `shared` and `port` outlive the thread; `stepper` may be null.
    CPlaybackThread(CAudioObjectRecord& player, TransportShared& shared, ViewPort& port, WorkerStepper* stepper);

    bool start() { return worker.start(); }
    WorkerResult pause() { return worker.pause(); }
    WorkerResult resume() { return worker.resume(); }
    WorkerResult stop() { return worker.stop(); }
    bool isRunning() const { return worker.isRunning(); }

private:
    void pass();

    CAudioObjectRecord& player;
    TransportShared& shared;
    ViewPort& port;
    bool stepped;
    WorkerThread worker;
};
