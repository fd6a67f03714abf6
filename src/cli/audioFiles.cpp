/*
 * Maps command-line type names to library file-type codes through one table, and opens input files
 * with the format the options give. fileTypeFromName, fileTypeName and fileTypeNames all scan
 * kTypeNames, so name lookup ignores case and the reverse lookup returns the first row listed for
 * a code. InputOptions::addTo binds the options to the members; open turns those members into a
 * partial SoundFormat, asks the library to open the file, and retries as SF when detection fails
 * on a .sf file. Every failure leaves as a CommandFailure or UsageFailure exception.
 */
#include "cli/audioFiles.h"

#include "platform/fileOps.h"


#include <algorithm>
#include <array>
#include <cctype>
#include <filesystem>
#include <utility>

// Library error codes end the command through this throw, carrying the library's text for the
// code.
void failWithAudioError(int code) { throw CommandFailure{AudioObjectErrorText(code)}; }

namespace {

// One row of the name table; a code may have several rows, as "aiff" and "aif" both give
// kFileTypeAiff.
struct TypeName {
    const char* name;
    int fileType;
};

// The first name of each code is the one `info` prints.
constexpr std::array<TypeName, 8> kTypeNames{{
    {"wav", kFileTypeWav},
    {"aiff", kFileTypeAiff},
    {"aif", kFileTypeAiff},
    {"aifc", kFileTypeAifc},
    {"au", kFileTypeAu},
    {"sf", kFileTypeSf},
    {"raw", kFileTypeRaw},
    {"mp3", kFileTypeMp3},
}};

std::string lowerCase(std::string text)
{
    // Going through unsigned char keeps std::tolower away from negative char values, which it does
    // not accept.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

} // namespace

int fileTypeFromName(const std::string& name)
{
    // Every table name is lowercase, so "WAV" or "Wav" matches the row "wav".
    const std::string lower = lowerCase(name);
    for (const TypeName& entry : kTypeNames)
        if (lower == entry.name) return entry.fileType;
    // 0 is the "no such type" result that callers test for.
    return 0;
}

std::string fileTypeName(int fileType)
{
    for (const TypeName& entry : kTypeNames)
        if (fileType == entry.fileType) return entry.name;
    return "unknown";
}

std::vector<std::string> fileTypeNames()
{
    std::vector<std::string> names;
    for (const TypeName& entry : kTypeNames) names.emplace_back(entry.name);
    return names;
}

int fileTypeFromExtension(const std::string& path)
{
    const std::string extension = std::filesystem::path(path).extension().string();
    // extension() keeps the dot: "take.WAV" gives ".WAV", substr(1) gives "WAV" and so
    // kFileTypeWav; no extension, or a bare ".", is at most one character and gives 0.
    return extension.size() > 1 ? fileTypeFromName(extension.substr(1)) : 0;
}

void InputOptions::addTo(CLI::App& command)
{
    command.add_option("--in-type", type, "Read the input as TYPE instead of detecting it")
        ->check(CLI::IsMember(fileTypeNames(), CLI::ignore_case));
    command.add_option("--in-rate", rate, "Input sample rate in Hz (raw input)")
        ->type_name("HZ")
        ->check(CLI::Range(1.0f, 768000.0f));
    // Only 8 and 16 pass, so bits / 8 in open gives a sample size of 1 or 2.
    command.add_option("--in-bits", bits, "Input bits per sample (raw input)")
        ->check(CLI::IsMember({8, 16}));
    command.add_option("--in-channels", channels, "Input channels (raw input)")
        ->type_name("N")
        ->check(CLI::Range(1, 8));
}

AudioHandle InputOptions::open(const std::string& path) const
{
    const int requested = type.empty() ? kFileTypeDetect : fileTypeFromName(type);
    // Raw input has no header, so all three fields must come from options; a member still at 0
    // means that option was not given.
    if (requested == kFileTypeRaw && (rate <= 0 || bits == 0 || channels == 0))
        throw UsageFailure{"raw input needs --in-rate, --in-bits and --in-channels"};

    // Fields left at -1 are filled from the header; raw 8-bit samples are unsigned,
    // as in WAV, and 16-bit ones signed.
    SoundFormat format{-1.0f, -1, kStyleUnspecified, -1};
    // Only the options that were given replace the -1 fields; the header supplies the rest.
    if (rate > 0) format.rate = rate;
    if (bits != 0) {
        format.sampleSize = static_cast<int16_t>(bits / 8);
        format.style = bits == 8 ? kStyleUnsigned : kStyleSigned;
    }
    if (channels != 0) format.channels = channels;

    AudioHandle input(AudioObjectOpenAs(path.c_str(), requested, &format));
    // The handle is null only when the object could not be made, which is reported as out of
    // memory.
    if (!input.get()) failWithAudioError(QV_OUT_OF_MEMORY);
    int error = AudioObjectGetError(input.get());
    // The retry happens only when detection was asked for; an explicit --in-type keeps its own
    // error.
    if (error != 0 && requested == kFileTypeDetect && fileTypeFromExtension(path) == kFileTypeSf) {
        // Detection has no rule for SF files: their extension is what names them.
        input = AudioHandle(AudioObjectOpenAs(path.c_str(), kFileTypeSf, &format));
        if (!input.get()) failWithAudioError(QV_OUT_OF_MEMORY);
        error = AudioObjectGetError(input.get());
    }
    if (error != 0) failWithAudioError(error);
    return input;
}

void refuseSameFile(const std::string& input, const std::string& output)
{
    if (FileOps::sameFile(input, output))
        throw CommandFailure{"Output file name must not be the same as input name!"};
}
