/*
 * Wraps sample I/O for the processing blocks: the stream's channel count, reads that report end of
 * stream through a flag, writes where a short write is an error, and progress and cancel checks
 * after each write.
 */
#include "qvdsp/dspCommon.h"

int qvdspStreamChannels(const AudioObject* source, const AudioObject* destination)
{
    const AudioObject* owner = source ? source : destination;
    if (!owner || !owner->format) return 0;
    const int channels = owner->format->channels;
    // A format with 0 or 9 channels gives 0, which callers refuse.
    return channels >= 1 && channels <= kQvdspMaxChannels ? channels : 0;
}

int qvdspRead(AudioObject* source, int32_t* samples, int64_t count, int64_t* got, bool* ended)
{
    *got = 0;
    const int err = AudioObjectReadSamples(source, samples, count, got);
    // End of file is a success, so samples already in `got` are still processed.
    if (err == QV_END_OF_FILE) {
        *ended = true;
        return QV_SUCCESS;
    }
    if (err) return err;
    *ended = *got == 0;
    return QV_SUCCESS;
}

int qvdspWrite(AudioObject* destination, const int32_t* samples, int64_t count)
{
    if (count <= 0) return QV_SUCCESS;
    int64_t written = 0;
    const int err = AudioObjectWriteSamples(destination, samples, count, &written);
    if (err) return err;
    return written == count ? QV_SUCCESS : QV_FILE_ERROR;
}

bool qvdspAfterWrite(AudioObject* source, AudioObject* destination)
{
    // A positive sampleCount keeps the division finite.
    if (destination->progressCallback && source && source->sampleCount > 0) {
        const double fraction = static_cast<double>(source->position) / static_cast<double>(source->sampleCount);
        destination->progressCallback(static_cast<float>(fraction), 0, destination->progressContext);
    }
    return destination->cancel || (source && source->cancel);
}
