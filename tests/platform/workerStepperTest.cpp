// Stepped workers: passes run only when the owner's clock makes them due, in the order
// the workers started, and the handshakes answer at once.

#include "audioTranslate/soundSystem.h"
#include "platform/workerThread.h"

#include <gtest/gtest.h>

#include <string>

using namespace std::chrono_literals;

TEST(WorkerStepper, PassesFollowTheClockAndTheHandshake)
{
    SteppedClock clock(1000);
    WorkerStepper stepper(clock);
    std::string trace;
    WorkerThread fast([&] { trace += 'f'; }, 10ms, WorkerPollLimits(), [] { return 7; }, &stepper);
    WorkerThread slow([&] { trace += 's'; }, 20ms, WorkerPollLimits(), {}, &stepper);
    ASSERT_TRUE(fast.start());
    ASSERT_TRUE(slow.start());
    EXPECT_FALSE(fast.start());
    EXPECT_TRUE(fast.isParked());

    stepper.runDue();
    EXPECT_EQ(trace, ""); // started parked

    ASSERT_EQ(fast.resume(), WorkerResult::Ok);
    ASSERT_EQ(slow.resume(), WorkerResult::Ok);
    EXPECT_FALSE(fast.isParked());
    stepper.runDue();
    EXPECT_EQ(trace, "fs");
    clock.advance(10);
    stepper.runDue();
    EXPECT_EQ(trace, "fsf");
    clock.advance(10);
    stepper.runDue();
    EXPECT_EQ(trace, "fsffs");
    clock.advance(30); // a late step runs every pass owed
    stepper.runDue();
    EXPECT_EQ(trace, "fsffsfffs");

    ASSERT_EQ(fast.pause(), WorkerResult::Ok);
    EXPECT_TRUE(fast.isParked());
    clock.advance(100);
    stepper.runDue();
    EXPECT_EQ(trace, "fsffsfffssssss");
    ASSERT_EQ(fast.resume(), WorkerResult::Ok); // a parked worker owes nothing
    stepper.runDue();
    EXPECT_EQ(trace, "fsffsfffssssssf");

    ASSERT_EQ(fast.stop(), WorkerResult::Ok);
    EXPECT_FALSE(fast.isAlive());
    EXPECT_EQ(fast.exitCode(), 7);
    clock.advance(10);
    stepper.runDue();
    EXPECT_EQ(trace, "fsffsfffssssssfs"); // the other goes on alone
}

TEST(WorkerStepper, APassMayStopAnotherWorker)
{
    SteppedClock clock;
    WorkerStepper stepper(clock);
    int laterPasses = 0;
    WorkerThread later([&] { ++laterPasses; }, 10ms, WorkerPollLimits(), {}, &stepper);
    WorkerThread first([&] { later.stop(); }, 10ms, WorkerPollLimits(), {}, &stepper);
    ASSERT_TRUE(first.start());
    ASSERT_TRUE(later.start());
    first.resume();
    later.resume();
    stepper.runDue();
    EXPECT_EQ(laterPasses, 0);
    EXPECT_FALSE(later.isAlive());
}
