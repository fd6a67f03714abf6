#pragma once
// Automatic gain control with noise expansion, de-essing and a fade-in, followed by
// the peak limiter. Reads every sample of `source` from its position (see
// dspCommon.h).
//
// Per sample, with R the magnitude of the 24-bit-domain sample x (in linked mode the
// mean magnitude of the frame's channels, and one gain for the whole frame):
//   slow envelope candidate e1' = k1 e1 + (1 - k1) R, fast envelope e2 = k2 e2 + (1 - k2) R;
//   the slow envelope takes e1' only while e2 is above the threshold T (and above 10),
//   so the level follows the signal only while there is signal;
//   G = target x 2^31 / e1' / 256, times (e2 / T)^expansion below the threshold
//   (quiet passages pushed further down), times 1 - min(deEsser, s / e1) with s the
//   envelope of the sibilance detector; the first read after creation fades in over
//   10 ms. The output x G is limited at ceilingFactor x full scale.
//
// Real-time: once the state record exists this call neither allocates nor locks.

#include "audioTranslate/sndxioApi.h"
#include "qvdsp/dspCommon.h"
#include "qvdsp/filterbuf.h"
#include "qvdsp/peakLimiter.h"

struct AgcChannel {
    double level;         // saved level the envelopes started from, fraction of 2^31
    double threshold;     // T of this call: threshold x level x 2^31
    double inverseThreshold;
    double slow;          // e1
    double fast;          // e2
    Resonator detector;   // sibilance detector
    double sibilance;     // its envelope s
};

/// Running state of the AGC block, owned by the caller: pass the address of a null
/// pointer on the first call, release with AgcStateFree.
struct AgcState {
    int channels;
    int channelMode;      // non-zero: each channel on its own; 0: linked
    double rate;
    double timeConstant;  // seconds, of the slow envelope
    double k1, k2, k3;    // slow (0.2 x time constant), fast (8 ms), detector (4 ms) weights
    bool fadeInDone;
    AgcChannel channel[kQvdspMaxChannels];
    PeakLimiter limiter;
    // Per-frame values of one read in linked mode: the envelopes are followed frame by
    // frame, the gains then computed from these in a loop of their own.
    double candidates[kQvdspReadSamples]; // e1'
    double fasts[kQvdspReadSamples];      // e2
    double slows[kQvdspReadSamples];      // e1 after the frame
    double sibilances[kQvdspReadSamples]; // s
};

/// Levels `source` into `destination`.
/// - timeConstant: seconds of the slow envelope (used x 0.2).
/// - threshold: T = threshold x saved level x 2^31.
/// - targetGain: the output level the gain aims at, as a fraction of full scale.
/// - savedLevels / levelCount: per-channel levels (fractions of 2^31) the envelopes
///   start from on creation; a stream with more channels than the table holds is
///   refused with 9.
/// - channelMode: non-zero levels each channel on its own, 0 links them.
/// - deEsser: most the de-esser takes away (0 turns it off).
/// - expansion: exponent of the noise expansion below the threshold.
/// - ceilingFactor: the limiter's ceiling as a fraction of full scale.
/// The threshold, target, expansion, de-esser amount, ceiling and time constant of
/// each call apply from that call on. Returns 0; 2 when the state cannot be made;
/// 9 for an unusable channel count; 14 for a null pointer; or a read or write error.
int AudioObjectAgcBuf(AudioObject* source, AudioObject* destination, float timeConstant, float threshold,
                      float targetGain, AgcState** state, int flush, const float* savedLevels, int levelCount,
                      int channelMode, float deEsser, float expansion, float ceilingFactor);

void AgcStateFree(AgcState* state);
