/*
 * Implements the RecordingTypes lookups: a name table indexed by type number, six fixed presets,
 * position tables for the single-card and array "Type:" lists, switches for file-type codes and
 * extensions, the MP3 bit-rate query through the encoder, and the search for a free recording
 * name. kNames is indexed by the type number, so its order must follow the RecordingType enum, and
 * every lookup into it checks isValid() first. preset() picks a fixed or custom RecordingPreset
 * and may override the capture rate; applyPreset() then copies it into a CSoundQualities, while
 * presetOf() reads one back for Custom.
 */
#include "prefs/recordingTypes.h"

#include "audioTranslate/mp3Encoder.h"

#include <cstdio>
#include <filesystem>
#include <iterator>

namespace {

// label is the radio-button text; word starts new file names.
struct TypeNames {
    const char* label;
    const char* word;
};

// Indexed by type number; Meeting 2-Channel (7) and 2-Channel (9) share the file-name word
// "2-Channel".
constexpr TypeNames kNames[RecordingTypes::kTypeCount] = {
    {"JavaAU", "JavaAU"},
    {"Meeting", "Meeting"},
    {"Dictation", "Dictation"},
    {"Lecture", "Lecture"},
    {"CD (Compact Disc)", "CD_Quality"},
    {"Custom", "Custom"},
    {"Meeting (stereo)", "Meeting Stereo"},
    {"Meeting (2-channel)", "2-Channel"},
    {"Conference", "Conference"},
    {"2-Channel", "2-Channel"},
    {"4-Channel", "4-Channel"},
    {"6-Channel", "6-Channel"},
    {"8-Channel", "8-Channel"},
};

// Every fixed preset carries 48000 bps, whatever its file type.
constexpr int32_t kBitRate = RecordingTypes::kDefaultMp3BitRate;

//                                       in: rate size ch  out: rate size ch  file  boost set mic
constexpr RecordingPreset kMeeting = {22050, 2, 1, 22050, 2, 1, kChoiceWAV, 1, 2, 1, kBitRate};
// Same as Meeting except micPlacement 0 (close).
constexpr RecordingPreset kDictation = {22050, 2, 1, 22050, 2, 1, kChoiceWAV, 1, 2, 0, kBitRate};
// 44100 Hz stereo in and out, with voice boost off.
constexpr RecordingPreset kCD = {44100, 2, 2, 44100, 2, 2, kChoiceWAV, 0, 2, 0, kBitRate};
// Captures 32000 Hz 16-bit but writes 8000 Hz 8-bit AU, with voice boost setting 0.
constexpr RecordingPreset kJavaAU = {32000, 2, 1, 8000, 1, 1, kChoiceAU, 1, 0, 0, kBitRate};
constexpr RecordingPreset kMeetingStereo = {22050, 2, 2, 22050, 2, 2, kChoiceWAV, 1, 2, 1, kBitRate};
// Writes 8-bit mono MP3 from a 16-bit capture.
constexpr RecordingPreset kConference = {22050, 2, 1, 22050, 1, 1, kChoiceMP3, 1, 2, 1, kBitRate};

// Display order of the single-card list, as type indexes.
constexpr int kListTypes[] = {kTypeDictation,       kTypeConference, kTypeMeeting, kTypeMeetingStereo,
                              kTypeMeeting2Channel, kTypeLecture,    kTypeJavaAU,  kTypeCD};
// Position 0 is Meeting 2-Channel (7), not 2-Channel (9); arrayListPositionFromType maps 9 back to
// 0 as well.
constexpr int kArrayListTypes[] = {kTypeMeeting2Channel, kType4Channel, kType6Channel, kType8Channel};

// Highest number tried in " (n)"; past it defaultFileName gives up.
constexpr int kLastNameNumber = 999;

bool endsWithSeparator(const std::string& path)
{
    // Only '/' counts as a separator.
    return !path.empty() && path.back() == '/';
}

// The path without the extension of its last component.
std::string withoutExtension(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    const size_t dot = path.find_last_of('.');
    // A dot before the last slash belongs to a folder name: "rec.v2/take" is returned whole, while
    // "a/b.wav" becomes "a/b".
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return path;
    return path.substr(0, dot);
}

} // namespace

bool RecordingTypes::isValid(int type)
{
    return type >= 0 && type < kTypeCount;
}

bool RecordingTypes::isArrayType(int type)
{
    return type >= kType2Channel && type <= kType8Channel;
}

int RecordingTypes::arrayChannels(int type)
{
    // Two channels per file: type 9 gives 2, type 12 gives 8.
    return isArrayType(type) ? 2 * (type - kType2Channel + 1) : 0;
}

int RecordingTypes::filesPerRecording(int type)
{
    // Type 9 gives 2 files, type 12 gives 5.
    return isArrayType(type) ? type - kType2Channel + 2 : 1;
}

const char* RecordingTypes::label(int type)
{
    return isValid(type) ? kNames[type].label : "";
}

const char* RecordingTypes::fileNameWord(int type)
{
    return isValid(type) ? kNames[type].word : "Recording";
}

RecordingPreset RecordingTypes::fixedPreset(int type)
{
    switch (type) {
    case kTypeDictation:
        return kDictation;
    case kTypeCD:
        return kCD;
    case kTypeJavaAU:
        return kJavaAU;
    case kTypeMeetingStereo:
    // Meeting 2-Channel and all four array types get the Meeting Stereo values.
    case kTypeMeeting2Channel:
    case kType2Channel:
    case kType4Channel:
    case kType6Channel:
    case kType8Channel:
        return kMeetingStereo;
    case kTypeConference:
        return kConference;
    default: // Meeting, Lecture, and a stored index that names no type
        return kMeeting;
    }
}

RecordingPreset RecordingTypes::preset(int type, const CSoundQualities& custom, bool forceCaptureAt44k)
{
    // Custom ignores the fixed table and takes the caller's sound-quality values.
    RecordingPreset chosen = type == kTypeCustom ? presetOf(custom) : fixedPreset(type);
    // Only capture changes: Meeting then records at 44100 Hz but still writes 22050 Hz.
    if (forceCaptureAt44k) chosen.inputRate = kForcedCaptureRate;
    return chosen;
}

// Members of q that RecordingPreset does not describe keep their values.
void RecordingTypes::applyPreset(const RecordingPreset& preset, CSoundQualities& q)
{
    q.inputRate = preset.inputRate;
    q.inputSampleSize = preset.inputSampleSize;
    q.inputChannels = preset.inputChannels;
    q.outputRate = preset.outputRate;
    q.outputSampleSize = preset.outputSampleSize;
    q.outputChannels = preset.outputChannels;
    q.fileTypeChoice = preset.fileTypeChoice;
    q.applyVoiceBoost = preset.applyVoiceBoost;
    q.voiceBoostSetting = preset.voiceBoostSetting;
    q.micPlacement = preset.micPlacement;
    q.mp3BitRate = preset.mp3BitRate;
}

RecordingPreset RecordingTypes::presetOf(const CSoundQualities& q)
{
    // Brace order must match RecordingPreset's member order, since aggregate initialisation
    // assigns by position.
    return {q.inputRate,         q.inputSampleSize, q.inputChannels,  q.outputRate,
            q.outputSampleSize,  q.outputChannels,  q.fileTypeChoice, q.applyVoiceBoost,
            q.voiceBoostSetting, q.micPlacement,    q.mp3BitRate};
}

int RecordingTypes::fileTypeCode(int fileTypeChoice)
{
    switch (fileTypeChoice) {
    case kChoiceAU:
        return 4;
    case kChoiceWAV:
        return 2;
    case kChoiceAIFF:
        return 1;
    case kChoiceMP3:
        return 256;
    default:
        return -1;
    }
}

const char* RecordingTypes::extension(int fileTypeChoice)
{
    // Any choice not listed, WAV included, gets ".wav".
    switch (fileTypeChoice) {
    case kChoiceAIFF:
        return ".aiff";
    case kChoiceAU:
        return ".au";
    case kChoiceMP3:
        return ".tf3";
    default:
        return ".wav";
    }
}

const std::vector<std::string>& RecordingTypes::typeList()
{
    // Must stay parallel to kListTypes: position i of this list names type kListTypes[i].
    static const std::vector<std::string> list = {
        "Dictation",         "Conference", "Meeting", "Meeting Stereo",
        "Meeting 2-Channel", "Lecture",    "JavaAU",  "CD"};
    return list;
}

int RecordingTypes::typeFromListPosition(int position)
{
    // An out-of-range position maps to Meeting rather than failing.
    if (position < 0 || position >= static_cast<int>(std::size(kListTypes))) return kTypeMeeting;
    return kListTypes[position];
}

int RecordingTypes::listPositionFromType(int type)
{
    for (int position = 0; position < static_cast<int>(std::size(kListTypes)); ++position)
        if (kListTypes[position] == type) return position;
    // Meeting's position in kListTypes; Custom and the array types, which that table lacks, also
    // land here.
    return 2; // Meeting
}

const std::vector<std::string>& RecordingTypes::arrayTypeList()
{
    static const std::vector<std::string> list = {"2-Channel", "4-Channel", "6-Channel", "8-Channel"};
    return list;
}

int RecordingTypes::typeFromArrayListPosition(int position)
{
    if (position < 0 || position >= static_cast<int>(std::size(kArrayListTypes))) return kTypeMeeting2Channel;
    return kArrayListTypes[position];
}

int RecordingTypes::arrayListPositionFromType(int type)
{
    // Type 9 is absent from kArrayListTypes, so it is mapped to position 0 alongside type 7.
    if (type == kType2Channel) return 0;
    for (int position = 0; position < static_cast<int>(std::size(kArrayListTypes)); ++position)
        if (kArrayListTypes[position] == type) return position;
    return -1;
}

bool RecordingTypes::mp3BitRates(int rate, int channels, std::vector<int32_t>* rates)
{
    if (channels != 1 && channels != 2) channels = 1;
    Mp3EncoderContext* encoder = mp3EncOpen(rate, channels, 0);
    if (!encoder) return false;
    const Mp3EncFormatList* formats = mp3EncGetOutputFormats(encoder);
    std::vector<int32_t> found;
    // Bounded by both the reported count and kMp3EncMaxFormats, so a larger count cannot read past
    // the entries array.
    for (int i = 0; formats && i < formats->count && i < kMp3EncMaxFormats; ++i)
        found.push_back(formats->entries[i].bitRate);
    // The bit rates are already copied into found, so nothing from formats is used after closing.
    mp3EncClose(encoder);
    // On failure rates is left untouched, as found is dropped.
    if (!formats) return false;
    *rates = std::move(found);
    return true;
}

std::string RecordingTypes::mp3BitRateText(int32_t bitRate)
{
    char text[32];
    // Integer division truncates: 48500 becomes "48 kbps", 128000 "128 kbps".
    std::snprintf(text, sizeof text, "%i kbps", static_cast<int>(bitRate / 1000));
    return text;
}

int RecordingTypes::selectMp3BitRate(const std::vector<int32_t>& rates, int32_t stored)
{
    if (rates.empty()) return -1;
    // Compared by text, as the list shows them: 48500 finds "48 kbps".
    const std::string wanted = mp3BitRateText(stored);
    for (size_t i = 0; i < rates.size(); ++i)
        if (mp3BitRateText(rates[i]) == wanted) return static_cast<int>(i);
    // An unmatched stored rate selects the first entry.
    return 0;
}

DefaultFileName RecordingTypes::defaultFileName(const std::string& path, const std::string& suffix, int type,
                                                int fileTypeChoice,
                                                const std::function<bool(const std::string&)>& exists)
{
    // The error_code overload of std::filesystem::exists returns false on error, so an unreadable
    // path counts as free.
    const auto taken = [&](const std::string& candidate) {
        if (exists) return exists(candidate);
        std::error_code error;
        return std::filesystem::exists(candidate, error);
    };

    std::string base = withoutExtension(path);
    // "/docs/" with suffix "Smith" gives "/docs/Smith"; "/docs/talk" with it gives "/docs/talk
    // (Smith)".
    if (!suffix.empty()) base += endsWithSeparator(base) ? suffix : " (" + suffix + ")";
    // Still ending in "/" (no suffix), so the type word names the file: "/docs/" with Meeting
    // becomes "/docs/Meeting".
    if (endsWithSeparator(base)) base += fileNameWord(type);
    const std::string ext = extension(fileTypeChoice);

    std::string candidate = base + ext;
    // Trace: when "/docs/Meeting.wav" exists, " (2)" is tried next, and so on; when " (999)" also
    // exists, number reaches 1000 and the search fails.
    for (int number = 2; taken(candidate); ++number) {
        // Never hand out a name that exists: the caller would replace a recording.
        if (number > kLastNameNumber) return {{}, kNoFreeNameMessage};
        candidate = base + " (" + std::to_string(number) + ")" + ext;
    }
    return {candidate, {}};
}
