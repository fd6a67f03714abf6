#pragma once
// Text forms of a moment in a recording, the time parser, and the path helpers that
// every part of the program shares. Free functions without state; paths use "/".

#include <cstdint>
#include <string>

/// "h:mm:ss.t" (hours unpadded, tenths truncated): 3725.56 gives "1:02:05.5".
/// Negative or non-finite seconds read as 0.
std::string timeTextTenths(double seconds);

/// "h:mm:ss" rounded to the nearest second, or " " when `seconds` is negative,
/// not finite, or above 86400.
std::string timeTextWhole(double seconds);

/// "h:mm:ss" without rounding, followed by ".mmm" when the millisecond part is not 0:
/// 61.25 gives "0:01:01.250", 5 gives "0:00:05". Negative or non-finite read as 0.
std::string timeTextMillis(double seconds);

/// Seconds as whole milliseconds, truncated (0.3 s is 300 ms although 0.3 is held as
/// 0.29999...); negative or non-finite gives 0, too large gives 0xFFFFFFFF.
uint32_t millisecondsOf(double seconds);

/// Reads "h:m:s" (whole hours and minutes, seconds with a fraction; leading blanks
/// allowed, text after the seconds ignored) into seconds. Minutes and seconds are not
/// range-checked ("0:75:0" gives 4500). Returns -1 unless three values were read or
/// when the result is not finite; callers treat any negative result as invalid.
double parseTimeText(const std::string& text);

/// The part after the last "/", the whole path when there is none.
std::string fileNameOfPath(const std::string& path);

/// The path up to and including its last "/"; a path ending in "/" or without one
/// is returned whole.
std::string directoryOfPath(const std::string& path);

/// The extension with its dot (".wav"): the last dot that no "/" follows. Empty
/// when there is none.
std::string extensionOfPath(const std::string& path);

/// `path` cut at its extension's dot (when it has one) with `newExtension` (given
/// with its dot) appended.
std::string replaceExtension(const std::string& path, const std::string& newExtension);

/// The file of channel pair `pair` of a recording array: "(2p-1-2p)" inserted before
/// the extension's dot. Pair 0, or a path without an extension, is returned unchanged.
std::string channelPairPath(const std::string& path, int pair);

/// The file's modification date as "Mmm dd, yyyy" (English month abbreviations,
/// local time), or empty when the file cannot be examined.
std::string fileDateText(const std::string& path);
