#pragma once
// Descriptions of virtual sound cards: sound cards that behave like hardware without
// any hardware, for tests and demonstrations (`--virtual-cards FILE`).
//
// The file is JSON (see resources/virtual-cards.example.json):
//
//   {"cards": [ CARD, ... ]}             at most 64 cards, listed in this order
//
//   CARD:
//     "name":        string, required    the product name the device lists show
//     "removable":   bool (false)        only a removable card can be unplugged
//     "plugged":     bool (true)         present when the system starts
//     "default":     bool (false)        the default device (100000) of each direction it
//                                        serves; else the first card serving it
//     "good_stereo": bool (true)         what the capabilities report
//     "caps_fail":   bool (false)        its capabilities cannot be read (still counted)
//     "capture":     SOURCE              the card records; absent: no recording device
//     "playback":    SINK                the card plays; absent: no playback device
//     "refuse":      [RULE, ...]         formats the card refuses
//     "stall":       {"at_ms": N, "ms": N}  N ms after each capture start the card stops
//                                        reporting for a while, as if the machine stalled;
//                                        what it records meanwhile fills the buffers and
//                                        the rest is dropped
//     "mixer":       MIXER               absent: the card has no mixer
//
//   SOURCE: {"source": "silence"}
//         | {"source": "tone", "frequency": Hz (440), "level": 0..1 of full scale (0.5)}
//         | {"source": "wav", "file": PATH, "loop": bool (false)}
//           A WAV file is delivered in real time: channels are duplicated or averaged and
//           the rate is followed by taking the nearest earlier frame; after its end the
//           card records silence unless it loops.
//   SINK:   {"sink": "none"} | {"sink": "wav", "file": PATH}
//           The file is created when a playback stream opens and holds every frame the
//           card played, in the stream's format.
//   RULE:   any of "direction" ("capture", "playback", "both": default both), "rate",
//           "channels", "bits", "encoding" ("pcm", "alaw", "ulaw"); a format matching
//           every field given is refused. "mapped": true refuses it even when the
//           system may convert (and on the default device).
//   MIXER:  "inputs": [{"name": string, "type": "microphone" | "line" | "cd" | "wave" |
//                        "synthesizer" | "auxiliary" | "analog" | "telephone" | "digital" |
//                        "undefined", "volume": bool (true), "mute": bool (false)}, ...]
//           "selector": "mux" | "multiple" | "none" (mux with two or more inputs, else none)
//           "recording_volume": bool (true), "playback_volume": bool (true),
//           "playback_mute": bool (true)
//
// Relative paths are taken from the folder of the JSON file. Unknown keys are errors, so
// that a misspelt setting is not silently ignored.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct VirtualFormatRule {
    int direction = -1; // -1 both, else SoundDirection
    int rate = 0;       // 0: any
    int channels = 0;
    int bits = 0;
    int encoding = 0;   // 0: any, else SoundEncoding
    bool mapped = false;
};

struct VirtualMixerInput {
    std::string name;
    uint32_t component = 0; // MixerComponent
    bool volume = true;
    bool mute = false;
};

struct VirtualMixerDescription {
    std::vector<VirtualMixerInput> inputs;
    enum Selector { kAuto, kMux, kMultiple, kNone } selector = kAuto;
    bool recordingVolume = true;
    bool playbackVolume = true;
    bool playbackMute = true;
};

struct VirtualCardDescription {
    std::string name;
    bool removable = false;
    bool plugged = true;
    bool isDefault = false;
    bool goodStereo = true;
    bool capsFail = false;

    bool capture = false;
    enum Source { kSilence, kTone, kWav } source = kSilence;
    double toneHz = 440.0;
    double toneLevel = 0.5;
    std::string sourceFile;
    bool loop = false;

    bool playback = false;
    std::string sinkFile; // empty: played samples go nowhere

    std::vector<VirtualFormatRule> refuse;
    int64_t stallAtMs = -1; // -1: no stall
    int64_t stallMs = 0;

    bool hasMixer = false;
    VirtualMixerDescription mixer;
};

/// Parses the JSON text of a virtual cards file. Relative paths are joined to
/// `baseDir`. Returns false with a one-line reason in `error` for text that is not
/// such a file; `cards` is then unchanged.
bool parseVirtualCards(std::string_view text, const std::string& baseDir,
                       std::vector<VirtualCardDescription>* cards, std::string* error);

/// Reads and parses a virtual cards file (at most 1 MiB).
bool loadVirtualCards(const std::string& path, std::vector<VirtualCardDescription>* cards,
                      std::string* error);
