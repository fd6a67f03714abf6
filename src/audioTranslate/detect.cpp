#include "audioTranslate/detect.h"

#include "audioTranslate/formatOps.h"
#include "audioTranslate/mp3Format.h"
#include "audioTranslate/objectInternal.h"

#include <cstring>
#include <sys/types.h>

namespace {

constexpr size_t kInspectBytes = 132;

/// The entry name and file type the first bytes of a file point to; null when they
/// match no header and the file must be tried as MP3.
const char* entryForHeader(const uint8_t* b, size_t n, int* fileType, const char** typeName)
{
    if (n >= 4 && (std::memcmp(b, ".snd", 4) == 0 || std::memcmp(b, "dns.", 4) == 0 ||
                   (b[0] == 0 && std::memcmp(b + 1, "ds.", 3) == 0))) {
        *fileType = kFileTypeAu;
        *typeName = "au";
        return "au";
    }
    if (n >= 12 && std::memcmp(b, "FORM", 4) == 0) {
        if (std::memcmp(b + 8, "AIFF", 4) == 0) {
            *fileType = kFileTypeAiff;
            *typeName = "aiff";
            return "aiff";
        }
        if (std::memcmp(b + 8, "AIFC", 4) == 0) {
            *fileType = kFileTypeAifc;
            *typeName = "aifc (uncompressed)";
            return "aiff";
        }
    }
    if (n >= 12 && std::memcmp(b, "RIFF", 4) == 0 && std::memcmp(b + 8, "WAVE", 4) == 0) {
        *fileType = kFileTypeWav;
        *typeName = "wav";
        return "wav";
    }
    return nullptr;
}

} // namespace

int detectReadHeader(AudioObject* object)
{
    std::FILE* f = object->stream;
    const off_t start = ftello(f);
    uint8_t head[kInspectBytes];
    // Files shorter than the inspected bytes (an empty recording's bare header) are
    // still judged by what they hold.
    const size_t n = std::fread(head, 1, sizeof head, f);
    if (n < 4 || start < 0 || fseeko(f, start, SEEK_SET) != 0) return QV_FILE_ERROR;

    int fileType = 0;
    const char* typeName = nullptr;
    const char* entry = entryForHeader(head, n, &fileType, &typeName);
    if (!entry) {
        object->dataStart = start;
        const int err = mp3Probe(object);
        if (err) return err;
        entry = typeName = "mp3";
        fileType = kFileTypeMp3;
    }
    object->ops = formatOpsLookup(entry);
    object->fileType = static_cast<int16_t>(fileType);
    if (!setFileTypeName(object, typeName)) return QV_OUT_OF_MEMORY;
    int err = object->ops->readHeader(object);
    if (err) return err;
    if (fileType == kFileTypeWav && object->fileType == kFileTypeMp3) {
        // MP3 data inside a WAV: the MP3 reader takes over at the "data" chunk.
        if (!setFileTypeName(object, "mp3")) return QV_OUT_OF_MEMORY;
        err = mp3Probe(object);
        if (!err) err = mp3ReadHeader(object);
    }
    return err;
}
