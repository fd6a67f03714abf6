// The FFT module's checks and scaling, the same over either backend.

#include "hfft/hfft.h"

#include "audioTranslate/audioErrors.h"
#include "hfft/hfftBackend.h"

#include <new>

// The scale is computed once, so the inverse multiplies each sample instead of dividing.
struct HfftState {
    int size = 0;
    float scale = 0.0f; // 1 / size
    HfftBackend* backend = nullptr;
};

int hfftNew(int size, HfftState** state)
{
    if (!state) return QV_NULL_POINTER;
    *state = nullptr;
    // The state pointer is already null here, so each failure below leaves it null. A power of two
    // has one bit set, so size & (size - 1) is zero: 1024 & 1023 is 0, while 768 & 767 is 512.
    if (size < 2 || size > (1 << 20) || (size & (size - 1)) != 0) return QV_OUT_OF_RANGE;
    auto* s = new (std::nothrow) HfftState;
    if (!s) return QV_OUT_OF_MEMORY;
    s->size = size;
    s->scale = 1.0f / static_cast<float>(size);
    s->backend = hfftBackendNew(size);
    // Only the backend's allocation can fail here, and the half-built state is deleted.
    if (!s->backend) {
        delete s;
        return QV_OUT_OF_MEMORY;
    }
    *state = s;
    return QV_SUCCESS;
}

void hfftFree(HfftState* state)
{
    if (!state) return;
    hfftBackendFree(state->backend);
    delete state;
}

int hfftSize(const HfftState* state) { return state ? state->size : 0; }

int hfftForward(HfftState* state, const float* time, HfftComplex* spectrum)
{
    if (!state || !time || !spectrum) return QV_NULL_POINTER;
    hfftBackendForward(state->backend, time, spectrum);
    return QV_SUCCESS;
}

int hfftInverse(HfftState* state, const HfftComplex* spectrum, float* time)
{
    if (!state || !spectrum || !time) return QV_NULL_POINTER;
    hfftBackendInverse(state->backend, spectrum, time);
    const float scale = state->scale;
    // The backend is unscaled, so a round trip would give size times the input; for size 4 each
    // sample is multiplied by 0.25.
    for (int i = 0; i < state->size; ++i) time[i] *= scale;
    return QV_SUCCESS;
}
