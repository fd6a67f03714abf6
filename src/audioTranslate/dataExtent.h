#pragma once
// Where the sound data of a chunked or headed file ends, and the metadata that may
// follow it (chunks such as LIST, ID3, ANNO, COMT, or a conference recording's notes
// trailer), for repair and for appending. Internal.

#include "audioTranslate/sndxioApi.h"

#include <cstdint>

/// What a WAV, AIFF/AIFC or AU file holds after its header. "Chunks" below is any
/// metadata after the data: chunks, or the notes trailer of a conference recording.
struct DataExtent {
    int64_t declaredBytes; // data bytes the header declares; -1 when it does not say (AU)
    int64_t chunksAt;      // offset of metadata chunks after the declared data; -1 when none
    int64_t audioEnd;      // offset where the audio on disk ends: the declared end when
                           // only chunks or a pad byte follow it, else the end of the file
};

/// True when `tag` and `size` read where a chunk may start look like a chunk header:
/// four printable characters and a body that fits in the `room` bytes after the header.
/// Audio the header has not caught up with rarely does.
bool chunkHeaderPlausible(const char tag[4], uint32_t size, int64_t room);

/// Measures the file of an object whose header has just been read. The stream position
/// is left undefined (lastIo cleared). Returns 0, 6 on a stream error, or 9 for a type
/// without a data length field.
int measureDataExtent(AudioObject* object, DataExtent* extent);

/// For a WAV, AIFF or AU file just opened for update: sets sampleCount to the whole
/// frames on disk (a header behind its data, as a crash mid-take leaves it, loses
/// nothing), and holds the chunks found after the data in memory (object->trailer) so
/// that new samples can go where they stand. The file is not changed here. Returns 0,
/// 6 on a stream error, 3 when memory fails, 45 when the chunks are too large to hold,
/// or 9 for an AIFF whose trailing chunks carry what the header needs (COMM, or one of
/// MARK and INST), which the file cannot lose while it is being written.
int holdTrailingChunks(AudioObject* object);

/// Before the first write: cuts the held chunks off the file and rewrites the header
/// for the data alone, so that a crash mid-take leaves a readable file whose every
/// sample is kept (only the trailing metadata is then lost). Returns 0 or 6.
int detachTrailingChunks(AudioObject* object);

/// At the final close: writes the held chunks back after the data (with the pad byte an
/// odd data chunk needs); the finish step then counts them in the outer size. Returns 0
/// or 6. Does nothing when no chunk is held or they are still in place.
int restoreTrailingChunks(AudioObject* object);

/// Bytes after the data chunk that the outer RIFF/FORM chunk must cover: the held
/// chunks and pad while they are on disk, else 0.
int64_t trailingBytesOnDisk(const AudioObject* object);
