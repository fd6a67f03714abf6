#pragma once
// The notes the program adds by itself while recording and reading back.

#include "notes/bookmarks.h"

#include <string>

class StandardNotes {
public:
    static constexpr const char* kStartRecording = "Start Recording";
    static constexpr const char* kStopRecording = "Stop Recording";
    static constexpr const char* kLowLevel = "Low Audio Level";
    static constexpr const char* kNormalLevel = "Normal Audio Level";
    static constexpr const char* kReadbackStopped = "Readback stopped.";
    static constexpr const char* kPaused = "Recording Paused...";
    static constexpr const char* kExcerpted = "Recording Excerpted...";
    static constexpr const char* kResumed = "Recording Resumed";

    /// "Start Recording [time of day]"; a requested time of 19 ms or less becomes 0.
    /// Each add returns the note's index, or -1 when the collection is full.
    static int startRecording(CBookmarks& notes, uint32_t timeMs);
    /// "Stop Recording [time of day]".
    static int stopRecording(CBookmarks& notes, uint32_t timeMs);
    static int lowLevel(CBookmarks& notes, uint32_t timeMs);
    static int normalLevel(CBookmarks& notes, uint32_t timeMs);
    /// "Readback started from <position with tenths>, <text>".
    static int readbackStarted(CBookmarks& notes, uint32_t timeMs, double positionSeconds,
                               const std::string& text);
    static int readbackStopped(CBookmarks& notes, uint32_t timeMs);

    /// The current note's title becomes "Recording Paused...", "Recording Excerpted..."
    /// or "Recording Resumed" and its details are emptied; false without a current note.
    static bool markPaused(CBookmarks& notes) { return retitleCurrent(notes, kPaused); }
    static bool markExcerpted(CBookmarks& notes) { return retitleCurrent(notes, kExcerpted); }
    static bool markResumed(CBookmarks& notes) { return retitleCurrent(notes, kResumed); }

    /// Whether the current note's title starts with "Stop Recording".
    static bool currentIsStopNote(const CBookmarks& notes);

private:
    static int stamped(CBookmarks& notes, uint32_t timeMs, const char* title);
    static bool retitleCurrent(CBookmarks& notes, const char* title);
};
