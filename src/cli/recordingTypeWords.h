#pragma once
// The words the command line names the recording types by ("dictation", "8-channel").

#include <map>
#include <string>

/// Word to recording type index, lower case.
const std::map<std::string, int>& recordingTypeWords();
