#pragma once
// Turns the managed exceptions of the log into crash reports for one session. A new exception is
// posted at once; a repetition (same key) only counts, and the counts go out at a flush: a pause,
// the quit or the reporter's stop. The reporter stops itself for good once it holds more than 100
// distinct reports or one exception repeats more than 10000 times between flushes, so a game
// that throws every frame costs the endpoint a bounded number of posts.
//
// Reports go only to an https endpoint (or the loopback test server while the endpoint policy
// allows it): an empty or plain-http event URL posts nothing, and a report whose post did not
// start keeps its count for the next flush.
//
// The log's list runs on whatever thread logs; the map, the counts and the posts are guarded by
// one recursive mutex, since a stop inside the log handler flushes. Construction, the script
// reload, the switch and destruction come from the main thread.
#include <atomic>
#include <cstdint>
#include <map>

#include "Runtime/Cloud/CrashReports/CrashReport.h"
#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Memory/Containers/String.h"

class CrashReportPoster;
struct LogEntry;
enum LogType : int32_t;

class CrashReporter
{
public:
    static constexpr size_t kMaxReports = 100;
    static constexpr uint32_t kMaxRepetitions = 10000;

    /// Joins the quit, log and script-reload lists; the upload URL is "<eventUrl>/<projectId>".
    CrashReporter(const core::string& eventUrl, const core::string& projectId, uint64_t sessionId, CrashReportPoster& poster);
    ~CrashReporter();
    CrashReporter(const CrashReporter&) = delete;
    CrashReporter& operator=(const CrashReporter&) = delete;

    /// Allocated under the default label.
    static CrashReporter* Create(const core::string& eventUrl, const core::string& projectId, uint64_t sessionId);
    static void Destroy(CrashReporter* reporter);

    /// Captures an exception entry; every other type is ignored.
    void OnLogMessage(const LogEntry& entry, LogType type);
    /// Posts every report with an unposted count, then forgets the posted ones; the number posted.
    uint32_t Flush();
    /// Leaves the lists and flushes; nothing once stopped.
    void Stop();
    /// The log handler again, after the script assemblies were reloaded: never twice.
    void OnScriptReload();

    bool IsActive() const { return m_Active.load(std::memory_order_acquire); }
    bool GetCaptureExceptions() const { return m_CaptureExceptions.load(std::memory_order_relaxed); }
    void SetCaptureExceptions(bool capture) { m_CaptureExceptions.store(capture, std::memory_order_relaxed); }
    const core::string& GetUploadUrl() const { return m_UploadUrl; }
    size_t GetReportCount();

private:
    void RegisterCallbacks();
    void UnregisterCallbacks();
    /// True when the post started.
    bool Upload(const CrashReport& report);
    void StopLocked();

    static void FlushEntry(const void* reporter);
    static void LogEntryHandler(const void* reporter, const LogEntry& entry, LogType type, bool mainThread);
    static void ScriptReloadEntry(const void* reporter);

    std::atomic<bool> m_Active {true};
    std::atomic<bool> m_CaptureExceptions {true};
    core::string m_UploadUrl;
    core::string m_ProjectId;
    uint64_t m_SessionId;
    CrashReportPoster& m_Poster;
    Mutex m_Mutex;
    std::map<CrashReportKey, CrashReport> m_Reports;
};
