#pragma once
// The player's one analytics session: its state, a 64-bit id, the foreground time it has run and
// the cloud user id. It follows the player's first scene, pauses, resumes, quit and assembly
// reloads through the global callback lists, keeps its values in the player preferences so that a
// restart within 30 minutes continues it, keeps them across a script's deletion of all
// preferences, and tells every change to the session-state list and to the scripts' hook.
//
// Times are the cloud wall clock's milliseconds (the time of day unless a test sets the clock).
// Main thread; no lock.
#include <cstdint>

#include "Runtime/Memory/Containers/String.h"

enum AnalyticsSessionState : int32_t
{
    kSessionStopped = 0,
    kSessionStarted = 1,
    kSessionPaused = 2,
    kSessionResumed = 3,
};

/// The scripts' notification of a change: (state, session id, elapsed ms, new session).
using SessionStateChangedHook = void (*)(int32_t state, int64_t sessionId, int64_t elapsedMs, bool newSession);

class PlayerSession
{
public:
    /// A background of more than this many milliseconds begins a new session.
    static constexpr int64_t kSessionContinuationMs = 1800000;

    PlayerSession() = default;
    virtual ~PlayerSession();
    PlayerSession(const PlayerSession&) = delete;
    PlayerSession& operator=(const PlayerSession&) = delete;

    void SetState(AnalyticsSessionState state);
    AnalyticsSessionState GetState() const { return m_State; }
    int64_t GetSessionId() const { return m_SessionId; }
    /// With the running part while started or resumed.
    int64_t GetElapsedMs() const;
    /// From the preferences, else the legacy values file, else a new random id, which is stored.
    core::string GetUserId();

    void RegisterHooks();
    void UnregisterHooks();
    /// Before (false) and after (true) the preferences are all deleted.
    void OnPrefsDeleteAll(bool after);

private:
    static void OnPause(const void* session, bool paused);
    static void OnQuit(const void* session);
    static void OnSceneActivated(const void* session, int64_t sceneHandle, class ApplyLoadedStateQueue& objects, int32_t loadMode);
    static void OnDeleteAll(const void* session, bool after);

    bool m_HooksRegistered = false;
    AnalyticsSessionState m_State = kSessionStopped;
    int64_t m_SessionId = 0;
    int64_t m_Elapsed = 0;
    int64_t m_ResumeTime = 0;
    int64_t m_BackgroundTime = 0;
    core::string m_UserId;
};

/// The process's session; null before CreatePlayerSession and after DestroyPlayerSession.
PlayerSession* GetPlayerSession();
/// Makes the session (every field zero) and registers its hooks. Main thread, at start-up.
void CreatePlayerSession();
void DestroyPlayerSession();
/// The scripts' notification, installed by the connect module's bindings; null calls nothing.
void SetSessionStateChangedHook(SessionStateChangedHook hook);

/// The preference keys the session keeps its values under.
inline constexpr const char* kCloudUserIdKey = "quelt.cloud_userid";
inline constexpr const char* kPlayerSessionIdKey = "quelt.player_sessionid";
inline constexpr const char* kPlayerSessionElapsedTimeKey = "quelt.player_session_elapsed_time";
inline constexpr const char* kPlayerSessionBackgroundTimeKey = "quelt.player_session_background_time";
