// tessark devices on virtual cards: the lists as the application numbers them.

#include "cliTestSupport.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

// The expected listing comes from a golden file. The built program, given the same cards file,
// must print exactly what the in-process run printed.
TEST(DevicesCommand, ListsRecordingThenPlaybackDevicesByTheirNumbers)
{
    TempDir dir;
    const std::string cards = dir.file("cards.json");
    // The cards cover a caps_fail card, removable cards, one that is not plugged in, and cards
    // with only capture or only playback. The golden file fixes how each of them shows.
    std::ofstream(cards) << R"({"cards": [
        {"name": "Internal Audio", "capture": {"source": "silence"}, "playback": {"sink": "none"}},
        {"name": "Broken", "caps_fail": true, "capture": {"source": "silence"}},
        {"name": "USB Headset", "removable": true, "capture": {"source": "tone"}},
        {"name": "Unplugged", "removable": true, "plugged": false, "capture": {"source": "silence"}},
        {"name": "HDMI", "playback": {"sink": "none"}}]})";
    const CliResult inProcess = runCli({"--virtual-cards", cards, "devices"});
    EXPECT_EQ(inProcess.err, "");
    EXPECT_EQ(inProcess.code, 0);
    EXPECT_EQ(inProcess.out, golden("devices-virtual-cards.txt"));
    // runProgram captures the program's streams in files under dir.
    const CliResult program = runProgram({"--virtual-cards", cards, "devices"}, dir.path().string());
    EXPECT_EQ(program.code, 0);
    EXPECT_EQ(program.out, inProcess.out);
}

TEST(DevicesCommand, AnUnreadableCardsFileFails)
{
    TempDir dir;
    const std::string cards = dir.file("cards.json");
    // The unknown key colour must make the file unreadable.
    std::ofstream(cards) << R"({"cards": [{"name": "A", "colour": "red"}]})";
    const CliResult bad = runCli({"--virtual-cards", cards, "devices"});
    EXPECT_EQ(bad.code, 1);
    // rfind with start 0 returns 0 only when err begins with the program name and the file path.
    EXPECT_EQ(bad.err.rfind("tessark: " + cards + ": ", 0), 0u) << bad.err;
    EXPECT_EQ(bad.out, "");
    // A cards file that does not exist fails with the same exit code.
    EXPECT_EQ(runCli({"--virtual-cards", dir.file("missing.json"), "devices"}).code, 1);
}

} // namespace
