// Playback and navigation of CAudioObjectRecord's file, renaming it, and the file
// processing entry points (conversion and append).

#include "record/audioObjectRecord.h"

#include "audioTranslate/playbackDriver.h"
#include "record/voiceBoostChain.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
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
    if (IsStarted()) return QV_CALLER_ERROR;
    StopPlaying();
    const int closed = closeFileStream();
    AudioObject* object = AudioObjectOpen(path.c_str());
    // The library reports a file it could not open as a file error: a missing file is
    // told apart here, as the user must check the name rather than the file.
    if (!object || (AudioObjectGetError(object) == QV_FILE_ERROR && access(path.c_str(), F_OK) != 0)) {
        AudioObjectFree(object);
        message(kPromptErrorTitle, formatPath("File not found: %s.\nPlease verify correct file name given.", path));
        return 1;
    }
    const int err = takeFile(object, path);
    return err ? err : closed;
}

int CAudioObjectRecord::OpenStream(AudioObject* stream)
{
    if (IsStarted()) {
        AudioObjectFree(stream);
        return QV_CALLER_ERROR;
    }
    StopPlaying();
    const int closed = closeFileStream();
    const char* name = stream ? AudioObjectGetName(stream) : nullptr;
    const int err = takeFile(stream, name ? name : "");
    return err ? err : closed;
}

int CAudioObjectRecord::takeFile(AudioObject* object, const std::string& path)
{
    if (const int err = object ? AudioObjectGetError(object) : QV_FILE_ERROR) {
        AudioObjectFree(object);
        message(kPromptErrorTitle, formatPath("File not opened: %s.\nPlease verify correct file name given.", path));
        return err;
    }
    if (AudioObjectGetSampleCount(object) < 0) {
        AudioObjectFree(object);
        message(kPromptErrorTitle,
                formatPath("This file (%s) is too large for Tessark Transcriber to open.", path));
        return 1;
    }
    const int64_t frames = AudioObjectGetFrameCount(object);
    int64_t at = currentFrame.load();
    if (freshOpen) at = 0;
    at = std::clamp<int64_t>(at, 0, frames);
    if (const int err = AudioObjectSeekFrame(object, at)) {
        AudioObjectFree(object);
        message(kPromptErrorTitle, formatPath("File not opened: %s.\nPlease verify correct file name given.", path));
        return err;
    }
    fileStream = object;
    filePath = path;
    fileType = AudioObjectGetFileType(object);
    if (freshOpen) {
        // The next take starts at the end of what is there.
        takeStart = takeEnd = frames;
        freshOpen = false;
    } else {
        if (takeEnd == 0 || takeEnd > frames) takeEnd = frames;
        if (takeStart > frames) takeStart = frames;
    }
    currentFrame = at;
    publishFrames();
    return 0;
}

int CAudioObjectRecord::reopenForReading(int64_t frame)
{
    currentFrame = frame;
    return OpenFile(filePath);
}

double CAudioObjectRecord::GetDuration() const
{
    const float rate = publishedRate.load(std::memory_order_acquire);
    return rate > 0 ? static_cast<double>(GetFrameCount()) / rate : 0.0;
}

double CAudioObjectRecord::GetCurrentTime() const
{
    const float rate = publishedRate.load(std::memory_order_acquire);
    return rate > 0 ? static_cast<double>(currentFrame.load()) / rate : 0.0;
}

// ---- Playback -----------------------------------------------------------------------

int CAudioObjectRecord::playbackHook(void* self, AudioObject* source, int32_t* samples, int64_t count,
                                     PlaybackHookResult* result)
{
    auto* object = static_cast<CAudioObjectRecord*>(self);
    const int channels = std::max(1, AudioObjectGetChannels(source));
    const int chosen = object->playChannel.load(std::memory_order_relaxed);
    if (channels > 1 && chosen >= 0 && chosen < channels) {
        for (int32_t* frame = samples; frame + channels <= samples + count; frame += channels)
            std::fill(frame, frame + channels, frame[chosen]);
    }
    const bool process = object->playbackProcessing.load(std::memory_order_relaxed);
    // Switched on while playing: the chain starts afresh rather than from stale state.
    if (process && !object->chainPlaying) object->playbackChain->markForReinit();
    object->chainPlaying = process;
    return voiceBoostPlaybackHook(process ? object->playbackChain.get() : nullptr, source, samples, count, result);
}

int CAudioObjectRecord::Play()
{
    if (playing.load(std::memory_order_acquire)) {
        message(kPromptErrorTitle, "Already playing!");
        return 1;
    }
    if (!fileStream) {
        message(kPromptTaskErrorTitle, "No file specified. Please open a file before attempting to play.");
        return 1;
    }
    SoundFormat format = *AudioObjectGetFormat(fileStream);
    if (force44k) format.rate = 44100.0f;
    if (PlaybackDeviceOpen(&playbackDeviceRecord, &sound, &format, nullptr, nullptr, playbackDevice)) {
        playbackDeviceRecord = nullptr;
        message(kPromptTaskErrorTitle, "Failed openning specified sound card for playback of this file.");
        return 1;
    }
    if (GetCurrentTime() <= 0.0 && !playFromZero) SeekTime(0.001);
    playStart = currentFrame;
    lastPlaybackTick = sound.clock().nowMs();
    // The object's own chain does the time scaling and the enhancement; the hook also
    // puts the chosen channel on every output channel.
    if (!playbackChain) playbackChain = std::make_unique<CVoiceBoostChain>(voiceBoostSettings, VoiceBoostUse::Playback);
    chainPlaying = false;
    PlaybackDeviceSetProcessHook(playbackDeviceRecord, playbackHook, this);
    const double from = GetCurrentTime();
    if (preparePlaybackVoiceBoost(playbackChain.get(), playbackDeviceRecord, *AudioObjectGetFormat(fileStream),
                                  format.rate) ||
        PlaybackDevicePlay(playbackDeviceRecord, fileStream, nullptr, from, GetDuration() - from)) {
        PlaybackDeviceClose(playbackDeviceRecord);
        playbackDeviceRecord = nullptr;
        message(kPromptErrorTitle, "Failed trying to begin playback!");
        return 1;
    }
    // Release: the playback thread that sees playing also sees the device and the file.
    playing.store(true, std::memory_order_seq_cst);
    return 0;
}

int CAudioObjectRecord::StopPlaying()
{
    if (!playing.load(std::memory_order_acquire)) return 0;
    // The playback thread may be inside PlaybackProgress(): the device stays until it
    // has left, and a later call sees playing clear and does nothing.
    leaveWorker(playing, inPump);
    const int stopped = PlaybackDeviceStop(playbackDeviceRecord);
    const int closed = PlaybackDeviceClose(playbackDeviceRecord);
    playbackDeviceRecord = nullptr;
    int moved = 0;
    if (returnAfterPlay) {
        moved = seekFrame(playStart);
    } else if (fileStream) {
        // The driver read ahead of what was heard; the position reached is what it took.
        currentFrame = std::min(AudioObjectTellFrame(fileStream), GetFrameCount());
    }
    return stopped ? stopped : closed ? closed : moved;
}

int CAudioObjectRecord::PlaybackProgress()
{
    const PresenceScope scope(inPump);
    if (!playing.load(std::memory_order_seq_cst)) return 0;
    int64_t queued = 0;
    const int result = PlaybackDevicePump(playbackDeviceRecord, &queued);
    const int64_t now = sound.clock().nowMs();
    const bool stale = now - lastPlaybackTick > 1000;
    lastPlaybackTick = now;
    currentFrame = std::min(AudioObjectTellFrame(fileStream), GetFrameCount());
    return result == 0 && queued > 0 && stale ? 1 : result;
}

// ---- Navigation ----------------------------------------------------------------------

template <typename Move>
int CAudioObjectRecord::moveWhilePlaying(Move move)
{
    // The playback thread reads the stream while playing: playback stops where it had
    // got to, the stream moves, and playback goes on from there. A play that returns
    // to where it began still returns there.
    const int64_t began = playStart;
    const bool back = returnAfterPlay;
    returnAfterPlay = false;
    const int stopped = StopPlaying();
    returnAfterPlay = back;
    if (stopped) return stopped;
    if (const int err = move()) return err;
    if (Play()) return 1; // Play said why
    playStart = began;
    return 0;
}

int CAudioObjectRecord::seekFrame(int64_t frame)
{
    if (!fileStream) return 1;
    if (IsPlaying()) return moveWhilePlaying([this, frame] { return seekFrame(frame); });
    const int64_t at = std::clamp<int64_t>(frame, 0, GetFrameCount());
    if (const int err = AudioObjectSeekFrame(fileStream, at)) return err;
    currentFrame = at;
    return 0;
}

int CAudioObjectRecord::SeekTime(double seconds)
{
    if (!fileStream) return 1;
    if (IsPlaying()) return moveWhilePlaying([this, seconds] { return SeekTime(seconds); });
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
    if (const int err = closeFileStream()) {
        reopenForReading(at);
        return err;
    }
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
    message(kPromptErrorTitle, "TestForReplay: internal error");
    return 1;
}

// ---- File processing -------------------------------------------------------------------

namespace {

/// Hands the library's progress (fractions of the source's samples) to a RecordProgress
/// as frames, and turns its refusal into the destination's cancel flag. Lives on the
/// stack of the copy and runs on its thread.
class CopyWatch {
public:
    CopyWatch(const RecordProgress& progress, AudioObject* source, AudioObject* destination)
        : progress(progress), destination(destination), total(source ? AudioObjectGetFrameCount(source) : 0)
    {
        if (progress && destination) AudioObjectSetProgressCallback(destination, &CopyWatch::report, this);
    }
    bool stopped() const { return cancelled; }

private:
    static void report(float fraction, int, void* context)
    {
        auto* watch = static_cast<CopyWatch*>(context);
        if (watch->cancelled) return;
        const auto done = std::clamp<int64_t>(std::llround(fraction * static_cast<double>(watch->total)), 0,
                                              watch->total);
        if (watch->progress(done, watch->total)) return;
        watch->cancelled = true;
        AudioObjectSetCancel(watch->destination, true);
    }

    const RecordProgress& progress;
    AudioObject* destination;
    int64_t total;
    bool cancelled = false;
};

/// Puts a file back as it was before an append: its old size, and a header counting
/// its old samples (types with a length field). Neither needs new space on the disk.
int cutBack(const std::string& path, uintmax_t size, int64_t samples, int fileType)
{
    if (truncate(path.c_str(), static_cast<off_t>(size)) != 0) return QV_FILE_ERROR;
    if (fileType == kFileTypeMp3 || fileType == kFileTypeRaw) return 0;
    AudioObject* file = AudioObjectOpenAppend(path.c_str());
    if (!file || AudioObjectGetError(file)) {
        AudioObjectFree(file);
        return QV_FILE_ERROR;
    }
    file->sampleCount = samples;
    return AudioObjectFree(file);
}

} // namespace

int CAudioObjectRecord::ConvertTo(int fileTypeCode, const std::string& outPath, const RecordProgress& progress)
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
    CopyWatch watch(progress, source, err ? nullptr : target);
    if (!err) err = AudioObjectTranscode(source, target);
    if (err == QV_END_OF_FILE) err = 0;
    const int closed = AudioObjectFree(target);
    AudioObjectFree(source);
    if (watch.stopped()) {
        // A part of a conversion is no conversion; the file was made by this call.
        std::remove(outPath.c_str());
        return kCancelled;
    }
    return err ? err : closed;
}

int CAudioObjectRecord::AppendFile(const std::string& sourcePath, const RecordProgress& progress)
{
    if (IsStarted() || filePath.empty()) return QV_CALLER_ERROR;
    StopPlaying();
    const int64_t at = currentFrame;
    int err = closeFileStream();
    std::error_code sizeError;
    const uintmax_t oldSize = std::filesystem::file_size(filePath, sizeError);
    if (!err && sizeError) err = QV_FILE_ERROR;
    AudioObject* source = err ? nullptr : AudioObjectOpen(sourcePath.c_str());
    if (!err) err = source ? AudioObjectGetError(source) : QV_FILE_ERROR;
    AudioObject* target = nullptr;
    int64_t oldSamples = 0;
    int targetType = 0;
    if (!err) {
        target = AudioObjectOpenAppend(filePath.c_str());
        err = target ? AudioObjectGetError(target) : QV_FILE_ERROR;
        oldSamples = AudioObjectGetSampleCount(target);
        targetType = AudioObjectGetFileType(target);
    }
    CopyWatch watch(progress, source, err ? nullptr : target);
    if (!err) err = AudioObjectCopy(source, target);
    if (err == QV_END_OF_FILE) err = 0;
    const int closed = AudioObjectFree(target);
    AudioObjectFree(source);
    if (watch.stopped()) {
        const int restored = cutBack(filePath, oldSize, oldSamples, targetType);
        const int reopened = reopenForReading(at);
        return restored ? restored : reopened ? reopened : kCancelled;
    }
    const int reopened = reopenForReading(at);
    return err ? err : closed ? closed : reopened;
}
