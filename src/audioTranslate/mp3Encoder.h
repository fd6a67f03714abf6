#pragma once
// The MP3 encoder: 16-bit PCM in, MPEG-1, 2 or 2.5 Layer III frames out, through
// the eight operations MP3 export and MP3 files are written with. An adapter over
// libmp3lame.
//
// Life of a handle: mp3EncOpen for an input rate and channel count; change the
// configuration record and hand it back with mp3EncSetConfiguration; for constant
// bit rate choose one entry of mp3EncGetOutputFormats with mp3EncSetOutputFormat;
// then mp3EncEncodeFrame repeatedly (a call with no input ends the stream and
// delivers the last frames); for variable bit rate write mp3EncGetVbrHeader over the
// start of the file at the end; mp3EncClose. Settings are refused once encoding has
// begun. One thread at a time per handle.
//
// Variable-bit-rate files start with a Xing/Info frame: the encoder puts a blank one
// at the start of its own output, so the placeholder the caller writes before the
// first frame is empty (length 0), and the final header (a frame of the same size)
// goes over the first bytes of the file. Constant-bit-rate streams carry no such
// frame, and no ID3 tag is ever added.

#include <cstdint>

/// The encoder handle; also the encoder context an AudioObject writing MP3 holds.
struct Mp3EncoderContext;

/// The configuration record, changed in place and handed back.
struct Mp3EncConfig {
    int32_t allowIntensity; // non-zero: joint stereo coding allowed (mid/side here)
    int32_t allowDownmix;   // non-zero: mono output formats offered for a stereo input
    int32_t vbrQuality;     // 0: constant bit rate; 20..100: variable, 100 the best
};

/// One output format: sample rate (Hz), channels, bit rate (bits per second).
struct Mp3EncFormat {
    int32_t sampleRate;
    int32_t channels;
    int32_t bitRate;
};

constexpr int kMp3EncMaxFormats = 32;

struct Mp3EncFormatList {
    int32_t count;
    Mp3EncFormat entries[kMp3EncMaxFormats];
};

/// The output buffer size every caller gives mp3EncEncodeFrame and mp3EncGetVbrHeader.
constexpr int kMp3EncOutputCapacity = 12288;

/// True for the input rates the encoder takes: 8000, 11025, 12000, 16000, 22050,
/// 24000, 32000, 44100, 48000.
bool mp3EncRateAccepted(int rate);

/// A handle for `rate` Hz input of 1 or 2 interleaved channels, or null for another
/// rate or channel count (or when memory is exhausted). `reserved` is 0.
Mp3EncoderContext* mp3EncOpen(int rate, int channels, int reserved);
/// The handle's configuration record (all zero after open), to change in place.
Mp3EncConfig* mp3EncGetConfiguration(Mp3EncoderContext* handle);
/// Takes `config`; non-zero on success, 0 for a null argument, a quality other than
/// 0 or 20..100, or a stream already begun.
int mp3EncSetConfiguration(Mp3EncoderContext* handle, const Mp3EncConfig* config);
/// The output formats allowed for the input and the configuration: the input rate,
/// with the bit rates of its MPEG version (MPEG-1: 32..320 kbit/s; MPEG-2 and 2.5:
/// 8..160 kbit/s) for the input's channels, then, for a stereo input with downmix
/// allowed, the same for mono. Valid until the next call on the handle.
const Mp3EncFormatList* mp3EncGetOutputFormats(Mp3EncoderContext* handle);
/// Chooses one entry of the list (compared field by field); non-zero on success.
int mp3EncSetOutputFormat(Mp3EncoderContext* handle, const Mp3EncFormat* format);
/// Encodes at most one MPEG frame's worth of the `inputBytes` bytes of interleaved
/// 16-bit PCM at `pcm`; `consumed` receives the bytes taken (whole sample frames; a
/// fragment shorter than one sample frame is taken and dropped). With no input the
/// stream is ended: the first such call returns the last frames, later ones 0.
/// Returns the MP3 bytes written to `output` (0 or more), negative on failure (an
/// output capacity too small among them).
int mp3EncEncodeFrame(Mp3EncoderContext* handle, const int16_t* pcm, int inputBytes, int* consumed,
                      uint8_t* output, int outputCapacity);
/// Variable bit rate: before the stream is ended, 0 (nothing to place: see above);
/// after it, writes the final Xing/Info frame and returns its length. 0 for constant
/// bit rate, negative when it does not fit `capacity`.
int mp3EncGetVbrHeader(Mp3EncoderContext* handle, uint8_t* buffer, int capacity);
/// Releases the handle; null is accepted.
void mp3EncClose(Mp3EncoderContext* handle);
