#pragma once
// The values the main view and its three threads share. Each has one writer, named
// beside it, and is read and written whole; no lock is taken. The main thread changes
// its values only while the thread that reads them cannot be half way through a pass
// over what they guard (it clears a flag, then waits for the tick to acknowledge a pass
// before freeing anything the tick might still read).

#include <atomic>
#include <cstdint>

class CAudioObjectRecord;

struct TransportShared {
    // ---- Written by the main thread -------------------------------------------------
    std::atomic<bool> uiRecording{false};  // the UI tick watches the recording
    std::atomic<bool> uiPlayback{false};   // the UI tick follows the playback
    std::atomic<bool> uiPedal{false};      // the UI tick polls the pedal
    std::atomic<bool> playing{false};      // the view's own playing flag
    std::atomic<bool> stopping{false};     // the recording stop sequence runs
    std::atomic<bool> startingPlayback{false};
    std::atomic<bool> playEnabled{false};  // the Play command is enabled
    std::atomic<int> monitorMode{2};       // 0 Off, 1 Monitor, 2 Readback
    std::atomic<double> monitorLag{3.0};   // seconds
    std::atomic<bool> undoPending{false};
    std::atomic<double> undoLimitSeconds{0.0};
    std::atomic<int> timerPeriodMs{1000};
    std::atomic<int> playbackBufferCount{2};
    std::atomic<int> playbackBufferMs{250};
    std::atomic<int> notedInputDevices{0};  // device counts when recording or playback began
    std::atomic<int> notedOutputDevices{0};
    std::atomic<int64_t> maximumSeconds{0}; // the recording's size or disk limit
    /// The element whose length is the recording time; null while not recording. Cleared
    /// before the element is stopped, then a tick pass is awaited.
    std::atomic<const CAudioObjectRecord*> firstElement{nullptr};
    /// The object that plays the open file: the playback tick reads its published time.
    std::atomic<const CAudioObjectRecord*> player{nullptr};
    std::atomic<int> recordedChannels{1};

    // ---- Written by the UI thread ------------------------------------------------------
    std::atomic<double> recordingTime{0.0};      // seconds of the current take
    std::atomic<int64_t> recordingTimeMs{0};     // the same, rounded to the millisecond
    std::atomic<double> playbackDisplayTime{0.0};
    /// The tick has posted the stop of this recording (exactly once per recording).
    /// Cleared by the main thread only when a recording starts, before the tick watches.
    std::atomic<bool> stopPosted{false};
    std::atomic<bool> soundCardError{false};     // cause: the set of sound devices changed
    std::atomic<bool> sizeLimit{false};          // cause: the file or disk limit
    std::atomic<uint64_t> uiPasses{0};           // counts finished tick passes
    std::atomic<int> meterLeft{40};              // the level meters' values, 40..91
    std::atomic<int> meterRight{40};

    // ---- Written by the playback thread -------------------------------------------------
    std::atomic<bool> endReached{false};         // the pump reported the end; main clears at Play
    std::atomic<int> endExtraSeconds{0};         // buffered seconds played after the end report
};
