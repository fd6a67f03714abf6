#pragma once
// Real-input FFT of power-of-two size. A state is created for one size and holds
// the twiddle tables and the working buffer; the transforms then allocate nothing
// and take no lock, so they may run on an audio thread. One state serves one
// thread at a time.
//
// Packing: a transform of `size` real samples has size / 2 + 1 complex bins, bin k
// at k x rate / size Hz; bins 0 and size / 2 have no imaginary part.

struct HfftComplex {
    float re;
    float im;
};

struct HfftState;

/// Creates the state of a transform of `size` points: a power of two, 2 to 2^20.
/// Returns 0, 15 for another size, 2 when memory is exhausted.
int hfftNew(int size, HfftState** state);
/// Releases a state; null is accepted.
void hfftFree(HfftState* state);
/// The size the state was made for (0 for null).
int hfftSize(const HfftState* state);

/// `time` (size samples) to `spectrum` (size / 2 + 1 bins), unscaled: a cosine of
/// amplitude A on bin k gives a magnitude of A x size / 2 there. Returns 0 or 14.
int hfftForward(HfftState* state, const float* time, HfftComplex* spectrum);
/// `spectrum` (size / 2 + 1 bins) back to `time` (size samples), scaled by 1 / size
/// so that hfftInverse(hfftForward(x)) returns x. Returns 0 or 14.
int hfftInverse(HfftState* state, const HfftComplex* spectrum, float* time);
