#include "Tests/TestRunWatch.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include <gtest/gtest.h>

namespace
{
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
        m_LimitSeconds = limit != nullptr ? std::atoi(limit) : 0;
        if (m_LimitSeconds > 0)
            std::thread([this] { Watch(); }).detach();
    }

    void OnTestStart(const testing::TestInfo& test) override
    {
        m_StartedNanoseconds.store(NowNanoseconds(), std::memory_order_relaxed);
        m_Current.store(&test, std::memory_order_release);
    }

    void OnTestEnd(const testing::TestInfo&) override { m_Current.store(nullptr, std::memory_order_release); }

private:
    static int64_t NowNanoseconds()
    {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }

    [[noreturn]] void Watch()
    {
        const int64_t limit = int64_t(m_LimitSeconds) * 1000000000;
        for (;;)
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(250));
            const testing::TestInfo* test = m_Current.load(std::memory_order_acquire);
            if (test == nullptr || NowNanoseconds() - m_StartedNanoseconds.load(std::memory_order_relaxed) < limit)
                continue;
            if (test != m_Current.load(std::memory_order_acquire))
                continue;
            std::fprintf(stderr, "\n%s.%s ran longer than %d s (QUELT_TEST_TIMEOUT): the run stops here\n",
                test->test_suite_name(), test->name(), m_LimitSeconds);
            std::fflush(stdout);
            std::fflush(stderr);
            std::abort();
        }
    }

    int m_LimitSeconds = 0;
    std::atomic<const testing::TestInfo*> m_Current{nullptr};
    std::atomic<int64_t> m_StartedNanoseconds{0};
};
}

testing::TestEventListener* CreateTestRunWatch()
{
    return new TestRunWatch();
}
