#pragma once
// The preferences file: every user setting, stored as a flat sequence of 99 values in
// a fixed order with no header, no version and no names (see preferencesEntries.h for
// the order). Read once at start-up, written after the initial setup, after the
// preferences dialog, at record start, at playback stop and at exit.
//
// Reading is forgiving: a missing file leaves the defaults, a truncated or corrupt
// file leaves every entry not read at its default, and a value out of its range (or
// not finite) is replaced by its default. Writing replaces the file atomically, so a
// failed save keeps the previous file.
//
// Main thread only. Messages are returned as text; the caller shows them.

#include "prefs/recordingTypes.h"
#include "settings/voiceBoost.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

struct RememberedDeviceNames;

inline constexpr const char* kPrefsPathTooLongMessage = "Preference file pathname exceeds maximum!";
inline constexpr const char* kPrefsCreateDiskFullMessage =
    "Error attempting to write preference file -- disk full!";
inline constexpr const char* kPrefsCreateMessage = "Error attempting to write preference file!";
inline constexpr const char* kPrefsWriteDiskFullMessage = "Failed to write preferences file -- disk full!";
inline constexpr const char* kPrefsWriteMessage = "Failed to write preferences file!";
inline constexpr const char* kNoMixerObjectMessage = "You must have a sound card installed to run.";
inline constexpr const char* kNoMixersMessage = "You must have a Sound Card installed to run.";

/// How a read went.
struct PreferencesReadResult {
    bool found = false;     // the file existed and could be read
    int entriesRead = 0;    // 99 for a complete file; fewer when it ended early or was corrupt
    int valuesReplaced = 0; // values out of range that took their defaults

    bool complete() const { return entriesRead == 99; }
};

/// How a write went: empty message on success.
struct PreferencesWriteResult {
    std::string message;

    bool ok() const { return message.empty(); }
};

class Preferences {
public:
    static constexpr int kEntryCount = 99;
    static constexpr int kTextCount = 10;     // entries 30..39
    static constexpr int kMarkerCount = 25;   // the marker list, entry 0 unused
    static constexpr int kPedalKeyCount = 74; // positions of the pedal key table

    /// The defaults of a first run; `defaultDirectory` is the default recording
    /// directory (ending in "/").
    explicit Preferences(std::string defaultDirectory = {});

    // ---- the entries, in file order; see preferencesEntries.cpp for encodings and ranges
    std::string mixerName = "unknown";           // 1
    std::string recordingDeviceName = "unknown"; // 2
    std::string playbackDeviceName = "unknown";  // 3
    int32_t micInput = 1;                        // 4
    int32_t lineInput = 0;                       // 5: both 0 after reading makes micInput 1
    std::string defaultDirectory;                // 6: applied when not empty
    std::string fileSuffix;                      // 7: applied when not empty
    float inputRate = 22050;                     // 8, Hz
    int32_t inputChannels = 1;                   // 9
    int32_t inputSampleSize = 2;                 // 10, bytes
    float outputRate = 22050;                    // 11, Hz
    int32_t outputChannels = 1;                  // 12
    int32_t outputSampleSize = 2;                // 13, bytes
    int32_t fileTypeChoice = kChoiceWAV;         // 14
    int32_t applyVoiceBoost = 1;                 // 15, while recording
    int32_t voiceBoostSetting = 2;               // 16
    int32_t undoAllowed = 1;                     // 17
    int32_t recordingType = kTypeMeeting;        // 18
    int32_t alwaysUseLastDirectory = 0;          // 19
    int32_t micPlacement = CVoiceBoost::kFar;    // 20: also applied to voiceBoost on reading
    int32_t confirmStop = 1;                     // 21
    int32_t rewindToTakeStart = 1;               // 22
    // 23 is the constant 1
    int32_t levelControlOff = 0;                // 24: 1 when "Enable ... Record Level Control" is off
    int32_t recordingPriority = 0;              // 25: 0 Medium, 1 High
    double lastFilePosition = 0;                // 26, seconds
    std::string lastFile;                       // 27
    int32_t reopenLastFile = 0;                 // 28
    int32_t editNoteFirst = 0;                  // 29
    std::array<std::string, kTextCount> texts;  // 30..39
    int32_t recordingBufferChoice = 0;          // 40: 0 Automatic, 1 50, 2 100, 3 250 ms
    int32_t diskUpdateTimeMs = 5000;            // 41
    std::string imageExportFolder;              // 42, and again 81 (which wins on reading)
    CVoiceBoost voiceBoost;                     // 43
    int32_t centerPedalEnabled = 1;             // 44
    int32_t leftPedalEnabled = 1;               // 45
    int32_t rightPedalEnabled = 1;              // 46
    int32_t leftPedalStepSeconds = 10;          // 47
    int32_t rightPedalStepSeconds = 10;         // 48
    int32_t centerPedalMode = 1;                // 49: 1 "Play audio while pedal pressed"
    int32_t firstStartDone = 0;                 // 50
    std::string mixerInputLine;                 // 51
    std::string lanArchiveFolder;               // 52
    int32_t storeExportFoldersWithOriginal = 0; // 53
    std::string removableRecordingCard;         // 54
    std::string removablePlayingCard;           // 55
    std::string defaultRecordingCard;           // 56
    std::string defaultPlayingCard;             // 57
    std::string removableRecordingInput;        // 58
    std::string defaultRecordingInput;          // 59
    int32_t useRemovableRecording = 1;          // 60
    int32_t autoRemovableRecording = 1;         // 61
    int32_t useRemovablePlayback = 1;           // 62
    int32_t rewindOnStopSeconds = 5;            // 63: 0 turns it off
    int32_t autoRemovablePlayback = 1;          // 64
    int32_t showOsWarning = 1;                  // 65
    int32_t leftPedalKey = 0;                   // 66: position in the pedal key table
    int32_t centerPedalKey = 0;                 // 67
    int32_t rightPedalKey = 0;                  // 68
    int32_t leftPedalShift = 0;                 // 69
    int32_t leftPedalControl = 0;               // 70
    int32_t centerPedalShift = 0;               // 71
    int32_t centerPedalControl = 0;             // 72
    int32_t rightPedalShift = 0;                // 73
    int32_t rightPedalControl = 0;              // 74
    int32_t virtualPedalKeysEnabled = 0;        // 75
    int32_t centerPedalRecordingAction = 0;     // 76: 0 nothing, 1 add note, 2 edit note
    int32_t leftPedalRecordingAction = 0;       // 77
    int32_t rightPedalRecordingAction = 0;      // 78
    int32_t leftPedalMode = 1;                  // 79: 1 Rewind Audio, 0 Left/Right Toggle
    int32_t rightPedalMode = 1;                 // 80: 1 Fast Forward, 0 Left/Right Toggle
    std::string webcastFolder;                  // 82
    int32_t lowLevelNotes = 0;                  // 83
    int32_t lowVolumeLevelDb = 50;              // 84
    int32_t lowVolumeMinSeconds = 15;           // 85
    std::vector<std::string> markers = std::vector<std::string>(kMarkerCount); // 86
    int32_t markersWindowX = 598;     // 87, relative to the main window
    int32_t markersWindowY = 0;       // 88
    int32_t agendaWindowX = 0;        // 89
    int32_t agendaWindowY = 498;      // 90
    int32_t mainWindowLeft = 0;       // 91
    int32_t mainWindowTop = 0;        // 92
    int32_t filesPerRecording = 1;    // 93: 1, or 2..5 for the array types
    std::string arrayFirstDeviceName; // 94
    int32_t playbackBufferMs = 250;   // 95: 125..1000 in steps of 125
    std::string speakerDeviceName;    // 96
    float readbackLeadSeconds = 3.0f; // 97
    int32_t force44kPlayback = 0;     // 98
    int32_t force44kRecording = 0;    // 99

    // ---- values derived from the entries

    /// The library's file-type code of entry 14 (-1 for an unknown choice).
    int fileTypeCode() const { return RecordingTypes::fileTypeCode(fileTypeChoice); }
    /// The card names the device matching at start-up looks up.
    RememberedDeviceNames rememberedDevices() const;
    /// Sets the default directory; false (nothing changed) for a folder whose name
    /// holds a newline, which the file could not store.
    bool setDefaultDirectory(const std::string& folder);
    /// Empty export folders given their first-run values: the image folder becomes the
    /// default directory, the LAN and Webcast folders "HalvoraArchive/" and
    /// "HalvoraWebcast/" under it. Creating the folders is the caller's.
    void fillEmptyExportFolders();

    // ---- the file

    /// Reads entries 1 to 99 from `bytes` over this object (the defaults, for a fresh
    /// one), applying the reading rules; stops at the first entry that cannot be read.
    PreferencesReadResult parse(const uint8_t* data, size_t size);
    /// Reads the file at `path`; a missing or unreadable file changes nothing.
    PreferencesReadResult read(const std::string& path);
    /// The file's bytes; ARCHIVE_OUT_OF_RANGE when a text line holds a newline.
    int serialize(std::vector<uint8_t>* bytes) const;
    /// Creates the folder and replaces the file at `path`; the message tells why it
    /// failed, and the previous file is then left as it was.
    PreferencesWriteResult write(const std::string& path) const;

    /// The check after reading: kNoMixerObjectMessage without a mixer object,
    /// kNoMixersMessage with no mixers, else empty.
    static std::string soundCardMessage(bool haveMixerObject, int mixerCount);

    bool operator==(const Preferences& other) const;

private:
    friend struct PreferencesEntries;
    int32_t constantOne = 1; // 23
};

/// Where the preferences live: the XDG config folder ($XDG_CONFIG_HOME, else
/// $HOME/.config), sub-folder "Tessark", file "Tessark_53.prefs". Recordings go to the
/// documents folder (as `xdg-user-dir DOCUMENTS` finds it: XDG_DOCUMENTS_DIR of the
/// config folder's user-dirs.dirs, else $HOME/Documents).
class PreferencesLocation {
public:
    static constexpr const char* kFolderName = "Tessark";
    static constexpr const char* kFileName = "Tessark_53.prefs";
    static constexpr size_t kMaxPathLength = 261; // the full path stays below this

    /// The config folder without a trailing "/", or "" when it cannot be found.
    static std::string configFolder();
    /// The documents folder without a trailing "/", or "" when it cannot be found.
    static std::string documentsFolder();
    /// Default recording directory, ending in "/": the documents folder, or the
    /// current directory when there is none.
    static std::string defaultRecordingDirectory();
    /// The file's full path under `folder` (or under `fallback`, the default
    /// recording directory, when `folder` is empty).
    static std::string preferencesPath(const std::string& folder, const std::string& fallback);
    /// The path for this user.
    static std::string preferencesPath();
    /// True when the path is too long (kPrefsPathTooLongMessage; nothing is written).
    static bool pathTooLong(const std::string& path) { return path.size() >= kMaxPathLength; }
};
