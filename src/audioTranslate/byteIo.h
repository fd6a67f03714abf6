#pragma once
// Header field codecs on a stream, byte by byte. Readers return false at end of
// file or on a stream error; writers return 0 or 6 (the stream's error flag is set).

#include <cstdint>
#include <cstdio>

bool readU16LE(std::FILE* f, uint16_t* value);
bool readU32LE(std::FILE* f, uint32_t* value);
bool readU16BE(std::FILE* f, uint16_t* value);
bool readU32BE(std::FILE* f, uint32_t* value);
bool readBytes(std::FILE* f, void* bytes, size_t count);
/// True when the next four bytes equal `tag`.
bool readTag(std::FILE* f, char tag[4]);

int writeU16LE(std::FILE* f, uint32_t value);
int writeU32LE(std::FILE* f, uint32_t value);
int writeU16BE(std::FILE* f, uint32_t value);
int writeU32BE(std::FILE* f, uint32_t value);
int writeBytes(std::FILE* f, const void* bytes, size_t count);

/// The 80-bit IEEE 754 extended number of AIFF headers (big-endian). Exponent 32767
/// reads as infinity; all zero reads as 0.
double extendedToDouble(const uint8_t bytes[10]);
/// Values that overflow are stored with exponent 32767 and a zero mantissa.
void doubleToExtended(double value, uint8_t bytes[10]);

/// Length of the file behind `f` in bytes, the stream position kept; -1 on failure.
int64_t streamLength(std::FILE* f);
/// Moves `count` bytes forward, refusing to go past `limit` (the file length) or
/// backwards. Returns false when the skip would leave the file.
bool skipForward(std::FILE* f, uint64_t count, int64_t limit);
