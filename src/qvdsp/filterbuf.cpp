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

template <int Type>
void filterFrames(FilterState* state, int32_t* samples, int64_t frames)
{
    const int channels = state->channels;
    if (channels == 2) {
        // Both channels in one pass: their recursions interleave instead of waiting
        // for each other.
        Resonator left = state->resonators[0], right = state->resonators[1];
        for (int64_t f = 0; f < frames; ++f) {
            filterSample<Type>(&left, samples[2 * f]);
            filterSample<Type>(&right, samples[2 * f + 1]);
        }
        state->resonators[0] = left;
        state->resonators[1] = right;
        state->processed += frames;
        return;
    }
    for (int c = 0; c < channels; ++c) {
        Resonator r = state->resonators[c];
        for (int64_t f = 0; f < frames; ++f) filterSample<Type>(&r, samples[f * channels + c]);
        state->resonators[c].y1 = r.y1;
        state->resonators[c].y2 = r.y2;
    }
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
