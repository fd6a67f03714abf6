#pragma once
// The loop shared by the blocks that end in the peak limiter (gain, resonator,
// AGC): read whole frames, let the block change them in the 24-bit domain, limit,
// shift back to 32 bits and write. Internal to qvdsp.

#include "qvdsp/dspCommon.h"
#include "qvdsp/peakLimiter.h"

/// Runs one call of a limited block. `process(samples, frames)` receives each read
/// as 32-bit samples and leaves 24-bit-domain samples in place. With `flush`, the
/// frames the limiter holds are emitted once the source is exhausted (or at once
/// when there is no source). Returns 0 or the first read or write error.
template <class Process>
int runLimitedBlock(AudioObject* source, AudioObject* destination, PeakLimiter* limiter, bool flush,
                    Process&& process)
{
    const int channels = limiter->channels;
    const int64_t readLength = qvdspReadLength(channels);
    for (;;) {
        int64_t got = 0;
        bool ended = true;
        if (source) {
            int32_t* in = peakLimiterInput(limiter);
            if (const int err = qvdspRead(source, in, readLength, &got, &ended)) return err;
            got -= got % channels;
            if (got > 0) process(in, got / channels);
        }
        const int64_t ready = peakLimiterRun(limiter, got / channels, ended && flush);
        int32_t* out = limiter->work;
        for (int64_t i = 0, n = ready * channels; i < n; ++i) out[i] *= 256;
        const int err = qvdspWrite(destination, out, ready * channels);
        peakLimiterKeepRest(limiter);
        if (err) return err;
        if (ended) return QV_SUCCESS;
        if (qvdspAfterWrite(source, destination)) return QV_SUCCESS;
    }
}
