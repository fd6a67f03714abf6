/*
 * Tests the notes file, which stores a primary and a secondary CBookmarks collection one after the
 * other, each as a versioned little-endian record. NotesFile::load reads versions 1 to 13 and
 * gives fields an older version lacks their defaults. On corrupt input it fails with one message
 * and keeps the complete fields read before the fault. save writes version 13: it asks before
 * upgrading an older file, first copies the old bytes to a .bak file, and leaves the result
 * read-only. ByteBuilder spells records out by hand, both to check the encoder and to build edge
 * cases.
 */
#include "notes/notesFile.h"

#include "platform/fileOps.h"
#include "support/ScriptedPrompts.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

namespace {

using Bytes = std::vector<uint8_t>;

// Both collections read this one clock; notes from versions before 3 take it as their creation
// time.
constexpr int64_t kNow = 1800000000;

std::string fixture(const std::string& name)
{
    return testDataDir() + "/notes/" + name;
}

std::string versionFixture(int version)
{
    char name[16];
    // Fixtures are named with a two-digit version, from v01.tkx to v13.tkx.
    std::snprintf(name, sizeof name, "v%02d.tkx", version);
    return fixture(name);
}

// Bytes of the record layout written out by hand, to check the writer against.
struct ByteBuilder {
    Bytes bytes;
    // Values go low byte first, so u16(13) gives 0D 00 and u32(0xFFFFFFF0) gives F0 FF FF FF.
    ByteBuilder& u16(uint16_t v) { return raw({uint8_t(v), uint8_t(v >> 8)}); }
    ByteBuilder& u32(uint32_t v)
    {
        return raw({uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)});
    }
    ByteBuilder& str(const std::string& s)
    {
        bytes.push_back(static_cast<uint8_t>(s.size())); // short strings only
        bytes.insert(bytes.end(), s.begin(), s.end());
        return *this;
    }
    ByteBuilder& raw(std::initializer_list<uint8_t> b)
    {
        bytes.insert(bytes.end(), b);
        return *this;
    }
};

class NotesFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (CBookmarks* c : {&primary, &secondary}) c->setClock([] { return kNow; });
    }

    CBookmarks primary, secondary;
    NotesFile file;
    ScriptedPrompts prompts; // answers No unless told otherwise
};

TEST_F(NotesFileTest, EveryVersionReadsWithTheFillInsOfItsTime)
{
    for (int v = 1; v <= 13; ++v) {
        SCOPED_TRACE(v);
        // load fills the same collections each time, so they are reset first.
        primary.reset();
        secondary.reset();
        ASSERT_EQ(file.load(versionFixture(v), primary, secondary).status, NotesIoResult::Done);
        EXPECT_TRUE(file.notesLoaded());
        // version() reports the version the file was written in.
        EXPECT_EQ(primary.version(), v);
        EXPECT_TRUE(primary.needsRefresh());
        EXPECT_EQ(primary.label(1), "Type 1");
        ASSERT_EQ(primary.count(), 3u);
        const Note& n1 = primary.note(1);
        const Note& n2 = primary.note(2);
        EXPECT_EQ(n2.timeMs, 61250u);
        EXPECT_EQ(n2.key, 13);
        EXPECT_EQ(n2.keyText, "Vote");
        EXPECT_EQ(n1.details, "caf\xC3\xA9"); // stored as Windows-1252
        EXPECT_EQ(n2.details, "\xE2\x82\xAC"
                              "5"); // euro sign
        // By version: titles arrive in 2 and creation times in 3 (earlier versions take the
        // clock's kNow); compatFlag is set only by 4.
        EXPECT_EQ(n1.title, v >= 2 ? "Motion" : "");
        EXPECT_EQ(n1.created, v >= 3 ? 1700000001u : static_cast<uint32_t>(kNow));
        EXPECT_EQ(n2.created, v >= 3 ? 0u : static_cast<uint32_t>(kNow));
        EXPECT_EQ(primary.compatFlag(), v == 4 ? 1u : 0u);

        const CSoundQualities& q = primary.soundQualities();
        // Sound qualities arrive in 5. Their own version is v − 4 capped at 3, so 5 gives 1, 6
        // gives 2 and 7 onward give 3; older files get the defaults.
        EXPECT_EQ(q.version(), v >= 5 ? std::min(3, v - 4) : 3);
        EXPECT_EQ(q.inputRate, v >= 5 ? 100 : 1);
        EXPECT_EQ(q.furtherCheckBox, v >= 6 ? 117 : (v == 5 ? 0 : 1));
        EXPECT_EQ(q.mp3BitRate, v >= 7 ? 118 : 48000);

        // From 6 to 13, each version adds one group in turn: recording title, don't-export and
        // cut-audio, new folder, marker texts, option word, key table A, key table B, then writer
        // tag and version. Older files get this writer's own tag and version.
        EXPECT_EQ(primary.recordingTitle(), v >= 6 ? "Board meeting" : "");
        EXPECT_EQ(n1.dontExport, v >= 7 ? 1 : 0);
        EXPECT_EQ(n2.cutAudio, v >= 7 ? 1 : 0);
        EXPECT_EQ(primary.note(0).newFolder, v >= 8 ? 1 : 0);
        EXPECT_EQ(primary.markerText(13), v >= 9 ? "Vote" : "");
        EXPECT_EQ(primary.optionWord(), v >= 10 ? 7u : 0u);
        EXPECT_EQ(primary.keyTableA()[24], v >= 11 ? 24 : 0);
        EXPECT_EQ(primary.keyTableB()[0], v >= 12 ? 2 : 1);
        EXPECT_EQ(primary.writerTag(), v >= 13 ? 5u : CBookmarks::kThisWriterTag);
        EXPECT_EQ(primary.writerVersion(), v >= 13 ? "6.0.21" : "6.0.22");

        // Every fixture has one secondary note, which has a title from version 2 on.
        ASSERT_EQ(secondary.count(), 1u);
        EXPECT_EQ(secondary.note(0).timeMs, 500u);
        EXPECT_EQ(secondary.note(0).details, "second");
        EXPECT_EQ(secondary.note(0).title, v >= 2 ? "Secondary" : "");
    }
}

TEST_F(NotesFileTest, WriterProducesTheVersion13Layout)
{
    // With timestamps off, created stays 0, so the expected bytes need no clock value.
    primary.setTimestampsOn(false);
    primary.addNote(1500, 0, "Hi", "d");
    std::vector<uint8_t> body = NotesBody::encode(primary, secondary);

    // One collection record: version 13 and ten labels of "1". Then six per-note arrays, each led
    // by a 16-bit count: times, keys, key texts, details, titles, creation times. Then sound
    // qualities version 3 with eighteen values of 1 and 48000, the recording title, three flag
    // arrays, 25 marker texts, the option word, the two 25-entry key tables, and last the writer
    // tag and version.
    auto record = [](uint32_t time, bool withNote) {
        ByteBuilder b;
        b.u16(13).u16(10);
        for (int i = 0; i < 10; ++i) b.str("1");
        if (withNote) {
            b.u16(1).u32(time).u16(1).u16(0).u16(1).str("").u16(1).str("d").u16(1).str("Hi").u16(1).u32(0);
        } else {
            for (int i = 0; i < 6; ++i) b.u16(0);
        }
        b.u16(3);
        for (int i = 0; i < 18; ++i) b.u32(1);
        b.u32(48000).str("");
        for (int i = 0; i < 3; ++i) withNote ? b.u16(1).u16(0) : b.u16(0);
        b.u16(25);
        for (int i = 0; i < 25; ++i) b.str("");
        b.u32(0).u16(25);
        for (int i = 0; i < 25; ++i) b.u16(0);
        b.u16(25);
        for (int i = 0; i < 25; ++i) b.u16(1);
        b.u32(CBookmarks::kThisWriterTag).str("6.0.22");
        return b.bytes;
    };
    // The primary record comes first and the secondary follows directly, with no header between
    // them.
    Bytes expected = record(1500, true);
    Bytes second = record(0, false);
    expected.insert(expected.end(), second.begin(), second.end());
    EXPECT_EQ(body, expected);
}

TEST_F(NotesFileTest, UpgradeYesWritesVersion13AndKeepsTheOldBytesInBak)
{
    TempDir dir;
    std::string path = dir.file("rec.tkx");
    Bytes old = readBytes(versionFixture(1));
    ASSERT_TRUE(writeBytes(path, old));
    ASSERT_TRUE(file.load(path, primary, secondary).ok());
    // The added note gives save something new to write.
    primary.addNote(99000, 0, "added", "");

    // One scripted Yes, for the upgrade question.
    prompts.answers = {true};
    NotesIoResult saved = file.save(path, primary, secondary, prompts);
    ASSERT_TRUE(saved.ok()) << saved.message;
    const std::string asked = std::string("Tessark Transcriber Confirmation | ") + NotesFile::kUpgradeQuestion;
    EXPECT_EQ(prompts.questions, std::vector<std::string>{asked});
    // The .bak holds the version 1 bytes exactly as they were read.
    EXPECT_EQ(readBytes(path + ".bak"), old);
    // The saved notes file is left read-only.
    EXPECT_TRUE(FileOps::isReadOnly(path));
    EXPECT_EQ(primary.version(), 13);

    CBookmarks p2, s2;
    NotesFile again;
    ASSERT_TRUE(again.load(path, p2, s2).ok());
    EXPECT_EQ(p2.version(), 13);
    EXPECT_EQ(p2.notes(), primary.notes());
    EXPECT_EQ(s2.notes(), secondary.notes());
    // The tag comes from what was loaded: a version 1 file has none, so primary held this writer's
    // default tag.
    EXPECT_EQ(p2.writerTag(), CBookmarks::kThisWriterTag);

    // Version 13 now: the next save asks nothing.
    prompts.otherwise = true;
    // The file is read-only now, yet saving over it again succeeds. Being version 13, it raises no
    // question, even though any question would now be answered Yes.
    EXPECT_TRUE(file.save(path, primary, secondary, prompts).ok());
    EXPECT_EQ(prompts.questions.size(), 1u);
}

TEST_F(NotesFileTest, UpgradeNoLeavesTheOldFileUntouched)
{
    TempDir dir;
    std::string path = dir.file("rec.tkx");
    Bytes old = readBytes(versionFixture(5));
    ASSERT_TRUE(writeBytes(path, old));
    ASSERT_TRUE(file.load(path, primary, secondary).ok());
    primary.addNote(1, 0, "x", "");
    // The unscripted prompt answers No, so save returns Declined after asking once.
    EXPECT_EQ(file.save(path, primary, secondary, prompts).status, NotesIoResult::Declined);
    EXPECT_EQ(prompts.questions.size(), 1u);
    EXPECT_EQ(readBytes(path), old);
    EXPECT_FALSE(FileOps::exists(path + ".bak"));
}

TEST_F(NotesFileTest, ACurrentFileRoundTripsEveryField)
{
    TempDir dir;
    std::string path = dir.file("rec.tkx");
    ASSERT_TRUE(file.load(versionFixture(13), primary, secondary).ok());
    // A version 13 file saves without a question; if one were asked, the default No would have
    // made this Declined.
    ASSERT_TRUE(file.save(path, primary, secondary, prompts).ok());
    CBookmarks p2, s2;
    ASSERT_TRUE(NotesFile().load(path, p2, s2).ok());
    for (auto [a, b] : {std::pair{&primary, &p2}, std::pair{&secondary, &s2}}) {
        EXPECT_EQ(a->notes(), b->notes());
        EXPECT_EQ(a->labels(), b->labels());
        EXPECT_EQ(a->markerTexts(), b->markerTexts());
        EXPECT_EQ(a->soundQualities(), b->soundQualities());
        EXPECT_EQ(a->recordingTitle(), b->recordingTitle());
        EXPECT_EQ(a->optionWord(), b->optionWord());
        EXPECT_EQ(a->keyTableA(), b->keyTableA());
        EXPECT_EQ(a->keyTableB(), b->keyTableB());
        EXPECT_EQ(a->writerTag(), b->writerTag());
    }
    // The writer tag read from the fixture, 5, is kept rather than replaced by this writer's.
    EXPECT_EQ(p2.writerTag(), 5u);
}

// Corrupt and hostile files: each fails to read, and the collections stay consistent.
TEST_F(NotesFileTest, BrokenFilesFailToRead)
{
    Bytes good = readBytes(versionFixture(13));
    // The corruptions: version 14, version 0, the last 9 bytes cut off, per-note arrays of unequal
    // length, a note count escaped to 0xFFFFFFF0 with no data behind it, and an empty file.
    Bytes newer = good;
    newer[0] = 14;
    Bytes zero = good;
    zero[0] = 0;
    Bytes truncated(good.begin(), good.end() - 9);
    Bytes unequal = readBytes(fixture("unequal-arrays.tkx"));
    ByteBuilder huge;
    huge.u16(13).u16(0).u16(0xFFFF).u32(0xFFFFFFF0);

    TempDir dir;
    for (const Bytes& bytes : {newer, zero, truncated, unequal, huge.bytes, Bytes{}}) {
        std::string path = dir.file("bad.tkx");
        ASSERT_TRUE(writeBytes(path, bytes));
        primary.reset();
        NotesIoResult r = file.load(path, primary, secondary);
        EXPECT_EQ(r.status, NotesIoResult::Failed);
        EXPECT_EQ(r.message, "Failed to read notes file!");
        // After a failed read, notesLoaded is false.
        EXPECT_FALSE(file.notesLoaded());
    }
    // A file that cannot be opened reports NotOpened, not Failed.
    EXPECT_EQ(file.load(dir.file("missing.tkx"), primary, secondary).status, NotesIoResult::NotOpened);
}

TEST_F(NotesFileTest, AFailedReadKeepsTheCompleteFieldsReadBeforeIt)
{
    TempDir dir;
    std::string path = dir.file("bad.tkx");
    ASSERT_TRUE(writeBytes(path, readBytes(fixture("unequal-arrays.tkx"))));
    // Everything read before the faulty array is kept: three times, the keys, the key texts and
    // the labels.
    ASSERT_EQ(file.load(path, primary, secondary).status, NotesIoResult::Failed);
    ASSERT_EQ(primary.count(), 3u);
    EXPECT_EQ(primary.note(2).timeMs, 61250u);
    EXPECT_EQ(primary.note(2).keyText, "Vote");
    EXPECT_EQ(primary.note(2).title, ""); // the titles did not match the times
    EXPECT_EQ(primary.label(1), "Type 1");
}

TEST_F(NotesFileTest, FixedTablesOfOtherSizesArePaddedOrCut)
{
    // Two labels, 30 marker texts, two entries of key table A and none of B.
    ByteBuilder b;
    // Version 13 with two labels and no notes, then sound qualities, an empty title and three
    // empty flag arrays.
    b.u16(13).u16(2).str("").str("a");
    for (int i = 0; i < 6; ++i) b.u16(0);
    b.u16(3);
    for (int i = 0; i < 19; ++i) b.u32(1);
    b.str("");
    for (int i = 0; i < 3; ++i) b.u16(0);
    b.u16(30);
    for (int i = 0; i < 30; ++i) b.str(i == 24 ? "kept" : "x");
    // Option word 0, key table A with 2 entries (7 and 8), key table B with none, writer tag 1 and
    // version "v".
    b.u32(0).u16(2).u16(7).u16(8).u16(0).u32(1).str("v");
    // CBookmarks::load reads a single record straight from memory and returns 0 on success.
    ArchiveReader r = archiveReaderOver(b.bytes.data(), b.bytes.size());
    CBookmarks c;
    ASSERT_EQ(c.load(&r), 0);
    // Labels are padded to ten with empty text and marker texts are cut to 25, keeping index 24.
    // Table A is padded with 0, and the empty table B takes its default of 1.
    EXPECT_EQ(c.labels().size(), 10u);
    EXPECT_EQ(c.label(1), "a");
    EXPECT_EQ(c.label(9), "");
    EXPECT_EQ(c.markerText(24), "kept");
    EXPECT_EQ(c.keyTableA()[1], 8);
    EXPECT_EQ(c.keyTableA()[2], 0);
    EXPECT_EQ(c.keyTableB()[0], 1);
}

TEST_F(NotesFileTest, NoteCountAtTheSixteenBitEscape)
{
    // 65535 notes: every per-note array count takes the 0xFFFF escape.
    auto build = [](uint32_t n) {
        ByteBuilder b;
        b.u16(13).u16(0);
        // A count of 0xFFFF is an escape: the real count follows as 32 bits.
        auto count = [&] { b.u16(0xFFFF).u32(n); };
        count();
        // Note i sits at i ms, so the last of 65535 notes is at 65534.
        for (uint32_t i = 0; i < n; ++i) b.u32(i);
        count();
        for (uint32_t i = 0; i < n; ++i) b.u16(0);
        for (int a = 0; a < 3; ++a) {
            count();
            for (uint32_t i = 0; i < n; ++i) b.str("");
        }
        count();
        for (uint32_t i = 0; i < n; ++i) b.u32(0);
        b.u16(3);
        for (int i = 0; i < 19; ++i) b.u32(1);
        b.str("");
        for (int a = 0; a < 3; ++a) {
            count();
            for (uint32_t i = 0; i < n; ++i) b.u16(0);
        }
        // No marker texts, option word 0, empty key tables, writer tag 1 and version "v".
        b.u16(0).u32(0).u16(0).u16(0).u32(1).str("v");
        return b.bytes;
    };
    Bytes full = build(65535);
    ArchiveReader r = archiveReaderOver(full.data(), full.size());
    CBookmarks c;
    ASSERT_EQ(c.load(&r), 0);
    EXPECT_EQ(c.count(), 65535u);
    EXPECT_EQ(c.note(65534).timeMs, 65534u);

    // 65535 notes load, but 65536 are refused as malformed.
    Bytes tooMany = build(65536);
    r = archiveReaderOver(tooMany.data(), tooMany.size());
    EXPECT_EQ(c.load(&r), ARCHIVE_MALFORMED);
}

TEST_F(NotesFileTest, AFileThatFailedToLoadIsBackedUpBeforeTheFirstSaveOverIt)
{
    TempDir dir;
    std::string path = dir.file("rec.tkx");
    Bytes corrupt = readBytes(versionFixture(13));
    // Half of a version 13 file fails to read.
    corrupt.resize(corrupt.size() / 2);
    ASSERT_TRUE(writeBytes(path, corrupt));
    ASSERT_EQ(file.load(path, primary, secondary).status, NotesIoResult::Failed);
    primary.addNote(5, 0, "new", "");

    prompts.otherwise = true;
    // Saving over a file that failed to load asks nothing, even with Yes on offer, and first
    // copies the unreadable bytes to .bak.
    ASSERT_TRUE(file.save(path, primary, secondary, prompts).ok());
    EXPECT_TRUE(prompts.questions.empty());
    EXPECT_EQ(readBytes(path + ".bak"), corrupt);

    // Once saved, the file is ours: the copy is not made again.
    std::filesystem::remove(path + ".bak");
    // The second save makes no new .bak.
    ASSERT_TRUE(file.save(path, primary, secondary, prompts).ok());
    EXPECT_FALSE(FileOps::exists(path + ".bak"));
}

TEST_F(NotesFileTest, NoBackupNoSave)
{
    TempDir dir;
    std::string path = dir.file("rec.tkx");
    Bytes old = readBytes(versionFixture(2));
    ASSERT_TRUE(writeBytes(path, old));
    // A directory at the .bak path makes the copy impossible.
    std::filesystem::create_directory(path + ".bak"); // the copy cannot be made
    ASSERT_TRUE(file.load(path, primary, secondary).ok());
    prompts.answers = {true};
    NotesIoResult r = file.save(path, primary, secondary, prompts);
    // save fails with a message naming the backup path, and the original bytes stay in place.
    EXPECT_EQ(r.status, NotesIoResult::Failed);
    EXPECT_EQ(r.message, "Can't make a backup copy of this notes file to\n" + path + ".bak");
    EXPECT_EQ(readBytes(path), old);
}

TEST_F(NotesFileTest, FailedSavesKeepTheOldFileAndSayWhy)
{
    TempDir dir;
    // A missing folder makes creating the file fail.
    NotesIoResult r = file.save(dir.file("no/folder/rec.tkx"), primary, secondary, prompts);
    EXPECT_EQ(r.message, "Error attempting to create notes file! (cause: 2)");

    // A folder in the way of the final rename fails the write; nothing else is touched.
    std::string blocked = dir.file("blocked.tkx");
    std::filesystem::create_directory(blocked);
    ASSERT_TRUE(writeBytes(blocked + "/keep", {1}));
    r = file.save(blocked, primary, secondary, prompts);
    EXPECT_EQ(r.message, "Failed to write notes file!");
    EXPECT_EQ(readBytes(blocked + "/keep"), Bytes{1});
    size_t entries = 0;
    // Only the blocked directory remains in the temporary folder.
    for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(dir.path())) ++entries;
    EXPECT_EQ(entries, 1u); // no temporary file left behind
}

TEST_F(NotesFileTest, RemoveClearsProtectionAndNotes)
{
    TempDir dir;
    std::string path = dir.file("rec.tkx");
    // A new file is saved read-only; remove deletes it anyway and empties the primary notes.
    ASSERT_TRUE(file.save(path, primary, secondary, prompts).ok());
    ASSERT_TRUE(FileOps::isReadOnly(path));
    primary.addNote(1, 0, "n", "");
    EXPECT_TRUE(file.remove(path, primary).ok());
    EXPECT_FALSE(FileOps::exists(path));
    EXPECT_EQ(primary.count(), 0u);
}

TEST(NotesFilePaths, NotesPathAndTypesThatKeepAFile)
{
    // The extension is replaced by .tkx, or .tkx is added when the name has none. A dot in a
    // directory name does not count as an extension.
    EXPECT_EQ(NotesFile::pathFor("/r/Meeting.wav"), "/r/Meeting.tkx");
    EXPECT_EQ(NotesFile::pathFor("/r.d/Meeting"), "/r.d/Meeting.tkx");
    const bool expected[13] = {false, true,  false, true, false, false, true,
                               true,  false, true,  true, true,  true};
    for (int type = 0; type < 13; ++type)
        EXPECT_EQ(NotesFile::typeKeepsNotesFile(type, false), expected[type]) << type;
    // With the second argument true, type 5 keeps a notes file while 8 still does not.
    // typeCarriesNotes says 8 carries notes and 5 does not.
    EXPECT_TRUE(NotesFile::typeKeepsNotesFile(5, true));
    EXPECT_FALSE(NotesFile::typeKeepsNotesFile(8, true));
    EXPECT_TRUE(NotesFile::typeCarriesNotes(8, false));
    EXPECT_FALSE(NotesFile::typeCarriesNotes(5, false));
}

TEST(AgendaFileTest, ReadsTheFixtureAndRoundTrips)
{
    CBookmarks agenda;
    ASSERT_TRUE(AgendaFile::read(testDataDir() + "/notes/agenda.agd", agenda).ok());
    ASSERT_EQ(agenda.count(), 3u);
    // In the agenda fixture, note 2 has timeMs 3 and details spanning two lines.
    EXPECT_EQ(agenda.note(2).timeMs, 3u);
    EXPECT_EQ(agenda.note(2).details, "Budget\nStaffing");
    EXPECT_EQ(agenda.recordingTitle(), "Monthly board");
    EXPECT_EQ(agenda.markerText(24), "Marker 24");

    TempDir dir;
    std::string path = dir.file("a.agd");
    ASSERT_TRUE(AgendaFile::write(path, agenda).ok());
    // Unlike a notes file, a written agenda file is left writable.
    EXPECT_FALSE(FileOps::isReadOnly(path));
    CBookmarks back;
    ASSERT_TRUE(AgendaFile::read(path, back).ok());
    EXPECT_EQ(back.notes(), agenda.notes());
    EXPECT_EQ(back.recordingTitle(), "Monthly board");
    EXPECT_EQ(back.markerTexts(), agenda.markerTexts());

    // The bytes 13, 0 give version 13, and the record stops one byte later.
    ASSERT_TRUE(writeBytes(path, {13, 0, 1}));
    EXPECT_EQ(AgendaFile::read(path, back).message, "Failed to read agenda file!");
    EXPECT_EQ(AgendaFile::read(dir.file("none.agd"), back).status, NotesIoResult::NotOpened);
    // After those two failed reads, back holds no notes.
    EXPECT_EQ(back.count(), 0u);
    EXPECT_EQ(AgendaFile::write(dir.file("no/dir.agd"), back).message,
              "Error attempting to create agenda file!");
}

} // namespace
