#pragma once
// G.711 u-law and a-law companding, 16-bit linear <-> 8-bit code.

#include <cstdint>

int16_t ulawToLinear(uint8_t code);
uint8_t linearToUlaw(int16_t sample);
int16_t alawToLinear(uint8_t code);
uint8_t linearToAlaw(int16_t sample);
