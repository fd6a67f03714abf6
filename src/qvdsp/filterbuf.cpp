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

/// What a step of four samples needs of a resonator: its input gain, its feedback c2
/// and the first four terms of its impulse response (h[j+1] = c1 h[j] - c2 h[j-1]).
struct GroupTerms {
    double g0, c2, h1, h2, h3, h4;

    explicit GroupTerms(const Resonator& r)
        : g0(r.g0), c2(r.c2), h1(r.c1), h2(r.c1 * h1 - r.c2), h3(r.c1 * h2 - r.c2 * h1), h4(r.c1 * h3 - r.c2 * h2)
    {
    }
};

/// Filters the whole groups of four among `frames` samples `stride` apart (one
/// channel of a stream wider than stereo; the scalar form of the vector paths below),
/// four samples per step of the recursion: each of the four outputs is written
/// directly in terms of the two outputs before the group (y[n+j] = sum h[j-i] g0
/// x[n+i] - c2 h[j] y2 + h[j+1] y1, h the impulse response), so that the loop waits
/// for one multiply and add per four samples instead of per sample; y1, the newest
/// term, is added last, which keeps the wait to that. The values equal the one-step
/// recursion's up to rounding in the last bits of a double, far below the integer
/// rounding after it. The state is kept from becoming subnormal once per call rather
/// than per group: it cannot decay that far in one call's thousand samples unless
/// the filter is tuned near half the sampling rate, and then only for part of it.
/// Returns the frames done.
template <int Type>
int64_t filterGroups(const Resonator& r, double* state1, double* state2, int32_t* samples, int64_t frames,
                     int stride)
{
    const auto [g0, c2, h1, h2, h3, h4] = GroupTerms(r);
    const double gain = g0; // a copy for the lambda: clang 14 cannot capture a structured binding
    double y1 = *state1, y2 = *state2;
    int64_t f = 0;
    for (; f + 4 <= frames; f += 4) {
        int32_t* s = samples + f * stride;
        const auto input = [s, stride, gain](int j) { return gain * static_cast<double>(s[j * stride] >> 8); };
        const auto output = [s, stride](int j, double y) { s[j * stride] = saturateToInt32(y + 0.5); };
        const double u0 = input(0), u1 = input(1), u2 = input(2), u3 = input(3);
        const double a0 = (u0 - c2 * y2) + h1 * y1;
        const double a1 = ((u1 + h1 * u0) - c2 * h1 * y2) + h2 * y1;
        const double a2 = ((u2 + h1 * u1 + h2 * u0) - c2 * h2 * y2) + h3 * y1;
        const double a3 = ((u3 + h1 * u2 + h2 * u1 + h3 * u0) - c2 * h3 * y2) + h4 * y1;
        output(0, resonatorOutput<Type>(a0, y1, y2));
        output(1, resonatorOutput<Type>(a1, a0, y1));
        output(2, resonatorOutput<Type>(a2, a1, a0));
        output(3, resonatorOutput<Type>(a3, a2, a1));
        y1 = a3;
        y2 = a2;
    }
    *state1 = flushNegligible(y1);
    *state2 = flushNegligible(y2);
    return f;
}

/// Four doubles and four samples: one group of a mono stream, or two frames of a
/// stereo one, each sample in a lane.
typedef double DoubleQuad __attribute__((vector_size(32)));
typedef int32_t SampleQuad __attribute__((vector_size(16)));
typedef int64_t MaskQuad __attribute__((vector_size(32)));

/// Stores the outputs of a resonator of type `Type` whose newest recursion values are
/// `y` and the two before them `y1` and `y2`, lane by lane, as filterSample rounds and
/// saturates them. (resonatorOutput written out, and everything passed by reference:
/// a 32-byte vector may not pass through a call in the build for any x86-64.)
template <int Type>
__attribute__((always_inline)) inline void storeQuad(int32_t* samples, const DoubleQuad& y, const DoubleQuad& y1,
                                                     const DoubleQuad& y2)
{
    const DoubleQuad top{2147483647.0, 2147483647.0, 2147483647.0, 2147483647.0};
    const DoubleQuad bottom{-2147483648.0, -2147483648.0, -2147483648.0, -2147483648.0};
    DoubleQuad out = y;
    if constexpr (Type == kResonatorBandPass) out = y - y1;
    else if constexpr (Type == kResonatorHighPass) out = y - 2.0 * y1 + y2;
    out += 0.5;
    out = out >= top ? top : out;
    out = out <= bottom ? bottom : out;
    const MaskQuad number = out == out;
    out = number ? out : DoubleQuad{};
    const SampleQuad stored = __builtin_convertvector(out, SampleQuad);
    __builtin_memcpy(samples, &stored, sizeof stored);
}

/// filterGroups for one channel with the four outputs of a group side by side in a
/// vector: each lane sums the same terms in the same order as the scalar form (the
/// terms a lane does not have are zeros, which add exactly), so the results are
/// identical.
template <int Type>
__attribute__((always_inline)) inline int64_t filterMonoGroups(const Resonator& r, double* state1, double* state2,
                                                               int32_t* samples, int64_t frames)
{
    const auto [g0, c2, h1, h2, h3, h4] = GroupTerms(r);
    const DoubleQuad ofU0{0.0, h1, h2, h3}, ofU1{0.0, 0.0, h1, h2}, ofU2{0.0, 0.0, 0.0, h1};
    const DoubleQuad ofY1{h1, h2, h3, h4}, ofY2{c2, c2 * h1, c2 * h2, c2 * h3};
    // The two previous outputs stay in every lane, so that no value passes through a
    // scalar register on the recursion's path.
    DoubleQuad y1 = DoubleQuad{} + *state1, y2 = DoubleQuad{} + *state2;
    int64_t f = 0;
    for (; f + 4 <= frames; f += 4) {
        SampleQuad in;
        __builtin_memcpy(&in, samples + f, sizeof in);
        const DoubleQuad u = g0 * __builtin_convertvector(in >> 8, DoubleQuad);
        const DoubleQuad a = ((((u + u[2] * ofU2) + u[1] * ofU1) + u[0] * ofU0) - y2 * ofY2) + y1 * ofY1;
        const DoubleQuad before1 = __builtin_shufflevector(y1, a, 0, 4, 5, 6);
        const DoubleQuad before2 = __builtin_shufflevector(y2, before1, 0, 4, 5, 6);
        storeQuad<Type>(samples + f, a, before1, before2);
        y1 = __builtin_shufflevector(a, a, 3, 3, 3, 3);
        y2 = __builtin_shufflevector(a, a, 2, 2, 2, 2);
    }
    // As filterGroups does, once per call.
    *state1 = flushNegligible(y1[0]);
    *state2 = flushNegligible(y2[0]);
    return f;
}

/// The groups of a mono stream, built for AVX2 as well and chosen when the program
/// loads.
__attribute__((target_clones("avx2", "default"))) int64_t filterMono(int type, Resonator* r, int32_t* samples,
                                                                    int64_t frames)
{
    if (type == kResonatorBandPass)
        return filterMonoGroups<kResonatorBandPass>(*r, &r->y1, &r->y2, samples, frames);
    if (type == kResonatorHighPass)
        return filterMonoGroups<kResonatorHighPass>(*r, &r->y1, &r->y2, samples, frames);
    return filterMonoGroups<kResonatorLowPass>(*r, &r->y1, &r->y2, samples, frames);
}

/// filterGroups for a stereo stream, two frames (four samples, as they lie) to a
/// vector: the outputs of the group's first two frames in one, of its last two in
/// the other, each pair of lanes summing the same terms in the same order as the
/// scalar form, so the results are identical. Both channels have the same design.
template <int Type>
__attribute__((always_inline)) inline int64_t filterStereoGroups(Resonator* pair, int32_t* samples, int64_t frames)
{
    const auto [g0, c2, h1, h2, h3, h4] = GroupTerms(pair[0]);
    const DoubleQuad firstOfU0{0.0, 0.0, h1, h1};
    const DoubleQuad lastOfU2{0.0, 0.0, h1, h1}, lastOfU1{h1, h1, h2, h2}, lastOfU0{h2, h2, h3, h3};
    const DoubleQuad firstOfY1{h1, h1, h2, h2}, firstOfY2{c2, c2, c2 * h1, c2 * h1};
    const DoubleQuad lastOfY1{h3, h3, h4, h4}, lastOfY2{c2 * h2, c2 * h2, c2 * h3, c2 * h3};
    // The two previous frames' outputs, each in both halves.
    DoubleQuad y1{pair[0].y1, pair[1].y1, pair[0].y1, pair[1].y1};
    DoubleQuad y2{pair[0].y2, pair[1].y2, pair[0].y2, pair[1].y2};
    int64_t f = 0;
    for (; f + 4 <= frames; f += 4) {
        SampleQuad in01, in23;
        __builtin_memcpy(&in01, samples + 2 * f, sizeof in01);
        __builtin_memcpy(&in23, samples + 2 * f + 4, sizeof in23);
        const DoubleQuad u01 = g0 * __builtin_convertvector(in01 >> 8, DoubleQuad);
        const DoubleQuad u23 = g0 * __builtin_convertvector(in23 >> 8, DoubleQuad);
        const DoubleQuad u00 = __builtin_shufflevector(u01, u01, 0, 1, 0, 1);
        const DoubleQuad u11 = __builtin_shufflevector(u01, u01, 2, 3, 2, 3);
        const DoubleQuad u22 = __builtin_shufflevector(u23, u23, 0, 1, 0, 1);
        const DoubleQuad a01 = ((u01 + u00 * firstOfU0) - y2 * firstOfY2) + y1 * firstOfY1;
        const DoubleQuad a23 = ((((u23 + u22 * lastOfU2) + u11 * lastOfU1) + u00 * lastOfU0) - y2 * lastOfY2) +
                               y1 * lastOfY1;
        // The recursion values before each output: y1 a0 | a1 a2 and y2 y1 | a0 a1.
        const DoubleQuad before01 = __builtin_shufflevector(y1, a01, 0, 1, 4, 5);
        const DoubleQuad before23 = __builtin_shufflevector(a01, a23, 2, 3, 4, 5);
        const DoubleQuad second01 = __builtin_shufflevector(y2, y1, 0, 1, 4, 5);
        storeQuad<Type>(samples + 2 * f, a01, before01, second01);
        storeQuad<Type>(samples + 2 * f + 4, a23, before23, a01);
        y1 = __builtin_shufflevector(a23, a23, 2, 3, 2, 3);
        y2 = __builtin_shufflevector(a23, a23, 0, 1, 0, 1);
    }
    // As filterGroups does, once per call.
    pair[0].y1 = flushNegligible(y1[0]);
    pair[1].y1 = flushNegligible(y1[1]);
    pair[0].y2 = flushNegligible(y2[0]);
    pair[1].y2 = flushNegligible(y2[1]);
    return f;
}

/// The groups of a stereo stream, built for AVX2 as well and chosen when the program
/// loads.
__attribute__((target_clones("avx2", "default"))) int64_t filterStereo(int type, Resonator* pair, int32_t* samples,
                                                                      int64_t frames)
{
    if (type == kResonatorBandPass) return filterStereoGroups<kResonatorBandPass>(pair, samples, frames);
    if (type == kResonatorHighPass) return filterStereoGroups<kResonatorHighPass>(pair, samples, frames);
    return filterStereoGroups<kResonatorLowPass>(pair, samples, frames);
}

template <int Type>
void filterFrames(FilterState* state, int32_t* samples, int64_t frames)
{
    const int channels = state->channels;
    int64_t done = 0;
    if (channels == 2) done = filterStereo(Type, state->resonators, samples, frames);
    for (int c = 0; c < channels; ++c) {
        Resonator* r = &state->resonators[c];
        if (channels == 1) done = filterMono(Type, r, samples, frames);
        else if (channels != 2) done = filterGroups<Type>(*r, &r->y1, &r->y2, samples + c, frames, channels);
        for (int64_t f = done; f < frames; ++f) filterSample<Type>(r, samples[f * channels + c]);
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
