/*
 * Exercises the plug-in API at three points: the interface registry with its graphics function
 * table, the event ID counter, and the list of rendering callbacks. The listeners and callbacks
 * append short strings to file-level vectors, and comparing a whole vector checks who was called,
 * with what and in which order. The renderer kind, the device listeners and the callback list
 * outlive a test, so the fixtures or the tests themselves put them back. One test repeats the
 * device event path through a real shared library, whose exported functions report what its
 * listener heard.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/Core/Callbacks/CallbackRegistry.h"
#include "Runtime/Core/Plugins/DynamicLibrary.h"
#include "Runtime/Core/Plugins/PluginAPI.h"
#include "Runtime/Core/Plugins/PluginCallbacks.h"
#include "Runtime/Core/Plugins/PluginGraphicsEvents.h"
#include "Runtime/Core/Plugins/PluginInterfaceRegistry.h"
#include "Runtime/Memory/Startup/RuntimeInitializeAndCleanup.h"
#include "Tests/TestPaths.h"

namespace
{
// The registry and the graphics interface exist once the runtime initialisations have run, as
// they have in the player by the time a plug-in loads.
class PluginInterfaceTest : public testing::Test
{
protected:
    void SetUp() override { RegisterRuntimeInitializeAndCleanup::ExecuteInitializations(); }
    // Puts back 4, the value that tests expect before a device exists. Otherwise the 17 or 21
    // stored by a device event would still be there when a later test reads the renderer.
    void TearDown() override { SetPluginRendererKind(4); }

    const PluginInterfaceRegistry& Registry() const { return *GetPluginInterfaceRegistry(); }
    const PluginGraphicsInterface& Graphics() const { return *GetPluginGraphicsInterface(); }
};

// The listeners are plain function pointers without a user-data argument, so their record has to
// live at file level. No fixture clears it; a test does so before it registers a listener.
std::vector<std::string> s_DeviceEvents;

void FirstDeviceListener(int eventType)
{
    s_DeviceEvents.push_back("first " + std::to_string(eventType));
}

void SecondDeviceListener(int eventType)
{
    s_DeviceEvents.push_back("second " + std::to_string(eventType));
}
} // namespace

TEST_F(PluginInterfaceTest, TheFirstRegistrationOfAnIdentifierWinsOverBothForms)
{
    int first = 0;
    int second = 0;
    const QueltInterfaceID id = {0x1111222233334444ull, 0x5555666677778888ull};
    Registry().RegisterInterface(&id, &first);
    // Offers the same key again through the split form with another pointer. Both lookups below
    // still give `first`, so the two forms share one table and a later registration does not
    // replace an earlier one.
    Registry().RegisterInterfaceSplit(id.m_High, id.m_Low, &second);

    EXPECT_EQ(Registry().GetInterface(&id), &first);
    EXPECT_EQ(Registry().GetInterfaceSplit(id.m_High, id.m_Low), &first);
    // Both halves take part in the key.
    EXPECT_EQ(Registry().GetInterfaceSplit(id.m_High, id.m_Low + 1), nullptr);
    // Swapping the halves makes a different key, so high and low are not interchangeable.
    EXPECT_EQ(Registry().GetInterfaceSplit(id.m_Low, id.m_High), nullptr);
}

TEST_F(PluginInterfaceTest, TheGraphicsInterfaceIsRegisteredUnderItsIdentifierAndReportsRenderer4BeforeTheDevice)
{
    // Spelled out as literals, so the test fails if the registered identifier changes, even when
    // the shared constants change with it.
    const QueltInterfaceID id = {0x7CBA0A9CA4DDB544ull, 0x8C5AD4926EB17B11ull};
    EXPECT_EQ(Registry().GetInterface(&id), static_cast<const void*>(&Graphics()));
    EXPECT_EQ(Graphics().GetRenderer(), 4);
}

TEST_F(PluginInterfaceTest, OnlyTheDeviceInitialisedEventStoresTheRendererKind)
{
    s_DeviceEvents.clear();
    Graphics().RegisterDeviceEventCallback(&FirstDeviceListener);
    // Event 2 reaches the listener, but its renderer argument 17 is not stored. The same argument
    // sent with event 0 is.
    SendDeviceEventToPlugins(2, 17);
    EXPECT_EQ(Graphics().GetRenderer(), 4);
    SendDeviceEventToPlugins(0, 17);
    EXPECT_EQ(Graphics().GetRenderer(), 17);
    Graphics().UnregisterDeviceEventCallback(&FirstDeviceListener);
    EXPECT_EQ(s_DeviceEvents, (std::vector<std::string> {"first 2", "first 0"}));
}

// The list grows to first, second, first. Unregistering `first` once takes out the front entry and
// leaves second, first, which is the order the event is then heard in. Had the last entry gone
// instead, the record would read first, second.
TEST_F(PluginInterfaceTest, UnregisteringACallbackRegisteredTwiceRemovesOnlyTheFirstRegistration)
{
    CallbackArray<int>& deviceEvents = GetCallbackRegistry().gfxDeviceEvent;
    // The list is process-wide and may already hold listeners, so the final check compares with
    // this count instead of zero.
    const int countBefore = deviceEvents.GetCount();
    s_DeviceEvents.clear();
    Graphics().RegisterDeviceEventCallback(&FirstDeviceListener);
    Graphics().RegisterDeviceEventCallback(&SecondDeviceListener);
    Graphics().RegisterDeviceEventCallback(&FirstDeviceListener);
    Graphics().UnregisterDeviceEventCallback(&FirstDeviceListener);
    deviceEvents.Invoke(3);
    // Each registration needs its own unregister call; this one removes the duplicate that is
    // still listed.
    Graphics().UnregisterDeviceEventCallback(&FirstDeviceListener);
    Graphics().UnregisterDeviceEventCallback(&SecondDeviceListener);

    EXPECT_EQ(s_DeviceEvents, (std::vector<std::string> {"second 3", "first 3"}));
    EXPECT_EQ(deviceEvents.GetCount(), countBefore);
}

// Reserve adds the count to a running total and returns the new total, so the result is the last
// ID of the block, not the first. From 9: +1 gives 10, +1 gives 11, +0 repeats 11, and +5 gives 16
// for the block 12 to 16.
TEST(PluginEventIDCounter, TwoReservationsOfOneReturn10And11)
{
    PluginEventIDCounter counter;
    EXPECT_EQ(counter.Reserve(1), 10);
    EXPECT_EQ(counter.Reserve(1), 11);
    EXPECT_EQ(counter.Reserve(0), 11);
    EXPECT_EQ(counter.Reserve(5), 16);
}

TEST(PluginEventIDCounter, ConcurrentReservationsNeverShareAValue)
{
    constexpr int kThreads = 4;
    constexpr int kPerThread = 2000;
    PluginEventIDCounter counter;
    // Sized before the threads start, so each thread appends to its own inner vector and the
    // counter is the one object they all modify.
    std::vector<std::vector<int32_t>> results(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
    {
        // `t` is captured by value because the loop changes it while earlier threads are already
        // running.
        threads.emplace_back([&counter, &results, t] {
            for (int i = 0; i < kPerThread; ++i)
                results[t].push_back(counter.Reserve(1));
        });
    }
    for (std::thread& thread : threads)
        thread.join();

    std::vector<int32_t> all;
    for (const std::vector<int32_t>& values : results)
        all.insert(all.end(), values.begin(), values.end());
    // Sorting brings equal values together, which is what adjacent_find needs to detect a
    // duplicate.
    std::sort(all.begin(), all.end());
    EXPECT_EQ(std::adjacent_find(all.begin(), all.end()), all.end());
    EXPECT_EQ(all.front(), 10);
    // 9 + 4 * 2000 = 8009. With 8000 distinct values from 10 to 8009 there can be no gap either.
    EXPECT_EQ(all.back(), 9 + kThreads * kPerThread);
}

// Other callers may have advanced the shared counter, so expectations are relative to the first
// result. Reserving 3 after first + 1 returns first + 4, again the end of the block.
TEST_F(PluginInterfaceTest, TheProcessWideEventIDRangeAdvancesByTheReservedCount)
{
    const int32_t first = Graphics().ReserveEventIDRange(1);
    EXPECT_EQ(Graphics().ReserveEventIDRange(1), first + 1);
    EXPECT_EQ(Graphics().ReserveEventIDRange(3), first + 4);
}

TEST_F(PluginInterfaceTest, ALoadedPluginFindsTheGraphicsInterfaceAndHearsDeviceEvents)
{
    void* library = FindOrLoadDynamicLibrary(TestProgramPath("libQueltTestPlugin.so").c_str());
    ASSERT_NE(library, nullptr);
    auto load = reinterpret_cast<QueltPluginLoadFunction>(LoadDynamicLibrarySymbol(library, QUELT_PLUGIN_LOAD_NAME));
    auto shutdown = reinterpret_cast<void (*)()>(LoadDynamicLibrarySymbol(library, "QueltTestPluginShutdown"));
    auto lastEvent = reinterpret_cast<int (*)()>(LoadDynamicLibrarySymbol(library, "QueltTestPluginLastDeviceEvent"));
    auto eventCount = reinterpret_cast<int (*)()>(LoadDynamicLibrarySymbol(library, "QueltTestPluginDeviceEventCount"));
    auto renderer = reinterpret_cast<int (*)()>(LoadDynamicLibrarySymbol(library, "QueltTestPluginRenderer"));
    // Stops the test here if a symbol is missing, since everything below calls through these
    // pointers.
    ASSERT_TRUE(load && shutdown && lastEvent && eventCount && renderer);

    load(GetPluginInterfaceRegistry());
    // Taken after loading and compared as a difference, so events the library counted earlier do
    // not matter.
    const int countBefore = eventCount();
    SendDeviceEventToPlugins(0, 21);
    EXPECT_EQ(lastEvent(), 0);
    EXPECT_EQ(renderer(), 21);
    // Invokes the list directly, without SendDeviceEventToPlugins. The plug-in's listener sits in
    // this same list, so it counts both events.
    GetCallbackRegistry().gfxDeviceEvent.Invoke(5);
    EXPECT_EQ(lastEvent(), 5);
    EXPECT_EQ(eventCount(), countBefore + 2);

    // After it stops listening, events no longer reach it and it can be unloaded safely.
    shutdown();
    GetCallbackRegistry().gfxDeviceEvent.Invoke(6);
    EXPECT_EQ(lastEvent(), 5);
    UnloadDynamicLibrary(library);
}

namespace
{
std::vector<std::string> s_PluginCalls;

// Reads `data` as a C string, so tests must pass a terminated char array. Event 7 with "x" is
// recorded as "A7x".
void RenderingEventA(int eventId, void* data)
{
    s_PluginCalls.push_back("A" + std::to_string(eventId) + static_cast<const char*>(data));
}

void RenderingEventB(int eventId, void* data)
{
    s_PluginCalls.push_back("B" + std::to_string(eventId) + static_cast<const char*>(data));
}

// Records the query before answering, so a test can tell a plug-in that was asked from one that
// was skipped.
bool QueryAnswersTrue(int query)
{
    s_PluginCalls.push_back("true" + std::to_string(query));
    return true;
}

bool QueryAnswersFalse(int query)
{
    s_PluginCalls.push_back("false" + std::to_string(query));
    return false;
}

// Calls back at once with -1, an ID the test does not pass itself, so "A-1d" shows that the ID
// came from the issuer.
void RecordingIssuer(QueltRenderingExtEventFunction callback, void* data)
{
    s_PluginCalls.push_back("issue");
    callback(-1, data);
}

// The plug-in callback list is process-wide; each test starts and ends with it empty.
class PluginCallbacksTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ClearPluginCallbacks();
        s_PluginCalls.clear();
    }
    void TearDown() override
    {
        ClearPluginCallbacks();
        SetPluginCallbackIssueHook(nullptr);
    }
};
} // namespace

// B is added before A, so the expected order can only come from the list. The query-only entry is
// passed over without its query being called.
TEST_F(PluginCallbacksTest, RenderingEventsReachEveryPluginWithAnEventCallbackInListOrder)
{
    char data[] = "x";
    AddPluginCallbacks(nullptr, &RenderingEventB, nullptr);
    AddPluginCallbacks(nullptr, nullptr, &QueryAnswersTrue);
    AddPluginCallbacks(nullptr, &RenderingEventA, &QueryAnswersFalse);
    AddPluginCallbacks(nullptr, nullptr, nullptr);
    InvokePluginRenderingEvents(7, data);
    EXPECT_EQ(s_PluginCalls, (std::vector<std::string> {"B7x", "A7x"}));
}

TEST_F(PluginCallbacksTest, APluginWithNeitherCallbackIsNotKept)
{
    // Kept, it would count as a plug-in that did not answer true, and mode 0 would say true.
    AddPluginCallbacks(nullptr, nullptr, nullptr);
    EXPECT_FALSE(InvokePluginEventCallbacks(1, 0));
}

TEST_F(PluginCallbacksTest, IssuedRenderingEventsGoThroughTheDevicesIssuerOnlyOnceOneIsInstalled)
{
    char data[] = "d";
    AddPluginCallbacks(nullptr, &RenderingEventA, nullptr);
    AddPluginCallbacks(nullptr, nullptr, &QueryAnswersTrue);
    AddPluginCallbacks(nullptr, &RenderingEventB, nullptr);
    // No issuer is installed yet, so nothing is recorded although two event callbacks are listed.
    IssuePluginRenderingEvents(data);
    EXPECT_TRUE(s_PluginCalls.empty());

    SetPluginCallbackIssueHook(&RecordingIssuer);
    IssuePluginRenderingEvents(data);
    EXPECT_EQ(s_PluginCalls, (std::vector<std::string> {"issue", "A-1d", "issue", "B-1d"}));
}

// Mode 0 is true when the list is not empty and nobody answered true, mode 1 when at least one
// did, and mode 2 gives false. True and false together therefore fail mode 0.
TEST_F(PluginCallbacksTest, QueriesAskEveryPluginAndCombineTheAnswersByMode)
{
    using Query = QueltRenderingExtQueryFunction;
    struct Row
    {
        const char* name;
        std::vector<Query> queries; // null: a plug-in with only a rendering event callback
        int mode;
        bool expected;
    };
    const Row rows[] = {
        {"empty list, mode 0", {}, 0, false},
        {"empty list, mode 1", {}, 1, false},
        {"empty list, mode 2", {}, 2, false},
        {"one false, mode 0", {&QueryAnswersFalse}, 0, true},
        {"one false, mode 1", {&QueryAnswersFalse}, 1, false},
        {"one true, mode 0", {&QueryAnswersTrue}, 0, false},
        {"one true, mode 1", {&QueryAnswersTrue}, 1, true},
        {"true and false, mode 0", {&QueryAnswersTrue, &QueryAnswersFalse}, 0, false},
        {"false and true, mode 1", {&QueryAnswersFalse, &QueryAnswersTrue}, 1, true},
        {"true, mode 2", {&QueryAnswersTrue}, 2, false},
        {"only an event callback, mode 0", {nullptr}, 0, true},
        {"only an event callback, mode 1", {nullptr}, 1, false},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        ClearPluginCallbacks();
        s_PluginCalls.clear();
        // Every query is expected in list order, even after one has answered true: {true, false}
        // must record "true9", "false9". Stopping early would break this.
        std::vector<std::string> expectedCalls;
        for (Query query : row.queries)
        {
            // A null query gets an event callback instead, because an entry with neither would be
            // dropped and the mode 0 row would see an empty list.
            AddPluginCallbacks(nullptr, query == nullptr ? &RenderingEventA : nullptr, query);
            if (query != nullptr)
                expectedCalls.push_back(query == &QueryAnswersTrue ? "true9" : "false9");
        }
        EXPECT_EQ(InvokePluginEventCallbacks(9, row.mode), row.expected);
        EXPECT_EQ(s_PluginCalls, expectedCalls);
    }
}
