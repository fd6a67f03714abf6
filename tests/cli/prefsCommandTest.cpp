// tessark prefs dump / build: the preferences file as JSON and back.

#include "cliTestSupport.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <filesystem>

namespace {

// Entries chosen to show the reading rules: neither Mic nor Line input, two different
// image folders, a close-microphone voice boost object of an older version and markers.
const std::string kSettings = R"({
  "2": "USB Audio CODEC", "3": "Built-in Audio", "4": 0, "5": 0, "6": "/home/u/Recordings/",
  "8": 32000, "11": 8000, "13": 1, "14": 0, "18": 0, "26": 61.5, "27": "/home/u/Recordings/JavaAU.au",
  "42": "/old/image/", "81": "/home/u/Image/",
  "43": {"version": 2, "farMicrophone": 0, "noiseSuppression": 0.5, "agc2Gain": 0.25},
  "66": 13, "86": ["", "Speaker A", "Speaker B", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "",
                   "", "", "", "", "", "Break"],
  "94": "USB Array 1", "95": 500, "96": "HDMI", "97": 4.5
})";

// Gives the string's characters as bytes for writeBytes.
std::vector<unsigned char> bytesOf(const std::string& text)
{
    return {text.begin(), text.end()};
}

} // namespace

// The entries in kSettings are built into a preferences file, and dumping it must give the golden
// JSON exactly, with nothing on standard error.
TEST(PrefsCommand, BuildsAFileThatDumpsAsTheApplicationReadsIt)
{
    TempDir dir;
    ASSERT_TRUE(writeBytes(dir.file("in.json"), bytesOf(kSettings)));
    const CliResult built = runCli({"prefs", "build", dir.file("in.json"), dir.file("Tessark_53.prefs")});
    ASSERT_EQ(built.code, 0) << built.err;

    const CliResult dumped = runCli({"prefs", "dump", dir.file("Tessark_53.prefs")});
    ASSERT_EQ(dumped.code, 0) << dumped.err;
    EXPECT_EQ(dumped.err, "");
    EXPECT_EQ(dumped.out, golden("prefs-dump.json"));

    const nlohmann::json document = nlohmann::json::parse(dumped.out);
    // The input names only a few entries, but the dump lists all 99, so every entry the input
    // leaves out is filled in.
    ASSERT_EQ(document.size(), 99u);
    EXPECT_EQ(document["4"], 1); // Mic Input when neither was chosen
    // Entry 42 is dumped with entry 81's value, not with the "/old/image/" given for it.
    EXPECT_EQ(document["42"], "/home/u/Image/");
    EXPECT_EQ(document["43"]["farMicrophone"], 0);
    EXPECT_EQ(document["43"]["version"], 4); // written as the current version
    // Entry 23 is not in kSettings, yet the dump shows 1 for it.
    EXPECT_EQ(document["23"], 1);

    // What dump prints builds a file that reads the same (entry 42's old value is gone:
    // the application never sees it).
    ASSERT_TRUE(writeBytes(dir.file("again.json"), bytesOf(dumped.out)));
    ASSERT_EQ(runCli({"prefs", "build", dir.file("again.json"), dir.file("again.prefs")}).code, 0);
    // The second build and dump must give the same text as the first, so the dump is stable over a
    // round trip.
    EXPECT_EQ(runCli({"prefs", "dump", dir.file("again.prefs")}).out, dumped.out);
}

TEST(PrefsCommand, TruncatedFileDumpsWithDefaultsAndAWarning)
{
    TempDir dir;
    ASSERT_TRUE(writeBytes(dir.file("in.json"), bytesOf(kSettings)));
    ASSERT_EQ(runCli({"prefs", "build", dir.file("in.json"), dir.file("full.prefs")}).code, 0);
    // The truncated copy is taken from a file just built from kSettings, so the entries before the
    // cut have known values.
    std::vector<unsigned char> bytes = readBytes(dir.file("full.prefs"));
    bytes.resize(60); // inside entry 6, which is then not taken
    ASSERT_TRUE(writeBytes(dir.file("cut.prefs"), bytes));

    const CliResult dumped = runCli({"prefs", "dump", dir.file("cut.prefs")});
    ASSERT_EQ(dumped.code, 0) << dumped.err;
    // A short file is still dumped with exit code 0; only standard error carries the warning with
    // the count of entries read.
    EXPECT_NE(dumped.err.find("only 5 of 99 entries"), std::string::npos) << dumped.err;
    const nlohmann::json document = nlohmann::json::parse(dumped.out);
    EXPECT_EQ(document["2"], "USB Audio CODEC");
    // Entries 41 and 87 are not in kSettings and come after the cut, so these values stand for
    // whatever an unread entry takes.
    EXPECT_EQ(document["41"], 5000);
    EXPECT_EQ(document["87"], 598);
}

TEST(PrefsCommand, RefusesBadInputWithItsMessage)
{
    TempDir dir;
    const std::string in = dir.file("in.json");
    const std::string out = dir.file("out.prefs");
    struct Case {
        std::vector<std::string> args;
        std::string json; // written to in.json first when not empty
        std::string err;
    };
    // Every build case writes its own JSON to in.json first, and only the dump case leaves it
    // unwritten. "07" is refused although 7 is a number, so entry names must match exactly.
    const Case cases[] = {
        {{"prefs", "dump", dir.file("missing.prefs")},
         "",
         "tessark: " + dir.file("missing.prefs") + ": cannot be opened\n"},
        {{"prefs", "build", in, out}, "[1]", "tessark: " + in + ": expected a JSON object\n"},
        {{"prefs", "build", in, out}, "{", "tessark: " + in + ": not valid JSON\n"},
        {{"prefs", "build", in, out}, R"({"100": 1})", "tessark: " + in + ": unknown entry 100\n"},
        {{"prefs", "build", in, out}, R"({"07": "x"})", "tessark: " + in + ": unknown entry 07\n"},
        {{"prefs", "build", in, out}, R"({"18": 13})", "tessark: " + in + ": entry 18 out of range\n"},
        {{"prefs", "build", in, out}, R"({"66": 74})", "tessark: " + in + ": entry 66 out of range\n"},
        {{"prefs", "build", in, out}, R"({"95": 300})", "tessark: " + in + ": entry 95 out of range\n"},
        {{"prefs", "build", in, out}, R"({"8": "fast"})", "tessark: " + in + ": entry 8 must be a number\n"},
        {{"prefs", "build", in, out},
         R"({"86": ["a"]})",
         "tessark: " + in + ": entry 86 must hold 25 strings\n"},
        {{"prefs", "build", in, out},
         R"({"43": {"slowDownFactor": 0}})",
         "tessark: " + in + ": entry 43: slowDownFactor out of range\n"},
        {{"prefs", "build", in, out},
         R"({"6": "/two\nlines/"})",
         "tessark: Failed to write preferences file!\n"},
        {{"prefs", "build", in, dir.file("in.json/x.prefs")},
         "{}",
         "tessark: Error attempting to write preference file!\n"},
    };
    for (const Case& c : cases) {
        if (!c.json.empty()) {
            ASSERT_TRUE(writeBytes(in, bytesOf(c.json)));
        }
        const CliResult result = runCli(c.args);
        // Every case fails with exit code 1, and the whole of standard error, newline included,
        // must equal the message.
        EXPECT_EQ(result.code, 1) << c.json;
        EXPECT_EQ(result.err, c.err) << c.json;
    }
    // No failing build may leave out.prefs behind.
    EXPECT_FALSE(std::filesystem::exists(out));
}

TEST(PrefsCommand, TheProgramExitsWithItsStatus)
{
    TempDir dir;
    // An empty object builds a file of defaults only; its entry 1 then dumps as "unknown".
    ASSERT_TRUE(writeBytes(dir.file("in.json"), bytesOf("{}")));
    EXPECT_EQ(
        runProgram({"prefs", "build", dir.file("in.json"), dir.file("p.prefs")}, dir.path().string()).code,
        0);
    const CliResult dumped = runProgram({"prefs", "dump", dir.file("p.prefs")}, dir.path().string());
    EXPECT_EQ(dumped.code, 0);
    EXPECT_EQ(nlohmann::json::parse(dumped.out)["1"], "unknown");
    // prefs dump without a path exits with the usage code 2.
    EXPECT_EQ(runProgram({"prefs", "dump"}, dir.path().string()).code, 2);
}
