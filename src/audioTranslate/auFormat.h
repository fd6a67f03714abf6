#pragma once
// AU specifics the stream layer needs. Internal.

#include "audioTranslate/sndxioApi.h"

/// Seeks an ADPCM-encoded AU stream (object->codecState set) to sample index `sample`
/// by decoding from the start. Returns 0, 1 past the end, or 6.
int auAdpcmSeek(AudioObject* object, int64_t sample);
