#pragma once
// The base of every event the cloud services send: its kind name, its dispatch flags and its time
// stamp "ts", and the one-line JSON text the events endpoint expects:
//
//     {"type":"analytics.appStart.v1","msg":{"ts":1700000000000}}    version 1, prefix "analytics"
//     {"type":"error","ts":0,"name":"delete_failed",...}              version 0: the flat form
//
// A kind adds its members by overriding ToJson, as a rule after calling the base so that "ts" comes
// first; they are written as they come, so their order is the line's. Events are short-lived values
// used by one thread at a time.
#include <cstdint>

#include "Runtime/Memory/Containers/String.h"

class CloudEventWriter;

/// Dispatch flag bits an event carries into its line.
enum CloudEventDispatchFlags : uint32_t
{
    /// The batch receiving the event is dispatched at once.
    kCloudEventFlushBatch = 1,
    /// The batch receiving the event is written to disk at once.
    kCloudEventArchiveBatch = 2,
};

/// The dispatch flags of a known event kind ("appStart" 1, "deviceInfo" 2, "custom" 0, ...); 0 for
/// a kind the table does not know.
uint32_t GetCloudEventKindFlags(const char* kindName);

class CloudServiceEvent
{
public:
    CloudServiceEvent(const char* kindName, uint32_t dispatchFlags);
    virtual ~CloudServiceEvent() = default;
    CloudServiceEvent(const CloudServiceEvent&) = delete;
    CloudServiceEvent& operator=(const CloudServiceEvent&) = delete;

    /// Writes the event's members into the writer's current object; the base writes "ts".
    virtual void ToJson(CloudEventWriter& writer);

    /// Replaces `out` with the event's compact JSON text. A non-zero version wraps the members in
    /// "msg" under the type "prefix.name.vN" ("name.vN" without a prefix); version 0 puts "type"
    /// (the bare name) and the members side by side and ignores the prefix.
    void Serialize(core::string& out, uint32_t version, const char* prefix);

    const core::string& GetName() const { return m_Name; }
    uint32_t GetDispatchFlags() const { return m_DispatchFlags; }
    uint64_t GetTimeStamp() const { return m_TimeStamp; }
    /// Milliseconds since 1970-01-01 UTC; set by the posting code just before serializing.
    void SetTimeStamp(uint64_t milliseconds) { m_TimeStamp = milliseconds; }

private:
    core::string m_Name;
    uint32_t m_DispatchFlags;
    uint64_t m_TimeStamp = 0;
};
