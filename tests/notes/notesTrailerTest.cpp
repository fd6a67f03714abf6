/*
 * Tests the notes trailer: a block appended after a recording's audio that holds a fixed magic, an
 * encoded notes body and a four-byte little-endian length. That length counts the magic, the body
 * and itself, so the trailer starts at the file length minus that value. Byte images are written
 * to a temporary directory and then checked for detection by file name and content, and for
 * location in memory. Saving must replace an existing trailer rather than stack a second one, and
 * stripping must leave exactly the audio. A failed read must leave the file untouched, and the
 * boolean given to extract and load decides whether the trailer is cut off afterwards.
 */
#include "notes/notesTrailer.h"

#include "platform/fileOps.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace {

using Bytes = std::vector<uint8_t>;

// Deterministic, non-constant filler, so a shifted or truncated copy of the audio fails
// comparisons; values wrap modulo 256, e.g. byte 9 is (9*31+7) & 0xFF = 30.
Bytes audio(size_t n)
{
    Bytes b(n);
    for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(i * 31 + 7);
    return b;
}

Bytes withLength(Bytes b, uint32_t length)
{
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(length >> (8 * i)));
    return b;
}

size_t magicCount(const Bytes& b)
{
    size_t n = 0;
    const uint8_t* m = reinterpret_cast<const uint8_t*>(NotesTrailer::kMagic);
    // Counts overlapping matches too, because the iterator moves one byte past each hit rather
    // than past the whole magic.
    for (auto it = b.begin(); (it = std::search(it, b.end(), m, m + NotesTrailer::kMagicSize)) != b.end();
         ++it)
        ++n;
    return n;
}

TEST(NotesTrailer, DetectionNeedsTheNameTheLengthAndTheMagic)
{
    Bytes sound = audio(100);
    Bytes magic(NotesTrailer::kMagic, NotesTrailer::kMagic + NotesTrailer::kMagicSize);
    Bytes good = sound;
    good.insert(good.end(), magic.begin(), magic.end());
    good.insert(good.end(), {1, 2, 3});
    // Stored length 26 = 19 magic + 3 body + 4 length bytes, so in this 126-byte image the trailer
    // starts at 126 - 26 = 100, as the checks below expect.
    good = withLength(good, 19 + 3 + 4);

    Bytes badMagic = good;
    badMagic[100] = 'x';
    Bytes zero = withLength(sound, 0);
    // The image is 104 bytes, so this length would put the magic at offset 0, where audio lies
    // instead.
    Bytes tooLong = withLength(sound, 104);
    // 22 is below 19 + 4, too little to hold even the magic and the length field.
    Bytes tooShort = withLength(sound, 22);

    struct Case {
        const char* name;
        const Bytes* bytes;
        bool found;
    };
    // Only lowercase .cf3 and .tf3 names are detected, and only when the trailer is whole; locate
    // ignores the name and sees bytes alone.
    const Case cases[] = {
        {"a.cf3", &good, true},  {"a.tf3", &good, true},     {"a.CF3", &good, false},
        {"a.Tf3", &good, false}, {"a.wav", &good, false},    {"a.cf3", &badMagic, false},
        {"a.cf3", &zero, false}, {"a.cf3", &tooLong, false}, {"a.cf3", &tooShort, false},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = dir.file(c.name);
        ASSERT_TRUE(writeBytes(path, *c.bytes));
        auto found = NotesTrailer::detect(path);
        EXPECT_EQ(found.has_value(), c.found);
        if (found) {
            EXPECT_EQ(found->start(), 100u);
            EXPECT_EQ(found->bodySize(), 3u);
        }
        EXPECT_EQ(NotesTrailer::locate(c.bytes->data(), c.bytes->size()).has_value(), c.bytes == &good);
    }
    // Three bytes cannot hold the four-byte length, so nothing is located.
    EXPECT_FALSE(NotesTrailer::locate(good.data(), 3).has_value());
}

class TrailerFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        path = dir.file("Conference.tf3");
        ASSERT_TRUE(writeBytes(path, sound));
        primary.addNote(1000, 0, "first", "");
        secondary.addNote(2000, 0, "second", "");
    }

    TempDir dir;
    std::string path;
    Bytes sound = audio(5000);
    CBookmarks primary, secondary;
};

TEST_F(TrailerFile, SaveAppendsThenReplacesItsOwnTrailer)
{
    ASSERT_TRUE(NotesTrailer::save(path, primary, secondary).ok());
    Bytes once = readBytes(path);
    EXPECT_TRUE(std::equal(sound.begin(), sound.end(), once.begin()));
    EXPECT_TRUE(FileOps::isReadOnly(path));
    auto found = NotesTrailer::detect(path);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->start(), sound.size());
    EXPECT_EQ(found->fileLength, once.size());

    // A shorter set of notes replaces the trailer and the file is cut after it.
    primary.clearNotes();
    ASSERT_TRUE(NotesTrailer::save(path, primary, secondary).ok());
    Bytes twice = readBytes(path);
    EXPECT_LT(twice.size(), once.size());
    // A second magic would mean the new trailer had been stacked after the old one.
    EXPECT_EQ(magicCount(twice), 1u);
    EXPECT_TRUE(std::equal(sound.begin(), sound.end(), twice.begin()));

    CBookmarks p, s;
    // With false the trailer stays; only the secondary note survives because primary was cleared.
    ASSERT_TRUE(NotesTrailer::load(path, false, p, s).ok());
    EXPECT_EQ(p.count(), 0u);
    ASSERT_EQ(s.count(), 1u);
    EXPECT_EQ(s.note(0).title, "second");
}

TEST_F(TrailerFile, StripLeavesExactlyTheAudio)
{
    ASSERT_TRUE(NotesTrailer::save(path, primary, secondary).ok());
    Bytes body;
    ASSERT_TRUE(NotesTrailer::extract(path, true, body).ok());
    EXPECT_EQ(readBytes(path), sound);
    EXPECT_TRUE(FileOps::isReadOnly(path)); // its protection is back
    EXPECT_EQ(body, NotesBody::encode(primary, secondary));
    // Once stripped, there is no trailer left to find.
    EXPECT_EQ(NotesTrailer::extract(path, true, body).status, NotesIoResult::NotFound);
}

TEST_F(TrailerFile, NothingIsCutWithoutAWholeTrailer)
{
    // Last four bytes that look like a length below the file size, but no magic there.
    Bytes fake = withLength(sound, 1000);
    ASSERT_TRUE(writeBytes(path, fake));
    Bytes body{9};
    EXPECT_EQ(NotesTrailer::extract(path, true, body).status, NotesIoResult::NotFound);
    EXPECT_EQ(readBytes(path), fake);
    // The body was seeded with 9 to show that a NotFound extract leaves the output alone.
    EXPECT_EQ(body, Bytes{9});

    // A trailer whose body does not read is kept in the file.
    Bytes broken = sound;
    broken.insert(broken.end(), NotesTrailer::kMagic, NotesTrailer::kMagic + NotesTrailer::kMagicSize);
    broken.insert(broken.end(), {13, 0, 0xFF});
    // Same layout as the good image, but these three body bytes do not decode as notes.
    broken = withLength(broken, 19 + 3 + 4);
    ASSERT_TRUE(writeBytes(path, broken));
    CBookmarks p, s;
    NotesIoResult r = NotesTrailer::load(path, true, p, s);
    // Even with stripping requested, a body that fails to decode keeps the trailer in the file.
    EXPECT_EQ(r.message, "Failed to read notes file!");
    EXPECT_EQ(readBytes(path), broken);
}

TEST_F(TrailerFile, ExtractIntoAPrivateFileThenLoadIt)
{
    ASSERT_TRUE(NotesTrailer::save(path, primary, secondary).ok());
    PrivateTempFile temp("notes");
    ASSERT_TRUE(temp.result().ok());
    ASSERT_TRUE(NotesTrailer::extractToFile(path, false, temp.path()).ok());
    EXPECT_GT(readBytes(path).size(), sound.size()); // not stripped
    CBookmarks p, s;
    ASSERT_TRUE(NotesFile().load(temp.path(), p, s).ok());
    EXPECT_EQ(p.notes(), primary.notes());
}

TEST_F(TrailerFile, MissingFileReportsTheSystemText)
{
    NotesIoResult r = NotesTrailer::save(dir.file("none.tf3"), primary, secondary);
    EXPECT_EQ(r.status, NotesIoResult::Failed);
    // The system's text for a missing file becomes the message, for both save and extract.
    EXPECT_EQ(r.message, std::strerror(ENOENT));
    Bytes body;
    EXPECT_EQ(NotesTrailer::extract(dir.file("none.tf3"), false, body).message, std::strerror(ENOENT));
}

TEST(NotesTrailerFixture, ReadsTheConferenceFixture)
{
    CBookmarks p, s;
    ASSERT_TRUE(NotesTrailer::load(testDataDir() + "/notes/conference.tf3", false, p, s).ok());
    ASSERT_EQ(p.count(), 3u);
    EXPECT_EQ(p.note(1).title, "Motion");
    EXPECT_EQ(p.recordingTitle(), "Board meeting");
    EXPECT_EQ(s.note(0).title, "Secondary");
}

} // namespace
