// The preferences reader: whatever a file holds, the values taken lie in their ranges,
// and what was taken writes out and reads back the same.

#include "prefs/preferences.h"
#include "prefs/preferencesEntries.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

struct RangeCheck {
    bool operator()(int, const IntEntry& e) const { return e.accepts(e.value) || fail(); }
    bool operator()(int, const FloatEntry& e) const { return e.accepts(e.value) || fail(); }
    bool operator()(int, const DoubleEntry& e) const { return e.accepts(e.value) || fail(); }
    bool operator()(int, const StringListEntry& e) const { return e.value.size() == e.size || fail(); }
    bool operator()(int, const VoiceBoostEntry& e) const
    {
        CVoiceBoost copy = e.value;
        return copy.sanitize() == 0 || fail();
    }
    bool operator()(int, const TextLineEntry&) const { return true; }
    bool operator()(int, const StringEntry&) const { return true; }

    [[noreturn]] static bool fail() { std::abort(); }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Preferences prefs("/rec/");
    const PreferencesReadResult read = prefs.parse(data, size);
    if (read.entriesRead < 0 || read.entriesRead > Preferences::kEntryCount) std::abort();
    if (prefs.micInput == 0 && prefs.lineInput == 0) std::abort(); // however far the file went
    PreferencesEntries::walk(prefs, RangeCheck{});

    std::vector<uint8_t> bytes;
    if (prefs.serialize(&bytes) != 0) std::abort(); // text lines never hold a newline
    Preferences again("/rec/");
    if (!again.parse(bytes.data(), bytes.size()).complete()) std::abort();
    if (!(again == prefs)) std::abort();
    return 0;
}
