#pragma once
// A sound card's ALSA simple-mixer elements seen as mixer lines and controls.
//
// Destinations, in this order (each only when the card has elements for it):
//  - "Master" (speakers): the volume and mute of the "Master" element (else "PCM", else
//    the first element with a playback volume or switch); every other element with a
//    playback volume is a source line with its volume and mute.
//  - "Recording Control" (wave input): when the card has a capture source enumeration
//    ("Capture Source", "Input Source"), a single-choice selector over its items, the
//    items as source lines (with the capture volume and switch of an element of the same
//    name), and the "Capture" element's volume on the destination. Otherwise every
//    element with a capture volume or switch is a source line (volume, on/off); with two
//    or more switchable inputs the destination has a selector over them (single choice
//    when ALSA makes the switches exclusive) and the "Capture" volume.
// So a card with one input and nothing else (a USB microphone) shows one source line and
// no destination controls.

#include "platform/mixerTable.h"

#include <memory>
#include <string>
#include <vector>

/// What the layout needs to know of one simple element.
struct AlsaElementInfo {
    std::string name; // "Mic", or "Mic 1" for index 1
    bool playbackVolume = false;
    bool playbackSwitch = false;
    bool captureVolume = false;
    bool captureSwitch = false;
    bool captureExclusive = false; // capture switches form an exclusive group
    bool captureEnum = false;      // the element chooses the capture source
    std::vector<std::string> enumItems;
};

/// Which side of an element a control drives (MixerTable::Control::aspect).
enum AlsaControlAspect : int {
    kAlsaPlaybackVolume,
    kAlsaPlaybackMute,   // the inverse of the playback switch
    kAlsaCaptureVolume,
    kAlsaCaptureSwitch,
    kAlsaEnumSelector,   // items are the element's enumeration items
    kAlsaSwitchSelector, // items are elements (by name) whose capture switch is the value
};

/// Lines and controls of a card with these elements. Controls bind to the index of their
/// element in `elements` (selectors over switches: -1, items name the elements).
MixerTable buildAlsaMixerTable(const std::string& cardName,
                               const std::vector<AlsaElementInfo>& elements);

/// Opens the mixer of ALSA card `card`.
SoundResult openAlsaCardMixer(int card, std::unique_ptr<SoundMixer>* out);
