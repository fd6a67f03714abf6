#pragma once
// The texts the main view shows for the transport: the status line and the
// remaining-time text that follows "RECORDING" and "READY TO RECORD". Free functions
// without state; any thread.

#include <cstdint>
#include <string>

/// What the status line depends on, in the order it is tested.
struct TransportStatus {
    bool fileLoaded = false;
    bool recording = false;
    bool lowLevelWarning = false;
    bool playing = false;
    bool readyToRecord = false;
    bool endOfFile = false;
    int64_t remainingSeconds = 0; // seconds of recording left (file or disk limit)
};

/// "%d %s %d %s max.": whole hours with "hour" or "hours", then the minutes of the rest
/// with "minute" or "mins." ("1 hour 1 minute max."). Negative seconds read as 0.
std::string remainingTimeText(int64_t seconds);

/// The status line: the first of "NO FILE LOADED", recording with the low-level
/// warning, recording, playing, ready to record, end of file, ready that applies.
std::string statusLineText(const TransportStatus& status);

/// The status the one-second timer shows when it raises the low-level warning; its
/// blanks differ from the rebuilt status line's, and the display keeps them.
std::string lowLevelRaisedText();
/// The status the one-second timer shows when it withdraws the warning.
std::string lowLevelWithdrawnText(int64_t remainingSeconds);
