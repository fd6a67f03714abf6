/*
 * Gives the CLI tests two ways to run tessark, plus helpers for fixtures. runCli calls runTessark
 * in the same process, with a fixed program name ahead of the arguments and string streams for
 * output, errors and input. runProgram runs the built program through the shell and captures its
 * two streams in files in a scratch directory, then reads them back. writeSound and readSound go
 * through the library's AudioObject calls and report trouble to the running gtest test, so they
 * only make sense inside a test. The le32 helpers read and patch little-endian header fields, and
 * golden loads expected output from TESSARK_CLI_GOLDEN_DIR.
 */
#include "cliTestSupport.h"

#include "cli/command.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

CliResult runCli(const std::vector<std::string>& args, const std::string& input)
{
    // argv[0] is fixed so that args reach runTessark at the positions a real command line would
    // put them. The c_str pointers stay valid because args outlives the call.
    std::vector<const char*> argv{"tessark"};
    for (const std::string& arg : args) argv.push_back(arg.c_str());
    std::ostringstream out;
    std::ostringstream err;
    std::istringstream in(input);
    CliStreams streams{out, err, &in};
    const int code = runTessark(static_cast<int>(argv.size()), argv.data(), streams);
    return {code, out.str(), err.str()};
}

static std::string shellQuote(const std::string& text)
{
    std::string quoted = "'";
    // Each single quote becomes '\'', which closes the quoting, adds an escaped quote and reopens
    // it. This way any argument reaches sh as one word.
    for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

static std::string fileText(const std::string& path)
{
    const std::vector<unsigned char> bytes = readBytes(path);
    return {bytes.begin(), bytes.end()};
}

CliResult runProgram(const std::vector<std::string>& args, const std::string& scratchDir)
{
    std::string command = shellQuote(TESSARK_CLI_PROGRAM);
    for (const std::string& arg : args) command += " " + shellQuote(arg);
    const std::string outPath = scratchDir + "/program.out";
    const std::string errPath = scratchDir + "/program.err";
    command += " >" + shellQuote(outPath) + " 2>" + shellQuote(errPath);
    const int status = std::system(command.c_str());
    // A process ended by a signal has no exit status, and -1 keeps that case apart from any code
    // the program returns.
    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return {code, fileText(outPath), fileText(errPath)};
}

std::vector<int32_t> testSignal(int64_t frames, int channels)
{
    std::vector<int32_t> samples;
    samples.reserve(static_cast<size_t>(frames * channels));
    for (int64_t f = 0; f < frames; ++f) {
        for (int c = 0; c < channels; ++c) {
            // A sawtooth per channel, each with its own step and offset, over most
            // of the 16-bit range and crossing zero.
            const int64_t value = ((f * (37 + 11 * c) + 5000 * c) % 60000) - 30000;
            samples.push_back(static_cast<int32_t>(value * 65536));
        }
    }
    return samples;
}

void writeSound(const std::string& path, int fileType, float rate, int sampleSize, int style,
                int channels, const std::vector<int32_t>& samples)
{
    const SoundFormat format{rate, static_cast<int16_t>(sampleSize), style, channels};
    AudioObject* object = AudioObjectCreate(&format, path.c_str(), fileType);
    ASSERT_NE(object, nullptr);
    // An ASSERT here returns only from this helper. The calling test carries on, but it has
    // already been marked as failed.
    ASSERT_EQ(AudioObjectGetError(object), 0) << path;
    if (!samples.empty()) {
        int64_t written = 0;
        EXPECT_EQ(AudioObjectWriteSamples(object, samples.data(),
                                          static_cast<int64_t>(samples.size()), &written),
                  0);
        EXPECT_EQ(written, static_cast<int64_t>(samples.size()));
    }
    EXPECT_EQ(AudioObjectFree(object), 0);
}

Sound readSound(const std::string& path, int fileType, const SoundFormat* format)
{
    Sound sound;
    AudioObject* object = AudioObjectOpenAs(path.c_str(), fileType, format);
    if (!object) {
        ADD_FAILURE() << "no object for " << path;
        return sound;
    }
    EXPECT_EQ(AudioObjectGetError(object), 0) << path;
    if (AudioObjectGetError(object) == 0) {
        sound.fileType = AudioObjectGetFileType(object);
        sound.format = *AudioObjectGetFormat(object);
        sound.samples.resize(static_cast<size_t>(AudioObjectGetSampleCount(object)));
        int64_t got = 0;
        if (!sound.samples.empty()) {
            EXPECT_EQ(AudioObjectReadSamples(object, sound.samples.data(),
                                             static_cast<int64_t>(sound.samples.size()), &got),
                      0);
        }
        // The vector shrinks to the count actually read, so a short read shows up as a length
        // mismatch rather than as trailing zeros.
        sound.samples.resize(static_cast<size_t>(got));
    }
    AudioObjectFree(object);
    return sound;
}

void putLe32(std::vector<unsigned char>& bytes, size_t at, uint32_t value)
{
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<unsigned char>(value >> (8 * i));
}

uint32_t le32(const std::vector<unsigned char>& bytes, size_t at)
{
    // The top byte is cast to uint32_t before the shift by 24, so that a byte of 0x80 or more does
    // not land in the sign bit of a promoted int.
    return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | static_cast<uint32_t>(bytes[at + 3]) << 24;
}

bool runShell(const std::string& command) { return std::system(command.c_str()) == 0; }

std::string golden(const std::string& name) { return fileText(std::string(TESSARK_CLI_GOLDEN_DIR) + "/" + name); }
