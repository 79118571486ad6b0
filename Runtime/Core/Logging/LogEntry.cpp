#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Core/Logging/ReportError.h"

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <pthread.h>

#include "Runtime/Core/Callbacks/CallbackRegistry.h"
#include "Runtime/Core/Logging/LogHandlers.h"
#include "Runtime/Core/Logging/PrintConsole.h"
#include "Runtime/Core/Logging/StackTrace.h"
#include "Runtime/Core/Services/SeamSlot.h"
#include "Runtime/Core/Threads/CurrentThread.h"
#include "Runtime/Memory/Containers/String.h"

// Any thread may report at any moment, also from inside an allocator that is running out of memory
// and before main. So the pipeline takes no lock, keeps its state in plain static words that need
// no construction, and counts its own re-entry per thread: an entry reported from within the
// output of an entry is still delivered, the level below that is dropped.

namespace
{
// Bits that select the log type, tested in this order (first match wins).
constexpr uint32_t kLogModeExceptionBits = 0x20000;
constexpr uint32_t kLogModeErrorBits = 0x102951;
constexpr uint32_t kLogModeAssertBits = 0x200002;
constexpr uint32_t kLogModeWarningBits = 0x1280;

// Bits that select the console printer, tested in this order; the rest print as errors.
constexpr uint32_t kLogModeLogPrinterBits = 0x404;
constexpr uint32_t kLogModeWarningPrinterBits = 0x280;
constexpr uint32_t kLogModeAssertPrinterBits = 0x200002;

// Bits that ask for the file-and-line layout whatever the stack-trace table says.
constexpr uint32_t kLogModeFileAndLineBits = 0x300;

// Deeper than this on one thread, an entry is dropped.
constexpr intptr_t kMaxLogDepth = 1;

// Indexed by log type; index 5 is settable but no type reads it. Plain words in effect (relaxed
// atomics): scripts may change an entry while another thread reports.
std::atomic<StackTraceLogType> g_StackTraceLogTypes[kStackTraceLogTypeCount] = {
    kStackTraceLogScriptOnly, // Error
    kStackTraceLogScriptOnly, // Assert
    kStackTraceLogScriptOnly, // Warning
    kStackTraceLogNone,       // Log
    kStackTraceLogScriptOnly, // Exception
    kStackTraceLogScriptOnly,
};

constinit SeamSlot<LogStackTraceCallback> g_LogStackTraceSlot;
constinit SeamSlot<ManagedLogHook> g_ManagedLogSlot;

// The per-thread depth lives in a thread-local key whose value is the depth itself (a new thread
// reads null, depth 0). The key is made during static initialisation through the initialiser
// below, or earlier by the first report; it is deleted at exit. Reports after that (from static
// destructors) count in one process-wide word instead, which still bounds the recursion.
struct LogDepthKey
{
    LogDepthKey() { m_Valid = pthread_key_create(&m_Key, nullptr) == 0; }
    ~LogDepthKey()
    {
        if (m_Valid)
            pthread_key_delete(m_Key);
        m_Valid = false;
    }

    pthread_key_t m_Key {};
    bool m_Valid = false;
};

LogDepthKey& GetLogDepthKey()
{
    static LogDepthKey s_Key;
    return s_Key;
}

struct LogDepthKeyInitializer
{
    LogDepthKeyInitializer() { GetLogDepthKey(); }
} g_LogDepthKeyInitializer;

std::atomic<intptr_t> g_LogDepthAfterExit{0};

intptr_t GetLogDepth()
{
    LogDepthKey& key = GetLogDepthKey();
    if (!key.m_Valid)
        return g_LogDepthAfterExit.load(std::memory_order_relaxed);
    return reinterpret_cast<intptr_t>(pthread_getspecific(key.m_Key));
}

void SetLogDepth(intptr_t depth)
{
    LogDepthKey& key = GetLogDepthKey();
    if (!key.m_Valid)
    {
        g_LogDepthAfterExit.store(depth, std::memory_order_relaxed);
        return;
    }
    pthread_setspecific(key.m_Key, reinterpret_cast<void*>(depth));
}

using ConsolePrinter = void (*)(const char* format, ...);

ConsolePrinter ChooseLogConsolePrinter(uint32_t mode)
{
    if ((mode & kLogModeLogPrinterBits) != 0)
        return PrintLogConsole;
    if ((mode & kLogModeWarningPrinterBits) != 0)
        return PrintWarningConsole;
    if ((mode & kLogModeAssertPrinterBits) != 0)
        return PrintAssertConsole;
    return PrintErrorConsole;
}

const char* NonNullLogText(const char* text)
{
    return text != nullptr ? text : "";
}

bool IsStackTraceLogTypeIndex(int32_t logType)
{
    return logType >= 0 && logType < kStackTraceLogTypeCount;
}
} // namespace

LogType LogTypeFromMode(uint32_t mode)
{
    if ((mode & kLogModeExceptionBits) != 0)
        return kLogTypeException;
    if ((mode & kLogModeErrorBits) != 0)
        return kLogTypeError;
    if ((mode & kLogModeAssertBits) != 0)
        return kLogTypeAssert;
    if ((mode & kLogModeWarningBits) != 0)
        return kLogTypeWarning;
    return kLogTypeLog;
}

void SetStackTraceLogType(int32_t logType, StackTraceLogType mode)
{
    // Scripts and stored settings hand the index through unchecked.
    if (!IsStackTraceLogTypeIndex(logType))
    {
        char message[128];
        std::snprintf(message, sizeof(message), "SetStackTraceLogType: log type %d is out of range (0-%d)", logType,
            kStackTraceLogTypeCount - 1);
        ReportFixedPlace(message, kLogModeError);
        return;
    }
    g_StackTraceLogTypes[logType].store(mode, std::memory_order_relaxed);
}

StackTraceLogType GetStackTraceLogType(int32_t logType)
{
    if (!IsStackTraceLogTypeIndex(logType))
        return kStackTraceLogNone;
    return g_StackTraceLogTypes[logType].load(std::memory_order_relaxed);
}

void SetStackTraceLogTypeForAll(StackTraceLogType mode)
{
    for (std::atomic<StackTraceLogType>& entry : g_StackTraceLogTypes)
        entry.store(mode, std::memory_order_relaxed);
}

void SetLogStackTraceCallback(LogStackTraceCallback callback)
{
    g_LogStackTraceSlot.Set(callback);
}

void SetManagedLogHook(ManagedLogHook hook)
{
    g_ManagedLogSlot.Set(hook);
}

void ClearManagedLogHook(ManagedLogHook hook)
{
    g_ManagedLogSlot.ResetIf(hook);
}

void ReportLogEntry(const char* message, int32_t errorNumber, const char* file, int32_t line, uint32_t mode,
    int32_t instanceID, uint32_t identifier, uint64_t extra)
{
    LogEntry entry;
    entry.message = NonNullLogText(message);
    entry.stackTrace = "";
    entry.printedStackTrace = "";
    entry.errorNumber = errorNumber;
    entry.file = NonNullLogText(file);
    entry.line = line;
    entry.mode = mode;
    entry.instanceID = instanceID;
    entry.identifier = identifier;
    entry.extra = extra;
    entry.invokeLogCallbacks = true;
    entry.Dispatch();
}

void ReportAssertLogEntry(const char* message, const char* file, int32_t line)
{
    ReportLogEntry(message, 0, file, line, kLogModeAssert, 0, 0, 0);
}

void LogEntry::Dispatch() const
{
    LogEntry copy = *this;
    const LogType logType = LogTypeFromMode(mode);
    const int32_t stackTraceMode =
        (mode & kLogModeDontExtractStacktrace) != 0 ? kStackTraceLogNone : GetStackTraceLogType(logType);

    copy.stackTrace = "";
    copy.printedStackTrace = "";

    // Capturing a trace allocates its texts, and an allocator that fails reports from inside that
    // allocation. Such a report has to count as nested, or every failed capture would start the
    // next one without end. An entry that Output would drop anyway needs no trace at all.
    const intptr_t depth = GetLogDepth();
    if (depth > kMaxLogDepth)
        return;
    SetLogDepth(depth + 1);

    // The strings outlive Output; the entry copy only borrows their texts.
    core::string stackTraceText(kMemTempAlloc);
    core::string printedStackTraceText(kMemTempAlloc);
    core::string fileText(kMemTempAlloc);

    if (stackTraceMode == kStackTraceLogScriptOnly)
    {
        const LogStackTraceCallback callback = g_LogStackTraceSlot.Get();
        if (callback != nullptr)
        {
            // A change the callback makes to the message copy is deliberately not taken over.
            const core::string messageText(NonNullLogText(message), kMemString);
            fileText.assign(NonNullLogText(file));
            callback(messageText, stackTraceText, printedStackTraceText, errorNumber, fileText, &copy.line, mode,
                instanceID);
            copy.stackTrace = stackTraceText.c_str();
            copy.printedStackTrace = printedStackTraceText.c_str();
            copy.file = fileText.c_str();
        }
    }
    else if (stackTraceMode == kStackTraceLogFull)
    {
        GetStacktrace(stackTraceText, 0);
        copy.stackTrace = stackTraceText.c_str();
        copy.printedStackTrace = stackTraceText.c_str();
    }

    SetLogDepth(depth);
    copy.Output();
}

void LogEntry::Output() const
{
    const LogType logType = LogTypeFromMode(mode);

    const intptr_t depth = GetLogDepth();
    if (depth > kMaxLogDepth)
        return;
    SetLogDepth(depth + 1);

    const char* messageText = NonNullLogText(message);
    const char* fileText = NonNullLogText(file);

    if (invokeLogCallbacks)
    {
        const bool isMainThread = CurrentThread::IsMainThread();
        GetCallbackRegistry().logMessage.Invoke(*this, logType, isMainThread);
    }

    core::string consoleText(messageText, kMemString);
    if (printedStackTrace != nullptr)
    {
        consoleText.append("\n", 1);
        consoleText.append(printedStackTrace);
    }

    core::string fullText(messageText, kMemString);
    if (stackTrace != nullptr)
    {
        fullText.append("\n", 1);
        fullText.append(stackTrace);
    }

    // The handlers get the short form: no file, no line, a trace only for asserts.
    if (errorNumber != 0)
        LogToHandlers(logType, "%s (Error: %d)\n\n", messageText, errorNumber);
    else if (logType == kLogTypeAssert)
    {
        fullText.insert(0, "Assertion failed: ");
        LogToHandlers(logType, "%s\n\n", fullText.c_str());
    }
    else
        LogToHandlers(logType, "%s\n\n", messageText);

    const ConsolePrinter printer = ChooseLogConsolePrinter(mode);
    if (GetStackTraceLogType(logType) != kStackTraceLogNone || (mode & kLogModeFileAndLineBits) != 0)
    {
        char errorText[128] = "";
        if (errorNumber != 0)
            std::snprintf(errorText, sizeof(errorText), "Error: %i ", errorNumber);
        const bool multiLine = consoleText.find('\n') != core::string::npos;
        const char* firstSeparator = multiLine ? "\n" : "";
        const char* lastSeparator = multiLine ? "\n\n" : "\n";
        printer("%s %s(%sFilename: %s Line: %i)%s", consoleText.c_str(), firstSeparator, errorText, fileText, line,
            lastSeparator);
    }
    else
        printer("%s\n", messageText);

    const ManagedLogHook hook = g_ManagedLogSlot.Get();
    if (hook != nullptr)
        hook(fullText, errorNumber, fileText, line, mode, instanceID, identifier, extra);

    SetLogDepth(depth);
}
