// tessark notes dump|build|export over the checked-in notes fixtures.

#include "cliTestSupport.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <ctime>
#include <filesystem>

namespace {

using nlohmann::json;

// Joins a fixture name onto the notes folder of the test data directory, so "v13.tkx" becomes
// testDataDir() + "/notes/v13.tkx".
std::string notesFixture(const std::string& name)
{
    return testDataDir() + "/notes/" + name;
}

// Copies the file's bytes into a string unchanged, so a golden text comparison sees exactly what
// was written, line endings included.
std::string fileText(const std::string& path)
{
    std::vector<unsigned char> bytes = readBytes(path);
    return {bytes.begin(), bytes.end()};
}

// Returns the result of writeBytes so callers can ASSERT that the file really exists before
// running a command on it.
bool putText(const std::string& path, const std::string& text)
{
    return writeBytes(path, std::vector<unsigned char>(text.begin(), text.end()));
}

// What a rebuilt file cannot keep: it is version 13, written by this program.
json asWritten(json dump)
{
    // Each collection gets the fields that build always writes, whatever the dumped file held;
    // writer_tag is rewritten only when it is 999 and is otherwise kept. For example, a v05
    // fixture dumps with version 5 but dumps as version 13 once rebuilt, and this expectation
    // agrees with that.
    for (json& c : dump["collections"]) {
        c["version"] = 13;
        c["compat_flag"] = 0;
        c["sound_qualities"]["version"] = 3;
        c["writer_version"] = "6.0.22";
        if (c["writer_tag"] == 999) c["writer_tag"] = 1;
    }
    return dump;
}

// Each test gets a fresh temporary directory in dir for the files it writes and builds.
class NotesCommand : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The zone is fixed at UTC so any times in the dumps and exports match the golden files on
        // any machine; tzset makes this process's time functions pick up the new TZ straight away.
        setenv("TZ", "UTC0", 1);
        tzset();
    }
    TempDir dir;
};

// The dumps are compared as text, byte for byte, with the golden files, so any change in
// formatting or key order fails here.
TEST_F(NotesCommand, DumpMatchesTheGoldenFiles)
{
    CliResult notes = runCli({"notes", "dump", notesFixture("v13.tkx")});
    ASSERT_EQ(notes.code, 0) << notes.err;
    EXPECT_EQ(notes.out, golden("notes-dump-v13.json"));
    // The trailer of the conference fixture holds the same body.
    CliResult trailer = runCli({"notes", "dump", notesFixture("conference.tf3")});
    ASSERT_EQ(trailer.code, 0) << trailer.err;
    EXPECT_EQ(trailer.out, notes.out);
    CliResult agenda = runCli({"notes", "dump", notesFixture("agenda.agd")});
    ASSERT_EQ(agenda.code, 0) << agenda.err;
    EXPECT_EQ(agenda.out, golden("notes-dump-agenda.json"));
}

TEST_F(NotesCommand, BuildWritesWhatDumpRead)
{
    // The loop covers every fixture version from v01.tkx to v13.tkx, and SCOPED_TRACE names the
    // one that failed.
    for (int v = 1; v <= 13; ++v) {
        char name[16];
        // "%02d" pads the number to two digits, so v = 7 gives "v07.tkx"; the 16-byte buffer is
        // ample for that.
        std::snprintf(name, sizeof name, "v%02d.tkx", v);
        SCOPED_TRACE(name);
        CliResult first = runCli({"notes", "dump", notesFixture(name)});
        ASSERT_EQ(first.code, 0) << first.err;
        std::string jsonPath = dir.file("dump.json");
        ASSERT_TRUE(putText(jsonPath, first.out));
        // The rebuilt file keeps the fixture's .tkx extension ("rev07.tkx"), and the target's
        // extension decides what build writes, as the failure cases show.
        std::string rebuilt = dir.file(std::string("re") + name);
        CliResult built = runCli({"notes", "build", jsonPath, rebuilt});
        ASSERT_EQ(built.code, 0) << built.err;
        CliResult second = runCli({"notes", "dump", rebuilt});
        ASSERT_EQ(second.code, 0) << second.err;
        // Parsed JSON is compared rather than text, so only the values count; the expected side is
        // the first dump with the fields a rebuild resets overwritten.
        EXPECT_EQ(json::parse(second.out), asWritten(json::parse(first.out)));
    }

    // The agenda goes through the same dump, build and dump cycle, written to an .agd target.
    CliResult agenda = runCli({"notes", "dump", notesFixture("agenda.agd")});
    std::string jsonPath = dir.file("agenda.json");
    ASSERT_TRUE(putText(jsonPath, agenda.out));
    ASSERT_EQ(runCli({"notes", "build", jsonPath, dir.file("a.agd")}).code, 0);
    CliResult rebuilt = runCli({"notes", "dump", dir.file("a.agd")});
    ASSERT_EQ(rebuilt.code, 0) << rebuilt.err;
    EXPECT_EQ(json::parse(rebuilt.out), asWritten(json::parse(agenda.out)));
}

TEST_F(NotesCommand, ExportMatchesTheGoldenFile)
{
    std::string out = dir.file("notes.txt");
    CliResult result = runCli({"notes", "export", notesFixture("v13.tkx"), out});
    ASSERT_EQ(result.code, 0) << result.err;
    EXPECT_EQ(fileText(out), golden("notes-export-v13.txt"));

    // A single collection with no notes builds without error, but exporting it fails with exit
    // code 1 and the message below.
    std::string empty = dir.file("empty.json");
    ASSERT_TRUE(putText(empty, R"({"collections": [{}]})"));
    ASSERT_EQ(runCli({"notes", "build", empty, dir.file("empty.agd")}).code, 0);
    result = runCli({"notes", "export", dir.file("empty.agd"), out});
    EXPECT_EQ(result.code, 1);
    EXPECT_EQ(result.err, "tessark: You have no notes at this time.\n");
}

TEST_F(NotesCommand, FailuresAndUsageErrors)
{
    std::string plain = dir.file("plain.tf3");
    // 100 bytes that all hold the value 7, used as a .tf3 file that has no notes trailer.
    ASSERT_TRUE(writeBytes(plain, std::vector<unsigned char>(100, 7)));
    std::string corrupt = dir.file("corrupt.tkx");
    ASSERT_TRUE(writeBytes(corrupt, {13, 0, 10}));
    std::string badJson = dir.file("bad.json");
    ASSERT_TRUE(putText(badJson, "{x"));
    std::string badKey = dir.file("key.json");
    // Both the key of 70000 and the second collection are wrong here. Which fault is reported
    // depends on the target: .tkx names the key, .agd the collection count, and .tf3 is a usage
    // error with code 2.
    ASSERT_TRUE(putText(badKey, R"({"collections": [{"notes": [{"key": 70000}]}, {}]})"));

    struct Case {
        std::vector<std::string> args;
        int code;
        std::string err; // the first line of standard error
    };
    const Case cases[] = {
        {{"notes", "dump", plain}, 1, "tessark: " + plain + ": no notes trailer"},
        {{"notes", "dump", corrupt}, 1, "tessark: Failed to read notes file!"},
        {{"notes", "dump", dir.file("missing.tkx")},
         1,
         "tessark: " + dir.file("missing.tkx") + ": No such file or directory"},
        {{"notes", "build", badJson, dir.file("x.tkx")}, 1, "tessark: " + badJson + ": not valid JSON"},
        {{"notes", "build", badKey, dir.file("x.tkx")},
         1,
         "tessark: notes[0].key: expected an integer from 0 to 65535"},
        {{"notes", "build", badKey, dir.file("x.agd")},
         1,
         "tessark: " + badKey + ": expected \"collections\" with 1 entry"},
        {{"notes", "build", badKey, dir.file("x.tf3")},
         2,
         "tessark: " + dir.file("x.tf3") + ": build writes a notes file (.tkx) or an agenda (.agd)"},
        {{"notes", "dump", dir.file("x.wav")},
         2,
         "tessark: " + dir.file("x.wav") +
             ": not a notes file (.tkx), conference file (.cf3, .tf3) or agenda (.agd)"},
        {{"notes"}, 2, ""},
        {{"notes", "dump"}, 2, ""},
    };
    // A Case with an empty err checks only the exit code, which is how the usage errors are
    // tested.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.back());
        CliResult result = runCli(c.args);
        EXPECT_EQ(result.code, c.code);
        if (!c.err.empty()) {
            // Only the first line of standard error is compared; when there is no newline, find
            // gives npos and substr keeps the whole text.
            EXPECT_EQ(result.err.substr(0, result.err.find('\n')), c.err);
        }
    }
    // None of the failed builds to x.tkx may leave a partly written file behind.
    EXPECT_FALSE(std::filesystem::exists(dir.file("x.tkx")));

    // The exit codes as a shell sees them.
    EXPECT_EQ(runProgram({"notes", "dump", corrupt}, dir.path().string()).code, 1);
    // An unknown notes subcommand is a usage error, code 2.
    EXPECT_EQ(runProgram({"notes", "frobnicate"}, dir.path().string()).code, 2);
}

} // namespace
