/*
 * Provides the chain's stages and the buffers between them. A ChainBuffer owns one block of
 * interleaved 32-bit samples with a memory writer and reader over the same storage, so one step
 * writes through startWrite() and the next reads exactly that through startRead(). EnhanceStage
 * filters, levels and mixes a block; SpeedStage runs one pitch-time scaler per channel and
 * interleaves their output again; OutputStage downmixes, resamples and cuts to 16 bits into an
 * OutputFifo. Each init() releases what the stage held first, and run() needs a successful init().
 */
#include "record/voiceBoostStages.h"

#include "audioTranslate/channelMix.h"
#include "qvdsp/peakLimiter.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace {

// Every step's output is at most its input plus what the limiters before it held
// back and release at once (the mixer's leftovers are bounded the same way): eight
// holds cover the longest path (input stage, rumble, band, bass AGC, mix, AGC,
// low-pass, output stage).
constexpr int64_t kStepHolds = 8;

// The AGC level the chain starts from, for every channel: 0.1536490 / 256 of full
// scale, taken where the AGCs work, behind the input stage's 1/256. (Taken at full
// scale instead, the threshold would lie 48 dB above anything the input stage lets
// through, the envelopes would never follow the voice, and the chain would return
// it about 65 dB quieter.)
constexpr float kStartLevel = 0.1536490f / 256.0f / 256.0f;

// Nulling the pointer after freeing lets release() run again, as every init() does first, without
// freeing the same state twice.
template <class State, class Free>
void freeState(State*& state, Free free)
{
    free(state);
    state = nullptr;
}

} // namespace

// ---- ChainBuffer ------------------------------------------------------------------

int ChainBuffer::init(float rate, int channels, int64_t capacity)
{
    // Releasing first lets init() be called on a live buffer without leaking its reader and
    // writer.
    release();
    try {
        storage.assign(static_cast<size_t>(capacity), 0);
    } catch (const std::bad_alloc&) {
        return QV_OUT_OF_MEMORY;
    }
    const SoundFormat format{rate, 4, kStyleSigned, channels};
    writer = AudioObjectNewMemoryWriter(&format, storage.data(), capacity / channels);
    reader = AudioObjectNewMemoryReader(&format, storage.data(), capacity / channels);
    // A failure leaves whatever was created in place; the next release() frees it.
    if (!writer || !reader || writer->error || reader->error) return QV_OUT_OF_MEMORY;
    return QV_SUCCESS;
}

void ChainBuffer::release()
{
    AudioObjectFree(writer);
    AudioObjectFree(reader);
    writer = reader = nullptr;
    storage.clear();
    storage.shrink_to_fit();
}

AudioObject* ChainBuffer::startWrite()
{
    // Every step overwrites its buffer from the start, so a buffer holds only the block most
    // recently written into it.
    writer->position = writer->sampleCount = 0;
    writer->error = QV_SUCCESS;
    return writer;
}

AudioObject* ChainBuffer::startRead()
{
    // The reader is cut to what the writer last wrote, so it must be started only after the
    // writing step has finished.
    reader->sampleCount = writer->sampleCount;
    reader->position = 0;
    reader->error = QV_SUCCESS;
    return reader;
}

void ChainBuffer::assign(const int32_t* samples, int64_t count)
{
    count = std::min(count, capacity());
    std::copy_n(samples, count, storage.data());
    writer->position = writer->sampleCount = count;
}

void ChainBuffer::setSize(int64_t count)
{
    writer->position = writer->sampleCount = std::min(count, capacity());
}

int64_t ChainBuffer::size() const { return writer ? writer->sampleCount : 0; }

// ---- EnhanceStage -------------------------------------------------------------------

int EnhanceStage::init(float rate, int streamChannels, int mode, bool belowReference, const CVoiceBoost& settings,
                       VoiceBoostProfile chosen)
{
    // The mode, profile, rate flag and microphone placement are kept until the next init(); only
    // the filter designs can change in between, through retune().
    release();
    channels = streamChannels;
    channelMode = mode;
    profile = chosen;
    lowRate = belowReference;
    farMicrophone = settings.farMicrophone;
    // Every channel slot of the AGC levels starts from kStartLevel; both AGCs of the stage read
    // and update this one array.
    std::fill(std::begin(agcLevels), std::end(agcLevels), kStartLevel);
    dcLevel = 0.0f;
    rumble = rumbleDesign(settings);
    bass = bassDesign(settings);
    mid = midDesign(settings);
    high = highDesign(settings);
    lowPass = lowPassDesign(settings);
    // One block plus what eight limiter holds may release at once, per kStepHolds, in interleaved
    // samples, so each buffer can take any step's output.
    const int64_t capacity = (kChainBlockFrames + kStepHolds * kLimiterMaxHeldFrames) * channels;
    for (ChainBuffer* b : {&headroom, &dcFree, &rumbleFree, &bassBand, &bassLevelled, &midBand, &highBand, &mixed,
                           &levelled, &lowPassed, &limited})
        if (const int err = b->init(rate, channels, capacity)) return err;
    return QV_SUCCESS;
}

void EnhanceStage::release()
{
    freeState(inputGain, GainStateFree);
    freeState(rumbleFilter, FilterStateFree);
    freeState(bassFilter, FilterStateFree);
    freeState(bassAgc, AgcStateFree);
    freeState(midFilter, FilterStateFree);
    freeState(highFilter, FilterStateFree);
    freeState(mixer, MixStateFree);
    freeState(mixAgc, AgcStateFree);
    freeState(lowPassFilter, FilterStateFree);
    freeState(outputGain, GainStateFree);
    for (ChainBuffer* b : {&headroom, &dcFree, &rumbleFree, &bassBand, &bassLevelled, &midBand, &highBand, &mixed,
                           &levelled, &lowPassed, &limited})
        b->release();
}

// Low, and any value other than Medium and High, selects the low bit-rate gain; the centre
// frequency is the same for all profiles.
EnhanceStage::Design EnhanceStage::highDesign(const CVoiceBoost& s) const
{
    switch (profile) {
    case VoiceBoostProfile::Medium: return {s.highFrequency, s.highGainMedBitrate};
    case VoiceBoostProfile::High: return {s.highFrequency, s.highGainHiBitrate};
    default: return {s.highFrequency, s.highGainLoBitrate};
    }
}

EnhanceStage::Design EnhanceStage::lowPassDesign(const CVoiceBoost& s) const
{
    switch (profile) {
    case VoiceBoostProfile::Medium: return {s.lowPassMedBitrate, 1.0f};
    case VoiceBoostProfile::High: return {s.lowPassHiBitrate, 1.0f};
    default: return {s.lowPassLoBitrate, 1.0f};
    }
}

// Compared as flags, so 1 and 2 count as the same placement. The placement decides which filters
// and AGCs run (rumble high-pass, or bass band with its AGC), so a change needs new state; every
// other setting is taken by retune().
bool EnhanceStage::needsRestart(const CVoiceBoost& settings) const
{
    return (settings.farMicrophone != 0) != (farMicrophone != 0);
}

void EnhanceStage::retune(const CVoiceBoost& settings)
{
    // A changed filter is redesigned in place: its memory and the samples its limiter
    // holds carry on, so the change makes no gap.
    const auto update = [](Design& current, Design wanted, FilterState* state) {
        // An unchanged design leaves the filter untouched; the comparison is exact, so any change
        // of a float value retunes.
        if (current.frequency == wanted.frequency && current.gain == wanted.gain) return;
        current = wanted;
        // A filter not created yet only takes the new design, which filter() passes on when it
        // runs.
        if (state) FilterStateRetune(state, wanted.frequency, 1.0f, wanted.gain);
    };
    update(rumble, rumbleDesign(settings), rumbleFilter);
    update(bass, bassDesign(settings), bassFilter);
    update(mid, midDesign(settings), midFilter);
    update(high, highDesign(settings), highFilter);
    update(lowPass, lowPassDesign(settings), lowPassFilter);
}

int EnhanceStage::filter(ChainBuffer& from, ChainBuffer& to, int type, Design design, FilterState** state,
                         bool flush)
{
    return AudioObjectFilterBuf(from.startRead(), to.startWrite(), type, design.frequency, 1.0f, design.gain, state,
                                flush);
}

int EnhanceStage::agc(ChainBuffer& from, ChainBuffer& to, float target, float deEsser, const CVoiceBoost& s,
                      AgcState** state, bool flush)
{
    return AudioObjectAgcBuf(from.startRead(), to.startWrite(), s.agcTimeConstant, s.agcThreshold, target, state,
                             flush, agcLevels, kChainMaxChannels, channelMode, deEsser, s.noiseSuppression,
                             lowRate ? s.ceilingLowRate : s.ceilingHighRate);
}

int EnhanceStage::run(ChainBuffer& input, bool flush, const CVoiceBoost& s, ChainBuffer** output)
{
    // 48 dB of headroom for the filters and the mix; the AGC brings the level back.
    if (const int err = AudioObjectGainBuf(input.startRead(), headroom.startWrite(), 1.0f / 256, &inputGain, flush))
        return err;
    if (const int err = AudioObjectDcRemoveBuf(headroom.startRead(), dcFree.startWrite(), s.dcTimeConstant, &dcLevel))
        return err;
    ChainBuffer* base = &dcFree;
    const bool far = farMicrophone != 0;
    // Far placement: the rumble high-pass output becomes the base the mid and high bands are taken
    // from, and there is no bass band.
    if (far) {
        if (const int err = filter(dcFree, rumbleFree, kResonatorHighPass, rumble, &rumbleFilter, flush)) return err;
        base = &rumbleFree;
    } else {
        // Near placement: the bass band is taken from the DC-free signal and levelled by its own
        // AGC, whose target is scaled by the input stage's 1/256 and which uses no de-esser.
        if (const int err = filter(*base, bassBand, kResonatorBandPass, bass, &bassFilter, flush)) return err;
        if (const int err = agc(bassBand, bassLevelled, s.agc1Gain / 256, 0.0f, s, &bassAgc, flush)) return err;
    }
    if (const int err = filter(*base, midBand, kResonatorBandPass, mid, &midFilter, flush)) return err;
    if (const int err = filter(*base, highBand, kResonatorBandPass, high, &highFilter, flush)) return err;

    // The mix takes three inputs for a far microphone and four for a near one: the bands plus the
    // base signal they were filtered from.
    void* items[4];
    int count = 0;
    if (!far) items[count++] = bassLevelled.startRead();
    items[count++] = midBand.startRead();
    items[count++] = highBand.startRead();
    items[count++] = base->startRead();
    qvList inputs{4, count, items};
    if (const int err = AudioObjectMixBuf(&inputs, mixed.startWrite(), 1.0f, nullptr, nullptr, &mixer, flush))
        return err;

    if (const int err = agc(mixed, levelled, s.agc2Gain, s.deEsser, s, &mixAgc, flush)) return err;
    if (const int err = filter(levelled, lowPassed, kResonatorLowPass, lowPass, &lowPassFilter, flush)) return err;
    // A unity gain, counted in kStepHolds as the output stage, whose limiter holds samples back
    // like the input stage's.
    if (const int err = AudioObjectGainBuf(lowPassed.startRead(), limited.startWrite(), 1.0f, &outputGain, flush))
        return err;
    *output = &limited;
    return QV_SUCCESS;
}

// ---- SpeedStage ---------------------------------------------------------------------

int SpeedStage::init(float rate, int streamChannels, int64_t maxFrames)
{
    release();
    channels = streamChannels;
    // Sized for the longest output any accepted factor gives.
    const int64_t outFrames = pitchTimeOutputBound(kWindow, 1.0, kMaxSpeedFactor, kFrameSize, maxFrames);
    try {
        interleaved.assign(static_cast<size_t>(outFrames * channels), 0);
    } catch (const std::bad_alloc&) {
        return QV_OUT_OF_MEMORY;
    }
    for (int c = 0; c < channels; ++c) {
        // monoIn holds maxFrames frames, and scale() writes a block into it before sizing, so
        // run() must never pass more frames than that.
        if (const int err = monoIn[c].init(rate, 1, maxFrames)) return err;
        if (const int err = monoOut[c].init(rate, 1, outFrames)) return err;
    }
    return QV_SUCCESS;
}

void SpeedStage::restart()
{
    // Dropping the scalers drops what they held; factor 0 marks that none has run, which flush()
    // treats as nothing to deliver.
    for (PitchTimeState*& scaler : scalers) {
        pitchTimeFree(scaler);
        scaler = nullptr;
    }
    factor = 0.0;
    framesIn = framesOut = 0;
}

void SpeedStage::release()
{
    restart();
    for (int c = 0; c < kChainMaxChannels; ++c) {
        monoIn[c].release();
        monoOut[c].release();
    }
    interleaved.clear();
}

int SpeedStage::scale(const int32_t* samples, int64_t frames, const int32_t** out, int64_t* outCount)
{
    // Output length is the shortest over the channels, so the interleaved result has whole frames.
    int64_t made = INT64_MAX;
    for (int c = 0; c < channels; ++c) {
        int32_t* mono = monoIn[c].data();
        // A null `samples` feeds silence, as flush() does.
        for (int64_t f = 0; f < frames; ++f) mono[f] = samples ? samples[f * channels + c] : 0;
        monoIn[c].setSize(frames);
        if (const int err = pitchTimeBuf(monoIn[c].startRead(), monoOut[c].startWrite(), kWindow, 1.0, factor,
                                         kFrameSize, kPitchTimeLevelTracking, &scalers[c]))
            return err;
        made = std::min(made, monoOut[c].size()); // equal inputs give equal lengths
    }
    framesOut += made;
    // With one channel the scaler's own buffer is returned without a copy; it stays valid until
    // the next scale().
    if (channels == 1) {
        *out = monoOut[0].data();
    } else {
        for (int c = 0; c < channels; ++c) {
            const int32_t* mono = monoOut[c].data();
            for (int64_t f = 0; f < made; ++f) interleaved[static_cast<size_t>(f * channels + c)] = mono[f];
        }
        *out = interleaved.data();
    }
    *outCount = made * channels;
    return QV_SUCCESS;
}

int SpeedStage::run(const int32_t* samples, int64_t count, double wanted, const int32_t** out, int64_t* outCount)
{
    // A new factor restarts the scalers and the frame counts, so flush() judges only what has come
    // in since the change; what the old scalers held is lost.
    if (wanted != factor) {
        restart();
        factor = wanted;
    }
    const int64_t frames = count / channels;
    framesIn += frames;
    return scale(samples, frames, out, outCount);
}

int SpeedStage::flush(const int32_t** out, int64_t* outCount)
{
    *outCount = 0;
    int analysisHop = 0, synthesisHop = 0;
    // No factor since the last restart, or hops the scaler cannot give, leaves nothing to flush.
    if (factor == 0.0 || !pitchTimeHops(kWindow, 1.0, factor, kFrameSize, &analysisHop, &synthesisHop))
        return QV_SUCCESS;
    // Example: with analysis hop 200 and synthesis hop 100, 1000 frames in should give 500 out.
    const int64_t expected = framesIn * synthesisHop / analysisHop;
    // Once enough is out, a further call delivers nothing, so repeated calls end with a count of
    // 0.
    if (framesOut >= expected) return QV_SUCCESS;
    // Silence pushes the last frames through the scalers; what it adds is cut off.
    if (const int err = scale(nullptr, std::min<int64_t>(monoIn[0].capacity(), kFrameSize * 2), out, outCount))
        return err;
    // Example: 500 frames expected and 530 made gives an excess of 30; the last 30 frames are cut
    // from the interleaved output and framesOut returns to 500.
    const int64_t excess = std::max<int64_t>(0, framesOut - expected);
    *outCount -= excess * channels;
    framesOut -= excess;
    return QV_SUCCESS;
}

// ---- OutputFifo ---------------------------------------------------------------------

int OutputFifo::push(const int32_t* samples, int64_t count)
{
    if (count <= 0) return QV_SUCCESS;
    // A fully read queue is emptied before appending, so the vector does not grow by samples
    // already popped.
    if (head > 0 && head == static_cast<int64_t>(samples_.size())) clear();
    try {
        samples_.insert(samples_.end(), samples, samples + count);
    } catch (const std::bad_alloc&) {
        return QV_OUT_OF_MEMORY;
    }
    return QV_SUCCESS;
}

int64_t OutputFifo::pop(int32_t* out, int64_t capacity)
{
    const int64_t n = std::min(capacity, size());
    if (n <= 0) return 0;
    std::copy_n(samples_.begin() + head, n, out);
    head += n;
    // Fully read, the queue is emptied; more than half read, the unread rest moves to the front,
    // so after a pop the consumed part is never more than half the vector.
    if (head == static_cast<int64_t>(samples_.size())) {
        clear();
    } else if (head > static_cast<int64_t>(samples_.size()) / 2) {
        samples_.erase(samples_.begin(), samples_.begin() + head); // keeps the capacity
        head = 0;
    }
    return n;
}

// ---- OutputStage --------------------------------------------------------------------

int OutputStage::init(float streamRate, int streamChannels, float referenceRate, int outputChannels)
{
    release();
    // Accepted: equal channel counts, or mono and stereo in either direction (1 to 2 duplicates, 2
    // to 1 downmixes).
    if (streamChannels != outputChannels && !(streamChannels <= 2 && outputChannels <= 2))
        return QV_UNSUPPORTED_FORMAT;
    inChannels = streamChannels;
    outChannels = outputChannels;
    ratio = static_cast<double>(referenceRate) / streamRate;
    // Downmixing comes before and duplication after the resampler, so it works on the smaller
    // channel count: 2 in and 1 out, or 1 in and 2 out, both resample one channel.
    const int resampled = std::min(inChannels, outChannels);
    const int64_t block = kChainBlockFrames * 4; // frames converted per resampler call
    try {
        mapped.assign(static_cast<size_t>(block * resampled), 0);
        // Equal rates need no resampler; `converted` then stays empty and `widened` is sized from
        // `mapped`.
        if (streamRate != referenceRate) {
            if (const int err = resampleStateNew(streamRate, referenceRate, resampled, 1.0, 1.0, 1.0, &resampler))
                return err;
            converted.assign(static_cast<size_t>(resampleOutputBound(resampler, block * resampled)), 0);
        }
        // Twice the larger buffer, so a mono block duplicated to stereo fits.
        widened.assign(std::max(converted.size(), mapped.size()) * 2, 0);
    } catch (const std::bad_alloc&) {
        return QV_OUT_OF_MEMORY;
    }
    return QV_SUCCESS;
}

void OutputStage::release()
{
    resampleStateFree(resampler);
    resampler = nullptr;
}

int OutputStage::emit(const int32_t* samples, int64_t count, OutputFifo* out)
{
    // 16-bit samples, duplicated when a mono stream plays on two channels.
    const int64_t frames = count / std::min(inChannels, outChannels);
    const bool duplicate = outChannels > inChannels;
    for (int64_t i = 0, n = duplicate ? frames : count; i < n; ++i) {
        // Masking keeps the top 16 bits in place: 0x12345678 becomes 0x12340000, and negative
        // values round toward negative infinity.
        const int32_t s = static_cast<int32_t>(static_cast<uint32_t>(samples[i]) & 0xFFFF0000u);
        if (duplicate) widened[static_cast<size_t>(2 * i)] = widened[static_cast<size_t>(2 * i + 1)] = s;
        else widened[static_cast<size_t>(i)] = s;
    }
    return out->push(widened.data(), duplicate ? 2 * frames : count);
}

int OutputStage::run(const int32_t* samples, int64_t count, int monoSource, OutputFifo* out)
{
    const int channels = std::min(inChannels, outChannels);
    const int64_t block = static_cast<int64_t>(mapped.size());
    for (int64_t done = 0; done < count;) {
        // Stereo to mono first, so that the resampler works on one channel.
        const int64_t take = std::min((count - done) / inChannels * channels, block);
        if (take <= 0) break;
        const int32_t* in = samples + done;
        if (inChannels > outChannels) {
            stereoToMonoFrames(in, take, monoSource, mapped.data());
            in = mapped.data();
        }
        // done counts input samples: 5 mono frames taken from stereo input advance it by 10.
        done += take / channels * inChannels;
        if (!resampler) {
            if (const int err = emit(in, take, out)) return err;
            continue;
        }
        // converted is bounded, so the resampler may take only part of the input per call; it is
        // called until all of it is taken.
        for (int64_t used = 0; used < take;) {
            int64_t taken = 0, made = 0;
            if (const int err = resampleProcess(resampler, in + used, take - used, &taken, converted.data(),
                                                static_cast<int64_t>(converted.size()), &made))
                return err;
            if (const int err = emit(converted.data(), made, out)) return err;
            used += taken;
            // A call that neither takes nor makes anything would loop forever, so it ends the
            // block with an error.
            if (taken == 0 && made == 0) return QV_INTERNAL_ERROR;
        }
    }
    return QV_SUCCESS;
}

int OutputStage::flush(OutputFifo* out)
{
    if (!resampler) return QV_SUCCESS;
    // The resampler is emptied one bounded buffer at a time until it makes nothing.
    for (;;) {
        int64_t made = 0;
        if (const int err = resampleFlush(resampler, converted.data(), static_cast<int64_t>(converted.size()), &made))
            return err;
        if (made == 0) return QV_SUCCESS;
        if (const int err = emit(converted.data(), made, out)) return err;
    }
}

int64_t OutputStage::bound(int64_t count) const
{
    const int channels = std::min(inChannels, outChannels);
    const int64_t frames = count / std::max(1, inChannels);
    // Example: stereo in, mono out, no resampler, 1000 samples give 500 frames and a bound of 500;
    // mono in, stereo out gives 1000 frames and 2000.
    const int64_t resampled = resampler ? resampleOutputBound(resampler, frames * channels) / channels : frames;
    return resampled * outChannels;
}
