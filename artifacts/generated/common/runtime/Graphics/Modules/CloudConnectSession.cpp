// The connect session record and its running time.
#include "artifacts/generated/common/runtime/Graphics/Modules/CloudConnectSession.h"

#include <chrono>

#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Player/Prefs/PlayerPrefs.h"

// Keeps one shared session record, built on the first call and handed out by reference, and works
// out its running time from a clock reading the caller passes in.
CloudConnectSession& GetCloudConnectSession()
{
    static CloudConnectSession session;
    return session;
}

int64_t CloudConnectSessionClock()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

int64_t GetCloudConnectSessionElapsedTime(const CloudConnectSession& session, int64_t now)
{
    const bool running = session.m_State == kCloudSessionStarted || session.m_State == kCloudSessionResumed;
    // With 5000 accumulated and m_RunningSince at 12000, a reading of 12750 gives 5750; a reading
    // of 11000, or a paused session, gives 5000.
    if (!running || now <= session.m_RunningSince)
        return session.m_AccumulatedElapsedTime;
    return session.m_AccumulatedElapsedTime + (now - session.m_RunningSince);
}

core::string GetCloudConnectUserId()
{
    return PlayerPrefs::GetString(kCloudUserIdPreferenceKey);
}
