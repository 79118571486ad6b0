// The thread state the engine's internal calls run in. They are written for the runtime's managed
// state: they hold managed objects through plain pointers and allocate through runtime functions
// that do not switch state themselves, so a call that ran GC-safe and started a collection there
// ended the process inside the collector.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Mono/ManagedRuntimeApi.h"
#include "Runtime/Mono/ScriptingClasses.h"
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
