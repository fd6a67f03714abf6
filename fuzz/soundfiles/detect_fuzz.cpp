/*
 * Opens arbitrary bytes as a sound file by type detection alone.
 */
#include "openSoundFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzOpenSoundFile(data, size, -1);
    return 0;
}
