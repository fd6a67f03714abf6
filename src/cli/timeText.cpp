#include "cli/timeText.h"

#include <cmath>
#include <cstdio>

std::string formatTenths(double seconds)
{
    const double t = seconds > 0 ? seconds : 0.0;
    const long long hours = t >= 3600 ? static_cast<long long>(t / 3600) : 0;
    const double r = t >= 3600 ? std::fmod(t, 3600) : t;
    const int minutes = r >= 60 ? static_cast<int>(r / 60) : 0;
    const double s = r >= 60 ? std::fmod(r, 60) : r;
    const int whole = static_cast<int>(s);
    const int tenths = static_cast<int>((s - whole) * 10);
    // Two digits for minutes and seconds: the same text as the four formats of the
    // two-digit rule.
    char text[48];
    std::snprintf(text, sizeof text, "%lld:%02d:%02d.%d", hours, minutes, whole, tenths);
    return text;
}
