// The tool's contract: exit codes, where messages go, and the refusal to write an
// output over its input.

#include "cliTestSupport.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <unistd.h>

namespace {

// Each test gets a fresh folder holding an 800-frame mono 16-bit WAV at 8000 Hz. `dir` is declared
// before `input` so that it is already built when `input` is initialised from it.
class ToolTest : public testing::Test {
protected:
    void SetUp() override
    {
        writeSound(input, kFileTypeWav, 8000, 2, kStyleSigned, 1, testSignal(800, 1));
    }
    TempDir dir;
    const std::string input = dir.file("8000-1-16.wav");
};

// Every argument list here must be rejected as a usage error. That means exit 2, nothing on
// standard output, and a standard error that starts with "tessark: " and contains the usage text.
TEST_F(ToolTest, UsageErrorsExitTwoWithTheUsageOnStandardError)
{
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"bogus"},
        {"--nope", "info", input},
        {"info"},
        {"info", input, "extra"},
        {"convert", input},
        {"convert", input, dir.file("o.wav"), "--bits", "12"},
        {"convert", input, dir.file("o.wav"), "--channels", "3"},
        {"convert", input, dir.file("o.wav"), "--type", "ogg"},
        {"convert", input, dir.file("o.wav"), "--side", "middle"},
        {"convert", input, dir.file("o.wav"), "--side", "left", "--channels", "1"},
        {"convert", input, dir.file("o.xyz")},
        {"info", input, "--in-type", "raw", "--in-rate", "8000"},
        {"info", input, "--in-rate", "0"},
        {"append", input},
        {"repair"},
    };
    for (const auto& args : cases) {
        std::string line;
        // The joined arguments label each failed expectation with the case that caused it.
        for (const auto& a : args) line += a + " ";
        const CliResult result = runCli(args);
        EXPECT_EQ(result.code, 2) << line;
        EXPECT_EQ(result.out, "") << line;
        // rfind with position 0 only matches at the start, so this checks that the message begins
        // with the prefix.
        EXPECT_EQ(result.err.rfind("tessark: ", 0), 0u) << line << "\n" << result.err;
        EXPECT_NE(result.err.find("Usage: tessark"), std::string::npos) << line;
    }
    // None of the convert cases may leave o.wav behind, so usage errors must be caught before any
    // output file is created.
    EXPECT_FALSE(std::filesystem::exists(dir.file("o.wav")));
}

TEST_F(ToolTest, FailuresExitOneWithTheLibrarysMessage)
{
    const std::string zeros = dir.file("zeros.wav");
    // 132 zero bytes give the library a file with no header it recognises.
    writeBytes(zeros, std::vector<unsigned char>(132, 0));
    const struct {
        std::vector<std::string> args;
        const char* message;
    } cases[] = {
        {{"info", dir.file("missing.wav")}, "File input or output error"},
        {{"info", zeros}, "Unsupported soundfile format"},
        {{"convert", zeros, dir.file("o.wav")}, "Unsupported soundfile format"},
        {{"convert", input, dir.file("o.aifc")}, "Unsupported soundfile format"},
        {{"info", input, "--in-type", "aiff"}, "Malformed input data"},
    };
    for (const auto& c : cases) {
        const CliResult result = runCli(c.args);
        // args[1] labels the case; every case has at least two arguments.
        EXPECT_EQ(result.code, 1) << c.args[1];
        EXPECT_EQ(result.out, "") << c.args[1];
        EXPECT_EQ(result.err, std::string("tessark: ") + c.message + "\n") << c.args[1];
    }
}

// The input is named here in four ways: the same path, a path through sub/.., a hard link and a
// symlink. Each must be refused with exit 1, and the input's bytes must stay as they were.
TEST_F(ToolTest, AnOutputThatIsTheInputIsRefusedAndTheInputKept)
{
    const std::vector<unsigned char> before = readBytes(input);
    // sub has to exist, or the path sub/../8000-1-16.wav would not resolve to the input.
    std::filesystem::create_directory(dir.file("sub"));
    // A hard link is a second name for the same file, so comparing path strings cannot catch it.
    ASSERT_EQ(::link(input.c_str(), dir.file("hard.wav").c_str()), 0);
    std::filesystem::create_symlink(input, dir.file("soft.wav"));

    const std::vector<std::vector<std::string>> cases = {
        {"convert", input, input},
        {"convert", input, dir.file("sub/../8000-1-16.wav")},
        {"convert", input, dir.file("hard.wav"), "--bits", "8"},
        {"convert", dir.file("soft.wav"), input},
        {"append", input, input},
        {"append", dir.file("hard.wav"), input},
    };
    for (const auto& args : cases) {
        const CliResult result = runCli(args);
        EXPECT_EQ(result.code, 1) << args[2];
        EXPECT_EQ(result.err, "tessark: Output file name must not be the same as input name!\n") << args[2];
        EXPECT_EQ(readBytes(input), before) << args[2];
    }
}

// The same contract is checked through runProgram: 0 on success, 1 on a failure, 2 on a usage
// error.
TEST_F(ToolTest, TheProgramExitsWithTheContractsCodes)
{
    const CliResult ok = runProgram({"info", input}, dir.path().string());
    EXPECT_EQ(ok.code, 0);
    EXPECT_NE(ok.out.find("type: wav\n"), std::string::npos);
    EXPECT_EQ(ok.err, "");

    const CliResult failed = runProgram({"info", dir.file("missing.wav")}, dir.path().string());
    EXPECT_EQ(failed.code, 1);
    EXPECT_EQ(failed.out, "");
    EXPECT_EQ(failed.err, "tessark: File input or output error\n");

    const CliResult usage = runProgram({"convert"}, dir.path().string());
    EXPECT_EQ(usage.code, 2);
    EXPECT_EQ(usage.out, "");
    EXPECT_NE(usage.err.find("Usage: tessark convert"), std::string::npos) << usage.err;

    // --help is not an error: it exits 0 and prints the usage on standard output, not standard
    // error.
    const CliResult help = runProgram({"--help"}, dir.path().string());
    EXPECT_EQ(help.code, 0);
    EXPECT_NE(help.out.find("Usage: tessark"), std::string::npos);
}

TEST_F(ToolTest, TheLogOptionWritesTheDiagnosticLog)
{
    const std::string log = dir.file("tessark.log");
    EXPECT_EQ(runCli({"--log", log, "info", input}).code, 0);
    EXPECT_NE(readBytes(log).size(), 0u);

    // A log path that cannot be opened counts as a failure (exit 1), not as a usage error, and
    // stops the command before it produces output.
    const CliResult result = runCli({"--log", dir.file("no/such/dir/x.log"), "info", input});
    EXPECT_EQ(result.code, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "tessark: Failed to open " + dir.file("no/such/dir/x.log") + "\n");
}

} // namespace
