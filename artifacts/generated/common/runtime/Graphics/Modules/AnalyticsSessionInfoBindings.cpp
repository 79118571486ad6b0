// The internal calls of AnalyticsSessionInfo: static reads of the connect session record. The
// elapsed time keeps growing while the session runs (started or resumed) and stands still
// otherwise; the user identifier is the one kept in the player preferences.
#include <cstdint>

#include "artifacts/generated/common/runtime/BindingRegistration.h"
#include "artifacts/generated/common/runtime/Graphics/Modules/AnalyticsModule.h"
#include "artifacts/generated/common/runtime/Graphics/Modules/CloudConnectSession.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Mono/ScriptingObjects.h"

namespace
{
int32_t AnalyticsSessionInfo_get_sessionState()
{
    return GetCloudConnectSession().m_State;
}

int64_t AnalyticsSessionInfo_get_sessionId()
{
    return GetCloudConnectSession().m_Identifier;
}

int64_t AnalyticsSessionInfo_get_sessionElapsedTime()
{
    return GetCloudConnectSessionElapsedTime(GetCloudConnectSession(), CloudConnectSessionClock());
}

ScriptingStringPtr AnalyticsSessionInfo_get_userId()
{
    return ScriptingStringFromUTF8(GetCloudConnectUserId().c_str());
}
} // namespace

#include "AnalyticsSessionInfoBindings.gen.h"
