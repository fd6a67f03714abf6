// MP3 decoding through libmpg123, reading the caller's FILE* through mpg123's
// replaceable reader. The reader sees only a window of the file ([start, end)), so an
// MP3 inside a WAV "data" chunk decodes exactly like a plain MP3 file.

#include "audioTranslate/mp3Decoder.h"

#include "audioTranslate/audioErrors.h"

#include <mpg123.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <sys/types.h>

namespace {

constexpr size_t kProbeWindow = 8192;
constexpr int kMaxId3Tags = 4; // tags stacked at the start of a file
constexpr double kMaxBitRate = 640000;

// ---- Frame headers, for the probe -------------------------------------------------

struct FrameHeader {
    int version;     // 0 MPEG 2.5, 2 MPEG 2, 3 MPEG 1
    int rateIndex;
    bool mono;
    size_t length;   // bytes, header included
};

/// Parses a Layer III frame header; false for anything else (other layers, free
/// format, reserved values).
bool parseFrameHeader(const uint8_t* b, FrameHeader* header)
{
    static constexpr int kBitRatesV1[16] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0};
    static constexpr int kBitRatesV2[16] = {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0};
    static constexpr int kRatesV1[3] = {44100, 48000, 32000};

    if (b[0] != 0xFF || (b[1] & 0xE0) != 0xE0) return false;
    const int version = (b[1] >> 3) & 3;
    const int layer = (b[1] >> 1) & 3;
    const int bitRateIndex = b[2] >> 4;
    const int rateIndex = (b[2] >> 2) & 3;
    if (version == 1 || layer != 1 || rateIndex == 3 || (b[3] & 3) == 2) return false;
    const int kbps = (version == 3 ? kBitRatesV1 : kBitRatesV2)[bitRateIndex];
    if (kbps == 0) return false;
    const int rate = kRatesV1[rateIndex] >> (version == 3 ? 0 : (version == 2 ? 1 : 2));
    const int padding = (b[2] >> 1) & 1;
    header->version = version;
    header->rateIndex = rateIndex;
    header->mono = (b[3] >> 6) == 3;
    header->length = static_cast<size_t>((version == 3 ? 144000 : 72000) * kbps / rate + padding);
    return true;
}

/// True when a chain of consistent frames starts at `at`: three headers, or two when
/// the third lies past the window (or the window ends the stream exactly there).
bool frameChainAt(const uint8_t* window, size_t size, size_t at, bool windowIsWholeStream)
{
    FrameHeader first;
    if (at + 4 > size || !parseFrameHeader(window + at, &first)) return false;
    size_t position = at;
    FrameHeader current = first;
    for (int found = 1;; ++found) {
        position += current.length;
        if (found >= 3) return true;
        if (position + 4 > size) {
            // The next header is cut by the window (it holds two frames already), or
            // the stream ends exactly after the last frame.
            return found >= 2 && (!windowIsWholeStream || position == size);
        }
        if (found >= 2 && std::memcmp(window + position, "TAG", 3) == 0) return true; // ID3v1 follows
        if (!parseFrameHeader(window + position, &current)) return false;
        if (current.version != first.version || current.rateIndex != first.rateIndex || current.mono != first.mono)
            return false;
    }
}

/// Size of an ID3v2 tag starting at `b` (header and footer included), or 0 when the
/// bytes are not one.
int64_t id3v2Size(const uint8_t* b, size_t available)
{
    if (available < 10 || std::memcmp(b, "ID3", 3) != 0 || b[3] == 0xFF || b[4] == 0xFF) return 0;
    if ((b[6] | b[7] | b[8] | b[9]) & 0x80) return 0; // sizes are 7 bits per byte
    const int64_t body = (int64_t{b[6]} << 21) | (b[7] << 14) | (b[8] << 7) | b[9];
    const bool footer = (b[5] & 0x10) != 0;
    return 10 + body + (footer ? 10 : 0);
}

// ---- The reader window over the caller's stream ----------------------------------

struct StreamWindow {
    std::FILE* stream = nullptr;
    int64_t start = 0;
    int64_t end = 0;      // absolute offset one past the last byte
    int64_t position = 0; // absolute offset of the next byte to read
    bool failed = false;
};

mpg123_ssize_t windowRead(void* handle, void* buffer, size_t bytes)
{
    auto* w = static_cast<StreamWindow*>(handle);
    const int64_t left = std::max<int64_t>(0, w->end - w->position);
    const size_t want = static_cast<size_t>(std::min<int64_t>(left, static_cast<int64_t>(bytes)));
    if (want == 0) return 0;
    const size_t got = std::fread(buffer, 1, want, w->stream);
    if (got < want && std::ferror(w->stream)) {
        w->failed = true;
        return -1;
    }
    w->position += static_cast<int64_t>(got);
    return static_cast<mpg123_ssize_t>(got);
}

off_t windowSeek(void* handle, off_t offset, int whence)
{
    auto* w = static_cast<StreamWindow*>(handle);
    int64_t target = offset;
    if (whence == SEEK_CUR) target += w->position - w->start;
    else if (whence == SEEK_END) target += w->end - w->start;
    else if (whence != SEEK_SET) return -1;
    if (target < 0 || target > w->end - w->start) return -1;
    if (fseeko(w->stream, static_cast<off_t>(w->start + target), SEEK_SET) != 0) return -1;
    w->position = w->start + target;
    return static_cast<off_t>(target);
}

int64_t fileLength(std::FILE* stream)
{
    const off_t here = ftello(stream);
    if (here < 0 || fseeko(stream, 0, SEEK_END) != 0) return -1;
    const off_t length = ftello(stream);
    if (fseeko(stream, here, SEEK_SET) != 0) return -1;
    return length;
}

int errorFor(int mpgError)
{
    return mpgError == MPG123_OUT_OF_MEM ? QV_OUT_OF_MEMORY : QV_COMPRESSED_READ_ERROR;
}

} // namespace

struct Mp3DecoderContext {
    mpg123_handle* handle = nullptr;
    StreamWindow window;
    bool open = false;
    Mp3StreamInfo info{};
    // The frame being delivered: decoder-owned memory, valid until the next decode.
    const int16_t* pending = nullptr;
    size_t pendingCount = 0;
    size_t pendingOffset = 0;
    bool ended = false;
    int failure = 0; // a decoder error held back while samples were still delivered
};

int mp3DecoderProbe(std::FILE* stream, int64_t offset)
{
    if (!stream || offset < 0) return QV_FILE_ERROR;
    const off_t saved = ftello(stream);
    const int64_t length = fileLength(stream);
    if (saved < 0 || length < 0) return QV_FILE_ERROR;

    uint8_t window[kProbeWindow];
    int64_t at = offset;
    int result = QV_UNSUPPORTED_FORMAT;
    for (int tag = 0; tag <= kMaxId3Tags; ++tag) {
        if (at >= length || fseeko(stream, static_cast<off_t>(at), SEEK_SET) != 0) break;
        const size_t size = std::fread(window, 1, sizeof window, stream);
        if (size < sizeof window && std::ferror(stream)) {
            result = QV_FILE_ERROR;
            break;
        }
        const int64_t tagSize = id3v2Size(window, size);
        if (tagSize > 0) {
            at += tagSize; // past the end of the file: nothing left to probe
            continue;
        }
        const bool wholeStream = at + static_cast<int64_t>(size) == length;
        for (size_t i = 0; i + 4 <= size; ++i) {
            if (window[i] == 0xFF && frameChainAt(window, size, i, wholeStream)) {
                result = QV_SUCCESS;
                break;
            }
        }
        break;
    }
    std::clearerr(stream);
    if (fseeko(stream, saved, SEEK_SET) != 0) return QV_FILE_ERROR;
    return result;
}

int mp3DecoderCreate(Mp3DecoderContext** context)
{
    *context = nullptr;
    auto* c = new (std::nothrow) Mp3DecoderContext;
    if (!c) return QV_OUT_OF_MEMORY;
    int err = MPG123_OK;
    c->handle = mpg123_new(nullptr, &err);
    if (!c->handle) {
        delete c;
        return errorFor(err);
    }
    // Quiet on damaged data; ID3v2 contents are not needed; stitched streams of another
    // format end the stream instead of changing the format under the reader; junk
    // between or after frames (a trailer appended to the file) is skipped to the end.
    mpg123_param(c->handle, MPG123_ADD_FLAGS, MPG123_QUIET | MPG123_SKIP_ID3V2 | MPG123_NO_FRANKENSTEIN, 0.0);
    mpg123_param(c->handle, MPG123_RESYNC_LIMIT, -1, 0.0);
    if (mpg123_replace_reader_handle(c->handle, windowRead, windowSeek, nullptr) != MPG123_OK) {
        mp3DecoderFree(c);
        return QV_COMPRESSED_READ_ERROR;
    }
    *context = c;
    return QV_SUCCESS;
}

namespace {

void resetDelivery(Mp3DecoderContext* c)
{
    c->pending = nullptr;
    c->pendingCount = c->pendingOffset = 0;
    c->ended = false;
    c->failure = 0;
}

/// Average bit rate over the audio frames: their bytes over their duration.
int32_t averageBitRate(Mp3DecoderContext* c, int64_t mpegFrames)
{
    off_t* offsets = nullptr;
    off_t step = 0;
    size_t fill = 0;
    const int spf = mpg123_spf(c->handle);
    if (mpg123_index(c->handle, &offsets, &step, &fill) != MPG123_OK || fill == 0 || spf <= 0 || mpegFrames <= 0)
        return 0;
    // An ID3v1 tag at the end is not audio. The decoder's read position is put back.
    int64_t audioEnd = c->window.end - c->window.start;
    const int64_t decoderAt = c->window.position - c->window.start;
    uint8_t tag[3];
    if (audioEnd >= 128 && windowSeek(&c->window, static_cast<off_t>(audioEnd - 128), SEEK_SET) >= 0 &&
        windowRead(&c->window, tag, 3) == 3 && std::memcmp(tag, "TAG", 3) == 0)
        audioEnd -= 128;
    if (windowSeek(&c->window, static_cast<off_t>(decoderAt), SEEK_SET) < 0) return 0;
    const double seconds = static_cast<double>(mpegFrames) * spf / c->info.rate;
    const double average = static_cast<double>(audioEnd - offsets[0]) * 8.0 / seconds;
    // Beyond any Layer III rate the bytes are mostly not audio (junk after a few
    // frames); the caller keeps the frame's own rate then.
    return average > 0 && average <= kMaxBitRate ? static_cast<int32_t>(average + 0.5) : 0;
}

/// Opens the decoder on the window and learns the stream's facts. On failure the
/// handle may be left open; the caller closes it.
int attach(Mp3DecoderContext* c, std::FILE* stream, int64_t offset, int64_t end)
{
    const int64_t length = fileLength(stream);
    if (length < 0) return QV_FILE_ERROR;
    if (end < 0 || end > length) end = length;
    if (offset > end) return QV_UNSUPPORTED_FORMAT;
    // The decoder would hunt through any bytes for something frame-like; only streams
    // the probe accepts are opened.
    const int probe = mp3DecoderProbe(stream, offset);
    if (probe) return probe;
    c->window = StreamWindow{stream, offset, end, offset, false};
    if (fseeko(stream, static_cast<off_t>(offset), SEEK_SET) != 0) return QV_FILE_ERROR;

    // Any rate, either channel count, always 16-bit signed output.
    mpg123_format_none(c->handle);
    const long* rates = nullptr;
    size_t rateCount = 0;
    mpg123_rates(&rates, &rateCount);
    for (size_t i = 0; i < rateCount; ++i)
        mpg123_format(c->handle, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);

    if (mpg123_open_handle(c->handle, &c->window) != MPG123_OK) return QV_COMPRESSED_READ_ERROR;
    c->open = true;
    long rate = 0;
    int channels = 0;
    int encoding = 0;
    const int formatResult = mpg123_getformat(c->handle, &rate, &channels, &encoding);
    if (c->window.failed) return QV_FILE_ERROR;
    if (formatResult != MPG123_OK || rate <= 0 || channels < 1 || channels > 2) return QV_UNSUPPORTED_FORMAT;
    // Keep that format for the whole stream.
    mpg123_format_none(c->handle);
    mpg123_format(c->handle, rate, channels, MPG123_ENC_SIGNED_16);

    if (mpg123_scan(c->handle) != MPG123_OK) return c->window.failed ? QV_FILE_ERROR : QV_COMPRESSED_READ_ERROR;
    const off_t frames = mpg123_length(c->handle);
    const off_t mpegFrames = mpg123_framelength(c->handle);
    if (frames < 0 || mpegFrames < 0) return QV_COMPRESSED_READ_ERROR;

    mpg123_frameinfo2 frameInfo{};
    mpg123_info(c->handle, &frameInfo);
    c->info.channels = channels;
    c->info.rate = static_cast<int32_t>(rate);
    c->info.frames = frames;
    c->info.mpegFrames = mpegFrames;
    c->info.bitRate = frameInfo.bitrate * 1000;
    if (frameInfo.vbr != MPG123_CBR) {
        const int32_t average = averageBitRate(c, mpegFrames);
        if (average > 0) c->info.bitRate = average;
    }
    return mpg123_seek(c->handle, 0, SEEK_SET) < 0 ? QV_FILE_ERROR : QV_SUCCESS;
}

} // namespace

int mp3DecoderOpen(Mp3DecoderContext* c, std::FILE* stream, int64_t offset, int64_t end, Mp3StreamInfo* info)
{
    if (!c || !stream || offset < 0) return QV_CALLER_ERROR;
    if (c->open) mpg123_close(c->handle);
    c->open = false;
    resetDelivery(c);
    c->info = Mp3StreamInfo{};
    const int err = attach(c, stream, offset, end);
    if (err) {
        if (c->open) mpg123_close(c->handle);
        c->open = false;
        return err;
    }
    if (info) *info = c->info;
    return QV_SUCCESS;
}

int mp3DecoderRead(Mp3DecoderContext* c, int16_t* destination, int64_t count, int64_t* delivered)
{
    *delivered = 0;
    if (!c || !c->open) return QV_CALLER_ERROR;
    if (count <= 0) return QV_SUCCESS;
    // Someone else may have moved the shared stream since the decoder last read it.
    if (ftello(c->window.stream) != c->window.position &&
        fseeko(c->window.stream, static_cast<off_t>(c->window.position), SEEK_SET) != 0)
        return QV_FILE_ERROR;

    int64_t done = 0;
    while (done < count) {
        if (c->pendingOffset < c->pendingCount) {
            const size_t take = static_cast<size_t>(
                std::min<int64_t>(count - done, static_cast<int64_t>(c->pendingCount - c->pendingOffset)));
            std::memcpy(destination + done, c->pending + c->pendingOffset, take * sizeof(int16_t));
            c->pendingOffset += take;
            done += static_cast<int64_t>(take);
            continue;
        }
        if (c->ended || c->failure) break;
        off_t frameNumber = 0;
        unsigned char* audio = nullptr;
        size_t bytes = 0;
        const int result = mpg123_decode_frame(c->handle, &frameNumber, &audio, &bytes);
        if (result == MPG123_DONE) {
            c->ended = true;
        } else if (result == MPG123_OK || result == MPG123_NEW_FORMAT) {
            c->pending = reinterpret_cast<const int16_t*>(audio);
            c->pendingCount = audio ? bytes / sizeof(int16_t) : 0;
            c->pendingOffset = 0;
        } else if (result != MPG123_NEED_MORE) {
            c->failure = c->window.failed ? QV_FILE_ERROR : errorFor(result);
        } else {
            c->ended = true; // the reader has nothing more to give
        }
    }
    *delivered = done;
    if (done > 0) return QV_SUCCESS;
    if (c->failure) return c->failure;
    return QV_END_OF_FILE;
}

int mp3DecoderSeek(Mp3DecoderContext* c, int64_t frame)
{
    if (!c || !c->open || frame < 0) return QV_FILE_ERROR;
    resetDelivery(c);
    if (frame >= c->info.frames) {
        // The end: nothing more to decode, without asking the decoder to find a
        // position it may not index.
        c->ended = true;
        return QV_SUCCESS;
    }
    if (ftello(c->window.stream) != c->window.position &&
        fseeko(c->window.stream, static_cast<off_t>(c->window.position), SEEK_SET) != 0)
        return QV_FILE_ERROR;
    return mpg123_seek(c->handle, static_cast<off_t>(frame), SEEK_SET) < 0 ? QV_FILE_ERROR : QV_SUCCESS;
}

void mp3DecoderFree(Mp3DecoderContext* c)
{
    if (!c) return;
    if (c->handle) {
        if (c->open) mpg123_close(c->handle);
        mpg123_delete(c->handle);
    }
    delete c;
}
