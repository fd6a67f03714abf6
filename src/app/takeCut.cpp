#include "app/takeCut.h"

#include "audioTranslate/audioHandle.h"
#include "platform/fileOps.h"

namespace {

/// Copies the first `frames` frames of `source` into a new file at `target`; 0 or an error.
int copyFirstFrames(const std::string& source, const std::string& target, int64_t frames)
{
    AudioHandle in(AudioObjectOpen(source.c_str()));
    if (!in.ok())
        return in.get() ? AudioObjectGetError(in.get()) : QV_FILE_ERROR;
    AudioHandle out(AudioObjectCreate(AudioObjectGetFormat(in.get()), target.c_str(), AudioObjectGetFileType(in.get())));
    if (!out.ok())
        return out.get() ? AudioObjectGetError(out.get()) : QV_FILE_ERROR;
    int error = frames > 0 ? AudioObjectCopyRange(in.get(), out.get(), 0, frames - 1) : 0;
    if (error == QV_END_OF_FILE)
        error = 0;
    // A write error that only shows when the file is closed fails the cut too.
    const int closed = out.close();
    return error ? error : closed;
}

} // namespace

int cutRecordingTo(const std::string& path, int64_t frames)
{
    UniqueTempFile copy(FileOps::folderOf(path));
    if (!copy.result().ok())
        return -1;
    if (int error = copyFirstFrames(path, copy.path(), frames))
        return error;
    {
        AudioHandle check(AudioObjectOpen(copy.path().c_str()));
        if (!check.ok() || AudioObjectGetFrameCount(check.get()) != frames)
            return -1;
    }
    return copy.replace(path).ok() ? 0 : -1;
}
