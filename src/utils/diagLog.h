#pragma once
// The diagnostic log: plain text lines, no levels, written only when enabled
// (the tools enable it with --log FILE). Safe to call from any thread; each call
// writes its line whole.

/// Starts writing the log to `path` (appending). Returns false when the file
/// cannot be opened; the log then stays disabled.
bool diagLogOpen(const char* path);

/// Stops logging and closes the file.
void diagLogClose();

/// True while a log file is open.
bool diagLogEnabled();

/// printf-style line; does nothing when the log is disabled. The text is written
/// as given: callers include their own "\n".
void diagLog(const char* format, ...) __attribute__((format(printf, 1, 2)));
