#pragma once
// MP3 (MPEG audio Layer III) decoding for the MP3 reader: a small adapter over
// libmpg123 that reads an MP3 stream held in a caller's FILE*, from a byte offset (the
// start of a file, or the "data" chunk of a WAV that holds MP3) up to an optional end.
// The stream is never reopened by name; the caller keeps owning it and must not close
// it while a context is open. Internal to the audio library.
//
// Every function returns a library error code (audioErrors.h): 0 success, 2 out of
// memory, 6 a stream failure, 9 data that are not MP3, 12 the end of the stream,
// 25 a decoder failure. One context serves one thread at a time.

#include <cstdint>
#include <cstdio>

struct Mp3DecoderContext;

/// Facts of an opened stream.
struct Mp3StreamInfo {
    int32_t bitRate;  // bits per second; the average over the stream for VBR
    int32_t channels; // 1 or 2; samples are interleaved
    int32_t rate;     // sample frames per second
    int64_t frames;   // sample frames the stream decodes to, exactly (encoder delay and
                      // padding removed when the stream records them)
    int64_t mpegFrames; // MPEG frames holding audio
};

/// Decides whether the bytes of `stream` from `offset` are MP3, looking at no more than
/// 8192 bytes after any ID3v2 tags there (which are skipped by their recorded sizes, so
/// a large cover image does not hide the audio). At least two consecutive, consistent
/// Layer III frame headers are required (three when the window holds them). Returns 0
/// for MP3, 9 when not, 6 when the stream cannot be read or positioned. The stream
/// position is restored.
int mp3DecoderProbe(std::FILE* stream, int64_t offset);

/// Allocates a context with its decoder handle; nothing is opened yet. 0, 2 or 25.
int mp3DecoderCreate(Mp3DecoderContext** context);

/// Opens the decoder over bytes [offset, end) of `stream` (`end` -1: to the end of the
/// file) and fills `info` (may be null), scanning the stream once so that the length
/// is exact. Streams the probe refuses are refused here too.
/// A context already open on a stream is reopened. 0, 9 (no MP3 audio found), 25, 2.
int mp3DecoderOpen(Mp3DecoderContext* context, std::FILE* stream, int64_t offset, int64_t end,
                   Mp3StreamInfo* info);

/// Decodes up to `count` interleaved 16-bit samples into `destination`; `delivered`
/// receives the number written. Returns 0 while samples come, 12 at the end of the
/// stream with nothing delivered, 25 when the decoder fails with nothing delivered
/// (samples delivered before a failure are returned with 0; the next call reports it).
/// A partial frame is kept for the next call, so any count works, even 1.
int mp3DecoderRead(Mp3DecoderContext* context, int16_t* destination, int64_t count,
                   int64_t* delivered);

/// Positions the decoder at sample frame `frame` (0 .. info.frames; later frames are
/// clamped to the end). Sample accurate. Returns 0, or 6 when the stream cannot seek.
int mp3DecoderSeek(Mp3DecoderContext* context, int64_t frame);

/// Closes the decoder and frees the context. Null is accepted.
void mp3DecoderFree(Mp3DecoderContext* context);
