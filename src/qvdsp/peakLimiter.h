#pragma once
// The peak limiter that ends the gain, filter and AGC blocks. It works on
// interleaved samples of the 24-bit domain (full scale 8388607).
//
// An excursion is a run of samples of one channel whose magnitude exceeds the
// threshold (0.4 of full scale). When its peak p exceeds the ceiling m, every sample
// of the run is moved toward the threshold t linearly, v -> t(1 - h) + h v with
// h = (t - m) / (t - p), so that the peak lands exactly on the ceiling and nothing
// below the threshold changes. An excursion still running at the end of a block
// cannot be measured yet, so its frames are held back and put in front of the next
// block (the limiter's delay); every emitted sample is finally clipped to -m..m.
//
// Frames are held whole, so all channels are delayed alike and stay interleaved.
// A run that never ends (a steady level above the threshold) is not held without
// bound: past kLimiterMaxHeldFrames the held frames are processed as they stand.
//
// Real-time: after peakLimiterInit nothing here allocates or locks.

#include <cstdint>

/// Frames a limiter holds back at most.
constexpr int64_t kLimiterMaxHeldFrames = 2048;
/// The excursion threshold: 0.4 of the 24-bit full scale.
constexpr int32_t kLimiterThreshold = 3355442;

struct PeakLimiter {
    int channels;
    int32_t threshold;   // kLimiterThreshold
    int32_t ceiling;     // 8388607 unless a block sets another
    int64_t heldFrames;  // frames at the front of `work` waiting for their excursion to end
    int64_t readyFrames; // frames at the front of `work` emitted by the last run
    int64_t blockFrames; // most new frames one run accepts
    int32_t* work;       // (kLimiterMaxHeldFrames + blockFrames) x channels samples
    int64_t processed;   // frames emitted since the limiter was made
};

/// Prepares `limiter` for `channels` channels and runs of up to `blockFrames` new
/// frames. Returns 0, or 2 when memory is exhausted (release it anyway).
int peakLimiterInit(PeakLimiter* limiter, int channels, int64_t blockFrames);
/// Frees the working buffer. Safe on a zero-filled or released limiter.
void peakLimiterRelease(PeakLimiter* limiter);

/// Sets the ceiling (24-bit domain), kept within 0..8388607.
void peakLimiterSetCeiling(PeakLimiter* limiter, double ceiling);

/// Where the next run's new frames go: right after the held ones.
int32_t* peakLimiterInput(PeakLimiter* limiter);

/// Limits the held frames followed by `newFrames` frames written at
/// peakLimiterInput. With `flush` every frame is emitted (a held excursion is
/// processed as one). Returns the frames ready at the front of `work`; the caller
/// takes them before the next call of peakLimiterKeepRest.
int64_t peakLimiterRun(PeakLimiter* limiter, int64_t newFrames, bool flush);

/// Drops the emitted frames and moves the held ones to the front.
void peakLimiterKeepRest(PeakLimiter* limiter);
