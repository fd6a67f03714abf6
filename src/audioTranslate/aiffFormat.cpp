// AIFF and uncompressed AIFC (read), AIFF (write). Big-endian throughout.

#include "audioTranslate/byteIo.h"
#include "audioTranslate/dataExtent.h"
#include "audioTranslate/formatCommon.h"
#include "audioTranslate/formatOps.h"
#include "audioTranslate/pcmCodec.h"

#include <cstring>
#include <sys/types.h>

namespace {

// Compares exactly four bytes, so `b` only needs four readable characters and no terminator is
// looked at.
bool sameTag(const char a[4], const char* b) { return std::memcmp(a, b, 4) == 0; }

// Filled by readComm; `seen` stays false when the file has no COMM chunk, and the header then
// relies on the format the caller already supplied.
struct CommChunk {
    bool seen = false;
    uint16_t channels = 0;
    uint16_t bits = 0;
    double rate = 0;
};

// Filled when the SSND chunk is met; `start` and `sizeField` are file positions used to seek back
// to the samples and to patch the size later.
struct SoundChunk {
    bool seen = false;
    int64_t start = 0;   // offset of the first data byte (after offset and block size)
    uint32_t size = 0;   // chunk size
    uint32_t offset = 0; // bytes to skip before the samples
    uint32_t blockSize = 0;
    int64_t sizeField = 0; // where the chunk size is stored
};

// A size-18 COMM passes the first AIFC check but is then turned away as unsupported, so only the
// 38-byte uncompressed AIFC layout is read.
int readComm(std::FILE* f, uint32_t size, bool aifc, int64_t length, CommChunk* comm,
             int64_t* framesField)
{
    if (aifc ? (size != 18 && size != 38) : size < 18) return QV_MALFORMED_INPUT;
    uint32_t frames;
    uint8_t ext[10];
    // `here` is the position of the channel count, so the 32-bit frame count sits 2 bytes later;
    // that position is handed back so the count can be rewritten when the file is finished.
    const int64_t here = ftello(f);
    if (!readU16BE(f, &comm->channels) || !readU32BE(f, &frames) || !readU16BE(f, &comm->bits) ||
        !readBytes(f, ext, 10))
        return QV_MALFORMED_INPUT;
    *framesField = here + 2;
    // The rate is stored as a 10-byte big-endian extended float.
    comm->rate = extendedToDouble(ext);
    comm->seen = true;
    if (aifc) {
        char compression[4];
        uint8_t name[16];
        static const char kNotCompressed[] = "not compressed";
        // Only uncompressed AIFC is accepted: type "NONE" and a counted name whose count byte is
        // 14 followed by "not compressed"; 4 + 16 extra bytes bring the chunk from 18 to 38.
        if (size != 38 || !readTag(f, compression) || !readBytes(f, name, sizeof name) ||
            !sameTag(compression, "NONE") || name[0] != sizeof kNotCompressed - 1 ||
            std::memcmp(name + 1, kNotCompressed, sizeof kNotCompressed - 1) != 0)
            return QV_UNSUPPORTED_FORMAT;
        return QV_SUCCESS;
    }
    // Skips whatever follows the 18 bytes read plus the pad byte of an odd size; a 19-byte chunk
    // skips 1 + 1 = 2 bytes.
    return skipForward(f, size - 18 + (size & 1u), length) ? QV_SUCCESS : QV_MALFORMED_INPUT;
}

// Checks the MARK chunk's layout and discards the markers; it leaves the stream at the padded end
// of the chunk.
int readMarkers(std::FILE* f, uint32_t size, int64_t length)
{
    // `end` is taken before the count is read, so it covers the whole body plus the pad byte of an
    // odd size.
    const int64_t end = ftello(f) + size + (size & 1u);
    uint16_t count;
    if (size < 2 || !readU16BE(f, &count)) return QV_MALFORMED_INPUT;
    for (uint16_t i = 0; i < count; ++i) {
        uint16_t id;
        uint32_t where;
        uint8_t nameLength;
        if (!readU16BE(f, &id) || !readU32BE(f, &where) || !readBytes(f, &nameLength, 1))
            return QV_MALFORMED_INPUT;
        // The counted name with its count byte fills an even number of bytes.
        const uint32_t skip = nameLength + ((nameLength + 1u) & 1u);
        // A name running past the chunk's end makes the chunk malformed.
        if (ftello(f) + skip > end || !skipForward(f, skip, length)) return QV_MALFORMED_INPUT;
    }
    // Seeking to `end` steps over any slack after the last marker; `end` beyond the file length is
    // refused as well.
    if (ftello(f) > end || fseeko(f, end, SEEK_SET) != 0 || end > length) return QV_MALFORMED_INPUT;
    return QV_SUCCESS;
}

int aiffReadHeader(AudioObject* object)
{
    std::FILE* f = object->stream;
    const int64_t length = streamLength(f);
    char tag[4];
    uint32_t size;
    if (length < 0 || !readTag(f, tag) || !sameTag(tag, "FORM")) return QV_MALFORMED_INPUT;
    // The FORM size is read but not used; the chunk walk is bounded by the stream length instead.
    if (!readU32BE(f, &size) || !readTag(f, tag)) return QV_MALFORMED_INPUT;
    const bool aifc = sameTag(tag, "AIFC");
    if (!aifc && !sameTag(tag, "AIFF")) return QV_MALFORMED_INPUT;

    CommChunk comm;
    SoundChunk sound;
    int64_t framesField = 0;
    bool sawMark = false, sawInst = false;
    while (ftello(f) < length) {
        if (!readTag(f, tag) || !readU32BE(f, &size)) break; // a torn trailing chunk ends the list
        // After the sound, what is no chunk is audio a crash left behind the last
        // header update (repair and appending count it): the list ends there.
        if (sound.seen && !chunkHeaderPlausible(tag, size, length - ftello(f))) break;
        int err = QV_SUCCESS;
        if (sameTag(tag, "COMM")) {
            err = readComm(f, size, aifc, length, &comm, &framesField);
        } else if (sameTag(tag, "SSND")) {
            // An SSND body shorter than 8 bytes cannot hold its offset and block-size fields.
            if (size < 8) return QV_MALFORMED_INPUT;
            // The size field lies 4 bytes behind the position reached after reading it.
            sound.sizeField = ftello(f) - 4;
            if (!readU32BE(f, &sound.offset) || !readU32BE(f, &sound.blockSize)) return QV_MALFORMED_INPUT;
            sound.seen = true;
            sound.size = size;
            sound.start = ftello(f);
            // A chunk cut short by an interrupted write ends the list here.
            if (!skipForward(f, size - 8 + (size & 1u), length)) break;
        } else if (sameTag(tag, "MARK")) {
            sawMark = true;
            err = readMarkers(f, size, length);
        } else if (sameTag(tag, "INST")) {
            sawInst = true;
            // INST is stepped over as a fixed 20 bytes whatever its declared size.
            if (!skipForward(f, 20, length)) err = QV_MALFORMED_INPUT;
        } else if (sameTag(tag, "ALCH")) {
            uint32_t count;
            // ALCH is stepped over by a count read from its own body, not by the chunk size.
            if (!readU32BE(f, &count) || !skipForward(f, count, length)) err = QV_MALFORMED_INPUT;
        } else {
            // The skip is computed in 64 bits so that a size of 0xFFFFFFFF plus its pad byte does
            // not wrap to 0.
            if (!skipForward(f, static_cast<uint64_t>(size) + (size & 1u), length)) err = QV_MALFORMED_INPUT;
        }
        if (err) return err;
    }
    if (!sound.seen) return QV_MALFORMED_INPUT;
    // MARK and INST must appear together or not at all.
    if (sawMark != sawInst) return QV_MALFORMED_INPUT;

    // A nonzero block size is refused; the stream goes back to just after the offset and
    // block-size fields.
    if (fseeko(f, sound.start, SEEK_SET) != 0 || sound.blockSize != 0) return QV_FILE_ERROR;
    // `size - 8` is the byte count after the two fields and cannot underflow because sizes below 8
    // were refused; the offset must fit inside it.
    if (sound.offset > sound.size - 8 || !skipForward(f, sound.offset, length)) return QV_FILE_ERROR;

    SoundFormat* fmt = object->format;
    if (comm.seen) {
        int headerSize;
        // Bit depths round up to whole bytes: 12 bits gives 2 bytes, 20 bits gives 3.
        if (comm.bits >= 1 && comm.bits <= 8) headerSize = 1;
        else if (comm.bits <= 16) headerSize = 2;
        else if (comm.bits <= 24) headerSize = 3;
        else if (comm.bits <= 32) headerSize = 4;
        else return QV_UNSUPPORTED_FORMAT;
        fillTemplateChannels(object, comm.channels);
        fillTemplateRate(object, comm.rate);
        fillTemplateStyle(object, kStyleSigned);
        fillTemplateSize(object, headerSize);
    } else if (fmt->rate <= 0 || fmt->sampleSize == -1 || fmt->style == -1 || fmt->channels == -1) {
        return QV_CALLER_ERROR;
    }
    const int bytes = storedSampleBytes(fmt->sampleSize);
    if (bytes == 0) return QV_UNSUPPORTED_FORMAT;
    // The count covers all channels and comes from the declared chunk size, not the file length:
    // size 4008, offset 0 and 2-byte samples give (4008 - 8) / 2 = 2000 samples.
    object->sampleCount = (static_cast<int64_t>(sound.size) - 8 - sound.offset) / bytes;
    object->fileType = aifc ? kFileTypeAifc : kFileTypeAiff;
    // 1 marks big-endian sample data, as auReadHeader sets it for ".snd" files.
    object->byteSwap = 1;
    // These are the positions aiffFinish patches: frame count, SSND size and FORM size; -1 makes
    // it leave the frame count alone.
    object->headerSlots[0] = comm.seen ? framesField : -1;
    object->headerSlots[1] = sound.sizeField;
    object->headerSlots[2] = 4; // FORM size
    return QV_SUCCESS;
}

// Writes a fixed 54-byte header: 12 for FORM, 26 for COMM, 16 for the SSND header, so the FORM
// size is 54 - 8 = 46 plus the data bytes.
int writeAiffHeader(AudioObject* object, uint32_t frames)
{
    const SoundFormat* fmt = object->format;
    std::FILE* f = object->stream;
    // The data size is computed in 32 bits from the frame count and the bytes per frame.
    const uint32_t dataBytes = static_cast<uint32_t>(fmt->sampleSize * fmt->channels) * frames;
    uint8_t rate[10];
    doubleToExtended(fmt->rate, rate);
    int err = writeBytes(f, "FORM", 4);
    err |= writeU32BE(f, dataBytes + 46);
    // Writes the form type and the COMM tag in one call.
    err |= writeBytes(f, "AIFFCOMM", 8);
    err |= writeU32BE(f, 18);
    err |= writeU16BE(f, static_cast<uint32_t>(fmt->channels));
    err |= writeU32BE(f, frames);
    err |= writeU16BE(f, static_cast<uint32_t>(8 * fmt->sampleSize));
    err |= writeBytes(f, rate, 10);
    err |= writeBytes(f, "SSND", 4);
    err |= writeU32BE(f, dataBytes + 8);
    err |= writeU32BE(f, 0);
    err |= writeU32BE(f, 0);
    return err ? QV_FILE_ERROR : QV_SUCCESS;
}

int aiffWriteHeader(AudioObject* object)
{
    SoundFormat* fmt = object->format;
    if (fmt->sampleSize == 1 && fmt->style == kStyleULaw) fmt->sampleSize = 2; // "expanding 8-bit u-law to 16 bits"
    fmt->style = kStyleSigned;
    if (fmt->sampleSize < 1 || fmt->sampleSize > 3) return QV_UNSUPPORTED_FORMAT;
    object->byteSwap = 1;
    // Offsets within the 54-byte header: frame count at 12 + 8 + 2 = 22, SSND size at 38 + 4 = 42,
    // FORM size at 4.
    object->headerSlots[0] = 22;
    object->headerSlots[1] = 42;
    object->headerSlots[2] = 4;
    // The placeholder frame count keeps the data claim under 0x7F000000 bytes until aiffFinish
    // patches it; stereo 16-bit (4-byte frames) gives 0x1FC00000 frames.
    return writeAiffHeader(object, 0x7F000000u / static_cast<uint32_t>(fmt->sampleSize * fmt->channels));
}

int aiffFinish(AudioObject* object)
{
    const int64_t dataBytes = dataBytesWritten(object);
    // The FORM size counts everything after its own 8-byte header: header bytes past 8, the
    // samples and any bytes stored after them.
    const int64_t formSize = object->dataStart - 8 + dataBytes + trailingBytesOnDisk(object);
    // The SSND size runs from just after its size field to the end of the samples; for a written
    // header that is 54 - 46 = 8 plus the data bytes.
    const int64_t soundSize = object->dataStart - object->headerSlots[1] - 4 + dataBytes;
    if (formSize > UINT32_MAX) return QV_INPUT_TOO_BIG;
    const auto frames = static_cast<uint32_t>(object->sampleCount / object->format->channels);
    int err = QV_SUCCESS;
    // Each patch runs only if the previous one succeeded; `true` writes the value big-endian.
    if (object->headerSlots[0] >= 0) err = patchU32(object, object->headerSlots[0], frames, true);
    if (!err) err = patchU32(object, object->headerSlots[1], static_cast<uint32_t>(soundSize), true);
    if (!err) err = patchU32(object, object->headerSlots[2], static_cast<uint32_t>(formSize), true);
    return err;
}

// The list of names ends with a null pointer.
const char* const kNames[] = {"aiff", "aif", nullptr};

} // namespace

// Reading uses the shared PCM sample reader, since the header leaves the stream at the first
// sample.
extern const FormatOps kAiffFormatOps = {kNames,          2, aiffReadHeader, pcmReadSamples, nullptr,
                                         aiffWriteHeader, pcmWriteSamples, aiffFinish};
