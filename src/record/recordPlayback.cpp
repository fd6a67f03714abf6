// Playback and navigation of CAudioObjectRecord's file, renaming it, and the file
// processing entry points (conversion and append).

#include "record/audioObjectRecord.h"

#include "audioTranslate/playbackDriver.h"
#include "record/voiceBoostChain.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace {

std::string formatPath(const char* pattern, const std::string& path)
{
    const int size = std::snprintf(nullptr, 0, pattern, path.c_str());
    std::string text(static_cast<size_t>(std::max(size, 0)), '\0');
    std::snprintf(text.data(), text.size() + 1, pattern, path.c_str());
    return text;
}

} // namespace

int CAudioObjectRecord::OpenFile(const std::string& path)
{
    StopPlaying();
    closeFileStream();
    AudioObject* object = AudioObjectOpen(path.c_str());
    // The library reports a file it could not open as a file error: a missing file is
    // told apart here, as the user must check the name rather than the file.
    if (!object || (AudioObjectGetError(object) == QV_FILE_ERROR && access(path.c_str(), F_OK) != 0)) {
        AudioObjectFree(object);
        message(kRecordErrorTitle, formatPath("File not found: %s.\nPlease verify correct file name given.", path));
        return 1;
    }
    if (const int err = AudioObjectGetError(object)) {
        AudioObjectFree(object);
        message(kRecordErrorTitle, formatPath("File not opened: %s.\nPlease verify correct file name given.", path));
        return err;
    }
    if (AudioObjectGetSampleCount(object) < 0) {
        AudioObjectFree(object);
        message(kRecordErrorTitle,
                formatPath("This file (%s) is too large for Tessark Transcriber to open.", path));
        return 1;
    }
    fileStream = object;
    filePath = path;
    fileType = AudioObjectGetFileType(object);
    const int64_t frames = AudioObjectGetFrameCount(object);
    if (freshOpen) {
        // The next take starts at the end of what is there.
        takeStart = takeEnd = frames;
        currentFrame = 0;
        freshOpen = false;
    } else {
        if (takeEnd == 0 || takeEnd > frames) takeEnd = frames;
        if (takeStart > frames) takeStart = frames;
    }
    currentFrame = std::clamp<int64_t>(currentFrame.load(), 0, frames);
    AudioObjectSeekFrame(fileStream, currentFrame.load());
    publishFrames();
    return 0;
}

int CAudioObjectRecord::reopenForReading(int64_t frame)
{
    currentFrame = frame;
    return OpenFile(filePath);
}

int64_t CAudioObjectRecord::GetFrameCount() const
{
    return fileStream ? AudioObjectGetFrameCount(fileStream) : 0;
}

double CAudioObjectRecord::GetDuration() const
{
    return fileStream ? AudioObjectGetDuration(fileStream) : 0.0;
}

double CAudioObjectRecord::GetCurrentTime() const
{
    const float rate = GetRate();
    return fileStream && rate > 0 ? static_cast<double>(currentFrame.load()) / rate : 0.0;
}

// ---- Playback -----------------------------------------------------------------------

int CAudioObjectRecord::Play()
{
    if (playing.load(std::memory_order_acquire)) {
        message(kRecordErrorTitle, "Already playing!");
        return 1;
    }
    if (!fileStream) {
        message(kRecordTaskErrorTitle, "No file specified. Please open a file before attempting to play.");
        return 1;
    }
    SoundFormat format = *AudioObjectGetFormat(fileStream);
    if (force44k) format.rate = 44100.0f;
    if (PlaybackDeviceOpen(&playbackDeviceRecord, &sound, &format, nullptr, nullptr, playbackDevice)) {
        playbackDeviceRecord = nullptr;
        message(kRecordTaskErrorTitle, "Failed openning specified sound card for playback of this file.");
        return 1;
    }
    if (GetCurrentTime() <= 0.0) SeekTime(0.001);
    playStart = currentFrame;
    lastPlaybackTick = sound.clock().nowMs();
    // The application's installed chain does the time scaling and the enhancement.
    PlaybackDeviceSetProcessHook(playbackDeviceRecord, voiceBoostPlaybackHook);
    const double from = GetCurrentTime();
    if (preparePlaybackVoiceBoost(playbackDeviceRecord, *AudioObjectGetFormat(fileStream), format.rate) ||
        PlaybackDevicePlay(playbackDeviceRecord, fileStream, nullptr, from, GetDuration() - from)) {
        PlaybackDeviceClose(playbackDeviceRecord);
        playbackDeviceRecord = nullptr;
        message(kRecordErrorTitle, "Failed trying to begin playback!");
        return 1;
    }
    playing.store(true, std::memory_order_release);
    return 0;
}

int CAudioObjectRecord::StopPlaying()
{
    if (!playing.load(std::memory_order_acquire)) return 0;
    playing.store(false, std::memory_order_release);
    PlaybackDeviceStop(playbackDeviceRecord);
    PlaybackDeviceClose(playbackDeviceRecord);
    playbackDeviceRecord = nullptr;
    if (returnAfterPlay) return seekFrame(playStart);
    // The driver read ahead of what was heard; the position reached is what it took.
    if (fileStream) currentFrame = std::min(AudioObjectTellFrame(fileStream), GetFrameCount());
    return 0;
}

int CAudioObjectRecord::PlaybackProgress()
{
    if (!playing.load(std::memory_order_acquire) || !playbackDeviceRecord) return 0;
    int64_t queued = 0;
    const int result = PlaybackDevicePump(playbackDeviceRecord, &queued);
    const int64_t now = sound.clock().nowMs();
    const bool stale = now - lastPlaybackTick > 1000;
    lastPlaybackTick = now;
    if (fileStream) currentFrame = std::min(AudioObjectTellFrame(fileStream), GetFrameCount());
    return result == 0 && queued > 0 && stale ? 1 : result;
}

// ---- Navigation ----------------------------------------------------------------------

int CAudioObjectRecord::seekFrame(int64_t frame)
{
    if (!fileStream) return 1;
    const int64_t at = std::clamp<int64_t>(frame, 0, GetFrameCount());
    if (const int err = AudioObjectSeekFrame(fileStream, at)) return err;
    currentFrame = at;
    return 0;
}

int CAudioObjectRecord::SeekTime(double seconds)
{
    if (!fileStream) return 1;
    const double duration = GetDuration();
    if (!(seconds >= 0)) seconds = 0.001;
    if (seconds > duration) seconds = duration - 0.005;
    if (seconds < 0) seconds = 0;
    if (const int err = AudioObjectSeekTime(fileStream, seconds)) return err;
    currentFrame = AudioObjectTellFrame(fileStream);
    return 0;
}

int CAudioObjectRecord::SeekTakeStart() { return seekFrame(takeStart); }
int CAudioObjectRecord::SeekTakeEnd() { return seekFrame(takeEnd); }
int CAudioObjectRecord::SeekEnd() { return seekFrame(GetFrameCount()); }

int CAudioObjectRecord::Forward(double seconds)
{
    if (!fileStream) return 1;
    return seekFrame(currentFrame + std::llround(seconds * GetRate()));
}

int CAudioObjectRecord::Back(double seconds)
{
    if (!fileStream) return 1;
    return seekFrame(currentFrame - std::llround(seconds * GetRate()));
}

// ---- Renaming and checks -------------------------------------------------------------

int CAudioObjectRecord::RenameFile(const std::string& newPath)
{
    if (filePath.empty() || IsStarted()) return 1;
    StopPlaying();
    const int64_t at = currentFrame;
    closeFileStream();
    // Never over an existing file; a move across file systems is refused, not copied.
    if (renameat2(AT_FDCWD, filePath.c_str(), AT_FDCWD, newPath.c_str(), RENAME_NOREPLACE) != 0) {
        reopenForReading(at);
        return QV_FILE_ERROR;
    }
    filePath = newPath;
    nameChanged = true;
    return reopenForReading(at);
}

int CAudioObjectRecord::TestForReplay()
{
    if (!fileStream) return 1;
    const char* name = AudioObjectGetName(fileStream);
    if (AudioObjectGetKind(fileStream) == kKindFileRead && name && filePath == name) return 0;
    message(kRecordErrorTitle, "TestForReplay: internal error");
    return 1;
}

// ---- File processing -------------------------------------------------------------------

int CAudioObjectRecord::ConvertTo(int fileTypeCode, const std::string& outPath)
{
    if (fileTypeCode != kFileTypeAu && fileTypeCode != kFileTypeWav && fileTypeCode != kFileTypeAiff)
        return QV_CALLER_ERROR;
    if (IsStarted() || filePath.empty()) return QV_CALLER_ERROR;
    AudioObject* source = AudioObjectOpen(filePath.c_str());
    int err = source ? AudioObjectGetError(source) : QV_FILE_ERROR;
    AudioObject* target = nullptr;
    if (!err) {
        // The output is always a new file, so the recording itself can never be lost.
        target = AudioObjectCreateNew(AudioObjectGetFormat(source), outPath.c_str(), fileTypeCode);
        err = target ? AudioObjectGetError(target) : QV_FILE_ERROR;
        if (err && target) target->valid = false;
    }
    if (!err) err = AudioObjectTranscode(source, target);
    if (err == QV_END_OF_FILE) err = 0;
    const int closed = AudioObjectFree(target);
    AudioObjectFree(source);
    return err ? err : closed;
}

int CAudioObjectRecord::AppendFile(const std::string& sourcePath)
{
    if (IsStarted() || filePath.empty()) return QV_CALLER_ERROR;
    StopPlaying();
    const int64_t at = currentFrame;
    closeFileStream();
    AudioObject* source = AudioObjectOpen(sourcePath.c_str());
    int err = source ? AudioObjectGetError(source) : QV_FILE_ERROR;
    AudioObject* target = nullptr;
    if (!err) {
        target = AudioObjectOpenAppend(filePath.c_str());
        err = target ? AudioObjectGetError(target) : QV_FILE_ERROR;
    }
    if (!err) err = AudioObjectCopy(source, target);
    if (err == QV_END_OF_FILE) err = 0;
    const int closed = AudioObjectFree(target);
    AudioObjectFree(source);
    const int reopened = reopenForReading(at);
    return err ? err : closed ? closed : reopened;
}
