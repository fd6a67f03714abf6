#pragma once
// The tenths time form the application shows positions in ("1:02:05.5").

#include <string>

/// Hours (not padded, may pass 24), minutes and seconds (two digits) and tenths of
/// `seconds`, every part truncated. Negative times read as 0.
std::string formatTenths(double seconds);
