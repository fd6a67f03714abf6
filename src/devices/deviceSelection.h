#pragma once
// Turning the remembered card names into device numbers: the matching at start-up, the
// recording array's device numbers, and the choices offered when a chosen card is
// missing. What the user sees is returned as data; the application shows it.
//
// Main thread only.

#include "devices/mixerControls.h"

#include <string>
#include <vector>

/// The card names the preferences remember.
struct RememberedDeviceNames {
    std::string recording;  // the default recording card
    std::string playing;    // the default playing card
    std::string speaker;    // the speaker card
    std::string arrayFirst; // the recording array's first card
};

inline constexpr const char* kArrayClashMessage =
    "One of your Recording Array sound cards\nis the same as your Default Recording "
    "card.\nPlease change this from the Preferences Dialog.";
inline constexpr const char* kArrayShortMessage =
    "You don't have enough recording devices\nafter your starting device number. \nPlease "
    "change this from the Preferences Dialog.";

/// Device numbers of the elements of a recording array.
struct ArrayDeviceNumbers {
    /// Element i's recording device number, for the elements assigned before a clash
    /// or a shortage stopped the assignment (element 0 always).
    std::vector<int> devices;
    bool clashing = false; // an element would use the default recording card
    bool tooShort = false; // an element's number is not a recording device
};

/// Element 0 gets `selectedRecording`; element i from 1 gets firstArrayDevice + i - 1,
/// consecutive numbers from the array's first card. A number equal to the selected
/// recording card marks a clash, and one that is no device (negative, or at or beyond
/// `recordingDeviceCount`) marks the array short; either stops the assignment there.
/// Each number goes to the diagnostic log.
ArrayDeviceNumbers SetSoundInID(int selectedRecording, int firstArrayDevice, int elements,
                                int recordingDeviceCount);

/// What the start-up matching found and what the application does with it.
struct StartupDeviceMatch {
    int recording = -1; // the remembered names looked up; -1 when missing
    int playing = -1;
    int speaker = -1;
    /// The cards not found, one "Can't Find ..." text each. Shown (with the hint to
    /// adjust the hardware preferences) only when the playing card is missing; the
    /// application then opens the preferences at their "Hardware" page.
    std::string message;
    bool showMessageAndOpenHardwarePage = false;
    /// Set when the devices were selected by name (the playing card was found).
    bool selected = false;
    int arrayFirst = -1;           // the array's first card looked up
    ArrayDeviceNumbers array;      // the recording array's device numbers
    int playbackDevice = -1;       // for the current recording object
};

/// Start-up: builds the lists, looks the remembered names up and, when the playing
/// card is there, selects the cards by name and numbers the recording array of
/// `arrayElements` elements. A missing recording card falls back to device 0 silently.
StartupDeviceMatch matchSoundCardsAtStartup(cMixerControls& controls,
                                            const RememberedDeviceNames& names,
                                            int arrayElements);

// ---- "Missing Sound Card" --------------------------------------------------------

inline constexpr const char* kMissingCardTitle = "Tessark Transcriber  - Missing Sound Card";
inline constexpr const char* kMissingCardPlugIn =
    "Plug in the removable sound card device and click OK.";
inline constexpr const char* kMissingCardUseInternal =
    "Use the internal sound card recording device.";
inline constexpr const char* kMissingCardExit = "Exit Marivolt now, without making any changes.";
inline constexpr const char* kMissingCardNotYet = "Can't find the missing sound card yet.";
inline constexpr const char* kMissingCardNotYetTitle = "Tessark Transcriber Warning";

enum class MissingCardChoice {
    PlugIn,      // the first choice, preselected
    UseInternal,
    Exit,
};

enum class MissingCardResult {
    Ok = 1,           // the cards are present again: close the dialog with OK
    StillMissing = 2, // show kMissingCardNotYet (kMissingCardNotYetTitle) and stay
    UseInternal = 99, // close with 99: the caller falls back to the internal device
    /// The user wants to leave. The caller stops a running recording without asking
    /// whether to stop, closes the file (its notes saved), saves the preferences and
    /// only then ends the program; nothing here ends it.
    Exit = 3,
};

/// The choices of the "Missing Sound Card" dialog for one pair of card names.
class MissingSoundCard {
public:
    /// `recordingMissing` says which of the two the dialog names.
    MissingSoundCard(cMixerControls& controls, std::string recording, std::string playing,
                     bool recordingMissing);

    /// The card the dialog names.
    const std::string& missingName() const { return recordingMissing ? recording : playing; }
    bool namesRecordingCard() const { return recordingMissing; }

    /// Carries out a choice: PlugIn rechecks the cards.
    MissingCardResult choose(MissingCardChoice choice);

private:
    cMixerControls& controls;
    std::string recording;
    std::string playing;
    bool recordingMissing;
};
