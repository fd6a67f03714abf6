#include "openSoundFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzOpenSoundFile(data, size, -1);
    fuzzOpenSoundFile(data, size, 2); // the reader itself, past the magic check
    return 0;
}
