// The AnalyticsSessionInfo calls on the player's session, called the way the runtime calls them
// (their registration: ModuleFamilyRegistrationTests): the state and the whole 64-bit session id
// come back as the session holds them; the elapsed time grows while the session is started or
// resumed and stands still while stopped or paused; the user identifier is the preference under
// "quelt.cloud_userid", or a new one the session stores there; without a session they read a
// stopped session without identifiers.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "artifacts/generated/common/runtime/Graphics/Modules/AnalyticsModule.h"
#include "artifacts/generated/common/runtime/Tests/FakeScriptingRuntime.h"
#include "artifacts/generated/common/runtime/Tests/RegisteredBindingLookup.h"
#include "Runtime/Cloud/Scheduling/CloudWallClock.h"
#include "Runtime/Cloud/Session/PlayerSession.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Player/Prefs/PlayerPrefs.h"

namespace
{
// The tests advance this by hand, so elapsed times can be compared exactly without waiting.
uint64_t s_SessionClockMs = 0;
uint64_t ReadSessionClock()
{
    return s_SessionClockMs;
}

class AnalyticsSessionInfoBindings : public testing::Test
{
protected:
    void SetUp() override
    {
        s_SessionClockMs = 1700000000000u;
        // Installed before a session is created, so that a session made here never sees the real
        // clock.
        SetCloudWallClockReading(&ReadSessionClock);
        // Remembers whether the session belongs to this fixture; TearDown destroys it only in that
        // case.
        m_MadeSession = GetPlayerSession() == nullptr;
        if (m_MadeSession)
            CreatePlayerSession();
        // Removes values left by earlier tests, which could otherwise show up as a stored user
        // identifier or session.
        for (const char* key : {kCloudUserIdKey, kPlayerSessionIdKey, kPlayerSessionElapsedTimeKey, kPlayerSessionBackgroundTimeKey})
            PlayerPrefs::DeleteKey(key);
    }
    void TearDown() override
    {
        // The session goes first, while the test clock is still installed and before the keys are
        // deleted, so that anything it might store while ending is removed as well.
        if (m_MadeSession)
            DestroyPlayerSession();
        for (const char* key : {kCloudUserIdKey, kPlayerSessionIdKey, kPlayerSessionElapsedTimeKey, kPlayerSessionBackgroundTimeKey})
            PlayerPrefs::DeleteKey(key);
        SetCloudWallClockReading(nullptr);
    }

    template<class Function>
    Function* Binding(const char* property)
    {
        Function* binding = FindRegisteredBindingAs<Function>(
            &RegisterAnalyticsInternalCalls, std::string("QueltEngine.Analytics.AnalyticsSessionInfo::") + property);
        // EXPECT rather than ASSERT, because gtest's ASSERT macros return without a value and
        // cannot be used in a function that returns one.
        EXPECT_NE(binding, nullptr) << property;
        return binding;
    }

    // Members are initialised in declaration order, so the fake runtime exists before the binding
    // lookups below run. All of this happens before SetUp.
    FakeScriptingRuntime m_Runtime;
    bool m_MadeSession = false;
    int32_t (*m_State)() = Binding<int32_t()>("get_sessionState");
    int64_t (*m_Id)() = Binding<int64_t()>("get_sessionId");
    int64_t (*m_Elapsed)() = Binding<int64_t()>("get_sessionElapsedTime");
    ScriptingStringPtr (*m_UserId)() = Binding<ScriptingStringPtr()>("get_userId");
};

TEST_F(AnalyticsSessionInfoBindings, StateAndTheWholeSixtyFourBitIdentifierComeBackAsTheSessionHoldsThem)
{
    PlayerSession& session = *GetPlayerSession();
    EXPECT_EQ(m_State(), 0);
    session.SetState(kSessionStarted);
    EXPECT_EQ(m_State(), 1);
    const int64_t id = m_Id();
    EXPECT_NE(id, 0);
    EXPECT_EQ(id, session.GetSessionId());
    // The upper half of the identifier repeats the lower half with its top bit cleared: a lower
    // half of 0x9ABCDEF0 goes with an upper half of 0x1ABCDEF0. A binding that cut the value to 32
    // bits would lose that upper half.
    EXPECT_EQ(uint32_t(uint64_t(id) >> 32), uint32_t(id) & 0x7FFFFFFFu);
    s_SessionClockMs += 1000;
    session.SetState(kSessionPaused);
    EXPECT_EQ(m_State(), 2);
    s_SessionClockMs += 1000;
    session.SetState(kSessionResumed);
    EXPECT_EQ(m_State(), 3);
    EXPECT_EQ(m_Id(), id) << "a resume within the half hour keeps the session";
}

// Only started and resumed intervals add up: 250 + 750 gives 1000, the 5000 paused are left out,
// 500 after the resume give 1500, and the 5000 after the stop change nothing.
TEST_F(AnalyticsSessionInfoBindings, TheElapsedTimeGrowsWhileRunningAndStaysFixedWhilePausedOrStopped)
{
    PlayerSession& session = *GetPlayerSession();
    session.SetState(kSessionStarted);
    s_SessionClockMs += 250;
    EXPECT_EQ(m_Elapsed(), 250);
    s_SessionClockMs += 750;
    EXPECT_EQ(m_Elapsed(), 1000);
    session.SetState(kSessionPaused);
    s_SessionClockMs += 5000;
    EXPECT_EQ(m_Elapsed(), 1000) << "a paused session counts no interval";
    session.SetState(kSessionResumed);
    s_SessionClockMs += 500;
    EXPECT_EQ(m_Elapsed(), 1500);
    session.SetState(kSessionStopped);
    s_SessionClockMs += 5000;
    EXPECT_EQ(m_Elapsed(), 1500);
}

TEST_F(AnalyticsSessionInfoBindings, TheUserIdentifierIsThePreferenceUnderTheCloudUserIdKeyOrANewOneStoredThere)
{
    ASSERT_NE(PlayerPrefs::GetMap(), nullptr);
    // The key is spelled out here instead of using kCloudUserIdKey, which pins its text. The last
    // two bytes are one non-ASCII character in UTF-8, so the conversion to a managed string is
    // checked too.
    PlayerPrefs::SetString("quelt.cloud_userid", "user-42 \xc3\xa9");
    EXPECT_EQ(m_Runtime.StringText(m_UserId()), "user-42 \xc3\xa9");
    // The old session has already been asked for its identifier and might still hold it. A fresh
    // one is asked for the first time only after the preference is gone.
    DestroyPlayerSession();
    CreatePlayerSession();
    PlayerPrefs::DeleteKey(kCloudUserIdKey);
    const std::string made = m_Runtime.StringText(m_UserId());
    // A generated identifier is 32 lower-case hexadecimal digits without separators, which is 128
    // bits written out.
    EXPECT_EQ(made.size(), 32u);
    EXPECT_EQ(made.find_first_not_of("0123456789abcdef"), std::string::npos) << made;
    EXPECT_EQ(PlayerPrefs::GetString(kCloudUserIdKey), made.c_str()) << "the new identifier is stored";

    // Without a session the calls read a stopped one without identifiers.
    DestroyPlayerSession();
    EXPECT_EQ(m_State(), 0);
    EXPECT_EQ(m_Id(), 0);
    EXPECT_EQ(m_Elapsed(), 0);
    EXPECT_EQ(m_Runtime.StringText(m_UserId()), "");
    EXPECT_NE(m_UserId(), nullptr) << "the empty string, not null";
    // Puts a session back for TearDown to destroy, or for later tests if one existed before this
    // fixture.
    CreatePlayerSession();
}
} // namespace
