/*
 * Checks the archive encoding both byte for byte and by round trip: strings and counts with their
 * escaped length fields, little-endian scalars, arrays, text decoding and newline-ended lines.
 * Each test writes with an ArchiveWriter and reads the same bytes back through archiveReaderOver.
 * Most tests also check that the reader stops exactly at the end, or fails without moving.
 */
#include "utils/archive.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

Bytes prefixOf(const ArchiveWriter& w, size_t n)
{
    return Bytes(w.bytes.begin(), w.bytes.begin() + n);
}

TEST(Archive, StringLengthPrefixAtEachBoundary)
{
    struct Case {
        size_t length;
        Bytes prefix;
    };
    // A length below 255 takes one byte. 255 escapes to a 16-bit little-endian length, and a
    // 16-bit 0xFFFF escapes again to 32 bits. So 255 gives FF then FF 00, 0xFFFD gives FF FD FF,
    // and 70000 (0x11170) gives FF FF FF then 70 11 01 00.
    const Case cases[] = {
        {0, {0x00}},
        {254, {0xFE}},
        {255, {0xFF, 0xFF, 0x00}},
        {0xFFFD, {0xFF, 0xFD, 0xFF}},
        {0xFFFE, {0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0x00, 0x00}},
        {70000, {0xFF, 0xFF, 0xFF, 0x70, 0x11, 0x01, 0x00}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        std::string text(c.length, 'x');
        ArchiveWriter w;
        ASSERT_EQ(archiveWriteString(&w, text), ARCHIVE_OK);
        ASSERT_EQ(w.bytes.size(), c.prefix.size() + c.length);
        EXPECT_EQ(prefixOf(w, c.prefix.size()), c.prefix);
        ArchiveReader r = archiveReaderOver(w.bytes.data(), w.bytes.size());
        std::string back;
        ASSERT_EQ(archiveReadString(&r, &back), ARCHIVE_OK);
        EXPECT_EQ(back, text);
        // No bytes left shows that the reader consumed exactly the prefix and the text.
        EXPECT_EQ(archiveBytesLeft(&r), 0u);
    }
}

TEST(Archive, CountEscapeAtFFFF)
{
    // Counts are 16-bit little-endian, with 0xFFFF as the escape to a 32-bit count. So 0xFFFE
    // still fits in FE FF, but 0xFFFF itself must be written escaped, as FF FF and then FF FF 00
    // 00.
    const std::pair<size_t, Bytes> cases[] = {
        {0, {0x00, 0x00}},
        {0xFFFE, {0xFE, 0xFF}},
        {0xFFFF, {0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00}},
        {0x12345678, {0xFF, 0xFF, 0x78, 0x56, 0x34, 0x12}},
    };
    for (const auto& [count, bytes] : cases) {
        ArchiveWriter w;
        ASSERT_EQ(archiveWriteCount(&w, count), ARCHIVE_OK);
        EXPECT_EQ(w.bytes, bytes) << count;
        ArchiveReader r = archiveReaderOver(w.bytes.data(), w.bytes.size());
        uint32_t back = 0;
        ASSERT_EQ(archiveReadCount(&r, &back), ARCHIVE_OK);
        EXPECT_EQ(back, count);
    }
}

TEST(Archive, ScalarsAreLittleEndian)
{
    ArchiveWriter w;
    archiveWriteU16(&w, 0x1234);
    archiveWriteU32(&w, 0xA1B2C3D4);
    archiveWriteI32(&w, -2);
    archiveWriteFloat(&w, 1.0f);
    archiveWriteDouble(&w, -2.0);
    // In IEEE 754, 1.0f is 0x3F800000 and -2.0 is 0xC000000000000000, so their low bytes come
    // first.
    const Bytes expected = {0x34, 0x12, 0xD4, 0xC3, 0xB2, 0xA1, 0xFE, 0xFF, 0xFF, 0xFF, 0x00,
                            0x00, 0x80, 0x3F, 0,    0,    0,    0,    0,    0,    0x00, 0xC0};
    EXPECT_EQ(w.bytes, expected);

    ArchiveReader r = archiveReaderOver(w.bytes.data(), w.bytes.size());
    uint16_t u16;
    uint32_t u32;
    int32_t i32;
    float f;
    double d;
    ASSERT_EQ(archiveReadU16(&r, &u16), 0);
    ASSERT_EQ(archiveReadU32(&r, &u32), 0);
    ASSERT_EQ(archiveReadI32(&r, &i32), 0);
    ASSERT_EQ(archiveReadFloat(&r, &f), 0);
    ASSERT_EQ(archiveReadDouble(&r, &d), 0);
    EXPECT_EQ(u16, 0x1234);
    EXPECT_EQ(u32, 0xA1B2C3D4u);
    EXPECT_EQ(i32, -2);
    EXPECT_EQ(f, 1.0f);
    EXPECT_EQ(d, -2.0);
    uint8_t past;
    // All 22 bytes have been consumed, so even a one-byte read reports end of data.
    EXPECT_EQ(archiveReadU8(&r, &past), ARCHIVE_END_OF_DATA);
}

TEST(Archive, ArraysRoundTrip)
{
    ArchiveWriter w;
    archiveWriteStringArray(&w, {"a", "", "long enough"});
    archiveWriteU16Array(&w, {1, 0xFFFF});
    archiveWriteU32Array(&w, {});
    ArchiveReader r = archiveReaderOver(w.bytes.data(), w.bytes.size());
    std::vector<std::string> s;
    std::vector<uint16_t> a16;
    // a32 starts non-empty to show that reading an empty array leaves the output empty rather than
    // appending to it.
    std::vector<uint32_t> a32{7};
    ASSERT_EQ(archiveReadStringArray(&r, &s), 0);
    ASSERT_EQ(archiveReadU16Array(&r, &a16), 0);
    ASSERT_EQ(archiveReadU32Array(&r, &a32), 0);
    EXPECT_EQ(s, (std::vector<std::string>{"a", "", "long enough"}));
    EXPECT_EQ(a16, (std::vector<uint16_t>{1, 0xFFFF}));
    EXPECT_TRUE(a32.empty());
}

// Counts and lengths that claim more than the bytes left fail before any allocation,
// leave the position at the item and the output untouched.
TEST(Archive, ClaimsBeyondTheDataFailInPlace)
{
    // No failed call moves the position, so every read in the loop sees the same bytes from offset
    // 0. The second input also fails as three 32-bit values, and as three strings whose second
    // length runs out.
    const Bytes inputs[] = {
        {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, // count 0xFFFFFFFF, nothing follows
        {0x03, 0x00, 0x01, 0x00, 0x02, 0x00}, // 3 x 16-bit, 2 present
        {0xFF, 0xFF, 0x02},                   // escape cut short
    };
    for (const Bytes& in : inputs) {
        ArchiveReader r = archiveReaderOver(in.data(), in.size());
        std::vector<uint16_t> a16{42};
        std::vector<uint32_t> a32{42};
        std::vector<std::string> s{"kept"};
        EXPECT_EQ(archiveReadU16Array(&r, &a16), ARCHIVE_END_OF_DATA);
        EXPECT_EQ(archiveReadU32Array(&r, &a32), ARCHIVE_END_OF_DATA);
        EXPECT_EQ(archiveReadStringArray(&r, &s), ARCHIVE_END_OF_DATA);
        EXPECT_EQ(r.pos, 0u);
        EXPECT_EQ(a16, std::vector<uint16_t>{42});
        EXPECT_EQ(s, std::vector<std::string>{"kept"});
    }
    const Bytes strings[] = {
        {0x05, 'a', 'b'},                           // 1-byte length past the end
        {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F}, // 32-bit length past the end
    };
    for (const Bytes& in : strings) {
        ArchiveReader r = archiveReaderOver(in.data(), in.size());
        std::string text = "kept";
        EXPECT_EQ(archiveReadString(&r, &text), ARCHIVE_END_OF_DATA);
        EXPECT_EQ(r.pos, 0u);
        EXPECT_EQ(text, "kept");
    }
    // After the FF, the 16-bit field reads 0xFFFE, which the reader rejects as malformed instead
    // of taking it as a length.
    const Bytes unicodeMarker = {0xFF, 0xFE, 0xFF, 0x01, 'a'};
    ArchiveReader r = archiveReaderOver(unicodeMarker.data(), unicodeMarker.size());
    std::string text;
    EXPECT_EQ(archiveReadString(&r, &text), ARCHIVE_MALFORMED);
}

TEST(Archive, StoredTextIsUtf8ElseWindows1252)
{
    // Valid UTF-8 is kept as it is. Otherwise the bytes are read as Windows-1252 and converted to
    // UTF-8, so 0x80 becomes the euro sign and 0x81, unassigned there, becomes U+0081. Overlong
    // forms and encoded surrogates do not count as valid UTF-8.
    const std::pair<Bytes, std::string> cases[] = {
        {{'c', 'a', 'f', 0xC3, 0xA9}, "caf\xC3\xA9"},               // valid UTF-8 kept
        {{'c', 'a', 'f', 0xE9}, "caf\xC3\xA9"},                     // 1252 e-acute
        {{0x80, ' ', 0x9C, 0x81}, "\xE2\x82\xAC \xC5\x93\xC2\x81"}, // euro, oe, unassigned
        {{0xC0, 0x80}, "\xC3\x80\xE2\x82\xAC"},                     // overlong: not UTF-8
        {{0xED, 0xA0, 0x80}, "\xC3\xAD\xC2\xA0\xE2\x82\xAC"},       // surrogate: not UTF-8
    };
    for (const auto& [bytes, text] : cases) {
        ArchiveWriter w;
        // The length byte and the raw bytes are written by hand so that the stored text is exactly
        // these bytes; every case is shorter than 255, so one length byte suffices.
        archiveWriteU8(&w, static_cast<uint8_t>(bytes.size()));
        archiveWriteBytes(&w, bytes.data(), bytes.size());
        ArchiveReader r = archiveReaderOver(w.bytes.data(), w.bytes.size());
        std::string back;
        ASSERT_EQ(archiveReadString(&r, &back), 0);
        EXPECT_EQ(back, text);
    }
}

TEST(Archive, TextLinesEndAtNewline)
{
    ArchiveWriter w;
    ASSERT_EQ(archiveWriteTextLine(&w, std::string(300, 'n')), 0);
    ASSERT_EQ(archiveWriteTextLine(&w, ""), 0);
    // The failed write adds nothing, so the next reads give the empty line and then tail.
    EXPECT_EQ(archiveWriteTextLine(&w, "two\nlines"), ARCHIVE_OUT_OF_RANGE);
    archiveWriteBytes(&w, "tail", 4);
    ArchiveReader r = archiveReaderOver(w.bytes.data(), w.bytes.size());
    std::string line;
    ASSERT_EQ(archiveReadTextLine(&r, &line), 0);
    EXPECT_EQ(line, std::string(300, 'n'));
    ASSERT_EQ(archiveReadTextLine(&r, &line), 0);
    EXPECT_EQ(line, "");
    ASSERT_EQ(archiveReadTextLine(&r, &line), 0);
    // A last line without a newline is still returned; only a read at the very end gives end of
    // data.
    EXPECT_EQ(line, "tail");
    EXPECT_EQ(archiveReadTextLine(&r, &line), ARCHIVE_END_OF_DATA);
}

} // namespace
