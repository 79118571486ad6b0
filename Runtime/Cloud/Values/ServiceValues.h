#pragma once
// The values the cloud service keeps from one run to the next, as one compact JSON object:
//
//     {"config_etag":"","app_info_hash":0,"app_installed":false,"engine_ver":"","app_ver":""}
//
// and the analytics service's extension with "custom_event_time" and "custom_event_count". Reading
// is lenient (texts from any scalar, counts from numbers or digits, flags from booleans, text or
// numbers) and leaves the fields whose members are absent; text that does not parse reads nothing.
// The records hold no lock: their owner keeps them on one thread at a time.
#include <cstdint>

#include "Runtime/Memory/Containers/String.h"

class JsonReadTransfer;
class JsonWriteTransfer;

class ServiceValues
{
public:
    ServiceValues() = default;
    virtual ~ServiceValues() = default;

    /// Empties the entity tag, zeroes the hash and clears the installed flag; the versions stay.
    virtual void Reset();
    /// Reads each of its members present in the transfer's current object.
    virtual void Read(JsonReadTransfer& transfer);
    /// Adds its members to the transfer's current object in their fixed order.
    virtual void Write(JsonWriteTransfer& transfer);

    core::string m_ConfigETag;
    core::string m_EngineVersion;
    core::string m_AppVersion;
    uint32_t m_AppInfoHash = 0;
    bool m_AppInstalled = false;
};

class AnalyticsValues : public ServiceValues
{
public:
    void Reset() override;
    void Read(JsonReadTransfer& transfer) override;
    void Write(JsonWriteTransfer& transfer) override;

    uint64_t m_CustomEventTime = 0;
    uint32_t m_CustomEventCount = 0;
};

/// Replaces `out` with the values' compact JSON text.
void ValuesToJsonText(ServiceValues& values, core::string& out);
/// Reads the values from the text: false and nothing done for empty text, otherwise true (also
/// when the text does not parse, which reads nothing).
bool ValuesFromJsonText(ServiceValues& values, const core::string& text);

/// The user identifier of a legacy values file of the analytics data folders (the member "userid"),
/// or empty text: under the persistent data path, the project's "Analytics" folder, then its
/// "Cloud/Analytics" folder. Without a persistent data path nothing is looked up.
core::string ReadLegacyUserId();
/// The same lookup under `base` for `project`.
core::string ReadLegacyUserIdUnder(const core::string& base, const core::string& project);
