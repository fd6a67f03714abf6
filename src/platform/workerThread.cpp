/*
 * Implements the worker handshakes and the stepper for stepped workers. In threaded mode start
 * spawns a thread running loop, which calls pass while run is set and otherwise marks itself
 * parked, sleeping periodMs after each round; pause, resume and stop set an owner flag and poll
 * through waitFor until the worker's own flag answers, giving FatalHardwareError when the polls
 * run out. In stepped mode start registers the worker with its stepper, runDue calls pass on the
 * caller's thread once nextDueMs is reached, and the handshakes only set the flags.
 */
#include "platform/workerThread.h"

#include "audioTranslate/soundSystem.h"

#include <algorithm>

void WorkerStepper::add(WorkerThread* worker)
{
    workers.push_back(worker);
}

void WorkerStepper::remove(WorkerThread* worker)
{
    workers.erase(std::remove(workers.begin(), workers.end(), worker), workers.end());
}

void WorkerStepper::runDue()
{
    const int64_t now = clock.nowMs();
    // A pass may stop or start workers: walk a copy and skip those gone meanwhile.
    const std::vector<WorkerThread*> snapshot = workers;
    for (WorkerThread* worker : snapshot) {
        // Overdue passes are caught up in one call: with period 10, nextDueMs 100 and now 125,
        // passes run for 100, 110 and 120, and nextDueMs ends at 130.
        while (std::find(workers.begin(), workers.end(), worker) != workers.end() && worker->isRunning() &&
               worker->nextDueMs <= now) {
            // Advanced before the pass and by at least 1 ms, so a period of 0 cannot keep this
            // loop going forever.
            worker->nextDueMs += std::max<int64_t>(worker->periodMs.load(std::memory_order_relaxed), 1);
            worker->pass();
        }
        // A parked worker's passes are not owed: it starts afresh when resumed.
        if (std::find(workers.begin(), workers.end(), worker) != workers.end() && !worker->isRunning())
            worker->nextDueMs = std::max(worker->nextDueMs, now);
    }
}

WorkerThread::WorkerThread(std::function<void()> pass, std::chrono::milliseconds period,
                           WorkerPollLimits limits, std::function<int()> exitCode, WorkerStepper* stepper)
    : pass(std::move(pass)), exitCodeOf(std::move(exitCode)), limits(limits), periodMs(period.count()),
      stepper(stepper)
{
}

WorkerThread::~WorkerThread()
{
    if (stepped()) {
        if (isAlive()) stop();
        return;
    }
    if (!thread.joinable()) return;
    // A joinable std::thread that is destroyed calls std::terminate, so a worker that did not
    // answer stop is detached instead.
    if (stop() != WorkerResult::Ok) thread.detach(); // a stuck worker cannot be joined
}

bool WorkerThread::start()
{
    if (thread.joinable() || (stepped() && isAlive())) return false;
    run.store(false, std::memory_order_release);
    quit.store(false, std::memory_order_release);
    // No loop exists in stepped mode to report parking, so parked starts true there; a real thread
    // sets it on its first round.
    parked.store(stepped(), std::memory_order_release);
    alive.store(true, std::memory_order_release);
    if (stepped()) {
        nextDueMs = stepper->clock.nowMs();
        stepper->add(this);
        return true;
    }
    thread = std::thread([this] { loop(); });
    return true;
}

void WorkerThread::finish()
{
    // The result is stored before alive clears, so whoever sees alive false through an acquire
    // load also sees the result.
    result.store(exitCodeOf ? exitCodeOf() : 0, std::memory_order_release);
    alive.store(false, std::memory_order_release);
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
        // The sleep follows every round, parked or not, so a handshake is answered only after up
        // to one period; with the default limits resume waits about 1 s (100 polls of 10 ms).
        std::this_thread::sleep_for(std::chrono::milliseconds(periodMs.load(std::memory_order_relaxed)));
    }
    finish();
}

template <typename Done>
bool WorkerThread::waitFor(Done done, std::chrono::milliseconds poll, int polls) const
{
    // Checks done up to polls + 1 times, sleeping between checks but not after the last; polls of
    // 0 checks once.
    for (int i = 0; i <= polls; ++i) {
        if (done()) return true;
        if (i < polls) std::this_thread::sleep_for(poll);
    }
    return false;
}

WorkerResult WorkerThread::pause()
{
    run.store(false, std::memory_order_release);
    if (stepped()) {
        parked.store(isAlive(), std::memory_order_release);
        return WorkerResult::Ok;
    }
    if (!thread.joinable()) return WorkerResult::Ok;
    return waitFor([this] { return isParked() || !isAlive(); }, limits.pausePoll, limits.pausePolls)
               ? WorkerResult::Ok
               : WorkerResult::FatalHardwareError;
}

WorkerResult WorkerThread::resume()
{
    run.store(true, std::memory_order_release);
    if (stepped()) {
        parked.store(false, std::memory_order_release);
        return WorkerResult::Ok;
    }
    if (!thread.joinable()) return WorkerResult::Ok;
    return waitFor([this] { return !isParked() || !isAlive(); }, limits.resumePoll, limits.resumePolls)
               ? WorkerResult::Ok
               : WorkerResult::FatalHardwareError;
}

WorkerResult WorkerThread::stop()
{
    if (stepped()) {
        if (!isAlive()) return WorkerResult::Ok;
        // Removed first, so the membership checks in runDue skip it when this stop comes from
        // another worker's pass.
        stepper->remove(this);
        run.store(false, std::memory_order_release);
        finish();
        return WorkerResult::Ok;
    }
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
