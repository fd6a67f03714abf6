/*
 * Converts preferences to and from JSON by walking every entry with one of two visitors. ToJson
 * stores each entry's value under its decimal number as the key, in an ordered document, so the
 * output follows the walk's order. FromJson reads back only the keys present, checks each value's
 * type and range, and overwrites that entry. Entries the document lacks keep the defaults of a
 * fresh Preferences. prefsFromJson first rejects any key that is not a canonical entry number and
 * only then walks, so every failure throws CommandFailure with a message that starts with the
 * source.
 */
#include "cli/prefsJson.h"

#include "cli/command.h"
#include "cli/voiceBoostJson.h"
#include "prefs/preferencesEntries.h"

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

    // Entry 7 is stored under the key "7"; assigning replaces any earlier value under that key.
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
        // An absent key leaves the default; every visitor returns true whether or not the key was
        // present.
        const nlohmann::json* value = find(n);
        if (!value) return true;
        // The type of every item is checked before the length, so ["a", 1] fails as "must be an
        // array of strings" even when the length is wrong too; with e.size 3, ["a","b"] fails as
        // "must hold 3 strings".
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
        // The value is read as int64_t so that accepts sees the whole number before it is narrowed
        // to int32_t.
        const auto number = value->get<int64_t>();
        if (!e.accepts(number)) wrong(n, "out of range");
        e.value = static_cast<int32_t>(number);
        return true;
    }
    bool operator()(int n, const FloatEntry& e) { return real(n, e); }
    bool operator()(int n, const DoubleEntry& e) { return real(n, e); }
    bool operator()(int n, const VoiceBoostEntry& e)
    {
        // Errors found inside the voice boost object carry the prefix "SOURCE: entry 43".
        if (const nlohmann::json* value = find(n))
            e.value = voiceBoostFromJson(*value, source + ": entry 43");
        return true;
    }

    const nlohmann::json* find(int n) const
    {
        const auto it = document.find(std::to_string(n));
        return it == document.end() ? nullptr : &*it;
    }
    // With source "in.json", entry 5 and why "must be a string", the message reads "in.json: entry
    // 5 must be a string".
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
    // Serves both float and double entries: the range check is made on the double, and only then
    // is the value cast to the entry's own type.
    template <class Entry> bool real(int n, const Entry& e) const
    {
        const nlohmann::json* value = find(n);
        if (!value) return true;
        // is_number also accepts integers, so 2 is taken for a float entry.
        if (!value->is_number()) wrong(n, "must be a number");
        const double number = value->get<double>();
        if (!e.accepts(number)) wrong(n, "out of range");
        e.value = static_cast<std::remove_reference_t<decltype(e.value)>>(number);
        return true;
    }
};

} // namespace

nlohmann::ordered_json prefsToJson(const Preferences& prefs)
{
    Json document;
    Preferences entries = prefs; // walk hands out the entries for writing too
    PreferencesEntries::walk(entries, ToJson{document});
    return document;
}

Preferences prefsFromJson(const nlohmann::json& document, const std::string& source)
{
    // Arrays, strings and other non-objects are rejected before any key is looked at.
    if (!document.is_object()) fail(source + ": expected a JSON object");
    for (const auto& [key, value] : document.items()) {
        size_t used = 0;
        int number = 0;
        // stoi throws on a key with no leading digits, such as "abc" or the empty key, and on
        // numbers beyond int; used = 0 then makes the check below fail.
        try {
            number = std::stoi(key, &used);
        } catch (const std::exception&) {
            used = 0;
        }
        // used must cover the whole key, so "5x" fails; the round trip through to_string rejects
        // "05", "+5" and " 5". The empty key passes the length test but fails as number 0.
        if (used != key.size() || number < 1 || number > Preferences::kEntryCount ||
            key != std::to_string(number))
            fail(source + ": unknown entry " + key);
    }
    Preferences prefs;
    // Runs only after every key is known to be an entry, so the walk meets no stray keys.
    PreferencesEntries::walk(prefs, FromJson{document, source});
    return prefs;
}
