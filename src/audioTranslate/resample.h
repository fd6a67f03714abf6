#pragma once
// Sample-rate conversion with a Kaiser-windowed sinc filter (beta 6.8) tabulated at
// 120 points per input sample; downsampling widens the filter so that its cutoff
// follows the lower rate. Each output sample is a dot product of the input around
// its time with the table, interpolated linearly between table points.
//
// Two forms:
// - the whole-stream form (`resample`) converts everything a source holds into a
//   destination; the copy operations use it whenever the two rates differ;
// - the streaming form keeps its state between calls so that a stream converted
//   block by block has no seams: `resampleProcess` over plain sample buffers (no
//   allocation, no lock: callable from an audio thread once the state exists) and
//   `resampleStream` over AudioObjects.
//
// Samples are the library's interleaved 32-bit left-justified integers.

#include "audioTranslate/sndxioApi.h"

#include <cstdint>

struct ResampleState;

/// Creates the state of one stream of `channels` interleaved channels converted from
/// `sourceRate` to `destinationRate` (Hz, finite, 1..768000). `width` scales the
/// filter length (1.0 here, 0 < width <= 8), `cutoff` its cutoff as a fraction of the
/// lower Nyquist frequency (1.0 here, 0 < cutoff <= 1), `gain` multiplies every sample.
/// Returns 0, 15 for a parameter out of range, 2 when memory is exhausted. The caller
/// owns the state and releases it with resampleStateFree.
int resampleStateNew(double sourceRate, double destinationRate, int channels, double width,
                     double cutoff, double gain, ResampleState** state);
/// Releases a state; null is accepted.
void resampleStateFree(ResampleState* state);

/// The most output samples that `inputSamples` further input samples can yield,
/// including what a flush then adds: size a caller's buffer with it.
int64_t resampleOutputBound(const ResampleState* state, int64_t inputSamples);

/// Converts up to `inputCount` interleaved samples (whole frames). Input is taken
/// only as far as output room allows: `inputUsed` tells how much was taken, and the
/// caller presents the rest again. Never writes more than `outputCapacity` samples.
/// Real-time safe. Returns 0, 14 for a null pointer, 4 for a partial frame.
int resampleProcess(ResampleState* state, const int32_t* input, int64_t inputCount,
                    int64_t* inputUsed, int32_t* output, int64_t outputCapacity,
                    int64_t* outputCount);
/// Ends the stream: zeros follow the last input until every input sample has been at
/// the centre of the filter once. Call until `outputCount` is 0. Real-time safe.
int resampleFlush(ResampleState* state, int32_t* output, int64_t outputCapacity,
                  int64_t* outputCount);

/// Whole-stream form: reads `frames` frames of `source` from its position (-1: to
/// its end), converts them to `destinationRate` and writes them to `destination`,
/// flushing at the end. Source and destination have 1 or 2 channels; a stereo
/// source into a mono destination is mixed by the source's `monoSource` choice
/// first, a mono source into a stereo destination is duplicated after. Calls the
/// destination's (else the source's) progress callback at every 1000th source sample
/// and stops after a block when either `cancel` flag is set. `outCount` (may be
/// null) receives the samples written. Does not run the destination's finish step.
/// Returns 0, 4 for unsupported channel counts, 15 for bad rates or factors, 2, or
/// the first read or write error (12 when a non-MP3 source ends early).
int resample(AudioObject* source, AudioObject* destination, double width, double cutoff,
             double destinationRate, double gain, int64_t* outCount, int64_t frames = -1);

/// Streaming form over AudioObjects: converts everything `source` holds from its
/// position into `destination`, keeping the filter's history in `*state` (created
/// on the first call, when `*state` is null, from the source's rate and the
/// destination's channel rule as in `resample`). Nothing is flushed: the samples
/// still inside the filter come out with the next call. No allocation after the
/// first call. The caller releases the state with resampleStateFree.
int resampleStream(AudioObject* source, AudioObject* destination, double width,
                   double cutoff, double destinationRate, double gain, ResampleState** state,
                   int64_t* outCount);
