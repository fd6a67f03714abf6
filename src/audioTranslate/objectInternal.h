#pragma once
// Helpers shared by the stream layer's files. Internal to the audio library.

#include "audioTranslate/sndxioApi.h"

/// Replaces the object's owned type name. False when memory is exhausted.
bool setFileTypeName(AudioObject* object, const char* name);

/// True for the kinds seek, tell and copy accept (memory and file kinds 0..4).
bool isStreamKind(const AudioObject* object);
/// True for the kinds that can be written (0..3).
bool isWritableKind(const AudioObject* object);

/// Calls the finish operation of a file being written and flushes it. 0 or an error.
int finishWrittenFile(AudioObject* object);

/// Opens an existing file for update (see AudioObjectOpenAppend). With `lengthsOnly`
/// the caller only rewrites length fields (repair), which uncompressed AIFC allows too.
AudioObject* openForUpdate(const char* path, bool lengthsOnly);
