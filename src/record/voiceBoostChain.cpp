/*
 * Runs audio through the voice boost stages (enhancement, an optional speed stage in playback use,
 * then an output stage that converts to the reference rate and output channels) into a FIFO that
 * callers pop from. process rebuilds the state when marked or when the source's rate or channels
 * change, reloads the shared settings on every call and feeds the input in fixed blocks. drain
 * flushes what the stages hold. The bound functions size callers' buffers, and the two free
 * functions connect a chain to a playback device.
 */
#include "record/voiceBoostChain.h"

#include "audioTranslate/playbackDriver.h"
#include "qvdsp/peakLimiter.h"
#include "record/voiceBoostStages.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace {

// Frames the enhancement can emit beyond its input in one pass: every limiter on
// the way may release what it held.
constexpr int64_t kEnhanceSurplusFrames = 8 * kLimiterMaxHeldFrames;

// Most output a chain keeps for a caller whose buffer is too small, in seconds.
constexpr double kMaxSurplusSeconds = 60.0;

// Maps a speed mode to its factor; kNormal, or any other value, gives 1.0.
double speedFactor(const CVoiceBoost& settings, int mode)
{
    if (mode == CVoiceBoost::kSlow) return settings.slowDownFactor;
    if (mode == CVoiceBoost::kFast) return settings.speedUpFactor;
    return 1.0;
}

} // namespace

// Built whole by reinit and replaced only there; process compares rate and channels with the
// source's to decide when to rebuild.
struct CVoiceBoostChain::State {
    float rate = 0;      // the stream's
    int channels = 0;
    float referenceRate = 0;
    int outputChannels = 0;
    CVoiceBoost current; // this block's settings
    bool enhancing = false;
    int speedMode = CVoiceBoost::kNormal;
    int lastSpeedMode = CVoiceBoost::kNormal;
    // Set by drain so that repeated drains only pop what is left; each process call clears it.
    bool drained = false;
    ChainBuffer input;
    EnhanceStage enhance;
    SpeedStage speed;
    OutputStage output;
    OutputFifo fifo;
};

CVoiceBoostChain::CVoiceBoostChain(const CSharedVoiceBoost& settings, VoiceBoostUse use) : shared(settings), use(use) {}

CVoiceBoostChain::~CVoiceBoostChain() = default;

// These settings are read only by reinit (and the reference rate also by boundFor), so a change
// takes effect after markForReinit; the release here pairs with the acquire exchange in process.
void CVoiceBoostChain::setReferenceRate(float rate) { reference.store(rate, std::memory_order_relaxed); }
void CVoiceBoostChain::setOutputChannels(int channels) { outChannels.store(channels, std::memory_order_relaxed); }
void CVoiceBoostChain::setAgcChannelMode(int mode) { channelMode.store(mode, std::memory_order_relaxed); }
void CVoiceBoostChain::setProfile(VoiceBoostProfile profile)
{
    profileIndex.store(static_cast<int>(profile), std::memory_order_relaxed);
}
void CVoiceBoostChain::markForReinit() { reinitMarked.store(true, std::memory_order_release); }
// With the state gone, the next process call rebuilds it.
void CVoiceBoostChain::release() { state.reset(); }

int CVoiceBoostChain::reinit(const AudioObject* source)
{
    // The state is dropped first, so any failure below leaves the chain without state and the next
    // process call tries again.
    state.reset();
    const float rate = source->format->rate;
    const int channels = source->format->channels;
    const float referenceRate = reference.load(std::memory_order_relaxed);
    const int outputChannels = outChannels.load(std::memory_order_relaxed);
    const auto usableRate = [](float r) { return r >= 1.0f && r <= 768000.0f; };
    // Both rates must lie between 1 Hz and 768 kHz.
    if (!usableRate(rate) || !usableRate(referenceRate)) return QV_OUT_OF_RANGE;
    // The AGC keeps a level for at most six channels.
    if (channels < 1 || channels > kChainMaxChannels || outputChannels < 1 || outputChannels > 2)
        return QV_UNSUPPORTED_FORMAT;

    auto fresh = std::unique_ptr<State>(new (std::nothrow) State);
    if (!fresh) return QV_OUT_OF_MEMORY;
    fresh->rate = rate;
    fresh->channels = channels;
    fresh->referenceRate = referenceRate;
    fresh->outputChannels = outputChannels;
    fresh->current = shared.load();
    fresh->current.sanitize();
    const auto profile = static_cast<VoiceBoostProfile>(profileIndex.load(std::memory_order_relaxed));
    if (int err = fresh->input.init(rate, channels, kChainBlockFrames * channels)) return err;
    // The flag tells the enhancement that the stream rate is below the reference rate.
    if (int err = fresh->enhance.init(rate, channels, channelMode.load(std::memory_order_relaxed),
                                      rate < referenceRate, fresh->current, profile))
        return err;
    // The enhancement may hand on more than a block: what its limiters held back.
    if (int err = fresh->speed.init(rate, channels, kChainBlockFrames + kEnhanceSurplusFrames)) return err;
    if (int err = fresh->output.init(rate, channels, referenceRate, outputChannels)) return err;
    // The FIFO is reserved at four times the output bound of four blocks, so ordinary calls need
    // not grow it.
    fresh->fifo.reserve(fresh->output.bound(4 * kChainBlockFrames * channels) * 4);
    // State is installed only after every stage has initialised.
    state = std::move(fresh);
    return QV_SUCCESS;
}

// Passes one block through the enhancement when enhancing, then the speed stage when the mode is
// not kNormal, and appends the output stage's result to the FIFO; the flush flags make those
// stages release what they hold.
int CVoiceBoostChain::runBlock(const int32_t* samples, int64_t count, int monoSource, bool flushEnhance,
                               bool flushSpeed)
{
    State& s = *state;
    const int32_t* result = samples;
    int64_t resultCount = count;
    // When not enhancing, the input goes straight to the next stage.
    if (s.enhancing) {
        s.input.assign(samples, count);
        ChainBuffer* out = nullptr;
        if (const int err = s.enhance.run(s.input, flushEnhance, s.current, &out)) return err;
        result = out->data();
        resultCount = out->size();
    }
    if (s.speedMode != CVoiceBoost::kNormal) {
        if (const int err = s.speed.run(result, resultCount, speedFactor(s.current, s.speedMode), &result, &resultCount))
            return err;
        if (const int err = s.output.run(result, resultCount, monoSource, &s.fifo)) return err;
        if (!flushSpeed) return QV_SUCCESS;
        // The speed stage is flushed until it yields nothing; the output stage is still run once
        // with the final empty result.
        do {
            if (const int err = s.speed.flush(&result, &resultCount)) return err;
            if (const int err = s.output.run(result, resultCount, monoSource, &s.fifo)) return err;
        } while (resultCount > 0);
        return QV_SUCCESS;
    }
    return s.output.run(result, resultCount, monoSource, &s.fifo);
}

int CVoiceBoostChain::process(AudioObject* source, int32_t* samples, int64_t count, int64_t capacity,
                              int64_t* newCount)
{
    if (!newCount) return QV_NULL_POINTER;
    *newCount = 0;
    if (!source || !source->format || (!samples && count > 0)) return QV_NULL_POINTER;
    // The exchange consumes the mark, so a mark set after this point survives to the next call.
    const bool marked = reinitMarked.exchange(false, std::memory_order_acquire);
    if (marked || !state || state->rate != source->format->rate || state->channels != source->format->channels) {
        if (const int err = reinit(source)) return err;
    }
    State& s = *state;
    s.current = shared.load();
    s.current.sanitize();
    s.drained = false;
    // Processing use always enhances; Playback follows the settings' enabled flag, and only
    // Playback ever changes speed.
    const bool enabled = use == VoiceBoostUse::Processing || s.current.enabled != 0;
    s.speedMode = use == VoiceBoostUse::Playback ? s.current.speedMode : CVoiceBoost::kNormal;
    // A change of speed mode discards the speed stage's history.
    if (s.speedMode != s.lastSpeedMode) s.speed.restart();
    s.lastSpeedMode = s.speedMode;

    const bool passThrough = !enabled && s.speedMode == CVoiceBoost::kNormal && s.rate == s.referenceRate &&
                             s.channels == s.outputChannels;
    // With nothing queued and enough room, the samples already in the caller's buffer are the
    // output, so nothing is copied.
    if (passThrough && s.fifo.size() == 0 && count <= capacity) {
        *newCount = count;
        return QV_SUCCESS;
    }
    // Pass-through output still goes through the FIFO when older output is queued or room is
    // short, keeping the order of samples.
    if (passThrough) {
        if (const int err = s.fifo.push(samples, count)) return err;
    } else {
        if (enabled && s.enhancing && s.enhance.needsRestart(s.current)) {
            // Another microphone placement mixes other bands: let the old bands run
            // out, then start them afresh together so that they stay aligned.
            if (const int err = runBlock(nullptr, 0, source->monoSource, true, false)) return err;
            const auto profile = static_cast<VoiceBoostProfile>(profileIndex.load(std::memory_order_relaxed));
            if (const int err = s.enhance.init(s.rate, s.channels, channelMode.load(std::memory_order_relaxed),
                                               s.rate < s.referenceRate, s.current, profile))
                return err;
        }
        s.enhancing = enabled;
        // Settings that do not need a restart are applied to the running enhancement.
        if (enabled) s.enhance.retune(s.current);
        const int64_t block = kChainBlockFrames * s.channels;
        // The input is fed in blocks of kChainBlockFrames frames; the last block may be shorter.
        for (int64_t done = 0; done < count; done += block) {
            if (const int err =
                    runBlock(samples + done, std::min(block, count - done), source->monoSource, false, false))
                return err;
        }
    }
    // Room is rounded down to whole frames: a capacity of 7 with 2 output channels pops at most 6
    // samples.
    int64_t room = std::max<int64_t>(0, capacity);
    room -= room % s.outputChannels;
    *newCount = s.fifo.pop(samples, room);
    // A caller that keeps giving less room than the chain makes would fall further and
    // further behind; past a minute of output that is a fault to report, not to hide.
    const auto limit = static_cast<int64_t>(kMaxSurplusSeconds * s.referenceRate) * s.outputChannels;
    // At a 48000 Hz reference rate in stereo the limit is 60 × 48000 × 2 = 5,760,000 queued
    // samples.
    return s.fifo.size() > limit ? QV_OUT_OF_RANGE : QV_SUCCESS;
}

// The first call after a process call flushes every stage into the FIFO; later calls only pop what
// remains. A null source counts as monoSource 0.
int CVoiceBoostChain::drain(AudioObject* source, int32_t* samples, int64_t capacity, int64_t* newCount)
{
    if (!newCount) return QV_NULL_POINTER;
    *newCount = 0;
    // A chain that has never run, or has been released, has nothing to drain.
    if (!state) return QV_SUCCESS;
    if (!samples && capacity > 0) return QV_NULL_POINTER;
    State& s = *state;
    if (!s.drained) {
        s.drained = true;
        if (s.enhancing || s.speedMode != CVoiceBoost::kNormal) {
            if (const int err = runBlock(nullptr, 0, source ? source->monoSource : 0, true, true)) return err;
        }
        if (const int err = s.output.flush(&s.fifo)) return err;
    }
    int64_t room = std::max<int64_t>(0, capacity);
    room -= room % s.outputChannels;
    *newCount = s.fifo.pop(samples, room);
    return QV_SUCCESS;
}

int64_t CVoiceBoostChain::outputBound(int64_t count, float rate, int channels) const
{
    // Invalid arguments give only the output already queued.
    if (count <= 0 || channels < 1 || !(rate > 0)) return state ? state->fifo.size() : 0;
    CVoiceBoost settings = shared.load();
    settings.sanitize();
    const bool playback = use == VoiceBoostUse::Playback;
    const int64_t pending = state ? state->fifo.size() : 0;
    return boundFor(settings, count, rate, channels, !playback || settings.enabled != 0,
                    playback ? settings.speedMode : CVoiceBoost::kNormal) +
           pending;
}

// Takes the largest bound over the speed modes with enhancement assumed on; Processing use only
// considers kNormal, since it never changes speed.
int64_t CVoiceBoostChain::outputBoundAnySpeed(int64_t count, float rate, int channels) const
{
    if (count <= 0 || channels < 1 || !(rate > 0)) return 0;
    CVoiceBoost settings = shared.load();
    settings.sanitize();
    const bool playback = use == VoiceBoostUse::Playback;
    int64_t bound = 0;
    for (int mode : {CVoiceBoost::kNormal, CVoiceBoost::kSlow, CVoiceBoost::kFast}) {
        if (!playback && mode != CVoiceBoost::kNormal) continue;
        bound = std::max(bound, boundFor(settings, count, rate, channels, true, mode));
    }
    return bound;
}

// Input frames, plus the enhancement surplus when enabled, then the speed stage's bound, scaled up
// by reference/rate (never down), plus 64 frames. For example 1024 samples in stereo at 44100 Hz
// with a 48000 Hz reference, not enabled and kNormal: 512 frames × 1.0884 = 557.3, ceil 558, + 64
// = 622, × 2 channels = 1244 samples.
int64_t CVoiceBoostChain::boundFor(const CVoiceBoost& settings, int64_t count, float rate, int channels,
                                   bool enabled, int mode) const
{
    double frames = static_cast<double>(count / channels);
    if (enabled) frames += kEnhanceSurplusFrames;
    if (mode != CVoiceBoost::kNormal) {
        frames = static_cast<double>(pitchTimeOutputBound(SpeedStage::kWindow, 1.0, speedFactor(settings, mode),
                                                          SpeedStage::kFrameSize, static_cast<int64_t>(frames)));
    }
    const double ratio = reference.load(std::memory_order_relaxed) / rate;
    // The resampler releases its filter's history with the first block; 64 output
    // frames of slack cover it at any ratio the chain accepts.
    frames = std::ceil(frames * std::max(1.0, ratio)) + 64.0;
    // Multiplied by the larger of the input and output channel counts, so the bound holds in
    // either direction.
    return static_cast<int64_t>(frames) * std::max(channels, outChannels.load(std::memory_order_relaxed));
}

// Points the chain at the device rate and the source's channels, marks it for rebuild and reserves
// hook room for the largest output any speed mode could give for the device's hook input size.
int preparePlaybackVoiceBoost(CVoiceBoostChain* chain, PlaybackDevice* device, const SoundFormat& source,
                              float deviceRate)
{
    if (!chain || !device) return QV_NULL_POINTER;
    chain->setReferenceRate(deviceRate);
    chain->setOutputChannels(source.channels);
    chain->markForReinit();
    const int64_t room =
        chain->outputBoundAnySpeed(PlaybackDeviceHookInputSamples(device), source.rate, source.channels);
    return PlaybackDeviceReserveHookRoom(device, room);
}

int voiceBoostPlaybackHook(void* context, AudioObject* source, int32_t* samples, int64_t count,
                           PlaybackHookResult* result)
{
    if (!result) return QV_NULL_POINTER;
    auto* chain = static_cast<CVoiceBoostChain*>(context);
    // Without a chain the samples pass through unchanged.
    if (!chain) {
        result->count = count;
        return QV_SUCCESS;
    }
    return chain->process(source, samples, count, result->capacity, &result->count);
}
