#pragma once
// One open mixer with its chosen recording line: the card's destination line (usually
// the recording destination), one of its source lines (microphone, line in ...), and the
// controls found on both. Failures are thrown as CMixLine::ErrMixer (ErrMMSysErr for a
// failed sound system call); cMixerControls catches them, so a card without a usable
// mixer never stops a recording.
//
// Main thread only. Calls may allocate and block briefly (they go to the card's mixer).

#include "audioTranslate/soundSystem.h"

#include <cstdint>
#include <memory>
#include <string>

/// Source codes accepted by line selection (the sound system's source component types
/// 4096 and 4098..4106 other than 4103 are accepted as they are).
enum MixSourceCode : int {
    kMixSourceMicrophone = 0,
    kMixSourceCompactDisc = 1,
    kMixSourceSynthesizer = 2,
    kMixSourceWaveOut = 4,
    kMixSourceAuxiliary = 5,
    kMixSourceAnalog = 6,
    kMixSourceUndefined = 11,
    kMixSourceTelephone = 12,
    kMixSourceLine = 13,
};

/// Destination codes accepted by line selection. Codes 0..6 are taken as destination
/// component types as they are; above 14 is refused.
enum MixDestinationCode : int {
    kMixDestMonitor = 7,
    kMixDestSpeakers = 8,
    kMixDestHeadphones = 9,
    kMixDestWaveIn = 10,
    kMixDestUndefined = 11,
    kMixDestTelephone = 12,
    kMixDestLine = 13,
    kMixDestDigital = 14,
};

/// Codes carried by CMixLine::ErrMixer.
enum MixErrorCode : int32_t {
    kMixErrNoMixer = 3,       // no mixer belongs to the requested device
    kMixErrSystem = 4,        // a sound system call failed; the second value is its result
    kMixErrNoControls = 5,    // neither the chosen line nor its destination has a control
    kMixErrBadCode = 8,       // a source or destination code outside the set, or no such source line
    kMixErrNoDestination = 9, // the destination line cannot be found
    kMixErrNoVolume = 10,     // there is no volume control to read or set
};

class CMixLine {
public:
    /// A mixer failure: one of MixErrorCode and, where there is one, the sound
    /// system's result (SoundResult) as the second value.
    struct ErrMixer {
        int32_t code;
        int32_t detail;
    };
    /// A failed sound system call: code 4 with its result.
    struct ErrMMSysErr : ErrMixer {
        explicit ErrMMSysErr(int32_t result) : ErrMixer{kMixErrSystem, result} {}
    };

    /// The first control of a kind found on a line; id 0 when there is none.
    struct ControlRef {
        uint32_t id = 0;
        MixerControlKind kind = kMixerVolume;
        int items = 0; // selectors: the number of items
        explicit operator bool() const { return id != 0; }
    };
    struct LineControls {
        ControlRef volume; // a volume control, else a fader
        ControlRef mute;
        ControlRef onOff;
    };

    /// Longest mixer name kept (the rest is cut).
    static constexpr size_t kMaxNameLength = 31;

    /// `sound` outlives the object.
    explicit CMixLine(SoundSystem& sound);
    CMixLine(const CMixLine&) = delete;
    CMixLine& operator=(const CMixLine&) = delete;

    /// Opens mixer `mixer`; -1 stands for the mixer of the default recording device
    /// (found by opening that device for a moment). A mixer already open is closed
    /// first. Throws ErrMixer 3 when no mixer belongs to the default device, ErrMMSysErr
    /// when the device or the mixer cannot be opened or its capabilities cannot be read
    /// (the object is then closed). No change notifications are sent: whoever shows the
    /// mixer's state reads it again when it needs it.
    void open(int mixer);
    /// Closes the mixer and forgets the lines. Never fails on this sound system, so
    /// `quiet` only says that the caller would not want to hear of a failure.
    void close(bool quiet = false);
    /// Number of mixers of the sound system.
    int mixerCount();

    /// Chooses the destination of `destinationCode` and its first source line of
    /// `sourceCode`, and collects the controls of both; `lineName` receives the source
    /// line's name. Returns 1. Throws 8 (code outside the set, or no such source),
    /// 9 (no such destination), 5 (nothing to control), ErrMMSysErr.
    int selectLine(int sourceCode, int destinationCode, std::string* lineName);
    /// The same, taking the source line whose name equals `lineName` exactly.
    int selectLineByName(const std::string& lineName, int destinationCode);

    /// The volume of the chosen line (its source's volume, else its destination's):
    /// one value 0..65535. Throws 10 without one, ErrMMSysErr.
    int32_t level();
    /// Reads the volume, then writes `value` (kept within the control's range).
    void setLevel(int32_t value);
    /// Makes the chosen source the recording input (or not). With a selector on the
    /// destination: the item named like the source line is chosen alone (a single-choice
    /// selector: switching off chooses item 0), or set on or off (a multiple-choice
    /// selector); no such item changes nothing. Without one: the source's mute control
    /// gets the inverse of `on`, else its on/off control gets `on`. Throws ErrMixer 4.
    void enableSource(bool on);
    /// Number of source lines of the recording destination and of that destination's
    /// own controls. Throws 9 without a recording destination, ErrMMSysErr.
    void countInputsAndControls(int* inputs, int* controls);
    /// Name of source line `index` of the recording destination, or empty when there
    /// is none. Throws 9 without a recording destination, ErrMMSysErr.
    std::string recordingInputName(int index);

    bool isOpen() const { return mixerNumber >= 0; }
    int number() const { return mixerNumber; }
    const std::string& name() const { return mixerName; }
    uint16_t manufacturerId() const { return manufacturer; }
    uint16_t productId() const { return product; }
    uint32_t driverVersion() const { return version; }
    uint32_t supportFlags() const { return support; }
    int destinationCount() const { return destinations; }
    const MixerLine& destinationLine() const { return destLine; }
    const MixerLine& sourceLine() const { return srcLine; }
    const LineControls& destinationControls() const { return destControls; }
    const LineControls& sourceControls() const { return srcControls; }
    const ControlRef& selector() const { return destSelector; }
    const ControlRef& peakMeter() const { return destPeak; }

    /// The component type a source or destination code stands for; throws 8 outside
    /// the accepted set.
    static uint32_t sourceComponent(int sourceCode);
    static uint32_t destinationComponent(int destinationCode);

private:
    SoundMixer& requireOpen();
    void selectMatching(int destinationCode, int sourceCode, const std::string* lineName);
    void collect(const MixerLine& line, LineControls* found, ControlRef* selector,
                 ControlRef* peak);
    const ControlRef& volumeControl() const;
    void reset();

    SoundSystem& sound;
    std::unique_ptr<SoundMixer> mixer;
    int mixerNumber = -1;
    uint16_t manufacturer = 0;
    uint16_t product = 0;
    uint32_t version = 0;
    std::string mixerName;
    uint32_t support = 0;
    int destinations = 0;
    MixerLine destLine;
    MixerLine srcLine;
    LineControls destControls;
    LineControls srcControls;
    ControlRef destSelector;
    ControlRef destPeak;
};
