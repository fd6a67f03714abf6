#pragma once
// The "auto" entry: decides the type of a file opened for reading. Internal.

#include "audioTranslate/sndxioApi.h"

/// Inspects the first bytes, selects the entry (object->ops, fileType,
/// fileTypeName) and runs its header reader.
int detectReadHeader(AudioObject* object);
