/*
 * Keeps one play session's id and foreground time going across pauses and process restarts.
 * Registry callbacks land in static handlers that drop repeated events and pass the rest to
 * SetState, which updates the times, chooses between continuing and renewing the session, writes
 * the preferences and then tells the listeners. Starting reads the preferences back; pausing or
 * stopping writes them. The callback lists hold a raw pointer to the session, so the hooks must
 * come off before it dies.
 */
#include "Runtime/Cloud/Session/PlayerSession.h"

#include <new>

#include "Runtime/Cloud/Platform/ConnectPlatformInfo.h"
#include "Runtime/Cloud/Scheduling/CloudWallClock.h"
#include "Runtime/Cloud/Values/ServiceValues.h"
#include "Runtime/Core/Callbacks/CallbackRegistry.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/Values/GUID.h"
#include "Runtime/Player/Prefs/PlayerPrefs.h"

namespace
{
PlayerSession* s_PlayerSession = nullptr;
SessionStateChangedHook s_StateChangedHook = nullptr;

// What a script's deletion of every preference would take with it, kept from before to after.
struct DeletedSessionValues
{
    // An empty string or a zero here means there is nothing to put back after the deletion.
    core::string userId;
    uint64_t sessionId = 0;
    uint64_t elapsed = 0;
    uint64_t backgroundTime = 0;
};
// The function-local static outlives the gap between the before and after calls, and is shared by
// whichever session objects exist.
DeletedSessionValues& GetDeletedSessionValues()
{
    static DeletedSessionValues values;
    return values;
}

// Signed, so that subtracting a later stamp after the clock is set back gives a small negative
// number and not a huge unsigned one.
int64_t SessionNowMs()
{
    return static_cast<int64_t>(GetCloudWallClockMilliseconds());
}

// A missing key and a stored 0 look the same to the callers, which treat 0 as no value.
uint64_t ReadValue(const char* key)
{
    return ConnectPlatformInfo::GetPrefUInt64(core::string(key), 0);
}

void StoreValue(const char* key, int64_t value)
{
    ConnectPlatformInfo::SetPrefUInt64(core::string(key), static_cast<uint64_t>(value));
}
} // namespace

PlayerSession::~PlayerSession()
{
    UnregisterHooks();
}

// Adds the stretch still running to the banked time. With 10000 banked and a resume 5000 ms ago it
// gives 15000, while a paused or stopped session gives the banked figure alone.
int64_t PlayerSession::GetElapsedMs() const
{
    if ((m_State == kSessionStarted || m_State == kSessionResumed) && m_ResumeTime != 0)
        return m_Elapsed + (SessionNowMs() - m_ResumeTime);
    return m_Elapsed;
}

// Does not compare the new state with the old one. The event handlers do that first, so a direct
// call with the current state still stamps times and notifies.
void PlayerSession::SetState(AnalyticsSessionState state)
{
    const int64_t now = SessionNowMs();
    m_State = state;
    bool newSession = false;
    // Only a start reloads from the preferences, since the values may come from an earlier
    // process. A resume goes on with the members it already has.
    if (state == kSessionStarted)
    {
        m_SessionId = static_cast<int64_t>(ReadValue(kPlayerSessionIdKey));
        m_Elapsed = static_cast<int64_t>(ReadValue(kPlayerSessionElapsedTimeKey));
        m_BackgroundTime = static_cast<int64_t>(ReadValue(kPlayerSessionBackgroundTimeKey));
    }
    if (state == kSessionStarted || state == kSessionResumed)
    {
        m_ResumeTime = now;
        // The limit itself still continues: a gap of 1800000 ms keeps the id, 1800001 replaces it.
        // A background time that was never stored reads as 0, which makes the gap the whole clock
        // value and so renews too.
        if (m_SessionId == 0 || now - m_BackgroundTime > kSessionContinuationMs || m_Elapsed == 0)
        {
            m_Elapsed = 0;
            m_SessionId = static_cast<int64_t>(ConnectPlatformInfo::NewSessionId());
            // Storing an elapsed time of 0 has an effect on restart: if the process ends before a
            // pause or stop is recorded, the next start reads 0 and begins another session.
            StoreValue(kPlayerSessionIdKey, m_SessionId);
            StoreValue(kPlayerSessionElapsedTimeKey, m_Elapsed);
            newSession = true;
        }
    }
    else
    {
        m_BackgroundTime = now;
        if (m_ResumeTime != 0)
            m_Elapsed += now - m_ResumeTime;
        // The id is not written here because it was stored when it was made.
        StoreValue(kPlayerSessionElapsedTimeKey, m_Elapsed);
        StoreValue(kPlayerSessionBackgroundTimeKey, m_BackgroundTime);
    }
    // Runs after the members and preferences are updated, so a listener that queries the session
    // sees the new state. Only the hook learns whether the session is new.
    GetCallbackRegistry().connectServicesEvent.Invoke(static_cast<int32_t>(m_State), m_SessionId, m_Elapsed);
    if (s_StateChangedHook != nullptr)
        s_StateChangedHook(static_cast<int32_t>(m_State), m_SessionId, m_Elapsed, newSession);
}

// The first id found is cached in m_UserId, so later changes to the preference are not seen by
// this object. An id from the legacy source is copied into the preferences, where the next session
// finds it first.
core::string PlayerSession::GetUserId()
{
    if (!m_UserId.empty())
        return m_UserId;
    m_UserId = PlayerPrefs::GetString(core::string(kCloudUserIdKey), core::string());
    if (!m_UserId.empty() && m_UserId != "00000000000000000000000000000000")
        return m_UserId;
    m_UserId = ReadLegacyUserId();
    if (!m_UserId.empty())
    {
        PlayerPrefs::SetString(core::string(kCloudUserIdKey), m_UserId);
        return m_UserId;
    }
    m_UserId = GUIDToString(GenerateGUID());
    PlayerPrefs::SetString(core::string(kCloudUserIdKey), m_UserId);
    PlayerPrefs::Sync();
    return m_UserId;
}

// The registry hands back the pointer given to Register as const void*. Casting the const away is
// valid because the session was registered through a non-const this.
void PlayerSession::OnPause(const void* session, bool paused)
{
    PlayerSession& self = *const_cast<PlayerSession*>(static_cast<const PlayerSession*>(session));
    const AnalyticsSessionState target = paused ? kSessionPaused : kSessionResumed;
    if (self.m_State != kSessionStopped && self.m_State != target)
        self.SetState(target);
}

void PlayerSession::OnQuit(const void* session)
{
    PlayerSession& self = *const_cast<PlayerSession*>(static_cast<const PlayerSession*>(session));
    if (self.m_State != kSessionStopped)
        self.SetState(kSessionStopped);
}

// The one handler that can take a session out of kSessionStopped, because OnPause ignores stopped
// sessions. Other load modes are ignored.
void PlayerSession::OnSceneActivated(const void* session, int64_t, ApplyLoadedStateQueue&, int32_t loadMode)
{
    PlayerSession& self = *const_cast<PlayerSession*>(static_cast<const PlayerSession*>(session));
    if ((loadMode == 2 || loadMode == 4) && self.m_State != kSessionStarted)
        self.SetState(kSessionStarted);
}

void PlayerSession::OnDeleteAll(const void* session, bool after)
{
    const_cast<PlayerSession*>(static_cast<const PlayerSession*>(session))->OnPrefsDeleteAll(after);
}

// The flag makes a second call harmless, so each handler is added once for this object.
void PlayerSession::RegisterHooks()
{
    if (m_HooksRegistered)
        return;
    m_HooksRegistered = true;
    CallbackRegistry& registry = GetCallbackRegistry();
    registry.playerPause.Register(&OnPause, this);
    registry.quitting.Register(&OnQuit, this);
    registry.audioSystemEvent.Register(&OnQuit, this);
    registry.scriptReloadCompleted.Register(&OnQuit, this);
    registry.sceneActivated.Register(&OnSceneActivated, this);
    GetPlayerPrefsDeleteAllCallbacks().Register(&OnDeleteAll, this);
}

// Must mirror RegisterHooks entry by entry, with the same function and the same this. A pair left
// behind would call into a destroyed session.
void PlayerSession::UnregisterHooks()
{
    if (!m_HooksRegistered)
        return;
    m_HooksRegistered = false;
    CallbackRegistry& registry = GetCallbackRegistry();
    registry.playerPause.Unregister(&OnPause, this);
    registry.quitting.Unregister(&OnQuit, this);
    registry.audioSystemEvent.Unregister(&OnQuit, this);
    registry.scriptReloadCompleted.Unregister(&OnQuit, this);
    registry.sceneActivated.Unregister(&OnSceneActivated, this);
    GetPlayerPrefsDeleteAllCallbacks().Unregister(&OnDeleteAll, this);
}

// Called twice around one deletion. The first call overwrites what an earlier deletion kept; the
// second writes back only non-empty and non-zero values, so keys that held nothing stay absent.
void PlayerSession::OnPrefsDeleteAll(bool after)
{
    DeletedSessionValues& kept = GetDeletedSessionValues();
    if (!after)
    {
        kept.userId = PlayerPrefs::GetString(core::string(kCloudUserIdKey), core::string());
        kept.sessionId = ReadValue(kPlayerSessionIdKey);
        kept.elapsed = ReadValue(kPlayerSessionElapsedTimeKey);
        kept.backgroundTime = ReadValue(kPlayerSessionBackgroundTimeKey);
        return;
    }
    if (!kept.userId.empty())
        PlayerPrefs::SetString(core::string(kCloudUserIdKey), kept.userId);
    if (kept.sessionId != 0)
        ConnectPlatformInfo::SetPrefUInt64(core::string(kPlayerSessionIdKey), kept.sessionId);
    if (kept.elapsed != 0)
        ConnectPlatformInfo::SetPrefUInt64(core::string(kPlayerSessionElapsedTimeKey), kept.elapsed);
    if (kept.backgroundTime != 0)
        ConnectPlatformInfo::SetPrefUInt64(core::string(kPlayerSessionBackgroundTimeKey), kept.backgroundTime);
}

PlayerSession* GetPlayerSession()
{
    return s_PlayerSession;
}

// Does nothing while a session exists. After DestroyPlayerSession it builds a fresh one, which
// picks its id up from the preferences at the next start.
void CreatePlayerSession()
{
    if (s_PlayerSession != nullptr)
        return;
    void* block = AllocateMemory(sizeof(PlayerSession), alignof(PlayerSession), kMemDefault);
    s_PlayerSession = new (block) PlayerSession();
    s_PlayerSession->RegisterHooks();
}

void DestroyPlayerSession()
{
    if (s_PlayerSession == nullptr)
        return;
    // Placement new needs this explicit destructor call, which also removes the hooks. The block
    // then goes back under the label it was allocated with.
    s_PlayerSession->~PlayerSession();
    FreeMemory(s_PlayerSession, kMemDefault);
    s_PlayerSession = nullptr;
}

void SetSessionStateChangedHook(SessionStateChangedHook hook)
{
    s_StateChangedHook = hook;
}
