#pragma once
// The stages of the voice boost chain, internal to CVoiceBoostChain: the buffers the
// steps hand each other, the enhancement (the DSP blocks in their fixed order), the
// speed change and the copy into the output format.
//
// Real-time: buffers and block states are made when a stage is initialized; running
// a stage allocates nothing, except that a block state released by a settings change
// is made again on its next use.

#include "PitchTimeScale/pitchTime.h"
#include "audioTranslate/resample.h"
#include "audioTranslate/sndxioApi.h"
#include "qvdsp/agc.h"
#include "qvdsp/filterbuf.h"
#include "qvdsp/gain.h"
#include "qvdsp/mix.h"
#include "settings/voiceBoost.h"
#include "record/voiceBoostChain.h"

#include <cstdint>
#include <vector>

/// Frames of input one pass of the chain processes; longer blocks are cut into these.
constexpr int64_t kChainBlockFrames = 1024;
/// Most channels the chain keeps AGC levels for.
constexpr int kChainMaxChannels = 6;

/// One step's output: fixed storage with a memory writer and a memory reader over it,
/// rewound for every pass instead of being made anew.
class ChainBuffer {
public:
    ChainBuffer() = default;
    ~ChainBuffer() { release(); }
    ChainBuffer(const ChainBuffer&) = delete;
    ChainBuffer& operator=(const ChainBuffer&) = delete;

    /// Storage for `capacity` samples of `channels` channels at `rate`, 4-byte samples.
    int init(float rate, int channels, int64_t capacity);
    void release();

    /// The writer, emptied.
    AudioObject* startWrite();
    /// A reader over what the writer holds, from the start.
    AudioObject* startRead();
    /// Replaces the content by `count` samples (at most the capacity).
    void assign(const int32_t* samples, int64_t count);
    /// Declares the first `count` samples of data() written.
    void setSize(int64_t count);

    int32_t* data() { return storage.data(); }
    int64_t size() const;
    int64_t capacity() const { return static_cast<int64_t>(storage.size()); }

private:
    std::vector<int32_t> storage;
    AudioObject* writer = nullptr;
    AudioObject* reader = nullptr;
};

/// The enhancement: input stage, DC removal, rumble filter, three bands with the bass
/// band's AGC, mix, AGC with de-esser, low-pass and output stage.
class EnhanceStage {
public:
    EnhanceStage() = default;
    ~EnhanceStage() { release(); }
    EnhanceStage(const EnhanceStage&) = delete;
    EnhanceStage& operator=(const EnhanceStage&) = delete;

    /// Buffers for a stream of `rate` and `channels`. `belowReference`: the stream's
    /// rate is below the reference rate, so the AGC ceilings are ceilingLowRate rather
    /// than ceilingHighRate. Returns 0 or 2.
    int init(float rate, int channels, int channelMode, bool belowReference, const CVoiceBoost& settings,
             VoiceBoostProfile profile);
    void release();

    /// Takes a settings change: filters whose design changed are retuned in place;
    /// a change of microphone placement (which changes the bands that are mixed) is
    /// answered with true, and the caller drains and re-initializes the stage.
    bool needsRestart(const CVoiceBoost& settings) const;
    void retune(const CVoiceBoost& settings);

    /// Runs the input through every step. With `flush` the samples every limiter and
    /// the mixer still hold come out too. `*output` points at the result.
    int run(ChainBuffer& input, bool flush, const CVoiceBoost& settings, ChainBuffer** output);

private:
    struct Design {
        float frequency, gain;
    };
    int filter(ChainBuffer& from, ChainBuffer& to, int type, Design design, FilterState** state, bool flush);
    int agc(ChainBuffer& from, ChainBuffer& to, float target, float deEsser, const CVoiceBoost& s,
            AgcState** state, bool flush);
    static Design rumbleDesign(const CVoiceBoost& s) { return {s.rumbleFrequency, 1.0f}; }
    static Design bassDesign(const CVoiceBoost& s) { return {s.bassFrequency, 1.0f}; }
    static Design midDesign(const CVoiceBoost& s) { return {s.midFrequency, s.midGain}; }
    Design highDesign(const CVoiceBoost& s) const;
    Design lowPassDesign(const CVoiceBoost& s) const;

    int channels = 0;
    int channelMode = 0;
    bool lowRate = false; // the stream is below the reference rate
    VoiceBoostProfile profile = VoiceBoostProfile::Low;
    int32_t farMicrophone = 1;
    float agcLevels[kChainMaxChannels] = {};
    float dcLevel = 0.0f;
    Design rumble{}, bass{}, mid{}, high{}, lowPass{};

    GainState* inputGain = nullptr;
    FilterState* rumbleFilter = nullptr;
    FilterState* bassFilter = nullptr;
    AgcState* bassAgc = nullptr;
    FilterState* midFilter = nullptr;
    FilterState* highFilter = nullptr;
    MixState* mixer = nullptr;
    AgcState* mixAgc = nullptr;
    FilterState* lowPassFilter = nullptr;
    GainState* outputGain = nullptr;

    ChainBuffer headroom, dcFree, rumbleFree, bassBand, bassLevelled, midBand, highBand, mixed, levelled,
        lowPassed, limited;
};

/// The speed change: each channel through a time scaler of its own (a mono stream
/// through one), the results interleaved again.
class SpeedStage {
public:
    /// Frame size and window of the scalers.
    static constexpr int kFrameSize = 1024;
    static constexpr int kWindow = kPitchTimeWindowDouble;

    SpeedStage() = default;
    ~SpeedStage() { release(); }
    SpeedStage(const SpeedStage&) = delete;
    SpeedStage& operator=(const SpeedStage&) = delete;

    /// Buffers for input blocks of up to `maxFrames` frames at any factor the
    /// settings allow. Returns 0 or 2.
    int init(float rate, int channels, int64_t maxFrames);
    void release();

    /// Scales `count` interleaved samples by `factor` (output length / input length).
    /// A factor other than the last one's starts the scalers afresh. `*out` and
    /// `*outCount` give the result.
    int run(const int32_t* samples, int64_t count, double factor, const int32_t** out, int64_t* outCount);
    /// Ends the stream: what the scalers still hold comes out, up to the length the
    /// factor gives the input since the last restart. Call until `*outCount` is 0.
    int flush(const int32_t** out, int64_t* outCount);
    /// Forgets the scalers (a change of speed mode).
    void restart();

private:
    int scale(const int32_t* samples, int64_t frames, const int32_t** out, int64_t* outCount);

    int channels = 0;
    double factor = 0.0;
    int64_t framesIn = 0;  // since the last restart
    int64_t framesOut = 0;
    PitchTimeState* scalers[kChainMaxChannels] = {};
    ChainBuffer monoIn[kChainMaxChannels];
    ChainBuffer monoOut[kChainMaxChannels];
    std::vector<int32_t> interleaved;
};

/// Output samples waiting for the caller, in order.
class OutputFifo {
public:
    void reserve(int64_t samples) { samples_.reserve(static_cast<size_t>(samples)); }
    void clear() { samples_.clear(), head = 0; }
    /// Appends; may allocate beyond the reservation.
    int push(const int32_t* samples, int64_t count);
    /// Moves up to `capacity` samples to `out`; returns how many.
    int64_t pop(int32_t* out, int64_t capacity);
    int64_t size() const { return static_cast<int64_t>(samples_.size()) - head; }

private:
    std::vector<int32_t> samples_;
    int64_t head = 0;
};

/// The copy into the output format: the reference rate (through the streaming
/// resampler when it differs), the output channel count, 16-bit samples.
class OutputStage {
public:
    OutputStage() = default;
    ~OutputStage() { release(); }
    OutputStage(const OutputStage&) = delete;
    OutputStage& operator=(const OutputStage&) = delete;

    /// Returns 0, 2, or 9 for a channel change other than 1 <-> 2, or 15 for rates
    /// the resampler refuses.
    int init(float streamRate, int streamChannels, float referenceRate, int outputChannels);
    void release();

    /// Converts `count` samples; `monoSource` picks the side when stereo becomes mono.
    int run(const int32_t* samples, int64_t count, int monoSource, OutputFifo* out);
    /// Ends the stream: what the resampler still holds.
    int flush(OutputFifo* out);
    /// The most output samples `count` input samples can yield, flush included.
    int64_t bound(int64_t count) const;

private:
    int emit(const int32_t* samples, int64_t count, OutputFifo* out);

    int inChannels = 0;
    int outChannels = 0;
    double ratio = 1.0;
    ResampleState* resampler = nullptr;
    std::vector<int32_t> mapped;    // input mapped to the resampler's channels
    std::vector<int32_t> converted; // the resampler's output
    std::vector<int32_t> widened;   // 16-bit samples in the output channel count
};
