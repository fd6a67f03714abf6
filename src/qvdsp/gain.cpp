#include "qvdsp/gain.h"

#include "qvdsp/limitedBlock.h"

#include <algorithm>
#include <cmath>
#include <new>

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
                           [g, channels](int32_t* samples, int64_t frames) {
                               const int64_t n = frames * channels;
                               if (g == 1.0) { // exact in a double: the product is the sample
                                   for (int64_t i = 0; i < n; ++i) samples[i] >>= 8;
                                   return;
                               }
                               for (int64_t i = 0; i < n; ++i) samples[i] = saturateToInt32(samples[i] * g) >> 8;
                           });
}

void GainStateFree(GainState* state)
{
    if (!state) return;
    peakLimiterRelease(&state->limiter);
    delete state;
}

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
        if (channels == 1) {
            // The level in a register rather than in the table: the recursion then
            // waits for one multiply and add per sample, not for memory as well.
            double level = dc[0];
            for (int64_t f = 0; f < got; ++f) {
                const double x = block[f];
                level = a * level + b * x;
                block[f] = roundToInt32(x - level);
            }
            dc[0] = level;
        }
        for (int64_t f = 0; channels > 1 && f < got; f += channels) {
            for (int c = 0; c < channels; ++c) {
                const double x = block[f + c];
                dc[c] = a * dc[c] + b * x;
                block[f + c] = roundToInt32(x - dc[c]);
            }
        }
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
