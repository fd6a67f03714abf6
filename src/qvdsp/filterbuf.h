#pragma once
// The two-pole resonator filter: low-pass, band-pass or high-pass, followed by the
// peak limiter. Reads every sample of `source` from its position (see dspCommon.h).
//
// Real-time: once the state record exists AudioObjectFilterBuf and FilterStateRetune
// neither allocate nor lock.

#include "audioTranslate/sndxioApi.h"
#include "qvdsp/dspCommon.h"
#include "qvdsp/peakLimiter.h"

#include <cmath>

enum ResonatorType : int {
    kResonatorLowPass = 0,  // unity gain at 0 Hz
    kResonatorBandPass = 1,
    kResonatorHighPass = 2, // unity gain at half the sampling rate
};

/// One channel's resonator: y = g0 x + c1 y1 - c2 y2, with r = exp(-pi f / width),
/// c1 = 2 r cos(2 pi f), c2 = r^2 for the normalized frequency f.
struct Resonator {
    int type;
    double c1, c2, g0;
    double y1, y2; // previous and second previous y
};

/// Designs `resonator` for normalized frequency `f` (cycles per sample), `width` and
/// `gain`, keeping its previous outputs.
void resonatorDesign(Resonator* resonator, int type, double f, double width, double gain);

/// One step of a resonator of type `Type`: feeds `x`, returns the output (unrounded).
template <int Type>
inline double resonatorStepAs(Resonator* r, double x)
{
    // y1 is the newest term: adding it last keeps one multiply and one add on the
    // recursion's path from sample to sample.
    double y = (r->g0 * x - r->c2 * r->y2) + r->c1 * r->y1;
    // In silence the recursion decays into subnormal numbers, on which the processor
    // is many times slower; values this small round to nothing anyway.
    y = flushNegligible(y);
    double out = y;
    if constexpr (Type == kResonatorBandPass) out = y - r->y1;
    else if constexpr (Type == kResonatorHighPass) out = y - 2.0 * r->y1 + r->y2;
    r->y2 = r->y1;
    r->y1 = y;
    return out;
}

/// One step of `r` whatever its type.
inline double resonatorStep(Resonator* r, double x)
{
    if (r->type == kResonatorBandPass) return resonatorStepAs<kResonatorBandPass>(r, x);
    if (r->type == kResonatorHighPass) return resonatorStepAs<kResonatorHighPass>(r, x);
    return resonatorStepAs<kResonatorLowPass>(r, x);
}

/// Running state of the resonator block, owned by the caller: pass the address of a
/// null pointer on the first call, release with FilterStateFree.
struct FilterState {
    int channels;
    float rate;
    Resonator resonators[kQvdspMaxChannels]; // one per channel
    PeakLimiter limiter;
    int64_t processed;       // frames filtered so far
};

/// Filters with the resonator of `type` (ResonatorType) at `frequency` Hz, `width`
/// and `gain`, designed on the first call for the source's rate. Each sample is
/// shifted right by 8, filtered, rounded (add 0.5, truncate, saturate), limited at
/// full scale and shifted back. `flush` as for AudioObjectGainBuf.
/// Returns 0; 2 when the state cannot be made; 4 for an unknown type; 9 for an
/// unusable channel count; 14 for a null destination or state pointer; 15 for a
/// frequency or width that is not a positive finite number; or a read or write error.
int AudioObjectFilterBuf(AudioObject* source, AudioObject* destination, int type, float frequency, float width,
                         float gain, FilterState** state, int flush);

/// Redesigns an existing state for a new frequency, width and gain (same type and
/// rate) without losing the filter's memory or the samples its limiter holds.
/// Returns 0, 14 for a null state, 15 as above.
int FilterStateRetune(FilterState* state, float frequency, float width, float gain);

void FilterStateFree(FilterState* state);
