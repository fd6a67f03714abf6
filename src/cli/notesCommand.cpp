/*
 * Shared helpers for the notes subcommands. They find or create the "notes" command group, map a
 * file name to its kind, and read the file's collections. They also convert a collection to and
 * from JSON. `toJson` writes every field in a fixed order. `fromJson` starts from a fresh
 * collection and overwrites only the fields present in the JSON. It checks each field's type and
 * range, and the first bad field throws a CommandFailure whose message gives the field's path,
 * such as "notes[3].key".
 */
#include "cli/notesCommand.h"

#include "notes/notesFile.h"
#include "notes/notesTrailer.h"
#include "platform/fileOps.h"

#include <cstring>
#include <limits>

using nlohmann::json;

namespace notescli {

namespace {

[[noreturn]] void fail(const std::string& message)
{
    throw CommandFailure{message};
}

// `value` as an integer in [0, max of T]; `what` names it in the failure.
template <typename T>
T integerValue(const json& value, const std::string& what)
{
    const auto max = std::numeric_limits<T>::max();
    // Accepts unsigned numbers and non-negative signed integers. Floats, strings and negative
    // values fail. Anything above T's maximum also fails: 70000 for a uint16_t fails with "from 0
    // to 65535".
    bool natural = value.is_number_unsigned() || (value.is_number_integer() && value.get<int64_t>() >= 0);
    if (!natural || value.get<uint64_t>() > max)
        fail(what + ": expected an integer from 0 to " + std::to_string(max));
    return static_cast<T>(value.get<uint64_t>());
}

// An integer field of `object`, or `fallback` when it is missing.
template <typename T>
T integer(const json& object, const char* name, const std::string& where, T fallback)
{
    auto it = object.find(name);
    // The field name is added to `where` only for the failure message, so "notes[2]." plus "key"
    // gives "notes[2].key".
    return it == object.end() ? fallback : integerValue<T>(*it, where + name);
}

std::string text(const json& object, const char* name, const std::string& where, const std::string& fallback)
{
    auto it = object.find(name);
    if (it == object.end()) return fallback;
    if (!it->is_string()) fail(where + name + ": expected a string");
    return it->get<std::string>();
}

const json* arrayField(const json& object, const char* name, const std::string& where)
{
    auto it = object.find(name);
    if (it == object.end()) return nullptr;
    if (!it->is_array()) fail(where + name + ": expected an array");
    return &*it;
}

// A missing array returns the given defaults unchanged. A present array replaces them completely,
// even when it is empty.
std::vector<std::string> texts(const json& object, const char* name, const std::string& where,
                               std::vector<std::string> values)
{
    const json* array = arrayField(object, name, where);
    if (!array) return values;
    values.clear();
    for (size_t i = 0; i < array->size(); ++i) {
        if (!(*array)[i].is_string()) fail(where + name + "[" + std::to_string(i) + "]: expected a string");
        values.push_back((*array)[i].get<std::string>());
    }
    return values;
}

// A fixed table of integers, cut or padded with `pad` as a file's would be.
template <typename T, size_t N>
std::array<T, N> table(const json& object, const char* name, const std::string& where,
                       std::array<T, N> values, T pad)
{
    const json* array = arrayField(object, name, where);
    if (!array) return values;
    // Entries past the end of the JSON array take `pad`, and JSON entries beyond N are ignored.
    // For example, with N of 4, [7, 8] gives {7, 8, pad, pad}.
    for (size_t i = 0; i < N; ++i)
        values[i] = i < array->size()
                        ? integerValue<T>((*array)[i], where + name + "[" + std::to_string(i) + "]")
                        : pad;
    return values;
}

} // namespace

CLI::App* group(CLI::App& parent)
{
    try {
        // CLI11 throws when the subcommand does not exist yet. That throw is what lets the first
        // notes command create the group and later ones reuse it. `require_subcommand(1)` makes
        // "notes" need exactly one of dump, build or export.
        return parent.get_subcommand("notes");
    } catch (const CLI::OptionNotFound&) {
        CLI::App* notes = parent.add_subcommand("notes", "Notes files, conference trailers and agendas");
        notes->require_subcommand(1);
        return notes;
    }
}

FileKind kindOf(const std::string& path)
{
    auto endsWith = [&path](const char* ext) {
        // The last four characters must match exactly, so the case matters here: "a.TKX" does not
        // pass this test.
        return path.size() >= 4 && path.compare(path.size() - 4, 4, ext) == 0;
    };
    // The ".tkx" test comes before the trailer test, so a .tkx name is always treated as a notes
    // file.
    if (endsWith(".tkx")) return FileKind::Notes;
    if (NotesTrailer::nameCarriesTrailer(path)) return FileKind::Trailer;
    if (endsWith(".agd")) return FileKind::Agenda;
    throw UsageFailure{path + ": not a notes file (.tkx), conference file (.cf3, .tf3) or agenda (.agd)"};
}

std::vector<CBookmarks> read(const std::string& path)
{
    FileKind kind = kindOf(path);
    std::vector<uint8_t> bytes;
    // A trailer's bytes are not read here. `NotesTrailer::load` opens the file itself by its path.
    if (kind != FileKind::Trailer) {
        FileResult opened = FileOps::readAll(path, bytes);
        if (!opened.ok()) fail(path + ": " + std::strerror(opened.error));
    }
    // An agenda gets one collection, and notes files and trailers get two. These are the counts
    // that `notes build` later requires.
    std::vector<CBookmarks> collections(kind == FileKind::Agenda ? 1 : 2);
    switch (kind) {
    case FileKind::Notes:
        if (NotesBody::decode(bytes.data(), bytes.size(), collections[0], collections[1]) != ARCHIVE_OK)
            fail(NotesFile::kReadFailed);
        break;
    case FileKind::Agenda:
        if (AgendaFile::decode(bytes.data(), bytes.size(), collections[0]) != ARCHIVE_OK)
            fail(AgendaFile::kReadFailed);
        break;
    case FileKind::Trailer: {
        NotesIoResult loaded = NotesTrailer::load(path, false, collections[0], collections[1]);
        // A file with no trailer gets its own message. Other load failures pass on the loader's
        // message.
        if (loaded.status == NotesIoResult::NotFound) fail(path + ": no notes trailer");
        if (!loaded.ok()) fail(loaded.message);
        break;
    }
    }
    return collections;
}

nlohmann::ordered_json toJson(const CBookmarks& c)
{
    using ordered = nlohmann::ordered_json;
    // An ordered_json keeps keys in insertion order, so the dump lists fields in the order written
    // here instead of alphabetically.
    ordered notes = ordered::array();
    for (const Note& n : c.notes())
        notes.push_back(ordered{{"time_ms", n.timeMs},
                                {"key", n.key},
                                {"key_text", n.keyText},
                                {"title", n.title},
                                {"details", n.details},
                                {"created", n.created},
                                {"dont_export", n.dontExport},
                                {"cut_audio", n.cutAudio},
                                {"new_folder", n.newFolder}});
    const CSoundQualities::Members members = c.soundQualities().members();
    return ordered{
        {"version", c.version()},
        {"labels", c.labels()},
        {"notes", notes},
        {"compat_flag", c.compatFlag()},
        {"sound_qualities", ordered{{"version", c.soundQualities().version()},
                                    {"members", std::vector<int32_t>(members.begin(), members.end())}}},
        {"recording_title", c.recordingTitle()},
        {"marker_texts", c.markerTexts()},
        {"option_word", c.optionWord()},
        {"key_table_a", c.keyTableA()},
        {"key_table_b", c.keyTableB()},
        {"writer_tag", c.writerTag()},
        {"writer_version", c.writerVersion()}};
}

CBookmarks fromJson(const json& j)
{
    if (!j.is_object()) fail("collection: expected an object");
    CBookmarks c;
    // The fresh collection's labels are the fallback, so an absent "labels" keeps them.
    c.setLabels(texts(j, "labels", "", c.labels()));

    std::vector<Note> notes;
    if (const json* array = arrayField(j, "notes", "")) {
        for (size_t i = 0; i < array->size(); ++i) {
            const json& item = (*array)[i];
            const std::string where = "notes[" + std::to_string(i) + "].";
            // Each note starts from zeros and empty strings, so missing note fields become 0 or
            // "".
            if (!item.is_object()) fail("notes[" + std::to_string(i) + "]: expected an object");
            Note n;
            n.timeMs = integer<uint32_t>(item, "time_ms", where, 0);
            n.key = integer<uint16_t>(item, "key", where, 0);
            n.keyText = text(item, "key_text", where, "");
            n.title = text(item, "title", where, "");
            n.details = text(item, "details", where, "");
            n.created = integer<uint32_t>(item, "created", where, 0);
            n.dontExport = integer<uint16_t>(item, "dont_export", where, 0);
            n.cutAudio = integer<uint16_t>(item, "cut_audio", where, 0);
            n.newFolder = integer<uint16_t>(item, "new_folder", where, 0);
            notes.push_back(n);
        }
    }
    // The count is checked only after every note has been parsed. A bad note field therefore
    // throws first, even in an oversized list.
    if (notes.size() > CBookmarks::kMaxNotes) fail("notes: more than 65535 notes");
    c.setNotes(std::move(notes));

    if (auto it = j.find("sound_qualities"); it != j.end()) {
        if (!it->is_object()) fail("sound_qualities: expected an object");
        // Starting from the fresh record's members means that an absent "members" array keeps the
        // defaults. A present one must have exactly the record's member count, and every entry
        // must fit in 32 bits.
        CSoundQualities::Members members = c.soundQualities().members();
        if (const json* array = arrayField(*it, "members", "sound_qualities.")) {
            if (array->size() != members.size()) fail("sound_qualities.members: expected 19 integers");
            for (size_t i = 0; i < members.size(); ++i) {
                if (!(*array)[i].is_number_integer() || (*array)[i].get<int64_t>() < INT32_MIN ||
                    (*array)[i].get<int64_t>() > INT32_MAX)
                    fail("sound_qualities.members[" + std::to_string(i) + "]: expected a 32-bit integer");
                members[i] = (*array)[i].get<int32_t>();
            }
        }
        c.soundQualities().setMembers(members);
    }
    c.setRecordingTitle(text(j, "recording_title", "", ""));
    std::vector<std::string> markers = texts(j, "marker_texts", "", {});
    // Missing marker texts become empty strings, and entries beyond the marker count are dropped.
    markers.resize(CBookmarks::kMarkerCount);
    for (int k = 0; k < CBookmarks::kMarkerCount; ++k) c.setMarkerText(k, markers[static_cast<size_t>(k)]);
    c.setOptionWord(integer<uint32_t>(j, "option_word", "", 0));
    c.setKeyTableA(table<uint16_t>(j, "key_table_a", "", c.keyTableA(), 0));
    // The two key tables pad differently: missing entries become 0 in the first table and 1 in the
    // second.
    c.setKeyTableB(table<uint16_t>(j, "key_table_b", "", c.keyTableB(), 1));
    // Without a "writer_tag", the fresh collection's tag is kept instead of 0.
    c.setWriterTag(integer<uint32_t>(j, "writer_tag", "", c.writerTag()));
    return c;
}

} // namespace notescli
