#pragma once
// Running the tessark tool in tests (in-process and as the built program), small
// sound fixtures written with the library, and golden output files.

#include "audioTranslate/sndxioApi.h"

#include <cstdint>
#include <string>
#include <vector>

struct CliResult {
    int code;
    std::string out;
    std::string err;
};

/// Runs runTessark with `args` (without the program name) on string streams; `input`
/// is what the command reads as its standard input.
CliResult runCli(const std::vector<std::string>& args, const std::string& input = {});

/// Runs the built tessark program with `args`; its streams are captured through
/// files in `scratchDir`.
CliResult runProgram(const std::vector<std::string>& args, const std::string& scratchDir);

/// A sound read back whole through the library.
struct Sound {
    int fileType = 0;
    SoundFormat format{};
    std::vector<int32_t> samples; // interleaved, left-justified
};

/// `frames` frames of a deterministic signal whose channels differ (16-bit values,
/// left-justified), so that swapped or mixed channels show.
std::vector<int32_t> testSignal(int64_t frames, int channels);

/// Writes `samples` to `path` through the library. Fails the calling test on error.
void writeSound(const std::string& path, int fileType, float rate, int sampleSize, int style,
                int channels, const std::vector<int32_t>& samples);

/// Reads `path` through the library (detection, or `fileType` with `format` as the
/// template). Fails the calling test on error.
Sound readSound(const std::string& path, int fileType = kFileTypeDetect,
                const SoundFormat* format = nullptr);

/// Little-endian 32-bit header fields, for patching and checking WAV headers.
void putLe32(std::vector<unsigned char>& bytes, size_t at, uint32_t value);
uint32_t le32(const std::vector<unsigned char>& bytes, size_t at);

/// Runs a shell command (a peer tool such as sox or lame); true on exit status 0.
bool runShell(const std::string& command);

/// The checked-in expected output `name` under tests/cli/golden.
std::string golden(const std::string& name);
