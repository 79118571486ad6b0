#include "Runtime/Core/Logging/LogFilePath.h"

#include <cstring>
#include <new>

#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Memory/Allocation.h"

namespace
{
char* g_LogFilePath = nullptr;

// Never destroyed: the log may be written from static destructors after this file's statics are gone.
Mutex& GetLogFilePathMutex()
{
    alignas(Mutex) static unsigned char s_Storage[sizeof(Mutex)];
    static Mutex* s_Mutex = new (s_Storage) Mutex();
    return *s_Mutex;
}

// Takes ownership of `copy` (or null) and returns the block it replaced; the caller frees it
// outside the lock.
char* ExchangeLogFilePath(char* copy)
{
    MutexAutoLock lock(GetLogFilePathMutex());
    char* previous = g_LogFilePath;
    g_LogFilePath = copy;
    return previous;
}
} // namespace

void SetLogFilePathText(const char* path)
{
    char* copy = nullptr;
    if (path != nullptr)
    {
        const size_t length = std::strlen(path);
        copy = static_cast<char*>(AllocateMemory(length + 1, kDefaultMemoryAlignment, kMemLog, kAllocateOptionNone, __FILE__, __LINE__));
        if (copy == nullptr)
            return;
        std::memcpy(copy, path, length + 1);
    }
    FreeMemory(ExchangeLogFilePath(copy), kMemLog);
}

void SetLogFilePathText(const core::string& path)
{
    SetLogFilePathText(path.c_str());
}

void ClearLogFilePath()
{
    FreeMemory(ExchangeLogFilePath(nullptr), kMemLog);
}

bool HasLogFilePath()
{
    MutexAutoLock lock(GetLogFilePathMutex());
    return g_LogFilePath != nullptr;
}

core::string GetLogFilePath()
{
    MutexAutoLock lock(GetLogFilePathMutex());
    return core::string(g_LogFilePath != nullptr ? g_LogFilePath : "", kMemString);
}
