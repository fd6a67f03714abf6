#pragma once
// The sound system port: what the capture and playback drivers, the mixer classes and
// the device lookup need of the machine's sound cards. Backends live in src/platform
// (ALSA for real cards, virtual cards for tests and demonstrations); the application
// passes one SoundSystem in wherever sound is opened, never through a global.
//
// Device numbers are positions in the current device list of one direction, counted
// from 0; they change when a card is plugged or unplugged, so cards are remembered by
// name. kSoundDefaultDevice stands for the system's default device.
//
// Streams work by polling: nothing runs behind the caller's back. The thread that uses a
// stream calls service() to let the backend move audio between the card and the queued
// buffers; then it looks at each buffer's done flag. No call on a stream starts a
// thread or installs a callback.
//
// Real-time rule: after a stream is opened, prepare/unprepare/add/write/start/stop/
// reset/service never allocate, never take a lock that another thread may hold for
// long, and never block (the PCM is non-blocking). close() may do all of those.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

/// The system's default device of either direction.
inline constexpr int kSoundDefaultDevice = 100000;

/// Results of sound system calls. The numbers are stable (the diagnostic log prints
/// them) and the drivers map them onto library error codes.
enum SoundResult : int {
    kSoundOk = 0,
    kSoundError = 1,          // a failure without a more precise result
    kSoundBadDevice = 2,      // no device of that number (or no mixer of that number)
    kSoundInvalidHandle = 5,  // the stream or mixer was closed
    kSoundNoDriver = 6,       // the card is gone (unplugged) or has no such function
    kSoundNoMemory = 7,
    kSoundNotSupported = 8,   // the call makes no sense for this device or control
    kSoundInvalidParam = 11,  // an argument out of range, an unknown line or control id
    kSoundBadFormat = 32,     // the device refuses the format
    kSoundStillPlaying = 33,  // buffers are still queued
    kSoundUnprepared = 34,    // the buffer was not prepared
};

enum SoundDirection : int {
    kSoundCapture = 0,
    kSoundPlayback = 1,
};

/// Sample encodings of a device format.
enum SoundEncoding : int {
    kSoundEncodingPcm = 1,  // 8-bit unsigned; 16, 24 and 32-bit signed little-endian
    kSoundEncodingALaw = 6, // 8-bit G.711 a-law
    kSoundEncodingULaw = 7, // 8-bit G.711 u-law
};

/// An interleaved sample format as a device sees it.
struct SoundDeviceFormat {
    int encoding = kSoundEncodingPcm; // SoundEncoding
    int channels = 0;
    int rate = 0;           // frames per second
    int bitsPerSample = 0;  // 8, 16, 24 or 32 (the laws: 8)
    int blockAlign = 0;     // bytes per frame: bitsPerSample / 8 x channels
    int bytesPerSecond = 0; // blockAlign x rate
};

/// Fills blockAlign and bytesPerSecond from the other fields.
inline SoundDeviceFormat makeSoundDeviceFormat(int encoding, int channels, int rate,
                                               int bitsPerSample)
{
    SoundDeviceFormat f;
    f.encoding = encoding;
    f.channels = channels;
    f.rate = rate;
    f.bitsPerSample = bitsPerSample;
    f.blockAlign = bitsPerSample / 8 * channels;
    f.bytesPerSecond = f.blockAlign * rate;
    return f;
}

/// True when the fields describe a format a backend can be asked about: a known
/// encoding and width, 1..32 channels, 1..768000 frames per second, and block align and
/// bytes per second that agree with the rest.
inline bool soundDeviceFormatValid(const SoundDeviceFormat& f)
{
    const bool widthOk = f.encoding == kSoundEncodingPcm
                             ? (f.bitsPerSample == 8 || f.bitsPerSample == 16 ||
                                f.bitsPerSample == 24 || f.bitsPerSample == 32)
                             : ((f.encoding == kSoundEncodingALaw ||
                                 f.encoding == kSoundEncodingULaw) &&
                                f.bitsPerSample == 8);
    return widthOk && f.channels >= 1 && f.channels <= 32 && f.rate >= 1 &&
           f.rate <= 768000 && f.blockAlign == f.bitsPerSample / 8 * f.channels &&
           f.bytesPerSecond == f.blockAlign * f.rate;
}

/// What a device list shows of one device.
struct SoundDeviceCaps {
    /// The card's product name as the system reports it: the key by which the
    /// application remembers a device across restarts and replugging.
    std::string name;
    /// Recording: takes 22050 Hz stereo 16-bit. Playback: plays 44100 Hz stereo 16-bit.
    bool goodStereo = false;
};

/// Flags of queryFormat, openCapture and openPlayback.
enum SoundOpenFlags : unsigned {
    kSoundOpenDirect = 0,
    /// Let the system convert a format the device itself refuses (rate, width,
    /// encoding), as the default device always may.
    kSoundOpenMapped = 1,
};

/// Flags of a SoundBuffer.
enum SoundBufferFlags : uint32_t {
    kSoundBufferDone = 1,     // the device has finished with the buffer
    kSoundBufferPrepared = 2, // prepared for the stream; data and length are fixed
    kSoundBufferQueued = 4,   // handed to the stream and not yet done
};

/// One block of audio exchanged with a stream. The driver owns the memory and keeps it
/// alive and unmoved from prepare() to unprepare(). While a buffer is queued the
/// stream owns data, recorded and the private fields; the driver only reads `flags`.
struct SoundBuffer {
    uint8_t* data = nullptr; // block of `length` bytes (a whole number of frames)
    uint32_t length = 0;     // bytes to play, or room for recording
    uint32_t recorded = 0;   // capture: bytes recorded when done
    uintptr_t user = 0;      // free for the driver
    /// SoundBufferFlags. Written by the stream (release), read by the driver (acquire).
    std::atomic<uint32_t> flags{0};

    // Private to the stream that holds the buffer.
    uint32_t streamOffset = 0;         // bytes filled or played so far
    uint64_t streamMark = 0;           // position in the stream where the buffer ends
    SoundBuffer* streamNext = nullptr; // queue link

    bool done() const { return flags.load(std::memory_order_acquire) & kSoundBufferDone; }
    bool prepared() const
    {
        return flags.load(std::memory_order_acquire) & kSoundBufferPrepared;
    }
};

/// A capture stream of one device, opened in the format asked for. Used by one thread
/// at a time (the recording thread); every call returns at once.
class SoundCaptureStream {
public:
    virtual ~SoundCaptureStream() = default;
    /// Marks the buffer prepared (length must be a whole number of frames, > 0).
    virtual SoundResult prepare(SoundBuffer* buffer) = 0;
    /// kSoundStillPlaying while the buffer is queued; clears the prepared flag.
    virtual SoundResult unprepare(SoundBuffer* buffer) = 0;
    /// Queues a prepared buffer for recording: clears done and recorded, sets queued.
    /// Buffers fill in the order they were added. kSoundUnprepared if not prepared.
    virtual SoundResult add(SoundBuffer* buffer) = 0;
    /// Starts recording into the queued buffers (time 0 of the stream).
    virtual SoundResult start() = 0;
    /// Stops recording; the partly filled buffer is returned done, the others stay
    /// queued.
    virtual SoundResult stop() = 0;
    /// Stops recording and returns every queued buffer done with what it holds.
    virtual SoundResult reset() = 0;
    /// Moves what the card recorded since the last call into the queued buffers and
    /// marks each full one done. Samples that find no queued room are lost, as on a
    /// card whose buffers all filled. kSoundNoDriver when the card has gone.
    virtual SoundResult service() = 0;
    /// Closes the device. kSoundStillPlaying while buffers are queued (reset first).
    virtual SoundResult close() = 0;
};

/// A playback stream of one device. Used by one thread at a time (the playback thread);
/// every call returns at once.
class SoundPlaybackStream {
public:
    virtual ~SoundPlaybackStream() = default;
    virtual SoundResult prepare(SoundBuffer* buffer) = 0;
    virtual SoundResult unprepare(SoundBuffer* buffer) = 0;
    /// Queues a prepared buffer of `length` bytes; playing starts with the first one
    /// and continues in queue order. Clears done, sets queued.
    virtual SoundResult write(SoundBuffer* buffer) = 0;
    /// Stops at once and returns every queued buffer done; nothing more is played.
    virtual SoundResult reset() = 0;
    /// Feeds the card and marks done every buffer the card has played.
    /// kSoundNoDriver when the card has gone.
    virtual SoundResult service() = 0;
    /// Closes the device. kSoundStillPlaying while buffers are queued.
    virtual SoundResult close() = 0;
};

// ---- Mixer ---------------------------------------------------------------------

/// Component types of mixer lines. Destinations count from 0, sources from 4096.
enum MixerComponent : uint32_t {
    kMixerDstUndefined = 0,
    kMixerDstDigital = 1,
    kMixerDstLine = 2,
    kMixerDstMonitor = 3,
    kMixerDstSpeakers = 4,
    kMixerDstHeadphones = 5,
    kMixerDstTelephone = 6,
    kMixerDstWaveIn = 7, // the recording destination
    kMixerDstVoiceIn = 8,
    kMixerSrcUndefined = 4096,
    kMixerSrcDigital = 4097,
    kMixerSrcLine = 4098,
    kMixerSrcMicrophone = 4099,
    kMixerSrcSynthesizer = 4100,
    kMixerSrcCompactDisc = 4101,
    kMixerSrcTelephone = 4102,
    kMixerSrcPcSpeaker = 4103,
    kMixerSrcWaveOut = 4104,
    kMixerSrcAuxiliary = 4105,
    kMixerSrcAnalog = 4106,
};

enum MixerControlKind : int {
    kMixerVolume = 1,      // one value 0..65535
    kMixerFader = 2,       // one value 0..65535
    kMixerMute = 3,        // one value 0 or 1 (1 = muted)
    kMixerOnOff = 4,       // one value 0 or 1 (1 = on)
    kMixerMux = 5,         // selector, one value per item, exactly one item 1
    kMixerMultiSelect = 6, // selector, one value per item, any number of items 1
    kMixerPeakMeter = 7,   // one value -32768..32767, read only
};

struct MixerCaps {
    std::string name; // the card's product name (cut to 31 characters by callers that keep 32)
    uint16_t manufacturerId = 0;
    uint16_t productId = 0;
    uint32_t driverVersion = 0;
    uint32_t support = 0;
    int destinations = 0;
};

struct MixerLine {
    uint32_t id = 0;      // unique within the mixer
    int destination = 0;  // index of the destination (the line itself when source < 0)
    int source = -1;      // index among the destination's sources; -1 for a destination
    uint32_t component = kMixerDstUndefined; // MixerComponent
    std::string name;
    int connections = 0;  // destinations: number of source lines
    int controls = 0;     // number of controls on this line
    int channels = 1;
};

struct MixerControl {
    uint32_t id = 0; // unique within the mixer
    MixerControlKind kind = kMixerVolume;
    std::string name;
    int32_t minimum = 0;
    int32_t maximum = 65535;
    int items = 0;   // selectors: the number of items; others 0
};

/// One open mixer (one card). Called from the main thread; may allocate and block
/// briefly. Values of volume controls are scaled to 0..65535 whatever the card uses.
class SoundMixer {
public:
    virtual ~SoundMixer() = default;
    virtual SoundResult caps(MixerCaps* caps) = 0;
    /// Destination line `index` (0 .. caps.destinations - 1).
    virtual SoundResult destination(int index, MixerLine* line) = 0;
    /// Source line `index` of destination `destination`.
    virtual SoundResult source(int destination, int index, MixerLine* line) = 0;
    /// Every control of a line, in a fixed order.
    virtual SoundResult controls(uint32_t lineId, std::vector<MixerControl>* controls) = 0;
    /// Item names of a selector control, in item order.
    virtual SoundResult itemNames(uint32_t controlId, std::vector<std::string>* names) = 0;
    /// Current values: one per item for selectors, else one.
    virtual SoundResult values(uint32_t controlId, std::vector<int32_t>* values) = 0;
    /// Sets the values (same count as values() gives). kSoundInvalidParam for a count
    /// or value out of range, kSoundNotSupported for a read-only control.
    virtual SoundResult setValues(uint32_t controlId, const std::vector<int32_t>& values) = 0;

    /// The first destination of `component`, or kSoundInvalidParam.
    SoundResult destinationOfType(uint32_t component, MixerLine* line)
    {
        MixerCaps c;
        if (SoundResult r = caps(&c); r != kSoundOk) return r;
        for (int i = 0; i < c.destinations; ++i) {
            MixerLine l;
            if (destination(i, &l) == kSoundOk && l.component == component) {
                *line = l;
                return kSoundOk;
            }
        }
        return kSoundInvalidParam;
    }
};

// ---- Clock -----------------------------------------------------------------------

/// A steady millisecond clock. Any thread may read it.
class SteadyClock {
public:
    virtual ~SteadyClock() = default;
    /// Milliseconds since an arbitrary start; never goes back.
    virtual int64_t nowMs() const = 0;
};

/// The machine's monotonic clock.
class SystemSteadyClock final : public SteadyClock {
public:
    int64_t nowMs() const override
    {
        using namespace std::chrono;
        return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
    }
};

/// A clock that moves only when a test steps it.
class SteppedClock final : public SteadyClock {
public:
    explicit SteppedClock(int64_t startMs = 0) : now(startMs) {}
    int64_t nowMs() const override { return now.load(std::memory_order_acquire); }
    /// Moves the clock forward by `ms` (negative steps are ignored).
    void advance(int64_t ms)
    {
        if (ms > 0) now.fetch_add(ms, std::memory_order_acq_rel);
    }

private:
    std::atomic<int64_t> now;
};

// ---- The system ------------------------------------------------------------------

/// The machine's sound cards. Device lists, capabilities, format queries and mixers
/// are asked from the main thread; streams belong to the thread that opened them.
/// Counts and lists are read afresh on every call, so a card plugged in or pulled out
/// shows at the next call.
class SoundSystem {
public:
    virtual ~SoundSystem() = default;

    /// Number of devices of a direction (the default device not counted).
    virtual int deviceCount(SoundDirection direction) = 0;
    /// Name and capabilities of device `device` (0 .. count - 1, or kSoundDefaultDevice).
    /// kSoundBadDevice for a number outside the list; a device whose capabilities
    /// cannot be read answers with another failure.
    virtual SoundResult deviceCaps(SoundDirection direction, int device,
                                   SoundDeviceCaps* caps) = 0;
    /// Whether the device would open in `format` (nothing is opened for long):
    /// kSoundOk, kSoundBadFormat, kSoundBadDevice, kSoundNoDriver, kSoundNoMemory.
    virtual SoundResult queryFormat(SoundDirection direction, int device,
                                    const SoundDeviceFormat& format, unsigned flags) = 0;
    /// Opens device `device` for recording in `format` (queryFormat's results, plus
    /// kSoundError when the device is busy). The stream starts stopped, with no buffers.
    virtual SoundResult openCapture(int device, const SoundDeviceFormat& format, unsigned flags,
                                    std::unique_ptr<SoundCaptureStream>* stream) = 0;
    /// Opens device `device` for playback in `format`.
    virtual SoundResult openPlayback(int device, const SoundDeviceFormat& format,
                                     unsigned flags,
                                     std::unique_ptr<SoundPlaybackStream>* stream) = 0;

    /// Number of mixers (one per card that has one).
    virtual int mixerCount() = 0;
    /// The mixer of a device (kSoundDefaultDevice: of the default device), or
    /// kSoundNoDriver with -1 when none belongs to it.
    virtual SoundResult mixerOfDevice(SoundDirection direction, int device, int* mixer) = 0;
    virtual SoundResult openMixer(int mixer, std::unique_ptr<SoundMixer>* out) = 0;

    /// The clock the streams run on; the playback driver times playback with it.
    virtual const SteadyClock& clock() const = 0;
};
