#pragma once
// Test helper: polls a condition that another thread makes true, so that a fault fails the test
// instead of hanging it.
//
//     ASSERT_TRUE(PollUntil([&] { return worker.state.load() == 2; }));
//
// Any thread; the condition must be safe to evaluate from the polling thread.
#include <chrono>
#include <thread>

/// How long PollUntil waits by default: far beyond any honest wait, short of the test time limit.
constexpr std::chrono::milliseconds kPollUntilDefaultLimit{10000};

/// Evaluates `condition` until it holds, sleeping about a millisecond between tries; false when it
/// still does not hold after `limit`.
template<typename Condition>
bool PollUntil(Condition condition, std::chrono::milliseconds limit = kPollUntilDefaultLimit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition())
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}
