// The recording side of CAudioObjectRecord: files made ready for a take, the capture
// stream, start and stop. The service loop is in recordingService.cpp, playback and
// navigation in recordPlayback.cpp.

#include "record/audioObjectRecord.h"

#include "audioTranslate/audioCapture.h"
#include "audioTranslate/captureDriver.h"
#include "audioTranslate/resample.h"
#include "record/voiceBoostChain.h"

#include <chrono>
#include <cstdio>
#include <thread>

namespace {

// The capture buffering of a recording: 32 buffers of 0.093 s, about 3 s in all.
constexpr float kCaptureBufferSeconds = 0.093f;
constexpr int kCaptureBuffers = 32;

} // namespace

CAudioObjectRecord::CAudioObjectRecord(SoundSystem& sound, RecordMessagePort& port,
                                       const CSharedVoiceBoost& voiceBoost)
    : sound(sound), port(port), voiceBoostSettings(voiceBoost)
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
    port.showMessage(title, text);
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
    if (!fileStream) return;
    publishedRate.store(AudioObjectGetRate(fileStream), std::memory_order_release);
    publishedFrames.store(AudioObjectGetFrameCount(fileStream), std::memory_order_release);
}

void CAudioObjectRecord::closeFileStream()
{
    if (!fileStream) return;
    AudioObjectFlush(fileStream, true);
    AudioObjectFree(fileStream);
    fileStream = nullptr;
}

void CAudioObjectRecord::CloseFile()
{
    StopPlaying();
    closeFileStream();
}

// ---- Files for a take ---------------------------------------------------------------

int CAudioObjectRecord::CreateOutputFile()
{
    if (fileStream) {
        // The view's existing-file check left a handle on the file: record into it.
        closeFileStream();
        fileStream = AudioObjectOpenAppend(filePath.c_str());
        if (!fileStream || AudioObjectGetError(fileStream) || AudioObjectSeekFrame(fileStream, 0)) {
            message(kRecordErrorTitle, "Cannot set AO to specified start frame!");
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
        message(kRecordErrorTitle, "Cannot create output file!");
        return 1;
    }
    createdNew = true;
    takeStart = takeEnd = currentFrame = 0;
    publishFrames();
    return 0;
}

int CAudioObjectRecord::OpenForAppend()
{
    closeFileStream();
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
            message(kRecordErrorTitle, "Failed attempting to start recording 1!");
            message(kRecordErrorTitle, "Failed attempting to start recording 4!");
            return fail();
        }
        return 0;
    }
    SoundFormat format;
    if (SoundFormatSet(&format, captureRate, captureWidth, -1, captureChannels) || format.sampleSize < 0 ||
        format.channels < 0 || !(captureRate > 0)) {
        message(kRecordErrorTitle, "Failed attempting to open start recording!");
        return fail();
    }
    CaptureSetBuffering(kCaptureBufferSeconds, kCaptureBuffers);
    AudioObject* object = AudioObjectNewCapture(&format, captureDevice, &sound);
    if (!object) {
        message(kRecordErrorTitle, "Failed attempting to start recording 2!");
        return fail();
    }
    if (const int err = AudioObjectGetError(object)) {
        AudioObjectFree(object);
        message(kRecordErrorTitle, "Failed attempting to start recording 3!");
        message("error", AudioObjectErrorText(err));
        return fail();
    }
    captureStream = object;
    if (!deferCaptureStart && AudioObjectStartCapture(captureStream)) {
        freeCapture();
        message(kRecordErrorTitle, "Failed attempting to start recording 1!");
        message(kRecordErrorTitle, "Failed attempting to start recording 4!");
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

void CAudioObjectRecord::CloseCapture()
{
    if (started.load(std::memory_order_acquire)) StopRecording();
    freeCapture();
}

// ---- Start and stop -----------------------------------------------------------------

void CAudioObjectRecord::leaveService()
{
    started.store(false, std::memory_order_seq_cst);
    // The recording thread may be inside Service(): the streams stay until it has left.
    while (inService.load(std::memory_order_seq_cst)) std::this_thread::sleep_for(std::chrono::milliseconds(1));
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

int64_t CAudioObjectRecord::StopRecording()
{
    if (!started.load(std::memory_order_acquire)) return 0;
    leaveService();

    if (fileStream) drainResampler();
    takeEnd = AudioObjectTellFrame(fileStream);
    const int channels = AudioObjectGetChannels(fileStream);
    if (fileStream && takeEnd > AudioObjectGetFrameCount(fileStream))
        fileStream->sampleCount = takeEnd * channels;

    freeCapture();
    AudioObjectFlush(fileStream, true);
    const int64_t frames = AudioObjectGetFrameCount(fileStream);
    if (frames < takeEnd) takeEnd = frames;
    AudioObjectSeekFrame(fileStream, frames);
    publishFrames();
    releaseChunkState();
    AudioObjectFree(fileStream);
    fileStream = nullptr;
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
    return frames;
}
