#include "platform/workerThread.h"

WorkerThread::WorkerThread(std::function<void()> pass, std::chrono::milliseconds period,
                           WorkerPollLimits limits, std::function<int()> exitCode)
    : pass(std::move(pass)), exitCodeOf(std::move(exitCode)), limits(limits), periodMs(period.count())
{
}

WorkerThread::~WorkerThread()
{
    if (!thread.joinable()) return;
    if (stop() != WorkerResult::Ok) thread.detach(); // a stuck worker cannot be joined
}

bool WorkerThread::start()
{
    if (thread.joinable()) return false;
    run.store(false, std::memory_order_release);
    quit.store(false, std::memory_order_release);
    parked.store(false, std::memory_order_release);
    alive.store(true, std::memory_order_release);
    thread = std::thread([this] { loop(); });
    return true;
}

void WorkerThread::loop()
{
    while (!quit.load(std::memory_order_acquire)) {
        if (run.load(std::memory_order_acquire)) {
            parked.store(false, std::memory_order_release);
            pass();
        } else {
            parked.store(true, std::memory_order_release);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(periodMs.load(std::memory_order_relaxed)));
    }
    result.store(exitCodeOf ? exitCodeOf() : 0, std::memory_order_release);
    alive.store(false, std::memory_order_release);
}

template <typename Done>
bool WorkerThread::waitFor(Done done, std::chrono::milliseconds poll, int polls) const
{
    for (int i = 0; i <= polls; ++i) {
        if (done()) return true;
        if (i < polls) std::this_thread::sleep_for(poll);
    }
    return false;
}

WorkerResult WorkerThread::pause()
{
    run.store(false, std::memory_order_release);
    if (!thread.joinable()) return WorkerResult::Ok;
    return waitFor([this] { return isParked() || !isAlive(); }, limits.pausePoll, limits.pausePolls)
               ? WorkerResult::Ok
               : WorkerResult::FatalHardwareError;
}

WorkerResult WorkerThread::resume()
{
    run.store(true, std::memory_order_release);
    if (!thread.joinable()) return WorkerResult::Ok;
    return waitFor([this] { return !isParked() || !isAlive(); }, limits.resumePoll, limits.resumePolls)
               ? WorkerResult::Ok
               : WorkerResult::FatalHardwareError;
}

WorkerResult WorkerThread::stop()
{
    if (!thread.joinable()) return WorkerResult::Ok;
    quit.store(true, std::memory_order_release);
    if (!waitFor([this] { return !isAlive(); }, limits.stopPoll, limits.stopPolls))
        return WorkerResult::FatalHardwareError;
    thread.join();
    run.store(false, std::memory_order_release);
    return WorkerResult::Ok;
}

void WorkerThread::setPeriod(std::chrono::milliseconds period)
{
    periodMs.store(period.count(), std::memory_order_relaxed);
}
