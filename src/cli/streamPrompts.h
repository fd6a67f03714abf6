#pragma once
// The prompts of the lower layers on the command line: each message box becomes a
// line "tessark: TEXT" on the error stream, and a question, which nobody is there to
// answer, takes No (the answer that leaves everything as it was).

#include "platform/userPrompts.h"

#include <ostream>
#include <string>

class StreamPrompts : public UserPrompts {
public:
    /// `err` outlives the object.
    explicit StreamPrompts(std::ostream& err) : err(err) {}
    void showMessage(const std::string&, const std::string& text) override
    {
        err << "tessark: " << text << '\n';
        shown = true;
    }
    bool askYesNo(const std::string&, const std::string&) override { return false; }
    /// A message was shown.
    bool Shown() const { return shown; }

private:
    std::ostream& err;
    bool shown = false;
};
