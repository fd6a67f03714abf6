// tessark prefs dump FILE / tessark prefs build JSON OUT: the preferences file as
// JSON, entries "1" to "99" as the application reads them (the reading rules
// applied, so entry 42 shows the folder entry 81 holds), the voice boost settings
// (entry 43) as an object and the marker list (86) as an array; and back.

#include "cli/dumpBuildCommand.h"
#include "cli/voiceBoostJson.h"
#include "prefs/preferencesEntries.h"

#include <nlohmann/json.hpp>

#include <ostream>

namespace {

using Json = nlohmann::ordered_json;

[[noreturn]] void fail(const std::string& message)
{
    throw CommandFailure{message};
}

struct ToJson {
    Json& document;

    bool operator()(int n, const TextLineEntry& e) { return put(n, e.value); }
    bool operator()(int n, const StringEntry& e) { return put(n, e.value); }
    bool operator()(int n, const StringListEntry& e) { return put(n, e.value); }
    bool operator()(int n, const IntEntry& e) { return put(n, e.value); }
    bool operator()(int n, const FloatEntry& e) { return put(n, shortestDecimal(e.value)); }
    bool operator()(int n, const DoubleEntry& e) { return put(n, e.value); }
    bool operator()(int n, const VoiceBoostEntry& e) { return put(n, voiceBoostToJson(e.value)); }

    template <class T> bool put(int n, const T& value)
    {
        document[std::to_string(n)] = value;
        return true;
    }
};

struct FromJson {
    const nlohmann::json& document;
    const std::string& source;

    bool operator()(int n, const TextLineEntry& e) { return text(n, e.value); }
    bool operator()(int n, const StringEntry& e) { return text(n, e.value); }
    bool operator()(int n, const StringListEntry& e)
    {
        const nlohmann::json* value = find(n);
        if (!value) return true;
        if (!value->is_array()) wrong(n, "must be an array of strings");
        std::vector<std::string> list;
        for (const auto& item : *value) {
            if (!item.is_string()) wrong(n, "must be an array of strings");
            list.push_back(item.get<std::string>());
        }
        if (list.size() != e.size) wrong(n, "must hold " + std::to_string(e.size) + " strings");
        e.value = std::move(list);
        return true;
    }
    bool operator()(int n, const IntEntry& e)
    {
        const nlohmann::json* value = find(n);
        if (!value) return true;
        if (!value->is_number_integer()) wrong(n, "must be an integer");
        const auto number = value->get<int64_t>();
        if (!e.accepts(number)) wrong(n, "out of range");
        e.value = static_cast<int32_t>(number);
        return true;
    }
    bool operator()(int n, const FloatEntry& e) { return real(n, e); }
    bool operator()(int n, const DoubleEntry& e) { return real(n, e); }
    bool operator()(int n, const VoiceBoostEntry& e)
    {
        if (const nlohmann::json* value = find(n))
            e.value = voiceBoostFromJson(*value, source + ": entry 43");
        return true;
    }

    const nlohmann::json* find(int n) const
    {
        const auto it = document.find(std::to_string(n));
        return it == document.end() ? nullptr : &*it;
    }
    [[noreturn]] void wrong(int n, const std::string& why) const
    {
        fail(source + ": entry " + std::to_string(n) + " " + why);
    }
    bool text(int n, std::string& target) const
    {
        const nlohmann::json* value = find(n);
        if (!value) return true;
        if (!value->is_string()) wrong(n, "must be a string");
        target = value->get<std::string>();
        return true;
    }
    template <class Entry> bool real(int n, const Entry& e) const
    {
        const nlohmann::json* value = find(n);
        if (!value) return true;
        if (!value->is_number()) wrong(n, "must be a number");
        const double number = value->get<double>();
        if (!e.accepts(number)) wrong(n, "out of range");
        e.value = static_cast<std::remove_reference_t<decltype(e.value)>>(number);
        return true;
    }
};

Preferences fromJson(const nlohmann::json& document, const std::string& source)
{
    if (!document.is_object()) fail(source + ": expected a JSON object");
    for (const auto& [key, value] : document.items()) {
        size_t used = 0;
        int number = 0;
        try {
            number = std::stoi(key, &used);
        } catch (const std::exception&) {
            used = 0;
        }
        if (used != key.size() || number < 1 || number > Preferences::kEntryCount ||
            key != std::to_string(number))
            fail(source + ": unknown entry " + key);
    }
    Preferences prefs;
    PreferencesEntries::walk(prefs, FromJson{document, source});
    return prefs;
}

class PrefsCommand : public DumpBuildCommand {
public:
    PrefsCommand()
        : DumpBuildCommand({"prefs", "Preferences files (Tessark_53.prefs)",
                            "Print a preferences file as JSON, entries \"1\" to \"99\"",
                            "Write a preferences file from JSON", "preferences file",
                            "JSON as printed by prefs dump; missing entries take their defaults"})
    {
    }

protected:
    void dump(const std::string& path, CliStreams& streams) override
    {
        Preferences prefs;
        const PreferencesReadResult read = prefs.read(path);
        if (!read.found) fail(path + ": cannot be opened");
        if (!read.complete())
            streams.err << "tessark: " << path << ": only " << read.entriesRead
                        << " of 99 entries could be read; the others show their defaults\n";
        Json document;
        PreferencesEntries::walk(prefs, ToJson{document});
        streams.out << document.dump(2) << "\n";
    }

    void build(const nlohmann::json& document, const std::string& source, const std::string& output) override
    {
        const PreferencesWriteResult written = fromJson(document, source).write(output);
        if (!written.ok()) fail(written.message);
    }
};

} // namespace

std::unique_ptr<Command> makePrefsCommand()
{
    return std::make_unique<PrefsCommand>();
}
