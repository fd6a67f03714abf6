// tessark session: the application core driven by scripts on virtual cards with a
// stepped clock. Each script under sessions/ has its expected output under
// golden/session-NAME.txt (the recording folder written as $DIR, file dates as DATE).

#include "cliTestSupport.h"
#include "notes/notesFile.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <ctime>
#include <fstream>
#include <sstream>

namespace {

// The scripts folder sits beside the golden folder.
std::string sessionsDir()
{
    return std::string(TESSARK_CLI_GOLDEN_DIR) + "/../sessions";
}

// Reads the whole file into one string through the stream buffer.
std::string fileText(const std::string& path)
{
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// After each replacement the search resumes past the inserted text. A `to` that contains `from` is
// therefore not replaced again. For example, "$DIR" with "/a$DIR" turns "$DIR" into "/a$DIR".
std::string replaceAll(std::string text, const std::string& from, const std::string& to)
{
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

/// Runs sessions/NAME.txt in a fresh recording folder, named $DIR in the script and in
/// the output.
CliResult runSession(const std::string& name, const TempDir& dir)
{
    // The notes' times of day are the session's own clock, read in UTC.
    setenv("TZ", "UTC", 1);
    // tzset makes the changed TZ take effect for the C time functions in this process, so the note
    // times print in UTC.
    tzset();
    const std::string script = replaceAll(fileText(sessionsDir() + "/" + name + ".txt"), "$DIR", dir.path().string());
    // The script is fed on standard input. The prefs file sits in a subfolder of the fresh
    // recording folder.
    CliResult result = runCli({"--virtual-cards", sessionsDir() + "/cards.json", "session", "--prefs",
                               dir.file("prefs/Tessark_53.prefs"), "--dir", dir.path().string()},
                              script);
    // Only the folder followed by a slash is replaced, so file paths print as $DIR/name and match
    // the golden files wherever the temporary folder is.
    result.out = replaceAll(result.out, dir.path().string() + "/", "$DIR/");
    // The file dates are today's.
    std::istringstream lines(result.out);
    std::string line, out;
    // Every line is rebuilt with a newline at its end, and any line starting with "date: " becomes
    // "date: DATE".
    while (std::getline(lines, line))
        out += (line.rfind("date: ", 0) == 0 ? std::string("date: DATE") : line) + "\n";
    result.out = out;
    return result;
}

} // namespace

class SessionScript : public ::testing::TestWithParam<const char*> {};

TEST_P(SessionScript, PrintsWhatTheGoldenFileHolds)
{
    TempDir dir;
    const CliResult result = runSession(GetParam(), dir);
    EXPECT_EQ(result.code, 0) << result.err;
    EXPECT_EQ(result.out, golden(std::string("session-") + GetParam() + ".txt"));
}

INSTANTIATE_TEST_SUITE_P(Sessions, SessionScript, ::testing::Values("record-play", "notes", "undo-rename", "pedal-unplug", "monitor-readback",
                                                          "markers", "overrun"));

TEST(SessionCommand, AnUnknownCommandNamesItsLine)
{
    TempDir dir;
    const CliResult result = runCli({"--virtual-cards", sessionsDir() + "/cards.json", "session", "--prefs",
                                     dir.file("Tessark_53.prefs"), "--dir", dir.path().string()},
                                    "show\n# a comment\nfly away\n");
    EXPECT_EQ(result.code, 2);
    EXPECT_NE(result.err.find("line 3: unknown command: fly"), std::string::npos) << result.err;
}

// Asking for the stepped clock without --virtual-cards is a usage error.
TEST(SessionCommand, TheSteppedClockNeedsVirtualCards)
{
    const CliResult result = runCli({"session", "--clock", "stepped"}, "quit\n");
    EXPECT_EQ(result.code, 2);
}

// Agenda item 1 is noted before item 0, so the note order follows when each item was used, not its
// index.
TEST(SessionCommand, AgendaItemsBecomeNotesWithTheirTitleAndDetails)
{
    TempDir dir;
    CBookmarks agenda;
    agenda.addNote(0, 0, "Opening", "Chair welcomes the members");
    agenda.addNote(1, 0, "Budget", "Vote on the 2027 budget");
    agenda.setRecordingTitle("Council, 14 December");
    ASSERT_TRUE(AgendaFile::write(dir.file("council.agd"), agenda).ok());
    const CliResult result =
        runCli({"--virtual-cards", sessionsDir() + "/cards.json", "session", "--prefs", dir.file("p/Tessark_53.prefs"),
                "--dir", dir.path().string()},
               "agenda-load " + dir.file("council.agd") +
                   "\nnew Council meeting\nrecord\nwait 1\nagenda-note 1\nwait 1\nagenda-note 0\nstop\nclose\n");
    ASSERT_EQ(result.code, 0) << result.err;
    CBookmarks primary, secondary;
    NotesFile notesFile;
    // The recording the script made is read back from its notes file. Its primary bookmarks hold
    // the notes.
    ASSERT_TRUE(notesFile.load(dir.file("Council.tkx"), primary, secondary).ok());
    std::vector<std::string> titles;
    for (const Note& note : primary.notes())
        titles.push_back(note.title + " | " + note.details);
    ASSERT_EQ(titles.size(), 4u); // start, two items, stop
    EXPECT_EQ(titles[1], "Budget | Vote on the 2027 budget");
    EXPECT_EQ(titles[2], "Opening | Chair welcomes the members");
    // The script waits one second between the two agenda notes. The 900 ms bound leaves room for
    // the clock's stepping.
    EXPECT_GT(primary.note(2).timeMs, primary.note(1).timeMs + 900);
}
