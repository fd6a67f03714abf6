// The recording side of CAudioObjectRecord: files made ready for a take, the capture
// stream, start and stop. The service loop is in recordingService.cpp, playback and
// navigation in recordPlayback.cpp.

#include "record/audioObjectRecord.h"

#include "audioTranslate/audioCapture.h"
#include "audioTranslate/captureDriver.h"
#include "audioTranslate/resample.h"
#include "record/voiceBoostChain.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>

namespace {

// The capture buffering of a recording: 32 buffers of 0.093 s, about 3 s in all.
constexpr float kCaptureBufferSeconds = 0.093f;
constexpr int kCaptureBuffers = 32;

} // namespace

CAudioObjectRecord::CAudioObjectRecord(SoundSystem& sound, UserPrompts& prompts,
                                       const CSharedVoiceBoost& voiceBoost)
    : sound(sound), prompts(prompts), voiceBoostSettings(voiceBoost)
{
    // Deliberately no file is removed here: a user's own "Record.wav" is a recording.
}

CAudioObjectRecord::~CAudioObjectRecord()
{
    StopPlaying();
    StopRecording();
    freeCapture();
    closeFileStream();
    releaseChunkState();
}

void CAudioObjectRecord::message(const char* title, const std::string& text) const
{
    prompts.showMessage(title, text);
}

void CAudioObjectRecord::SetCaptureFormat(float rate, int sampleWidth, int channels)
{
    captureRate = rate;
    captureWidth = sampleWidth;
    captureChannels = channels;
}

void CAudioObjectRecord::SetFileFormat(float rate, int sampleWidth, int channels, int type)
{
    fileRate = rate;
    fileWidth = sampleWidth;
    fileChannels = channels;
    fileType = type;
}

void CAudioObjectRecord::SetMetering(bool on, bool rms)
{
    meteringOn = on;
    rmsMetering = rms;
}

float CAudioObjectRecord::GetRate() const
{
    return fileStream ? AudioObjectGetRate(fileStream) : kNoFileRate;
}

int CAudioObjectRecord::GetChannels() const
{
    return fileStream ? AudioObjectGetChannels(fileStream) : kNoFileChannels;
}

int CAudioObjectRecord::GetSampleWidth() const
{
    return fileStream ? AudioObjectGetSampleSize(fileStream) : kNoFileSampleWidth;
}

double CAudioObjectRecord::RecordedSeconds() const
{
    const float rate = publishedRate.load(std::memory_order_acquire);
    return rate > 0 ? static_cast<double>(RecordedFrames()) / rate : 0.0;
}

int CAudioObjectRecord::GetLevel(int channel) const
{
    return channel == 0 || channel == 1 ? levels[channel].load(std::memory_order_relaxed) : 0;
}

void CAudioObjectRecord::publishFrames()
{
    // Rate first: a reader that sees the new length also sees the rate it is counted in.
    publishedRate.store(fileStream ? AudioObjectGetRate(fileStream) : 0.0f, std::memory_order_release);
    publishedFrames.store(fileStream ? AudioObjectGetFrameCount(fileStream) : 0, std::memory_order_release);
}

int CAudioObjectRecord::closeFileStream()
{
    if (!fileStream) return 0;
    const int flushed = AudioObjectFlush(fileStream, true);
    const int closed = AudioObjectFree(fileStream);
    fileStream = nullptr;
    publishFrames();
    return flushed ? flushed : closed;
}

int CAudioObjectRecord::CloseFile()
{
    if (IsStarted()) return QV_CALLER_ERROR;
    StopPlaying();
    return closeFileStream();
}

// ---- Files for a take ---------------------------------------------------------------

int CAudioObjectRecord::CreateOutputFile()
{
    if (fileStream) {
        // The view's existing-file check left a handle on the file: record into it.
        StopPlaying();
        if (const int err = closeFileStream()) return err;
        fileStream = AudioObjectOpenAppend(filePath.c_str());
        if (!fileStream || AudioObjectGetError(fileStream) || AudioObjectSeekFrame(fileStream, 0)) {
            message(kPromptErrorTitle, "Cannot set AO to specified start frame!");
            AudioObjectFree(fileStream);
            fileStream = nullptr;
            return 1;
        }
        createdNew = false;
        publishFrames();
        return 0;
    }
    SoundFormat format;
    if (SoundFormatSet(&format, fileRate, fileWidth, -1, fileChannels) || format.sampleSize < 0 ||
        format.channels < 0) {
        message(kRecordFormatErrorTitle, "Cannot create output file!");
        return 1;
    }
    // A new recording never replaces a file: the name was chosen free, and a file that
    // appeared under it since is someone's data.
    fileStream = AudioObjectCreateNew(&format, filePath.c_str(), fileType);
    if (fileStream && fileType == kFileTypeMp3) AudioObjectSetUserValue(fileStream, mp3BitRate);
    if (!fileStream || AudioObjectGetError(fileStream)) {
        // Only the object is released: the name may belong to a file that was there.
        if (fileStream) fileStream->valid = false;
        AudioObjectFree(fileStream);
        fileStream = nullptr;
        message(kPromptErrorTitle, "Cannot create output file!");
        return 1;
    }
    createdNew = true;
    takeStart = takeEnd = currentFrame = 0;
    publishFrames();
    return 0;
}

int CAudioObjectRecord::OpenForAppend()
{
    StopPlaying();
    if (closeFileStream()) return 1;
    fileStream = AudioObjectOpenAppend(filePath.c_str());
    if (!fileStream || AudioObjectGetError(fileStream)) {
        AudioObjectFree(fileStream);
        fileStream = nullptr;
        return 1;
    }
    createdNew = false;
    // The reader has cut the length of an interrupted recording to the frames on disk,
    // so the end is where the take must begin.
    return PositionForTake(-1) ? 1 : 0;
}

int CAudioObjectRecord::PositionForTake(int64_t frame)
{
    if (!fileStream) return 1;
    const int64_t frames = AudioObjectGetFrameCount(fileStream);
    const int64_t at = frame < 0 || frame > frames ? frames : frame;
    if (const int err = AudioObjectSeekFrame(fileStream, at)) return err;
    currentFrame = at;
    takeStart = at;
    publishFrames();
    return 0;
}

// ---- Capture ----------------------------------------------------------------------

int CAudioObjectRecord::openCapture()
{
    auto fail = [this] {
        startFailed = true;
        return 1;
    };
    if (captureStream) {
        if (!deferCaptureStart && !captureStream->deviceRunning && AudioObjectStartCapture(captureStream)) {
            message(kPromptErrorTitle, "Failed attempting to start recording 1!");
            message(kPromptErrorTitle, "Failed attempting to start recording 4!");
            return fail();
        }
        return 0;
    }
    SoundFormat format;
    if (SoundFormatSet(&format, captureRate, captureWidth, -1, captureChannels) || format.sampleSize < 0 ||
        format.channels < 0 || !(captureRate > 0)) {
        message(kPromptErrorTitle, "Failed attempting to open start recording!");
        return fail();
    }
    CaptureSetBuffering(kCaptureBufferSeconds, kCaptureBuffers);
    AudioObject* object = AudioObjectNewCapture(&format, captureDevice, &sound);
    if (!object) {
        message(kPromptErrorTitle, "Failed attempting to start recording 2!");
        return fail();
    }
    if (const int err = AudioObjectGetError(object)) {
        AudioObjectFree(object);
        message(kPromptErrorTitle, "Failed attempting to start recording 3!");
        message("error", AudioObjectErrorText(err));
        return fail();
    }
    captureStream = object;
    if (!deferCaptureStart && AudioObjectStartCapture(captureStream)) {
        freeCapture();
        message(kPromptErrorTitle, "Failed attempting to start recording 1!");
        message(kPromptErrorTitle, "Failed attempting to start recording 4!");
        return fail();
    }
    return 0;
}

void CAudioObjectRecord::freeCapture()
{
    if (!captureStream) return;
    if (captureStream->deviceRunning) AudioObjectStopDevice(captureStream);
    AudioObjectFree(captureStream);
    captureStream = nullptr;
}

RecordStopResult CAudioObjectRecord::CloseCapture()
{
    const RecordStopResult result = StopRecording();
    freeCapture();
    return result;
}

// ---- Start and stop -----------------------------------------------------------------

void CAudioObjectRecord::leaveWorker(std::atomic<bool>& run, const std::atomic<bool>& inside)
{
    run.store(false, std::memory_order_seq_cst);
    while (inside.load(std::memory_order_seq_cst)) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void CAudioObjectRecord::leaveService()
{
    // The recording thread may be inside Service(): the streams stay until it has left.
    leaveWorker(started, inService);
}

int CAudioObjectRecord::StartRecording(int spareValue, bool voiceBoost)
{
    startFailed = false;
    leaveService();
    spare = spareValue;
    voiceBoostOn = voiceBoost;
    firstChunk.store(true, std::memory_order_release);
    flushRequest.store(false, std::memory_order_release);
    if (voiceBoostLevels[0] == 0.0f) voiceBoostLevels.fill(kDefaultVoiceBoostLevel);

    if (captureStream) {
        const SoundFormat* open = AudioObjectGetFormat(captureStream);
        if (open->channels != captureChannels || open->rate != captureRate || open->sampleSize != captureWidth)
            freeCapture();
    }
    if (openCapture()) return 1;
    if (!fileStream) {
        // Nothing to record into: the view creates or reopens the file first.
        startFailed = true;
        return 1;
    }
    takeStart = AudioObjectTellFrame(fileStream);
    lastDiskUpdate = sound.clock().nowMs();
    takeWriteError.store(0, std::memory_order_relaxed);
    publishFrames();
    started.store(true, std::memory_order_seq_cst);
    return 0;
}

int CAudioObjectRecord::RequestFlush()
{
    if (!started.load(std::memory_order_acquire)) return 0;
    flushRequest.store(true, std::memory_order_release);
    for (int poll = 0; poll < kFlushPolls; ++poll) {
        if (!flushRequest.load(std::memory_order_acquire)) return 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return flushRequest.load(std::memory_order_acquire) ? 1 : 0;
}

int CAudioObjectRecord::FlushParked()
{
    if (!started.load(std::memory_order_acquire)) return 0;
    if (inService.load(std::memory_order_acquire)) return QV_CALLER_ERROR; // the thread is not parked
    return flushFile(false);
}

int CAudioObjectRecord::framesOnDisk(int64_t* frames) const
{
    AudioLengthCheck check{};
    if (const int err = AudioFileRepairLength(filePath.c_str(), &check)) return err;
    *frames = check.actualFrames;
    return 0;
}

RecordStopResult CAudioObjectRecord::StopRecording()
{
    if (!started.load(std::memory_order_acquire)) return {};
    leaveService();
    // The service's own failure comes first: it is where the take began to lose samples.
    int error = takeWriteError.load(std::memory_order_acquire);
    auto keep = [&error](int err) {
        if (err && !error) error = err;
    };

    if (fileStream) keep(drainResampler());
    takeEnd = AudioObjectTellFrame(fileStream);
    const int channels = AudioObjectGetChannels(fileStream);
    if (fileStream && takeEnd > AudioObjectGetFrameCount(fileStream))
        fileStream->sampleCount = takeEnd * channels;

    freeCapture();
    keep(AudioObjectFlush(fileStream, true));
    int64_t frames = AudioObjectGetFrameCount(fileStream);
    if (frames < takeEnd) takeEnd = frames;
    keep(AudioObjectSeekFrame(fileStream, frames));
    releaseChunkState();
    keep(AudioObjectFree(fileStream));
    fileStream = nullptr;
    publishFrames();

    if (error && !filePath.empty()) {
        // Samples the object counted never reached the disk, and the header may count
        // them or still hold an older length: it is rewritten for what is really there.
        // Types without a length field keep the count the writer had.
        int64_t onDisk = 0;
        if (framesOnDisk(&onDisk) == 0) {
            frames = onDisk;
            takeEnd = std::min(takeEnd, frames);
        }
    }
    currentFrame = takeEnd;

    if (frames == 0) {
        // Only a file with no sound data at all goes: a header that claims none may
        // still sit in front of data a crash left behind.
        AudioLengthCheck check{};
        const int checked = AudioFileCheckLength(filePath.c_str(), &check);
        if (!filePath.empty() && (createdNew || (checked == 0 && check.actualFrames == 0))) {
            std::remove(filePath.c_str());
            filePath.clear();
        }
    }
    return {error, frames};
}
