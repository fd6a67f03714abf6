/*
 * Keeps one process-wide log file behind a mutex, with an atomic flag that mirrors whether it is
 * open. Open and close change the file and the flag together under the lock, and diagLog formats
 * and flushes under the same lock, so lines from different threads never interleave.
 */
#include "utils/diagLog.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <mutex>

namespace {
std::mutex logMutex;
std::FILE* logFile = nullptr;
std::atomic<bool> logOn{false};
} // namespace

bool diagLogOpen(const char* path)
{
    std::lock_guard lock(logMutex);
    if (logFile) std::fclose(logFile);
    logFile = path ? std::fopen(path, "a") : nullptr;
    logOn.store(logFile != nullptr, std::memory_order_release);
    return logFile != nullptr;
}

void diagLogClose()
{
    std::lock_guard lock(logMutex);
    logOn.store(false, std::memory_order_release);
    if (logFile) std::fclose(logFile);
    logFile = nullptr;
}

bool diagLogEnabled() { return logOn.load(std::memory_order_acquire); }

void diagLog(const char* format, ...)
{
    // Checked before taking the lock so that a disabled log costs real-time callers nothing.
    if (!diagLogEnabled()) return;
    std::lock_guard lock(logMutex);
    // The flag can be stale, since a close may run between the unlocked check and taking the lock,
    // so the file is tested again here.
    if (!logFile) return;
    va_list args;
    va_start(args, format);
    std::vfprintf(logFile, format, args);
    va_end(args);
    std::fflush(logFile);
}
