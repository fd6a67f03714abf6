#pragma once
// What the file subcommands share: the type names of the
// command line, opening inputs by detection or by a requested type, and the
// refusal to write over an input.

#include "audioTranslate/audioHandle.h"
#include "audioTranslate/sndxioApi.h"
#include "cli/command.h"

#include <string>
#include <vector>

/// Fails the command with the library's message for `code`.
[[noreturn]] void failWithAudioError(int code);

/// The file-type code for a command-line type name or extension without its dot
/// (wav, aiff, aif, aifc, au, sf, raw, mp3; any case), or 0 when it is none of them.
int fileTypeFromName(const std::string& name);
/// The command-line name of a file-type code ("wav", "aifc" ...); "unknown" otherwise.
std::string fileTypeName(int fileType);
/// Every type name the command line accepts, for option checks.
std::vector<std::string> fileTypeNames();
/// The type named by the extension of `path`, or 0.
int fileTypeFromExtension(const std::string& path);

/// The input options every subcommand that reads a sound file offers:
/// --in-type TYPE skips detection; --in-rate, --in-bits and --in-channels set the
/// format of raw input (required there) and override a header's values otherwise.
class InputOptions {
public:
    void addTo(CLI::App& command);
    /// Opens `path`: by detection, or as the requested type. A ".sf" file that
    /// detection refuses is opened as SF. Throws CommandFailure with the library's
    /// message, UsageFailure for raw input without its format.
    AudioHandle open(const std::string& path) const;

private:
    std::string type;
    float rate = 0;
    int bits = 0;
    int channels = 0;
};

/// Throws CommandFailure when `output` names the same file as `input`: the same
/// inode, or the same canonical path when the output does not exist yet.
void refuseSameFile(const std::string& input, const std::string& output);
