#include "qvdsp/filterbuf.h"

#include "qvdsp/limitedBlock.h"

#include <cmath>
#include <numbers>
#include <new>

namespace {

bool usableDesign(float frequency, float width)
{
    return std::isfinite(frequency) && frequency > 0.0f && std::isfinite(width) && width > 0.0f;
}

void designAll(FilterState* state, int type, float frequency, float width, float gain)
{
    const double f = static_cast<double>(frequency) / state->rate;
    for (int c = 0; c < state->channels; ++c) resonatorDesign(&state->resonators[c], type, f, width, gain);
}

/// One step of resonator `r` on the stored sample `s`: shifted into the 24-bit
/// domain, filtered, rounded (add 0.5, truncate).
template <int Type>
inline void filterSample(Resonator* r, int32_t& s)
{
    s = saturateToInt32(resonatorStepAs<Type>(r, static_cast<double>(s >> 8)) + 0.5);
}

/// The output of a resonator of type `Type` from its newest three recursion values.
template <int Type>
inline double resonatorOutput(double y, double y1, double y2)
{
    if constexpr (Type == kResonatorBandPass) return y - y1;
    else if constexpr (Type == kResonatorHighPass) return y - 2.0 * y1 + y2;
    else return y;
}

/// Filters every `stride`-th sample of `frames` with `r`, four samples per step of
/// the recursion: each of the four outputs is written directly in terms of the two
/// outputs before the group (y[n+j] = h[j+1] y1 - c2 h[j] y2 + sum h[j-i] g0 x[n+i],
/// h the impulse response), so that the loop waits for one multiply and add per four
/// samples instead of per sample. The values equal the one-step recursion's up to
/// rounding in the last bits of a double, far below the integer rounding after it.
template <int Type>
void filterChannel(Resonator* r, int32_t* samples, int64_t frames, int stride)
{
    const double c1 = r->c1, c2 = r->c2, g0 = r->g0;
    const double h1 = c1, h2 = c1 * h1 - c2, h3 = c1 * h2 - c2 * h1, h4 = c1 * h3 - c2 * h2;
    double y1 = r->y1, y2 = r->y2;
    int64_t f = 0;
    for (; f + 4 <= frames; f += 4) {
        int32_t* s = samples + f * stride;
        const double u0 = g0 * (s[0] >> 8), u1 = g0 * (s[stride] >> 8), u2 = g0 * (s[2 * stride] >> 8),
                     u3 = g0 * (s[3 * stride] >> 8);
        const double v0 = h1 * y1 - c2 * y2, v1 = h2 * y1 - c2 * h1 * y2, v2 = h3 * y1 - c2 * h2 * y2,
                     v3 = h4 * y1 - c2 * h3 * y2;
        const double a0 = u0 + v0;
        const double a1 = (u1 + h1 * u0) + v1;
        const double a2 = (u2 + h1 * u1 + h2 * u0) + v2;
        const double a3 = (u3 + h1 * u2 + h2 * u1 + h3 * u0) + v3;
        s[0] = saturateToInt32(resonatorOutput<Type>(a0, y1, y2) + 0.5);
        s[stride] = saturateToInt32(resonatorOutput<Type>(a1, a0, y1) + 0.5);
        s[2 * stride] = saturateToInt32(resonatorOutput<Type>(a2, a1, a0) + 0.5);
        s[3 * stride] = saturateToInt32(resonatorOutput<Type>(a3, a2, a1) + 0.5);
        // Decaying through silence the state must not become subnormal (dspCommon.h).
        y1 = flushNegligible(a3);
        y2 = flushNegligible(a2);
    }
    r->y1 = y1;
    r->y2 = y2;
    for (; f < frames; ++f) filterSample<Type>(r, samples[f * stride]);
}

template <int Type>
void filterFrames(FilterState* state, int32_t* samples, int64_t frames)
{
    const int channels = state->channels;
    for (int c = 0; c < channels; ++c) filterChannel<Type>(&state->resonators[c], samples + c, frames, channels);
    state->processed += frames;
}

} // namespace

void resonatorDesign(Resonator* resonator, int type, double f, double width, double gain)
{
    const double pi = std::numbers::pi;
    const double r = std::exp(-pi * f / width);
    const double c1 = 2.0 * r * std::cos(2.0 * pi * f);
    const double c2 = r * r;
    double g0;
    if (type == kResonatorLowPass) g0 = (1.0 - c1 + c2) * gain;
    else if (type == kResonatorBandPass) g0 = std::sqrt(r * r + 1.0 - c1) * std::cos(pi * f) * gain;
    else g0 = (1.0 + c1 + c2) * gain / 4.0;
    resonator->type = type;
    resonator->c1 = c1;
    resonator->c2 = c2;
    resonator->g0 = g0;
}

int AudioObjectFilterBuf(AudioObject* source, AudioObject* destination, int type, float frequency, float width,
                         float gain, FilterState** state, int flush)
{
    if (!destination || !state) return QV_NULL_POINTER;
    if (type < kResonatorLowPass || type > kResonatorHighPass) return QV_CALLER_ERROR;
    const int channels = qvdspStreamChannels(source, destination);
    if (channels == 0) return QV_UNSUPPORTED_FORMAT;
    if (!*state) {
        if (!usableDesign(frequency, width)) return QV_OUT_OF_RANGE;
        auto* created = new (std::nothrow) FilterState{};
        if (!created) return QV_OUT_OF_MEMORY;
        *state = created;
        created->channels = channels;
        created->rate = (source ? source : destination)->format->rate;
        designAll(created, type, frequency, width, gain);
        if (peakLimiterInit(&created->limiter, channels, qvdspReadLength(channels) / channels))
            return QV_OUT_OF_MEMORY;
    }
    FilterState* s = *state;
    if (s->channels != channels) return QV_CALLER_ERROR;
    const int designed = s->resonators[0].type;
    return runLimitedBlock(source, destination, &s->limiter, flush != 0, [s, designed](int32_t* samples, int64_t frames) {
        if (designed == kResonatorLowPass) filterFrames<kResonatorLowPass>(s, samples, frames);
        else if (designed == kResonatorBandPass) filterFrames<kResonatorBandPass>(s, samples, frames);
        else filterFrames<kResonatorHighPass>(s, samples, frames);
    });
}

int FilterStateRetune(FilterState* state, float frequency, float width, float gain)
{
    if (!state) return QV_NULL_POINTER;
    if (!usableDesign(frequency, width)) return QV_OUT_OF_RANGE;
    designAll(state, state->resonators[0].type, frequency, width, gain);
    return QV_SUCCESS;
}

void FilterStateFree(FilterState* state)
{
    if (!state) return;
    peakLimiterRelease(&state->limiter);
    delete state;
}
