#pragma once
// The connect session record the AnalyticsSessionInfo calls read. The connect services that would
// start, pause, resume and stop the session do not exist in this player, so the record stays
// stopped unless a test sets it. Main thread.
#include <cstdint>

#include "Runtime/Memory/Containers/StringFwd.h"

/// The preference under which the session's user identifier is kept.
inline constexpr const char* kCloudUserIdPreferenceKey = "quelt.cloud_userid";

/// The session states (AnalyticsSessionState): 0 stopped, 1 started, 2 paused, 3 resumed.
enum CloudConnectSessionState : int32_t
{
    kCloudSessionStopped = 0,
    kCloudSessionStarted = 1,
    kCloudSessionPaused = 2,
    kCloudSessionResumed = 3,
};

struct CloudConnectSession
{
    /// One of CloudConnectSessionState.
    int32_t m_State = kCloudSessionStopped;
    int64_t m_Identifier = 0;
    /// Milliseconds the session ran before its current running interval.
    int64_t m_AccumulatedElapsedTime = 0;
    /// The CloudConnectSessionClock reading when the session was last started or resumed.
    int64_t m_RunningSince = 0;
};

/// The process-wide record.
CloudConnectSession& GetCloudConnectSession();
/// The session clock: milliseconds of a monotonic clock.
int64_t CloudConnectSessionClock();
/// The accumulated time, plus the time since `m_RunningSince` while the state is started or
/// resumed (never less than the accumulated time), at clock reading `now`.
int64_t GetCloudConnectSessionElapsedTime(const CloudConnectSession& session, int64_t now);
/// The session's user identifier: the text under kCloudUserIdPreferenceKey, empty when none.
core::string GetCloudConnectUserId();
