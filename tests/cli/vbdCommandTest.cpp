// tessark vbd dump / build: settings files as JSON and back.

#include "cliTestSupport.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

const char* const kSettings = R"({"version": 3, "dcTimeConstant": 0.02, "noiseSuppression": 0.5,
  "midFrequency": 1200, "lowPassLoBitrate": 3500, "farMicrophone": 0, "slowDownFactor": 1.8})";

} // namespace

TEST(VbdCommand, BuildsTheCurrentVersionAndDumpsWhatEachVersionStores)
{
    TempDir dir;
    ASSERT_TRUE(writeBytes(dir.file("in.json"), std::vector<unsigned char>(kSettings, kSettings + strlen(kSettings))));
    const CliResult built = runCli({"vbd", "build", dir.file("in.json"), dir.file("v4.vbd")});
    ASSERT_EQ(built.code, 0) << built.err;
    std::vector<unsigned char> bytes = readBytes(dir.file("v4.vbd"));
    ASSERT_EQ(bytes.size(), 98u); // "version" in the JSON is not taken
    const CliResult v4 = runCli({"vbd", "dump", dir.file("v4.vbd")});
    ASSERT_EQ(v4.code, 0) << v4.err;
    EXPECT_EQ(v4.out, golden("vbd-dump-v4.json"));

    // Each version's layout is a prefix of the next: the first 86 bytes with version 2
    // are a version-2 file, without the speed factors and the reserved float.
    bytes.resize(86);
    bytes[0] = 2;
    ASSERT_TRUE(writeBytes(dir.file("v2.vbd"), bytes));
    const CliResult v2 = runCli({"vbd", "dump", dir.file("v2.vbd")});
    ASSERT_EQ(v2.code, 0) << v2.err;
    EXPECT_EQ(v2.out, golden("vbd-dump-v2.json"));

    // What dump prints builds the same file again.
    ASSERT_TRUE(writeBytes(dir.file("again.json"), std::vector<unsigned char>(v4.out.begin(), v4.out.end())));
    ASSERT_EQ(runCli({"vbd", "build", dir.file("again.json"), dir.file("again.vbd")}).code, 0);
    EXPECT_EQ(readBytes(dir.file("again.vbd")), readBytes(dir.file("v4.vbd")));
}

TEST(VbdCommand, FailsWithTheFileMessagesAndRefusesBadJson)
{
    TempDir dir;
    struct Case {
        std::vector<std::string> args;
        std::string json; // written to in.json first when not empty
        std::string err;
    };
    const std::string in = dir.file("in.json");
    const Case cases[] = {
        {{"vbd", "dump", dir.file("missing.vbd")}, "", "tessark: Error attempting to open voice boost data file!\n"},
        {{"vbd", "dump", in}, "{}", "tessark: Failed to read voice boost data file!\n"},
        {{"vbd", "build", in, dir.file("out.vbd")}, R"({"dcTimeKonstant": 1})", "tessark: " + in + ": unknown field dcTimeKonstant\n"},
        {{"vbd", "build", in, dir.file("out.vbd")}, R"({"slowDownFactor": 0})", "tessark: " + in + ": slowDownFactor out of range\n"},
        {{"vbd", "build", in, dir.file("out.vbd")}, R"({"farMicrophone": 0.5})", "tessark: " + in + ": farMicrophone must be an integer\n"},
        {{"vbd", "build", in, dir.file("no/out.vbd")}, "{}", "tessark: Error attempting to create voice boost data file!\n"},
    };
    for (const Case& c : cases) {
        if (!c.json.empty()) {
            ASSERT_TRUE(writeBytes(in, std::vector<unsigned char>(c.json.begin(), c.json.end())));
        }
        const CliResult result = runCli(c.args);
        EXPECT_EQ(result.code, 1) << c.err;
        EXPECT_EQ(result.err, c.err);
    }
}
