#include "audioTranslate/dataExtent.h"

#include "audioTranslate/byteIo.h"
#include "audioTranslate/formatCommon.h"
#include "audioTranslate/formatOps.h"
#include "audioTranslate/pcmCodec.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <sys/types.h>
#include <unistd.h>

namespace {

// Metadata after the data is normally a few kilobytes; a cover picture in an ID3 chunk
// can be megabytes. More than this is not held in memory.
constexpr int64_t kMaxHeldBytes = int64_t{64} << 20;

bool isChunked(int fileType)
{
    return fileType == kFileTypeWav || fileType == kFileTypeAiff || fileType == kFileTypeAifc;
}

bool bigEndianHeader(const AudioObject* object)
{
    if (object->fileType == kFileTypeWav) return false;
    if (object->fileType == kFileTypeAu) return object->byteSwap != 0; // ".snd" or "dns."
    return true;
}

/// Offset of the data chunk's size field (the chunk body follows it).
int64_t sizeFieldOf(const AudioObject* object)
{
    return object->fileType == kFileTypeWav ? object->headerSlots[0] : object->headerSlots[1];
}

bool readField(std::FILE* f, int64_t offset, bool bigEndian, uint32_t* value)
{
    return fseeko(f, static_cast<off_t>(offset), SEEK_SET) == 0 &&
           (bigEndian ? readU32BE(f, value) : readU32LE(f, value));
}

/// True when a plausible chunk header stands at `offset`.
bool chunkFollows(std::FILE* f, int64_t offset, int64_t length, bool bigEndian)
{
    char tag[4];
    uint32_t size;
    if (offset + 8 > length || fseeko(f, static_cast<off_t>(offset), SEEK_SET) != 0 || !readTag(f, tag))
        return false;
    if (!(bigEndian ? readU32BE(f, &size) : readU32LE(f, &size))) return false;
    return chunkHeaderPlausible(tag, size, length - offset - 8);
}

/// True when a conference recording's notes trailer starts at `offset`: its notes,
/// kept after the audio (the notes module's layout: this magic, the body, a length).
bool notesTrailerAt(std::FILE* f, int64_t offset, int64_t length)
{
    static const char kMagic[] = "***TESSARK** BKM***";
    char head[sizeof kMagic - 1];
    return offset + static_cast<int64_t>(sizeof head) + 4 <= length &&
           fseeko(f, static_cast<off_t>(offset), SEEK_SET) == 0 && readBytes(f, head, sizeof head) &&
           std::memcmp(head, kMagic, sizeof head) == 0;
}

/// True when metadata, not audio, starts at `offset`.
bool metadataAt(std::FILE* f, int64_t offset, int64_t length, bool bigEndian)
{
    return chunkFollows(f, offset, length, bigEndian) || notesTrailerAt(f, offset, length);
}

/// Whether AIFF chunks taken off the file would leave it unreadable while it is written:
/// the reader needs COMM, and MARK and INST together or not at all.
bool holdsNeededAiffChunk(const uint8_t* chunks, int64_t count)
{
    int marks = 0, instruments = 0;
    for (int64_t at = 0; at + 8 <= count;) {
        const uint8_t* c = chunks + at;
        if (std::memcmp(c, "COMM", 4) == 0) return true;
        marks += std::memcmp(c, "MARK", 4) == 0;
        instruments += std::memcmp(c, "INST", 4) == 0;
        const uint32_t size = (uint32_t{c[4]} << 24) | (uint32_t{c[5]} << 16) | (uint32_t{c[6]} << 8) | c[7];
        at += 8 + static_cast<int64_t>(size) + (size & 1u);
    }
    return (marks > 0) != (instruments > 0);
}

int64_t dataEnd(const AudioObject* object) { return object->dataStart + dataBytesWritten(object); }

/// The pad byte a data chunk ending at `end` needs before another chunk (AU has none).
int64_t padAfter(const AudioObject* object, int64_t end)
{
    return isChunked(object->fileType) ? (end - sizeFieldOf(object) - 4) & 1 : 0;
}

} // namespace

bool chunkHeaderPlausible(const char tag[4], uint32_t size, int64_t room)
{
    for (int i = 0; i < 4; ++i)
        if (!std::isprint(static_cast<unsigned char>(tag[i]))) return false;
    return room >= 0 && size <= static_cast<uint64_t>(room);
}

int measureDataExtent(AudioObject* object, DataExtent* extent)
{
    std::FILE* f = object->stream;
    object->lastIo = 0;
    const int64_t length = streamLength(f);
    if (length < 0) return QV_FILE_ERROR;
    const bool bigEndian = bigEndianHeader(object);
    *extent = DataExtent{-1, -1, length};
    uint32_t size;
    if (object->fileType == kFileTypeAu) {
        if (!readField(f, object->headerSlots[0], bigEndian, &size)) return QV_FILE_ERROR;
        if (size == 0xFFFFFFFFu) return QV_SUCCESS; // all ones: "unknown"
        extent->declaredBytes = size;
        const int64_t end = object->dataStart + size;
        if (end < length && notesTrailerAt(f, end, length)) extent->chunksAt = extent->audioEnd = end;
        return QV_SUCCESS;
    }
    if (!isChunked(object->fileType)) return QV_UNSUPPORTED_FORMAT;
    const int64_t sizeField = sizeFieldOf(object);
    if (!readField(f, sizeField, bigEndian, &size)) return QV_FILE_ERROR;
    const int64_t chunkEnd = sizeField + 4 + size;
    extent->declaredBytes = chunkEnd - object->dataStart;
    const int64_t pad = size & 1u;
    if (chunkEnd >= length) return QV_SUCCESS; // exact, or cut short by an interrupted write
    if (chunkEnd + pad == length) {
        extent->audioEnd = chunkEnd;
    } else if (metadataAt(f, chunkEnd + pad, length, bigEndian)) {
        extent->chunksAt = chunkEnd + pad;
        extent->audioEnd = chunkEnd;
    } else if (pad && metadataAt(f, chunkEnd, length, bigEndian)) {
        // Some writers leave out the pad byte; a notes trailer never has one.
        extent->chunksAt = extent->audioEnd = chunkEnd;
    }
    // Otherwise the bytes after the declared data are audio the header has not caught
    // up with (a recording interrupted after a header update).
    return QV_SUCCESS;
}

int holdTrailingChunks(AudioObject* object)
{
    DataExtent extent;
    if (const int err = measureDataExtent(object, &extent)) return err;
    const SoundFormat* fmt = object->format;
    const int64_t frameBytes = storedSampleBytes(fmt->sampleSize) * int64_t{fmt->channels};
    if (frameBytes <= 0 || extent.audioEnd < object->dataStart) return QV_FILE_ERROR;
    object->sampleCount = (extent.audioEnd - object->dataStart) / frameBytes * fmt->channels;
    if (extent.chunksAt < 0) return QV_SUCCESS;

    const int64_t count = streamLength(object->stream) - extent.chunksAt;
    if (count <= 0) return QV_FILE_ERROR;
    if (count > kMaxHeldBytes) return QV_INPUT_TOO_BIG;
    auto* chunks = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(count)));
    if (!chunks) return QV_OUT_OF_MEMORY;
    if (fseeko(object->stream, static_cast<off_t>(extent.chunksAt), SEEK_SET) != 0 ||
        !readBytes(object->stream, chunks, static_cast<size_t>(count))) {
        std::free(chunks);
        return QV_FILE_ERROR;
    }
    const bool aiff = object->fileType == kFileTypeAiff || object->fileType == kFileTypeAifc;
    if (aiff && holdsNeededAiffChunk(chunks, count)) {
        std::free(chunks);
        return QV_UNSUPPORTED_FORMAT;
    }
    std::free(object->trailer);
    object->trailer = chunks;
    object->trailerBytes = count;
    object->trailerAt = extent.chunksAt;
    return QV_SUCCESS;
}

int detachTrailingChunks(AudioObject* object)
{
    if (!object->trailer || object->trailerAt < 0) return QV_SUCCESS;
    object->lastIo = 0;
    if (std::fflush(object->stream) != 0 || ftruncate(fileno(object->stream), static_cast<off_t>(dataEnd(object))) != 0)
        return QV_FILE_ERROR;
    object->trailerAt = -1;
    return object->ops->finish ? object->ops->finish(object) : QV_SUCCESS;
}

int restoreTrailingChunks(AudioObject* object)
{
    if (!object->trailer || object->trailerAt >= 0) return QV_SUCCESS;
    const int64_t end = dataEnd(object);
    const int64_t pad = padAfter(object, end);
    object->lastIo = 0;
    if (fseeko(object->stream, static_cast<off_t>(end), SEEK_SET) != 0) return QV_FILE_ERROR;
    int err = pad ? writeBytes(object->stream, "", 1) : QV_SUCCESS;
    if (!err) err = writeBytes(object->stream, object->trailer, static_cast<size_t>(object->trailerBytes));
    if (err) return QV_FILE_ERROR;
    object->trailerAt = end + pad;
    return QV_SUCCESS;
}

int64_t trailingBytesOnDisk(const AudioObject* object)
{
    if (!object->trailer || object->trailerAt < 0) return 0;
    return object->trailerAt + object->trailerBytes - dataEnd(object);
}
