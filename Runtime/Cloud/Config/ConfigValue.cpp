#include "Runtime/Cloud/Config/ConfigValue.h"

#include "Runtime/Cloud/Config/LenientJsonReading.h"
#include "Runtime/Json/Transfer/JsonReadTransfer.h"

namespace
{
constexpr int32_t kDefaultAppRunningSchedule[] = {60, 120, 120, 300, 600, 900};
constexpr int32_t kDefaultDispatchRetrySchedule[] = {1, 2, 30, 60, 120, 300};

constexpr char kDefaultEventsEndPoint[] = "https://events.cloud.quelt.invalid/v1/events";
constexpr char kDefaultEventsNewEndPoint[] = "https://collect.cloud.quelt.invalid/v1/events";
constexpr char kDefaultConfigEndPoint[] = "https://config.cloud.quelt.invalid";

template<size_t Count>
void Refill(dynamic_array<int32_t>& list, const int32_t (&values)[Count])
{
    list.clear();
    for (int32_t value : values)
        list.push_back(value);
}

// Reads a nested record from the member object of that name under the record's type name.
template<class Read>
void ReadObjectMember(JsonReadTransfer& transfer, const char* name, const char* typeName, Read read)
{
    ReadLenientMember(transfer, name, [&](const JsonValue&) {
        const char* savedTypeName = transfer.GetCurrentTypeName();
        transfer.SetCurrentTypeName(typeName);
        read();
        transfer.SetCurrentTypeName(savedTypeName);
    });
}
}

void GroupingConfig::Reset()
{
    m_MaxNumInQueue = 300;
    m_MaxNumInGroup = 30;
    m_MinWaitNumInGroup = 1;
    m_MaxTimeoutInSeconds = 300;
    m_ArchivedSessionExpiryInSeconds = 2592000;
    m_MaxContinuousRequest = 20;
    m_MaxContinuousRequestTimeoutInSeconds = 60;
}

void GroupingConfig::Read(JsonReadTransfer& transfer)
{
    ReadLenientInt32(transfer, "max_num_in_queue", m_MaxNumInQueue);
    ReadLenientInt32(transfer, "max_num_in_group", m_MaxNumInGroup);
    ReadLenientInt32(transfer, "min_wait_num_in_group", m_MinWaitNumInGroup);
    ReadLenientInt32(transfer, "max_timeout_in_sec", m_MaxTimeoutInSeconds);
    ReadLenientInt32(transfer, "archived_session_expiry_time_in_sec", m_ArchivedSessionExpiryInSeconds);
    ReadLenientInt32(transfer, "max_continuous_request", m_MaxContinuousRequest);
    ReadLenientInt32(transfer, "max_continuous_request_timeout_in_sec", m_MaxContinuousRequestTimeoutInSeconds);
}

void SessionConfig::Reset()
{
    m_ResumeTimeoutInSeconds = 1800;
    Refill(m_DispatchRetryInSeconds, kDefaultDispatchRetrySchedule);
    m_Grouping.Reset();
}

void SessionConfig::Read(JsonReadTransfer& transfer)
{
    JsonValue* object = transfer.GetCurrentNode();
    JsonValue* resume = object != nullptr && object->IsObject() ? JsonFindMember(transfer, object, "resume_timeout_in_sec") : nullptr;
    if (resume != nullptr && resume->IsNumber())
    {
        int32_t value = 0;
        ReadLenientInt32(transfer, "resume_timeout_in_sec", value);
        if (value != 0)
            m_ResumeTimeoutInSeconds = value;
    }
    ReadLenientList(transfer, "dispatch_retry_in_sec", m_DispatchRetryInSeconds);
    ReadObjectMember(transfer, "grouping", "GroupingConfig", [&] { m_Grouping.Read(transfer); });
}

void ConfigValue::Reset()
{
    m_Enabled = true;
    m_EventsEndPoint = kDefaultEventsEndPoint;
    m_EventsNewEndPoint = kDefaultEventsNewEndPoint;
    m_ConfigEndPoint = kDefaultConfigEndPoint;
    m_ProtocolVersion = -1;
    Refill(m_AppRunningTimeoutInSeconds, kDefaultAppRunningSchedule);
    m_Session.Reset();
}

void ConfigValue::Read(JsonReadTransfer& transfer, const char* memberName)
{
    ReadObjectMember(transfer, memberName, "ConfigValue", [&] {
        ReadLenientFlag(transfer, "enabled", m_Enabled);
        ReadLenientText(transfer, "events_end_point", m_EventsEndPoint);
        ReadLenientText(transfer, "events_new_end_point", m_EventsNewEndPoint);
        ReadLenientInt32(transfer, "protocol_version", m_ProtocolVersion);
        ReadLenientList(transfer, "app_running_timeout_in_sec", m_AppRunningTimeoutInSeconds);
        ReadObjectMember(transfer, "session", "SessionConfig", [&] { m_Session.Read(transfer); });
    });
}
