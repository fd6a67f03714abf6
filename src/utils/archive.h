#pragma once
// The binary archive encodings of the stored settings and notes: little-endian
// integers and floats, the 16-bit count with its 32-bit escape, length-prefixed
// strings, counted arrays and newline-ended text lines.
//
// The reader works over bytes in memory and never trusts a count: every count and
// length is checked against the bytes left before anything is allocated, so a hostile
// file costs at most its own size. Strings are stored as UTF-8; a stored string that is
// not valid UTF-8 (written on another system) is read as Windows-1252.
//
// Every function returns 0 on success or one of the codes below (the numbers of the
// audio library's error table). A failed read leaves the position where the failing
// item started and its output untouched.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

enum ArchiveResult : int {
    ARCHIVE_OK = 0,
    ARCHIVE_MALFORMED = 7,     // an encoding this format never produces
    ARCHIVE_END_OF_DATA = 12,  // an item runs past the end of the bytes
    ARCHIVE_OUT_OF_RANGE = 15, // a value too large for the encoding (writing)
    ARCHIVE_NULL_POINTER = 14,
};

struct ArchiveReader {
    const uint8_t* data; // not owned; must outlive the reader
    size_t size;
    size_t pos;
};

/// A reader at the start of `size` bytes at `data`.
ArchiveReader archiveReaderOver(const uint8_t* data, size_t size);
/// Bytes not read yet.
size_t archiveBytesLeft(const ArchiveReader* reader);

int archiveReadU8(ArchiveReader* reader, uint8_t* value);
int archiveReadU16(ArchiveReader* reader, uint16_t* value);
int archiveReadU32(ArchiveReader* reader, uint32_t* value);
int archiveReadI32(ArchiveReader* reader, int32_t* value);
int archiveReadFloat(ArchiveReader* reader, float* value);
int archiveReadDouble(ArchiveReader* reader, double* value);
/// Points `*bytes` at the next `count` bytes (inside the reader's data) and skips them.
int archiveReadBytes(ArchiveReader* reader, size_t count, const uint8_t** bytes);

/// A 16-bit count, or 0xFFFF followed by a 32-bit count.
int archiveReadCount(ArchiveReader* reader, uint32_t* count);
/// A length-prefixed string (1-byte length below 255; 0xFF + 16-bit length; 0xFF,
/// 0xFFFF + 32-bit length), returned as UTF-8.
int archiveReadString(ArchiveReader* reader, std::string* text);
/// The characters up to the next "\n" (consumed, not returned); at the end of the data
/// the rest counts as the line. ARCHIVE_END_OF_DATA when no byte is left.
int archiveReadTextLine(ArchiveReader* reader, std::string* text);
/// A count, then that many strings / 16-bit values / 32-bit values.
int archiveReadStringArray(ArchiveReader* reader, std::vector<std::string>* values);
int archiveReadU16Array(ArchiveReader* reader, std::vector<uint16_t>* values);
int archiveReadU32Array(ArchiveReader* reader, std::vector<uint32_t>* values);

/// Bytes as stored text: unchanged when valid UTF-8, else decoded as Windows-1252.
std::string archiveTextFromBytes(const uint8_t* bytes, size_t count);

struct ArchiveWriter {
    std::vector<uint8_t> bytes; // everything written so far
};

int archiveWriteU8(ArchiveWriter* writer, uint8_t value);
int archiveWriteU16(ArchiveWriter* writer, uint16_t value);
int archiveWriteU32(ArchiveWriter* writer, uint32_t value);
int archiveWriteI32(ArchiveWriter* writer, int32_t value);
int archiveWriteFloat(ArchiveWriter* writer, float value);
int archiveWriteDouble(ArchiveWriter* writer, double value);
int archiveWriteBytes(ArchiveWriter* writer, const void* bytes, size_t count);
/// Counts and string lengths take the shortest encoding their value allows; a count
/// or length above 0xFFFFFFFE gives ARCHIVE_OUT_OF_RANGE and writes nothing.
int archiveWriteCount(ArchiveWriter* writer, size_t count);
int archiveWriteString(ArchiveWriter* writer, const std::string& text);
/// The text followed by "\n"; a text holding "\n" gives ARCHIVE_OUT_OF_RANGE, since it
/// could not be read back as one line.
int archiveWriteTextLine(ArchiveWriter* writer, const std::string& text);
int archiveWriteStringArray(ArchiveWriter* writer, const std::vector<std::string>& values);
int archiveWriteU16Array(ArchiveWriter* writer, const std::vector<uint16_t>& values);
int archiveWriteU32Array(ArchiveWriter* writer, const std::vector<uint32_t>& values);
