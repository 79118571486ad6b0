#include "Tests/TestRunWatch.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <sched.h>
#include <signal.h>
#include <thread>
#include <unistd.h>

#include <gtest/gtest.h>

int ScaleTestTimeLimit(int baseSeconds, int allowedProcessors, double loadAverage, int onlineProcessors)
{
    if (baseSeconds <= 0)
        return baseSeconds;
    double factor = 1.0;
    if (allowedProcessors >= 1 && allowedProcessors < kTestTimeLimitProcessors)
        factor *= double(kTestTimeLimitProcessors) / allowedProcessors;
    if (onlineProcessors >= 1 && std::isfinite(loadAverage) && loadAverage > onlineProcessors)
        factor *= loadAverage / onlineProcessors;
    const double seconds = std::ceil(baseSeconds * factor);
    return seconds < double(INT32_MAX) ? int(seconds) : INT32_MAX;
}

int CurrentTestTimeLimit(int baseSeconds)
{
    cpu_set_t set;
    CPU_ZERO(&set);
    const int allowed = sched_getaffinity(0, sizeof(set), &set) == 0 ? CPU_COUNT(&set) : 0;
    double load = 0.0;
    if (getloadavg(&load, 1) != 1)
        load = 0.0;
    return ScaleTestTimeLimit(baseSeconds, allowed, load, int(sysconf(_SC_NPROCESSORS_ONLN)));
}

namespace
{
// The children of `pid` listed by each of its threads, appended to `pids` after `count`.
size_t AppendChildren(pid_t pid, pid_t* pids, size_t count, size_t capacity)
{
    char path[64];
    std::snprintf(path, sizeof(path), "/proc/%d/task", int(pid));
    DIR* tasks = opendir(path);
    if (tasks == nullptr)
        return count;
    while (const dirent* task = readdir(tasks))
    {
        if (task->d_name[0] < '0' || task->d_name[0] > '9')
            continue;
        char childrenPath[sizeof(path) + sizeof(task->d_name) + 16];
        std::snprintf(childrenPath, sizeof(childrenPath), "/proc/%d/task/%s/children", int(pid), task->d_name);
        FILE* file = std::fopen(childrenPath, "r");
        if (file == nullptr)
            continue;
        for (int child; count < capacity && std::fscanf(file, "%d", &child) == 1;)
            pids[count++] = pid_t(child);
        std::fclose(file);
    }
    closedir(tasks);
    return count;
}
}

size_t StopDescendantProcesses(pid_t root, pid_t* pids, size_t capacity)
{
    // Breadth first: each listed process is stopped, then its children are listed after it.
    size_t count = AppendChildren(root, pids, 0, capacity);
    for (size_t next = 0; next < count; ++next)
    {
        kill(pids[next], SIGSTOP);
        count = AppendChildren(pids[next], pids, count, capacity);
    }
    return count;
}

void StopOverrunningRun(const char* suite, const char* name, int limitSeconds)
{
    std::fprintf(stderr,
        "\n%s.%s ran longer than %d s (QUELT_TEST_TIMEOUT, scaled to this run's processors and load): the run stops here\n"
        "[  FAILED  ] %s.%s (stopped after %d s)\n",
        suite, name, limitSeconds, suite, name, limitSeconds);
    // Whatever the test started (a player, a shell and its program) would outlive the run and hold
    // its output open, so ctest would wait on it.
    static pid_t descendants[1024];
    const size_t count = StopDescendantProcesses(getpid(), descendants, sizeof(descendants) / sizeof(descendants[0]));
    for (size_t i = 0; i < count; ++i)
        kill(descendants[i], SIGKILL);
    std::fflush(stdout);
    std::fflush(stderr);
    std::quick_exit(1);
}

namespace
{
// What the listener and its watching thread share. It is never freed: the detached thread may
// still poll it while the framework destroys its listeners at the end of a run.
struct WatchState
{
    int baseSeconds = 0;
    std::atomic<const testing::TestInfo*> current{nullptr};
    std::atomic<int64_t> startedNanoseconds{0};
    std::atomic<int> limitSeconds{0};
};

int64_t NowNanoseconds()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

[[noreturn]] void Watch(const WatchState* state)
{
    for (;;)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
        const testing::TestInfo* test = state->current.load(std::memory_order_acquire);
        const int limitSeconds = state->limitSeconds.load(std::memory_order_relaxed);
        if (test == nullptr ||
            NowNanoseconds() - state->startedNanoseconds.load(std::memory_order_relaxed) < int64_t(limitSeconds) * 1000000000)
            continue;
        if (test != state->current.load(std::memory_order_acquire))
            continue;
        StopOverrunningRun(test->test_suite_name(), test->name(), limitSeconds);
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
        m_State->baseSeconds = limit != nullptr ? std::atoi(limit) : 0;
        if (m_State->baseSeconds > 0)
            std::thread(Watch, m_State).detach();
    }

    // The limit is set as each test starts, from the load of the minute before it.
    void OnTestStart(const testing::TestInfo& test) override
    {
        m_State->limitSeconds.store(CurrentTestTimeLimit(m_State->baseSeconds), std::memory_order_relaxed);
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
