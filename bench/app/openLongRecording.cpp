// Opening a long recording with many notes, from the Open command to a usable view
// (file open, header checked, notes read and listed, displays filled): a 2-hour WAV
// (22050 Hz mono 16-bit, written sparse) with 2,000 notes beside it. Runs the open
// RUNS times and prints the median and the slowest.
//
// Usage: open_long_recording [RUNS]   (default 20)

#include "app/sessionPort.h"
#include "app/sndEditView.h"
#include "audioTranslate/sndxioApi.h"
#include "notes/notesFile.h"
#include "platform/virtualSoundSystem.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

namespace {

// Answers yes to every question and shows no message, so a question raised while the notes are
// saved or the view runs goes ahead without waiting for a user.
class Yes final : public UserPrompts {
public:
    void showMessage(const std::string&, const std::string&) override {}
    bool askYesNo(const std::string&, const std::string&) override { return true; }
};

/// A finished WAV of `seconds` of silence, its data left as a hole in the file.
void writeLongWav(const std::string& path, int64_t seconds)
{
    // 22050 Hz, 2 bytes per sample, signed, 1 channel: the same layout the later header offsets
    // and the byte count below assume.
    SoundFormat format{22050.0f, 2, kStyleSigned, 1};
    AudioObject* file = AudioObjectCreate(&format, path.c_str(), kFileTypeWav);
    // One sample is written so that freeing the writer leaves a complete WAV header on disk. Only
    // its two size fields are patched afterwards.
    AudioObjectWriteSample(file, 0);
    AudioObjectFree(file);
    // For 7,200 s: 7,200 × 22,050 × 2 = 317,520,000 bytes of 16-bit mono data.
    const int64_t dataBytes = seconds * 22050 * 2;
    // Growing the file past the 44-byte header leaves a hole that reads as zeros, which is
    // silence, without writing 300 MB.
    std::filesystem::resize_file(path, 44 + dataBytes);
    std::fstream header(path, std::ios::in | std::ios::out | std::ios::binary);
    // Writes `value` little-endian at byte offset `at`, as the WAV header stores its sizes.
    auto put32 = [&](std::streamoff at, uint32_t value) {
        header.seekp(at);
        for (int i = 0; i < 4; ++i)
            header.put(static_cast<char>((value >> (8 * i)) & 0xFF));
    };
    // The RIFF size counts everything after its own 8 bytes: 36 + 317,520,000 = 317,520,036, well
    // inside 32 bits.
    put32(4, static_cast<uint32_t>(36 + dataBytes));
    // The data chunk's size field, so a reader sees the full two hours.
    put32(40, static_cast<uint32_t>(dataBytes));
}

} // namespace

int main(int argc, char** argv)
{
    // A non-numeric or zero argument becomes 1 run.
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "tessark-open-long";
    std::filesystem::create_directories(dir);
    const std::string sound = (dir / "Meeting.wav").string();
    const int64_t seconds = 2 * 3600;
    writeLongWav(sound, seconds);
    {
        // The secondary collection stays empty; the 2,000 notes go into the primary one.
        CBookmarks primary, secondary;
        for (int i = 0; i < 2000; ++i)
            primary.addNote(static_cast<uint32_t>(i * (seconds * 1000 / 2000)), 0,
                            "Agenda item " + std::to_string(i), "Speaker notes for the item, a line of details.");
        NotesFile notesFile;
        Yes yes;
        // The notes go to the path NotesFile derives from the sound's path. Each timed open is
        // later checked to have found all 2,000 of them.
        const NotesIoResult saved = notesFile.save(NotesFile::pathFor(sound), primary, secondary, yes);
        if (!saved.ok()) {
            std::fprintf(stderr, "notes: %s\n", saved.message.c_str());
            return 1;
        }
    }

    std::string error;
    std::vector<VirtualCardDescription> cards;
    parseVirtualCards(R"({"cards": [{"name": "Desk", "default": true, "capture": {"source": "silence"},
        "playback": {"sink": "none"}}]})", "", &cards, &error);
    SystemSteadyClock clock;
    VirtualSoundSystem virtualCards(std::move(cards), clock);
    // The session's output is discarded, so writing it out takes no part in the timing.
    std::ofstream quiet("/dev/null");
    SessionPort port(quiet, clock);
    // The prefs file and the folder sit in the temporary directory, which is removed at the end.
    ViewEnvironment environment{virtualCards, port, nullptr, (dir / "Tessark_53.prefs").string(), dir.string(), nullptr, {}};
    CSndEditView view(environment);
    // Starts with no recording, so the first timed open pays the same costs as the rest.
    view.startUp("");
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        // Only openMatching is timed. Closing and the checks fall outside the measured span.
        const auto start = std::chrono::steady_clock::now();
        view.openMatching(sound);
        const auto end = std::chrono::steady_clock::now();
        times.push_back(std::chrono::duration<double, std::milli>(end - start).count());
        // One second of slack allows for the duration being reported a little short.
        if (view.notes().count() != 2000 || view.state().duration < seconds - 1) {
            std::fprintf(stderr, "the open did not give the recording and its notes\n");
            return 1;
        }
        // Closing returns the view to an empty state, so every run opens from scratch.
        view.close();
    }
    view.shutDown();
    std::filesystem::remove_all(dir);
    std::sort(times.begin(), times.end());
    // The median index is size / 2. For 20 runs that is index 10, the upper of the two middle
    // values.
    std::printf("open a 2-hour recording with 2000 notes: median %.1f ms, slowest %.1f ms over %d runs (goal <= 150 ms)\n",
                times[times.size() / 2], times.back(), runs);
    // Exit 2 means the median missed the 150 ms goal; exit 1 means setup or a check failed.
    return times[times.size() / 2] <= 150.0 ? 0 : 2;
}
