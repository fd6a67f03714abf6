#pragma once
// What a foot pedal event does, decided on the user-interface thread's pedal poll: it
// posts the transport message the event stands for, or nothing. The pedal device and
// the virtual pedal keys deliver the events; this only dispatches them.

#include "app/viewPort.h"

#include <atomic>

/// The last event of the pedal, as its poll reports it.
enum class PedalEvent {
    None = 0,
    CenterDown = 1, // reported on every poll while held
    CenterUp = 4,
    Left = 5,
    Right = 6,
};

/// Where the events come from. poll() runs on the user-interface thread.
class PedalSource {
public:
    virtual ~PedalSource() = default;
    /// The event since the last poll (CenterDown again while the centre is held).
    virtual PedalEvent poll() = 0;
    /// No hardware pedal was found and the virtual pedal keys stand in for it.
    virtual bool virtualKeys() const = 0;
};

/// The pedal preferences the dispatch follows. Set by the main thread while the pedal
/// poll is off.
struct PedalSettings {
    bool centerEnabled = true;
    bool leftEnabled = true;
    bool rightEnabled = true;
    bool playWhilePressed = true;  // "Play audio while pedal pressed", else until next press
    bool leftRewinds = true;       // "Rewind Audio", else "Left/Right Toggle"
    bool rightForwards = true;     // "Fast Forward", else "Left/Right Toggle"
    int centerRecordingAction = 0; // while recording: 1 quick note, 2 note with the editor
    int leftRecordingAction = 0;
    int rightRecordingAction = 0;
};

/// The transport state the dispatch reads.
struct PedalTransportState {
    bool recording = false;
    bool playing = false;
    bool playEnabled = false; // stopped, the pedals act only while Play is enabled
};

class PedalDispatch {
public:
    /// Decides what `event` does; the messages go to `post`. `virtualKeys`: the virtual
    /// key case. User-interface thread.
    void dispatch(PedalEvent event, bool virtualKeys, const PedalTransportState& state,
                  const PedalSettings& settings, const std::function<void(ViewMessage)>& post);
    /// A centre press was handled and its release not yet seen.
    bool latched() const { return latch; }

private:
    void sidePedal(bool enabled, bool primaryAction, ViewMessage primary, bool virtualKeys,
                   const std::function<void(ViewMessage)>& post);

    bool latch = false; // the user-interface thread's own
};
