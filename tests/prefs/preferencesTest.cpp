/*
 * Tests the preferences reader and writer against a byte image built entry by entry with the
 * archive write functions, so the reader's layout is checked against a second, independent listing
 * of the format. Fixture builds that image, and readFixture parses it into a Preferences seeded
 * with "/default/" so that entries never read are seen to keep their defaults. The tests cover
 * each field's place, write-and-read round trips, truncated files, range checks, marker list
 * bounds, write failures that leave the old file whole, and the config and documents folder
 * lookup. ScopedEnv sets or removes one environment variable for the length of a test and puts it
 * back afterwards.
 */
#include "prefs/preferences.h"

#include "devices/deviceSelection.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <optional>

namespace {

// A file written entry by entry in the order the format lays down, independent of the
// reader's own table, with a distinct value in every entry. `stopAfter` ends it early;
// `override` replaces one integer entry.
struct Fixture {
    // 99 writes every entry through the last one; a parse of the whole file counts 99 entries
    // read.
    int stopAfter = 99;
    // 0 matches no entry, since entries are numbered from 1. Only entries written through
    // integer() can be overridden; text, float, double and string entries ignore it.
    int overrideEntry = 0;
    int32_t overrideValue = 0;
    // Left empty, entry 8 is written as 32000.0f.
    std::optional<float> floatEntry8;
    // Left empty, 25 markers are written; 0xFFFFFFFF writes raw values in place of a list.
    std::optional<uint32_t> markerCount;

    // Each builder returns *this so calls chain, as in Fixture().upTo(4).with(4, 0).
    Fixture& upTo(int last)
    {
        stopAfter = last;
        return *this;
    }
    Fixture& with(int entry, int32_t value)
    {
        overrideEntry = entry;
        overrideValue = value;
        return *this;
    }
    Fixture& inputRate(float rate)
    {
        floatEntry8 = rate;
        return *this;
    }
    Fixture& markers(uint32_t count)
    {
        markerCount = count;
        return *this;
    }

    // Entries are written strictly in order, so upTo(42) yields a byte prefix of upTo(43); the
    // truncation test relies on this.
    std::vector<uint8_t> bytes() const
    {
        ArchiveWriter w;
        for (int n = 1; n <= stopAfter; ++n) entry(w, n);
        return w.bytes;
    }

    // Every integer entry passes through here, which is what lets with() replace any one of them.
    void integer(ArchiveWriter& w, int n, int32_t value) const
    {
        archiveWriteI32(&w, n == overrideEntry ? overrideValue : value);
    }

    // Entries with fixed or special content are listed first, then the string entries by range,
    // then the remaining integers.
    void entry(ArchiveWriter& w, int n) const
    {
        switch (n) {
        case 1:
            archiveWriteTextLine(&w, "Mixer One");
            return;
        case 2:
            archiveWriteTextLine(&w, "USB Headset");
            return;
        case 3:
            archiveWriteTextLine(&w, "Speakers");
            return;
        case 4:
            integer(w, n, 0);
            return;
        case 5:
            integer(w, n, 1);
            return;
        case 6:
            archiveWriteTextLine(&w, "/home/u/Rec/");
            return;
        case 7:
            archiveWriteTextLine(&w, "Smith");
            return;
        case 8:
            // inputRate() swaps in a bad float for the range test.
            archiveWriteFloat(&w, floatEntry8.value_or(32000.0f));
            return;
        case 9:
            integer(w, n, 2);
            return;
        case 10:
            integer(w, n, 1);
            return;
        case 11:
            archiveWriteFloat(&w, 8000.0f);
            return;
        case 12:
            integer(w, n, 1);
            return;
        case 13:
            integer(w, n, 1);
            return;
        case 14:
            integer(w, n, 3);
            return;
        // Entries 26 and 27 use archiveWriteDouble and archiveWriteString, not text lines.
        case 26:
            archiveWriteDouble(&w, 123.25);
            return;
        case 27:
            archiveWriteString(&w, "/home/u/Rec/last.wav");
            return;
        case 40:
            integer(w, n, 3);
            return;
        case 41:
            integer(w, n, 4100);
            return;
        case 42:
            // Entry 81 holds a different folder, so the tests can tell which of the two is read
            // into imageExportFolder.
            archiveWriteString(&w, "/image/42/");
            return;
        case 43: {
            // Two fields are set away from their defaults; the cut test expects agc2Gain to stay
            // 0.18f when this object is not read.
            CVoiceBoost vb;
            vb.agc2Gain = 0.43f;
            vb.slowDownFactor = 1.5f;
            vb.serialize(&w);
            return;
        }
        case 47:
            // Entries 47, 48, 63 and 66 to 68 carry their own number as their value, which stays
            // inside each field's range.
            integer(w, n, 47);
            return;
        case 48:
            integer(w, n, 48);
            return;
        case 51:
            archiveWriteTextLine(&w, "Line In");
            return;
        case 63:
            integer(w, n, 63);
            return;
        case 66:
            integer(w, n, 66);
            return;
        case 67:
            integer(w, n, 67);
            return;
        case 68:
            integer(w, n, 68);
            return;
        case 81:
            archiveWriteString(&w, "/image/81/");
            return;
        case 86: {
            // Writes these two raw values in place of a list, so the reader meets a count no file
            // could hold.
            if (markerCount && *markerCount == 0xFFFFFFFFu) {
                archiveWriteU16(&w, 0xFFFF);
                archiveWriteU32(&w, 0xFFFFFFFFu);
                return;
            }
            std::vector<std::string> markers;
            // Markers are named "marker 0", "marker 1" and so on, so a test can check both how
            // many were read and that they come in order.
            for (uint32_t i = 0; i < markerCount.value_or(25); ++i)
                markers.push_back("marker " + std::to_string(i));
            archiveWriteStringArray(&w, markers);
            return;
        }
        case 93:
            integer(w, n, 5);
            return;
        case 95:
            integer(w, n, 875);
            return;
        case 97:
            archiveWriteFloat(&w, 9.5f);
            return;
        default:
            break;
        }
        // String entries carry their own number, e.g. entry 52 reads back as "text 52".
        if ((n >= 30 && n <= 39) || n == 52 || (n >= 54 && n <= 59) || n == 82 || n == 94 || n == 96) {
            archiveWriteString(&w, "text " + std::to_string(n));
            return;
        }
        // The remaining integers: flags, choices and positions, each distinct where its
        // range allows.
        switch (n) {
        // Flag entries get n % 2: 76 gives 0 and 77 gives 1, matching the two pedal recording
        // actions checked below.
        case 16:
        case 20:
        case 25:
        case 76:
        case 77:
        case 78:
            integer(w, n, n % 2);
            return;
        // 8 lies inside the range for recordingType; the range test uses 13 and -1 as values
        // outside it.
        case 18:
            integer(w, n, 8);
            return;
        case 23:
            integer(w, n, 1);
            return;
        default:
            // Any other entry gets 1000 + n, so entry 15 reads back as 1015 into applyVoiceBoost.
            integer(w, n, 1000 + n);
            return;
        }
    }
};

// The result is copied out only when asked for, and the Preferences is returned either way.
Preferences readFixture(const Fixture& f, PreferencesReadResult* result = nullptr)
{
    const std::vector<uint8_t> bytes = f.bytes();
    Preferences p("/default/");
    const PreferencesReadResult r = p.parse(bytes.data(), bytes.size());
    if (result) *result = r;
    return p;
}

TEST(Preferences, EveryEntryReadsFromItsPlace)
{
    PreferencesReadResult result;
    const Preferences p = readFixture(Fixture{}, &result);
    EXPECT_TRUE(result.found);
    EXPECT_TRUE(result.complete());
    EXPECT_EQ(result.valuesReplaced, 0);

    EXPECT_EQ(p.mixerName, "Mixer One");
    EXPECT_EQ(p.recordingDeviceName, "USB Headset");
    EXPECT_EQ(p.playbackDeviceName, "Speakers");
    EXPECT_EQ(p.micInput, 0);
    EXPECT_EQ(p.lineInput, 1);
    EXPECT_EQ(p.defaultDirectory, "/home/u/Rec/");
    EXPECT_EQ(p.fileSuffix, "Smith");
    EXPECT_EQ(p.inputRate, 32000.0f);
    EXPECT_EQ(p.inputChannels, 2);
    EXPECT_EQ(p.inputSampleSize, 1);
    EXPECT_EQ(p.outputRate, 8000.0f);
    EXPECT_EQ(p.fileTypeChoice, 3);
    // fileTypeChoice 3 from entry 14 maps to file type code 256.
    EXPECT_EQ(p.fileTypeCode(), 256);
    EXPECT_EQ(p.applyVoiceBoost, 1015);
    EXPECT_EQ(p.undoAllowed, 1017);
    EXPECT_EQ(p.recordingType, 8);
    EXPECT_EQ(p.levelControlOff, 1024);
    EXPECT_EQ(p.lastFilePosition, 123.25);
    EXPECT_EQ(p.lastFile, "/home/u/Rec/last.wav");
    EXPECT_EQ(p.reopenLastFile, 1028);
    EXPECT_EQ(p.editNoteFirst, 1029);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(p.texts[static_cast<size_t>(i)], "text " + std::to_string(30 + i));
    EXPECT_EQ(p.recordingBufferChoice, 3);
    EXPECT_EQ(p.diskUpdateTimeMs, 4100);
    EXPECT_EQ(p.imageExportFolder, "/image/81/"); // entry 81 is read over entry 42
    EXPECT_FLOAT_EQ(p.voiceBoost.agc2Gain, 0.43f);
    EXPECT_FLOAT_EQ(p.voiceBoost.slowDownFactor, 1.5f);
    EXPECT_EQ(p.centerPedalEnabled, 1044);
    EXPECT_EQ(p.leftPedalStepSeconds, 47);
    EXPECT_EQ(p.rightPedalStepSeconds, 48);
    EXPECT_EQ(p.firstStartDone, 1050);
    EXPECT_EQ(p.mixerInputLine, "Line In");
    EXPECT_EQ(p.lanArchiveFolder, "text 52");
    EXPECT_EQ(p.removableRecordingCard, "text 54");
    EXPECT_EQ(p.defaultRecordingInput, "text 59");
    EXPECT_EQ(p.useRemovableRecording, 1060);
    EXPECT_EQ(p.rewindOnStopSeconds, 63);
    EXPECT_EQ(p.autoRemovablePlayback, 1064);
    EXPECT_EQ(p.showOsWarning, 1065);
    EXPECT_EQ(p.leftPedalKey, 66);
    EXPECT_EQ(p.centerPedalKey, 67);
    EXPECT_EQ(p.rightPedalKey, 68);
    EXPECT_EQ(p.leftPedalShift, 1069);
    EXPECT_EQ(p.virtualPedalKeysEnabled, 1075);
    EXPECT_EQ(p.centerPedalRecordingAction, 0);
    EXPECT_EQ(p.leftPedalRecordingAction, 1);
    EXPECT_EQ(p.leftPedalMode, 1079);
    EXPECT_EQ(p.rightPedalMode, 1080);
    EXPECT_EQ(p.webcastFolder, "text 82");
    EXPECT_EQ(p.lowVolumeLevelDb, 1084);
    ASSERT_EQ(p.markers.size(), 25u);
    EXPECT_EQ(p.markers[24], "marker 24");
    EXPECT_EQ(p.markersWindowX, 1087);
    EXPECT_EQ(p.agendaWindowY, 1090);
    EXPECT_EQ(p.mainWindowTop, 1092);
    EXPECT_EQ(p.filesPerRecording, 5);
    EXPECT_EQ(p.arrayFirstDeviceName, "text 94");
    EXPECT_EQ(p.playbackBufferMs, 875);
    EXPECT_EQ(p.speakerDeviceName, "text 96");
    EXPECT_EQ(p.readbackLeadSeconds, 9.5f);
    EXPECT_EQ(p.force44kPlayback, 1098);
    EXPECT_EQ(p.force44kRecording, 1099);

    // The remembered names come from entries 2, 3, 96 and 94.
    const RememberedDeviceNames names = p.rememberedDevices();
    EXPECT_EQ(names.recording, "USB Headset");
    EXPECT_EQ(names.playing, "Speakers");
    EXPECT_EQ(names.speaker, "text 96");
    EXPECT_EQ(names.arrayFirst, "text 94");
}

// Writes a Preferences, reads it back into one seeded with another directory, and checks that the
// whole object compares equal.
TEST(Preferences, WrittenFileReadsBackEntryByEntry)
{
    TempDir dir;
    const std::string path = dir.file("Tessark/Tessark_53.prefs");
    Preferences written = readFixture(Fixture{});
    // A name too long for a one-byte length, and one a text line carries past 255 bytes.
    written.lastFile = std::string(300, 'x');
    written.recordingDeviceName = std::string(400, 'd');
    written.lastFilePosition = 7.125;
    ASSERT_TRUE(written.write(path).ok());

    Preferences again("/elsewhere/");
    EXPECT_TRUE(again.read(path).complete());
    // The default directory given to the constructor is replaced by the value read from the file.
    EXPECT_EQ(again, written);
    EXPECT_EQ(again.recordingDeviceName, std::string(400, 'd'));
    EXPECT_EQ(again.lastFile, std::string(300, 'x'));

    // What the fixture wrote for entry 42 is not kept: both places hold one folder.
    std::vector<uint8_t> bytes;
    // serialize returns 0 on success, and the file on disk matches its bytes exactly.
    ASSERT_EQ(written.serialize(&bytes), 0);
    EXPECT_EQ(readBytes(path), std::vector<unsigned char>(bytes.begin(), bytes.end()));
}

TEST(Preferences, MicOrLineInputRule)
{
    const std::tuple<int32_t, int32_t, int32_t, int32_t> cases[] = {
        {0, 0, 1, 0}, {0, 1, 0, 1}, {1, 0, 1, 0}, {1, 1, 1, 1}};
    for (const auto& [mic, line, micRead, lineRead] : cases) {
        Preferences p;
        p.micInput = mic;
        p.lineInput = line;
        std::vector<uint8_t> bytes;
        ASSERT_EQ(p.serialize(&bytes), 0);
        Preferences again;
        again.parse(bytes.data(), bytes.size());
        EXPECT_EQ(again.micInput, micRead) << mic << line;
        EXPECT_EQ(again.lineInput, lineRead) << mic << line;
    }

    // A file that ends after "Mic Input" holding 0: "Line Input" keeps its default (0),
    // and the rule still chooses "Mic Input", as the same values written whole would.
    const std::vector<uint8_t> cut = Fixture().upTo(4).with(4, 0).bytes();
    Preferences p;
    // The cut falls right after entry 4, so exactly four entries count as read.
    EXPECT_EQ(p.parse(cut.data(), cut.size()).entriesRead, 4);
    EXPECT_EQ(p.micInput, 1);
    EXPECT_EQ(p.lineInput, 0);
    std::vector<uint8_t> bytes;
    ASSERT_EQ(p.serialize(&bytes), 0);
    Preferences again;
    ASSERT_TRUE(again.parse(bytes.data(), bytes.size()).complete());
    // Written whole, the values the rule chose read back unchanged.
    EXPECT_TRUE(again == p);
}

TEST(Preferences, TruncatedFileKeepsTheDefaultsOfTheEntriesNotRead)
{
    const std::vector<uint8_t> whole = Fixture{}.bytes();
    const Preferences defaults("/default/");
    // Cuts every 7 bytes: each prefix shorter than the whole file reads fewer than 99 entries and
    // leaves later fields at their defaults.
    for (size_t cut = 0; cut < whole.size(); cut += 7) {
        Preferences p("/default/");
        const PreferencesReadResult r = p.parse(whole.data(), cut);
        EXPECT_LT(r.entriesRead, 99) << cut;
        if (r.entriesRead < 99) {
            EXPECT_EQ(p.force44kRecording, defaults.force44kRecording);
        }
        if (r.entriesRead < 86) {
            EXPECT_EQ(p.markers, defaults.markers);
        }
    }

    // Cut inside a text line: the part before the cut is not taken for the name.
    const size_t inEntry2 = std::string("Mixer One\nUSB Head").size();
    Preferences cutName("/default/");
    EXPECT_EQ(cutName.parse(whole.data(), inEntry2).entriesRead, 1);
    EXPECT_EQ(cutName.recordingDeviceName, "unknown");

    // Cut inside the voice boost object: it and everything after it stay as they were.
    std::vector<uint8_t> bytes = Fixture().upTo(42).bytes();
    const std::vector<uint8_t> withVb = Fixture().upTo(43).bytes();
    bytes.insert(bytes.end(), withVb.begin() + static_cast<long>(bytes.size()),
                 withVb.begin() + static_cast<long>(bytes.size()) + 30);
    Preferences p("/default/");
    const PreferencesReadResult r = p.parse(bytes.data(), bytes.size());
    EXPECT_EQ(r.entriesRead, 42);
    // Entry 42 is kept here because entry 81, which would replace it, is never reached.
    EXPECT_EQ(p.imageExportFolder, "/image/42/");
    // 0.18f and 1 are the defaults, not the fixture's 0.43f and 1044.
    EXPECT_FLOAT_EQ(p.voiceBoost.agc2Gain, 0.18f);
    EXPECT_EQ(p.centerPedalEnabled, 1);
}

TEST(Preferences, MicrophonePlacementIsHandedToTheVoiceBoostSettings)
{
    // A file that ends after entry 20 (placement close): the voice boost object
    // is not read, so the placement alone decides its microphone preset.
    const Fixture f = Fixture().upTo(20).with(20, 0);
    PreferencesReadResult r;
    const Preferences p = readFixture(f, &r);
    EXPECT_EQ(r.entriesRead, 20);
    EXPECT_EQ(p.voiceBoost.farMicrophone, 0);
    EXPECT_FLOAT_EQ(p.voiceBoost.noiseSuppression, 0.5f);
}

TEST(Preferences, ValuesOutOfRangeTakeTheirDefaults)
{
    const Preferences defaults("/default/");
    struct Case {
        int entry;
        int32_t value;
        // A pointer to member lets one loop compare any int32_t field against the defaults.
        int32_t Preferences::*member;
    } cases[] = {
        {18, 13, &Preferences::recordingType},         {18, -1, &Preferences::recordingType},
        {66, 74, &Preferences::leftPedalKey},          {67, -1, &Preferences::centerPedalKey},
        {68, 1 << 30, &Preferences::rightPedalKey},    {93, 0, &Preferences::filesPerRecording},
        {93, 6, &Preferences::filesPerRecording},      {95, 130, &Preferences::playbackBufferMs},
        {95, 1125, &Preferences::playbackBufferMs},    {40, 4, &Preferences::recordingBufferChoice},
        {9, 0, &Preferences::inputChannels},           {13, 3, &Preferences::outputSampleSize},
        {14, 4, &Preferences::fileTypeChoice},         {41, 0, &Preferences::diskUpdateTimeMs},
        {47, -10, &Preferences::leftPedalStepSeconds}, {76, 3, &Preferences::centerPedalRecordingAction},
    };
    for (const Case& c : cases) {
        PreferencesReadResult r;
        // Only one entry is bad per file, so exactly one value should be replaced.
        const Preferences p = readFixture(Fixture().with(c.entry, c.value), &r);
        EXPECT_EQ(p.*c.member, defaults.*c.member) << "entry " << c.entry << " value " << c.value;
        EXPECT_EQ(r.valuesReplaced, 1) << c.entry;
        EXPECT_TRUE(r.complete()) << c.entry; // the rest of the file still reads
    }

    // NaN, infinity, zero and a negative rate are each rejected and leave the default rate.
    for (float bad : {std::nanf(""), std::numeric_limits<float>::infinity(), 0.0f, -22050.0f}) {
        const Preferences p = readFixture(Fixture().inputRate(bad));
        EXPECT_EQ(p.inputRate, defaults.inputRate) << bad;
    }
}

TEST(Preferences, MarkerListCountsAreBounded)
{
    // Three markers are padded out to 25 with empty strings, and entry 87 after the list still
    // reads as 1087.
    Preferences shortList = readFixture(Fixture().markers(3));
    ASSERT_EQ(shortList.markers.size(), 25u);
    EXPECT_EQ(shortList.markers[2], "marker 2");
    EXPECT_EQ(shortList.markers[3], "");
    EXPECT_EQ(shortList.markersWindowX, 1087);

    // A list of 40 is cut down to 25 entries.
    EXPECT_EQ(readFixture(Fixture().markers(40)).markers.size(), 25u);

    // A count no file could hold stops the reading there without allocating it.
    PreferencesReadResult r;
    const Preferences hostile = readFixture(Fixture().markers(0xFFFFFFFFu), &r);
    // Reading stops at 85 entries, and markersWindowX is 598, not the fixture's 1087, so nothing
    // after the list was read.
    EXPECT_EQ(r.entriesRead, 85);
    EXPECT_EQ(hostile.markers, Preferences().markers);
    EXPECT_EQ(hostile.markersWindowX, 598);
}

TEST(Preferences, WriteFailuresKeepTheOldFile)
{
    TempDir dir;
    const std::string path = dir.file("Tessark/Tessark_53.prefs");
    Preferences p("/rec/");
    ASSERT_TRUE(p.write(path).ok());
    const auto before = readBytes(path);

    // A newline cannot be stored in a text line; the old file stays whole.
    p.fileSuffix = "two\nlines";
    // A failed write reports its message instead of ok(), and the bytes from the earlier write
    // stay as they were.
    EXPECT_EQ(p.write(path).message, kPrefsWriteMessage);
    EXPECT_EQ(readBytes(path), before);
    // setDefaultDirectory applies the same newline rule and keeps the old directory on refusal.
    EXPECT_FALSE(p.setDefaultDirectory("/a\nb/"));
    EXPECT_EQ(p.defaultDirectory, "/rec/");
    EXPECT_TRUE(p.setDefaultDirectory("/a b/"));

    // The folder cannot be made where a file stands.
    writeBytes(dir.file("blocked"), {1});
    Preferences fine;
    EXPECT_EQ(fine.write(dir.file("blocked/Tessark_53.prefs")).message, kPrefsCreateMessage);

    // Two 130-character folder names push the full path over the 260-character limit tested in
    // PathLengthLimit.
    const std::string deep = dir.path().string() + "/" + std::string(130, 'p');
    const std::string longPath = deep + "/" + std::string(130, 'q') + "/Tessark_53.prefs";
    EXPECT_EQ(fine.write(longPath).message, kPrefsPathTooLongMessage);
    EXPECT_FALSE(std::filesystem::exists(deep)); // nothing written, not even the folder
}

// A missing file reports found as false and changes no field.
TEST(Preferences, MissingFileLeavesTheDefaults)
{
    TempDir dir;
    Preferences p("/rec/");
    const PreferencesReadResult r = p.read(dir.file("none.prefs"));
    EXPECT_FALSE(r.found);
    EXPECT_EQ(p, Preferences("/rec/"));
    EXPECT_EQ(p.defaultDirectory, "/rec/");
}

// A default Preferences writes empty directory and suffix lines, and parsing them keeps the values
// already held.
TEST(Preferences, EmptyDirectoryAndSuffixLinesAreNotApplied)
{
    Preferences written;
    std::vector<uint8_t> bytes;
    ASSERT_EQ(written.serialize(&bytes), 0);
    Preferences p("/rec/");
    p.fileSuffix = "kept";
    p.parse(bytes.data(), bytes.size());
    EXPECT_EQ(p.defaultDirectory, "/rec/");
    EXPECT_EQ(p.fileSuffix, "kept");
}

// Empty export folders are filled from the default directory; the LAN archive folder gets a
// subfolder added to it, and the webcast folder, already set, is kept.
TEST(Preferences, FirstRunExportFolders)
{
    Preferences p("/home/u/Documents/");
    p.webcastFolder = "/web/";
    p.fillEmptyExportFolders();
    EXPECT_EQ(p.imageExportFolder, "/home/u/Documents/");
    EXPECT_EQ(p.lanArchiveFolder, "/home/u/Documents/HalvoraArchive/");
    EXPECT_EQ(p.webcastFolder, "/web/");
}

// soundCardMessage gives a message for no mixer object, another for zero mixers, and an empty
// string when mixers are found.
TEST(Preferences, SoundCardMessages)
{
    EXPECT_EQ(Preferences::soundCardMessage(false, 0), kNoMixerObjectMessage);
    EXPECT_EQ(Preferences::soundCardMessage(true, 0), kNoMixersMessage);
    EXPECT_EQ(Preferences::soundCardMessage(true, 2), "");
}

// Sets environment variables for one test and restores them.
class ScopedEnv {
public:
    // The old value is saved before it is changed; a null value removes the variable.
    ScopedEnv(const char* name, const std::string* value) : name(name)
    {
        if (const char* old = std::getenv(name)) saved = old;
        if (value)
            setenv(name, value->c_str(), 1);
        else
            unsetenv(name);
    }
    // Puts the saved value back, or removes the variable if there was none before.
    ~ScopedEnv()
    {
        if (saved)
            setenv(name, saved->c_str(), 1);
        else
            unsetenv(name);
    }

private:
    // Only the pointer is kept, so the name must outlive the object; the string literals used here
    // do.
    const char* name;
    std::optional<std::string> saved;
};

// Without a user-dirs file the documents folder is HOME plus "/Documents". With one,
// XDG_DOCUMENTS_DIR is used: "$HOME" is expanded, escaped quotes are unescaped, and the trailing
// slash is dropped.
TEST(PreferencesLocation, ConfigFolderForThePreferencesDocumentsFolderAsTheUserDirsSayIt)
{
    TempDir dir;
    const std::string home = dir.path().string();
    const std::string config = home + "/cfg";
    std::filesystem::create_directories(config);
    ScopedEnv h("HOME", &home);
    ScopedEnv c("XDG_CONFIG_HOME", &config);

    EXPECT_EQ(PreferencesLocation::documentsFolder(), home + "/Documents");

    // The file's value is "$HOME/My \"Docs\"/", escaped quotes and trailing slash included.
    std::ofstream(config + "/user-dirs.dirs") << "# comment\nXDG_DESKTOP_DIR=\"$HOME/Desk\"\n"
                                              << "XDG_DOCUMENTS_DIR=\"$HOME/My \\\"Docs\\\"/\"\n";
    EXPECT_EQ(PreferencesLocation::documentsFolder(), home + "/My \"Docs\"");
    EXPECT_EQ(PreferencesLocation::preferencesPath(), config + "/Tessark/Tessark_53.prefs");
    // The default recording directory is the documents folder with a slash added.
    EXPECT_EQ(PreferencesLocation::defaultRecordingDirectory(), home + "/My \"Docs\"/");

    // An absolute value with no "$HOME" is taken just as written.
    std::ofstream(config + "/user-dirs.dirs") << "XDG_DOCUMENTS_DIR=\"/srv/docs\"\n";
    EXPECT_EQ(PreferencesLocation::documentsFolder(), "/srv/docs");

    // These are destroyed before h and c, so HOME and XDG_CONFIG_HOME are restored in reverse
    // order.
    ScopedEnv noHome("HOME", nullptr);
    ScopedEnv noConfig("XDG_CONFIG_HOME", nullptr);
    EXPECT_EQ(PreferencesLocation::documentsFolder(), "");
    EXPECT_EQ(PreferencesLocation::configFolder(), "");
    // With both variables removed and an empty first argument, the path is built under the second
    // argument.
    EXPECT_EQ(PreferencesLocation::preferencesPath("", "/work/rec/"), "/work/rec/Tessark/Tessark_53.prefs");
}

TEST(PreferencesLocation, PathLengthLimit)
{
    // 260 characters is still allowed; 261 is too long.
    EXPECT_FALSE(PreferencesLocation::pathTooLong(std::string(260, 'a')));
    EXPECT_TRUE(PreferencesLocation::pathTooLong(std::string(261, 'a')));
}

} // namespace
