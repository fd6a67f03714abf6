/*
 * Maps the command-line words for recording types to their type constants; the map is built once,
 * on the first call, and is shared by record's --type option and the session script's new command.
 */
#include "cli/recordingTypeWords.h"

#include "prefs/recordingTypes.h"

const std::map<std::string, int>& recordingTypeWords()
{
    static const std::map<std::string, int> words{
        {"javaau", kTypeJavaAU},       {"meeting", kTypeMeeting},
        {"dictation", kTypeDictation}, {"lecture", kTypeLecture},
        {"cd", kTypeCD},               {"meeting-stereo", kTypeMeetingStereo},
        {"meeting-2-channel", kTypeMeeting2Channel}, {"conference", kTypeConference},
        {"2-channel", kType2Channel},  {"4-channel", kType4Channel},
        {"6-channel", kType6Channel},  {"8-channel", kType8Channel},
    };
    return words;
}
