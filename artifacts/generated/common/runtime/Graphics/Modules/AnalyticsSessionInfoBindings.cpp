// The internal calls of AnalyticsSessionInfo: static reads of the player's analytics session. The
// elapsed time keeps growing while the session runs (started or resumed) and stands still
// otherwise. Before the session exists (or after it is gone) they read a stopped session without
// identifiers.
#include <cstdint>

#include "artifacts/generated/common/runtime/BindingRegistration.h"
#include "artifacts/generated/common/runtime/Graphics/Modules/AnalyticsModule.h"
#include "Runtime/Cloud/Session/PlayerSession.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Mono/ScriptingObjects.h"

namespace
{
int32_t AnalyticsSessionInfo_get_sessionState()
{
    const PlayerSession* session = GetPlayerSession();
    return session != nullptr ? static_cast<int32_t>(session->GetState()) : static_cast<int32_t>(kSessionStopped);
}

int64_t AnalyticsSessionInfo_get_sessionId()
{
    const PlayerSession* session = GetPlayerSession();
    return session != nullptr ? session->GetSessionId() : 0;
}

int64_t AnalyticsSessionInfo_get_sessionElapsedTime()
{
    const PlayerSession* session = GetPlayerSession();
    return session != nullptr ? session->GetElapsedMs() : 0;
}

ScriptingStringPtr AnalyticsSessionInfo_get_userId()
{
    PlayerSession* session = GetPlayerSession();
    return ScriptingStringFromUTF8(session != nullptr ? session->GetUserId().c_str() : "");
}
} // namespace

#include "AnalyticsSessionInfoBindings.gen.h"
