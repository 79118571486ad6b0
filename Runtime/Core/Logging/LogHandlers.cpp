/*
 * Keeps a doubly linked list of output callbacks and passes each log entry through it in
 * registration order. OpenLogFile turns a command-line path into a stream and registers the
 * built-in file writer, which LogToHandlers then reaches like any other handler. The first
 * registration creates the list and ClearLogHandlers frees it, after which a new registration
 * starts another. No lock guards the list, so a change must not overlap a walk on another thread.
 */
#include "Runtime/Core/Logging/LogHandlers.h"

#include <cerrno>
#include <sys/stat.h>

#include "Runtime/Core/Logging/LogFilePath.h"
#include "Runtime/Core/Logging/PrintConsole.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Memory/Paths/PathNames.h"
#include "Runtime/Memory/Startup/CommandLine.h"

namespace
{
struct LogHandlerNode
{
    LogHandlerNode* next;
    LogHandlerNode* previous;
    LogHandler handler;
};

struct LogHandlerList
{
    LogHandlerNode* first;
    LogHandlerNode* last;
};

// The list sits beneath the memory manager's reports, so its head and nodes come straight from
// the manager under the Log label, never through operator new. Changed on the main thread only.
LogHandlerList* g_LogHandlerList = nullptr;
// The single stream of the file handler; every file-handler node writes to it.
FILE* g_LogHandlerStream = nullptr;

LogHandlerList* GetOrCreateLogHandlerList()
{
    if (g_LogHandlerList == nullptr)
    {
        void* memory = AllocateMemory(sizeof(LogHandlerList), kDefaultMemoryAlignment, kMemLog, kAllocateOptionNone, __FILE__, __LINE__);
        if (memory == nullptr)
            return nullptr;
        // The block is raw memory and no constructor runs, so both ends are set by hand.
        g_LogHandlerList = static_cast<LogHandlerList*>(memory);
        g_LogHandlerList->first = nullptr;
        g_LogHandlerList->last = nullptr;
    }
    return g_LogHandlerList;
}

int WriteToLogHandlerStream(int /*type*/, const char* format, va_list arguments)
{
    FILE* stream = g_LogHandlerStream;
    if (stream == nullptr)
        return 1;
    vfprintf(stream, format, arguments);
    // Flushed per entry, so the text has left the process's buffer if it ends abruptly.
    fflush(stream);
    return 1;
}

// mkdir -p for the folder part of `path` (everything before its last slash); folders that exist
// already are fine, and a failure shows itself when the file is opened.
void CreateFolderOfLogPath(core::string& path)
{
    char* text = path.data();
    size_t lastSlash = core::string::npos;
    for (size_t i = 0; i < path.size(); ++i)
    {
        if (text[i] == '/')
            lastSlash = i;
    }
    if (lastSlash == core::string::npos || lastSlash == 0)
        return;
    // Starts at 1 to pass over a root slash. For "/home/a/log.txt" the last slash is at 7, so the
    // loop makes "/home" at 5 and "/home/a" at 7; the second of two adjacent slashes is skipped.
    for (size_t i = 1; i <= lastSlash; ++i)
    {
        if (text[i] != '/' || text[i - 1] == '/')
            continue;
        text[i] = '\0';
        const int result = mkdir(text, 0777);
        // Saved at once, before another call can overwrite it; the slash goes back before any
        // return, because the caller still opens the full path.
        const int error = errno;
        text[i] = '/';
        if (result != 0 && error != EEXIST)
            return;
    }
}
} // namespace

void AddLogHandler(LogHandler handler)
{
    LogHandlerList* list = GetOrCreateLogHandlerList();
    if (list == nullptr)
        return;
    void* memory = AllocateMemory(sizeof(LogHandlerNode), kDefaultMemoryAlignment, kMemLog, kAllocateOptionNone, __FILE__, __LINE__);
    if (memory == nullptr)
        return;
    LogHandlerNode* node = static_cast<LogHandlerNode*>(memory);
    node->next = nullptr;
    node->previous = list->last;
    node->handler = handler;
    if (list->last != nullptr)
        list->last->next = node;
    else
        list->first = node;
    list->last = node;
}

void RemoveLogHandler(LogHandler handler)
{
    LogHandlerList* list = g_LogHandlerList;
    if (list == nullptr)
        return;
    LogHandlerNode* node = list->first;
    while (node != nullptr)
    {
        // Read before the node is freed; the walk goes on after a match because a handler may be
        // registered twice.
        LogHandlerNode* next = node->next;
        if (node->handler == handler)
        {
            if (node->previous != nullptr)
                node->previous->next = node->next;
            else
                list->first = node->next;
            if (node->next != nullptr)
                node->next->previous = node->previous;
            else
                list->last = node->previous;
            FreeMemory(node, kMemLog);
        }
        node = next;
    }
}

void RegisterLogHandler(FILE* stream)
{
    // A handler gets no context argument, so the stream reaches the writer through this global.
    g_LogHandlerStream = stream;
    AddLogHandler(&WriteToLogHandlerStream);
}

void LogToHandlers(int type, const char* format, ...)
{
    LogHandlerList* list = g_LogHandlerList;
    if (list == nullptr)
        return;
    for (LogHandlerNode* node = list->first; node != nullptr;)
    {
        // Read ahead: a handler may remove itself.
        LogHandlerNode* next = node->next;
        // A handler uses up its list while formatting, so the next one needs its own start.
        va_list arguments;
        va_start(arguments, format);
        node->handler(type, format, arguments);
        va_end(arguments);
        node = next;
    }
}

void ClearLogHandlers()
{
    LogHandlerList* list = g_LogHandlerList;
    // Detached before the frees, so an entry logged while they run finds no list instead of freed
    // nodes.
    g_LogHandlerList = nullptr;
    if (list != nullptr)
    {
        LogHandlerNode* node = list->first;
        while (node != nullptr)
        {
            LogHandlerNode* next = node->next;
            FreeMemory(node, kMemLog);
            node = next;
        }
        FreeMemory(list, kMemLog);
    }
    ClearLogFilePath();
}

bool OpenLogFile()
{
    const char* value = FindFirstValueForARGV("cleanedLogFile");
    core::string path(value != nullptr ? value : "", kMemString);
    if (path.empty())
    {
        PrintConsole("Unable to open log %s\n", path.c_str());
        return false;
    }
    // Must come before the folder step, which recognises only forward slashes.
    ConvertSeparatorsToForwardSlashes(path);
    CreateFolderOfLogPath(path);
    FILE* stream = std::fopen(path.c_str(), "w");
    if (stream == nullptr)
    {
        PrintConsole("Unable to open log %s\n", path.c_str());
        return false;
    }
    RegisterLogHandler(stream);
    return true;
}
