#pragma once
// MP3 files written through the MP3 encoder (mp3Encoder.h): the write slots of the
// "mp3" format entry. Internal to the audio library.

#include "audioTranslate/sndxioApi.h"

/// Checks that the encoder takes the object's rate and channel count (9 otherwise);
/// an MP3 file has no header of its own to write.
int mp3WriteHeader(AudioObject* object);
/// Encodes `count` samples (their upper 16 bits) and appends the MP3 bytes. The
/// encoder is created on the first write, at the bit rate of the object's user value
/// (48000 when 0): 15 when no output format of that bit rate exists for the rate and
/// channels. Returns the samples taken; records 6 when the file cannot be written.
int64_t mp3WriteSamples(AudioObject* object, const int32_t* source, int64_t count);
/// Ends the MP3 stream: the encoder's last frames are appended and the encoder is
/// released (a later write starts a new stream in the same file). 0 or 6.
int mp3WriteFinish(AudioObject* object);
