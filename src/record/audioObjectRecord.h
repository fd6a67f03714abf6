#pragma once
// CAudioObjectRecord: the application's handle on one recording. It owns the sound file,
// the capture stream that feeds it while recording and the playback device that plays
// it; it records one card, plays and navigates the file, renames it and runs the
// conversions and appends of the file processing on it.
//
// Threads:
// - Service() runs on the recording thread only; it never touches a window and
//   allocates nothing beyond the chunk buffers made at the first call after a start.
// - Everything else runs on the main thread. StartRecording, StopRecording and the
//   setters are called while the recording thread does not service this object (it is
//   parked, or the object is not started); RequestFlush is the one call made while it
//   services.
// - The values the user-interface thread reads while recording (frames written, levels)
//   are atomics published by Service().
//
// Messages go through RecordMessagePort with the exact titles and texts the user sees.

#include "audioTranslate/sndxioApi.h"
#include "audioTranslate/soundSystem.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

class CSharedVoiceBoost;
class CVoiceBoostChain;
struct PlaybackDevice;
struct ResampleState;

/// Titles of the recording object's message boxes.
inline constexpr const char* kRecordErrorTitle = "Tessark Transcriber error";
inline constexpr const char* kRecordFormatErrorTitle = "Tessark Transcriber  error"; // two blanks
inline constexpr const char* kRecordTaskErrorTitle = "Tessark Transcriber Error";

/// What the recording object shows the user. Implemented by the application (message
/// boxes owned by the main window) and by tests (which record the calls).
class RecordMessagePort {
public:
    virtual ~RecordMessagePort() = default;
    /// One message box with the error icon; `title` and `text` exactly as shown. Called on
    /// the main thread, from the operation that failed; never from Service().
    virtual void showMessage(const std::string& title, const std::string& text) = 0;
};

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
    /// Default period of the disk update while recording, in milliseconds.
    static constexpr int kDefaultDiskUpdateMs = 5000;
    /// The first voice boost level a start puts in place of 0.
    static constexpr float kDefaultVoiceBoostLevel = 0.153649f;

    /// `sound` opens the capture and playback devices and gives the clock of the disk
    /// updates and the playback progress; `voiceBoost` holds the settings the recording
    /// chain reads. Both, and `port`, outlive the object. Nothing on disk is touched.
    CAudioObjectRecord(SoundSystem& sound, RecordMessagePort& port, const CSharedVoiceBoost& voiceBoost);
    /// Stops recording and playback and closes every stream (the file header is brought
    /// up to date).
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
    /// Stopping playback goes back to where it began.
    void SetReturnAfterPlay(bool on) { returnAfterPlay = on; }
    /// The playback device is opened at 44100 Hz whatever the file rate.
    void SetForce44kPlayback(bool on) { force44k = on; }
    /// The next OpenFile starts the take bookkeeping afresh.
    void SetFreshOpen(bool fresh) { freshOpen = fresh; }
    /// Milliseconds between the disk updates while recording (the file is flushed and its
    /// header describes what was written); 0 switches them off.
    void SetDiskUpdateMs(int milliseconds) { diskUpdateMs = milliseconds; }
    int GetDiskUpdateMs() const { return diskUpdateMs; }

    // ---- Format of the open file (22050 Hz, 2 channels, 2 bytes without one) --------

    float GetRate() const;
    int GetChannels() const;
    int GetSampleWidth() const;

    // ---- Recording -----------------------------------------------------------------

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
    /// the file is closed. Returns the frames in the file. With 0 frames the file is
    /// deleted and the path cleared, unless the file holds sound data its header does not
    /// count (a crash left them); such a file is kept.
    int64_t StopRecording();
    /// Asks the recording thread to flush the file and waits (1 ms polls, at most
    /// kFlushPolls). 0 when the file on disk then holds every serviced chunk, 1 when the
    /// thread did not answer; 0 at once when not started.
    int RequestFlush();
    /// Stops and frees the capture stream (the sound-in device changed).
    void CloseCapture();
    /// Closes the file stream (header brought up to date when it was being written).
    void CloseFile();

    bool IsStarted() const { return started.load(std::memory_order_acquire); }
    bool IsCaptureOpen() const { return captureStream != nullptr; }
    /// A start failure set the error flag and the stop request (main thread only).
    bool StartFailed() const { return startFailed; }
    void ClearStartFailed() { startFailed = false; }
    int GetSpare() const { return spare; }
    /// The capture stream in use (identity only: tells a reused stream from a new one).
    const AudioObject* CaptureStreamIdentity() const { return captureStream; }

    /// Frames in the file as the last service left it; any thread.
    int64_t RecordedFrames() const { return publishedFrames.load(std::memory_order_acquire); }
    /// Seconds in the file as the last service left it; any thread.
    double RecordedSeconds() const;
    /// Level of channel 0 or 1 of the latest metered chunk, in units of the capture sample
    /// width; any thread.
    int GetLevel(int channel) const;

    // ---- Playback and navigation (main thread; 0, 1 without a file, else an error) --

    /// Opens `path` for reading; see SetFreshOpen for the take bookkeeping.
    int OpenFile(const std::string& path);
    int Play();
    int StopPlaying();
    /// Playback thread: pumps the device. 0 while playing, 12 at the end, 1 when more
    /// than a second passed since the previous call while data were still queued.
    int PlaybackProgress();
    bool IsPlaying() const { return playing.load(std::memory_order_acquire); }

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
    double GetCurrentTime() const;
    int64_t GetFrameCount() const;
    double GetDuration() const;
    int64_t GetTakeStart() const { return takeStart; }
    int64_t GetTakeEnd() const { return takeEnd; }
    void SetTakeStart(int64_t frame) { takeStart = frame; }
    void SetTakeEnd(int64_t frame) { takeEnd = frame; }
    int64_t GetPlayStart() const { return playStart; }

    /// Moves the file to `newPath` (never over an existing file) and reopens it there.
    int RenameFile(const std::string& newPath);
    bool NameChanged() const { return nameChanged; }
    /// 0 when the file stream is open for reading on the file path; otherwise 1 (with
    /// "TestForReplay: internal error" when a stream is open on another path or mode).
    int TestForReplay();

    /// File processing: writes the file converted to AU, WAV or AIFF (file-type code) at
    /// `outPath`, a new file. 0 or the library's error.
    int ConvertTo(int fileTypeCode, const std::string& outPath);
    /// File processing: appends `sourcePath`'s samples, converted to this file's format,
    /// after its data. 0 or the library's error.
    int AppendFile(const std::string& sourcePath);

private:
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
    void publishFrames();
    void closeFileStream();
    int reopenForReading(int64_t frame);
    void message(const char* title, const std::string& text) const;

    SoundSystem& sound;
    RecordMessagePort& port;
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
    bool freshOpen = false;
    std::atomic<bool> playing{false};
    bool nameChanged = false;
    int64_t lastPlaybackTick = 0;
    int diskUpdateMs = kDefaultDiskUpdateMs;
    int64_t lastDiskUpdate = 0;
    bool createdNew = false; // the take's file was created by this take

    std::unique_ptr<CVoiceBoostChain> chain;
    std::unique_ptr<int32_t[]> chunk;       // capture samples of one read
    std::unique_ptr<int32_t[]> work;        // chain output and channel conversion
    std::unique_ptr<int32_t[]> resampled;   // rate conversion output
    int64_t workCapacity = 0;
    int64_t resampledCapacity = 0;
    ResampleState* resampler = nullptr;
    AudioObject* chunkSource = nullptr;     // the capture format, handed to the chain
    std::atomic<bool> inService{false};     // Service() is between its start and end

    std::atomic<int64_t> publishedFrames{0};
    std::atomic<float> publishedRate{0.0f};
    std::atomic<int> levels[2] = {0, 0};
};
