#pragma once
// The "connect" section of a service's remote configuration, with its defaults, read by the
// lenient rules (LenientJsonReading.h). A document overwrites only the fields whose keys it holds:
//
//     {"connect":{"enabled":true,"session":{"dispatch_retry_in_sec":[1,5],"grouping":{...}}}}
//
// The records hold no lock: they are written while a document is dispatched and read after.
#include <cstdint>

#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Memory/Containers/String.h"

class JsonReadTransfer;

struct GroupingConfig
{
    GroupingConfig() { Reset(); }
    void Reset();
    /// Reads the seven keys of the transfer's current object.
    void Read(JsonReadTransfer& transfer);

    int32_t m_MaxNumInQueue;
    int32_t m_MaxNumInGroup;
    int32_t m_MinWaitNumInGroup;
    int32_t m_MaxTimeoutInSeconds;
    int32_t m_ArchivedSessionExpiryInSeconds;
    int32_t m_MaxContinuousRequest;
    int32_t m_MaxContinuousRequestTimeoutInSeconds;
};

struct SessionConfig
{
    SessionConfig() { Reset(); }
    void Reset();
    void Read(JsonReadTransfer& transfer);

    /// Kept when the document's value is not an integer or reads as 0.
    int32_t m_ResumeTimeoutInSeconds;
    dynamic_array<int32_t> m_DispatchRetryInSeconds;
    GroupingConfig m_Grouping;
};

struct ConfigValue
{
    ConfigValue() { Reset(); }
    void Reset();
    /// Reads the member of that name of the transfer's current object; nothing when absent.
    void Read(JsonReadTransfer& transfer, const char* memberName);

    bool m_Enabled;
    core::string m_EventsEndPoint;
    core::string m_EventsNewEndPoint;
    /// No key sets it: only the built-in default or the service's override.
    core::string m_ConfigEndPoint;
    int32_t m_ProtocolVersion;
    dynamic_array<int32_t> m_AppRunningTimeoutInSeconds;
    SessionConfig m_Session;
};
