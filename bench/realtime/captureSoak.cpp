// Real-time soak of the capture and playback paths on a virtual card running on the
// machine's clock, as the application drives them: a recording thread that every 10 ms
// reads what the card captured (blocks of up to 4096 samples) and appends it to a WAV
// file, and a playback thread that pumps a playback every 10 ms. Reports whether any
// sample was dropped, how late the 10 ms ticks ran, and the CPU time each thread spent
// in its service per second of audio.
//
// Usage: capture_soak SECONDS OUT.wav

#include "audioTranslate/audioCapture.h"
#include "audioTranslate/captureDriver.h"
#include "audioTranslate/playbackDriver.h"
#include "audioTranslate/sndxioApi.h"
#include "platform/virtualSoundSystem.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <time.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
// The period of both service threads, as in the application.
constexpr auto kTick = std::chrono::milliseconds(10);
constexpr int kRate = 22050;

// CPU time used by the calling thread alone, in nanoseconds, so each loop measures only its own
// work.
int64_t threadCpuNs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return int64_t{t.tv_sec} * 1000000000 + t.tv_nsec;
}

// Each thread fills its own TickStats, and main reads it only after join.
struct TickStats {
    int64_t ticks = 0;
    int64_t cpuNs = 0;      // inside the service or pump calls
    int64_t maxCallUs = 0;  // longest single service or pump (wall time)
    int64_t maxLateUs = 0;  // latest wake-up after the tick was due
    int64_t lateOver5ms = 0;

    // `late` is wake time minus due time. Because maxLateUs starts at 0, an early wake-up never
    // lowers it.
    void add(Clock::time_point due, Clock::time_point begin, Clock::time_point end, int64_t cpu)
    {
        using std::chrono::duration_cast;
        using std::chrono::microseconds;
        ++ticks;
        cpuNs += cpu;
        maxCallUs = std::max<int64_t>(maxCallUs, duration_cast<microseconds>(end - begin).count());
        const int64_t late = duration_cast<microseconds>(begin - due).count();
        maxLateUs = std::max(maxLateUs, late);
        if (late > 5000) ++lateOver5ms;
    }
};

struct Recording {
    int64_t samplesWritten = 0;
    int64_t droppedReports = 0; // reads that returned 13
    int error = 0;
    TickStats stats;
};

void recordLoop(AudioObject* capture, AudioObject* file, const std::atomic<bool>& running,
                Recording* out)
{
    std::vector<int32_t> block(4096);
    // `due` advances by a fixed 10 ms from the start, not from the wake time. A late tick
    // therefore does not shift later ones; if a thread falls behind, sleep_until returns at once
    // until it catches up.
    auto due = Clock::now();
    while (running.load(std::memory_order_acquire)) {
        due += kTick;
        std::this_thread::sleep_until(due);
        const auto begin = Clock::now();
        const int64_t cpu0 = threadCpuNs();
        // Reads until nothing is left, so each tick empties everything the card captured since the
        // last one.
        for (;;) {
            int64_t got = 0;
            const int err = AudioObjectReadSamples(capture, block.data(), 4096, &got);
            // A drop is counted and reading goes on. The final verdict fails on any drop.
            if (err == QV_DROPPED_SAMPLES) {
                ++out->droppedReports;
                continue;
            }
            if (err) {
                out->error = err;
                return;
            }
            if (got == 0) break;
            int64_t written = 0;
            // A short write is treated as a file error even when the call itself returned 0.
            if (int w = AudioObjectWriteSamples(file, block.data(), got, &written); w || written != got) {
                out->error = w ? w : QV_FILE_ERROR;
                return;
            }
            out->samplesWritten += got;
        }
        out->stats.add(due, begin, Clock::now(), threadCpuNs() - cpu0);
    }
}

struct Playing {
    int64_t samplesQueued = 0;
    int error = 0;
    TickStats stats;
};

void playLoop(PlaybackDevice* device, AudioObject* source, const std::atomic<bool>& running,
              Playing* out)
{
    int64_t queued = 0;
    // Queues the whole source once before the ticks start. A failure ends the thread with its code
    // stored.
    if ((out->error = PlaybackDevicePlayAll(device, source, &queued))) return;
    out->samplesQueued += queued;
    auto due = Clock::now();
    while (running.load(std::memory_order_acquire)) {
        due += kTick;
        std::this_thread::sleep_until(due);
        const auto begin = Clock::now();
        const int64_t cpu0 = threadCpuNs();
        int err = PlaybackDevicePump(device, &queued);
        // Replays from the start, so playback never runs dry during the soak.
        if (err == QV_END_OF_FILE) { // loop the source, as a listener replaying would
            err = PlaybackDevicePlayAll(device, source, &queued);
        }
        // Recorded before the error check, so the failing tick is counted too.
        out->stats.add(due, begin, Clock::now(), threadCpuNs() - cpu0);
        if (err) {
            out->error = err;
            return;
        }
        out->samplesQueued += queued;
    }
}

void printStats(const char* name, const TickStats& s, double audioSeconds)
{
    // cpuNs / 1000 / seconds gives microseconds per second of audio, and cpuNs / 1e7 / seconds
    // gives the percentage of one core. For example, 50,000,000 ns over 10 s prints 5,000 µs and
    // 0.5 %.
    std::printf("%s: %lld ticks, CPU %.1f us per second of audio (%.4f %% of one core), "
                "longest call %lld us, latest tick %lld us late, %lld ticks over 5 ms late\n",
                name, static_cast<long long>(s.ticks), s.cpuNs / 1000.0 / audioSeconds,
                s.cpuNs / 1e7 / audioSeconds, static_cast<long long>(s.maxCallUs),
                static_cast<long long>(s.maxLateUs), static_cast<long long>(s.lateOver5ms));
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: capture_soak SECONDS OUT.wav\n");
        return 2;
    }
    const double seconds = std::atof(argv[1]);
    const char* outPath = argv[2];

    std::vector<VirtualCardDescription> cards;
    std::string error;
    // One card capturing a 440 Hz tone at level 0.5, with playback going nowhere.
    if (!parseVirtualCards(R"({"cards": [{"name": "Soak Card",
            "capture": {"source": "tone", "frequency": 440, "level": 0.5},
            "playback": {"sink": "none"}}]})",
                           "", &cards, &error)) {
        std::fprintf(stderr, "cards: %s\n", error.c_str());
        return 1;
    }
    SystemSteadyClock clock;
    VirtualSoundSystem sound(std::move(cards), clock);

    // The recording engine's defaults: 16 buffers of 0.25 s.
    CaptureSetBuffering(0.25f, 16);
    // 22050 Hz, 16-bit signed, mono.
    const SoundFormat format{static_cast<float>(kRate), 2, kStyleSigned, 1};
    AudioObject* capture = AudioObjectNewCapture(&format, 0, &sound);
    AudioObject* file = AudioObjectCreate(&format, outPath, kFileTypeWav);
    if (AudioObjectGetError(capture) || AudioObjectGetError(file)) {
        std::fprintf(stderr, "open: capture %d, file %d\n", AudioObjectGetError(capture),
                     AudioObjectGetError(file));
        return 1;
    }

    // Ten seconds of a tone to play over and over; the application's playback buffering.
    std::vector<int16_t> tone(static_cast<size_t>(kRate) * 10);
    // Ten seconds of a 330 Hz sine at amplitude 8,000, well inside the 16-bit range.
    for (size_t i = 0; i < tone.size(); ++i)
        tone[i] = static_cast<int16_t>(8000 * std::sin(2 * M_PI * 330.0 * static_cast<double>(i) / kRate));
    AudioObject* source = AudioObjectNewMemoryReader(&format, tone.data(), static_cast<int64_t>(tone.size()));
    PlaybackSetBufferMs(250);
    PlaybackSetStartBuffers(2);
    PlaybackDevice* player = nullptr;
    if (int err = PlaybackDeviceOpen(&player, &sound, &format, nullptr, nullptr, 0)) {
        std::fprintf(stderr, "playback open: %d\n", err);
        return 1;
    }

    std::atomic<bool> running{true};
    Recording rec;
    Playing play;
    // Capture starts before the threads, so the first recording tick already finds data.
    if (int err = AudioObjectStartCapture(capture)) {
        std::fprintf(stderr, "start: %d\n", err);
        return 1;
    }
    // `started` is taken before the threads launch, so `elapsed` covers both of them.
    const auto started = Clock::now();
    std::thread recorder(recordLoop, capture, file, std::cref(running), &rec);
    std::thread playerThread(playLoop, player, source, std::cref(running), &play);
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    // This release store pairs with the loops' acquire loads. Each loop finishes its current tick
    // and then sees the stop.
    running.store(false, std::memory_order_release);
    recorder.join();
    playerThread.join();
    const double elapsed = std::chrono::duration<double>(Clock::now() - started).count();

    // Capture stops only after both threads have joined, so nothing reads from it while it stops.
    // The card's drop count is read once it is quiet.
    AudioObjectStopDevice(capture);
    const int64_t droppedFrames = sound.droppedFrames("Soak Card");
    PlaybackDeviceStop(player);
    PlaybackDeviceClose(player);
    AudioObjectFree(source);
    AudioObjectFree(capture);
    // Freeing the writer finishes the file, and its result goes into the verdict.
    const int finish = AudioObjectFree(file);

    AudioObject* check = AudioObjectOpen(outPath);
    // The file is reopened to count what actually reached disk; -1 means it could not be read
    // back.
    const int64_t framesOnDisk = AudioObjectGetError(check) ? -1 : AudioObjectGetFrameCount(check);
    AudioObjectFree(check);

    // Mono, so samples equal frames and divide straight into seconds.
    const double recorded = static_cast<double>(rec.samplesWritten) / kRate;
    std::printf("ran %.1f s; recorded %.3f s (%lld samples, %lld frames in the file)\n", elapsed,
                recorded, static_cast<long long>(rec.samplesWritten),
                static_cast<long long>(framesOnDisk));
    std::printf("dropped: %lld frames at the card, %lld reads reporting 13; errors: recording %d, "
                "playback %d, file close %d\n",
                static_cast<long long>(droppedFrames), static_cast<long long>(rec.droppedReports),
                rec.error, play.error, finish);
    printStats("recording service", rec.stats, recorded);
    const double played = static_cast<double>(play.samplesQueued) / kRate;
    std::printf("played %.3f s\n", played);
    printStats("playback pump", play.stats, played);
    // The file may lack only what the buffers held at the last read (less than 4 s).
    const bool ok = droppedFrames == 0 && rec.droppedReports == 0 && !rec.error && !play.error &&
                    !finish && framesOnDisk == rec.samplesWritten && elapsed - recorded < 4.5;
    std::printf("%s\n", ok ? "NO SAMPLE DROPPED" : "FAILED");
    // Exit 1 for a failed soak or setup; 2 is kept for bad usage.
    return ok ? 0 : 1;
}
