#pragma once
// MP3 streams read through the decoder adapter (mp3Decoder.h). Internal to the
// audio library: the FormatOps entry "mp3" and the hooks detection and seeking use.

#include "audioTranslate/formatOps.h"

extern const FormatOps kMp3FormatOps;

/// Detection's information step: creates the decoder context when absent and looks at
/// the stream from object->dataStart (at most its first 8192 bytes). Returns 0 when
/// the bytes are MP3, 9 when they are not; the stream is left where it was.
int mp3Probe(AudioObject* object);
/// Reads the MP3 header facts into the object: userValue = bit rate (bits/s),
/// channels, rate, style 2, sampleSize 2, sampleCount, position 0. The MP3 data
/// start at object->dataStart.
int mp3ReadHeader(AudioObject* object);
/// Seeks to `seconds` (0 rewinds to the first frame); position = frame x channels.
/// Returns 0 or 6.
int mp3SeekTime(AudioObject* object, double seconds);
/// Frees the decoder context, if any.
void mp3ContextFree(AudioObject* object);
