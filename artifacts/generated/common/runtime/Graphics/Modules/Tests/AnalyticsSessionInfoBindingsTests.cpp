// The AnalyticsSessionInfo calls on a session record the tests set, called the way the runtime
// calls them (their registration: ModuleFamilyRegistrationTests): state and the 64-bit identifier
// come back as stored; the elapsed time grows while the session is started or resumed and stands
// still while stopped or paused; the user identifier is the preference under "quelt.cloud_userid".
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "artifacts/generated/common/runtime/Graphics/Modules/AnalyticsModule.h"
#include "artifacts/generated/common/runtime/Graphics/Modules/CloudConnectSession.h"
#include "artifacts/generated/common/runtime/Tests/FakeScriptingRuntime.h"
#include "artifacts/generated/common/runtime/Tests/RegisteredBindingLookup.h"
#include "Runtime/Core/Threads/Tests/PollUntil.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Player/Prefs/PlayerPrefs.h"

namespace
{
class AnalyticsSessionInfoBindings : public testing::Test
{
protected:
    void SetUp() override { m_Saved = GetCloudConnectSession(); }
    void TearDown() override
    {
        GetCloudConnectSession() = m_Saved;
        PlayerPrefs::DeleteKey(kCloudUserIdPreferenceKey);
    }

    template<class Function>
    Function* Binding(const char* property)
    {
        Function* binding = FindRegisteredBindingAs<Function>(
            &RegisterAnalyticsInternalCalls, std::string("QueltEngine.Analytics.AnalyticsSessionInfo::") + property);
        EXPECT_NE(binding, nullptr) << property;
        return binding;
    }

    FakeScriptingRuntime m_Runtime;
    CloudConnectSession m_Saved;
    int32_t (*m_State)() = Binding<int32_t()>("get_sessionState");
    int64_t (*m_Id)() = Binding<int64_t()>("get_sessionId");
    int64_t (*m_Elapsed)() = Binding<int64_t()>("get_sessionElapsedTime");
    ScriptingStringPtr (*m_UserId)() = Binding<ScriptingStringPtr()>("get_userId");
};

TEST_F(AnalyticsSessionInfoBindings, StateAndTheWholeSixtyFourBitIdentifierComeBackAsTheSessionHoldsThem)
{
    CloudConnectSession& session = GetCloudConnectSession();
    session.m_State = kCloudSessionPaused;
    session.m_Identifier = int64_t(0x8123456789ABCDEFull);
    EXPECT_EQ(m_State(), 2);
    EXPECT_EQ(m_Id(), int64_t(0x8123456789ABCDEFull));
    session.m_State = kCloudSessionResumed;
    session.m_Identifier = 7;
    EXPECT_EQ(m_State(), 3);
    EXPECT_EQ(m_Id(), 7);
}

TEST(CloudConnectSessionElapsedTime, CountsTheRunningIntervalOnlyWhileStartedOrResumed)
{
    struct Row
    {
        int32_t state;
        int64_t now;
        int64_t expected;
    };
    // Accumulated 5000 ms, running since clock reading 1000.
    const Row rows[] = {
        {kCloudSessionStarted, 1000, 5000}, // just started
        {kCloudSessionStarted, 1250, 5250},
        {kCloudSessionResumed, 4000, 8000},
        {kCloudSessionPaused, 4000, 5000},  // a paused session counts no interval
        {kCloudSessionStopped, 4000, 5000},
        {kCloudSessionStarted, 900, 5000},  // a reading before the start adds nothing
        {7, 4000, 5000},                    // no known running state
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(testing::Message() << "state " << row.state << " at " << row.now);
        CloudConnectSession session;
        session.m_State = row.state;
        session.m_AccumulatedElapsedTime = 5000;
        session.m_RunningSince = 1000;
        EXPECT_EQ(GetCloudConnectSessionElapsedTime(session, row.now), row.expected);
    }
}

TEST_F(AnalyticsSessionInfoBindings, TheElapsedTimeGrowsWhileRunningAndStaysFixedWhilePausedOrStopped)
{
    CloudConnectSession& session = GetCloudConnectSession();
    session.m_AccumulatedElapsedTime = 60000;
    for (const int32_t running : {kCloudSessionStarted, kCloudSessionResumed})
    {
        SCOPED_TRACE(running);
        session.m_State = running;
        session.m_RunningSince = CloudConnectSessionClock() - 250;
        const int64_t first = m_Elapsed();
        EXPECT_GE(first, 60250);
        EXPECT_TRUE(PollUntil([&] { return m_Elapsed() > first; }));
    }
    for (const int32_t stopped : {kCloudSessionPaused, kCloudSessionStopped})
    {
        SCOPED_TRACE(stopped);
        session.m_State = stopped;
        session.m_RunningSince = CloudConnectSessionClock() - 250;
        EXPECT_EQ(m_Elapsed(), 60000);
        const int64_t reading = CloudConnectSessionClock();
        ASSERT_TRUE(PollUntil([&] { return CloudConnectSessionClock() > reading; }));
        EXPECT_EQ(m_Elapsed(), 60000);
    }
}

TEST_F(AnalyticsSessionInfoBindings, TheUserIdentifierIsThePreferenceUnderTheCloudUserIdKey)
{
    ASSERT_NE(PlayerPrefs::GetMap(), nullptr);
    PlayerPrefs::DeleteKey(kCloudUserIdPreferenceKey);
    EXPECT_EQ(m_Runtime.StringText(m_UserId()), "");
    EXPECT_NE(m_UserId(), nullptr) << "no identifier is the empty string, not null";
    PlayerPrefs::SetString("quelt.cloud_userid", "user-42 \xc3\xa9");
    EXPECT_EQ(m_Runtime.StringText(m_UserId()), "user-42 \xc3\xa9");
    // Only a text value counts as the identifier.
    PlayerPrefs::SetInt("quelt.cloud_userid", 42);
    EXPECT_EQ(m_Runtime.StringText(m_UserId()), "");
}
} // namespace
