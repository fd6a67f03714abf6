/*
 * Simulates sound hardware from card descriptions: it numbers the plugged cards serving each
 * direction as devices, refuses formats by the cards' rules and opens capture, playback and mixer
 * objects that share one per-card state. Capture and playback streams have no thread of their own;
 * each call to add, write, service or stop moves the card forward by the frames due from the
 * elapsed clock time, filling or draining the queued buffers through a source or sink. Plugging,
 * unplugging and stalling change atomics in the shared state, so open streams and device numbering
 * see them at their next call. Mixer values live in the card state, guarded by a mutex, and
 * outlast any one mixer object.
 */
#include "platform/virtualSoundSystem.h"

#include "platform/bufferQueue.h"
#include "platform/mixerTable.h"
#include "platform/virtualCardAudio.h"

#include <algorithm>
#include <atomic>

// Shared through shared_ptr by the system, its open streams and mixers, so a stream keeps its card
// alive. The stall window is [stallFrom, stallUntil) in clock milliseconds; both start at 0, an
// empty window. dropped accumulates across every capture stream of the card.
struct VirtualCardState {
    VirtualCardDescription description;
    std::atomic<bool> plugged{true};
    std::atomic<int64_t> stallFrom{0};
    std::atomic<int64_t> stallUntil{0};
    std::atomic<int64_t> dropped{0};

    // The mixer's layout and its values, which persist like a card's settings.
    MixerTable mixer;
    std::mutex mixerLock;
    std::vector<std::vector<int32_t>> mixerValues; // per control id - 1

    bool serves(SoundDirection d) const { return d == kSoundCapture ? description.capture : description.playback; }
    bool stalled(int64_t now) const
    {
        return now >= stallFrom.load(std::memory_order_acquire) &&
               now < stallUntil.load(std::memory_order_acquire);
    }
};

namespace {

// Builds the mixer layout from the description: a speakers destination when the card plays, a
// recording destination when it records, and their controls. Controls are added in order and each
// gets a value vector in that same order; the mixer reads values by control id - 1, so this relies
// on the table's i-th control having id i + 1.
void buildMixer(VirtualCardState& card)
{
    const VirtualMixerDescription& m = card.description.mixer;
    MixerTable& t = card.mixer;
    t.caps.name = card.description.name;
    if (card.description.playback) {
        const int dst = t.addDestination(kMixerDstSpeakers, "Speakers");
        const uint32_t id = t.destinations[dst].info.id;
        if (m.playbackVolume) t.addControl(id, kMixerVolume, "Volume", -1);
        if (m.playbackMute) t.addControl(id, kMixerMute, "Mute", -1);
        const int src = t.addSource(dst, kMixerSrcWaveOut, "Wave");
        t.addControl(t.sources[dst][src].info.id, kMixerVolume, "Wave Volume", -1);
    }
    if (card.description.capture) {
        const int dst = t.addDestination(kMixerDstWaveIn, "Recording Control");
        const uint32_t id = t.destinations[dst].info.id;
        if (m.recordingVolume) t.addControl(id, kMixerVolume, "Recording Volume", -1);
        VirtualMixerDescription::Selector selector = m.selector;
        // kAuto becomes a mux with two or more inputs, otherwise no selector; an explicit mux or
        // multiple with no inputs also adds no selector control.
        if (selector == VirtualMixerDescription::kAuto)
            selector = m.inputs.size() >= 2 ? VirtualMixerDescription::kMux : VirtualMixerDescription::kNone;
        if (selector != VirtualMixerDescription::kNone && !m.inputs.empty()) {
            std::vector<std::string> items;
            for (const auto& in : m.inputs) items.push_back(in.name);
            t.addControl(id, selector == VirtualMixerDescription::kMux ? kMixerMux : kMixerMultiSelect,
                         "Recording Source", -1, 0, items);
        }
        for (const auto& in : m.inputs) {
            const int src = t.addSource(dst, in.component, in.name);
            const uint32_t line = t.sources[dst][src].info.id;
            if (in.volume) t.addControl(line, kMixerVolume, in.name + " Volume", -1);
            if (in.mute) t.addControl(line, kMixerMute, in.name + " Mute", -1);
        }
    }
    for (const auto& c : t.controls) {
        // Values start at zero; a volume's first value is set to 32768, and a mux or multi-select
        // gets 1 in its first value, so the first listed input begins selected.
        std::vector<int32_t> v(MixerTable::valueCount(c), 0);
        if (c.info.kind == kMixerVolume) v[0] = 32768;
        if ((c.info.kind == kMixerMux || c.info.kind == kMixerMultiSelect) && !v.empty()) v[0] = 1;
        card.mixerValues.push_back(v);
    }
}

// A zero or negative field matches anything, so a rule with no fields refuses every format in its
// direction. Example: rate 48000 only refuses 48000 Hz formats of any channels, bits or encoding.
bool ruleMatches(const VirtualFormatRule& r, SoundDirection d, const SoundDeviceFormat& f)
{
    return (r.direction < 0 || r.direction == d) && (!r.rate || r.rate == f.rate) &&
           (!r.channels || r.channels == f.channels) && (!r.bits || r.bits == f.bitsPerSample) &&
           (!r.encoding || r.encoding == f.encoding);
}

// Frames a card of `rate` has handled from time 0 to `ms`.
int64_t framesAt(int64_t ms, int rate) { return ms * rate / 1000; }

// Frames become due from start time by the clock; advance copies them into queued buffers front to
// back and completes each buffer when full. A stream is used on one thread, while the card's
// plugged and stall values may change from others.
class VirtualCaptureStream final : public SoundCaptureStream {
public:
    VirtualCaptureStream(std::shared_ptr<VirtualCardState> card, const SteadyClock& clock,
                         const SoundDeviceFormat& format, std::unique_ptr<VirtualSource> source)
        : card(std::move(card)), clock(clock), format(format), source(std::move(source))
    {
    }
    SoundResult prepare(SoundBuffer* b) override { return queue.prepare(b, format.blockAlign); }
    SoundResult unprepare(SoundBuffer* b) override { return queue.unprepare(b); }
    SoundResult add(SoundBuffer* b) override
    {
        if (closed) return kSoundInvalidHandle;
        // What arrived while no buffer had room is lost before this one joins.
        if (running) advance();
        return queue.push(b);
    }
    SoundResult start() override
    {
        if (closed) return kSoundInvalidHandle;
        // start fails on an unplugged card; delivered restarts at 0 so frame counting is relative
        // to this start.
        if (!card->plugged) return kSoundNoDriver;
        startMs = clock.nowMs();
        delivered = 0;
        running = true;
        // A scheduled stall is placed relative to each start. Example: at_ms 500 and ms 200 with
        // start at 10000 ms stall the card from 10500 to 10700 ms.
        if (card->description.stallAtMs >= 0) {
            card->stallFrom = startMs + card->description.stallAtMs;
            card->stallUntil = startMs + card->description.stallAtMs + card->description.stallMs;
        }
        return kSoundOk;
    }
    SoundResult stop() override
    {
        if (closed) return kSoundInvalidHandle;
        if (running) advance();
        running = false;
        // A partly filled front buffer is handed back with only its filled bytes recorded, so no
        // captured frames stay stuck in it after stopping.
        if (SoundBuffer* b = queue.front(); b && b->streamOffset > 0) {
            b->recorded = b->streamOffset;
            queue.completeFront();
        }
        return kSoundOk;
    }
    SoundResult reset() override
    {
        if (closed) return kSoundInvalidHandle;
        // Unlike stop, nothing due is copied first.
        running = false;
        queue.completeAll(true);
        return kSoundOk;
    }
    SoundResult service() override
    {
        if (closed) return kSoundInvalidHandle;
        if (!card->plugged) return kSoundNoDriver;
        if (running) advance();
        return kSoundOk;
    }
    SoundResult close() override
    {
        if (closed) return kSoundInvalidHandle;
        // Closing is refused while buffers are still queued, so the caller must reset or collect
        // them first; the source is released on success and later calls fail as an invalid handle.
        if (!queue.empty()) return kSoundStillPlaying;
        closed = true;
        source.reset();
        return kSoundOk;
    }

private:
    // While unplugged or stalled nothing is counted, and delivered is not moved, so when the card
    // resumes every frame due since the last pass arrives at once. Example: 48000 Hz, 120 ms since
    // start, delivered 4800 gives 960 frames; with 4-byte frames and a 4096-byte buffer empty, 960
    // fit and the buffer stays open with 3840 bytes filled.
    void advance()
    {
        const int64_t now = clock.nowMs();
        if (!card->plugged || card->stalled(now)) return;
        const int64_t due = framesAt(now - startMs, format.rate);
        int64_t frames = due - delivered;
        delivered = due;
        while (frames > 0) {
            SoundBuffer* b = queue.front();
            // With no buffer left the source still skips the frames, so the next read continues at
            // the right point in its stream, and the loss is counted on the card.
            if (!b) {
                source->skip(frames);
                card->dropped.fetch_add(frames, std::memory_order_relaxed);
                return;
            }
            // Room is in whole frames; prepare is given blockAlign, so lengths are taken to be
            // multiples of it.
            const int64_t room = (b->length - b->streamOffset) / format.blockAlign;
            const int64_t n = std::min(frames, room);
            source->read(b->data + b->streamOffset, n);
            b->streamOffset += static_cast<uint32_t>(n * format.blockAlign);
            frames -= n;
            if (b->streamOffset == b->length) {
                b->recorded = b->length;
                queue.completeFront();
            }
        }
    }

    std::shared_ptr<VirtualCardState> card;
    const SteadyClock& clock;
    SoundDeviceFormat format;
    std::unique_ptr<VirtualSource> source;
    SoundBufferQueue queue;
    int64_t startMs = 0;
    int64_t delivered = 0;
    bool running = false;
    bool closed = false;
};

// The card plays from an anchor: the clock time when the queue last went from empty to busy.
// Frames due since then minus frames already played are written to the sink in order; completed
// buffers leave the queue. A null sink marks a closed stream.
class VirtualPlaybackStream final : public SoundPlaybackStream {
public:
    VirtualPlaybackStream(std::shared_ptr<VirtualCardState> card, const SteadyClock& clock,
                          const SoundDeviceFormat& format, std::unique_ptr<VirtualSink> sink)
        : card(std::move(card)), clock(clock), format(format), sink(std::move(sink))
    {
    }
    ~VirtualPlaybackStream() override
    {
        // Queued buffers are completed and the sink is closed even when the caller never closed
        // the stream; the close result is dropped here.
        queue.completeAll(false);
        if (sink) sink->close();
    }
    SoundResult prepare(SoundBuffer* b) override { return queue.prepare(b, format.blockAlign); }
    SoundResult unprepare(SoundBuffer* b) override { return queue.unprepare(b); }
    SoundResult write(SoundBuffer* b) override
    {
        if (!sink) return kSoundInvalidHandle;
        if (!card->plugged) return kSoundNoDriver;
        // Playing what was due before queuing makes a buffer that just emptied the queue count as
        // idle, so the anchor below restarts at now.
        advance();
        if (queue.empty()) {
            // The card was idle: it starts on this buffer now.
            anchorMs = clock.nowMs();
            anchorFrames = 0;
        }
        return queue.push(b);
    }
    SoundResult reset() override
    {
        if (!sink) return kSoundInvalidHandle;
        queue.completeAll(false);
        return kSoundOk;
    }
    SoundResult service() override
    {
        if (!sink) return kSoundInvalidHandle;
        if (!card->plugged) return kSoundNoDriver;
        // A failed sink write is reported as kSoundError, but the frames still count as played.
        return advance() ? kSoundOk : kSoundError;
    }
    SoundResult close() override
    {
        if (!sink) return kSoundInvalidHandle;
        if (!queue.empty()) return kSoundStillPlaying;
        // The sink is closed and released even when closing fails, so a second close returns
        // kSoundInvalidHandle.
        const bool ok = sink->close();
        sink.reset();
        return ok ? kSoundOk : kSoundError;
    }

private:
    // Plays what the card had time for since the anchor. False when the sink failed.
    bool advance()
    {
        if (!card->plugged || queue.empty()) return true;
        // Example: anchor at 1000 ms, now 1250 ms, 8000 Hz gives 2000 frames due; with
        // anchorFrames 1500, 500 are played now.
        int64_t frames = framesAt(clock.nowMs() - anchorMs, format.rate) - anchorFrames;
        bool ok = true;
        while (frames > 0 && !queue.empty()) {
            SoundBuffer* b = queue.front();
            const int64_t left = (b->length - b->streamOffset) / format.blockAlign;
            const int64_t n = std::min(frames, left);
            // Every buffer chunk is still written and advanced after a failure; ok only remembers
            // that one failed.
            ok = sink->write(b->data + b->streamOffset, n) && ok;
            b->streamOffset += static_cast<uint32_t>(n * format.blockAlign);
            anchorFrames += n;
            frames -= n;
            if (b->streamOffset == b->length) queue.completeFront();
        }
        return ok;
    }

    std::shared_ptr<VirtualCardState> card;
    const SteadyClock& clock;
    SoundDeviceFormat format;
    std::unique_ptr<VirtualSink> sink;
    SoundBufferQueue queue;
    int64_t anchorMs = 0;
    int64_t anchorFrames = 0;
};

// Presence follows the card's plug state, and values come from the card's shared vectors, so two
// mixer objects on one card see each other's changes.
class VirtualMixer final : public TableMixer {
public:
    explicit VirtualMixer(std::shared_ptr<VirtualCardState> card)
        : TableMixer(card->mixer), card(std::move(card))
    {
    }

protected:
    SoundResult present() override { return card->plugged ? kSoundOk : kSoundNoDriver; }
    SoundResult readControl(const MixerTable::Control& c, std::vector<int32_t>* values) override
    {
        std::lock_guard<std::mutex> hold(card->mixerLock);
        *values = card->mixerValues[c.info.id - 1];
        return kSoundOk;
    }
    SoundResult writeControl(const MixerTable::Control& c, const std::vector<int32_t>& values) override
    {
        std::lock_guard<std::mutex> hold(card->mixerLock);
        // The new values replace the old vector as given; their count is not checked here.
        card->mixerValues[c.info.id - 1] = values;
        return kSoundOk;
    }

private:
    std::shared_ptr<VirtualCardState> card;
};

} // namespace

// Each description gets its own state, plugged as the description says, and a mixer layout only
// when it has a mixer; card order stays the file's order.
VirtualSoundSystem::VirtualSoundSystem(std::vector<VirtualCardDescription> descriptions, const SteadyClock& clock)
    : clock_(clock)
{
    for (auto& description : descriptions) {
        auto card = std::make_shared<VirtualCardState>();
        card->description = std::move(description);
        card->plugged = card->description.plugged;
        if (card->description.hasMixer) buildMixer(*card);
        cards.push_back(std::move(card));
    }
}

VirtualSoundSystem::~VirtualSoundSystem() = default;

// Device numbers count only plugged cards serving the direction, so unplugging renumbers later
// devices. Example: capture cards A, B unplugged, C give device 0 = A and 1 = C. The default
// device is the first such card marked default, else the first such card, else null.
std::shared_ptr<VirtualCardState> VirtualSoundSystem::deviceCard(SoundDirection direction,
                                                                 int device) const
{
    if (device == kSoundDefaultDevice) {
        std::shared_ptr<VirtualCardState> first;
        for (const auto& c : cards) {
            if (!c->plugged || !c->serves(direction)) continue;
            if (c->description.isDefault) return c;
            if (!first) first = c;
        }
        return first;
    }
    int n = 0;
    for (const auto& c : cards)
        if (c->plugged && c->serves(direction) && n++ == device) return c;
    return nullptr;
}

int VirtualSoundSystem::deviceCount(SoundDirection direction)
{
    return static_cast<int>(std::count_if(cards.begin(), cards.end(), [direction](const auto& c) {
        return c->plugged && c->serves(direction);
    }));
}

SoundResult VirtualSoundSystem::deviceCaps(SoundDirection direction, int device,
                                           SoundDeviceCaps* caps)
{
    const auto card = deviceCard(direction, device);
    if (!card) return kSoundBadDevice;
    // The default device reports a fixed name and stereo without consulting caps_fail.
    if (device == kSoundDefaultDevice) {
        caps->name = "default";
        caps->goodStereo = true;
        return kSoundOk;
    }
    if (card->description.capsFail) return kSoundError;
    caps->name = card->description.name;
    caps->goodStereo = card->description.goodStereo;
    return kSoundOk;
}

SoundResult VirtualSoundSystem::check(SoundDirection direction, int device,
                                      const SoundDeviceFormat& format, unsigned flags,
                                      std::shared_ptr<VirtualCardState>* card) const
{
    *card = deviceCard(direction, device);
    if (!*card) return kSoundBadDevice;
    if (!soundDeviceFormatValid(format)) return kSoundBadFormat;
    // The default device converts as a mapped open does.
    const bool mapped = (flags & kSoundOpenMapped) || device == kSoundDefaultDevice;
    for (const auto& rule : (*card)->description.refuse)
        if (ruleMatches(rule, direction, format) && (!mapped || rule.mapped)) return kSoundBadFormat;
    return kSoundOk;
}

SoundResult VirtualSoundSystem::queryFormat(SoundDirection direction, int device,
                                            const SoundDeviceFormat& format, unsigned flags)
{
    std::shared_ptr<VirtualCardState> card;
    return check(direction, device, format, flags, &card);
}

SoundResult VirtualSoundSystem::openCapture(int device, const SoundDeviceFormat& format,
                                            unsigned flags,
                                            std::unique_ptr<SoundCaptureStream>* stream)
{
    std::shared_ptr<VirtualCardState> card;
    if (SoundResult r = check(kSoundCapture, device, format, flags, &card); r != kSoundOk) return r;
    SoundResult r = kSoundOk;
    // Sources and sinks are made only after the format passed the card's rules, so a refused
    // format never creates a sink file.
    auto source = makeVirtualSource(card->description, format, &r);
    if (!source) return r;
    *stream = std::make_unique<VirtualCaptureStream>(card, clock_, format, std::move(source));
    return kSoundOk;
}

SoundResult VirtualSoundSystem::openPlayback(int device, const SoundDeviceFormat& format,
                                             unsigned flags,
                                             std::unique_ptr<SoundPlaybackStream>* stream)
{
    std::shared_ptr<VirtualCardState> card;
    if (SoundResult r = check(kSoundPlayback, device, format, flags, &card); r != kSoundOk) return r;
    SoundResult r = kSoundOk;
    auto sink = makeVirtualSink(card->description, format, &r);
    if (!sink) return r;
    *stream = std::make_unique<VirtualPlaybackStream>(card, clock_, format, std::move(sink));
    return kSoundOk;
}

// Mixer numbers are positions in this list of plugged cards with mixers, so they too shift when a
// card is unplugged.
std::vector<std::shared_ptr<VirtualCardState>> VirtualSoundSystem::mixerCards() const
{
    std::vector<std::shared_ptr<VirtualCardState>> list;
    for (const auto& c : cards)
        if (c->plugged && c->description.hasMixer) list.push_back(c);
    return list;
}

int VirtualSoundSystem::mixerCount()
{
    return static_cast<int>(mixerCards().size());
}

SoundResult VirtualSoundSystem::mixerOfDevice(SoundDirection direction, int device, int* mixer)
{
    *mixer = -1;
    const auto card = deviceCard(direction, device);
    // A default device with no card reports no driver rather than a bad device.
    if (!card) return device == kSoundDefaultDevice ? kSoundNoDriver : kSoundBadDevice;
    const auto list = mixerCards();
    const auto it = std::find(list.begin(), list.end(), card);
    if (it == list.end()) return kSoundNoDriver;
    *mixer = static_cast<int>(it - list.begin());
    return kSoundOk;
}

SoundResult VirtualSoundSystem::openMixer(int mixer, std::unique_ptr<SoundMixer>* out)
{
    const auto list = mixerCards();
    if (mixer < 0 || mixer >= static_cast<int>(list.size())) return kSoundBadDevice;
    *out = std::make_unique<VirtualMixer>(list[mixer]);
    return kSoundOk;
}

// Only removable cards unplug. exchange returns the old value, so the result is true only when
// some matching card was plugged before this call.
bool VirtualSoundSystem::unplug(const std::string& name)
{
    bool any = false;
    for (const auto& c : cards)
        if (c->description.name == name && c->description.removable && c->plugged.exchange(false)) any = true;
    return any;
}

// Plugging ignores removable and returns true for any matching name, even one already plugged.
bool VirtualSoundSystem::plug(const std::string& name)
{
    bool any = false;
    for (const auto& c : cards)
        if (c->description.name == name) {
            c->plugged = true;
            any = true;
        }
    return any;
}

// Replaces any stall window, starting now for ms milliseconds; a negative ms is clamped to 0, an
// empty window. The next capture start with a scheduled stall replaces this window again.
bool VirtualSoundSystem::stall(const std::string& name, int64_t ms)
{
    const int64_t now = clock_.nowMs();
    bool any = false;
    for (const auto& c : cards)
        if (c->description.name == name) {
            c->stallUntil = now + std::max<int64_t>(ms, 0);
            c->stallFrom = now;
            any = true;
        }
    return any;
}

// Cards sharing a name have their counts summed.
int64_t VirtualSoundSystem::droppedFrames(const std::string& name) const
{
    int64_t total = 0;
    for (const auto& c : cards)
        if (c->description.name == name) total += c->dropped.load(std::memory_order_relaxed);
    return total;
}
