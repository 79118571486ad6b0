#pragma once
// One batch of a service's events: the lines, the session header they travel with, how they are
// to be sent, the batch id and the flags its holder (the batch queue or the dispatcher) tracks
// what is unsaved and who holds it with. The folder it is archived to is "<id>.<8 hex digits>"
// below the root folder:
//
//     1700000000 s, counter 7  ->  id 170000000000007  ->  170000000000007.3fa01c9e/{e,s,g,d}
//
// No lock: the holder runs every operation on one record on one thread at a time; only the
// process-wide id counter is shared.
#include <cstdint>

#include "Runtime/Cloud/Events/EventLineList.h"
#include "Runtime/Memory/Containers/String.h"

class EventBatchQueue;

/// seconds × 100000 + counter.
uint64_t ComposeArchivedSessionId(uint32_t seconds, uint16_t counter);
void SplitArchivedSessionId(uint64_t id, uint32_t& seconds, uint16_t& counter);
/// The id of a folder name's leading digits, split; 0 and 0 without leading digits.
void ParseArchivedSessionId(const char* text, uint32_t& seconds, uint16_t& counter);

class ArchivedSession;

/// The two body layouts around texts that are already JSON; nothing is escaped or checked. The line
/// layout is {"name":header} and a newline (no line without a header), then the events text; the
/// object layout is {"first":header,"second":value} with each member left out when its text is empty.
void ComposeLineBody(const ArchivedSession& session, const core::string& name, const core::string& events, core::string& out);
void ComposeObjectBody(const ArchivedSession& session, const core::string& firstName, const core::string& secondName,
    const core::string& value, core::string& out);

class ArchivedSession
{
public:
    ArchivedSession() = default;
    ArchivedSession(const ArchivedSession&) = delete;
    ArchivedSession& operator=(const ArchivedSession&) = delete;

    /// An empty batch again; root folder, owner, slot index and the delete diagnostics stay.
    void Reset();
    /// Shares the line, assigning the id on the first one; sets events dirty.
    bool AddEvent(EventLine& line);
    /// Releases the first lines; a record without lines is left alone.
    void RemoveFirstEvents(size_t count);
    /// The id of the wall clock's current second and the next counter value (wrapping at 65536).
    void AssignId();

    /// XXH32 of the header text, the folder name's hash part.
    uint32_t HeaderHash() const;
    /// Writes the folder (naming it first when unnamed): "s" and "g" when header dirty, "e" always.
    bool Archive();
    /// Rewrites "e" when events dirty.
    bool SaveEvents();
    /// Fills a reset record from the folder below the root. A header file that is not a JSON
    /// object text refuses the folder.
    bool Restore(const char* folderName, char* buffer, size_t bufferSize);
    /// Deletes the folder, file by file when the whole cannot go, filling the delete diagnostics;
    /// true when no directory remains.
    bool RemoveFolder(const char* folderName);

    /// The line body of the valid lines among the first `count`: the header line {"name":header}
    /// (when there is a header) and one event per line. Answers the lines placed; with none the
    /// body is left as it was.
    size_t BuildLineBody(size_t count, const core::string& name, core::string& body, size_t& flagged, size_t& skipped) const;
    /// The object body {"first":header,"second":[events]} of the same lines.
    size_t BuildObjectBody(size_t count, const core::string& firstName, const core::string& secondName, core::string& body,
        size_t& flagged, size_t& skipped) const;
    /// The delete-failed report of this record's folder and delete diagnostics, serialized flat.
    void BuildDeleteFailedEvent(core::string& text) const;
    /// The report as a line body and as an object body whose events are a one-element array.
    bool BuildLineDeleteReport(const core::string& name, core::string& body) const;
    bool BuildObjectDeleteReport(const core::string& firstName, const core::string& secondName, core::string& body) const;

    core::string m_RootFolder;
    core::string m_FolderName;
    EventBatchQueue* m_Owner = nullptr;
    core::string m_ProtocolSelector;
    core::string m_HeaderText;
    EventLineList m_Events;
    uint8_t m_InUse = 0;
    uint8_t m_EventsDirty = 0;
    uint8_t m_HeaderDirty = 0;
    uint8_t m_HeldByDispatcher = 0;
    uint8_t m_DispatchScheduled = 0;
    uint8_t m_ScheduleElapsed = 0;
    uint64_t m_Id = 0;
    uint16_t m_SlotIndex = 0;
    uint32_t m_CreatedSeconds = 0;
    uint16_t m_Counter = 0;
    uint8_t m_EventsFileDeleted = 0;
    uint8_t m_EventsFileLocked = 0;
    uint8_t m_HeaderFileDeleted = 0;
    uint8_t m_HeaderFileLocked = 0;
};
