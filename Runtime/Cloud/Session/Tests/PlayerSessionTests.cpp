// The player's session on a wall clock the test sets: the half-hour continuation rule, the values
// it keeps in the preferences, the player events that move it (through the callback lists), the
// session-state list and the scripts' hook, the user id's sources, and a script's deletion of all
// preferences.
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Runtime/Cloud/Platform/ConnectPlatformInfo.h"
#include "Runtime/Cloud/Scheduling/CloudWallClock.h"
#include "Runtime/Cloud/Session/PlayerSession.h"
#include "Runtime/Core/Callbacks/CallbackRegistry.h"
#include "Runtime/Player/Prefs/PlayerPrefs.h"

namespace
{
// Tests move time by adding to this, so the expected durations are exact and nothing has to wait.
uint64_t s_NowMs = 0;
uint64_t ReadNow()
{
    return s_NowMs;
}

// One notification as a listener received it, recorded in order of arrival.
struct HeardChange
{
    int32_t state;
    int64_t id;
    int64_t elapsed;
    bool newSession;
};
std::vector<HeardChange> s_Listed;
std::vector<HeardChange> s_Scripts;

void ListenToSessionList(int32_t state, int64_t id, int64_t elapsed)
{
    // The session-state list carries no new-session flag, so false is a filler here. Tests that
    // check the flag read it from s_Scripts.
    s_Listed.push_back({state, id, elapsed, false});
}

void ListenAsScripts(int32_t state, int64_t id, int64_t elapsed, bool newSession)
{
    s_Scripts.push_back({state, id, elapsed, newSession});
}

// Cleared before and after each test, so that no session continues one left by another test.
const char* const kSessionKeys[] = {kCloudUserIdKey, kPlayerSessionIdKey, kPlayerSessionElapsedTimeKey, kPlayerSessionBackgroundTimeKey};

class PlayerSessionTest : public testing::Test
{
protected:
    void SetUp() override
    {
        if (PlayerPrefs::GetMap() == nullptr)
            GTEST_SKIP() << "the runner has no preferences map";
        // The start value is far from 0 because the session takes a resume time of 0 as unset, and
        // because a missing background time must lie more than half an hour back.
        s_NowMs = 1700000000000u;
        SetCloudWallClockReading(&ReadNow);
        for (const char* key : kSessionKeys)
            PlayerPrefs::DeleteKey(key);
        // These vectors are globals and outlive the fixture object, so what an earlier test
        // recorded is dropped here.
        s_Listed.clear();
        s_Scripts.clear();
        GetCallbackRegistry().connectServicesEvent.Register(&ListenToSessionList);
        SetSessionStateChangedHook(&ListenAsScripts);
    }
    void TearDown() override
    {
        // Both listeners come off so that later tests outside this fixture do not add to the
        // vectors.
        SetSessionStateChangedHook(nullptr);
        GetCallbackRegistry().connectServicesEvent.Unregister(&ListenToSessionList);
        for (const char* key : kSessionKeys)
            PlayerPrefs::DeleteKey(key);
        SetCloudWallClockReading(nullptr);
    }
    // Returns 0 for a missing key as well as for a stored 0. Tests that need to tell the two apart
    // ask HasKey.
    static uint64_t Stored(const char* key) { return ConnectPlatformInfo::GetPrefUInt64(core::string(key), 0); }
};
} // namespace

// Calls SetState directly with no hooks registered, so only the continuation rule is at work. Both
// rows bank 4000 ms before the pause; the first resumes with that time and the same id, the second
// with 0 and a new id.
TEST_F(PlayerSessionTest, AResumeHalfAnHourAfterThePauseContinuesAndOneMillisecondLaterBeginsAnew)
{
    struct Row
    {
        int64_t background;
        bool continues;
    };
    for (const Row row : {Row{PlayerSession::kSessionContinuationMs, true}, Row{PlayerSession::kSessionContinuationMs + 1, false}})
    {
        SCOPED_TRACE(row.background);
        // Without this the second row would continue the first row's session, whose pause lies
        // exactly 1800000 ms back, and would show 8000 ms at its own pause instead of 4000.
        for (const char* key : kSessionKeys)
            PlayerPrefs::DeleteKey(key);
        PlayerSession session;
        session.SetState(kSessionStarted);
        const int64_t id = session.GetSessionId();
        s_NowMs += 4000;
        session.SetState(kSessionPaused);
        EXPECT_EQ(session.GetElapsedMs(), 4000);
        s_NowMs += uint64_t(row.background);
        EXPECT_EQ(session.GetElapsedMs(), 4000) << "a paused session's time stands";
        session.SetState(kSessionResumed);
        EXPECT_EQ(session.GetSessionId() == id, row.continues);
        EXPECT_EQ(session.GetElapsedMs(), row.continues ? 4000 : 0);
        EXPECT_EQ(s_Scripts.back().newSession, !row.continues);
        // Holds for both rows: a continued id is still stored from the start, and a new one is
        // stored as it is made.
        EXPECT_EQ(Stored(kPlayerSessionIdKey), uint64_t(session.GetSessionId()));
    }
}

// Separate PlayerSession objects stand for separate runs of the player. They share nothing but the
// preferences.
TEST_F(PlayerSessionTest, ARestartContinuesAStoredSessionWithTimeAndAStoredSessionWithoutTimeBeginsAnew)
{
    {
        PlayerSession first;
        first.SetState(kSessionStarted);
        s_NowMs += 10000;
        first.SetState(kSessionStopped);
        EXPECT_EQ(Stored(kPlayerSessionElapsedTimeKey), 10000u);
        EXPECT_EQ(Stored(kPlayerSessionBackgroundTimeKey), s_NowMs);
    }
    const uint64_t id = Stored(kPlayerSessionIdKey);
    // One minute is well inside the limit, so the second session takes over the stored id and its
    // 10000 ms.
    s_NowMs += 60000;
    PlayerSession second;
    second.SetState(kSessionStarted);
    EXPECT_EQ(uint64_t(second.GetSessionId()), id);
    EXPECT_EQ(second.GetElapsedMs(), 10000);
    EXPECT_FALSE(s_Scripts.back().newSession);

    // The id and background time stay as they were and the gap is still 60000 ms, so the zero
    // elapsed time is the only reason left for a new session.
    ConnectPlatformInfo::SetPrefUInt64(core::string(kPlayerSessionElapsedTimeKey), 0);
    PlayerSession third;
    third.SetState(kSessionStarted);
    EXPECT_NE(uint64_t(third.GetSessionId()), id) << "a stored id with no elapsed time always begins anew";
    EXPECT_TRUE(s_Scripts.back().newSession);
}

// Drives the session only through the registry, so it covers both the registration and the
// handlers' filtering of repeated events.
TEST_F(PlayerSessionTest, ThePlayersEventsMoveTheSessionAndEveryChangeIsToldToBothListeners)
{
    PlayerSession session;
    session.RegisterHooks();
    CallbackRegistry& registry = GetCallbackRegistry();
    registry.playerPause.Invoke(true);
    EXPECT_EQ(session.GetState(), kSessionStopped) << "a pause while stopped does nothing";
    ApplyLoadedStateQueue* objects = nullptr;
    registry.sceneActivated.Invoke(1, *objects, 0);
    EXPECT_EQ(session.GetState(), kSessionStopped) << "only the first scene (mode 2) or mode 4 starts it";
    registry.sceneActivated.Invoke(1, *objects, 2);
    EXPECT_EQ(session.GetState(), kSessionStarted);
    // Mode 4 is accepted by the handler, but the session is already started, so the list still
    // holds the single change from the mode 2 load.
    registry.sceneActivated.Invoke(2, *objects, 4);
    EXPECT_EQ(s_Listed.size(), 1u) << "a second first-scene load while started does nothing";
    // Time passes between the events, so the resume continues the session (a session that has
    // run no time at all begins anew).
    s_NowMs += 1000;
    registry.playerPause.Invoke(true);
    // The repeated pause finds the target state already set and is dropped, as is the second quit
    // further down. That is why four states are expected from six events.
    registry.playerPause.Invoke(true);
    s_NowMs += 1000;
    registry.playerPause.Invoke(false);
    s_NowMs += 1000;
    registry.quitting.Invoke();
    registry.quitting.Invoke();
    std::vector<int32_t> states;
    for (const HeardChange& change : s_Listed)
        states.push_back(change.state);
    EXPECT_EQ(states, (std::vector<int32_t>{1, 2, 3, 0}));
    // An assertion and not an expectation, because the loop indexes both vectors by the size of
    // one.
    ASSERT_EQ(s_Scripts.size(), s_Listed.size());
    for (size_t i = 0; i < s_Listed.size(); ++i)
    {
        EXPECT_EQ(s_Scripts[i].state, s_Listed[i].state);
        EXPECT_EQ(s_Scripts[i].id, session.GetSessionId());
    }
    // An assembly reload stops a running session as a quit does.
    registry.sceneActivated.Invoke(3, *objects, 2);
    // The same handler serves quitting and reloads, so the expected result is the same stopped
    // state.
    registry.scriptReloadCompleted.Invoke();
    EXPECT_EQ(session.GetState(), kSessionStopped);
    session.UnregisterHooks();
    // Mode 2 would start a stopped session that was still registered, so staying stopped shows
    // that the handler is gone.
    registry.sceneActivated.Invoke(4, *objects, 2);
    EXPECT_EQ(session.GetState(), kSessionStopped) << "unregistered";
}

TEST_F(PlayerSessionTest, TheUserIdComesFromThePreferencesElseANewRandomOneThatIsStored)
{
    PlayerPrefs::SetString(core::string(kCloudUserIdKey), core::string("kept-user"));
    {
        PlayerSession session;
        EXPECT_EQ(session.GetUserId(), "kept-user");
        // The session above has already cached its id, so this write must not show in its next
        // answer.
        PlayerPrefs::SetString(core::string(kCloudUserIdKey), core::string("changed"));
        EXPECT_EQ(session.GetUserId(), "kept-user") << "read once";
    }
    PlayerPrefs::SetString(core::string(kCloudUserIdKey), core::string("00000000000000000000000000000000"));
    // A new object is needed here because the cache belongs to the object, and an empty one makes
    // it read the preference again.
    PlayerSession session;
    const core::string made = session.GetUserId();
    EXPECT_EQ(made.size(), 32u);
    EXPECT_NE(made, "00000000000000000000000000000000");
    // The returned id is also the stored one, so a later session would report the same user.
    EXPECT_EQ(PlayerPrefs::GetString(core::string(kCloudUserIdKey)), made);
}

TEST_F(PlayerSessionTest, DeletingEveryPreferenceKeepsTheIdsAndWritesNoZeros)
{
    PlayerSession session;
    session.RegisterHooks();
    // The id has to be in the preferences themselves: the deletion handler copies it from there
    // and not from the session's cached member.
    PlayerPrefs::SetString(core::string(kCloudUserIdKey), core::string("user-9"));
    // A first start stores an id and an elapsed time of 0 but no background time, which leaves two
    // values with nothing to restore.
    session.SetState(kSessionStarted);
    const uint64_t id = Stored(kPlayerSessionIdKey);
    // An unrelated key shows that the deletion really took place and that just the session's own
    // values came back.
    PlayerPrefs::SetString(core::string("game.score"), core::string("12"));
    PlayerPrefs::DeleteAll();
    EXPECT_FALSE(PlayerPrefs::HasKey(core::string("game.score")));
    EXPECT_EQ(PlayerPrefs::GetString(core::string(kCloudUserIdKey)), "user-9");
    EXPECT_EQ(Stored(kPlayerSessionIdKey), id);
    // HasKey is used because Stored would give 0 whether the key was missing or had been written
    // back as 0.
    EXPECT_FALSE(PlayerPrefs::HasKey(core::string(kPlayerSessionElapsedTimeKey))) << "an elapsed time of 0 is not written back";
    EXPECT_FALSE(PlayerPrefs::HasKey(core::string(kPlayerSessionBackgroundTimeKey)));
    session.UnregisterHooks();
}
