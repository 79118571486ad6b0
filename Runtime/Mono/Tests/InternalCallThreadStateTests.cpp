// The thread state the engine's internal calls run in. They are written for the runtime's managed
// state: they hold managed objects through plain pointers and allocate through runtime functions
// that do not switch state themselves, so a call that ran GC-safe and started a collection there
// ended the process inside the collector.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Core/Threads/Semaphore.h"
#include "Runtime/Core/Threads/Tests/PollUntil.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Mono/ManagedRuntimeApi.h"
#include "Runtime/Mono/ManagedThreadStateScope.h"
#include "Runtime/Mono/ScriptingClasses.h"
#include "Runtime/Mono/ScriptingGCHandle.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Mono/Tests/TestManagedRuntime.h"

namespace
{
// A switch to the managed state answers null when the thread is in it already; the switch is
// undone at once. The runtime's stack mark lives in a frame the address sanitizer leaves unpadded.
__attribute__((noinline, no_sanitize("address"))) bool ThreadIsGCSafe()
{
    const ManagedRuntimeApi& api = GetManagedRuntimeApi();
    void* stackMarker = nullptr;
    void* wasSafe = api.mono_threads_enter_gc_unsafe_region(&stackMarker);
    api.mono_threads_exit_gc_unsafe_region(wasSafe, &stackMarker);
    return wasSafe != nullptr;
}

// A thread's detach runs in the managed state; the switch is left in place.
__attribute__((noinline, no_sanitize("address"))) void EnterManagedStateToDetach()
{
    void* stackMarker = nullptr;
    GetManagedRuntimeApi().mono_threads_enter_gc_unsafe_region(&stackMarker);
}

bool EnteredGCSafe()
{
    return ThreadIsGCSafe();
}

bool GCSafeAfterAWait()
{
    Thread::Sleep(0.001);
    return ThreadIsGCSafe();
}

// Each array is written through its element pointer, as the bindings fill theirs.
ScriptingArrayPtr MakeGrids(int32_t count)
{
    const ScriptingClassPtr single = GetManagedRuntimeApi().mono_get_single_class();
    ScriptingArrayPtr last = nullptr;
    for (int32_t i = 0; i < count; ++i)
    {
        const float number = float(i);
        last = NewScriptingArray2D(single, sizeof(float), 16, 16);
        std::memcpy(GetScriptingArrayElementPtr(last, 0, sizeof(float)), &number, sizeof(number));
        ScriptingArrayPtr cube = NewScriptingArray3D(single, sizeof(float), 4, 4, 4);
        std::memcpy(GetScriptingArrayElementPtr(cube, 0, sizeof(float)), &number, sizeof(number));
    }
    return last;
}

// What a script thread's internal call sleeps on, held or unposted by the test.
Mutex s_EngineLock;
Semaphore s_EngineSignal;
std::atomic<bool> s_WaiterArrived{false};
// Set as the waiter leaves the wait and read after the join: the runtime's join is not one the
// thread sanitizer sees, and without this edge the waiter's last use of the lock and semaphore
// looks unordered against their destruction at exit.
std::atomic<bool> s_WaiterLeft{false};

enum EngineWait : int32_t
{
    kWaitOnMutex = 0,
    kWaitOnSemaphore = 1,
};

bool WaitInEngine(int32_t wait)
{
    s_WaiterArrived.store(true);
    if (wait == kWaitOnMutex)
    {
        s_EngineLock.Lock();
        s_EngineLock.Unlock();
    }
    else
        s_EngineSignal.WaitForSignal();
    const bool gcSafe = ThreadIsGCSafe();
    s_WaiterLeft.store(true, std::memory_order_release);
    return gcSafe;
}

// Ends the process with a message unless disarmed in time: a collection that waits for a thread
// that never reaches a safe point would otherwise hang the runner for good.
class HangWatchdog
{
public:
    HangWatchdog(std::chrono::seconds limit, const char* what)
        : m_Thread([this, limit, what] {
              std::unique_lock<std::mutex> lock(m_Mutex);
              if (!m_Disarmed.wait_for(lock, limit, [this] { return m_Done; }))
              {
                  std::fprintf(stderr, "Hung for %lld s: %s\n", static_cast<long long>(limit.count()), what);
                  std::fflush(stderr);
                  std::_Exit(EXIT_FAILURE);
              }
          })
    {
    }
    ~HangWatchdog()
    {
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            m_Done = true;
        }
        m_Disarmed.notify_one();
        m_Thread.join();
    }
    HangWatchdog(const HangWatchdog&) = delete;
    HangWatchdog& operator=(const HangWatchdog&) = delete;

private:
    std::mutex m_Mutex;
    std::condition_variable m_Disarmed;
    bool m_Done = false;
    std::thread m_Thread;
};

class InternalCallThreadStateTest : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        if (!EnsureTestManagedRuntime())
            return;
        RegisterInternalCall("QueltTests.NativeCalls::EnteredGCSafe", reinterpret_cast<const void*>(&EnteredGCSafe));
        RegisterInternalCall("QueltTests.NativeCalls::GCSafeAfterAWait", reinterpret_cast<const void*>(&GCSafeAfterAWait));
        RegisterInternalCall("QueltTests.NativeCalls::MakeGrids", reinterpret_cast<const void*>(&MakeGrids));
        RegisterInternalCall("QueltTests.NativeCalls::WaitInEngine", reinterpret_cast<const void*>(&WaitInEngine));
    }
    void SetUp() override { ASSERT_TRUE(EnsureTestManagedRuntime()); }
};
} // namespace

TEST_F(InternalCallThreadStateTest, AScriptsInternalCallRunsOnTheMainThreadInTheManagedState)
{
    struct Case
    {
        int32_t path;
        const char* name;
    };
    const Case cases[] = {
        {0, "a plain call"},
        {1, "a call after one that raised into the script"},
        {2, "a call woken from one of the engine's waits"},
    };
    for (const Case& c : cases)
    {
        int32_t path = c.path;
        void* arguments[] = {&path};
        ScriptingObjectPtr answer = CallTestScript("Scenarios", "GCSafeInInternalCall", arguments);
        ASSERT_NE(answer, nullptr) << c.name;
        EXPECT_FALSE(*static_cast<bool*>(GetManagedRuntimeApi().mono_object_unbox(answer))) << c.name;
    }
    // The caller (this test, native code on the main thread) is left in the managed state too.
    EXPECT_FALSE(ThreadIsGCSafe());
}

// Far more than the nursery holds, so the internal call's own allocations start collections.
TEST_F(InternalCallThreadStateTest, ArraysAnInternalCallMakesMayStartCollections)
{
    constexpr int32_t kGrids = 32768;
    int32_t count = kGrids;
    void* arguments[] = {&count};
    auto* last = reinterpret_cast<ScriptingArrayPtr>(CallTestScript("Scenarios", "MakeGridsInNative", arguments));
    ASSERT_NE(last, nullptr);
    ASSERT_EQ(GetScriptingArrayRank(last), 2);
    EXPECT_EQ(GetScriptingArrayDimensionLength(last, 0), 16);
    EXPECT_EQ(GetScriptingArrayDimensionLength(last, 1), 16);
    float number = 0.0f;
    std::memcpy(&number, GetScriptingArrayElementPtr(last, 0, sizeof(float)), sizeof(number));
    EXPECT_EQ(number, float(kGrids - 1));
    ScriptingObjectPtr collected = CallTestScript("Scenarios", "GridsCollected", nullptr);
    ASSERT_NE(collected, nullptr);
    EXPECT_TRUE(*static_cast<bool*>(GetManagedRuntimeApi().mono_object_unbox(collected)));
}

// A script's own thread runs its internal calls in the managed state too. One that sleeps in an
// engine wait must not hold up a collection the main thread starts meanwhile, here while it holds
// what the sleeper waits for: under the runtime's cooperative or hybrid suspend a managed thread
// has to reach a safe point itself, which a sleeping one never does, and the two would wait for
// each other for good. The sleeper wakes in the managed state it slept from.
TEST_F(InternalCallThreadStateTest, AScriptThreadAsleepInAnEngineWaitLetsACollectionGoOnConcurrency)
{
    struct Case
    {
        EngineWait wait;
        const char* name;
    };
    const Case cases[] = {
        {kWaitOnMutex, "a mutex the main thread holds"},
        {kWaitOnSemaphore, "a semaphore the main thread posts"},
    };
    const ManagedRuntimeApi& api = GetManagedRuntimeApi();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        s_WaiterArrived.store(false);
        s_WaiterLeft.store(false);
        if (c.wait == kWaitOnMutex)
            s_EngineLock.Lock();
        int32_t wait = c.wait;
        void* arguments[] = {&wait};
        CallTestScript("Scenarios", "StartEngineWaiter", arguments);
        const bool arrived = PollUntil([] { return s_WaiterArrived.load(); });
        // Time to fall asleep in the wait; one that has not yet only makes the collection easier.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (arrived)
        {
            HangWatchdog watchdog(std::chrono::seconds(20), "a collection waited for a script thread asleep in an engine wait");
            api.mono_gc_collect(api.mono_gc_max_generation());
        }
        if (c.wait == kWaitOnMutex)
            s_EngineLock.Unlock();
        else
            s_EngineSignal.Signal();
        ASSERT_TRUE(arrived);
        ScriptingObjectPtr wokeGCSafe = CallTestScript("Scenarios", "JoinEngineWaiter", nullptr);
        ASSERT_NE(wokeGCSafe, nullptr);
        EXPECT_FALSE(*static_cast<bool*>(api.mono_object_unbox(wokeGCSafe)));
        EXPECT_TRUE(s_WaiterLeft.load(std::memory_order_acquire));
    }
}

// A thread that runs no managed code sleeps in the state it had: one the runtime never met (a job
// worker), which has no state to switch, and one it knows but keeps GC-safe between its calls (a
// loading thread), which the runtime refuses to make GC-safe a second time.
TEST_F(InternalCallThreadStateTest, AThreadRunningNoManagedCodeSleepsInAnEngineWaitAsItWasConcurrency)
{
    struct Case
    {
        bool attached;
        const char* name;
    };
    const Case cases[] = {
        {false, "a thread the runtime does not know"},
        {true, "a thread the runtime keeps GC-safe"},
    };
    const ManagedRuntimeApi& api = GetManagedRuntimeApi();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Semaphore posted;
        std::atomic<bool> waiting{false};
        bool attachedAfter = !c.attached;
        bool gcSafeAfter = false;
        std::thread sleeper([&] {
            MonoThread* thread = nullptr;
            if (c.attached)
            {
                thread = api.mono_thread_attach(api.mono_get_root_domain());
                EnterGCSafeThreadState();
            }
            waiting.store(true);
            posted.WaitForSignal();
            attachedAfter = IsCurrentThreadAttachedToScripting();
            // The runtime ends the process when a thread it does not know asks for its state.
            if (thread != nullptr)
            {
                gcSafeAfter = ThreadIsGCSafe();
                EnterManagedStateToDetach();
                api.mono_thread_detach(thread);
            }
        });
        const bool arrived = PollUntil([&] { return waiting.load(); });
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        posted.Signal();
        sleeper.join();
        ASSERT_TRUE(arrived);
        EXPECT_EQ(attachedAfter, c.attached);
        EXPECT_EQ(gcSafeAfter, c.attached);
    }
}
