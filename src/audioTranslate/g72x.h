#pragma once
// ADPCM decoders of ITU-T G.726 (formerly G.721 at 32 kbit/s and G.723 at 24 and
// 40 kbit/s), for AU files of encodings 23, 25 and 26. Each decoder takes one code
// word and returns one 16-bit linear sample; the state carries the adaptive
// predictor and quantizer between calls. No allocation.

#include <cstdint>

struct G72xState {
    int32_t yl;   // locked (slow) quantizer scale factor
    int16_t yu;   // unlocked (fast) quantizer scale factor
    int16_t dms;  // short-term average of F[I]
    int16_t dml;  // long-term average of F[I]
    int16_t ap;   // linear weighting coefficient of yl and yu
    int16_t a[2]; // pole predictor coefficients
    int16_t b[6]; // zero predictor coefficients
    int16_t pk[2];  // signs of previous partially reconstructed signals
    int16_t dq[6];  // previous quantized differences, in floating format
    int16_t sr[2];  // previous reconstructed signals, in floating format
    int8_t td;      // tone detect
};

void g72xInitState(G72xState* state);
/// 4-bit code words (G.721, 32 kbit/s).
int16_t g721Decode(int code, G72xState* state);
/// 3-bit code words (G.723, 24 kbit/s).
int16_t g723_24Decode(int code, G72xState* state);
/// 5-bit code words (G.723, 40 kbit/s).
int16_t g723_40Decode(int code, G72xState* state);
