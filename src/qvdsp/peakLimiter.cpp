#include "qvdsp/peakLimiter.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

/// Moves the run [start, end) of channel `c` so that its peak `peak` lands on the
/// ceiling. The run's samples all exceed the threshold in magnitude.
void compressRun(PeakLimiter* limiter, int c, int64_t start, int64_t end, int64_t peak)
{
    const double t = limiter->threshold;
    const double m = limiter->ceiling;
    if (static_cast<double>(peak) <= m) return;
    const double h = (t - m) / (t - static_cast<double>(peak));
    const double offset = t * (1.0 - h);
    const int channels = limiter->channels;
    for (int64_t f = start; f < end; ++f) {
        int32_t& v = limiter->work[f * channels + c];
        const double magnitude = offset + h * std::fabs(static_cast<double>(v));
        const auto mapped = static_cast<int32_t>(std::lround(magnitude));
        v = v < 0 ? -mapped : mapped;
    }
}

/// Compresses every excursion of channel `c` in frames [0, total). Returns the first
/// frame of a run that reaches `total` (left unprocessed unless `closeOpenRun`), or
/// `total` when none does.
int64_t limitChannel(PeakLimiter* limiter, int c, int64_t total, bool closeOpenRun)
{
    const int channels = limiter->channels;
    const int64_t t = limiter->threshold;
    const int32_t* samples = limiter->work;
    int64_t f = 0;
    while (f < total) {
        const int64_t v = samples[f * channels + c];
        if (std::llabs(v) <= t) {
            ++f;
            continue;
        }
        const int64_t start = f;
        int64_t peak = 0;
        while (f < total) {
            const int64_t magnitude = std::llabs(static_cast<int64_t>(samples[f * channels + c]));
            if (magnitude <= t) break;
            peak = std::max(peak, magnitude);
            ++f;
        }
        if (f == total && !closeOpenRun) return start;
        compressRun(limiter, c, start, f, peak);
    }
    return total;
}

} // namespace

int peakLimiterInit(PeakLimiter* limiter, int channels, int64_t blockFrames)
{
    *limiter = PeakLimiter{};
    limiter->channels = channels;
    limiter->threshold = kLimiterThreshold;
    limiter->ceiling = 8388607;
    limiter->blockFrames = blockFrames;
    const auto samples = static_cast<size_t>((kLimiterMaxHeldFrames + blockFrames) * channels);
    limiter->work = static_cast<int32_t*>(std::calloc(samples, sizeof(int32_t)));
    return limiter->work ? 0 : 2;
}

void peakLimiterRelease(PeakLimiter* limiter)
{
    std::free(limiter->work);
    limiter->work = nullptr;
    limiter->heldFrames = limiter->readyFrames = 0;
}

void peakLimiterSetCeiling(PeakLimiter* limiter, double ceiling)
{
    if (!(ceiling >= 0.0)) ceiling = 0.0;
    limiter->ceiling = static_cast<int32_t>(std::min(ceiling, 8388607.0));
}

int32_t* peakLimiterInput(PeakLimiter* limiter)
{
    return limiter->work + limiter->heldFrames * limiter->channels;
}

// The two loops every limited block runs over every sample, built for AVX2 as well
// (which has the 32-bit minimum and maximum the plain x86-64 build lacks) and chosen
// when the program loads.

/// Largest magnitude among `count` samples.
__attribute__((target_clones("avx2", "default"))) static uint32_t largestMagnitude(const int32_t* samples,
                                                                                  int64_t count)
{
    uint32_t largest = 0;
    for (int64_t i = 0; i < count; ++i) {
        const auto v = static_cast<uint32_t>(samples[i]);
        largest = std::max(largest, samples[i] < 0 ? 0u - v : v);
    }
    return largest;
}

/// Each of `count` samples clamped to [-m, m].
__attribute__((target_clones("avx2", "default"))) static void clampAll(int32_t* samples, int64_t count, int32_t m)
{
    for (int64_t i = 0; i < count; ++i) samples[i] = std::clamp(samples[i], -m, m);
}

int64_t peakLimiterRun(PeakLimiter* limiter, int64_t newFrames, bool flush)
{
    const int channels = limiter->channels;
    const int64_t total = limiter->heldFrames + newFrames;
    // Mostly nothing comes near the threshold: then there is nothing to hold or clip.
    const uint32_t largest = largestMagnitude(limiter->work, total * channels);
    if (largest <= static_cast<uint32_t>(limiter->threshold) && largest <= static_cast<uint32_t>(limiter->ceiling)) {
        limiter->readyFrames = limiter->heldFrames = total;
        limiter->processed += total;
        return total;
    }
    int64_t ready = total;
    for (int c = 0; c < channels; ++c) ready = std::min(ready, limitChannel(limiter, c, total, flush));
    if (total - ready > kLimiterMaxHeldFrames) {
        // An excursion longer than the limiter may hold: process it as it stands.
        for (int c = 0; c < channels; ++c) limitChannel(limiter, c, total, true);
        ready = total;
    }
    const int32_t m = limiter->ceiling;
    int32_t* samples = limiter->work;
    clampAll(samples, ready * channels, m);
    limiter->readyFrames = ready;
    limiter->heldFrames = total;
    limiter->processed += ready;
    return ready;
}

void peakLimiterKeepRest(PeakLimiter* limiter)
{
    const int64_t rest = limiter->heldFrames - limiter->readyFrames;
    if (rest > 0 && limiter->readyFrames > 0)
        std::memmove(limiter->work, limiter->work + limiter->readyFrames * limiter->channels,
                     static_cast<size_t>(rest * limiter->channels) * sizeof(int32_t));
    limiter->heldFrames = rest;
    limiter->readyFrames = 0;
}
