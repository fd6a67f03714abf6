// The MP3 encoder over libmp3lame. The handle collects the input description, the
// configuration and the output format; the LAME encoder is set up from them at the
// first frame, after which they are fixed.

#include "audioTranslate/mp3Encoder.h"

#include <lame/lame.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <new>

namespace {

// mp3EncOpen accepts only these input rates; rates from 32000 up pick the MPEG-1 bit rate table in
// fillFormats.
constexpr int kAcceptedRates[] = {8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000};
// Bit rates (kbit/s) of the Layer III tables.
constexpr int kMpeg1Rates[] = {32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};
// Both tables hold 14 entries, and fillFormats walks either one with the MPEG-1 table's count.
constexpr int kMpeg2Rates[] = {8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160};
// Bounds the sample frames taken per encode call and sizes the copy buffer for two channels.
constexpr int kMaxFrameSamples = 1152; // per channel, MPEG-1; MPEG-2 and 2.5 frames hold 576

} // namespace

// Input, configuration and chosen format stay changeable until begin creates the LAME encoder at
// the first encode call.
struct Mp3EncoderContext {
    int rate = 0;
    int channels = 0;
    Mp3EncConfig config{0, 0, 0};
    Mp3EncFormat format{0, 0, 0}; // bit rate 0: none chosen
    Mp3EncFormatList formats{};
    lame_global_flags* lame = nullptr;
    bool failed = false;
    bool ended = false;
    // Interleaved copy of one call's input; for mono the same buffer is passed as both left and
    // right.
    short pcm[2 * kMaxFrameSamples];
};

namespace {

// Lists every table bit rate at the input rate and channel count, then, for stereo input with
// downmix allowed, the same bit rates again in mono: 44100 Hz stereo with downmix gives 28
// entries.
void fillFormats(Mp3EncoderContext* h)
{
    const bool mpeg1 = h->rate >= 32000;
    const int* rates = mpeg1 ? kMpeg1Rates : kMpeg2Rates;
    const int n = static_cast<int>(std::size(kMpeg1Rates));
    h->formats.count = 0;
    const auto add = [h, rates, n](int channels) {
        for (int i = 0; i < n; ++i) h->formats.entries[h->formats.count++] = {h->rate, channels, rates[i] * 1000};
    };
    add(h->channels);
    if (h->channels == 2 && h->config.allowDownmix) add(1);
}

// failed is set before any setup step, so an early return leaves it set and later calls return
// false without retrying; a second call after success returns true at once.
bool begin(Mp3EncoderContext* h)
{
    if (h->lame || h->failed) return !h->failed;
    h->failed = true;
    lame_global_flags* l = lame_init();
    if (!l) return false;
    h->lame = l;
    // Without a chosen format the output keeps the input's channel count.
    const int outChannels = h->format.bitRate > 0 ? h->format.channels : h->channels;
    lame_set_in_samplerate(l, h->rate);
    lame_set_num_channels(l, h->channels);
    lame_set_out_samplerate(l, h->rate); // the listed formats keep the input rate
    lame_set_write_id3tag_automatic(l, 0);
    if (outChannels == 1) lame_set_mode(l, MONO); // a stereo input is mixed down
    else lame_set_mode(l, h->config.allowIntensity ? JOINT_STEREO : STEREO);
    if (h->config.vbrQuality > 0) {
        lame_set_VBR(l, vbr_default);
        // Quality 20..100 maps to LAME's 0..10 scale inverted: 100 gives 0, 20 gives 8.
        lame_set_VBR_quality(l, static_cast<float>(100 - h->config.vbrQuality) / 10.0f);
        lame_set_bWriteVbrTag(l, 1);
    } else {
        lame_set_VBR(l, vbr_off);
        // A constant-rate encoder with no chosen format keeps LAME's default bit rate.
        if (h->format.bitRate > 0) lame_set_brate(l, h->format.bitRate / 1000);
        lame_set_bWriteVbrTag(l, 0);
    }
    if (lame_init_params(l) < 0) return false;
    h->failed = false;
    return true;
}

} // namespace

bool mp3EncRateAccepted(int rate)
{
    return std::find(std::begin(kAcceptedRates), std::end(kAcceptedRates), rate) != std::end(kAcceptedRates);
}

Mp3EncoderContext* mp3EncOpen(int rate, int channels, int /*reserved*/)
{
    if (!mp3EncRateAccepted(rate) || (channels != 1 && channels != 2)) return nullptr;
    auto* h = new (std::nothrow) Mp3EncoderContext;
    if (!h) return nullptr;
    h->rate = rate;
    h->channels = channels;
    fillFormats(h);
    return h;
}

Mp3EncConfig* mp3EncGetConfiguration(Mp3EncoderContext* handle) { return handle ? &handle->config : nullptr; }

int mp3EncSetConfiguration(Mp3EncoderContext* handle, const Mp3EncConfig* config)
{
    // Configuration is refused once encoding has begun; vbrQuality 0 means constant rate,
    // otherwise it must lie in 20..100.
    if (!handle || !config || handle->lame) return 0;
    const int q = config->vbrQuality;
    if (q != 0 && (q < 20 || q > 100)) return 0;
    handle->config = *config;
    fillFormats(handle);
    // A chosen format the new configuration no longer offers is dropped.
    if (handle->format.bitRate > 0 && handle->format.channels != handle->channels && !config->allowDownmix)
        handle->format = {0, 0, 0};
    return 1;
}

const Mp3EncFormatList* mp3EncGetOutputFormats(Mp3EncoderContext* handle)
{
    return handle ? &handle->formats : nullptr;
}

// The format must match a listed entry in rate, channels and bit rate exactly; returns 1 when set,
// 0 otherwise.
int mp3EncSetOutputFormat(Mp3EncoderContext* handle, const Mp3EncFormat* format)
{
    if (!handle || !format || handle->lame) return 0;
    for (int i = 0; i < handle->formats.count; ++i) {
        const Mp3EncFormat& e = handle->formats.entries[i];
        if (e.sampleRate == format->sampleRate && e.channels == format->channels && e.bitRate == format->bitRate) {
            handle->format = e;
            return 1;
        }
    }
    return 0;
}

// Zero input bytes flush the encoder once; later empty calls return 0 and input after the flush
// returns -1. At most 1152 frames are taken: 5000 stereo bytes give 1250 frames, so 4608 bytes are
// consumed and the rest must be passed again.
int mp3EncEncodeFrame(Mp3EncoderContext* handle, const int16_t* pcm, int inputBytes, int* consumed,
                      uint8_t* output, int outputCapacity)
{
    if (consumed) *consumed = 0;
    if (!handle || !output || outputCapacity <= 0 || inputBytes < 0 || (inputBytes > 0 && !pcm)) return -1;
    if (!begin(handle)) return -1;
    if (inputBytes == 0) {
        if (handle->ended) return 0;
        handle->ended = true;
        return lame_encode_flush(handle->lame, output, outputCapacity);
    }
    if (handle->ended) return -1;
    const int frameBytes = 2 * handle->channels;
    const int frames = std::min(inputBytes / frameBytes, kMaxFrameSamples);
    // Input shorter than one sample frame, such as 3 stereo bytes, is reported as consumed and
    // produces no output.
    if (frames == 0) {
        if (consumed) *consumed = inputBytes;
        return 0;
    }
    std::memcpy(handle->pcm, pcm, static_cast<size_t>(frames * frameBytes));
    const int made = handle->channels == 2
                         ? lame_encode_buffer_interleaved(handle->lame, handle->pcm, frames, output, outputCapacity)
                         : lame_encode_buffer(handle->lame, handle->pcm, handle->pcm, frames, output, outputCapacity);
    // A negative LAME result is passed through with consumed left at 0.
    if (made < 0) return made;
    if (consumed) *consumed = frames * frameBytes;
    return made;
}

int mp3EncGetVbrHeader(Mp3EncoderContext* handle, uint8_t* buffer, int capacity)
{
    if (!handle || !buffer || capacity < 0) return -1;
    // The VBR header exists only after the flush of a variable-rate encode; otherwise 0, and -1
    // when LAME needs more than capacity bytes.
    if (!handle->lame || !handle->ended || handle->config.vbrQuality == 0) return 0;
    const size_t size = lame_get_lametag_frame(handle->lame, buffer, static_cast<size_t>(capacity));
    return size > static_cast<size_t>(capacity) ? -1 : static_cast<int>(size);
}

void mp3EncClose(Mp3EncoderContext* handle)
{
    if (!handle) return;
    if (handle->lame) lame_close(handle->lame);
    delete handle;
}
