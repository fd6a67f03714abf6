#pragma once
// MP3 export: encodes a sound file into an MP3 file at a constant bit rate or a
// variable-bit-rate quality, with a choice of channels. The export dialog (and the
// command-line tool) call CMp3Export; what the export shows and asks goes through
// the Mp3ExportPort they implement.

#include "audioTranslate/mp3Encoder.h"
#include "platform/userPrompts.h"

#include <cstdint>
#include <string>
#include <vector>

/// The channel choice of the export.
enum class Mp3Channels {
    Mono,   // one channel: the average of a stereo input's two (arithmetic shift)
    Stereo, // two channels, interleaved as they come
    Left,   // one channel: the left sample of each stereo frame
    Right,  // one channel: the right sample of each stereo frame
    All,    // two channels, as Stereo
};

struct Mp3ExportSettings {
    Mp3Channels channels = Mp3Channels::All; // a mono input is always exported as Mono
    bool vbr = false;
    int vbrQuality = 60;      // with vbr: 20, 40, 60, 80 or 100 (100 the best)
    Mp3EncFormat cbrFormat{}; // without vbr: an entry of CMp3Export::cbrList
    bool allowDownmix = false;
    bool allowIntensity = false;
};

/// What the export needs from its dialog: its messages and the cancel question go
/// through the UserPrompts calls, the rest is its own. Called on the thread that runs the
/// export (the user-interface thread), between frames.
class Mp3ExportPort : public UserPrompts {
public:
    /// The progress bar, 0 to 1024.
    virtual void setProgress(int position) = 0;
    /// The status line.
    virtual void setStatus(const std::string& text) = 0;
    /// Handles at most one pending message of the dialog (a paint repaints the dialog
    /// and its owner windows); true when it was a left mouse click in the dialog.
    virtual bool takeOneMessage() = 0;
    /// A steady clock in milliseconds.
    virtual int64_t nowMs() = 0;
};

/// The encoder operations the export drives; tests may substitute their own.
struct Mp3EncoderOps {
    Mp3EncoderContext* (*open)(int rate, int channels, int reserved);
    Mp3EncConfig* (*getConfiguration)(Mp3EncoderContext*);
    int (*setConfiguration)(Mp3EncoderContext*, const Mp3EncConfig*);
    const Mp3EncFormatList* (*getOutputFormats)(Mp3EncoderContext*);
    int (*setOutputFormat)(Mp3EncoderContext*, const Mp3EncFormat*);
    int (*encodeFrame)(Mp3EncoderContext*, const int16_t*, int, int*, uint8_t*, int);
    int (*getVbrHeader)(Mp3EncoderContext*, uint8_t*, int);
    void (*close)(Mp3EncoderContext*);
};

/// The libmp3lame encoder's operations.
const Mp3EncoderOps& defaultMp3EncoderOps();

class CMp3Export {
public:
    /// The constant-bit-rate list of the dialog.
    struct CbrList {
        std::vector<Mp3EncFormat> formats;
        std::vector<std::string> lines; // "%i kbps - %i Hz %s" ("Mono" or "Stereo")
        int selected = 0;               // the line first shown as chosen
    };

    /// The rate the encoder is given: the input rate, 22050 for inputs below it.
    static int encoderRate(int inputRate);
    /// The channels the encoder is given for a choice (a mono input: 1).
    static int encoderChannels(Mp3Channels choice, int inputChannels);

    /// Fills `list` for an input: the encoder's formats for the encoder rate and the
    /// choice's channel count, with downmix and intensity cleared; selects the first
    /// line beginning with "80 kbps" for Stereo and All, "48 kbps" for the others,
    /// else the first line. False (list unchanged) when no encoder takes them: the
    /// dialog beeps.
    static bool cbrList(int inputRate, int inputChannels, Mp3Channels choice, CbrList* list,
                        const Mp3EncoderOps& ops = defaultMp3EncoderOps());

    /// Encodes `input` into `output`. Returns 0 when the file was made; 1 on failure
    /// (a message was shown where the export has one) or cancel (the output is then
    /// deleted). An encoder or write failure keeps what was written.
    static int run(const std::string& input, const std::string& output, const Mp3ExportSettings& settings,
                   Mp3ExportPort& port, const Mp3EncoderOps& ops = defaultMp3EncoderOps());
};
