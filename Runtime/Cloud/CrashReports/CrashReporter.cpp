/*
 * Listens to the log for exceptions, posts the first occurrence of each at once and only counts
 * the repetitions until the next flush. Reports live in a map by key, guarded by one mutex because
 * log messages can arrive on different threads. Too many reports or repetitions make the reporter
 * stop itself: it leaves its callbacks, posts what is waiting and stays inactive.
 */
#include "Runtime/Cloud/CrashReports/CrashReporter.h"

#include <cstring>
#include <new>

#include "Runtime/Cloud/CrashReports/CrashReportPoster.h"
#include "Runtime/Cloud/Transport/CloudEndpointPolicy.h"
#include "Runtime/Core/Callbacks/CallbackRegistry.h"
#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/Text/FormatString.h"

CrashReporter::CrashReporter(const core::string& eventUrl, const core::string& projectId, uint64_t sessionId, CrashReportPoster& poster)
    : m_UploadUrl(FormatString("%s/%s", eventUrl.c_str(), projectId.c_str()))
    , m_ProjectId(projectId)
    , m_SessionId(sessionId)
    , m_Poster(poster)
{
    // Comes last, since a log message may arrive as soon as the entry is registered and needs the
    // members above.
    RegisterCallbacks();
}

CrashReporter::~CrashReporter()
{
    Stop();
}

CrashReporter* CrashReporter::Create(const core::string& eventUrl, const core::string& projectId, uint64_t sessionId)
{
    void* block = AllocateMemory(sizeof(CrashReporter), 16, kMemDefault);
    return new (block) CrashReporter(eventUrl, projectId, sessionId, GetCrashReportPoster());
}

void CrashReporter::Destroy(CrashReporter* reporter)
{
    if (reporter == nullptr)
        return;
    // The object was built in place in a raw block, so its destructor is called by hand before the
    // block goes back under the same label.
    reporter->~CrashReporter();
    FreeMemory(reporter, kMemDefault);
}

void CrashReporter::RegisterCallbacks()
{
    CallbackRegistry& registry = GetCallbackRegistry();
    registry.quitting.Register(&CrashReporter::FlushEntry, this);
    registry.logMessage.Register(&CrashReporter::LogEntryHandler, this);
    registry.scriptReloadCompleted.Register(&CrashReporter::ScriptReloadEntry, this);
}

void CrashReporter::UnregisterCallbacks()
{
    CallbackRegistry& registry = GetCallbackRegistry();
    registry.quitting.Unregister(&CrashReporter::FlushEntry, this);
    registry.logMessage.Unregister(&CrashReporter::LogEntryHandler, this);
    registry.scriptReloadCompleted.Unregister(&CrashReporter::ScriptReloadEntry, this);
}

void CrashReporter::OnScriptReload()
{
    // A stopped reporter has left its callbacks and must not be put back by a reload.
    if (!IsActive())
        return;
    CallbackRegistry& registry = GetCallbackRegistry();
    registry.logMessage.Unregister(&CrashReporter::LogEntryHandler, this);
    registry.logMessage.Register(&CrashReporter::LogEntryHandler, this);
}

void CrashReporter::OnLogMessage(const LogEntry& entry, LogType type)
{
    if (type != kLogTypeException || !IsActive() || !GetCaptureExceptions())
        return;
    const char* message = entry.message != nullptr ? entry.message : "";
    const char* stackTrace = entry.stackTrace != nullptr ? entry.stackTrace : "";
    const size_t messageLength = std::strlen(message);
    const size_t stackTraceLength = std::strlen(stackTrace);
    // Hashing happens before the lock is taken, so other logging threads do not wait for it.
    const CrashReportKey key = ComputeCrashReportKey(message, messageLength, stackTrace, stackTraceLength);

    MutexAutoLock lock(m_Mutex);
    // A stop on another thread may have come between the first look and the lock.
    if (!IsActive())
        return;
    auto found = m_Reports.find(key);
    if (found != m_Reports.end())
    {
        ++found->second.counter;
        // Stopping flushes the map and may erase the entry just found, so nothing touches it
        // afterwards.
        if (found->second.counter > kMaxRepetitions || m_Reports.size() > kMaxReports)
            StopLocked();
        return;
    }
    CrashReport report = BuildCrashReport(m_ProjectId, m_SessionId, message, messageLength, stackTrace, stackTraceLength);
    // A post that did not start keeps its count, so the next flush tries again.
    if (Upload(report))
        report.counter = 0;
    // Stored even when already posted, with a count of 0, so that repetitions find it. After three
    // more occurrences, a flush posts one report with counter 3.
    m_Reports.emplace(key, std::move(report));
    if (m_Reports.size() > kMaxReports)
        StopLocked();
}

bool CrashReporter::Upload(const CrashReport& report)
{
    // The report carries the device's and the user's ids: never to an unchecked endpoint.
    if (!IsCloudEndpointAllowed(m_UploadUrl))
        return false;
    return m_Poster.Post(m_UploadUrl, report.ToJson());
}

uint32_t CrashReporter::Flush()
{
    MutexAutoLock lock(m_Mutex);
    uint32_t posted = 0;
    for (auto it = m_Reports.begin(); it != m_Reports.end();)
    {
        CrashReport& report = it->second;
        // A post that does not start leaves the entry and its count for the next flush.
        if (report.counter != 0 && !Upload(report))
        {
            ++it;
            continue;
        }
        // Entries without new occurrences are dropped unposted and not counted. Once erased, the
        // same exception is treated as new and posted at once.
        if (report.counter != 0)
            ++posted;
        it = m_Reports.erase(it);
    }
    return posted;
}

void CrashReporter::StopLocked()
{
    // The caller holds the mutex, and Flush locks it again, so it must allow re-entry by the same
    // thread. Clearing the flag first makes exceptions logged during the flush be ignored.
    m_Active.store(false, std::memory_order_release);
    UnregisterCallbacks();
    Flush();
}

void CrashReporter::Stop()
{
    MutexAutoLock lock(m_Mutex);
    // Makes a second stop do nothing, such as the destructor's after the reporter has stopped
    // itself.
    if (!IsActive())
        return;
    StopLocked();
}

size_t CrashReporter::GetReportCount()
{
    MutexAutoLock lock(m_Mutex);
    return m_Reports.size();
}

void CrashReporter::FlushEntry(const void* reporter)
{
    const_cast<CrashReporter*>(static_cast<const CrashReporter*>(reporter))->Flush();
}

void CrashReporter::LogEntryHandler(const void* reporter, const LogEntry& entry, LogType type, bool)
{
    const_cast<CrashReporter*>(static_cast<const CrashReporter*>(reporter))->OnLogMessage(entry, type);
}

void CrashReporter::ScriptReloadEntry(const void* reporter)
{
    const_cast<CrashReporter*>(static_cast<const CrashReporter*>(reporter))->OnScriptReload();
}
