/*
 * Mixes a list of inputs of the destination's format into one stream, sample by sample. Each call
 * mixes as many samples as the shortest input can give, counting both what that input kept from
 * earlier calls and what its source has left. Each chunk is gathered from every input through
 * takeSamples, summed as fractions of full scale, then scaled, clipped and converted by
 * clipToSamples before it is written. Afterwards keepRest moves whatever each input has not given
 * into that input's leftover in MixState, so longer inputs carry their excess into the next call.
 */
#include "qvdsp/mix.h"

#include "qvdsp/dspCommon.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <new>

namespace {

constexpr int64_t kChunk = kQvdspReadSamples;

AudioObject* input(qvList* sources, int i) { return static_cast<AudioObject*>(qvListGet(sources, i)); }

// Clamped at zero, so a position past the count gives no samples rather than a negative length.
int64_t unread(const AudioObject* source) { return std::max<int64_t>(0, source->sampleCount - source->position); }

/// Takes `count` samples of input `i`: its leftover from `*used` on, then its source.
int takeSamples(MixState* state, qvList* sources, int i, int64_t* used, int32_t* out, int64_t count)
{
    const std::vector<int32_t>& leftover = state->leftovers[static_cast<size_t>(i)];
    // *used never exceeds the leftover's size, because the mix length counts the whole leftover;
    // once the leftover is used up this is zero and the source gives everything.
    const int64_t fromLeftover = std::min(count, static_cast<int64_t>(leftover.size()) - *used);
    if (fromLeftover > 0) {
        std::copy_n(leftover.begin() + *used, fromLeftover, out);
        *used += fromLeftover;
    }
    int64_t filled = std::max<int64_t>(0, fromLeftover);
    // A read may return fewer samples than asked, so this loops until the chunk is full.
    while (filled < count) {
        int64_t got = 0;
        const int err = AudioObjectReadSamples(input(sources, i), out + filled, count - filled, &got);
        if (err) return err; // the length was measured beforehand: an end here is a fault too
        if (got == 0) return QV_END_OF_FILE;
        filled += got;
    }
    return QV_SUCCESS;
}

/// Keeps what input `i` has not given yet: the rest of its leftover, then the rest
/// of its source.
int keepRest(MixState* state, qvList* sources, int i, int64_t used)
{
    std::vector<int32_t>& leftover = state->leftovers[static_cast<size_t>(i)];
    // Drops the part mixed during this call, so the leftover starts at the first unmixed sample.
    leftover.erase(leftover.begin(), leftover.begin() + used);
    AudioObject* source = input(sources, i);
    const int64_t rest = unread(source);
    if (rest == 0) return QV_SUCCESS;
    const size_t start = leftover.size();
    try {
        leftover.resize(start + static_cast<size_t>(rest));
    } catch (const std::bad_alloc&) {
        return QV_OUT_OF_MEMORY;
    }
    int64_t got = 0;
    const int err = AudioObjectReadSamples(source, leftover.data() + start, rest, &got);
    // A read error is only reported on stderr: the leftover is cut back to the samples actually
    // read and the call goes on.
    if (err) std::fprintf(stderr, "AudioObjectMixBuf(): got err = %d\n", err);
    leftover.resize(start + static_cast<size_t>(std::max<int64_t>(0, got)));
    return QV_SUCCESS;
}

typedef double DoubleQuad __attribute__((vector_size(32)));
typedef int64_t MaskQuad __attribute__((vector_size(32)));
typedef int32_t SampleQuad __attribute__((vector_size(16)));

/// Scales `n` sums by `g`, clips them to [-1, 1] and writes them as 32-bit samples;
/// raises `*largest` to the largest magnitude written and adds the sums clipped to
/// `*clips`. Four sums at a time with selects and a largest magnitude per lane, which
/// the compiler cannot do for a single running maximum of doubles; the maximum of the
/// lanes is the same value. Built for AVX2 as well and chosen when the program loads.
__attribute__((target_clones("avx2", "default"))) void clipToSamples(const double* sums, int32_t* samples, int64_t n, double g, double* largest, int64_t* clips)
{
    const DoubleQuad one{1.0, 1.0, 1.0, 1.0}, minusOne = -one;
    DoubleQuad peaks{};
    MaskQuad clipped{};
    int64_t k = 0;
    for (; k + 4 <= n; k += 4) {
        DoubleQuad sum;
        __builtin_memcpy(&sum, sums + k, sizeof sum);
        if (g != 1.0) sum *= g;
        const MaskQuad over = sum > one, under = sum < minusOne;
        clipped -= over | under; // a true lane is -1
        sum = over ? one : sum;
        sum = under ? minusOne : sum;
        const DoubleQuad magnitude = sum < 0.0 ? -sum : sum;
        peaks = magnitude > peaks ? magnitude : peaks;
        // The conversion truncates toward zero, so 1.0 becomes 2147483647 and -1.0 becomes
        // -2147483647.
        const SampleQuad stored = __builtin_convertvector(sum * 2147483647.0, SampleQuad);
        __builtin_memcpy(samples + k, &stored, sizeof stored);
    }
    // The lane peaks and clip counts join the caller's running values here, so a peak carried in
    // from earlier chunks still counts.
    double peak = *largest;
    int64_t count = 0;
    for (int j = 0; j < 4; ++j) {
        peak = peaks[j] > peak ? peaks[j] : peak;
        count += clipped[j];
    }
    for (; k < n; ++k) {
        double sum = g == 1.0 ? sums[k] : sums[k] * g;
        count += sum > 1.0 || sum < -1.0;
        sum = sum > 1.0 ? 1.0 : sum;
        sum = sum < -1.0 ? -1.0 : sum;
        const double magnitude = std::fabs(sum);
        peak = magnitude > peak ? magnitude : peak;
        samples[k] = static_cast<int32_t>(sum * 2147483647.0);
    }
    *largest = peak;
    *clips += count;
}

MixState* createState(float gain, int inputs)
{
    auto* state = new (std::nothrow) MixState{};
    if (!state) return nullptr;
    state->gain = gain;
    try {
        state->leftovers.resize(static_cast<size_t>(inputs));
        state->taken.resize(static_cast<size_t>(inputs));
        // Reserving now lets keepRest grow each leftover up to that size without reallocating.
        for (auto& leftover : state->leftovers) leftover.reserve(kMixLeftoverReserve);
    } catch (const std::bad_alloc&) {
        delete state;
        return nullptr;
    }
    return state;
}

int finishIf(bool flush, AudioObject* destination, int result)
{
    // With flush the destination's finish step runs even after an error, and its result is
    // returned only when there was no earlier one.
    if (!flush) return result;
    const int finished = AudioObjectFinish(destination);
    return result ? result : finished;
}

} // namespace

int AudioObjectMixBuf(qvList* sources, AudioObject* destination, float gain, float* peak, int64_t* clipped,
                      MixState** state, int flush)
{
    // Cleared first, so both outputs are defined on every early return.
    if (peak) *peak = 0.0f;
    if (clipped) *clipped = 0;
    if (!destination || !state) return QV_CALLER_ERROR;
    const int inputs = qvListCount(sources);
    // A negated range test, so a NaN gain is rejected as well.
    if (!(gain >= -1.0f && gain <= 1.0f)) return finishIf(flush, destination, QV_CALLER_ERROR);
    if (inputs == 0) return flush ? finishIf(true, destination, QV_SUCCESS) : QV_CALLER_ERROR;
    for (int i = 0; i < inputs; ++i) {
        const AudioObject* source = input(sources, i);
        if (!source || !SoundFormatEqual(source->format, destination->format))
            return finishIf(flush, destination, QV_CALLER_ERROR);
    }
    if (!*state) {
        *state = createState(gain, inputs);
        if (!*state) return finishIf(flush, destination, QV_OUT_OF_MEMORY);
    }
    MixState* s = *state;
    // A state stays tied to the number of inputs it was created with.
    if (static_cast<int>(s->leftovers.size()) != inputs) return finishIf(flush, destination, QV_CALLER_ERROR);

    // Example: inputs with 100 leftover plus 400 unread and with 300 plus 0 give a length of 300;
    // the first input's other 200 go to its leftover afterwards.
    int64_t length = INT64_MAX;
    for (int i = 0; i < inputs; ++i)
        length = std::min(length, static_cast<int64_t>(s->leftovers[static_cast<size_t>(i)].size()) +
                                      unread(input(sources, i)));

    int64_t* usedOf = s->taken.data();
    std::fill(s->taken.begin(), s->taken.end(), 0);
    int32_t samples[kChunk];
    double sums[kChunk];
    const double g = gain;
    double largest = 0.0;
    int64_t clips = 0;
    int64_t done = 0;
    int result = QV_SUCCESS;
    while (done < length && !result) {
        const int64_t n = std::min(kChunk, length - done);
        std::fill_n(sums, n, 0.0);
        for (int i = 0; i < inputs && !result; ++i) {
            result = takeSamples(s, sources, i, &usedOf[i], samples, n);
            // Two inputs at 0.75 of full scale sum to 1.5; gain 0.5 brings that to 0.75, while
            // gain 1.0 clips it to 1.0 and counts one clip.
            for (int64_t k = 0; k < n; ++k) sums[k] += samples[k] / kTwoPow31;
        }
        if (result) break;
        clipToSamples(sums, samples, n, g, &largest, &clips);
        result = qvdspWrite(destination, samples, n);
        done += n;
        // When the destination asks to stop after a write, the loop ends early, and keepRest below
        // still keeps every unmixed sample for the next call.
        if (!result && qvdspAfterWrite(nullptr, destination)) break;
    }
    for (int i = 0; i < inputs && !result; ++i) result = keepRest(s, sources, i, usedOf[i]);
    s->lastWritten = done;
    if (peak) *peak = static_cast<float>(largest);
    if (clipped) *clipped = clips;
    return finishIf(flush, destination, result);
}

void MixStateFree(MixState* state) { delete state; }
