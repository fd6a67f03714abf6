#include "utils/timePositions.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <sys/stat.h>

namespace {

struct TimeParts {
    long long hours;
    int minutes;
    double seconds; // below 60, with its fraction
};

// Truncating a decimal fraction held in binary (0.3 s is 0.29999...) must not lose a
// whole tenth or millisecond, so the truncated unit gets this much slack.
constexpr double kFractionSlack = 1e-6;

// Truncated count of `unitsPerSecond` in the fraction `f` (below 1) of a second.
int fractionUnits(double f, int unitsPerSecond)
{
    int units = static_cast<int>(f * unitsPerSecond + kFractionSlack);
    return units < unitsPerSecond ? units : unitsPerSecond - 1;
}

// Far beyond any recording, small enough that every conversion below stays defined.
constexpr double kLargestTime = 1e12;

double sanitizeTime(double t)
{
    if (!std::isfinite(t) || t < 0) return 0;
    return t > kLargestTime ? kLargestTime : t;
}

TimeParts splitTime(double t)
{
    TimeParts parts{0, 0, 0};
    double r = t;
    if (t >= 3600) {
        parts.hours = static_cast<long long>(t / 3600);
        r = std::fmod(t, 3600);
    }
    parts.seconds = r;
    if (r >= 60) {
        parts.minutes = static_cast<int>(r / 60);
        parts.seconds = std::fmod(r, 60);
    }
    return parts;
}

// The two-digit rule pads minutes and seconds below 10 with one zero; both are below 60.
std::string formatHms(const TimeParts& parts)
{
    char text[48];
    std::snprintf(text, sizeof text, "%lld:%02d:%02d", parts.hours, parts.minutes,
                  static_cast<int>(parts.seconds));
    return text;
}

// Start of a number field as the C scanner takes it: blanks skipped and one leading "+"
// dropped (from_chars reads a "-" itself). npos for "+-".
size_t numberStart(const std::string& text, size_t pos)
{
    while (pos < text.size() && std::isspace(static_cast<unsigned char>(text[pos]))) ++pos;
    if (pos < text.size() && text[pos] == '+') {
        ++pos;
        if (pos < text.size() && text[pos] == '-') return std::string::npos;
    }
    return pos;
}

// Reads one number field at `pos` and moves past it. False when absent or out of range.
template <typename T, typename... Format>
bool readNumber(const std::string& text, size_t& pos, T& value, Format... format)
{
    size_t start = numberStart(text, pos);
    if (start == std::string::npos) return false;
    auto [end, ec] = std::from_chars(text.data() + start, text.data() + text.size(), value, format...);
    if (ec != std::errc()) return false;
    pos = static_cast<size_t>(end - text.data());
    return true;
}

// Position of the extension's dot: the last dot with no "/" after it, or npos.
size_t extensionDot(const std::string& path)
{
    size_t pos = path.find_last_of("./");
    if (pos == std::string::npos || path[pos] == '/') return std::string::npos;
    return pos;
}

} // namespace

std::string timeTextTenths(double seconds)
{
    TimeParts parts = splitTime(sanitizeTime(seconds));
    int whole = static_cast<int>(parts.seconds);
    return formatHms(parts) + "." + std::to_string(fractionUnits(parts.seconds - whole, 10));
}

std::string timeTextWhole(double seconds)
{
    if (!std::isfinite(seconds) || seconds < 0 || seconds > 86400) return " ";
    return formatHms(splitTime(seconds + 0.5));
}

std::string timeTextMillis(double seconds)
{
    double t = sanitizeTime(seconds);
    std::string text = formatHms(splitTime(t));
    int ms = fractionUnits(t - std::trunc(t), 1000);
    if (ms > 0) {
        char part[16]; // ".999"; room for any int keeps -Wformat-truncation quiet at -O0
        std::snprintf(part, sizeof part, ".%03d", ms);
        text += part;
    }
    return text;
}

uint32_t millisecondsOf(double seconds)
{
    if (!std::isfinite(seconds) || seconds <= 0) return 0;
    double ms = seconds * 1000 + kFractionSlack;
    return ms >= 4294967295.0 ? UINT32_MAX : static_cast<uint32_t>(ms);
}

double parseTimeText(const std::string& text)
{
    size_t pos = 0;
    int hours = 0, minutes = 0;
    double secs = 0;
    if (!readNumber(text, pos, hours) || pos >= text.size() || text[pos++] != ':') return -1;
    if (!readNumber(text, pos, minutes) || pos >= text.size() || text[pos++] != ':') return -1;
    if (!readNumber(text, pos, secs, std::chars_format::general)) return -1;
    double result = static_cast<double>(hours) * 3600 + static_cast<double>(minutes) * 60 + secs;
    // "nan" and "inf" read as numbers; they would pass every later range test.
    return std::isfinite(result) ? result : -1;
}

std::string fileNameOfPath(const std::string& path)
{
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string directoryOfPath(const std::string& path)
{
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(0, slash + 1);
}

std::string extensionOfPath(const std::string& path)
{
    size_t dot = extensionDot(path);
    return dot == std::string::npos ? std::string() : path.substr(dot);
}

std::string replaceExtension(const std::string& path, const std::string& newExtension)
{
    size_t dot = extensionDot(path);
    return (dot == std::string::npos ? path : path.substr(0, dot)) + newExtension;
}

std::string channelPairPath(const std::string& path, int pair)
{
    size_t dot = extensionDot(path);
    if (pair == 0 || dot == std::string::npos) return path;
    long long first = 2LL * pair - 1;
    return path.substr(0, dot) + "(" + std::to_string(first) + "-" + std::to_string(first + 1) + ")" +
           path.substr(dot);
}

std::string fileDateText(const std::string& path)
{
    static const char* const months[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                           "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return {};
    struct tm local;
    if (!localtime_r(&st.st_mtime, &local)) return {};
    char text[32];
    std::snprintf(text, sizeof text, "%s %02d, %04d", months[local.tm_mon], local.tm_mday,
                  local.tm_year + 1900);
    return text;
}
