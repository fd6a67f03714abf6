#pragma once
// Recording types: the thirteen sound-quality recipes a user picks from, their labels
// and file-name words, the presets they load, the "Type:" lists of the recording
// options page, the file-type codes, the MP3 bit-rate list and the default name of a
// new recording.
//
// Pure data and lookups, usable from any thread; only mp3BitRates() and
// defaultFileName() touch anything outside (the encoder and the file system).

#include "settings/soundQualities.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

/// Recording type index, as stored in the preferences and the sound-quality records.
enum RecordingType : int32_t {
    kTypeJavaAU = 0,
    kTypeMeeting = 1,
    kTypeDictation = 2,
    kTypeLecture = 3,
    kTypeCD = 4,
    kTypeCustom = 5,
    kTypeMeetingStereo = 6,
    kTypeMeeting2Channel = 7,
    kTypeConference = 8,
    kType2Channel = 9, // 9..12: a recording array of several cards, two channels each
    kType4Channel = 10,
    kType6Channel = 11,
    kType8Channel = 12,
};

/// File type choice of the recording options (preferences entry 14, member 7).
enum FileTypeChoice : int32_t {
    kChoiceAU = 0,
    kChoiceWAV = 1,
    kChoiceAIFF = 2,
    kChoiceMP3 = 3,
};

/// Everything a recording type fixes. Rates in Hz, sizes in bytes per sample.
struct RecordingPreset {
    int32_t inputRate; // asked of the capture device
    int32_t inputSampleSize;
    int32_t inputChannels;
    int32_t outputRate; // written to the file
    int32_t outputSampleSize;
    int32_t outputChannels;
    int32_t fileTypeChoice;    // FileTypeChoice
    int32_t applyVoiceBoost;   // 1: the voice boost chain runs while recording
    int32_t voiceBoostSetting; // index of the voice boost choices
    int32_t micPlacement;      // 0 close, 1 far
    int32_t mp3BitRate;        // bits per second; 48000 unless the file type is MP3

    bool operator==(const RecordingPreset&) const = default;
};

/// Result of the default-name search: the path, or the message shown when no free
/// name is left.
struct DefaultFileName {
    std::string path;    // empty on failure
    std::string message; // empty on success

    bool ok() const { return message.empty(); }
};

inline constexpr const char* kNoFreeNameMessage =
    "Error creating new file. May be out of disk space, or disk is read-only (CD-ROM).";

class RecordingTypes {
public:
    static constexpr int kTypeCount = 13;
    static constexpr int32_t kDefaultMp3BitRate = 48000;
    static constexpr int32_t kForcedCaptureRate = 44100;

    /// True for 0..12.
    static bool isValid(int type);
    /// True for the recording-array types 9..12.
    static bool isArrayType(int type);
    /// Channels of an array type (2, 4, 6, 8); 0 for the other types.
    static int arrayChannels(int type);
    /// Files one recording of the type makes: 2, 3, 4, 5 for types 9..12, else 1.
    static int filesPerRecording(int type);

    /// The radio-button label ("CD (Compact Disc)"); "" for an unknown index.
    static const char* label(int type);
    /// The word new file names start with ("CD_Quality"); "Recording" for an unknown index.
    static const char* fileNameWord(int type);

    /// The preset of a type: Custom gives `custom`'s values, the array types give the
    /// Meeting 2-Channel preset, and an unknown index gives the Meeting preset. With
    /// `forceCaptureAt44k` (preferences entry 99) the input rate becomes 44100 Hz.
    static RecordingPreset preset(int type, const CSoundQualities& custom, bool forceCaptureAt44k = false);
    /// The preset of a type other than Custom (an unknown index gives Meeting's).
    static RecordingPreset fixedPreset(int type);
    /// Writes a preset into the members of a sound-quality set it describes (input,
    /// output, file type, voice boost, setting, microphone, MP3 bit rate); the rest stay.
    static void applyPreset(const RecordingPreset& preset, CSoundQualities& qualities);
    /// The preset members of a sound-quality set (the custom values).
    static RecordingPreset presetOf(const CSoundQualities& qualities);

    /// The library's file-type code of a choice: 4, 2, 1, 256 for AU, WAV, AIFF, MP3;
    /// -1 for any other choice.
    static int fileTypeCode(int fileTypeChoice);
    /// The extension of new files of a choice: ".au", ".aiff", ".tf3" (MP3), else ".wav".
    static const char* extension(int fileTypeChoice);

    /// The single-card "Type:" list, in display order: "Dictation", "Conference",
    /// "Meeting", "Meeting Stereo", "Meeting 2-Channel", "Lecture", "JavaAU", "CD".
    static const std::vector<std::string>& typeList();
    /// Type index of a position of that list; an unknown position gives Meeting (1).
    static int typeFromListPosition(int position);
    /// List position of a type index; any type not in the list gives Meeting's (2).
    static int listPositionFromType(int type);

    /// The recording-array list: "2-Channel", "4-Channel", "6-Channel", "8-Channel".
    static const std::vector<std::string>& arrayTypeList();
    /// Positions 1..3 give types 10..12; position 0 gives 7 (the "Multichannel" radio
    /// button with two channels). An unknown position gives 7.
    static int typeFromArrayListPosition(int position);
    /// List position of a type: 7 and 9 give 0, 10..12 give 1..3, others -1.
    static int arrayListPositionFromType(int type);

    /// The bit rates (bits per second) the MP3 encoder offers for `rate` Hz and
    /// `channels` (values other than 1 and 2 count as mono), in the encoder's order.
    /// False when the encoder cannot be opened for that format (`rates` is untouched).
    static bool mp3BitRates(int rate, int channels, std::vector<int32_t>* rates);
    /// The list text of a bit rate: "%i kbps" of rate / 1000.
    static std::string mp3BitRateText(int32_t bitRate);
    /// The index in `rates` of `stored`, found by its "%d kbps" text; 0 when it is not
    /// there (the first entry), -1 for an empty list.
    static int selectMp3BitRate(const std::vector<int32_t>& rates, int32_t stored);

    /// Default name of a new recording. `path` is the default directory (ending in
    /// "/") or a name the user typed; `suffix` the preferred output file suffix (may be
    /// empty). The extension of `path` is dropped, the suffix added ("dir/" + suffix,
    /// or "name (suffix)"), the type's file-name word added when the path ends in "/",
    /// and the file type's extension appended. While a file of that name exists,
    /// " (2)" to " (999)" are tried before the extension; when all exist, the result
    /// carries kNoFreeNameMessage. `exists` defaults to the file system. The name is
    /// only proposed: the caller creates the file exclusively.
    static DefaultFileName defaultFileName(const std::string& path, const std::string& suffix, int type,
                                           int fileTypeChoice,
                                           const std::function<bool(const std::string&)>& exists = {});
};
