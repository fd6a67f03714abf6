/*
 * Turns the JSON text of a virtual cards file into a list of card descriptions, rejecting anything
 * oversized, too deeply nested, malformed or carrying unknown keys. loadVirtualCards reads the
 * file and hands its text and folder to parseVirtualCards, which checks size and nesting before
 * parsing, then walks each card through parseCard and its nested parsers. Each JSON object is read
 * through a Fields helper that records only the first error under a location prefix such as "card
 * 2 mixer input 1". Results reach the caller only when every card parsed, so a failure leaves the
 * caller's list as it was.
 */
#include "platform/virtualCards.h"

#include "audioTranslate/soundSystem.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <set>

namespace {

using nlohmann::json;

// The text cap is 1 MiB; the list cap bounds both "refuse" rules and mixer "inputs"; the name cap
// applies to card names and input names, while other strings are capped at 4096 bytes in
// Fields::text.
constexpr size_t kMaxTextBytes = 1 << 20;
constexpr int kMaxDepth = 32;
constexpr size_t kMaxCards = 64;
constexpr size_t kMaxListItems = 64;
constexpr size_t kMaxNameBytes = 255;

// Nesting is checked before parsing so that hostile input cannot recurse deeply.
bool nestingWithin(std::string_view text, int limit)
{
    // Brackets inside strings are skipped by tracking quotes and backslash escapes, so {"a":"[[["}
    // has depth 1. A closing bracket only lowers the count; the parser itself rejects unbalanced
    // text.
    int depth = 0;
    bool inString = false, escaped = false;
    for (char c : text) {
        if (inString) {
            if (escaped) escaped = false;
            else if (c == '\\') escaped = true;
            else if (c == '"') inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            // Stops at the first bracket past the limit, so 33 nested opening brackets fail with
            // kMaxDepth 32 no matter what follows.
            if (++depth > limit) return false;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return true;
}

// Reads the members of one JSON object, refusing keys it was not told about.
class Fields {
public:
    // The constructor validates the object's shape and keys up front; every later getter goes
    // through find, so once anything fails the remaining getters leave their outputs untouched.
    Fields(const json& object, std::string where, std::initializer_list<const char*> allowed,
           std::string* error)
        : object(object), where(std::move(where)), error(error)
    {
        if (!object.is_object()) {
            fail("must be an object");
            return;
        }
        std::set<std::string> known(allowed.begin(), allowed.end());
        for (auto it = object.begin(); it != object.end(); ++it)
            if (!known.count(it.key())) {
                // The key is cut to 40 bytes so a long misspelt key cannot swell the one-line
                // error.
                fail("has an unknown key \"" + it.key().substr(0, 40) + "\"");
                return;
            }
    }

    bool ok() const { return good; }

    // Returns null after any failure as well as for an absent key, which is what makes getters
    // after a failure into no-ops and keeps the first message.
    const json* find(const char* key) const
    {
        if (!good) return nullptr;
        auto it = object.find(key);
        return it == object.end() ? nullptr : &*it;
    }

    void flag(const char* key, bool* out)
    {
        if (const json* v = find(key)) {
            if (!v->is_boolean()) return fail(std::string(key) + " must be true or false");
            *out = v->get<bool>();
        }
    }

    // The range is inclusive and NaN or infinity are refused; a whole number such as 440 also
    // passes is_number and reads as 440.0.
    void number(const char* key, double lo, double hi, double* out)
    {
        if (const json* v = find(key)) {
            if (!v->is_number()) return fail(std::string(key) + " must be a number");
            const double d = v->get<double>();
            if (!std::isfinite(d) || d < lo || d > hi) return fail(std::string(key) + " is out of range");
            *out = d;
        }
    }

    void integer(const char* key, int64_t lo, int64_t hi, int64_t* out)
    {
        if (const json* v = find(key)) {
            // A number written with a fraction or exponent, such as 44100.0, is not an integer and
            // fails here.
            if (!v->is_number_integer()) return fail(std::string(key) + " must be a whole number");
            // Unsigned values beyond int64 read as negative here and fail the range.
            const int64_t n = v->is_number_unsigned() && v->get<uint64_t>() > uint64_t(INT64_MAX)
                                  ? -1
                                  : v->get<int64_t>();
            if (n < lo || n > hi) return fail(std::string(key) + " is out of range");
            *out = n;
        }
    }

    // An absent optional key leaves `out` unchanged, so the caller's default stays. An empty
    // string is refused even when the key is optional.
    void text(const char* key, bool required, std::string* out)
    {
        const json* v = find(key);
        if (!v) {
            if (required && good) fail(std::string("needs \"") + key + "\"");
            return;
        }
        if (!v->is_string()) return fail(std::string(key) + " must be a string");
        const std::string& s = v->get_ref<const std::string&>();
        if (s.empty() || s.size() > 4096) return fail(std::string(key) + " must be 1 to 4096 bytes");
        *out = s;
    }

    /// Index of the string value among `choices`, or -1 when absent.
    int choice(const char* key, std::initializer_list<const char*> choices)
    {
        // Because text refuses an empty string, s is empty only when the key is absent or reading
        // failed; in both cases -1 is returned, and callers tell them apart with ok().
        std::string s;
        text(key, false, &s);
        if (s.empty()) return -1;
        int i = 0;
        for (const char* c : choices) {
            if (s == c) return i;
            ++i;
        }
        fail(std::string(key) + " has an unknown value");
        return -1;
    }

    // Only the first failure writes `error`, so the reported reason is the earliest problem met in
    // reading order.
    void fail(const std::string& why)
    {
        if (good && error) *error = where + " " + why;
        good = false;
    }

private:
    const json& object;
    std::string where;
    std::string* error;
    bool good = true;
};

// Example: baseDir "/cfg" and path "tones/a.wav" give "/cfg/tones/a.wav"; an absolute path is kept
// as given. When making the path absolute fails, the joined path is returned instead.
std::string resolve(const std::string& baseDir, const std::string& path)
{
    std::filesystem::path p(path);
    if (p.is_relative() && !baseDir.empty()) p = std::filesystem::path(baseDir) / p;
    // Absolute, so that the program changing its current folder (the recording folder)
    // does not move the cards' files.
    std::error_code ignored;
    const std::filesystem::path absolute = std::filesystem::absolute(p, ignored);
    return ignored ? p.string() : absolute.string();
}

// "source" is required. The index is cast to Source, so the choice list must stay in the enum's
// order kSilence, kTone, kWav. Frequency, level and loop are read for any kind, but only a WAV
// source reads "file"; a "file" key on another kind is allowed and ignored.
bool parseSource(const json& j, const std::string& where, const std::string& baseDir,
                 VirtualCardDescription* card, std::string* error)
{
    Fields f(j, where, {"source", "frequency", "level", "file", "loop"}, error);
    const int kind = f.choice("source", {"silence", "tone", "wav"});
    if (f.ok() && kind < 0) f.fail("needs \"source\"");
    if (!f.ok()) return false;
    card->source = static_cast<VirtualCardDescription::Source>(kind);
    f.number("frequency", 0.001, 1e6, &card->toneHz);
    f.number("level", 0.0, 1.0, &card->toneLevel);
    f.flag("loop", &card->loop);
    if (kind == VirtualCardDescription::kWav) {
        f.text("file", true, &card->sourceFile);
        card->sourceFile = resolve(baseDir, card->sourceFile);
    }
    return f.ok();
}

// Choice 0 ("none") leaves sinkFile empty, which the description treats as discarding played
// samples; only "wav" requires a file.
bool parseSink(const json& j, const std::string& where, const std::string& baseDir,
               VirtualCardDescription* card, std::string* error)
{
    Fields f(j, where, {"sink", "file"}, error);
    const int kind = f.choice("sink", {"none", "wav"});
    if (f.ok() && kind < 0) f.fail("needs \"sink\"");
    if (kind == 1) {
        f.text("file", true, &card->sinkFile);
        card->sinkFile = resolve(baseDir, card->sinkFile);
    }
    return f.ok();
}

// Any field left out stays 0, which ruleMatches treats as matching every value. Both "both" and an
// absent direction give -1.
bool parseRule(const json& j, const std::string& where, VirtualFormatRule* rule, std::string* error)
{
    Fields f(j, where, {"direction", "rate", "channels", "bits", "encoding", "mapped"}, error);
    const int direction = f.choice("direction", {"capture", "playback", "both"});
    rule->direction = direction == 0 ? kSoundCapture : direction == 1 ? kSoundPlayback : -1;
    int64_t rate = 0, channels = 0, bits = 0;
    f.integer("rate", 1, 768000, &rate);
    f.integer("channels", 1, 32, &channels);
    f.integer("bits", 8, 32, &bits);
    rule->rate = static_cast<int>(rate);
    rule->channels = static_cast<int>(channels);
    rule->bits = static_cast<int>(bits);
    const int encoding = f.choice("encoding", {"pcm", "alaw", "ulaw"});
    const int encodings[] = {kSoundEncodingPcm, kSoundEncodingALaw, kSoundEncodingULaw};
    // The encodings array follows the order of the choice list, so index 1 ("alaw") becomes
    // kSoundEncodingALaw; absent encoding stays 0, meaning any.
    rule->encoding = encoding < 0 ? 0 : encodings[encoding];
    f.flag("mapped", &rule->mapped);
    return f.ok();
}

bool parseMixer(const json& j, const std::string& where, VirtualMixerDescription* mixer, std::string* error)
{
    Fields f(j, where,
             {"inputs", "selector", "recording_volume", "playback_volume", "playback_mute"}, error);
    const int selector = f.choice("selector", {"mux", "multiple", "none"});
    // The three choices map to the enum by adding 1, so "mux" is kMux and "none" is kNone; absent
    // stays kAuto, resolved later from the number of inputs.
    mixer->selector = selector < 0 ? VirtualMixerDescription::kAuto
                                   : static_cast<VirtualMixerDescription::Selector>(selector + 1);
    f.flag("recording_volume", &mixer->recordingVolume);
    f.flag("playback_volume", &mixer->playbackVolume);
    f.flag("playback_mute", &mixer->playbackMute);
    if (const json* inputs = f.find("inputs")) {
        if (!inputs->is_array() || inputs->size() > kMaxListItems) {
            f.fail("inputs must be a list of at most 64 inputs");
            return false;
        }
        // Parallel to the "type" choices below: index i of that list maps to components[i], so
        // both lists must change together.
        static const uint32_t components[] = {
            kMixerSrcMicrophone, kMixerSrcLine,      kMixerSrcCompactDisc, kMixerSrcWaveOut,
            kMixerSrcSynthesizer, kMixerSrcAuxiliary, kMixerSrcAnalog,     kMixerSrcTelephone,
            kMixerSrcDigital,     kMixerSrcUndefined};
        for (size_t i = 0; i < inputs->size(); ++i) {
            // Each input is its own object with its own Fields, sharing the caller's error string;
            // parsing stops at the first bad input and keeps no partial list beyond those already
            // accepted.
            Fields in((*inputs)[i], where + " input " + std::to_string(i + 1),
                      {"name", "type", "volume", "mute"}, error);
            VirtualMixerInput input;
            in.text("name", true, &input.name);
            if (in.ok() && input.name.size() > kMaxNameBytes) in.fail("name is too long");
            const int type = in.choice("type", {"microphone", "line", "cd", "wave", "synthesizer",
                                                "auxiliary", "analog", "telephone", "digital",
                                                "undefined"});
            input.component = type < 0 ? kMixerSrcUndefined : components[type];
            in.flag("volume", &input.volume);
            in.flag("mute", &input.mute);
            if (!in.ok()) return false;
            mixer->inputs.push_back(input);
        }
    }
    return f.ok();
}

// Scalar settings are checked first so a bad name or flag is reported before any nested section.
// The presence of "capture" or "playback" alone turns that direction on, even as an object with
// only its kind.
bool parseCard(const json& j, size_t index, const std::string& baseDir, VirtualCardDescription* card,
               std::string* error)
{
    const std::string where = "card " + std::to_string(index + 1);
    Fields f(j, where,
             {"name", "removable", "plugged", "default", "good_stereo", "caps_fail", "capture",
              "playback", "refuse", "stall", "mixer"},
             error);
    f.text("name", true, &card->name);
    if (f.ok() && card->name.size() > kMaxNameBytes) f.fail("name is too long");
    f.flag("removable", &card->removable);
    f.flag("plugged", &card->plugged);
    f.flag("default", &card->isDefault);
    f.flag("good_stereo", &card->goodStereo);
    f.flag("caps_fail", &card->capsFail);
    if (!f.ok()) return false;
    if (const json* capture = f.find("capture")) {
        card->capture = true;
        if (!parseSource(*capture, where + " capture", baseDir, card, error)) return false;
    }
    if (const json* playback = f.find("playback")) {
        card->playback = true;
        if (!parseSink(*playback, where + " playback", baseDir, card, error)) return false;
    }
    if (const json* refuse = f.find("refuse")) {
        if (!refuse->is_array() || refuse->size() > kMaxListItems) {
            f.fail("refuse must be a list of at most 64 rules");
            return false;
        }
        for (size_t i = 0; i < refuse->size(); ++i) {
            VirtualFormatRule rule;
            if (!parseRule((*refuse)[i], where + " rule " + std::to_string(i + 1), &rule, error))
                return false;
            card->refuse.push_back(rule);
        }
    }
    if (const json* stall = f.find("stall")) {
        Fields s(*stall, where + " stall", {"at_ms", "ms"}, error);
        // at_ms is preset to 0 so a "stall" object without it stalls right at capture start;
        // without a "stall" key stallAtMs keeps -1 and no stall is scheduled. ms absent leaves a
        // zero-length stall.
        card->stallAtMs = 0;
        s.integer("at_ms", 0, 1'000'000'000, &card->stallAtMs);
        s.integer("ms", 0, 1'000'000'000, &card->stallMs);
        if (!s.ok()) return false;
    }
    if (const json* mixer = f.find("mixer")) {
        card->hasMixer = true;
        if (!parseMixer(*mixer, where + " mixer", &card->mixer, error)) return false;
    }
    return f.ok();
}

} // namespace

// A null `error` is redirected to a local string so every path can write a reason without
// checking. The cheap size and nesting checks come before parsing, so the parser never sees
// oversized or deeply nested text.
bool parseVirtualCards(std::string_view text, const std::string& baseDir,
                       std::vector<VirtualCardDescription>* cards, std::string* error)
{
    std::string ignored;
    if (!error) error = &ignored;
    if (text.size() > kMaxTextBytes) {
        *error = "the virtual cards file is larger than 1 MiB";
        return false;
    }
    if (!nestingWithin(text, kMaxDepth)) {
        *error = "the virtual cards file is nested too deeply";
        return false;
    }
    try {
        // Parsing with exceptions off yields a discarded value for invalid JSON instead of
        // throwing.
        const json root = json::parse(text.begin(), text.end(), nullptr, false);
        if (root.is_discarded()) {
            *error = "the virtual cards file is not valid JSON";
            return false;
        }
        Fields top(root, "the virtual cards file", {"cards"}, error);
        const json* list = top.find("cards");
        // When top is still good here, list is a non-null array, which the loop below relies on.
        if (top.ok() && (!list || !list->is_array() || list->size() > kMaxCards))
            top.fail("needs \"cards\": a list of at most 64 cards");
        if (!top.ok()) return false;
        // Cards collect in a local vector and are moved out only after all succeed, leaving
        // `cards` unchanged on any error.
        std::vector<VirtualCardDescription> parsed;
        for (size_t i = 0; i < list->size(); ++i) {
            VirtualCardDescription card;
            if (!parseCard((*list)[i], i, baseDir, &card, error)) return false;
            parsed.push_back(std::move(card));
        }
        *cards = std::move(parsed);
        return true;
    } catch (const std::exception&) {
        *error = "the virtual cards file could not be read";
        return false;
    }
}

bool loadVirtualCards(const std::string& path, std::vector<VirtualCardDescription>* cards,
                      std::string* error)
{
    // The 64 KiB chunks are appended until the end of file; reading stops as soon as the text
    // exceeds 1 MiB, so a huge file is never read whole and parseVirtualCards then reports it as
    // too large.
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        if (error) *error = "cannot open " + path;
        return false;
    }
    std::string text;
    char chunk[65536];
    while (in.read(chunk, sizeof chunk) || in.gcount() > 0) {
        text.append(chunk, static_cast<size_t>(in.gcount()));
        if (text.size() > kMaxTextBytes) break;
    }
    // For a bare file name such as "cards.json" the parent is empty, so resolve joins nothing and
    // makes relative paths absolute against the current folder.
    const std::string base = std::filesystem::path(path).parent_path().string();
    return parseVirtualCards(text, base, cards, error);
}
