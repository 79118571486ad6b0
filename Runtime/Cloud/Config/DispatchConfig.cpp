#include "Runtime/Cloud/Config/DispatchConfig.h"

#include "Runtime/Cloud/Config/ConfigValue.h"

void BuildDispatchConfig(const ConfigValue& value, int32_t referenceProtocolVersion, const core::string& eventsUrlOverride,
    const core::string& newEventsUrlOverride, DispatchConfig& out)
{
    const GroupingConfig& grouping = value.m_Session.m_Grouping;
    out.m_EventFormat = referenceProtocolVersion != 0 ? 2 : 1;
    out.m_GroupSize = grouping.m_MaxNumInGroup;
    out.m_ArchivedSessionExpiryInSeconds = grouping.m_ArchivedSessionExpiryInSeconds;
    out.m_ContinuousRequestLimit = grouping.m_MaxContinuousRequest;
    out.m_ContinuousRequestPauseInSeconds = grouping.m_MaxContinuousRequestTimeoutInSeconds;
    out.m_EventsUrl = eventsUrlOverride.empty() ? value.m_EventsEndPoint : eventsUrlOverride;
    out.m_NewEventsUrl = newEventsUrlOverride.empty() ? value.m_EventsNewEndPoint : newEventsUrlOverride;
    out.m_DispatchRetryInSeconds = value.m_Session.m_DispatchRetryInSeconds;
}
