#pragma once
// AudioObjectMixBuf: sums several streams of one format into one, sample by sample.
// Inputs may deliver unequal lengths from call to call (a band whose limiter holds
// samples back); the mixer mixes the length of the shortest and keeps the rest of
// the others for the next call, so that the inputs stay aligned.
//
// Real-time: once the state record exists this call allocates only when an input
// runs ahead of the others by more than kMixLeftoverReserve samples.

#include "audioTranslate/sndxioApi.h"
#include "utils/qvList.h"

#include <cstdint>
#include <vector>

/// Samples of room each input's leftover store starts with.
constexpr int64_t kMixLeftoverReserve = 16384;

/// Running state of the mixer, owned by the caller: pass the address of a null
/// pointer on the first call, release with MixStateFree.
struct MixState {
    float gain;
    std::vector<std::vector<int32_t>> leftovers; // one per input: samples not mixed yet
    std::vector<int64_t> taken;                  // per input: leftover samples used by this call
    int64_t lastWritten;                         // samples written by the last call
};

/// Mixes the inputs of `sources` (AudioObject pointers, all of the destination's
/// format) into `destination`: for each sample the sum of the inputs' next samples
/// as fractions of full scale (leftovers of the previous call first), times `gain`
/// unless it is 1, clipped to -1..1 (counted in `*clipped`, stored as +-2147483647),
/// the largest magnitude reported in `*peak`. The length mixed is that of the
/// shortest input; the unread rest of every input is kept for the next call. With
/// `flush` the destination's finish step runs at the end; a flush with no inputs only
/// finishes it.
/// Returns 0; 2 when memory is exhausted; 4 for a null destination, inputs of another
/// format, a gain outside -1..1, an empty list without flush, or a number of inputs
/// other than the state was made for (with flush the destination is still finished);
/// or a read or write error. `peak` and `clipped` may be null.
int AudioObjectMixBuf(qvList* sources, AudioObject* destination, float gain, float* peak, int64_t* clipped,
                      MixState** state, int flush);

void MixStateFree(MixState* state);
