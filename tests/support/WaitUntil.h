#pragma once
// Waiting in real time for another thread, bounded: a condition that never comes must
// fail the test, not hang it.

#include <chrono>
#include <thread>

/// Polls `done` every millisecond until it holds or `limit` has passed; returns whether
/// it holds.
template <class Done>
bool waitUntil(Done done, std::chrono::milliseconds limit = std::chrono::seconds(10))
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline) return done();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}
