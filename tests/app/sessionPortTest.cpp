// The session's port: one line per change, queued answers and defaults, and timers and
// posted messages delivered on the session's clock.
#include "app/sessionPort.h"
#include "audioTranslate/soundSystem.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

// Logs each delivered message as m<n> and each timer as t<n>, in order, and changes the port from
// inside two handlers.
struct Recorder : ViewEvents {
    std::string trace;
    ViewPort* port = nullptr;
    void handleMessage(ViewMessage m) override
    {
        trace += "m" + std::to_string(static_cast<int>(m)) + " ";
        if (m == ViewMessage::StartPlayback)
            port->post(ViewMessage::StopPlayback); // posted while handling: same pump
    }
    void handleTimer(ViewTimer t) override
    {
        trace += "t" + std::to_string(static_cast<int>(t)) + " ";
        // MonitorStart therefore fires once, while Housekeeping keeps repeating.
        if (t == ViewTimer::MonitorStart)
            port->killTimer(ViewTimer::MonitorStart);
    }
};

} // namespace

TEST(SessionPort, PrintsChangesAndAnswersFromTheScript)
{
    std::ostringstream out;
    SteppedClock clock;
    SessionPort port(out, clock);
    // Only a change prints, so the expected output shows this status once.
    port.showStatus("NO FILE LOADED");
    port.showStatus("NO FILE LOADED");
    port.showEnables({true, false, false});
    port.queueAnswer("no");
    EXPECT_FALSE(port.askYesNo("Tessark Transcriber Confirmation", "Delete this file?"));
    // With no answer queued, the default, yes, is taken; the newline is printed escaped.
    EXPECT_TRUE(port.askYesNo("Tessark Transcriber Confirmation", "Line one\nline two"));
    port.queueAnswer("/tmp/a.wav");
    EXPECT_EQ(port.chooseOpenFile("/tmp", "TKX Files (*.tkx)|*.tkx||"), "/tmp/a.wav");
    EXPECT_EQ(port.chooseFolder("Folder", "/"), std::nullopt);
    EXPECT_EQ(out.str(), "status: NO FILE LOADED\n"
                         "enable: record=1 play=0 stop=0\n"
                         "question: Tessark Transcriber Confirmation | Delete this file? -> no\n"
                         "question: Tessark Transcriber Confirmation | Line one\\nline two -> yes (default)\n"
                         "dialog: Open TKX Files (*.tkx)|*.tkx|| -> /tmp/a.wav\n"
                         "dialog: Folder -> cancel (default)\n");
}

TEST(SessionPort, DeliversMessagesThenDueTimersOnTheClock)
{
    std::ostringstream out;
    SteppedClock clock;
    SessionPort port(out, clock);
    Recorder view;
    view.port = &port;
    port.startTimer(ViewTimer::Housekeeping, 1000);
    port.startTimer(ViewTimer::MonitorStart, 1500);
    port.post(ViewMessage::StartPlayback);
    // The clock has not moved, so no timer runs, but both messages arrive, including the one
    // posted during handling.
    port.pump(view);
    EXPECT_EQ(view.trace, "m5 m4 ");
    // Housekeeping is now due at 1000, 2000 and 3000, and MonitorStart at 1500, so they are
    // delivered in that order.
    clock.advance(3000);
    port.pump(view);
    EXPECT_EQ(view.trace, "m5 m4 t9 t10 t9 t9 ");
}
