/*
 * Builds the transport's status and remaining-time strings from plain values. The status line
 * tests the fields of TransportStatus in a fixed order and returns the first text that applies,
 * and two fixed texts serve the one-second timer's low-level warning.
 */
#include "app/transportTexts.h"

#include <cstdio>

std::string remainingTimeText(int64_t seconds)
{
    if (seconds < 0)
        seconds = 0;
    // Whole hours, then the minutes left over: 3,725 s gives 1 hour and 125 / 60 = 2 minutes, "1
    // hour 2 mins. max."; anything under a minute shows as "0 hours 0 mins. max.".
    const long long hours = seconds / 3600;
    const long long minutes = (seconds % 3600) / 60;
    char text[96];
    std::snprintf(text, sizeof text, "%lld %s %lld %s max.", hours, hours == 1 ? "hour" : "hours",
                  minutes, minutes == 1 ? "minute" : "mins.");
    return text;
}

std::string statusLineText(const TransportStatus& status)
{
    if (!status.fileLoaded)
        return "NO FILE LOADED";
    if (status.recording && status.lowLevelWarning)
        return "          RECORDING         Check Low Level!";
    if (status.recording)
        return "          RECORDING         " + remainingTimeText(status.remainingSeconds);
    if (status.playing)
        return "          PLAYING          ";
    if (status.readyToRecord)
        return "   READY TO RECORD    " + remainingTimeText(status.remainingSeconds);
    if (status.endOfFile)
        return "    End Of File      ";
    return "      READY          ";
}

std::string lowLevelRaisedText()
{
    return "         RECORDING         Check Low Level!";
}

std::string lowLevelWithdrawnText(int64_t remainingSeconds)
{
    return "          RECORDING          " + remainingTimeText(remainingSeconds);
}
