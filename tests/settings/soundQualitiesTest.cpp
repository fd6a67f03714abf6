/*
 * Tests the binary record of CSoundQualities: a 16-bit version followed by little-endian 32-bit
 * members, 19 of them in version 3 and fewer in older versions. Loading an older record fills the
 * members it lacks. An unknown version or a record too short for its version is refused, and
 * neither the object nor the reader position changes.
 */
#include "settings/soundQualities.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Member k is written as 100 + k, so radioRecordingType, member 16, reads back as 116.
std::vector<uint8_t> record(uint16_t version, int members)
{
    ArchiveWriter w;
    archiveWriteU16(&w, version);
    for (int i = 0; i < members; ++i) archiveWriteI32(&w, 100 + i);
    return w.bytes;
}

TEST(SoundQualities, FreshSetAndWrittenRecord)
{
    CSoundQualities q;
    CSoundQualities::Members expected;
    expected.fill(1);
    expected[18] = 48000;
    EXPECT_EQ(q.members(), expected);
    EXPECT_EQ(q.version(), 3);

    q.inputRate = 22050;
    q.mp3BitRate = -7;
    ArchiveWriter w;
    ASSERT_EQ(q.store(&w), 0);
    // 2 bytes of version plus 19 four-byte members gives 78.
    ASSERT_EQ(w.bytes.size(), 2u + 19 * 4);
    EXPECT_EQ(w.bytes[0], 3);
    EXPECT_EQ(w.bytes[2], 0x22); // 22050 = 0x5622, little-endian
    EXPECT_EQ(w.bytes[3], 0x56);
    ArchiveReader r = archiveReaderOver(w.bytes.data(), w.bytes.size());
    CSoundQualities back;
    ASSERT_EQ(back.load(&r), 0);
    EXPECT_EQ(back, q);
}

TEST(SoundQualities, OlderVersionsFillTheMissingMembers)
{
    struct Case {
        uint16_t version;
        int stored;
        int32_t eighteenth;
        int32_t bitRate;
    };
    // Version 1 holds 17 members, so furtherCheckBox comes out 0 and mp3BitRate 48000. Version 2
    // adds the eighteenth (117) and version 3 the nineteenth (118).
    const Case cases[] = {{1, 17, 0, 48000}, {2, 18, 117, 48000}, {3, 19, 117, 118}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        std::vector<uint8_t> bytes = record(c.version, c.stored);
        bytes.push_back(0xAB); // whatever follows is not part of the record
        ArchiveReader r = archiveReaderOver(bytes.data(), bytes.size());
        CSoundQualities q;
        ASSERT_EQ(q.load(&r), 0);
        // The reader stops just before the extra byte.
        EXPECT_EQ(r.pos, bytes.size() - 1);
        EXPECT_EQ(q.version(), c.version);
        EXPECT_EQ(q.inputRate, 100);
        EXPECT_EQ(q.radioRecordingType, 116);
        EXPECT_EQ(q.furtherCheckBox, c.eighteenth);
        EXPECT_EQ(q.mp3BitRate, c.bitRate);
    }
}

TEST(SoundQualities, UnknownVersionOrShortRecordChangesNothing)
{
    // Version 0 and version 4 are unknown. Version 3 with only 18 members is short.
    for (const std::vector<uint8_t>& bytes : {record(0, 19), record(4, 20), record(3, 18)}) {
        ArchiveReader r = archiveReaderOver(bytes.data(), bytes.size());
        CSoundQualities q;
        EXPECT_NE(q.load(&r), 0);
        // A refused record leaves the reader at 0 and the object equal to a fresh one.
        EXPECT_EQ(r.pos, 0u);
        EXPECT_EQ(q, CSoundQualities());
    }
}

} // namespace
