/*
 * Lists the PCM devices of one direction and maps the caller's device index onto them, opens a PCM
 * non-blocking with interleaved access, and wraps it in a capture or playback stream. Each stream
 * moves data between the PCM and a SoundBufferQueue only when the caller calls service(), write()
 * or stop(); nothing runs on its own. The device list is rebuilt on every lookup: card PCMs first,
 * then configured ones. So an index stays meaningful only while cards and configuration stay the
 * same. Mixer indices are positions in the card list from snd_card_next. A device finds its mixer
 * through the card number stored with it.
 */
#include "platform/alsaSoundSystem.h"

#include "platform/alsaMixer.h"
#include "platform/bufferQueue.h"

#include <alsa/asoundlib.h>

#include <cerrno>
#include <string>
#include <vector>

namespace {

// One entry of the device list: the name shown to the caller, the string handed to snd_pcm_open,
// and the card number that mixerOfDevice turns into a mixer index.
struct AlsaDevice {
    std::string name;
    std::string pcm;
    int card = -1; // -1: not a sound card of its own (configured PCM or "default")
};

// Maps an ALSA return (0 or a negative errno) to a SoundResult. The sign is flipped so the cases
// read as plain errno values. For example, -ENODEV gives kSoundNoDriver, while an unlisted code
// such as -EBUSY falls to kSoundError.
SoundResult resultOf(int err)
{
    switch (-err) {
    case 0: return kSoundOk;
    case ENOENT:
    case ENODEV:
    case ENXIO: return kSoundNoDriver;
    case ENOMEM: return kSoundNoMemory;
    case EINVAL: return kSoundBadFormat;
    default: return kSoundError;
    }
}

// snd_card_next, starting from -1, yields each card number in turn and sets -1 after the last. The
// loop also stops on an error return. A card's position in this vector, not its number, is the
// mixer index.
std::vector<int> listCards()
{
    std::vector<int> cards;
    int card = -1;
    while (snd_card_next(&card) == 0 && card >= 0) cards.push_back(card);
    return cards;
}

snd_pcm_stream_t streamOf(SoundDirection direction)
{
    return direction == kSoundCapture ? SND_PCM_STREAM_CAPTURE : SND_PCM_STREAM_PLAYBACK;
}

// Opens the card's control interface and walks its PCM devices. A device is listed only when
// snd_ctl_pcm_info succeeds for subdevice 0 in the requested stream, so a playback-only device is
// skipped when listing capture. A card whose control cannot be opened or queried adds nothing.
void addCardDevices(int card, SoundDirection direction, std::vector<AlsaDevice>* out)
{
    snd_ctl_t* ctl = nullptr;
    const std::string hw = "hw:" + std::to_string(card);
    if (snd_ctl_open(&ctl, hw.c_str(), 0) < 0) return;
    snd_ctl_card_info_t* info;
    snd_ctl_card_info_alloca(&info);
    if (snd_ctl_card_info(ctl, info) < 0) {
        snd_ctl_close(ctl);
        return;
    }
    const std::string cardName = snd_ctl_card_info_get_name(info);
    const std::string cardId = snd_ctl_card_info_get_id(info);
    snd_pcm_info_t* pcmInfo;
    snd_pcm_info_alloca(&pcmInfo);
    int dev = -1;
    // Only the first device actually listed gets the bare card name. For example, a card "USB
    // Audio" with two capture PCMs gives "USB Audio" and then "USB Audio, " plus the second PCM's
    // name. If device 0 is skipped, the next listed one takes the bare name.
    bool first = true;
    while (snd_ctl_pcm_next_device(ctl, &dev) == 0 && dev >= 0) {
        snd_pcm_info_set_device(pcmInfo, static_cast<unsigned>(dev));
        snd_pcm_info_set_subdevice(pcmInfo, 0);
        snd_pcm_info_set_stream(pcmInfo, streamOf(direction));
        if (snd_ctl_pcm_info(ctl, pcmInfo) < 0) continue;
        AlsaDevice d;
        d.name = first ? cardName : cardName + ", " + snd_pcm_info_get_name(pcmInfo);
        // The card is named by its id rather than its number, and the plughw layer converts rate,
        // width and channels to what the hardware takes.
        d.pcm = "plughw:CARD=" + cardId + ",DEV=" + std::to_string(dev);
        d.card = card;
        out->push_back(d);
        first = false;
    }
    snd_ctl_close(ctl);
}

void addConfiguredDevices(SoundDirection direction, std::vector<AlsaDevice>* out)
{
    // snd_config_update loads or refreshes the global configuration tree. A missing key, or one
    // that is not a compound node, adds no devices.
    if (snd_config_update() < 0 || !snd_config) return;
    snd_config_t* list = nullptr;
    const char* key = direction == kSoundCapture ? "tessark.capture" : "tessark.playback";
    if (snd_config_search(snd_config, key, &list) < 0 ||
        snd_config_get_type(list) != SND_CONFIG_TYPE_COMPOUND)
        return;
    snd_config_iterator_t i, next;
    snd_config_for_each(i, next, list)
    {
        const char* pcm = nullptr;
        // Entries that are not strings, or are empty strings, are skipped.
        if (snd_config_get_string(snd_config_iterator_entry(i), &pcm) < 0 || !pcm || !*pcm)
            continue;
        AlsaDevice d;
        d.pcm = pcm;
        d.name = pcm;
        snd_config_t* hint = nullptr;
        const char* description = nullptr;
        // The PCM's own hint description, when present and non-empty, replaces the PCM name. Only
        // its first line is kept; find returns npos when there is no newline, and substr then
        // keeps the whole string.
        const std::string hintKey = "pcm." + d.pcm + ".hint.description";
        if (snd_config_search(snd_config, hintKey.c_str(), &hint) == 0 &&
            snd_config_get_string(hint, &description) == 0 && description && *description) {
            d.name = description;
            d.name = d.name.substr(0, d.name.find('\n'));
        }
        out->push_back(d);
    }
}

// Because card PCMs come first, a device index is a position in this concatenation. Adding a card
// shifts the indices of every configured PCM.
std::vector<AlsaDevice> listDevices(SoundDirection direction)
{
    std::vector<AlsaDevice> devices;
    for (int card : listCards()) addCardDevices(card, direction, &devices);
    addConfiguredDevices(direction, &devices);
    return devices;
}

// kSoundDefaultDevice needs no enumeration: it is the "default" PCM with card -1. Example: two
// card PCMs plus one configured PCM make three entries, so index 2 is the configured one and index
// 3 fails.
bool findDevice(SoundDirection direction, int device, AlsaDevice* out)
{
    if (device == kSoundDefaultDevice) {
        out->name = "default";
        out->pcm = "default";
        out->card = -1;
        return true;
    }
    if (device < 0) return false;
    std::vector<AlsaDevice> devices = listDevices(direction);
    if (device >= static_cast<int>(devices.size())) return false;
    *out = devices[device];
    return true;
}

// A-law and mu-law take precedence over bitsPerSample. Linear 8-bit is unsigned; 16 and 24 are
// signed little-endian, with 24 packed in three bytes per sample. Any other width is sent as
// 32-bit.
snd_pcm_format_t alsaFormat(const SoundDeviceFormat& f)
{
    if (f.encoding == kSoundEncodingALaw) return SND_PCM_FORMAT_A_LAW;
    if (f.encoding == kSoundEncodingULaw) return SND_PCM_FORMAT_MU_LAW;
    switch (f.bitsPerSample) {
    case 8: return SND_PCM_FORMAT_U8;
    case 16: return SND_PCM_FORMAT_S16_LE;
    case 24: return SND_PCM_FORMAT_S24_3LE;
    default: return SND_PCM_FORMAT_S32_LE;
    }
}

// Opens `pcmName` non-blocking in `format`, with a ring of about `bufferUs`.
SoundResult openPcm(const std::string& pcmName, SoundDirection direction,
                    const SoundDeviceFormat& format, unsigned bufferUs, snd_pcm_t** out)
{
    *out = nullptr;
    // The format is checked before any device is opened, so a bad format never touches the
    // hardware.
    if (!soundDeviceFormatValid(format)) return kSoundBadFormat;
    snd_pcm_t* pcm = nullptr;
    int err = snd_pcm_open(&pcm, pcmName.c_str(), streamOf(direction), SND_PCM_NONBLOCK);
    // EBUSY, a device held by another client, is reported as a plain error. EINVAL from the open
    // itself is reported as ENOENT would be (kSoundNoDriver), since no format has been set yet.
    if (err < 0) return err == -EBUSY ? kSoundError : resultOf(err == -EINVAL ? -ENOENT : err);
    snd_pcm_hw_params_t* hw;
    snd_pcm_hw_params_alloca(&hw);
    // Each setter narrows the hardware configuration space. The chain stops at the first refusal,
    // and any refusal is reported as kSoundBadFormat. The rate must be matched exactly, because
    // dir is 0.
    const bool formatOk =
        snd_pcm_hw_params_any(pcm, hw) >= 0 &&
        snd_pcm_hw_params_set_access(pcm, hw, SND_PCM_ACCESS_RW_INTERLEAVED) >= 0 &&
        snd_pcm_hw_params_set_format(pcm, hw, alsaFormat(format)) >= 0 &&
        snd_pcm_hw_params_set_channels(pcm, hw, static_cast<unsigned>(format.channels)) >= 0 &&
        snd_pcm_hw_params_set_rate(pcm, hw, static_cast<unsigned>(format.rate), 0) >= 0;
    if (!formatOk) {
        snd_pcm_close(pcm);
        return kSoundBadFormat;
    }
    unsigned us = bufferUs;
    int dir = 0;
    // The device rounds the ring to a size it supports and writes it back into `us`. A failure is
    // ignored, leaving the device's own choice.
    snd_pcm_hw_params_set_buffer_time_near(pcm, hw, &us, &dir); // best effort
    // Installs the configuration chosen above; until this succeeds the PCM cannot be prepared.
    if ((err = snd_pcm_hw_params(pcm, hw)) < 0) {
        snd_pcm_close(pcm);
        return resultOf(err);
    }
    if (direction == kSoundPlayback) {
        // Start with the first frame written: the playback driver writes whole
        // buffers, and a short sound must play even when it never fills the ring.
        snd_pcm_sw_params_t* sw;
        snd_pcm_sw_params_alloca(&sw);
        // If the software parameters cannot be read or set, the default start threshold stays in
        // place.
        if (snd_pcm_sw_params_current(pcm, sw) >= 0 &&
            snd_pcm_sw_params_set_start_threshold(pcm, sw, 1) >= 0)
            snd_pcm_sw_params(pcm, sw);
    }
    // Leaves the PCM in the PREPARED state, from which capture start() and the first playback
    // write proceed.
    if ((err = snd_pcm_prepare(pcm)) < 0) {
        snd_pcm_close(pcm);
        return resultOf(err);
    }
    *out = pcm;
    return kSoundOk;
}

// Recording: about two seconds of ring bridge the gaps between the caller's polls.
constexpr unsigned kCaptureRingUs = 2000000;
// Half a second of playback ring. queryFormat also opens with this size.
constexpr unsigned kPlaybackRingUs = 500000;

/// What both directions share: the PCM, its frame size and the caller's buffers in
/// the order they were handed over. Buffers still queued at the end are handed back,
/// as recorded (capture) or not played.
template <class Stream, bool kCapture>
class AlsaStream : public Stream {
public:
    // Takes ownership of `pcm`. It is closed either by close() or by the destructor, never by
    // both, since close() nulls it.
    AlsaStream(snd_pcm_t* pcm, int blockAlign) : pcm(pcm), blockAlign(blockAlign) {}
    ~AlsaStream() override
    {
        // Buffers are handed back before the PCM closes. A capture buffer reports what it holds as
        // `recorded`.
        queue.completeAll(kCapture);
        if (pcm) snd_pcm_close(pcm);
    }
    SoundResult prepare(SoundBuffer* b) override { return queue.prepare(b, blockAlign); }
    SoundResult unprepare(SoundBuffer* b) override { return queue.unprepare(b); }
    // Refuses while any buffer is queued, so the caller must reset or let the queue drain first.
    // After success every method returns kSoundInvalidHandle.
    SoundResult close() override
    {
        if (!pcm) return kSoundInvalidHandle;
        if (!queue.empty()) return kSoundStillPlaying;
        snd_pcm_close(pcm);
        pcm = nullptr;
        return kSoundOk;
    }

protected:
    snd_pcm_t* pcm;
    int blockAlign;
    // Set once a read or write returns -ENODEV, when the device has gone away. From then on,
    // start, service and write return kSoundNoDriver without touching the PCM.
    bool gone = false;
    SoundBufferQueue queue;
};

class AlsaCaptureStream final : public AlsaStream<SoundCaptureStream, true> {
public:
    using AlsaStream::AlsaStream;
    // Only queues the buffer. Data arrives in it through service() after start().
    SoundResult add(SoundBuffer* b) override
    {
        if (!pcm) return kSoundInvalidHandle;
        return queue.push(b);
    }
    SoundResult start() override
    {
        if (!pcm) return kSoundInvalidHandle;
        if (gone) return kSoundNoDriver;
        // A PCM left stopped by an overrun, or otherwise not PREPARED, must be prepared again
        // before snd_pcm_start accepts it.
        if (snd_pcm_state(pcm) != SND_PCM_STATE_PREPARED) snd_pcm_prepare(pcm);
        const int err = snd_pcm_start(pcm);
        running = err >= 0;
        return resultOf(err);
    }
    SoundResult stop() override
    {
        if (!pcm) return kSoundInvalidHandle;
        // Reads what the ring already holds into the queue before it is dropped.
        if (running) service();
        halt();
        // A partly filled front buffer is handed back with what it holds. Empty buffers behind it
        // stay queued for the next start().
        if (SoundBuffer* b = queue.front(); b && b->streamOffset > 0) {
            b->recorded = b->streamOffset;
            queue.completeFront();
        }
        return kSoundOk;
    }
    SoundResult reset() override
    {
        if (!pcm) return kSoundInvalidHandle;
        // Discards the ring and returns every buffer, each with `recorded` set to what it holds.
        halt();
        queue.completeAll(true);
        return kSoundOk;
    }
    SoundResult service() override
    {
        if (!pcm) return kSoundInvalidHandle;
        if (gone) return kSoundNoDriver;
        if (!running) return kSoundOk;
        while (SoundBuffer* b = queue.front()) {
            // Whole frames left in the front buffer. prepare() makes each length a multiple of
            // blockAlign, so the offset stays frame-aligned. Example: length 4096, blockAlign 4,
            // offset 1024 gives (4096 - 1024) / 4 = 768 frames.
            const snd_pcm_uframes_t room = (b->length - b->streamOffset) / blockAlign;
            const snd_pcm_sframes_t got = snd_pcm_readi(pcm, b->data + b->streamOffset, room);
            // On a non-blocking PCM, -EAGAIN means the ring is empty for now. The rest waits for
            // the next poll.
            if (got == -EAGAIN || got == 0) break;
            if (got == -EPIPE || got == -ESTRPIPE) {
                // The ring overflowed between two polls: samples are lost. Hand every
                // buffer back so the driver sees them all full and reports the loss.
                queue.completeAll(true);
                // After an overrun the PCM must be prepared and started again before it captures
                // more.
                snd_pcm_prepare(pcm);
                snd_pcm_start(pcm);
                break;
            }
            if (got < 0) {
                gone = got == -ENODEV;
                return gone ? kSoundNoDriver : kSoundError;
            }
            // Frames times blockAlign gives bytes. The buffer is completed only when it is exactly
            // full, and the loop then moves on to the next queued one.
            b->streamOffset += static_cast<uint32_t>(got) * static_cast<uint32_t>(blockAlign);
            if (b->streamOffset == b->length) {
                b->recorded = b->length;
                queue.completeFront();
            }
        }
        return kSoundOk;
    }

private:
    // snd_pcm_drop discards what the ring holds. prepare leaves the PCM ready for the next
    // start().
    void halt()
    {
        snd_pcm_drop(pcm);
        snd_pcm_prepare(pcm);
        running = false;
    }

    bool running = false;
};

class AlsaPlaybackStream final : public AlsaStream<SoundPlaybackStream, false> {
public:
    using AlsaStream::AlsaStream;
    SoundResult write(SoundBuffer* b) override
    {
        if (!pcm) return kSoundInvalidHandle;
        if (gone) return kSoundNoDriver;
        if (SoundResult r = queue.push(b); r != kSoundOk) return r;
        // The buffer is fed at once, as far as the ring has room. service() feeds the rest.
        return feed();
    }
    SoundResult reset() override
    {
        if (!pcm) return kSoundInvalidHandle;
        // Drops unplayed audio and returns every buffer. framesWritten restarts at 0, so marks set
        // later count from the reset.
        snd_pcm_drop(pcm);
        snd_pcm_prepare(pcm);
        queue.completeAll(false);
        framesWritten = 0;
        return kSoundOk;
    }
    SoundResult service() override
    {
        if (!pcm) return kSoundInvalidHandle;
        if (gone) return kSoundNoDriver;
        if (SoundResult r = feed(); r != kSoundOk) return r;
        // A buffer is done once the card has played its last frame, not when ALSA
        // took it: the end of a playback must not cut the tail still in the ring.
        snd_pcm_sframes_t delay = 0;
        // Frames played is the count handed to ALSA minus the delay (frames still on their way to
        // the speaker). Example: 48000 written with a delay of 12000 gives 36000 played, so a
        // buffer marked 40000 stays queued. When the PCM is not running, or the delay cannot be
        // read, everything written counts as played.
        uint64_t played = framesWritten;
        if (snd_pcm_state(pcm) == SND_PCM_STATE_RUNNING && snd_pcm_delay(pcm, &delay) == 0 &&
            delay > 0)
            played = delay >= static_cast<snd_pcm_sframes_t>(framesWritten)
                         ? 0
                         : framesWritten - static_cast<uint64_t>(delay);
        while (SoundBuffer* b = queue.front()) {
            // Buffers complete strictly in queue order. The first one not yet fully written, or
            // not yet fully played, holds back those behind it.
            if (b->streamOffset < b->length || b->streamMark > played) break;
            queue.completeFront();
        }
        return kSoundOk;
    }
private:
    // Writes as much of the queued data as the ring takes now.
    SoundResult feed()
    {
        // Walks the queue from the front through streamNext. Buffers already fully written skip
        // the inner loop.
        for (SoundBuffer* b = queue.front(); b; b = b->streamNext) {
            while (b->streamOffset < b->length) {
                const snd_pcm_uframes_t frames = (b->length - b->streamOffset) / blockAlign;
                snd_pcm_sframes_t put = snd_pcm_writei(pcm, b->data + b->streamOffset, frames);
                // An underrun leaves the PCM stopped; it is prepared and the write retried once.
                // With the start threshold of 1, the retried write starts playback again.
                if (put == -EPIPE || put == -ESTRPIPE) {
                    // Underrun: everything written so far has been played.
                    snd_pcm_prepare(pcm);
                    put = snd_pcm_writei(pcm, b->data + b->streamOffset, frames);
                }
                // Ring full: stop here, and the next service() or write() carries on from the same
                // offset.
                if (put == -EAGAIN || put == 0) return kSoundOk;
                if (put < 0) {
                    gone = put == -ENODEV;
                    return gone ? kSoundNoDriver : kSoundError;
                }
                b->streamOffset += static_cast<uint32_t>(put) * static_cast<uint32_t>(blockAlign);
                framesWritten += static_cast<uint64_t>(put);
            }
            b->streamMark = framesWritten;
        }
        return kSoundOk;
    }

    // Frames handed to ALSA since the stream was opened or last reset. The played estimate in
    // service() is taken against it.
    uint64_t framesWritten = 0;
};

} // namespace

int AlsaSoundSystem::deviceCount(SoundDirection direction)
{
    // Enumerates the cards and configuration anew on every call.
    return static_cast<int>(listDevices(direction).size());
}

SoundResult AlsaSoundSystem::deviceCaps(SoundDirection direction, int device,
                                        SoundDeviceCaps* caps)
{
    AlsaDevice d;
    if (!findDevice(direction, device, &d)) return kSoundBadDevice;
    caps->name = d.name;
    // Cards are opened through the plug layer, which converts any rate and width.
    caps->goodStereo = true;
    return kSoundOk;
}

SoundResult AlsaSoundSystem::queryFormat(SoundDirection direction, int device,
                                         const SoundDeviceFormat& format, unsigned)
{
    AlsaDevice d;
    if (!findDevice(direction, device, &d)) return kSoundBadDevice;
    snd_pcm_t* pcm = nullptr;
    // Tests a format by opening the device with the full setup and closing it again. A device held
    // elsewhere therefore reports kSoundError rather than a format verdict.
    const SoundResult r = openPcm(d.pcm, direction, format, kPlaybackRingUs, &pcm);
    if (pcm) snd_pcm_close(pcm);
    return r;
}

SoundResult AlsaSoundSystem::openCapture(int device, const SoundDeviceFormat& format, unsigned,
                                         std::unique_ptr<SoundCaptureStream>* stream)
{
    AlsaDevice d;
    if (!findDevice(kSoundCapture, device, &d)) return kSoundBadDevice;
    snd_pcm_t* pcm = nullptr;
    const SoundResult r = openPcm(d.pcm, kSoundCapture, format, kCaptureRingUs, &pcm);
    if (r != kSoundOk) return r;
    *stream = std::make_unique<AlsaCaptureStream>(pcm, format.blockAlign);
    return kSoundOk;
}

SoundResult AlsaSoundSystem::openPlayback(int device, const SoundDeviceFormat& format, unsigned,
                                          std::unique_ptr<SoundPlaybackStream>* stream)
{
    AlsaDevice d;
    if (!findDevice(kSoundPlayback, device, &d)) return kSoundBadDevice;
    snd_pcm_t* pcm = nullptr;
    const SoundResult r = openPcm(d.pcm, kSoundPlayback, format, kPlaybackRingUs, &pcm);
    if (r != kSoundOk) return r;
    *stream = std::make_unique<AlsaPlaybackStream>(pcm, format.blockAlign);
    return kSoundOk;
}

int AlsaSoundSystem::mixerCount()
{
    return static_cast<int>(listCards().size());
}

// Turns a device into the position of its card in listCards(). Example: with cards 0 and 2
// present, a device on card 2 gets mixer 1. Configured PCMs carry card -1, so they have no mixer.
SoundResult AlsaSoundSystem::mixerOfDevice(SoundDirection direction, int device, int* mixer)
{
    *mixer = -1;
    int card = -1;
    if (device == kSoundDefaultDevice) {
        // The default PCM may route to a card or to a sound server; ask it.
        snd_pcm_t* pcm = nullptr;
        if (snd_pcm_open(&pcm, "default", streamOf(direction), SND_PCM_NONBLOCK) < 0)
            return kSoundNoDriver;
        snd_pcm_info_t* info;
        snd_pcm_info_alloca(&info);
        // snd_pcm_info_get_card gives a negative value when the default PCM is not backed by a
        // card (a sound server, for instance), and that ends in kSoundNoDriver.
        if (snd_pcm_info(pcm, info) == 0) card = snd_pcm_info_get_card(info);
        snd_pcm_close(pcm);
    } else {
        AlsaDevice d;
        if (!findDevice(direction, device, &d)) return kSoundBadDevice;
        card = d.card;
    }
    if (card < 0) return kSoundNoDriver;
    const std::vector<int> cards = listCards();
    for (size_t i = 0; i < cards.size(); ++i)
        if (cards[i] == card) {
            *mixer = static_cast<int>(i);
            return kSoundOk;
        }
    return kSoundNoDriver;
}

SoundResult AlsaSoundSystem::openMixer(int mixer, std::unique_ptr<SoundMixer>* out)
{
    const std::vector<int> cards = listCards();
    // The mixer index is a position in the card list, not a card number.
    if (mixer < 0 || mixer >= static_cast<int>(cards.size())) return kSoundBadDevice;
    return openAlsaCardMixer(cards[mixer], out);
}
