// The core with its three threads running for real on virtual cards in real time: a
// take, playback beside it, a stop and a second take. What the stepped sessions cannot
// show: the threads' handshakes and shared values under a real scheduler (this suite
// also runs under ThreadSanitizer).
#include "app/sessionPort.h"
#include "app/sndEditView.h"
#include "platform/virtualSoundSystem.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

struct RealCore {
    explicit RealCore(const TempDir& dir)
    {
        std::vector<VirtualCardDescription> cards;
        std::string error;
        EXPECT_TRUE(parseVirtualCards(R"({"cards": [{"name": "Desk", "default": true, "removable": true,
            "capture": {"source": "tone", "frequency": 440, "level": 0.25}, "playback": {"sink": "none"}}]})",
                                      "", &cards, &error))
            << error;
        sound = std::make_unique<VirtualSoundSystem>(std::move(cards), clock);
        port = std::make_unique<SessionPort>(out, clock);
        ViewEnvironment environment{*sound, *port, nullptr, dir.file("prefs/Tessark_53.prefs"), dir.path().string(),
                                    nullptr, {}};
        view = std::make_unique<CSndEditView>(environment);
    }

    /// Runs the main thread's messages and timers for `ms` of real time.
    void run(int64_t ms)
    {
        const int64_t end = clock.nowMs() + ms;
        while (clock.nowMs() < end) {
            port->pump(*view);
            port->waitForWork(std::min(end, clock.nowMs() + 5));
        }
        port->pump(*view);
    }

    SystemSteadyClock clock;
    std::ostringstream out;
    std::unique_ptr<VirtualSoundSystem> sound;
    std::unique_ptr<SessionPort> port;
    std::unique_ptr<CSndEditView> view;
};

} // namespace

TEST(ViewThreads, RecordPlayAndStopWithRealThreads)
{
    TempDir dir;
    RealCore core(dir);
    ASSERT_TRUE(core.view->startUp(""));
    core.port->queueNewRecording({"Threads", 1});
    core.view->newRecording();
    core.view->record();
    core.run(800);
    ASSERT_TRUE(core.view->state().recording);
    // Readback of what is recorded, while the take goes on.
    core.view->setMonitorMode(2);
    core.view->play(0.1);
    core.run(300);
    core.view->stopPlayback();
    core.port->queueAnswer("yes");
    core.view->stop();
    core.run(100);
    const ViewState first = core.view->state();
    EXPECT_FALSE(first.recording);
    EXPECT_GT(first.duration, 0.8);
    EXPECT_LT(first.duration, 30.0); // what the card captured meanwhile, however slow the machine

    core.view->record();
    core.run(400);
    core.port->queueAnswer("yes");
    core.view->stop();
    core.run(50);
    const ViewState second = core.view->state();
    EXPECT_GT(second.duration, first.duration + 0.3);
    EXPECT_NEAR(second.takeStart, first.duration, 0.05);
    core.view->shutDown();
    EXPECT_EQ(core.out.str().find("message:"), std::string::npos) << core.out.str();
}

TEST(ViewThreads, PullingTheCardStopsTheTakeWithItsMessage)
{
    TempDir dir;
    RealCore core(dir);
    ASSERT_TRUE(core.view->startUp(""));
    core.port->queueNewRecording({"Unplugged", 2});
    core.view->newRecording();
    core.view->record();
    core.run(300);
    core.sound->unplug("Desk");
    core.run(300);
    EXPECT_FALSE(core.view->state().recording);
    EXPECT_NE(core.out.str().find("A SoundCard error has occurred."), std::string::npos) << core.out.str();
    core.view->shutDown();
}
