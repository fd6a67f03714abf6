/*
 * Provides the sources and sinks of a virtual sound card: a source produces the bytes a capture
 * device would deliver, and a sink takes the bytes a playback device would receive. Generated
 * sources compute 32-bit samples in chunks of at most kChunkFrames frames into a scratch buffer,
 * then encode them to the device format with pcmEncode. The WAV sink does the reverse with
 * pcmDecode before writing through the audio-file library. makeVirtualSource and makeVirtualSink
 * pick the variant from the card description, report failure through *result and turn allocation
 * failure into kSoundNoMemory.
 */
#include "platform/virtualCardAudio.h"

#include "audioTranslate/pcmCodec.h"
#include "audioTranslate/sndxioApi.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <numbers>
#include <vector>

namespace {

// This bounds the scratch and cache buffers; longer reads and writes loop over chunks.
constexpr int64_t kChunkFrames = 4096;

SoundFormat libraryFormat(const SoundDeviceFormat& f)
{
    SoundFormat sf{};
    sf.rate = static_cast<float>(f.rate);
    // Bytes per sample: 16 bits gives 2 and 24 gives 3. The two companded encodings keep their own
    // style; other encodings are unsigned at 8 bits and signed otherwise.
    sf.sampleSize = static_cast<int16_t>(f.bitsPerSample / 8);
    sf.channels = f.channels;
    if (f.encoding == kSoundEncodingALaw)
        sf.style = kStyleALaw;
    else if (f.encoding == kSoundEncodingULaw)
        sf.style = kStyleULaw;
    else
        sf.style = f.bitsPerSample == 8 ? kStyleUnsigned : kStyleSigned;
    return sf;
}

// Sources that compute 32-bit samples, then store them as the device would.
class GeneratedSource : public VirtualSource {
public:
    explicit GeneratedSource(const SoundDeviceFormat& format)
        : format(libraryFormat(format)), channels(format.channels),
          scratch(static_cast<size_t>(kChunkFrames * format.channels))
    {
    }
    void read(uint8_t* out, int64_t frames) override
    {
        const int frameBytes = format.sampleSize * channels;
        while (frames > 0) {
            const int64_t n = std::min(frames, kChunkFrames);
            generate(scratch.data(), n);
            // Encodes n frames times channels samples from the 32-bit scratch buffer into device
            // bytes, then advances the output by whole frames.
            pcmEncode(format.sampleSize, format.style, false, scratch.data(), out,
                      static_cast<size_t>(n * channels));
            out += n * frameBytes;
            frames -= n;
        }
    }
    // Only the position moves. The next read continues from the new frame, e.g. skipping 100
    // frames of a tone advances its phase by 100 steps.
    void skip(int64_t frames) override { frame += frames; }

protected:
    /// Fills `frames` frames from `frame` on, and advances `frame`.
    virtual void generate(int32_t* out, int64_t frames) = 0;

    SoundFormat format;
    int channels;
    int64_t frame = 0;

private:
    std::vector<int32_t> scratch;
};

class SilenceSource final : public GeneratedSource {
public:
    using GeneratedSource::GeneratedSource;

protected:
    void generate(int32_t* out, int64_t frames) override
    {
        std::fill(out, out + frames * channels, 0);
        // The frame is advanced even though silence ignores it, keeping to generate()'s contract.
        frame += frames;
    }
};

// A sine of 16-bit resolution, the same in every channel: tests can predict each sample.
class ToneSource final : public GeneratedSource {
public:
    // The step is in radians per frame: 1000 Hz at 48000 Hz gives 2π/48, about 0.1309, so one
    // period spans 48 frames.
    ToneSource(const SoundDeviceFormat& format, double hz, double level)
        : GeneratedSource(format), step(2.0 * std::numbers::pi * hz / format.rate), level(level)
    {
    }

protected:
    void generate(int32_t* out, int64_t frames) override
    {
        for (int64_t i = 0; i < frames; ++i, ++frame) {
            // Phase is computed from the absolute frame rather than accumulated, so rounding never
            // drifts and skip() lands exactly.
            const double phase = step * static_cast<double>(frame);
            // The sample is rounded to 16 bits and then scaled by 65536 into the top of the 32-bit
            // word, so level 1.0 peaks at 32767 × 65536 at any device sample size.
            const auto s = static_cast<int32_t>(std::lround(level * 32767.0 * std::sin(phase)));
            for (int c = 0; c < channels; ++c) *out++ = s * 65536;
        }
    }

private:
    double step;
    double level;
};

// A WAV file in real time: frame f of the stream plays file frame f x fileRate / rate.
class WavSource final : public GeneratedSource {
public:
    // The ratio is file frames per stream frame: a 44100 Hz file on a 48000 Hz stream gives
    // 0.91875.
    WavSource(const SoundDeviceFormat& format, AudioObject* file, bool loop)
        : GeneratedSource(format), file(file), loop(loop),
          fileChannels(AudioObjectGetChannels(file)),
          total(AudioObjectGetFrameCount(file)),
          ratio(static_cast<double>(AudioObjectGetRate(file)) / format.rate),
          cache(static_cast<size_t>(kChunkFrames * fileChannels))
    {
    }
    // The source owns the opened file and frees it here.
    ~WavSource() override { AudioObjectFree(file); }

protected:
    void generate(int32_t* out, int64_t frames) override
    {
        for (int64_t i = 0; i < frames; ++i, ++frame) {
            // Takes the nearest earlier file frame, without interpolation: with ratio 0.91875,
            // stream frame 100 reads file frame 91.
            int64_t at = static_cast<int64_t>(std::floor(static_cast<double>(frame) * ratio));
            // Looping wraps the position; without looping, frames past the end are silent. The
            // total > 0 test avoids taking a modulo by zero.
            if (loop && total > 0) at %= total;
            const int32_t* in = at < total ? fileFrame(at) : nullptr;
            for (int c = 0; c < channels; ++c) *out++ = in ? channelValue(in, c) : 0;
        }
    }

private:
    const int32_t* fileFrame(int64_t at)
    {
        // The cache is refilled only when `at` leaves its window, so reading forward costs one
        // seek and read per chunk.
        if (at < cacheStart || at >= cacheStart + cacheFrames) {
            cacheStart = at;
            cacheFrames = 0;
            int64_t got = 0;
            // The request is capped to the frames left in the file.
            if (AudioObjectSeekFrame(file, at) == QV_SUCCESS &&
                AudioObjectReadSamples(file, cache.data(),
                                       std::min(kChunkFrames, total - at) * fileChannels,
                                       &got) == QV_SUCCESS)
                cacheFrames = got / fileChannels;
            // cacheFrames stays 0, so each later frame retries the seek and read.
            if (cacheFrames == 0) return nullptr; // unreadable from here: silence
        }
        return cache.data() + (at - cacheStart) * fileChannels;
    }

    int32_t channelValue(const int32_t* in, int c) const
    {
        // Equal channel counts pass through. Mono output averages the file channels. Otherwise
        // file channels repeat cyclically, so a stereo file on four channels gives 0,1,0,1 and
        // surplus file channels are dropped.
        if (fileChannels == channels) return in[c];
        if (channels == 1) {
            int64_t sum = 0;
            for (int k = 0; k < fileChannels; ++k) sum += in[k];
            // The sum is 64-bit, so adding full-scale samples cannot overflow; a stereo frame
            // {100, -300} gives -100.
            return static_cast<int32_t>(sum / fileChannels);
        }
        return in[c % fileChannels];
    }

    AudioObject* file;
    bool loop;
    int fileChannels;
    int64_t total;
    double ratio;
    std::vector<int32_t> cache;
    int64_t cacheStart = 0;
    int64_t cacheFrames = 0;
};

class NullSink final : public VirtualSink {
public:
    bool write(const uint8_t*, int64_t) override { return true; }
    bool close() override { return true; }
};

class WavSink final : public VirtualSink {
public:
    WavSink(const SoundDeviceFormat& format, AudioObject* file)
        : format(libraryFormat(format)), file(file),
          scratch(static_cast<size_t>(kChunkFrames * format.channels))
    {
    }
    // The destructor closes, so the file is freed even when close() was never called.
    ~WavSink() override { close(); }
    bool write(const uint8_t* bytes, int64_t frames) override
    {
        // After close() the file is null and every write fails.
        if (!file) return false;
        const int channels = format.channels;
        const int frameBytes = format.sampleSize * channels;
        bool ok = true;
        while (frames > 0) {
            const int64_t n = std::min(frames, kChunkFrames);
            pcmDecode(format.sampleSize, format.style, false, bytes, scratch.data(),
                      static_cast<size_t>(n * channels));
            int64_t written = 0;
            // The write comes before `&& ok`, so every chunk is still written after a failure, and
            // ok stays false once any write has failed.
            ok = AudioObjectWriteSamples(file, scratch.data(), n * channels, &written) ==
                     QV_SUCCESS &&
                 ok;
            bytes += n * frameBytes;
            frames -= n;
        }
        return ok;
    }
    bool close() override
    {
        if (!file) return true;
        const bool ok = AudioObjectFree(file) == QV_SUCCESS;
        // Nulling the file makes a second close(), and the one in the destructor, return true
        // without freeing again.
        file = nullptr;
        return ok;
    }

private:
    SoundFormat format;
    AudioObject* file;
    std::vector<int32_t> scratch;
};

} // namespace

std::unique_ptr<VirtualSource> makeVirtualSource(const VirtualCardDescription& card,
                                                 const SoundDeviceFormat& format,
                                                 SoundResult* result)
{
    *result = kSoundOk;
    try {
        switch (card.source) {
        case VirtualCardDescription::kTone:
            return std::make_unique<ToneSource>(format, card.toneHz, card.toneLevel);
        case VirtualCardDescription::kWav: {
            AudioObject* file = AudioObjectOpen(card.sourceFile.c_str());
            // A WavSource needs at least one channel and a positive rate: it divides by the file's
            // channel count and builds its ratio from the rate.
            if (!file || AudioObjectGetError(file) != QV_SUCCESS || AudioObjectGetChannels(file) < 1 ||
                !(AudioObjectGetRate(file) > 0)) {
                AudioObjectFree(file);
                *result = kSoundError;
                return nullptr;
            }
            // Ownership of the file passes to WavSource, which frees it.
            return std::make_unique<WavSource>(format, file, card.loop);
        }
        // Any other source kind gives silence.
        default: return std::make_unique<SilenceSource>(format);
        }
    } catch (const std::bad_alloc&) {
        *result = kSoundNoMemory;
        return nullptr;
    }
}

std::unique_ptr<VirtualSink> makeVirtualSink(const VirtualCardDescription& card,
                                             const SoundDeviceFormat& format, SoundResult* result)
{
    *result = kSoundOk;
    try {
        // No sink file name means the played bytes are discarded.
        if (card.sinkFile.empty()) return std::make_unique<NullSink>();
        const SoundFormat sf = libraryFormat(format);
        // The file is created in the device's own format, so WavSink decodes with that same
        // format.
        AudioObject* file = AudioObjectCreate(&sf, card.sinkFile.c_str(), kFileTypeWav);
        if (!file || AudioObjectGetError(file) != QV_SUCCESS) {
            AudioObjectFree(file);
            *result = kSoundError;
            return nullptr;
        }
        return std::make_unique<WavSink>(format, file);
    } catch (const std::bad_alloc&) {
        *result = kSoundNoMemory;
        return nullptr;
    }
}
