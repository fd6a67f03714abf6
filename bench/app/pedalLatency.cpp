// From a centre pedal press to the first sample handed to the playback device, through
// the whole core as the program runs it: the user-interface thread's pedal poll, the
// message to the main thread, the playback start sequence and the device write. Real
// time on a virtual card; the pedal is held for 300 ms and released (which stops and
// rewinds), then left alone for 200 ms, PRESSES times. Prints the median, the 99th
// percentile and the worst press.
//
// Usage: pedal_latency [PRESSES]   (default 200)

#include "app/sessionPort.h"
#include "app/sndEditView.h"
#include "audioTranslate/sndxioApi.h"
#include "platform/virtualSoundSystem.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Shared by whichever thread writes to the device and the main thread, which arms it and reads it
// back.
std::atomic<int64_t> firstWriteNs{-1}; // armed at -1 before each press

int64_t nowNs()
{
    // Uses the same steady clock as the press timestamp, so subtracting the two gives the latency.
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

/// The card's playback stream, noting when a press's first buffer is handed to it.
class TimedStream final : public SoundPlaybackStream {
public:
    explicit TimedStream(std::unique_ptr<SoundPlaybackStream> inner) : inner(std::move(inner)) {}
    SoundResult prepare(SoundBuffer* b) override { return inner->prepare(b); }
    SoundResult unprepare(SoundBuffer* b) override { return inner->unprepare(b); }
    // compare_exchange replaces only -1. So only the first buffer after arming records its time,
    // and later buffers of the same press leave it alone.
    SoundResult write(SoundBuffer* b) override
    {
        int64_t unset = -1;
        firstWriteNs.compare_exchange_strong(unset, nowNs());
        return inner->write(b);
    }
    SoundResult reset() override { return inner->reset(); }
    SoundResult service() override { return inner->service(); }
    SoundResult close() override { return inner->close(); }

private:
    std::unique_ptr<SoundPlaybackStream> inner;
};

/// The virtual cards with timed playback streams.
class TimedSoundSystem final : public SoundSystem {
public:
    // Keeps a reference, so the wrapped sound system must outlive this one.
    explicit TimedSoundSystem(SoundSystem& inner) : inner(inner) {}
    int deviceCount(SoundDirection d) override { return inner.deviceCount(d); }
    SoundResult deviceCaps(SoundDirection d, int device, SoundDeviceCaps* caps) override
    {
        return inner.deviceCaps(d, device, caps);
    }
    SoundResult queryFormat(SoundDirection d, int device, const SoundDeviceFormat& f, unsigned flags) override
    {
        return inner.queryFormat(d, device, f, flags);
    }
    SoundResult openCapture(int device, const SoundDeviceFormat& f, unsigned flags,
                            std::unique_ptr<SoundCaptureStream>* stream) override
    {
        return inner.openCapture(device, f, flags, stream);
    }
    // Only playback streams are wrapped. On failure `stream` is left as it was and the result
    // passes through unchanged.
    SoundResult openPlayback(int device, const SoundDeviceFormat& f, unsigned flags,
                             std::unique_ptr<SoundPlaybackStream>* stream) override
    {
        std::unique_ptr<SoundPlaybackStream> opened;
        const SoundResult r = inner.openPlayback(device, f, flags, &opened);
        if (r == kSoundOk)
            *stream = std::make_unique<TimedStream>(std::move(opened));
        return r;
    }
    int mixerCount() override { return inner.mixerCount(); }
    SoundResult mixerOfDevice(SoundDirection d, int device, int* mixer) override
    {
        return inner.mixerOfDevice(d, device, mixer);
    }
    SoundResult openMixer(int mixer, std::unique_ptr<SoundMixer>* out) override { return inner.openMixer(mixer, out); }
    const SteadyClock& clock() const override { return inner.clock(); }

private:
    SoundSystem& inner;
};

/// A pedal the benchmark presses; the user-interface thread polls it.
class BenchPedal final : public PedalSource {
public:
    void press() { held.store(true); }
    // `held` is cleared before the release is flagged, so a poll in between reports None and the
    // next poll reports CenterUp.
    void release()
    {
        held.store(false);
        releasePending.store(true);
    }
    // `exchange` clears the flag, so each release gives exactly one CenterUp. Between releases,
    // every poll while held repeats CenterDown.
    PedalEvent poll() override
    {
        if (releasePending.exchange(false))
            return PedalEvent::CenterUp;
        return held.load() ? PedalEvent::CenterDown : PedalEvent::None;
    }
    bool virtualKeys() const override { return false; }

private:
    std::atomic<bool> held{false};
    std::atomic<bool> releasePending{false};
};

void writeTone(const std::string& path, int seconds)
{
    SoundFormat format{22050.0f, 2, kStyleSigned, 1};
    AudioObject* file = AudioObjectCreate(&format, path.c_str(), kFileTypeWav);
    // One second of samples, written 600 times for ten minutes. No press, held for 300 ms and then
    // rewound, comes near the end.
    std::vector<int32_t> block(22050);
    for (size_t i = 0; i < block.size(); ++i)
        block[i] = static_cast<int32_t>((i % 50) * 400) << 16;
    for (int s = 0; s < seconds; ++s) {
        int64_t written = 0;
        AudioObjectWriteSamples(file, block.data(), static_cast<int64_t>(block.size()), &written);
    }
    AudioObjectFree(file);
}

/// Runs the view's messages and timers on this (the main) thread for `ms`, or until
/// `done` holds.
template <typename Done>
void runFor(SessionPort& port, CSndEditView& view, const SteadyClock& clock, int64_t ms, Done done)
{
    // Each wait lasts at most 1 ms and never passes the deadline, so `done` and the deadline are
    // rechecked about once a millisecond.
    const int64_t end = clock.nowMs() + ms;
    while (clock.nowMs() < end && !done()) {
        port.pump(view);
        port.waitForWork(std::min(end, clock.nowMs() + 1));
    }
    // A last pump handles messages that arrived during the final wait.
    port.pump(view);
}

} // namespace

int main(int argc, char** argv)
{
    const int presses = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "tessark-pedal-latency";
    std::filesystem::create_directories(dir);
    const std::string recording = (dir / "Dictation.wav").string();
    writeTone(recording, 600);

    std::string error;
    std::vector<VirtualCardDescription> cards;
    if (!parseVirtualCards(R"({"cards": [{"name": "Desk", "default": true,
        "capture": {"source": "silence"}, "playback": {"sink": "none"}}]})", "", &cards, &error)) {
        std::fprintf(stderr, "cards: %s\n", error.c_str());
        return 1;
    }
    SystemSteadyClock clock;
    VirtualSoundSystem virtualCards(std::move(cards), clock);
    // The view opens its playback through this wrapper, so every device write passes through
    // TimedStream.
    TimedSoundSystem sound(virtualCards);
    std::ofstream quiet("/dev/null");
    SessionPort port(quiet, clock);
    BenchPedal pedal;
    // The bench pedal is handed in for the user-interface thread to poll.
    ViewEnvironment environment{sound, port, nullptr, (dir / "Tessark_53.prefs").string(), dir.string(), &pedal, {}};
    CSndEditView view(environment);
    if (!view.startUp(recording)) {
        std::fprintf(stderr, "the view did not start\n");
        return 1;
    }
    // 200 ms for start-up work to settle before the first press.
    runFor(port, view, clock, 200, [] { return false; });

    std::vector<double> latencies;
    int missed = 0;
    for (int i = 0; i < presses; ++i) {
        // The timer is armed before the press timestamp is taken, so a write can only count
        // against its own press.
        firstWriteNs.store(-1);
        const int64_t pressed = nowNs();
        pedal.press();
        // A press with no device write within these 300 ms counts as missed, not as a latency.
        runFor(port, view, clock, 300, [] { return false; });
        const int64_t written = firstWriteNs.load();
        if (written < 0)
            ++missed;
        else
            latencies.push_back((written - pressed) / 1e6);
        pedal.release();
        // 200 ms idle after the release, so each press starts from a stopped, rewound player.
        runFor(port, view, clock, 200, [] { return false; });
    }
    view.shutDown();
    std::filesystem::remove_all(dir);
    if (latencies.empty()) {
        std::fprintf(stderr, "no press reached the device\n");
        return 1;
    }
    std::sort(latencies.begin(), latencies.end());
    auto percentile = [&](double p) {
        // Nearest rank with rounding, clamped to the last index. For 200 presses, 0.99 gives 0.99
        // × 199 + 0.5 = 197.51, which is index 197; 0.5 gives 100.
        return latencies[std::min(latencies.size() - 1, static_cast<size_t>(p * (latencies.size() - 1) + 0.5))];
    };
    std::printf("presses: %d, reached the device: %zu, missed: %d\n", presses, latencies.size(), missed);
    std::printf("pedal to first sample: median %.1f ms, 99th percentile %.1f ms, worst %.1f ms (goal: 99th <= 50 ms)\n",
                percentile(0.5), percentile(0.99), latencies.back());
    // Exit 2 when the 99th percentile misses 50 ms.
    return percentile(0.99) <= 50.0 ? 0 : 2;
}
