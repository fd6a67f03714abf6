#pragma once
// The voice boost ("Reviz Ozadu") chain: removes DC and rumble, splits the voice into
// three bands, levels them, mixes them back, limits bandwidth and peaks, changes the
// speed without changing the pitch (playback only), and delivers the result at the
// reference rate in the output channel count as 16-bit samples.
//
// Playback, recording and conversion each run a chain of their own. Control calls
// may come from any thread; process, drain and release from one thread at a time.
// Settings are read from a CSharedVoiceBoost at the start of every block.
//
// Real-time: after the first block following a re-initialization, process() neither
// locks nor allocates, except when a settings change replaces the state it concerns
// (a new microphone placement, speed mode or speed factor), or when the caller's
// buffer is too small for the output so that surplus piles up beyond its reserve.

#include "audioTranslate/sndxioApi.h"
#include "record/sharedVoiceBoost.h"

#include <atomic>
#include <cstdint>
#include <memory>

/// The delivery profile's pair (high-band gain, low-pass frequency) a chain applies.
enum class VoiceBoostProfile { Low, Medium, High };

/// Playback follows the settings' enabled flag and speed mode; Processing (recording
/// and conversion) always enhances and never changes the speed.
enum class VoiceBoostUse { Playback, Processing };

class CVoiceBoostChain {
public:
    CVoiceBoostChain(const CSharedVoiceBoost& settings, VoiceBoostUse use = VoiceBoostUse::Playback);
    ~CVoiceBoostChain();
    CVoiceBoostChain(const CVoiceBoostChain&) = delete;
    CVoiceBoostChain& operator=(const CVoiceBoostChain&) = delete;

    // ---- Control: any thread; taken at the next re-initialization ----------------

    /// Rate the output is delivered at (Hz, 1..768000; default 22050).
    void setReferenceRate(float rate);
    /// Channels of the output, 1 or 2 (default 2).
    void setOutputChannels(int channels);
    /// Non-zero levels each channel on its own; 0 (default) levels them together.
    void setAgcChannelMode(int mode);
    /// The bit-rate pair applied (default Low).
    void setProfile(VoiceBoostProfile profile);
    /// Makes the next block start afresh: new state, settings copied again.
    void markForReinit();

    float referenceRate() const { return reference.load(std::memory_order_relaxed); }
    int outputChannels() const { return outChannels.load(std::memory_order_relaxed); }

    // ---- Running: one thread at a time ------------------------------------------

    /// Runs the chain over `count` interleaved samples in `samples`, whose format is
    /// `source`'s, and leaves the result in `samples` (never more than `capacity`
    /// samples; what does not fit comes first in the next call). `newCount` receives
    /// the samples left, always whole output frames.
    /// Returns 0; 2 out of memory; 9 for a stream the chain cannot hold (more than 6
    /// channels, or a channel change other than 1 <-> 2); 14 for a null pointer; 15
    /// for an unusable rate, or when more than a minute of output waits because the
    /// caller's room keeps falling short (size it with outputBound()).
    int process(AudioObject* source, int32_t* samples, int64_t count, int64_t capacity, int64_t* newCount);

    /// Ends the stream: delivers what the limiters, the mixer, the time scalers and
    /// the resampler still hold, and what earlier calls could not deliver. Call until
    /// `newCount` is 0.
    int drain(AudioObject* source, int32_t* samples, int64_t capacity, int64_t* newCount);

    /// The most samples one process() call can leave for `count` input samples of a
    /// stream of `rate` and `channels` under the current control values and settings:
    /// what a caller sizes its buffer with so that nothing is carried over.
    int64_t outputBound(int64_t count, float rate, int channels) const;
    /// The same with the enhancement on and for whichever speed mode the settings may
    /// switch to while the chain runs (playback), without what is waiting already.
    int64_t outputBoundAnySpeed(int64_t count, float rate, int channels) const;

    /// Releases all chain state; the next block re-initializes.
    void release();

private:
    struct State;
    int reinit(const AudioObject* source);
    /// One pass over at most a block; the flushes let the enhancement's limiters and
    /// mixer, and then the time scalers, run out.
    int64_t boundFor(const CVoiceBoost& settings, int64_t count, float rate, int channels, bool enabled,
                     int mode) const;
    int runBlock(const int32_t* samples, int64_t count, int monoSource, bool flushEnhance, bool flushSpeed);

    const CSharedVoiceBoost& shared;
    const VoiceBoostUse use;
    std::atomic<float> reference{22050.0f};
    std::atomic<int> outChannels{2};
    std::atomic<int> channelMode{0};
    std::atomic<int> profileIndex{0};
    std::atomic<bool> reinitMarked{true};
    std::unique_ptr<State> state;
};

struct PlaybackHookResult;
struct PlaybackDevice;

/// Readies `chain` for playing a stream of `source`'s format on a device opened at
/// `deviceRate`: its reference rate and output channels, a fresh start, and room in the
/// driver for its output at any speed the user may pick while it plays. Main thread,
/// before the playback starts. 0; 2 out of memory; 14 null.
int preparePlaybackVoiceBoost(CVoiceBoostChain* chain, PlaybackDevice* device, const SoundFormat& source,
                              float deviceRate);
/// A playback driver processing hook that runs the chain given as its context (null:
/// the samples pass through). Playback thread.
int voiceBoostPlaybackHook(void* chain, AudioObject* source, int32_t* samples, int64_t count,
                           PlaybackHookResult* result);
