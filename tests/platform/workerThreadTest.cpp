// The worker handshake: passes run only between resume and pause, stop ends the thread
// with its exit code, and a worker that does not answer is a fatal result, not a hang.

#include "platform/workerThread.h"

#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>

using namespace std::chrono_literals;

TEST(WorkerThread, PassesRunOnlyWhileResumed)
{
    std::atomic<int> passes{0};
    WorkerThread worker([&] { passes.fetch_add(1); }, 1ms, WorkerPollLimits(), [] { return -1; });
    ASSERT_TRUE(worker.start());
    EXPECT_FALSE(worker.start());
    ASSERT_EQ(worker.pause(), WorkerResult::Ok); // parks without ever running a pass
    EXPECT_EQ(passes.load(), 0);
    EXPECT_TRUE(worker.isParked());

    ASSERT_EQ(worker.resume(), WorkerResult::Ok);
    EXPECT_FALSE(worker.isParked());
    ASSERT_TRUE(waitUntil([&] { return passes.load() >= 3; }));
    ASSERT_EQ(worker.pause(), WorkerResult::Ok);
    const int afterPause = passes.load();
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(passes.load(), afterPause); // parked means no pass runs

    ASSERT_EQ(worker.stop(), WorkerResult::Ok);
    EXPECT_FALSE(worker.isAlive());
    EXPECT_EQ(worker.exitCode(), -1);
    EXPECT_EQ(worker.stop(), WorkerResult::Ok); // stopping again is harmless
}

TEST(WorkerThread, AWorkerThatDoesNotAnswerIsAFatalResult)
{
    std::atomic<bool> release{false};
    std::atomic<bool> inPass{false};
    WorkerPollLimits quick;
    quick.pausePoll = quick.stopPoll = quick.resumePoll = 1ms;
    quick.pausePolls = quick.stopPolls = quick.resumePolls = 5;
    WorkerThread worker(
        [&] {
            inPass.store(true);
            waitUntil([&] { return release.load(); });
        },
        1ms, quick);
    ASSERT_TRUE(worker.start());
    ASSERT_EQ(worker.resume(), WorkerResult::Ok);
    ASSERT_TRUE(waitUntil([&] { return inPass.load(); }));
    EXPECT_EQ(worker.pause(), WorkerResult::FatalHardwareError);
    EXPECT_EQ(worker.stop(), WorkerResult::FatalHardwareError);
    release.store(true); // once it answers, the owner may stop it for good
    ASSERT_TRUE(waitUntil([&] { return !worker.isAlive(); }));
    EXPECT_EQ(worker.stop(), WorkerResult::Ok);
}
