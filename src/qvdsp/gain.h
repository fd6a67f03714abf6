#pragma once
// Gain with peak limiting, and DC removal. Both read every sample of `source` from
// its position and write the result to `destination` (see dspCommon.h for the read
// size and the progress and cancel handling).
//
// Real-time: once the state record exists these calls neither allocate nor lock;
// DC removal keeps no record at all.

#include "audioTranslate/sndxioApi.h"
#include "qvdsp/peakLimiter.h"

/// Running state of the gain block, owned by the caller: pass the address of a null
/// pointer on the first call and release it with GainStateFree when the stream ends.
struct GainState {
    PeakLimiter limiter;
};

/// Each sample becomes (sample x gain, truncated and saturated) shifted right by 8,
/// goes through the peak limiter at full scale and is shifted back. Gain 1/256
/// lowers the level by 48 dB; gain 1.0 is a pure peak limiter. `flush` emits the
/// samples the limiter still holds once the source is exhausted; a null source with
/// flush emits them at once (the destination gives the channel count).
/// Returns 0; 2 when the state cannot be made; 9 for a stream of no channels or more
/// than 8; 14 for a null destination or state pointer; or a read or write error.
int AudioObjectGainBuf(AudioObject* source, AudioObject* destination, float gain, GainState** state,
                       int flush);
void GainStateFree(GainState* state);

/// Removes DC with a one-pole tracker of time constant `timeConstant` seconds
/// (a = exp(-1 / (0.2 x rate x timeConstant))). `dcLevel` is in and out: the level
/// each channel's tracker starts from and, at the end, the mean level reached, both
/// as fractions of full scale, so that the next call continues from it. Runs the
/// destination's finish step at the end. Returns 0, 9 for an unusable channel count,
/// 14 for a null pointer, or a read or write error.
int AudioObjectDcRemoveBuf(AudioObject* source, AudioObject* destination, float timeConstant, float* dcLevel);
