#include "qvdsp/gain.h"

#include "qvdsp/limitedBlock.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace {

/// `count` samples multiplied by `g`, saturated and shifted into the 24-bit domain.
/// Built for AVX2 as well and chosen when the program loads.
__attribute__((target_clones("avx2", "default"))) void applyGain(int32_t* samples, int64_t count, double g)
{
    if (g == 1.0) { // exact in a double: the product is the sample
        for (int64_t i = 0; i < count; ++i) samples[i] >>= 8;
        return;
    }
    for (int64_t i = 0; i < count; ++i) samples[i] = saturateToInt32(samples[i] * g) >> 8;
}

} // namespace

int AudioObjectGainBuf(AudioObject* source, AudioObject* destination, float gain, GainState** state,
                       int flush)
{
    if (!destination || !state) return QV_NULL_POINTER;
    const int channels = qvdspStreamChannels(source, destination);
    if (channels == 0) return QV_UNSUPPORTED_FORMAT;
    if (!*state) {
        auto* created = new (std::nothrow) GainState{};
        if (!created) return QV_OUT_OF_MEMORY;
        *state = created;
        if (peakLimiterInit(&created->limiter, channels, qvdspReadLength(channels) / channels))
            return QV_OUT_OF_MEMORY;
    }
    GainState* s = *state;
    if (s->limiter.channels != channels) return QV_CALLER_ERROR;
    const double g = gain;
    return runLimitedBlock(source, destination, &s->limiter, flush != 0,
                           [g, channels](int32_t* samples, int64_t frames) { applyGain(samples, frames * channels, g); });
}

void GainStateFree(GainState* state)
{
    if (!state) return;
    peakLimiterRelease(&state->limiter);
    delete state;
}

namespace {

typedef double DoubleQuad __attribute__((vector_size(32)));
typedef int32_t SampleQuad __attribute__((vector_size(16)));
typedef double DoublePair __attribute__((vector_size(16)));
typedef int32_t SamplePair __attribute__((vector_size(8)));
typedef double DoubleOne __attribute__((vector_size(8)));
typedef int32_t SampleOne __attribute__((vector_size(4)));

/// roundToInt32 in every lane of `value`, `Samples` the integer vector of as many lanes.
template <class Samples, class V>
__attribute__((always_inline)) inline Samples roundLanes(const V& value)
{
    constexpr double kTop = 2147483647.0;
    V clamped = value >= kTop ? V{} + kTop : value;
    clamped = clamped <= -kTop ? V{} - kTop : clamped;
    clamped += value >= 0.0 ? V{} + 0.5 : V{} - 0.5;
    return __builtin_convertvector(value == value ? clamped : V{}, Samples);
}

/// The DC level four frames at a time: each of the four levels is written directly
/// in terms of the level before the group (l[n+j] = sum a^(j-i) b x[n+i] + a^(j+1)
/// l[n], the level, the recursion's term, added last), so that the loop waits for one
/// multiply and add per four frames instead of per frame. The levels equal the
/// one-step smoother's up to rounding in the last bits of a double, which moves a
/// rounded sample only when it lies that close to a half.
struct DcGroup {
    double a, a2, a3, a4, b;

    DcGroup(double a, double b) : a(a), a2(a * a), a3(a2 * a), a4(a3 * a), b(b) {}

    /// Frames [0, frames) less a partial group, of channel `c` of `channels` (`V`
    /// DoubleOne), or of both channels of a stereo stream at once (`V` DoublePair,
    /// one in each lane).
    template <class V, class Samples>
    __attribute__((always_inline)) int64_t run(int32_t* block, int64_t frames, int channels, int c,
                                               double* level) const
    {
        constexpr int lanes = sizeof(Samples) / sizeof(int32_t);
        const auto load = [](const int32_t* s) {
            Samples in;
            __builtin_memcpy(&in, s, sizeof in);
            return __builtin_convertvector(in, V);
        };
        const auto store = [](int32_t* s, V value) {
            const Samples out = roundLanes<Samples>(value);
            __builtin_memcpy(s, &out, sizeof out);
        };
        V l;
        __builtin_memcpy(&l, level, sizeof l);
        int64_t f = 0;
        for (; f + 4 <= frames; f += 4) {
            int32_t* s = block + f * channels + c;
            const V x0 = load(s), x1 = load(s + channels), x2 = load(s + 2 * channels), x3 = load(s + 3 * channels);
            const V u0 = b * x0, u1 = b * x1, u2 = b * x2, u3 = b * x3;
            const V l0 = u0 + l * a;
            const V l1 = (u1 + u0 * a) + l * a2;
            const V l2 = ((u2 + u1 * a) + u0 * a2) + l * a3;
            const V l3 = (((u3 + u2 * a) + u1 * a2) + u0 * a3) + l * a4;
            store(s, x0 - l0);
            store(s + channels, x1 - l1);
            store(s + 2 * channels, x2 - l2);
            store(s + 3 * channels, x3 - l3);
            l = l3;
        }
        __builtin_memcpy(level, &l, lanes * sizeof(double));
        return f;
    }

    /// run() for a mono stream with the four frames of a group side by side in a
    /// vector: each lane sums the same terms in the same order (the terms a lane does
    /// not have are zeros, which add exactly), so the results are identical.
    __attribute__((always_inline)) int64_t runMono(int32_t* block, int64_t frames, double* level) const
    {
        const DoubleQuad ofU0{0.0, a, a2, a3}, ofU1{0.0, 0.0, a, a2}, ofU2{0.0, 0.0, 0.0, a};
        const DoubleQuad ofLevel{a, a2, a3, a4};
        DoubleQuad l = DoubleQuad{} + *level; // in every lane
        int64_t f = 0;
        for (; f + 4 <= frames; f += 4) {
            SampleQuad in;
            __builtin_memcpy(&in, block + f, sizeof in);
            const DoubleQuad x = __builtin_convertvector(in, DoubleQuad);
            const DoubleQuad u = b * x;
            const DoubleQuad levels = (((u + u[2] * ofU2) + u[1] * ofU1) + u[0] * ofU0) + l * ofLevel;
            const SampleQuad out = roundLanes<SampleQuad>(x - levels);
            __builtin_memcpy(block + f, &out, sizeof out);
            l = __builtin_shufflevector(levels, levels, 3, 3, 3, 3);
        }
        *level = l[0];
        return f;
    }
};

/// Removes the levels `dc` (one per channel, a one-pole smoother with weight `a` for
/// the previous level and `b` for the sample) from `count` samples of `channels`
/// channels, in place. Built for AVX2 as well and chosen when the program loads.
__attribute__((target_clones("avx2", "default"))) void removeDc(int32_t* block, int64_t count, int channels,
                                                               double* dc, double a, double b)
{
    const DcGroup group(a, b);
    const int64_t frames = count / channels;
    int64_t stereoDone = 0;
    if (channels == 2) stereoDone = group.run<DoublePair, SamplePair>(block, frames, 2, 0, dc);
    for (int c = 0; c < channels; ++c) {
        const int64_t done = channels == 1   ? group.runMono(block, frames, &dc[0])
                             : channels == 2 ? stereoDone
                                             : group.run<DoubleOne, SampleOne>(
                                                   block, frames, channels, c, &dc[c]);
        for (int64_t f = done; f < frames; ++f) {
            const double x = block[f * channels + c];
            dc[c] = a * dc[c] + b * x;
            block[f * channels + c] = roundToInt32(x - dc[c]);
        }
    }
}

} // namespace

int AudioObjectDcRemoveBuf(AudioObject* source, AudioObject* destination, float timeConstant, float* dcLevel)
{
    if (!source || !destination || !dcLevel) return QV_NULL_POINTER;
    const int channels = qvdspStreamChannels(source, nullptr);
    if (channels == 0) return QV_UNSUPPORTED_FORMAT;
    const double a = onePoleCoefficient(source->format->rate, 0.2 * static_cast<double>(timeConstant));
    const double b = 1.0 - a;
    double start = static_cast<double>(*dcLevel) * 2147483647.0;
    if (!std::isfinite(start)) start = 0.0;
    double dc[kQvdspMaxChannels];
    std::fill(dc, dc + channels, start);

    int32_t block[kQvdspReadSamples];
    const int64_t readLength = qvdspReadLength(channels);
    int result = QV_SUCCESS;
    for (;;) {
        int64_t got = 0;
        bool ended = false;
        if ((result = qvdspRead(source, block, readLength, &got, &ended))) break;
        got -= got % channels;
        removeDc(block, got, channels, dc, a, b);
        for (int c = 0; c < channels; ++c) dc[c] = flushNegligible(dc[c]); // see dspCommon.h
        if ((result = qvdspWrite(destination, block, got))) break;
        if (ended || qvdspAfterWrite(source, destination)) break;
    }
    double sum = 0.0;
    for (int c = 0; c < channels; ++c) sum += dc[c];
    *dcLevel = static_cast<float>(sum / channels / kTwoPow31);
    const int finished = AudioObjectFinish(destination);
    return result ? result : finished;
}
