#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include "Runtime/Core/Callbacks/CallbackArray.h"
#include "Runtime/Core/Callbacks/CallbackRegistry.h"
#include "Runtime/Core/Logging/Tests/LogCapture.h"

namespace
{
// Every callback appends a tag, so one vector shows which ran, in which order, with what.
std::vector<std::string> s_CallbackArrayCalls;

void TagA(int value)
{
    s_CallbackArrayCalls.push_back("A" + std::to_string(value));
}

void TagB(int value)
{
    s_CallbackArrayCalls.push_back("B" + std::to_string(value));
}

void TagC(int value)
{
    s_CallbackArrayCalls.push_back("C" + std::to_string(value));
}

void TagWithUserData(const void* userData, int value)
{
    s_CallbackArrayCalls.push_back(std::string(static_cast<const char*>(userData)) + std::to_string(value));
}

CallbackArray<int>* s_ListBeingInvoked = nullptr;

void RegistersTagCWhileInvoked(int value)
{
    s_CallbackArrayCalls.push_back("R" + std::to_string(value));
    s_ListBeingInvoked->Register(&TagC);
}

void UnregistersItselfWhileInvoked(int value)
{
    s_CallbackArrayCalls.push_back("S" + std::to_string(value));
    s_ListBeingInvoked->Unregister(&UnregistersItselfWhileInvoked);
}

void UnregistersTagAWhileInvoked(int value)
{
    s_CallbackArrayCalls.push_back("X" + std::to_string(value));
    s_ListBeingInvoked->Unregister(&TagA);
}

class CallbackArrayTest : public testing::Test
{
protected:
    void SetUp() override { s_CallbackArrayCalls.clear(); }
    void TearDown() override { s_CallbackArrayCalls.clear(); }

    std::vector<std::string> Calls() const { return s_CallbackArrayCalls; }

    CallbackArray<int> m_List;
};
} // namespace

TEST_F(CallbackArrayTest, InvokeCallsEntriesInRegistrationOrderWithUserDataFirstWhereGiven)
{
    m_List.Register(&TagA);
    m_List.Register(&TagWithUserData, "U");
    m_List.Register(&TagB);
    m_List.Invoke(7);
    EXPECT_EQ(Calls(), (std::vector<std::string> {"A7", "U7", "B7"}));
}

TEST_F(CallbackArrayTest, TheSameFunctionRegisteredTwiceIsCalledTwice)
{
    m_List.Register(&TagA);
    m_List.Register(&TagA);
    m_List.Invoke(1);
    EXPECT_EQ(Calls(), (std::vector<std::string> {"A1", "A1"}));
}

TEST_F(CallbackArrayTest, ACallbackRegisteredDuringInvokeRunsInTheSameInvocation)
{
    s_ListBeingInvoked = &m_List;
    m_List.Register(&RegistersTagCWhileInvoked);
    m_List.Invoke(3);
    s_ListBeingInvoked = nullptr;
    EXPECT_EQ(Calls(), (std::vector<std::string> {"R3", "C3"}));
}

// A module that shuts down from the quit list and unregisters itself there must not make the
// list skip the entry after it (the one that released the eye textures, in the player).
TEST_F(CallbackArrayTest, EntriesAfterOneUnregisteredDuringInvokeStillRunOnce)
{
    struct Case
    {
        const char* name;
        void (*middle)(int);
        std::vector<std::string> first;
        std::vector<std::string> second;
    };
    const Case cases[] = {
        {"itself", &UnregistersItselfWhileInvoked, {"A1", "S1", "B1", "C1"}, {"A2", "B2", "C2"}},
        {"an earlier entry", &UnregistersTagAWhileInvoked, {"A1", "X1", "B1", "C1"}, {"X2", "B2", "C2"}},
    };
    for (const Case& row : cases)
    {
        SCOPED_TRACE(row.name);
        CallbackArray<int> list;
        s_ListBeingInvoked = &list;
        list.Register(&TagA);
        list.Register(row.middle);
        list.Register(&TagB);
        list.Register(&TagC);
        s_CallbackArrayCalls.clear();
        list.Invoke(1);
        EXPECT_EQ(Calls(), row.first);
        s_CallbackArrayCalls.clear();
        list.Invoke(2);
        EXPECT_EQ(Calls(), row.second);
        s_ListBeingInvoked = nullptr;
    }
}

TEST_F(CallbackArrayTest, The66thRegistrationIsReportedAndRefusedLeavingTheListUnchanged)
{
    for (int i = 0; i < CallbackArray<int>::kMaxCallback; ++i)
        ASSERT_TRUE(m_List.Register(&TagA)) << "registration " << i + 1;

    LogCapture capture;
    EXPECT_FALSE(m_List.Register(&TagB));
    EXPECT_FALSE(m_List.Register(&TagWithUserData, "U"));
    EXPECT_EQ(capture.CountContaining("Callback registration failed. Increase kMaxCallback."), 2u);
    EXPECT_EQ(m_List.GetCount(), 65);
    m_List.Invoke(0);
    EXPECT_EQ(Calls(), std::vector<std::string>(65, "A0"));
}

TEST_F(CallbackArrayTest, UnregisterRemovesOnlyTheFirstPlainEntryOfTheFunctionAndKeepsTheOrder)
{
    using Function = CallbackArray<int>::Function;
    struct Row
    {
        const char* name;
        std::vector<Function> unregistered;
        std::vector<std::string> expected;
    };
    // Every row starts from A, U (TagWithUserData), B, A.
    const Row rows[] = {
        {"the first of two registrations goes", {&TagA}, {"U5", "B5", "A5"}},
        {"both go after two calls", {&TagA, &TagA}, {"U5", "B5"}},
        {"the last entry goes", {&TagB}, {"A5", "U5", "A5"}},
        {"an absent function changes nothing", {&TagC}, {"A5", "U5", "B5", "A5"}},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        CallbackArray<int> list;
        list.Register(&TagA);
        list.Register(&TagWithUserData, "U");
        list.Register(&TagB);
        list.Register(&TagA);
        for (Function function : row.unregistered)
            list.Unregister(function);
        s_CallbackArrayCalls.clear();
        list.Invoke(5);
        EXPECT_EQ(Calls(), row.expected);
        EXPECT_EQ(list.GetCount(), static_cast<int>(row.expected.size()));
    }
}

TEST_F(CallbackArrayTest, UnregisterWithUserDataRemovesOnlyTheEntryOfThatFunctionAndUserData)
{
    CallbackArray<int> list;
    list.Register(&TagWithUserData, "U");
    list.Register(&TagWithUserData, "V");
    list.Register(&TagA);
    // A plain entry is not an entry with null user data, and the other user data stays.
    list.Unregister(&TagWithUserData, nullptr);
    list.Unregister(&TagWithUserData, "U");
    s_CallbackArrayCalls.clear();
    list.Invoke(5);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"V5", "A5"}));
}

TEST(CallbackRegistry, ListsLieInIndexOrderWithTheLogAndDeviceEventListsAt54And60AndThePlayersListsAfter62)
{
    CallbackRegistry& registry = GetCallbackRegistry();
    const char* base = reinterpret_cast<const char*>(&registry.afterSceneActivation);
    const size_t listSize = sizeof(CallbackArray<>);
    static_assert(sizeof(CallbackArray<const LogEntry&, LogType, bool>) == sizeof(CallbackArray<>));
    static_assert(sizeof(CallbackRegistry) == 86 * sizeof(CallbackArray<>));

    EXPECT_EQ(reinterpret_cast<const char*>(&registry.unused11) - base, static_cast<ptrdiff_t>(11 * listSize));
    EXPECT_EQ(reinterpret_cast<const char*>(&registry.cullingCustom) - base, static_cast<ptrdiff_t>(41 * listSize));
    EXPECT_EQ(reinterpret_cast<const char*>(&registry.logMessage) - base, static_cast<ptrdiff_t>(54 * listSize));
    EXPECT_EQ(reinterpret_cast<const char*>(&registry.gfxDeviceEvent) - base, static_cast<ptrdiff_t>(60 * listSize));
    EXPECT_EQ(reinterpret_cast<const char*>(&registry.sceneActivation) - base, static_cast<ptrdiff_t>(62 * listSize));
    EXPECT_EQ(reinterpret_cast<const char*>(&registry.scenesMerged) - base, static_cast<ptrdiff_t>(70 * listSize));
    EXPECT_EQ(reinterpret_cast<const char*>(&registry.resolutionChanged) - base, static_cast<ptrdiff_t>(71 * listSize));
    EXPECT_EQ(reinterpret_cast<const char*>(&registry.cullingOutput) - base, static_cast<ptrdiff_t>(72 * listSize));
    EXPECT_EQ(reinterpret_cast<const char*>(&registry.visibleRendererCulling[0]) - base, static_cast<ptrdiff_t>(73 * listSize));
    EXPECT_EQ(reinterpret_cast<const char*>(&registry.lightCulling) - base, static_cast<ptrdiff_t>(85 * listSize));
    EXPECT_EQ(&GetCallbackRegistry(), &registry);
}
