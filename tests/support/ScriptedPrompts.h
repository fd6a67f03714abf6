#pragma once
// UserPrompts for tests: records every message and question as "TITLE | TEXT" in the
// order made and answers questions from a script (then with `otherwise`).

#include "platform/userPrompts.h"

#include <deque>
#include <string>
#include <vector>

class ScriptedPrompts : public UserPrompts {
public:
    void showMessage(const std::string& title, const std::string& text) override
    {
        messages.push_back(title + " | " + text);
    }
    bool askYesNo(const std::string& title, const std::string& text) override
    {
        questions.push_back(title + " | " + text);
        if (answers.empty()) return otherwise;
        const bool answer = answers.front();
        answers.pop_front();
        return answer;
    }

    std::deque<bool> answers; // the next questions' answers, Yes = true
    bool otherwise = false;   // the answer once the script has run out
    std::vector<std::string> messages;
    std::vector<std::string> questions;
};
