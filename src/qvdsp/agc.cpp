#include "qvdsp/agc.h"

#include "qvdsp/limitedBlock.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace {

// The sibilance detector is a band-pass resonator designed from 7000 taken directly
// as the normalized frequency: r vanishes and it reduces to the first difference of
// the signal, which rises with frequency as sibilants do.
constexpr double kDetectorFrequency = 7000.0;

/// The per-call parameters, in the units the sample loop uses.
struct AgcParams {
    double threshold;
    double target;     // target x 2^31 / 256
    double deEsser;
    double expansion;
};

AgcState* createState(int channels, double rate, const float* levels, int channelMode)
{
    auto* state = new (std::nothrow) AgcState{};
    if (!state) return nullptr;
    state->channels = channels;
    state->channelMode = channelMode;
    state->rate = rate;
    state->timeConstant = -1.0;
    state->k2 = onePoleCoefficient(rate, 0.008);
    state->k3 = onePoleCoefficient(rate, 0.004);
    for (int c = 0; c < channels; ++c) {
        AgcChannel& ch = state->channel[c];
        double level = levels[channelMode ? c : 0];
        if (!std::isfinite(level)) level = 0.0;
        ch.level = level;
        ch.slow = ch.fast = level * kTwoPow31;
        resonatorDesign(&ch.detector, kResonatorBandPass, kDetectorFrequency, 1.0, 1.0);
    }
    return state;
}

/// Follows the envelopes of `ch` with magnitude `r` and returns the gain before the
/// de-esser.
inline double levelGain(const AgcState* state, AgcChannel& ch, double r, const AgcParams& p)
{
    const double k1 = state->k1, k2 = state->k2;
    const double candidate = k1 * ch.slow + (1.0 - k1) * r;
    ch.fast = k2 * ch.fast + (1.0 - k2) * r;
    if (ch.fast > ch.threshold && ch.fast > 10.0) ch.slow = candidate;
    double gain = candidate > 0.0 ? p.target / candidate : 0.0;
    if (ch.fast < ch.threshold && p.expansion != 0.0) gain *= expansionGain(ch.fast * ch.inverseThreshold, p.expansion);
    return gain;
}

/// Feeds the sibilance detector of `ch` with `x` and returns its envelope.
inline double sibilance(const AgcState* state, AgcChannel& ch, double x)
{
    const double d = resonatorStepAs<kResonatorBandPass>(&ch.detector, x);
    ch.sibilance = state->k3 * ch.sibilance + (1.0 - state->k3) * std::fabs(d);
    return ch.sibilance;
}

inline double deEss(double gain, double amount, double s, double slow)
{
    const double ratio = slow > 0.0 ? s / slow : 0.0;
    return gain * (1.0 - std::min(amount, ratio));
}

/// The linked envelopes of `frames` frames of `channels` channels (`Channels` when
/// it is known at compile time, which unrolls the channel loop): the per-frame values
/// go to the state's tables. Returns whether the fast envelope fell below the
/// threshold in any frame (only then is there anything to expand). The detectors' and
/// envelopes' state is kept in locals across the loop, so that the recursion does not
/// pass through memory. `Differencing`: every detector's feedback coefficients are
/// zero (as kDetectorFrequency makes them), so it is the scaled first difference and
/// no recursion; the sums differ from the resonator's only in the sign of a zero,
/// which the magnitude taken after it removes.
template <int Channels, bool Differencing>
__attribute__((always_inline)) inline bool followLinked(AgcState* state, const int32_t* samples, int64_t frames,
                                                        int runtimeChannels, bool deEssing)
{
    const int channels = Channels > 0 ? Channels : runtimeChannels;
    const double perChannel = 1.0 / channels; // exact for one and two channels
    AgcChannel& linked = state->channel[0];
    const double k1 = state->k1, k2 = state->k2, k3 = state->k3, threshold = linked.threshold;
    double slow = linked.slow, fast = linked.fast;
    bool quiet = false;
    Resonator detectors[kQvdspMaxChannels];
    double envelopes[kQvdspMaxChannels];
    for (int c = 0; c < channels; ++c) {
        detectors[c] = state->channel[c].detector;
        envelopes[c] = state->channel[c].sibilance;
    }
    double* __restrict candidates = state->candidates;
    double* __restrict fasts = state->fasts;
    double* __restrict slows = state->slows;
    double* __restrict sibilances = state->sibilances;
    for (int64_t f = 0; f < frames; ++f) {
        const int32_t* frame = samples + f * channels;
        double magnitude = 0.0, s = 0.0;
        for (int c = 0; c < channels; ++c) {
            const double x = frame[c] >> 8;
            magnitude += std::fabs(x);
            if (deEssing) {
                // As sibilance() does, on the local copies.
                double d;
                if constexpr (Differencing) {
                    const double y = flushNegligible(detectors[c].g0 * x);
                    d = y - detectors[c].y1;
                    detectors[c].y2 = detectors[c].y1;
                    detectors[c].y1 = y;
                } else {
                    d = resonatorStepAs<kResonatorBandPass>(&detectors[c], x);
                }
                envelopes[c] = k3 * envelopes[c] + (1.0 - k3) * std::fabs(d);
                s += envelopes[c];
            }
        }
        const double r = magnitude * perChannel;
        const double candidate = k1 * slow + (1.0 - k1) * r;
        fast = k2 * fast + (1.0 - k2) * r;
        if (fast > threshold && fast > 10.0) slow = candidate;
        quiet |= fast < threshold;
        candidates[f] = candidate;
        fasts[f] = fast;
        slows[f] = slow;
        sibilances[f] = s * perChannel;
    }
    linked.slow = slow;
    linked.fast = fast;
    for (int c = 0; c < channels; ++c) {
        state->channel[c].detector = detectors[c];
        state->channel[c].sibilance = envelopes[c];
    }
    return quiet;
}

/// The gains of frames [begin, end) from the envelopes followLinked left, in place
/// of the candidates: the same products, in the same order, as levelGain and deEss.
/// Both sides of every choice are computed (a division by zero gives an infinity
/// that is not chosen), so that the loop has no branch. `Expanding` and `DeEssing`
/// leave out the parts the frames do not need, which changes no result.
template <bool Expanding, bool DeEssing>
__attribute__((always_inline)) inline void linkedGains(AgcState* state, int64_t begin, int64_t end,
                                                       const AgcParams& p)
{
    const AgcChannel& linked = state->channel[0];
    const double threshold = linked.threshold;
    double* __restrict candidates = state->candidates;
    const double* __restrict fasts = state->fasts;
    const double* __restrict slows = state->slows;
    const double* __restrict sibilances = state->sibilances;
    const double target = p.target, inverseThreshold = linked.inverseThreshold, amount = p.deEsser;
    const double expansion = p.expansion;
    for (int64_t f = begin; f < end; ++f) {
        const double candidate = candidates[f];
        const double quotient = target / candidate;
        double gain = candidate > 0.0 ? quotient : 0.0;
        if constexpr (Expanding) {
            const double e2 = fasts[f];
            const double expanded = gain * expansionGain(e2 * inverseThreshold, expansion);
            gain = e2 < threshold ? expanded : gain;
        }
        if constexpr (DeEssing) {
            const double e1 = slows[f];
            const double share = sibilances[f] / e1;
            const double ratio = e1 > 0.0 ? share : 0.0;
            gain = gain * (1.0 - (amount < ratio ? amount : ratio));
        }
        candidates[f] = gain; // from here on the frame's gain
    }
}

/// linkedGains over `frames` frames. Speech is loud or quiet for many frames on end,
/// so the expansion (the costly part) is worked out only for the runs of frames in
/// which some frame is below the threshold, a run of kExpansionRun at a time.
template <bool DeEssing>
__attribute__((always_inline)) inline void linkedGainsExpanding(AgcState* state, int64_t frames, const AgcParams& p)
{
    constexpr int64_t kExpansionRun = 16;
    const double threshold = state->channel[0].threshold;
    const double* fasts = state->fasts;
    for (int64_t begin = 0; begin < frames; begin += kExpansionRun) {
        const int64_t end = std::min(frames, begin + kExpansionRun);
        bool quiet = false;
        for (int64_t f = begin; f < end; ++f) quiet |= fasts[f] < threshold;
        if (quiet) linkedGains<true, DeEssing>(state, begin, end, p);
        else linkedGains<false, DeEssing>(state, begin, end, p);
    }
}

/// Linked mode: one gain for each frame, from the mean magnitude of its channels.
/// The envelopes are a recursion and run frame by frame; the gains (two divisions
/// and the expansion per frame) depend only on what the recursion left, and are
/// computed afterwards in a loop without branches, which is vectorised (built for
/// AVX2 and for any x86-64, chosen when the program loads).
__attribute__((target_clones("avx2", "default"))) void levelLinked(AgcState* state, int32_t* samples, int64_t frames, int64_t rampFrames, const AgcParams& p)
{
    const int channels = state->channels;
    const bool deEssing = p.deEsser > 0.0;
    bool differencing = true;
    for (int c = 0; c < channels; ++c)
        differencing &= state->channel[c].detector.c1 == 0.0 && state->channel[c].detector.c2 == 0.0;
    bool quiet;
    if (channels == 1 && differencing) quiet = followLinked<1, true>(state, samples, frames, channels, deEssing);
    else if (channels == 1) quiet = followLinked<1, false>(state, samples, frames, channels, deEssing);
    else if (channels == 2 && differencing) quiet = followLinked<2, true>(state, samples, frames, channels, deEssing);
    else if (channels == 2) quiet = followLinked<2, false>(state, samples, frames, channels, deEssing);
    else quiet = followLinked<0, false>(state, samples, frames, channels, deEssing);
    const bool expanding = p.expansion != 0.0 && quiet;
    if (expanding && deEssing) linkedGainsExpanding<true>(state, frames, p);
    else if (expanding) linkedGainsExpanding<false>(state, frames, p);
    else if (deEssing) linkedGains<false, true>(state, 0, frames, p);
    else linkedGains<false, false>(state, 0, frames, p);
    double* __restrict candidates = state->candidates;
    for (int64_t f = 0; f < rampFrames; ++f)
        candidates[f] *= static_cast<double>(f) / static_cast<double>(rampFrames);
    if (channels == 1) {
        for (int64_t f = 0; f < frames; ++f) samples[f] = saturateToInt32((samples[f] >> 8) * candidates[f]);
        return;
    }
    if (channels == 2) {
        for (int64_t i = 0; i < 2 * frames; ++i) samples[i] = saturateToInt32((samples[i] >> 8) * candidates[i / 2]);
        return;
    }
    for (int64_t f = 0; f < frames; ++f) {
        int32_t* frame = samples + f * channels;
        for (int c = 0; c < channels; ++c) frame[c] = saturateToInt32((frame[c] >> 8) * candidates[f]);
    }
}

void levelFrames(AgcState* state, int32_t* samples, int64_t frames, const AgcParams& p)
{
    const int channels = state->channels;
    int64_t rampFrames = 0;
    if (!state->fadeInDone) {
        rampFrames = std::min(static_cast<int64_t>(0.01 * state->rate), frames);
        state->fadeInDone = true;
    }
    if (!state->channelMode) {
        levelLinked(state, samples, frames, rampFrames, p);
    } else {
        for (int64_t f = 0; f < frames; ++f) {
            int32_t* frame = samples + f * channels;
            const double fade = f < rampFrames ? static_cast<double>(f) / static_cast<double>(rampFrames) : 1.0;
            for (int c = 0; c < channels; ++c) {
                AgcChannel& ch = state->channel[c];
                const double x = frame[c] >> 8;
                double gain = levelGain(state, ch, std::fabs(x), p);
                if (p.deEsser > 0.0) gain = deEss(gain, p.deEsser, sibilance(state, ch, x), ch.slow);
                frame[c] = saturateToInt32(x * gain * fade);
            }
        }
    }
    // Envelopes decaying through silence must not become subnormal (see dspCommon.h);
    // once per read is often enough at their time constants.
    for (int c = 0; c < channels; ++c) {
        AgcChannel& ch = state->channel[c];
        ch.slow = flushNegligible(ch.slow);
        ch.fast = flushNegligible(ch.fast);
        ch.sibilance = flushNegligible(ch.sibilance);
    }
}

} // namespace

int AudioObjectAgcBuf(AudioObject* source, AudioObject* destination, float timeConstant, float threshold,
                      float targetGain, AgcState** state, int flush, const float* savedLevels, int levelCount,
                      int channelMode, float deEsser, float expansion, float ceilingFactor)
{
    if (!destination || !state || !savedLevels) return QV_NULL_POINTER;
    const int channels = qvdspStreamChannels(source, destination);
    if (channels == 0 || channels > levelCount) return QV_UNSUPPORTED_FORMAT;
    if (!*state) {
        const double rate = (source ? source : destination)->format->rate;
        AgcState* created = createState(channels, rate, savedLevels, channelMode);
        if (!created) return QV_OUT_OF_MEMORY;
        *state = created;
        if (peakLimiterInit(&created->limiter, channels, qvdspReadLength(channels) / channels))
            return QV_OUT_OF_MEMORY;
    }
    AgcState* s = *state;
    if (s->channels != channels) return QV_CALLER_ERROR;
    if (s->timeConstant != timeConstant) {
        s->timeConstant = timeConstant;
        s->k1 = onePoleCoefficient(s->rate, 0.2 * static_cast<double>(timeConstant));
    }
    peakLimiterSetCeiling(&s->limiter, static_cast<double>(ceilingFactor) * kFullScale24);
    for (int c = 0; c < channels; ++c) {
        AgcChannel& ch = s->channel[c];
        ch.threshold = static_cast<double>(threshold) * ch.level * kTwoPow31;
        ch.inverseThreshold = 1.0 / ch.threshold;
    }
    const AgcParams params{threshold, static_cast<double>(targetGain) * kTwoPow31 / 256.0, deEsser, expansion};
    return runLimitedBlock(source, destination, &s->limiter, flush != 0,
                           [s, &params](int32_t* samples, int64_t frames) { levelFrames(s, samples, frames, params); });
}

void AgcStateFree(AgcState* state)
{
    if (!state) return;
    peakLimiterRelease(&state->limiter);
    delete state;
}
