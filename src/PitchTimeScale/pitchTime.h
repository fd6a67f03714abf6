#pragma once
// Phase-vocoder time scaler: changes the duration of a mono stream without changing
// its pitch (and, through a final rate change, the pitch without the duration).
// Frames of M input samples (a frame size N made odd; M = 2N - 1 for window type 1)
// are taken every D samples, weighted, folded into an FFT of the next power of two
// at or above N, turned into magnitudes and bin frequencies, and resynthesised
// every I output samples, so that the output is I / D times as long as the input.
// The output level is held close to the input level over a 7-second average.
//
// The state persists across calls, so a stream scaled block by block has no seams;
// it is created by the first call and released by the caller. After the first call
// nothing allocates (the destination may, if it is a growing memory object), and
// nothing takes a lock.
//
// Latency: output lags input by M - D samples at the output's pace; a call emits I
// samples for every D input samples it completes, keeping the rest for the next call.

#include "audioTranslate/sndxioApi.h"

#include <cstdint>

struct PitchTimeState;

/// Window types: the analysis window is 4N - 1 (0), 2N - 1 (1), N - 1 (2) or
/// N / 2 - 1 (3) samples long, made odd. This system uses 1.
enum PitchTimeWindow : int {
    kPitchTimeWindowLong = 0,
    kPitchTimeWindowDouble = 1,
    kPitchTimeWindowSingle = 2,
    kPitchTimeWindowHalf = 3,
};

/// `mode` of pitchTimeBuf.
enum PitchTimeMode : int {
    kPitchTimeLevelTracking = 0, // output level follows the input level (the default)
    kPitchTimeNoLevelTracking = 1, // output as the vocoder makes it
};

/// Scales everything the mono `source` holds from its position and writes the result
/// to the mono `destination`. `timeFactor` = output length / input length (1.95
/// slows down, 0.55 speeds up); `pitchRatio` (1.0 here) multiplies every frequency;
/// `frameSize` N (1024 here). On the first call (`*state` null) the state is created
/// from these parameters; later calls use the state's and ignore them.
/// Returns 0; 4 when either object is not mono or not a stream, or a factor is not
/// finite and positive, or the hops they give are out of range (0.01 to 100 for the
/// factors); 15 for a frame size outside 16 to 16384 or an unknown window type; 2
/// when memory is exhausted; or the first read or write error.
int pitchTimeBuf(AudioObject* source, AudioObject* destination, int windowType, double pitchRatio,
                 double timeFactor, int frameSize, int mode, PitchTimeState** state);

/// Frees the state's windows, rings, spectra and FFT; null is accepted.
void pitchTimeFree(PitchTimeState* state);

/// The most samples one pitchTimeBuf call may write for `inputSamples` new input
/// samples with these parameters (whatever the state holds from before): size a
/// destination with it. 0 for parameters pitchTimeBuf refuses.
int64_t pitchTimeOutputBound(int windowType, double pitchRatio, double timeFactor, int frameSize,
                             int64_t inputSamples);

/// The analysis hop D and synthesis hop I these parameters give (false when refused).
bool pitchTimeHops(int windowType, double pitchRatio, double timeFactor, int frameSize,
                   int* analysisHop, int* synthesisHop);
