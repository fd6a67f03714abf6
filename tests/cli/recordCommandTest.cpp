// tessark record on virtual cards in real time: the preset's file format, a take
// appended to an existing file, the files of a recording array, and a recording
// process killed outright whose file keeps what the last disk update saved.

#include "audioTranslate/sndxioApi.h"
#include "cliTestSupport.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr double kToneLevel = 0.25;

class RecordCommand : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::ofstream(cards) << R"({"cards": [
            {"name": "Desk Mic", "default": true,
             "capture": {"source": "tone", "frequency": 440, "level": 0.25}},
            {"name": "Array Pair 1-2", "capture": {"source": "tone", "frequency": 660, "level": 0.25}},
            {"name": "Speaker", "playback": {"sink": "none"}}]})";
    }

    CliResult record(std::vector<std::string> args)
    {
        args.insert(args.begin(), {"--virtual-cards", cards, "record"});
        return runCli(args);
    }

    TempDir dir;
    const std::string cards = dir.file("cards.json");
};

/// Root mean square of each `window` frames of channel 0; the tone gives level / sqrt 2.
std::vector<double> windowLevels(const Sound& sound, int64_t window)
{
    std::vector<double> levels;
    const int channels = sound.format.channels;
    const int64_t frames = static_cast<int64_t>(sound.samples.size()) / channels;
    for (int64_t start = 0; start + window <= frames; start += window) {
        double sum = 0;
        for (int64_t i = start; i < start + window; ++i) {
            const double v = sound.samples[static_cast<size_t>(i * channels)] / 2147483648.0;
            sum += v * v;
        }
        levels.push_back(std::sqrt(sum / static_cast<double>(window)));
    }
    return levels;
}

/// Every window of the recording carries the tone: no hole, no zero fill, no garbage.
void expectToneThroughout(const Sound& sound)
{
    const std::vector<double> levels = windowLevels(sound, static_cast<int64_t>(sound.format.rate / 10));
    ASSERT_FALSE(levels.empty());
    for (size_t i = 0; i < levels.size(); ++i)
        EXPECT_NEAR(levels[i], kToneLevel / std::sqrt(2.0), 0.01) << "window " << i;
}

TEST_F(RecordCommand, JavaAuRecordsTheCardAt32kAndWritesAn8kAuFile)
{
    const std::string out = dir.file("memo.au");
    const CliResult r = record({out, "--type", "JavaAU", "--seconds", "1"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("0:00:00\n"), std::string::npos) << r.out;

    const Sound sound = readSound(out);
    EXPECT_EQ(sound.fileType, kFileTypeAu);
    EXPECT_EQ(sound.format.rate, 8000.0f);
    EXPECT_EQ(sound.format.channels, 1);
    EXPECT_EQ(sound.format.sampleSize, 1);
    // At least the second asked for, and no more than one capture chunk beyond it.
    const auto frames = static_cast<int64_t>(sound.samples.size());
    EXPECT_GE(frames, 8000);
    EXPECT_LE(frames, 8000 + 4096 / 4);
}

TEST_F(RecordCommand, ASecondTakeIsAppendedAfterTheFirst)
{
    const std::string out = dir.file("dictation.wav");
    ASSERT_EQ(record({out, "--seconds", "1", "--voiceboost", "off"}).code, 0);
    const Sound first = readSound(out);
    ASSERT_GE(first.samples.size(), 22050u);

    const CliResult r = record({out, "--seconds", "1", "--voiceboost", "off"});
    ASSERT_EQ(r.code, 0) << r.err;
    const Sound both = readSound(out);
    ASSERT_GE(both.samples.size(), first.samples.size() + 22050);
    EXPECT_TRUE(std::equal(first.samples.begin(), first.samples.end(), both.samples.begin()));
    expectToneThroughout(both);
}

TEST_F(RecordCommand, AConferenceRecordingTakesItsSecondTakeAsAnotherMp3Stream)
{
    const std::string out = dir.file("conference.tf3");
    ASSERT_EQ(record({out, "--type", "conference", "--seconds", "1"}).code, 0);
    const Sound first = readSound(out);
    EXPECT_EQ(first.fileType, kFileTypeMp3);
    const CliResult r = record({out, "--type", "conference", "--seconds", "1"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_GE(readSound(out).samples.size(), first.samples.size() + 22050);
}

TEST_F(RecordCommand, AnArrayTypeWritesOneFilePerCardWithTheChannelPairNames)
{
    const CliResult r = record({dir.file("panel.wav"), "--type", "2-channel", "--seconds", "1"});
    ASSERT_EQ(r.code, 0) << r.err;
    for (const char* name : {"panel.wav", "panel(1-2).wav"}) {
        const Sound sound = readSound(dir.file(name));
        EXPECT_EQ(sound.format.channels, 2) << name;
        EXPECT_GE(sound.samples.size(), 2u * 22050) << name;
    }
}

TEST_F(RecordCommand, BadChoicesAreRefusedBeforeAnythingIsWritten)
{
    EXPECT_EQ(record({dir.file("a.wav"), "--device", "No Such Card"}).code, 1);
    EXPECT_EQ(record({dir.file("b.wav"), "--type", "8-channel"}).code, 1); // two cards only
    EXPECT_EQ(record({dir.file("c.wav"), "--type", "radio"}).code, 2);
    EXPECT_EQ(record({dir.file("d.wav"), "--seconds", "-1"}).code, 2);
    for (const char* name : {"a.wav", "b.wav", "c.wav", "d.wav"}) EXPECT_FALSE(std::filesystem::exists(dir.file(name))) << name;
}

/// The built tool recording in a child process, its standard output readable line by line.
class RecordingProcess {
public:
    explicit RecordingProcess(const std::vector<std::string>& args)
    {
        int pipeEnds[2];
        if (pipe(pipeEnds) != 0) return;
        pid = fork();
        if (pid == 0) {
            dup2(pipeEnds[1], STDOUT_FILENO);
            close(pipeEnds[0]);
            close(pipeEnds[1]);
            std::vector<char*> argv{const_cast<char*>(TESSARK_CLI_PROGRAM)};
            for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            _exit(127);
        }
        close(pipeEnds[1]);
        output = pipeEnds[0];
    }
    ~RecordingProcess()
    {
        kill(SIGKILL);
        if (output >= 0) close(output);
    }

    /// Reads lines until one equals `line`; false at the end of the output, or when it
    /// has not come within `limit` (a recorder that hangs must fail the test, not hang it).
    bool waitForLine(const std::string& line, std::chrono::seconds limit = std::chrono::seconds(60))
    {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        for (;;) {
            for (size_t end; (end = pending.find('\n')) != std::string::npos;) {
                const bool found = pending.compare(0, end, line) == 0 && end == line.size();
                pending.erase(0, end + 1);
                if (found) return true;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (output < 0 || left.count() <= 0) return false;
            pollfd ready{output, POLLIN, 0};
            if (poll(&ready, 1, static_cast<int>(left.count())) <= 0) continue;
            char buffer[256];
            const ssize_t n = read(output, buffer, sizeof buffer);
            if (n <= 0) return false;
            pending.append(buffer, static_cast<size_t>(n));
        }
    }

    /// Sends `signal` and waits for the end; the exit status as waitpid gives it.
    int kill(int signal)
    {
        if (pid <= 0) return -1;
        ::kill(pid, signal);
        int status = -1;
        waitpid(pid, &status, 0);
        pid = -1;
        return status;
    }

private:
    pid_t pid = -1;
    int output = -1;
    std::string pending; // read but not yet taken as lines
};

TEST_F(RecordCommand, CtrlCEndsTheTakeWithAHeaderThatCountsEveryFrame)
{
    const std::string out = dir.file("interrupted.wav");
    RecordingProcess recorder({"--virtual-cards", cards, "record", out, "--voiceboost", "off"});
    ASSERT_TRUE(recorder.waitForLine("0:00:01"));
    const int status = recorder.kill(SIGINT);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);

    AudioLengthCheck check{};
    ASSERT_EQ(AudioFileCheckLength(out.c_str(), &check), 0);
    EXPECT_EQ(check.declaredFrames, check.actualFrames);
    EXPECT_GE(check.declaredFrames, 22050);
}

TEST_F(RecordCommand, AFullDiskEndsTheTakeWithAHeaderCountingWhatIsOnDiskAndExit1)
{
    // The shell's file size limit stands in for a full disk: writes past it fail
    // (SIGXFSZ ignored), while the header, inside the file, can still be rewritten.
    const std::string out = dir.file("full.wav");
    const std::string stdoutPath = dir.file("full.out"), stderrPath = dir.file("full.err");
    const std::string command = "trap '' XFSZ; ulimit -f 160; exec '" + std::string(TESSARK_CLI_PROGRAM) +
                                "' --virtual-cards '" + cards + "' record '" + out +
                                "' --seconds 8 --voiceboost off >'" + stdoutPath + "' 2>'" + stderrPath + "'";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    std::stringstream err, text;
    err << std::ifstream(stderrPath).rdbuf();
    EXPECT_EQ(err.str(), "tessark: recording stopped: File input or output error (out of disk space)\n");

    AudioLengthCheck check{};
    ASSERT_EQ(AudioFileCheckLength(out.c_str(), &check), 0);
    EXPECT_EQ(check.declaredFrames, check.actualFrames);
    EXPECT_GT(check.actualFrames, 22050);
    EXPECT_LT(check.actualFrames, 8 * 22050);
    // What the command says is what the file holds.
    text << std::ifstream(stdoutPath).rdbuf();
    EXPECT_NE(text.str().find(out + ": " + std::to_string(check.actualFrames) + " frames, "), std::string::npos)
        << text.str();
    expectToneThroughout(readSound(out));
}

TEST_F(RecordCommand, ARecordingKilledOutrightKeepsItsSamplesAndTakesANewTake)
{
    const std::string out = dir.file("killed.wav");
    constexpr double kKilledAt = 7.0; // seconds recorded when the process dies
    constexpr double kDiskUpdate = 5.0;
    {
        RecordingProcess recorder({"--virtual-cards", cards, "record", out, "--seconds", "60", "--voiceboost", "off"});
        ASSERT_TRUE(recorder.waitForLine("0:00:07"));
        recorder.kill(SIGKILL);
    }

    // The header was last brought up to date by the disk update before the kill.
    const Sound updated = readSound(out);
    const double updatedSeconds = static_cast<double>(updated.samples.size()) / 22050.0;
    EXPECT_GE(updatedSeconds, kDiskUpdate - 0.2);
    EXPECT_LE(updatedSeconds, kKilledAt);

    // The samples written after it are on disk too: the repair counts them in.
    const CliResult repaired = runCli({"repair", out});
    ASSERT_EQ(repaired.code, 0) << repaired.err;
    const Sound saved = readSound(out);
    ASSERT_GE(saved.samples.size(), updated.samples.size());
    EXPECT_TRUE(std::equal(updated.samples.begin(), updated.samples.end(), saved.samples.begin()));
    expectToneThroughout(saved);
    const double savedSeconds = static_cast<double>(saved.samples.size()) / 22050.0;
    EXPECT_GE(savedSeconds, kKilledAt - 1.0);
    std::printf("killed after %.1f s: header covers %.2f s, repaired file %.2f s\n", kKilledAt, updatedSeconds,
                savedSeconds);

    const CliResult appended = record({out, "--seconds", "1", "--voiceboost", "off"});
    ASSERT_EQ(appended.code, 0) << appended.err;
    const Sound after = readSound(out);
    ASSERT_GE(after.samples.size(), saved.samples.size() + 22050);
    EXPECT_TRUE(std::equal(saved.samples.begin(), saved.samples.end(), after.samples.begin()));
}

} // namespace
