#pragma once
// The prompts of a command that runs with no one to answer them.

#include "platform/userPrompts.h"

#include <string>

/// Keeps the first message shown, to be reported as the command's failure, and answers
/// every question No, which leaves everything as it was.
class UnattendedPrompts : public UserPrompts {
public:
    void showMessage(const std::string&, const std::string& text) override
    {
        if (firstMessage.empty()) firstMessage = text;
    }
    bool askYesNo(const std::string&, const std::string&) override { return false; }

    std::string firstMessage;
};
