#pragma once
// Metadata chunks after the sound data of WAV and AIFF files, as tagging tools leave
// them (LIST or ID3 after "data", ANNO or COMT after "SSND"), for the tests of repair
// and appending.

#include "support/TempDir.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace chunktest {

inline uint32_t field32(const std::vector<unsigned char>& b, size_t at, bool bigEndian)
{
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i)
        v |= uint32_t{b[at + (bigEndian ? 3 - i : i)]} << (8 * i);
    return v;
}

inline void putField32(std::vector<unsigned char>& b, size_t at, uint32_t v, bool bigEndian)
{
    for (int i = 0; i < 4; ++i) b[at + (bigEndian ? 3 - i : i)] = static_cast<unsigned char>(v >> (8 * i));
}

/// One chunk: id, size in the file's byte order, body, and the pad byte an odd body takes.
inline std::vector<unsigned char> chunk(const char* id, const std::string& body, bool bigEndian)
{
    std::vector<unsigned char> c(id, id + 4);
    c.resize(8);
    putField32(c, 4, static_cast<uint32_t>(body.size()), bigEndian);
    c.insert(c.end(), body.begin(), body.end());
    if (body.size() & 1) c.push_back(0);
    return c;
}

/// True for a FORM (AIFF/AIFC) file, whose fields are big-endian.
inline bool isForm(const std::vector<unsigned char>& b) { return b.size() >= 4 && std::memcmp(b.data(), "FORM", 4) == 0; }

/// Adds `added` after the last chunk of the WAV or AIFF at `path` and raises the outer
/// RIFF/FORM size to cover it. The file must end with its data chunk, unpadded.
inline void addChunk(const std::string& path, const std::vector<unsigned char>& added)
{
    std::vector<unsigned char> b = readBytes(path);
    if (b.size() & 1) b.push_back(0);
    b.insert(b.end(), added.begin(), added.end());
    putField32(b, 4, static_cast<uint32_t>(b.size() - 8), isForm(b));
    writeBytes(path, b);
}

/// Offset just past the body of the file's data chunk ("data" or "SSND"), found by
/// walking the chunks; 0 when there is none.
inline size_t dataChunkEnd(const std::vector<unsigned char>& b)
{
    const bool big = isForm(b);
    const char* id = big ? "SSND" : "data";
    for (size_t at = 12; at + 8 <= b.size();) {
        const uint32_t size = field32(b, at + 4, big);
        if (std::memcmp(b.data() + at, id, 4) == 0) return at + 8 + size;
        at += 8 + size + (size & 1);
    }
    return 0;
}

/// The bytes after the data chunk and its pad byte.
inline std::vector<unsigned char> afterData(const std::vector<unsigned char>& b)
{
    size_t end = dataChunkEnd(b);
    if (end == 0 || end > b.size()) return {};
    end = std::min(end + (end & 1), b.size()); // chunks start at even offsets
    return std::vector<unsigned char>(b.begin() + static_cast<std::ptrdiff_t>(end), b.end());
}

} // namespace chunktest
