/*
 * Maps the library's numeric error codes to fixed English messages. The table index is the code
 * itself, so the 46 entries cover codes 0 through 45, and their order must match the enum in
 * audioErrors.h.
 */
#include "audioTranslate/audioErrors.h"

namespace {
const char* const kMessages[46] = {
    "Success",
    "Failure",
    "Out of memory",
    "Incorrect command line",
    "Error in calling program",
    "Internal program error",
    "File input or output error",
    "Malformed input data",
    "Not implemented yet",
    "Unsupported soundfile format",
    "No sound data in file",
    "Hardware error",
    "End of file",
    "Dropped samples",
    "Null pointer",
    "Parameter out of range",
    "Couldn't create file",
    "Bad header",
    "Couldn't open URL",
    "Couldn't load RealAudio DLL",
    "No more RealAudio players",
    "RealAudio SDK error",
    "Windows registry error",
    "Wrong codec version",
    "Couldn't open requested codec",
    "Error reading from the compressed file or stream",
    "No more codec players available",
    "String too short",
    "Low-level thread failure",
    "Mutex failure",
    "Timeout",
    "Key already exists",
    "No such key",
    "Couldn't expand archive",
    "Couldn't delete file",
    "Couldn't create directory",
    "Couldn't delete directory",
    "Specified format not supported by sound device",
    "Duplicate audio buffer captured",
    "String too long",
    "File already exists",
    "Failure", // 41 is never raised; a failure text keeps it from reading as success
    "No video available",
    "Disallowed format",
    "Operation disabled",
    "Input file too big",
};
} // namespace

const char* AudioObjectErrorText(int code)
{
    // Any code below 0 or above 45 falls back to entry 0 instead of indexing past the table. For
    // example, -1 and 46 both return the first message.
    if (code < 0 || code > 45) return kMessages[0];
    return kMessages[code];
}
