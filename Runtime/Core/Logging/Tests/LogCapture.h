#pragma once
// Test helper: records every log entry reported while an instance lives, on any thread.
//
//     LogCapture capture;
//     allocator.Allocate(hugeSize);
//     EXPECT_TRUE(capture.Contains("Size overflow in allocator."));
//
// It listens on the logMessage callback list, so it sees the entry itself (message, mode, error
// number, type), not its printed layout. Entries are still printed as usual. Captures may nest;
// each live one records every entry. Create and destroy captures on the main thread.
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "Runtime/Core/Callbacks/CallbackRegistry.h"
#include "Runtime/Core/Logging/LogEntry.h"

/// One entry as the log callbacks saw it, with its texts copied.
struct CapturedLogEntry
{
    std::string message;
    std::string file;
    int32_t line = 0;
    int32_t errorNumber = 0;
    uint32_t mode = 0;
    int32_t instanceID = 0;
    uint32_t identifier = 0;
    LogType type = kLogTypeLog;
    bool isMainThread = false;
};

/// Records the entries reported during its lifetime.
class LogCapture
{
public:
    LogCapture()
    {
        std::lock_guard<std::recursive_mutex> lock(GetLock());
        m_Previous = GetHead();
        GetHead() = this;
        // One registration serves every live capture, so the list's plain unregister can remove it.
        if (m_Previous == nullptr)
            GetCallbackRegistry().logMessage.Register(&LogCapture::OnLogMessage);
    }

    ~LogCapture()
    {
        std::lock_guard<std::recursive_mutex> lock(GetLock());
        LogCapture** link = &GetHead();
        while (*link != nullptr && *link != this)
            link = &(*link)->m_Previous;
        if (*link == this)
            *link = m_Previous;
        if (GetHead() == nullptr)
            GetCallbackRegistry().logMessage.Unregister(&LogCapture::OnLogMessage);
    }

    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    /// A copy of the recorded entries in reporting order.
    std::vector<CapturedLogEntry> Entries() const
    {
        std::lock_guard<std::recursive_mutex> lock(GetLock());
        return m_Entries;
    }

    /// The recorded messages in reporting order.
    std::vector<std::string> Messages() const
    {
        std::lock_guard<std::recursive_mutex> lock(GetLock());
        std::vector<std::string> messages;
        for (const CapturedLogEntry& entry : m_Entries)
            messages.push_back(entry.message);
        return messages;
    }

    /// True when some recorded message contains `text`.
    bool Contains(const std::string& text) const { return CountContaining(text) != 0; }

    /// The number of recorded messages that contain `text`.
    size_t CountContaining(const std::string& text) const
    {
        std::lock_guard<std::recursive_mutex> lock(GetLock());
        size_t count = 0;
        for (const CapturedLogEntry& entry : m_Entries)
            count += entry.message.find(text) != std::string::npos ? 1 : 0;
        return count;
    }

    /// True when nothing was recorded.
    bool Empty() const
    {
        std::lock_guard<std::recursive_mutex> lock(GetLock());
        return m_Entries.empty();
    }

    /// Forgets what was recorded so far.
    void Clear()
    {
        std::lock_guard<std::recursive_mutex> lock(GetLock());
        m_Entries.clear();
    }

private:
    static void OnLogMessage(const LogEntry& entry, LogType type, bool isMainThread)
    {
        CapturedLogEntry captured;
        captured.message = entry.message != nullptr ? entry.message : "";
        captured.file = entry.file != nullptr ? entry.file : "";
        captured.line = entry.line;
        captured.errorNumber = entry.errorNumber;
        captured.mode = entry.mode;
        captured.instanceID = entry.instanceID;
        captured.identifier = entry.identifier;
        captured.type = type;
        captured.isMainThread = isMainThread;
        // Recursive: copying the texts may allocate, and an allocator may report in turn.
        std::lock_guard<std::recursive_mutex> lock(GetLock());
        for (LogCapture* capture = GetHead(); capture != nullptr; capture = capture->m_Previous)
            capture->m_Entries.push_back(captured);
    }

    static std::recursive_mutex& GetLock()
    {
        static std::recursive_mutex s_Lock;
        return s_Lock;
    }

    static LogCapture*& GetHead()
    {
        static LogCapture* s_Head = nullptr;
        return s_Head;
    }

    LogCapture* m_Previous = nullptr;
    std::vector<CapturedLogEntry> m_Entries;
};
