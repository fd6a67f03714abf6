#pragma once
// What the lower layers (recording object, exports, notes files) may ask of the person
// at the screen. The application's view port implements it once; the command-line tool
// and the tests implement it with plain streams or scripted answers.
//
// Every call is made on the main thread, from the operation that needs it, and blocks
// until the user has answered. No worker thread (recording, playback, user-interface
// tick) ever calls it: they post their news to the main thread instead.

#include <string>

/// Titles the lower layers use, exactly as the user sees them.
inline constexpr const char* kPromptErrorTitle = "Tessark Transcriber error";
inline constexpr const char* kPromptTaskErrorTitle = "Tessark Transcriber Error";
inline constexpr const char* kPromptWarningTitle = "Tessark Transcriber Warning";
inline constexpr const char* kPromptConfirmationTitle = "Tessark Transcriber Confirmation";

class UserPrompts {
public:
    virtual ~UserPrompts() = default;
    /// A message box with the error icon; `title` and `text` exactly as shown.
    virtual void showMessage(const std::string& title, const std::string& text) = 0;
    /// A Yes/No question; true for Yes. No must leave everything as it was.
    virtual bool askYesNo(const std::string& title, const std::string& text) = 0;
};
