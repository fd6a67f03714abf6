#pragma once
// A worker thread with the run / parked / alive / quit handshake of the transport
// threads. While run is set the thread calls its pass, then sleeps its period; with run
// clear it only sleeps and reports itself parked. The owner pauses it (clear run, wait
// for parked), resumes it (set run, wait until parked clears) and stops it (set quit,
// wait until alive clears). A wait that runs out is reported to the caller as a fatal
// hardware error; ending the process is the caller's decision, not this class's.
//
// Flags: run and quit are written by the owner only, parked and alive by the worker
// only (release stores, acquire loads).
//
// Stepped mode: given a WorkerStepper, the worker gets no thread of its own; the
// stepper's owner runs the due passes on its own thread as its clock moves, so a
// session or a test gives the same result on every run. The handshakes then answer at
// once, since no pass can be under way while the owner is in one.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <thread>
#include <vector>

class SteadyClock;
class WorkerThread;

/// Outcome of a handshake.
enum class WorkerResult {
    Ok,
    FatalHardwareError, // the worker did not answer within the poll limit
};

/// Polls of each handshake and their spacing.
struct WorkerPollLimits {
    std::chrono::milliseconds pausePoll{10};
    int pausePolls = 1000;
    std::chrono::milliseconds resumePoll{10};
    int resumePolls = 100;
    std::chrono::milliseconds stopPoll{10};
    int stopPolls = 1000;
};

/// Runs the passes of stepped workers on the caller's thread. Single-threaded: the
/// stepper and its workers are used from one thread only.
class WorkerStepper {
public:
    /// `clock` outlives the stepper and decides when each pass is due.
    explicit WorkerStepper(const SteadyClock& clock) : clock(clock) {}
    /// Runs every started, running worker whose period has elapsed, in the order the
    /// workers were started, as often as each is due; stops early once a pass of an
    /// earlier worker stopped a later one.
    void runDue();

private:
    friend class WorkerThread;
    void add(WorkerThread* worker);
    void remove(WorkerThread* worker);

    const SteadyClock& clock;
    std::vector<WorkerThread*> workers;
};

class WorkerThread {
public:
    /// `pass` runs on the worker thread once per period while run is set; `exitCode`
    /// (may be empty) gives the thread's result when it ends. With a `stepper` (which
    /// outlives the worker) the passes run in the stepper's owner instead.
    WorkerThread(std::function<void()> pass, std::chrono::milliseconds period,
                 WorkerPollLimits limits = WorkerPollLimits(), std::function<int()> exitCode = {},
                 WorkerStepper* stepper = nullptr);
    /// Stops the thread when it is still alive (a stuck worker is detached, not joined).
    ~WorkerThread();
    WorkerThread(const WorkerThread&) = delete;
    WorkerThread& operator=(const WorkerThread&) = delete;

    /// Creates the thread with run clear (it parks at once). False when it runs already.
    bool start();
    /// Clears run and waits until the worker has parked: no pass runs after Ok.
    WorkerResult pause();
    /// Sets run and waits until the worker has left the parked state.
    WorkerResult resume();
    /// Sets quit and waits until the worker has ended (and joins it).
    WorkerResult stop();

    /// The sleep between passes; read by the worker before each sleep.
    void setPeriod(std::chrono::milliseconds period);

    bool isRunning() const { return run.load(std::memory_order_acquire); }
    bool isParked() const { return parked.load(std::memory_order_acquire); }
    bool isAlive() const { return alive.load(std::memory_order_acquire); }
    /// The result of the thread's last run (valid after stop() returned Ok).
    int exitCode() const { return result.load(std::memory_order_acquire); }

private:
    friend class WorkerStepper;
    void loop();
    void finish();
    bool stepped() const { return stepper != nullptr; }
    template <typename Done>
    bool waitFor(Done done, std::chrono::milliseconds poll, int polls) const;

    std::function<void()> pass;
    std::function<int()> exitCodeOf;
    WorkerPollLimits limits;
    std::atomic<int64_t> periodMs;
    std::atomic<bool> run{false};
    std::atomic<bool> quit{false};
    std::atomic<bool> parked{false};
    std::atomic<bool> alive{false};
    std::atomic<int> result{0};
    std::thread thread;
    WorkerStepper* stepper = nullptr;
    int64_t nextDueMs = 0; // stepped mode: when the next pass is due
};
