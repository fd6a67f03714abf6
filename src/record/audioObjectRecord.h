#pragma once
// CAudioObjectRecord: the application's handle on one recording. It owns the sound file,
// the capture stream that feeds it while recording and the playback device that plays
// it; it records one card, plays and navigates the file, renames it and runs the
// conversions and appends of the file processing on it.
//
// Threads (each method below names its own):
// - Service() runs on the recording thread only; it never touches a window and
//   allocates nothing beyond the chunk buffers made at the first call after a start.
//   StopRecording waits for a Service() under way and no new one does anything after.
// - PlaybackProgress() runs on the playback thread only. StopPlaying waits for a pump
//   under way, and the pump does nothing once a stop has begun; every call that
//   replaces or frees the file stream (OpenFile, CloseFile, RenameFile, AppendFile)
//   stops playback that way first.
// - Everything else runs on the main thread, unless it says "any thread": those read
//   atomics the owning thread publishes (lengths, positions, levels), for the
//   user-interface tick.
//
// Messages go through UserPrompts with the exact titles and texts the user sees.

#include "audioTranslate/sndxioApi.h"
#include "audioTranslate/soundSystem.h"
#include "platform/userPrompts.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class CSharedVoiceBoost;
class CVoiceBoostChain;
struct PlaybackDevice;
struct PlaybackHookResult;
struct ResampleState;

/// The title of the box shown when the file format itself cannot be built (two blanks).
inline constexpr const char* kRecordFormatErrorTitle = "Tessark Transcriber  error";

/// How a take ended. `frames`: the frames in the file, as its header now counts them.
/// `error`: 0 when every sample the take produced reached the disk under a header that
/// counts it; otherwise the first failure of the take's writes, flushes, syncs, seeks or
/// close (6 for the file's input or output), and `frames` is what is really on disk.
struct RecordStopResult {
    int error = 0;
    int64_t frames = 0;
};

/// Progress of a long file operation, called on the thread that runs it with the source
/// frames done and in all. Returning false stops the operation at its next block.
using RecordProgress = std::function<bool(int64_t done, int64_t total)>;

class CAudioObjectRecord {
public:
    /// The format the getters answer while no file is open.
    static constexpr float kNoFileRate = 22050.0f;
    static constexpr int kNoFileChannels = 2;
    static constexpr int kNoFileSampleWidth = 2;
    /// Samples taken from the capture stream per read.
    static constexpr int kChunkSamples = 4096;
    /// Polls (1 ms apart) RequestFlush waits for the recording thread.
    static constexpr int kFlushPolls = 2001;
    /// Returned by ConvertTo and AppendFile when the progress callback stopped them.
    static constexpr int kCancelled = QV_FAILURE;
    /// SetPlayChannel: the file's channels as they were recorded.
    static constexpr int kPlayAllChannels = -1;
    static constexpr int kPlayLeft = 0;
    static constexpr int kPlayRight = 1;
    /// Default period of the disk update while recording, in milliseconds.
    static constexpr int kDefaultDiskUpdateMs = 5000;
    /// The first voice boost level a start puts in place of 0.
    static constexpr float kDefaultVoiceBoostLevel = 0.153649f;

    /// `sound` opens the capture and playback devices and gives the clock of the disk
    /// updates and the playback progress; `voiceBoost` holds the settings the recording
    /// chain reads, and the playback chain too (its enabled flag and speed mode); the
    /// object's messages go to `prompts`. All three outlive the object. Nothing on disk
    /// is touched. Main thread, as are the setters and getters below unless marked.
    CAudioObjectRecord(SoundSystem& sound, UserPrompts& prompts, const CSharedVoiceBoost& voiceBoost);
    /// Stops recording and playback and closes every stream (the file header is brought
    /// up to date). The recording and playback threads no longer call the object.
    ~CAudioObjectRecord();
    CAudioObjectRecord(const CAudioObjectRecord&) = delete;
    CAudioObjectRecord& operator=(const CAudioObjectRecord&) = delete;

    // ---- Settings (main thread) ---------------------------------------------------

    void SetFilePath(const std::string& path) { filePath = path; }
    const std::string& GetFilePath() const { return filePath; }
    /// Sound-in device number (kSoundDefaultDevice for the system's default).
    void SetCaptureDevice(int device) { captureDevice = device; }
    int GetCaptureDevice() const { return captureDevice; }
    void SetPlaybackDevice(int device) { playbackDevice = device; }
    int GetPlaybackDevice() const { return playbackDevice; }
    /// What is asked of the capture device: Hz, bytes per sample, channels.
    void SetCaptureFormat(float rate, int sampleWidth, int channels);
    float GetCaptureRate() const { return captureRate; }
    int GetCaptureSampleWidth() const { return captureWidth; }
    int GetCaptureChannels() const { return captureChannels; }
    /// What is written: Hz, bytes per sample, channels and the library's file-type code.
    void SetFileFormat(float rate, int sampleWidth, int channels, int fileType);
    float GetFileRate() const { return fileRate; }
    int GetFileSampleWidth() const { return fileWidth; }
    int GetFileChannels() const { return fileChannels; }
    int GetFileType() const { return fileType; }
    /// MP3 bit rate in bits per second for file type 256 (0: the library's 48000).
    void SetMp3BitRate(int32_t bitsPerSecond) { mp3BitRate = bitsPerSecond; }
    /// Opening the capture stream leaves it stopped.
    void SetDeferCaptureStart(bool defer) { deferCaptureStart = defer; }
    /// Level metering of each chunk; `rms`: root mean square instead of the peak.
    void SetMetering(bool on, bool rms);
    /// The six per-band levels of the voice boost chain. The chain starts its level
    /// memories from the default level divided by 256 at every start of a take.
    void SetVoiceBoostLevels(const std::array<float, 6>& levels) { voiceBoostLevels = levels; }
    const std::array<float, 6>& GetVoiceBoostLevels() const { return voiceBoostLevels; }
    /// Seconds of the short steps (0.1) and of the long forward step (1.0).
    void SetShortStep(float seconds) { shortStep = seconds; }
    void SetLongStep(float seconds) { longStep = seconds; }
    float GetShortStep() const { return shortStep; }
    float GetLongStep() const { return longStep; }
    /// Stopping playback goes back to where it began. Set while not playing.
    void SetReturnAfterPlay(bool on) { returnAfterPlay = on; }
    /// The playback device is opened at 44100 Hz whatever the file rate.
    void SetForce44kPlayback(bool on) { force44k = on; }
    /// A play from position 0 starts at 0 instead of 0.001 s (the command-line player
    /// plays whole files; the main window keeps the nudge).
    void SetPlayFromZero(bool on) { playFromZero = on; }
    /// The channel selector: kPlayAllChannels plays the file as recorded; channel n (0
    /// left, 1 right, 2 ...) plays that channel of the file on every output channel. A
    /// channel the file lacks plays it as recorded. Any thread; taken from the next block
    /// the playback thread processes, so it may change while playing.
    void SetPlayChannel(int channel) { playChannel.store(channel, std::memory_order_relaxed); }
    int GetPlayChannel() const { return playChannel.load(std::memory_order_relaxed); }
    /// Playback through the voice boost chain (enhancement and speed, as the shared
    /// settings say); off plays the samples untouched. Any thread; taken from the next
    /// block played.
    void SetPlaybackProcessing(bool on) { playbackProcessing.store(on, std::memory_order_relaxed); }
    bool GetPlaybackProcessing() const { return playbackProcessing.load(std::memory_order_relaxed); }
    /// The next OpenFile starts the take bookkeeping afresh.
    void SetFreshOpen(bool fresh) { freshOpen = fresh; }
    /// Milliseconds between the disk updates while recording (the file is flushed and its
    /// header describes what was written); 0 switches them off.
    void SetDiskUpdateMs(int milliseconds) { diskUpdateMs = milliseconds; }
    int GetDiskUpdateMs() const { return diskUpdateMs; }

    // ---- Format of the open file (22050 Hz, 2 channels, 2 bytes without one; main thread)

    float GetRate() const;
    int GetChannels() const;
    int GetSampleWidth() const;

    // ---- Recording (main thread, except where marked) --------------------------------

    /// Makes the file of the file path ready for a take. An existing file is never
    /// replaced: when the file stream is open on it (the view's existing-file check) it is
    /// reopened for appending and positioned at frame 0; a new file is created exclusively
    /// in the file format, and a file that appeared meanwhile is refused. 0, or 1 after a
    /// message.
    int CreateOutputFile();
    /// Reopens the existing file of the file path for appending, positioned after its
    /// data (the real end of an interrupted recording). 0, or 1 without a message.
    int OpenForAppend();
    /// Positions the file being recorded at `frame` (clamped to the frames it holds), or
    /// at its end when `frame` is negative; the next take starts there. 0 or an error.
    int PositionForTake(int64_t frame);
    /// Opens (or reuses) the capture stream and starts the take. `spare` is kept with the
    /// object. 0, or 1 after the failing step's messages (StartFailed() then holds).
    int StartRecording(int spare, bool voiceBoost);
    /// Recording thread: drains the capture stream into the file. 0, or 13 dropped
    /// samples (the collected block was written), 6 flush or disk update failure, 2 out
    /// of memory, or the error of a failed write.
    int Service();
    /// Ends the take: the header describes every frame, the data are synced to disk and
    /// the file is closed. A failure of any of these steps, or of a write during the take,
    /// is returned in the result, and the header is then rewritten for the frames really
    /// on disk (that needs no new space). With 0 frames the file is deleted and the path
    /// cleared, unless the file holds sound data its header does not count (a crash left
    /// them); such a file is kept. Not started: {0, 0}. Main thread.
    RecordStopResult StopRecording();
    /// Asks the recording thread to flush the file and waits (1 ms polls, at most
    /// kFlushPolls). 0 when the file on disk then holds every serviced chunk, 1 when the
    /// thread did not answer; 0 at once when not started.
    int RequestFlush();
    /// The same done here, for an owner that has parked the recording thread (so no
    /// service runs): the file is flushed and its header counts every serviced chunk.
    /// Main thread. 0, an error of the flush, or 0 at once when not started.
    int FlushParked();
    /// Stops and frees the capture stream (the sound-in device changed); a take that
    /// runs is stopped first. Main thread. The take's stop result.
    RecordStopResult CloseCapture();
    /// Stops playback and closes the file stream (header brought up to date when it was
    /// being written). Refused with 4 while a take is started. 0, or the error of the
    /// header rewrite or close. Main thread.
    int CloseFile();

    /// Any thread.
    bool IsStarted() const { return started.load(std::memory_order_acquire); }
    bool IsCaptureOpen() const { return captureStream != nullptr; }
    /// A start failure set the error flag and the stop request (main thread only).
    bool StartFailed() const { return startFailed; }
    void ClearStartFailed() { startFailed = false; }
    int GetSpare() const { return spare; }
    /// The capture stream in use (identity only: tells a reused stream from a new one).
    const AudioObject* CaptureStreamIdentity() const { return captureStream; }

    /// Frames in the open file as the last service, open or append left it; 0 without
    /// a file. Any thread.
    int64_t RecordedFrames() const { return publishedFrames.load(std::memory_order_acquire); }
    /// Seconds in the file as the last service left it; any thread.
    double RecordedSeconds() const;
    /// Level of channel 0 or 1 of the latest metered chunk, in units of the capture sample
    /// width; any thread.
    int GetLevel(int channel) const;

    // ---- Playback and navigation (main thread; 0, 1 without a file, else an error) --

    /// Opens `path` for reading; see SetFreshOpen for the take bookkeeping. Stops
    /// playback first; refused with 4 while a take is started.
    int OpenFile(const std::string& path);
    /// As OpenFile, for a reading stream the caller opened (a requested type or a raw
    /// format); the object owns `stream` from here on, also when it is refused.
    int OpenStream(AudioObject* stream);
    int Play();
    /// Stops playback; waits (1 ms polls) for a PlaybackProgress under way to return
    /// before the device is closed.
    int StopPlaying();
    /// Playback thread: pumps the device. 0 while playing (or when not playing, or a
    /// stop has begun), 12 at the end, 1 when more than a second passed since the
    /// previous call while data were still queued, else the driver's error.
    int PlaybackProgress();
    /// Any thread.
    bool IsPlaying() const { return playing.load(std::memory_order_acquire); }

    /// While playing, a seek stops playback (waiting for the playback thread), moves and
    /// plays on from the new place; the play start stays where the playback began.
    /// Negative times land at 0.001 s, times past the end 0.005 s before it.
    int SeekTime(double seconds);
    int SeekTakeStart();
    int SeekTakeEnd();
    int SeekEnd();
    int Forward(double seconds);
    int Back(double seconds);
    int ShortForward() { return Forward(shortStep); }
    int ShortBack() { return Back(shortStep); }
    int LongForward() { return Forward(longStep); }

    /// Any thread (the playback thread advances it while playing).
    int64_t GetCurrentFrame() const { return currentFrame.load(std::memory_order_acquire); }
    /// The position in seconds, and the open file's frames and seconds (0 without a
    /// file); any thread.
    double GetCurrentTime() const;
    int64_t GetFrameCount() const { return RecordedFrames(); }
    double GetDuration() const;
    int64_t GetTakeStart() const { return takeStart; }
    int64_t GetTakeEnd() const { return takeEnd; }
    void SetTakeStart(int64_t frame) { takeStart = frame; }
    void SetTakeEnd(int64_t frame) { takeEnd = frame; }
    int64_t GetPlayStart() const { return playStart; }

    /// Moves the file to `newPath` (never over an existing file) and reopens it there.
    /// Stops playback first; refused with 1 while a take is started.
    int RenameFile(const std::string& newPath);
    bool NameChanged() const { return nameChanged; }
    /// 0 when the file stream is open for reading on the file path; otherwise 1 (with
    /// "TestForReplay: internal error" when a stream is open on another path or mode).
    int TestForReplay();

    /// File processing: writes the file converted to AU, WAV or AIFF (file-type code) at
    /// `outPath`, a new file. 0 or the library's error; kCancelled when `progress` stopped
    /// it, and the partial output is then removed. The thread that calls it.
    int ConvertTo(int fileTypeCode, const std::string& outPath, const RecordProgress& progress = {});
    /// File processing: appends `sourcePath`'s samples, converted to this file's format,
    /// after its data. Stops playback first; refused with 4 during a take. 0 or the
    /// library's error; kCancelled when `progress` stopped it, and the file is then cut
    /// back to what it was. Main thread.
    int AppendFile(const std::string& sourcePath, const RecordProgress& progress = {});

private:
    /// Marks a worker thread's presence in Service() or PlaybackProgress(). Set before
    /// the worker reads its run flag and cleared on the way out, both sequentially
    /// consistent, so that a stop that clears the run flag and then sees the presence
    /// clear knows that no call is inside, nor will one go in.
    class PresenceScope {
    public:
        explicit PresenceScope(std::atomic<bool>& flag) : flag(flag) { flag.store(true, std::memory_order_seq_cst); }
        ~PresenceScope() { flag.store(false, std::memory_order_seq_cst); }
        PresenceScope(const PresenceScope&) = delete;
        PresenceScope& operator=(const PresenceScope&) = delete;

    private:
        std::atomic<bool>& flag;
    };
    /// Clears `run`, then waits (1 ms sleeps) until `inside` is clear.
    static void leaveWorker(std::atomic<bool>& run, const std::atomic<bool>& inside);

    int openCapture();
    void leaveService();
    void freeCapture();
    int prepareFirstChunk();
    void releaseChunkState();
    int processChunk(int32_t* samples, int64_t count);
    int writeFileSamples(const int32_t* samples, int64_t count);
    int drainResampler();
    int flushFile(bool sync);
    void meter(const int32_t* samples, int64_t count);
    int seekFrame(int64_t frame);
    template <typename Move>
    int moveWhilePlaying(Move move);
    void publishFrames();
    int closeFileStream();
    int framesOnDisk(int64_t* frames) const;
    int takeFile(AudioObject* object, const std::string& path);
    int reopenForReading(int64_t frame);
    void message(const char* title, const std::string& text) const;
    static int playbackHook(void* self, AudioObject* source, int32_t* samples, int64_t count,
                            PlaybackHookResult* result);

    SoundSystem& sound;
    UserPrompts& prompts;
    const CSharedVoiceBoost& voiceBoostSettings;

    std::string filePath;
    int captureDevice = kSoundDefaultDevice;
    int playbackDevice = kSoundDefaultDevice;
    float captureRate = 22050.0f;
    int captureWidth = 2;
    int captureChannels = 1;
    float fileRate = 22050.0f;
    int fileWidth = 2;
    int fileChannels = 1;
    int fileType = kFileTypeWav;
    int32_t mp3BitRate = 0;

    AudioObject* fileStream = nullptr;
    AudioObject* captureStream = nullptr;
    PlaybackDevice* playbackDeviceRecord = nullptr;

    std::atomic<bool> started{false};
    std::atomic<bool> firstChunk{true};
    std::atomic<bool> flushRequest{false};
    bool deferCaptureStart = false;
    bool voiceBoostOn = false;
    bool meteringOn = false;
    bool rmsMetering = false;
    bool startFailed = false;
    int spare = 0;
    std::array<float, 6> voiceBoostLevels{};

    std::atomic<int64_t> currentFrame{0}; // the playback thread moves it while playing
    int64_t playStart = 0;
    int64_t takeStart = 0;
    int64_t takeEnd = 0;
    float shortStep = 0.1f;
    float longStep = 1.0f;
    bool returnAfterPlay = false;
    bool force44k = false;
    bool playFromZero = false;
    bool freshOpen = false;
    std::atomic<bool> playing{false};
    std::atomic<bool> inPump{false};        // PlaybackProgress() is between its start and end
    std::atomic<int> playChannel{kPlayAllChannels};
    std::atomic<bool> playbackProcessing{false};
    bool chainPlaying = false;              // playback thread: the chain ran on the last block
    bool nameChanged = false;
    int64_t lastPlaybackTick = 0;           // playback thread while playing
    int diskUpdateMs = kDefaultDiskUpdateMs;
    int64_t lastDiskUpdate = 0;
    bool createdNew = false; // the take's file was created by this take

    std::unique_ptr<CVoiceBoostChain> chain;         // recording
    std::unique_ptr<CVoiceBoostChain> playbackChain; // playback, made at the first Play
    std::unique_ptr<int32_t[]> chunk;       // capture samples of one read
    std::unique_ptr<int32_t[]> work;        // chain output and channel conversion
    std::unique_ptr<int32_t[]> resampled;   // rate conversion output
    int64_t workCapacity = 0;
    int64_t resampledCapacity = 0;
    ResampleState* resampler = nullptr;
    AudioObject* chunkSource = nullptr;     // the capture format, handed to the chain
    std::atomic<bool> inService{false};     // Service() is between its start and end
    std::atomic<int> takeWriteError{0};     // the first failed write or flush of the take

    std::atomic<int64_t> publishedFrames{0}; // of the open file; 0 without one
    std::atomic<float> publishedRate{0.0f};
    std::atomic<int> levels[2] = {0, 0};
};
