#include "Runtime/Core/Logging/StackTrace.h"

#include <cstdlib>
#include <execinfo.h>
#include <libunwind.h>
#include <new>

#include "Runtime/Core/Services/SeamSlot.h"
#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Memory/Containers/String.h"

namespace
{
constexpr int kMaxStackTraceFrames = 128;

constinit SeamSlot<StacktraceHook> g_StacktraceSlot{&GetDefaultStacktrace};

// Symbol lookup and text assembly are serialised. The lock is never destroyed: entries reported
// from static destructors at exit may still ask for a trace.
Mutex& GetStackTraceMutex()
{
    alignas(Mutex) static unsigned char s_Storage[sizeof(Mutex)];
    static Mutex* s_Mutex = new (s_Storage) Mutex();
    return *s_Mutex;
}

// Built before main so that no two threads race to construct it later.
struct StackTraceMutexInitializer
{
    StackTraceMutexInitializer() { GetStackTraceMutex(); }
} g_StackTraceMutexInitializer;
} // namespace

void GetDefaultStacktrace(core::string& text, int skipFrames)
{
    void* frames[kMaxStackTraceFrames];
    char** symbols = nullptr;
    int count = 0;
    {
        MutexAutoLock lock(GetStackTraceMutex());
#if defined(QUELT_TSAN)
        // libunwind's per-thread cache is torn down by a thread-exit destructor that crashes
        // inside ThreadSanitizer's runtime; the C library's walker keeps no such state.
        count = backtrace(frames, kMaxStackTraceFrames);
#else
        count = unw_backtrace(frames, kMaxStackTraceFrames);
#endif
        // The C library allocates the symbol lines with malloc in one block; they are freed likewise.
        if (count > 0)
            symbols = backtrace_symbols(frames, count);
    }
    if (symbols == nullptr)
        return;

    // The text grows outside the lock: its allocator may report from inside the allocation while
    // holding a lock of its own, and that report may ask for a trace on another thread.
    for (int i = 0; i < count; ++i)
    {
        // The skipped frames are the innermost ones, whether they have a symbol line or not.
        if (skipFrames > 0)
        {
            --skipFrames;
            continue;
        }
        if (symbols[i] == nullptr)
            continue;
        text.append(symbols[i]);
        text.append("\n", 1);
    }
    std::free(symbols);
}

void GetStacktrace(core::string& text, int skipFrames)
{
    g_StacktraceSlot.Get()(text, skipFrames);
}

void SetStacktraceHook(StacktraceHook hook)
{
    g_StacktraceSlot.Set(hook);
}
