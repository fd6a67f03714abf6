#pragma once
// The input level while recording: the meter scale of the two level meters, and the
// watch that raises the low-level warning after a minute of quiet input and writes the
// automatic "Low Audio Level" / "Normal Audio Level" notes.
//
// observe() runs on the user-interface thread's recording tick; the decisions are
// taken on the main thread's one-second timer from the two published seconds, so the
// "since" values are atomics with one writer each.

#include <atomic>
#include <cstdint>

/// The meters' range: 40 (silence, a 16-bit peak of 20 or less) to 91.
inline constexpr int kMeterMinimum = 40;
inline constexpr int kMeterMaximum = 91;
/// Below this meter value on every channel the input counts as low.
inline constexpr int kLowLevelThreshold = 50;
/// Seconds of low input before the status line asks to check the level.
inline constexpr int64_t kLowLevelWarningSeconds = 60;

/// 40 for a 16-bit peak of 20 or less, else 20 log10(peak), truncated.
int meterValue(int peak16);

class LevelWatch {
public:
    /// The automatic-notation threshold (a meter value, default 50).
    void setQuietThreshold(int meter) { quietThreshold.store(meter, std::memory_order_relaxed); }
    /// Forgets both "since" values (a new take). Main thread, while the tick is idle.
    void reset();

    /// Recording tick: the meter values of the recorded channels (one or two) at the
    /// recording's whole second `second`. Sets each "since" to `second` when every meter
    /// is below its threshold and it was 0, else back to 0.
    void observe(const int* meters, int count, int64_t second);

    /// Whole second at which the input last fell below 50; 0 while above. Any thread.
    int64_t lowLevelSince() const { return lowSince.load(std::memory_order_acquire); }
    /// The same against the automatic-notation threshold.
    int64_t quietSince() const { return quietFrom.load(std::memory_order_acquire); }

private:
    std::atomic<int> quietThreshold{kLowLevelThreshold};
    std::atomic<int64_t> lowSince{0};
    std::atomic<int64_t> quietFrom{0};
};

/// What the one-second timer does about the level: main thread only.
class LevelNotices {
public:
    enum class Warning { Unchanged, Raise, Withdraw };
    enum class Note { None, LowAudioLevel, NormalAudioLevel };

    /// Seconds of quiet before the "Low Audio Level" note (the preference, default 15).
    void setQuietDuration(int64_t seconds) { quietDuration = seconds; }
    void reset() { warningShown = false; lowNoteOpen = false; }

    /// At the recording's whole second `now`: raise the warning after more than 60
    /// seconds of low input, withdraw it when the level came back.
    Warning warning(int64_t lowLevelSince, int64_t now);
    /// At `now`: open a low-level note after more than the quiet duration of quiet
    /// input (its time is `quietSince`), close it with a normal-level note at `now`.
    Note note(int64_t quietSince, int64_t now);
    bool isWarningShown() const { return warningShown; }

private:
    int64_t quietDuration = 15;
    bool warningShown = false;
    bool lowNoteOpen = false;
};
