#pragma once
// The settings of one service's event dispatch, derived from its "connect" values and copied by
// value into the service's web instance.
#include <cstdint>

#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Memory/Containers/String.h"

struct ConfigValue;

struct DispatchConfig
{
    /// 1: an object of "header" and "events" to the events URL; 2: the line layout to the new one.
    int32_t m_EventFormat = 1;
    int32_t m_GroupSize = 1;
    int32_t m_ArchivedSessionExpiryInSeconds = 2592000;
    int32_t m_ContinuousRequestLimit = 20;
    int32_t m_ContinuousRequestPauseInSeconds = 60;
    core::string m_HeaderMemberName = core::string("header");
    core::string m_CommonMemberName = core::string("common");
    core::string m_EventsMemberName = core::string("events");
    core::string m_EventsUrl;
    core::string m_NewEventsUrl;
    dynamic_array<int32_t> m_DispatchRetryInSeconds;
};

/// Fills the integers, the URLs (a non-empty override wins over the configured one) and a copy of
/// the retry schedule from the values; the member names stay. A non-zero reference protocol
/// version selects format 2.
void BuildDispatchConfig(const ConfigValue& value, int32_t referenceProtocolVersion, const core::string& eventsUrlOverride,
    const core::string& newEventsUrlOverride, DispatchConfig& out);
