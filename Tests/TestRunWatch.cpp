#include "Tests/TestRunWatch.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include <gtest/gtest.h>

namespace
{
// What the listener and its watching thread share. It is never freed: the detached thread may
// still poll it while the framework destroys its listeners at the end of a run.
struct WatchState
{
    int limitSeconds = 0;
    std::atomic<const testing::TestInfo*> current{nullptr};
    std::atomic<int64_t> startedNanoseconds{0};
};

int64_t NowNanoseconds()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

[[noreturn]] void Watch(const WatchState* state)
{
    const int64_t limit = int64_t(state->limitSeconds) * 1000000000;
    for (;;)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
        const testing::TestInfo* test = state->current.load(std::memory_order_acquire);
        if (test == nullptr || NowNanoseconds() - state->startedNanoseconds.load(std::memory_order_relaxed) < limit)
            continue;
        if (test != state->current.load(std::memory_order_acquire))
            continue;
        std::fprintf(stderr, "\n%s.%s ran longer than %d s (QUELT_TEST_TIMEOUT): the run stops here\n",
            test->test_suite_name(), test->name(), state->limitSeconds);
        std::fflush(stdout);
        std::fflush(stderr);
        std::abort();
    }
}

// The watch keeps no lock, condition or joinable thread: a death test's forked child inherits the
// listener without its thread and exits through the static destructors, which must not wait for
// one. The watching thread is detached and polls.
class TestRunWatch : public testing::EmptyTestEventListener
{
public:
    void OnTestProgramStart(const testing::UnitTest&) override
    {
        unsetenv("GTEST_TOTAL_SHARDS");
        unsetenv("GTEST_SHARD_INDEX");
        const char* limit = std::getenv("QUELT_TEST_TIMEOUT");
        m_State->limitSeconds = limit != nullptr ? std::atoi(limit) : 0;
        if (m_State->limitSeconds > 0)
            std::thread(Watch, m_State).detach();
    }

    void OnTestStart(const testing::TestInfo& test) override
    {
        m_State->startedNanoseconds.store(NowNanoseconds(), std::memory_order_relaxed);
        m_State->current.store(&test, std::memory_order_release);
    }

    void OnTestEnd(const testing::TestInfo&) override { m_State->current.store(nullptr, std::memory_order_release); }

    void OnTestProgramEnd(const testing::UnitTest&) override
    {
        m_State->current.store(nullptr, std::memory_order_release);
    }

private:
    WatchState* m_State = s_State;
    static inline WatchState* s_State = new WatchState();
};
}

testing::TestEventListener* CreateTestRunWatch()
{
    return new TestRunWatch();
}
