#include "app/takeCut.h"

#include "audioTranslate/sndxioApi.h"
#include "platform/fileOps.h"

#include <memory>

namespace {

struct ObjectCloser {
    void operator()(AudioObject* object) const { AudioObjectFree(object); }
};
using Object = std::unique_ptr<AudioObject, ObjectCloser>;

/// Copies the first `frames` frames of `source` into a new file at `target`; 0 or an error.
int copyFirstFrames(const std::string& source, const std::string& target, int64_t frames)
{
    Object in(AudioObjectOpen(source.c_str()));
    if (!in || AudioObjectGetError(in.get()))
        return in ? AudioObjectGetError(in.get()) : QV_FILE_ERROR;
    AudioObject* out = AudioObjectCreate(AudioObjectGetFormat(in.get()), target.c_str(), AudioObjectGetFileType(in.get()));
    if (!out || AudioObjectGetError(out)) {
        const int error = out ? AudioObjectGetError(out) : QV_FILE_ERROR;
        AudioObjectFree(out);
        return error;
    }
    int error = frames > 0 ? AudioObjectCopyRange(in.get(), out, 0, frames - 1) : 0;
    if (error == QV_END_OF_FILE)
        error = 0;
    // A write error that only shows when the file is closed fails the cut too.
    const int closed = AudioObjectFree(out);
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
        Object check(AudioObjectOpen(copy.path().c_str()));
        if (!check || AudioObjectGetError(check.get()) || AudioObjectGetFrameCount(check.get()) != frames)
            return -1;
    }
    return copy.replace(path).ok() ? 0 : -1;
}
