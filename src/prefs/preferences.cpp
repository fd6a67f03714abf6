/*
 * Reads and writes the preferences file by walking PreferencesEntries with a visitor, so the
 * walk's order alone fixes where each value sits in the file. EntryReader takes each value from an
 * ArchiveReader in turn, keeping the value in force when the entry does not accept the one read,
 * and counts entries read and values replaced; EntryWriter writes the same entries with the
 * matching archive calls. write serializes first, then creates the folder and replaces the file
 * atomically. PreferencesLocation finds the config, documents and recording folders from
 * XDG_CONFIG_HOME, HOME and user-dirs.dirs.
 */
#include "prefs/preferences.h"

#include "devices/deviceSelection.h"
#include "platform/fileOps.h"
#include "prefs/preferencesEntries.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

// The file is a few kilobytes; anything far larger is not ours and is not read.
constexpr size_t kMaxFileBytes = 16u << 20;

// Each overload returns false at the first value it cannot read; entries it never reaches keep the
// values already in force.
struct EntryReader {
    Preferences& prefs;
    ArchiveReader* reader;
    PreferencesReadResult& result;

    bool operator()(int number, const TextLineEntry& e)
    {
        std::string text;
        if (archiveReadTextLine(reader, &text) != ARCHIVE_OK) return false;
        // A line the file ends inside, without its newline, is cut short: not read.
        if (reader->data[reader->pos - 1] != '\n') return false;
        // For an entry that keeps when empty, an empty line leaves the value in force instead of
        // clearing it.
        if (!(e.keepWhenEmpty && text.empty())) e.value = std::move(text);
        return done(number);
    }
    bool operator()(int number, const IntEntry& e)
    {
        int32_t value = 0;
        if (archiveReadI32(reader, &value) != ARCHIVE_OK) return false;
        take(e, value);
        return done(number);
    }
    bool operator()(int number, const FloatEntry& e)
    {
        float value = 0;
        if (archiveReadFloat(reader, &value) != ARCHIVE_OK) return false;
        take(e, value);
        return done(number);
    }
    bool operator()(int number, const DoubleEntry& e)
    {
        double value = 0;
        if (archiveReadDouble(reader, &value) != ARCHIVE_OK) return false;
        take(e, value);
        return done(number);
    }
    bool operator()(int number, const StringEntry& e)
    {
        std::string text;
        if (archiveReadString(reader, &text) != ARCHIVE_OK) return false;
        e.value = std::move(text);
        return done(number);
    }
    bool operator()(int number, const StringListEntry& e)
    {
        // The count is checked against the bytes left before anything is allocated.
        std::vector<std::string> list;
        if (archiveReadStringArray(reader, &list) != ARCHIVE_OK) return false;
        // A list of another length counts as one replaced value and is cut or padded with empty
        // strings to the entry's size: size 4 with 6 strings in the file keeps the first 4.
        if (list.size() != e.size) ++result.valuesReplaced;
        list.resize(e.size);
        e.value = std::move(list);
        return done(number);
    }
    bool operator()(int number, const VoiceBoostEntry& e)
    {
        // An unknown version has an unknown length: nothing after it can be placed.
        if (e.value.deserialize(reader) != 0) return false;
        return done(number);
    }

    template <class Entry, class T> void take(const Entry& e, T value)
    {
        if (e.accepts(value))
            e.value = value;
        else
            ++result.valuesReplaced; // the value in force (the default) stays
    }

    bool done(int number)
    {
        // Holds the number of the last entry read, so the result shows how far the file went.
        result.entriesRead = number;
        // Once entry 20 has been read, the voice boost takes the microphone preset of micPlacement
        // as read so far; a file ending earlier skips this.
        if (number == 20) prefs.voiceBoost.applyMicrophonePreset(prefs.micPlacement);
        return true;
    }
};

struct EntryWriter {
    ArchiveWriter* writer;
    int error = ARCHIVE_OK;

    bool operator()(int, const TextLineEntry& e) { return check(archiveWriteTextLine(writer, e.value)); }
    bool operator()(int, const IntEntry& e) { return check(archiveWriteI32(writer, e.value)); }
    bool operator()(int, const FloatEntry& e) { return check(archiveWriteFloat(writer, e.value)); }
    bool operator()(int, const DoubleEntry& e) { return check(archiveWriteDouble(writer, e.value)); }
    bool operator()(int, const StringEntry& e) { return check(archiveWriteString(writer, e.value)); }
    bool operator()(int, const StringListEntry& e) { return check(archiveWriteStringArray(writer, e.value)); }
    bool operator()(int, const VoiceBoostEntry& e) { return check(e.value.serialize(writer)); }

    bool check(int rc)
    {
        error = rc;
        return rc == ARCHIVE_OK;
    }
};

std::string withSlash(std::string folder)
{
    // An empty folder becomes "/"; "/home/u" becomes "/home/u/".
    if (folder.empty() || folder.back() != '/') folder += '/';
    return folder;
}

// Strips trailing slashes but keeps a lone root: "/a//" gives "/a", and "/" stays "/".
std::string withoutSlash(std::string folder)
{
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    return folder;
}

std::string environment(const char* name)
{
    const char* value = std::getenv(name);
    return value ? value : "";
}

// XDG_DOCUMENTS_DIR of a user-dirs.dirs file: "$HOME/..." or an absolute path, in
// double quotes with backslash escapes. Empty when the file does not name it.
std::string documentsFromUserDirs(const std::string& file, const std::string& home)
{
    // A missing or unreadable file yields no lines and so an empty result.
    std::ifstream in(file);
    std::string line;
    const std::string key = "XDG_DOCUMENTS_DIR=";
    std::string found;
    while (std::getline(in, line)) {
        const size_t start = line.find_first_not_of(" \t");
        if (start == std::string::npos || line.compare(start, key.size(), key) != 0) continue;
        std::string raw = line.substr(start + key.size());
        if (raw.size() < 2 || raw.front() != '"') continue;
        std::string value;
        // Copies up to the first unescaped quote, or to the end of the line when none closes it; a
        // backslash takes the next character literally.
        for (size_t i = 1; i < raw.size() && raw[i] != '"'; ++i) {
            if (raw[i] == '\\' && i + 1 < raw.size()) ++i;
            value += raw[i];
        }
        if (value == "$HOME" || value.rfind("$HOME/", 0) == 0) {
            if (home.empty()) continue;
            // substr(5) drops "$HOME": with home "/home/u", "$HOME/Docs" becomes "/home/u/Docs"; a
            // value such as "$HOMEX" matches neither test and is skipped as relative.
            value = home + value.substr(5);
        } else if (value.empty() || value.front() != '/') {
            continue; // relative paths are not honoured
        }
        found = value; // the last assignment wins, as in a shell
    }
    return found;
}

} // namespace

Preferences::Preferences(std::string directory) : defaultDirectory(std::move(directory)) {}

RememberedDeviceNames Preferences::rememberedDevices() const
{
    return {recordingDeviceName, playbackDeviceName, speakerDeviceName, arrayFirstDeviceName};
}

bool Preferences::setDefaultDirectory(const std::string& folder)
{
    // Stored as a text line: a newline would end it early and shift every later entry.
    if (folder.find('\n') != std::string::npos) return false;
    defaultDirectory = folder;
    return true;
}

void Preferences::fillEmptyExportFolders()
{
    // Subfolder names are appended directly, so defaultDirectory must end in '/', as
    // defaultRecordingDirectory's result does; only empty folders are filled.
    if (imageExportFolder.empty()) imageExportFolder = defaultDirectory;
    if (lanArchiveFolder.empty()) lanArchiveFolder = defaultDirectory + "HalvoraArchive/";
    if (webcastFolder.empty()) webcastFolder = defaultDirectory + "HalvoraWebcast/";
}

PreferencesReadResult Preferences::parse(const uint8_t* data, size_t size)
{
    PreferencesReadResult result;
    result.found = true;
    ArchiveReader reader = archiveReaderOver(data, size);
    PreferencesEntries::walk(*this, EntryReader{*this, &reader, result});
    // On the values in force, however far the file went: a file cut after "Mic Input"
    // holding 0 must not leave neither input chosen.
    if (micInput == 0 && lineInput == 0) micInput = 1;
    return result;
}

PreferencesReadResult Preferences::read(const std::string& path)
{
    std::vector<uint8_t> bytes;
    // A file that cannot be read or exceeds kMaxFileBytes gives a default-constructed result
    // without going through parse.
    if (!FileOps::readAll(path, bytes, kMaxFileBytes).ok()) return {};
    return parse(bytes.data(), bytes.size());
}

int Preferences::serialize(std::vector<uint8_t>* bytes) const
{
    Preferences copy = *this; // the walk hands out references to change
    // The file always holds 1 for this field, whatever this object has; on any error *bytes is
    // left as it was.
    copy.constantOne = 1;
    ArchiveWriter writer;
    EntryWriter write{&writer};
    PreferencesEntries::walk(copy, write);
    if (write.error != ARCHIVE_OK) return write.error;
    *bytes = std::move(writer.bytes);
    return ARCHIVE_OK;
}

PreferencesWriteResult Preferences::write(const std::string& path) const
{
    // Path length and serialization are checked before anything on disk is touched, so a failure
    // there leaves the old file.
    if (PreferencesLocation::pathTooLong(path)) return {kPrefsPathTooLongMessage};
    std::vector<uint8_t> bytes;
    if (serialize(&bytes) != ARCHIVE_OK) return {kPrefsWriteMessage};

    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    std::error_code error;
    if (!folder.empty()) std::filesystem::create_directories(folder, error);
    // create_directories on a folder that exists already sets no error; ENOSPC picks the disk-full
    // wording.
    if (error) return {error.value() == ENOSPC ? kPrefsCreateDiskFullMessage : kPrefsCreateMessage};

    const FileResult saved = FileOps::replaceAtomically(path, bytes);
    if (saved.ok()) return {};
    // A failure while creating the file and one while writing it get different messages, each with
    // a disk-full variant.
    if (saved.stage == FileResult::Create)
        return {saved.diskFull() ? kPrefsCreateDiskFullMessage : kPrefsCreateMessage};
    return {saved.diskFull() ? kPrefsWriteDiskFullMessage : kPrefsWriteMessage};
}

std::string Preferences::soundCardMessage(bool haveMixerObject, int mixerCount)
{
    // An empty string means no message is needed; a negative mixer count counts as none.
    if (!haveMixerObject) return kNoMixerObjectMessage;
    if (mixerCount <= 0) return kNoMixersMessage;
    return {};
}

bool Preferences::operator==(const Preferences& other) const
{
    // Equal when they write the same file: fields the file does not hold (the voice
    // boost version read, its speed mode and enabled flag) do not count.
    std::vector<uint8_t> mine, theirs;
    // Both sides go through serialize, which forces constantOne, so that field does not count
    // either; if either side cannot be serialized they compare unequal.
    return serialize(&mine) == ARCHIVE_OK && other.serialize(&theirs) == ARCHIVE_OK && mine == theirs;
}

std::string PreferencesLocation::configFolder()
{
    std::string config = environment("XDG_CONFIG_HOME");
    // XDG_CONFIG_HOME counts only when absolute; otherwise HOME=/home/u gives "/home/u/.config",
    // and no HOME gives "".
    if (config.empty() || config.front() != '/') {
        const std::string home = environment("HOME");
        config = home.empty() ? "" : home + "/.config";
    }
    return config.empty() ? "" : withoutSlash(config);
}

std::string PreferencesLocation::documentsFolder()
{
    const std::string home = environment("HOME");
    const std::string config = configFolder();
    // The user-dirs.dirs entry wins over HOME/Documents; without HOME and without that entry the
    // result is "".
    std::string documents = config.empty() ? "" : documentsFromUserDirs(config + "/user-dirs.dirs", home);
    if (documents.empty() && !home.empty()) documents = home + "/Documents";
    return documents.empty() ? "" : withoutSlash(documents);
}

std::string PreferencesLocation::defaultRecordingDirectory()
{
    const std::string documents = documentsFolder();
    if (!documents.empty()) return withSlash(documents);
    std::error_code error;
    const std::filesystem::path current = std::filesystem::current_path(error);
    // The result always ends in '/': the documents folder, then the current directory, then "/"
    // when even that fails.
    return error ? "/" : withSlash(current.string());
}

std::string PreferencesLocation::preferencesPath(const std::string& folder, const std::string& fallback)
{
    // With folder "/home/u/.config" the path is "/home/u/.config/" followed by kFolderName, '/'
    // and kFileName; an empty folder uses fallback instead.
    return withSlash(folder.empty() ? fallback : folder) + kFolderName + "/" + kFileName;
}

std::string PreferencesLocation::preferencesPath()
{
    return preferencesPath(configFolder(), defaultRecordingDirectory());
}
