#pragma once
// Error codes of the audio library. Every operation returns one; 0 is success and
// 12 is the normal end of a read or a playback.

enum AudioError : int {
    QV_SUCCESS = 0,
    QV_FAILURE = 1,
    QV_OUT_OF_MEMORY = 2,
    QV_BAD_COMMAND_LINE = 3,
    QV_CALLER_ERROR = 4,
    QV_INTERNAL_ERROR = 5,
    QV_FILE_ERROR = 6,
    QV_MALFORMED_INPUT = 7,
    QV_NOT_IMPLEMENTED = 8,
    QV_UNSUPPORTED_FORMAT = 9,
    QV_NO_SOUND_DATA = 10,
    QV_HARDWARE_ERROR = 11,
    QV_END_OF_FILE = 12,
    QV_DROPPED_SAMPLES = 13,
    QV_NULL_POINTER = 14,
    QV_OUT_OF_RANGE = 15,
    QV_CREATE_FAILED = 16,
    QV_BAD_HEADER = 17,
    QV_WRONG_CODEC_VERSION = 23,
    QV_CODEC_OPEN_FAILED = 24,
    QV_COMPRESSED_READ_ERROR = 25,
    QV_TIMEOUT = 30,
    QV_FORMAT_NOT_SUPPORTED_BY_DEVICE = 37,
    QV_FILE_EXISTS = 40,
    QV_DISALLOWED_FORMAT = 43,
    QV_INPUT_TOO_BIG = 45,
};

/// The message of `code`. Codes outside 0..45 read "Success", as the application
/// has always shown them; never decide success from this text, only from the code.
const char* AudioObjectErrorText(int code);
