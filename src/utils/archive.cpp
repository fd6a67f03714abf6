/*
 * Reads and writes a little-endian byte archive: fixed-width integers and floats, counts with a
 * 0xFFFF escape to four bytes, length-prefixed strings, newline-ended text lines and counted
 * arrays. Readers advance an ArchiveReader's position over borrowed bytes, and writers append to
 * an ArchiveWriter's byte vector. Every reader checks the bytes left before reading, and the
 * compound readers rewind to their start on any failure, so a failed read consumes nothing. Text
 * that is already UTF-8 is kept as it is; any other text is decoded byte by byte as Windows-1252.
 */
#include "utils/archive.h"

#include <cstring>
#include <type_traits>

namespace {

// Little-endian unsigned value of `width` bytes.
int readLittle(ArchiveReader* reader, size_t width, uint64_t* value)
{
    // The length is checked before any data is touched, so a short read leaves pos unchanged. For
    // example, bytes 34 12 with width 2 give 0x1234.
    if (!reader || !value) return ARCHIVE_NULL_POINTER;
    if (archiveBytesLeft(reader) < width) return ARCHIVE_END_OF_DATA;
    uint64_t v = 0;
    for (size_t i = 0; i < width; ++i) v |= static_cast<uint64_t>(reader->data[reader->pos + i]) << (8 * i);
    reader->pos += width;
    *value = v;
    return ARCHIVE_OK;
}

// Emits the low `width` bytes of value, least significant first; any higher bits are dropped.
int writeLittle(ArchiveWriter* writer, uint64_t value, size_t width)
{
    if (!writer) return ARCHIVE_NULL_POINTER;
    for (size_t i = 0; i < width; ++i) writer->bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
    return ARCHIVE_OK;
}

template <typename T>
int readFixed(ArchiveReader* reader, T* value)
{
    uint64_t v = 0;
    int rc = readLittle(reader, sizeof(T), &v);
    if (rc == ARCHIVE_OK) {
        // Four- and eight-byte types take the raw bits, so a float keeps its bit pattern and an
        // int32 read as FFFFFFFF becomes -1. One- and two-byte types are converted from the value.
        auto bits = static_cast<std::conditional_t<sizeof(T) == 8, uint64_t, uint32_t>>(v);
        if constexpr (sizeof(T) == sizeof(bits))
            std::memcpy(value, &bits, sizeof(T));
        else
            *value = static_cast<T>(v);
    }
    return rc;
}

template <typename T>
int writeFixed(ArchiveWriter* writer, T value)
{
    uint64_t v = 0;
    // Floats are written as their bit pattern. Integers go through the unsigned type of their own
    // width, so an int32 of -1 is written as FF FF FF FF.
    if constexpr (std::is_floating_point_v<T>) {
        std::conditional_t<sizeof(T) == 8, uint64_t, uint32_t> bits;
        std::memcpy(&bits, &value, sizeof(T));
        v = bits;
    } else {
        v = static_cast<std::make_unsigned_t<T>>(value);
    }
    return writeLittle(writer, v, sizeof(T));
}

// A counted array of fixed-width values; the count is checked against the bytes left
// before the array is sized.
template <typename T>
int readFixedArray(ArchiveReader* reader, std::vector<T>* values)
{
    if (!reader || !values) return ARCHIVE_NULL_POINTER;
    size_t start = reader->pos;
    uint32_t count = 0;
    int rc = archiveReadCount(reader, &count);
    // Dividing the bytes left avoids an overflowing product and refuses huge counts before any
    // allocation: 1000 uint32 values with 100 bytes left (room for 25) fail. The rewind then also
    // undoes the count.
    if (rc == ARCHIVE_OK && count > archiveBytesLeft(reader) / sizeof(T)) rc = ARCHIVE_END_OF_DATA;
    if (rc != ARCHIVE_OK) {
        reader->pos = start;
        return rc;
    }
    std::vector<T> read(count);
    for (T& v : read) readFixed(reader, &v); // cannot fail: the bytes were counted above
    *values = std::move(read);
    return ARCHIVE_OK;
}

template <typename T>
int writeFixedArray(ArchiveWriter* writer, const std::vector<T>& values)
{
    // Writes the count first, then the elements, stopping at the first failure.
    int rc = archiveWriteCount(writer, values.size());
    for (size_t i = 0; rc == ARCHIVE_OK && i < values.size(); ++i) rc = writeFixed(writer, values[i]);
    return rc;
}

// Length of the UTF-8 sequence starting at `s` (at most `left` bytes), or 0 when the
// bytes there are not one well-formed sequence.
size_t utf8SequenceLength(const uint8_t* s, size_t left)
{
    uint8_t b = s[0];
    if (b < 0x80) return 1;
    size_t length;
    uint32_t lowest;
    if ((b & 0xE0) == 0xC0)
        length = 2, lowest = 0x80;
    else if ((b & 0xF0) == 0xE0)
        length = 3, lowest = 0x800;
    else if ((b & 0xF8) == 0xF0)
        length = 4, lowest = 0x10000;
    else
        return 0;
    if (left < length) return 0;
    // 0x7F >> length keeps the lead byte's payload bits: five for a two-byte sequence, four for a
    // three-byte one, three for a four-byte one.
    uint32_t cp = b & (0x7F >> length);
    for (size_t i = 1; i < length; ++i) {
        // Each following byte must be a 10xxxxxx continuation byte. The length was checked against
        // `left` first, so no byte is read past the end.
        if ((s[i] & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (s[i] & 0x3F);
    }
    // Rejects overlong forms such as C0 80 (which decodes to 0, below 0x80), values above
    // 0x10FFFF, and UTF-16 surrogates.
    if (cp < lowest || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return length;
}

bool isUtf8(const uint8_t* bytes, size_t count)
{
    // A zero-length run counts as valid; one bad sequence anywhere makes the whole run fail.
    for (size_t i = 0; i < count;) {
        size_t n = utf8SequenceLength(bytes + i, count - i);
        if (n == 0) return false;
        i += n;
    }
    return true;
}

void appendUtf8(std::string& out, uint32_t cp)
{
    // Encodes at most three bytes; its only caller passes a byte value or a table entry, both
    // below 0x10000. For example, 0xE9 becomes C3 A9.
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Windows-1252 bytes 0x80-0x9F; the five unassigned ones map to the C1 control of the
// same number, as Windows itself converts them.
constexpr uint16_t kCp1252High[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                      0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                      0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                      0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

} // namespace

ArchiveReader archiveReaderOver(const uint8_t* data, size_t size)
{
    // A null data pointer gets size 0, so every read from it ends with ARCHIVE_END_OF_DATA.
    return ArchiveReader{data, data ? size : 0, 0};
}

size_t archiveBytesLeft(const ArchiveReader* reader)
{
    // Returns 0 for a null reader or for a position at or past the end, never a wrapped-around
    // difference.
    return reader && reader->pos < reader->size ? reader->size - reader->pos : 0;
}

int archiveReadU8(ArchiveReader* reader, uint8_t* value)
{
    return readFixed(reader, value);
}
int archiveReadU16(ArchiveReader* reader, uint16_t* value)
{
    return readFixed(reader, value);
}
int archiveReadU32(ArchiveReader* reader, uint32_t* value)
{
    return readFixed(reader, value);
}
int archiveReadI32(ArchiveReader* reader, int32_t* value)
{
    return readFixed(reader, value);
}
int archiveReadFloat(ArchiveReader* reader, float* value)
{
    return readFixed(reader, value);
}
int archiveReadDouble(ArchiveReader* reader, double* value)
{
    return readFixed(reader, value);
}

int archiveReadBytes(ArchiveReader* reader, size_t count, const uint8_t** bytes)
{
    if (!reader || !bytes) return ARCHIVE_NULL_POINTER;
    if (archiveBytesLeft(reader) < count) return ARCHIVE_END_OF_DATA;
    *bytes = reader->data + reader->pos;
    reader->pos += count;
    return ARCHIVE_OK;
}

int archiveReadCount(ArchiveReader* reader, uint32_t* count)
{
    if (!count) return ARCHIVE_NULL_POINTER;
    size_t start = reader ? reader->pos : 0;
    uint16_t shortCount = 0;
    int rc = archiveReadU16(reader, &shortCount);
    if (rc != ARCHIVE_OK) return rc;
    // Counts below 0xFFFF use the two-byte form, and 0xFFFF announces a four-byte count, so 70000
    // is stored as FF FF 70 11 01 00.
    if (shortCount != 0xFFFF) {
        *count = shortCount;
        return ARCHIVE_OK;
    }
    rc = archiveReadU32(reader, count);
    // A missing four-byte count rewinds past the escape as well.
    if (rc != ARCHIVE_OK) reader->pos = start;
    return rc;
}

int archiveReadString(ArchiveReader* reader, std::string* text)
{
    if (!reader || !text) return ARCHIVE_NULL_POINTER;
    size_t start = reader->pos;
    uint8_t byteLength = 0;
    uint16_t wordLength = 0;
    uint32_t length = 0;
    int rc = archiveReadU8(reader, &byteLength);
    length = byteLength;
    // A first byte of 0xFF announces a two-byte length, and a two-byte 0xFFFF announces a
    // four-byte one; for example, 300 bytes of text are prefixed FF 2C 01.
    if (rc == ARCHIVE_OK && byteLength == 0xFF) {
        rc = archiveReadU16(reader, &wordLength);
        length = wordLength;
        // 0xFFFE is never written as a length: it is no string of this format.
        if (rc == ARCHIVE_OK && wordLength == 0xFFFE) rc = ARCHIVE_MALFORMED;
        if (rc == ARCHIVE_OK && wordLength == 0xFFFF) rc = archiveReadU32(reader, &length);
        // 0xFFFFFFFF is refused as a length, which matches the writer's limit of 0xFFFFFFFE.
        if (rc == ARCHIVE_OK && length == 0xFFFFFFFF) rc = ARCHIVE_MALFORMED;
    }
    const uint8_t* bytes = nullptr;
    if (rc == ARCHIVE_OK) rc = archiveReadBytes(reader, length, &bytes);
    if (rc != ARCHIVE_OK) {
        reader->pos = start;
        return rc;
    }
    *text = archiveTextFromBytes(bytes, length);
    return ARCHIVE_OK;
}

int archiveReadTextLine(ArchiveReader* reader, std::string* text)
{
    if (!reader || !text) return ARCHIVE_NULL_POINTER;
    size_t left = archiveBytesLeft(reader);
    if (left == 0) return ARCHIVE_END_OF_DATA;
    const uint8_t* start = reader->data + reader->pos;
    // The newline is consumed but not returned. A carriage return before it stays in the text, and
    // a last line without a newline takes the rest of the data.
    const void* newline = std::memchr(start, '\n', left);
    size_t length = newline ? static_cast<size_t>(static_cast<const uint8_t*>(newline) - start) : left;
    *text = archiveTextFromBytes(start, length);
    reader->pos += newline ? length + 1 : length;
    return ARCHIVE_OK;
}

int archiveReadStringArray(ArchiveReader* reader, std::vector<std::string>* values)
{
    if (!reader || !values) return ARCHIVE_NULL_POINTER;
    size_t start = reader->pos;
    uint32_t count = 0;
    int rc = archiveReadCount(reader, &count);
    // Every string takes at least its one length byte.
    if (rc == ARCHIVE_OK && count > archiveBytesLeft(reader)) rc = ARCHIVE_END_OF_DATA;
    std::vector<std::string> read;
    if (rc == ARCHIVE_OK) read.resize(count);
    // Strings are read into a local vector, so the caller's vector and the position stay untouched
    // unless every string succeeds.
    for (size_t i = 0; rc == ARCHIVE_OK && i < read.size(); ++i) rc = archiveReadString(reader, &read[i]);
    if (rc != ARCHIVE_OK) {
        reader->pos = start;
        return rc;
    }
    *values = std::move(read);
    return ARCHIVE_OK;
}

int archiveReadU16Array(ArchiveReader* reader, std::vector<uint16_t>* values)
{
    return readFixedArray(reader, values);
}

int archiveReadU32Array(ArchiveReader* reader, std::vector<uint32_t>* values)
{
    return readFixedArray(reader, values);
}

std::string archiveTextFromBytes(const uint8_t* bytes, size_t count)
{
    if (!bytes || count == 0) return {};
    // Valid UTF-8 is kept byte for byte. Otherwise every byte is decoded, including any that
    // formed valid sequences: 0x80 to 0x9F go through the table, and other bytes become the code
    // point of the same value.
    if (isUtf8(bytes, count)) return std::string(reinterpret_cast<const char*>(bytes), count);
    std::string text;
    // Two bytes per input byte is only a starting size, since table entries from 0x800 up take
    // three bytes.
    text.reserve(count * 2);
    for (size_t i = 0; i < count; ++i) {
        uint8_t b = bytes[i];
        appendUtf8(text, b >= 0x80 && b < 0xA0 ? kCp1252High[b - 0x80] : b);
    }
    return text;
}

int archiveWriteU8(ArchiveWriter* writer, uint8_t value)
{
    return writeFixed(writer, value);
}
int archiveWriteU16(ArchiveWriter* writer, uint16_t value)
{
    return writeFixed(writer, value);
}
int archiveWriteU32(ArchiveWriter* writer, uint32_t value)
{
    return writeFixed(writer, value);
}
int archiveWriteI32(ArchiveWriter* writer, int32_t value)
{
    return writeFixed(writer, value);
}
int archiveWriteFloat(ArchiveWriter* writer, float value)
{
    return writeFixed(writer, value);
}
int archiveWriteDouble(ArchiveWriter* writer, double value)
{
    return writeFixed(writer, value);
}

int archiveWriteBytes(ArchiveWriter* writer, const void* bytes, size_t count)
{
    // A null buffer is accepted when count is 0.
    if (!writer || (!bytes && count)) return ARCHIVE_NULL_POINTER;
    const auto* p = static_cast<const uint8_t*>(bytes);
    writer->bytes.insert(writer->bytes.end(), p, p + count);
    return ARCHIVE_OK;
}

int archiveWriteCount(ArchiveWriter* writer, size_t count)
{
    if (!writer) return ARCHIVE_NULL_POINTER;
    // Counts above 0xFFFFFFFE are refused with nothing written.
    if (count > 0xFFFFFFFEu) return ARCHIVE_OUT_OF_RANGE;
    // 0xFFFF itself needs the escaped form, since as a two-byte count it would read as the escape.
    if (count < 0xFFFF) return writeLittle(writer, count, 2);
    writeLittle(writer, 0xFFFF, 2);
    return writeLittle(writer, count, 4);
}

int archiveWriteString(ArchiveWriter* writer, const std::string& text)
{
    if (!writer) return ARCHIVE_NULL_POINTER;
    size_t length = text.size();
    if (length > 0xFFFFFFFEu) return ARCHIVE_OUT_OF_RANGE;
    // The prefix forms mirror archiveReadString: under 0xFF one byte, under 0xFFFE the 0xFF marker
    // and two bytes, otherwise the marker, 0xFFFF and four bytes. So a length of 0xFFFE is written
    // in the four-byte form.
    if (length < 0xFF) {
        writeLittle(writer, length, 1);
    } else if (length < 0xFFFE) {
        writeLittle(writer, 0xFF, 1);
        writeLittle(writer, length, 2);
    } else {
        writeLittle(writer, 0xFF, 1);
        writeLittle(writer, 0xFFFF, 2);
        writeLittle(writer, length, 4);
    }
    return archiveWriteBytes(writer, text.data(), length);
}

int archiveWriteTextLine(ArchiveWriter* writer, const std::string& text)
{
    if (!writer) return ARCHIVE_NULL_POINTER;
    // Text that holds a newline is refused, since reading it back would split it into two lines.
    if (text.find('\n') != std::string::npos) return ARCHIVE_OUT_OF_RANGE;
    archiveWriteBytes(writer, text.data(), text.size());
    return archiveWriteU8(writer, '\n');
}

int archiveWriteStringArray(ArchiveWriter* writer, const std::vector<std::string>& values)
{
    // Writes the count, then each string, stopping at the first error.
    int rc = archiveWriteCount(writer, values.size());
    for (size_t i = 0; rc == ARCHIVE_OK && i < values.size(); ++i) rc = archiveWriteString(writer, values[i]);
    return rc;
}

// Uses the same count form as the string array, followed by fixed-width little-endian elements.
int archiveWriteU16Array(ArchiveWriter* writer, const std::vector<uint16_t>& values)
{
    return writeFixedArray(writer, values);
}

int archiveWriteU32Array(ArchiveWriter* writer, const std::vector<uint32_t>& values)
{
    return writeFixedArray(writer, values);
}
