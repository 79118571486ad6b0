#include "Platform/Linux/StackTrace.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <execinfo.h>
#include <libunwind.h>
#include <new>
#include <utility>

#include "Runtime/Core/Logging/StackTrace.h"
#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Mono/ManagedRuntimeApi.h"
#include "Runtime/Mono/ManagedRuntimeStartup.h"

namespace
{
constexpr int kMaxTraceFrames = 128;
// Capture scratch stays on the stack below this many bytes, alignment slack included.
constexpr size_t kStackScratchLimit = 2000;
constexpr size_t kStackScratchFrames = (kStackScratchLimit - alignof(void*)) / sizeof(void*) - 1;

// Symbol lookup is serialised. The lock is never destroyed: entries reported from static
// destructors at exit may still ask for a trace.
Mutex& GetTraceMutex()
{
    alignas(Mutex) static unsigned char s_Storage[sizeof(Mutex)];
    static Mutex* s_Mutex = new (s_Storage) Mutex();
    return *s_Mutex;
}

int CaptureFrames(void** frames, int maxFrames)
{
    if (maxFrames <= 0)
        return 0;
#if defined(QUELT_TSAN)
    // libunwind's per-thread cache is torn down by a thread-exit destructor that crashes inside
    // ThreadSanitizer's runtime; the C library's walker keeps no such state.
    return backtrace(frames, maxFrames);
#else
    return unw_backtrace(frames, maxFrames);
#endif
}

// The C library's symbol lines, one malloc'd block (freed with free), or null.
char** LookUpSymbols(void* const* frames, int count)
{
    if (count <= 0)
        return nullptr;
    MutexAutoLock lock(GetTraceMutex());
    return backtrace_symbols(frames, count);
}

// The C library writes only "[address]" for code outside every loaded object (code the managed
// runtime compiled among it); such lines are marked as unnamed.
const char* UnnamedMark(void* frame)
{
    Dl_info info;
    return dladdr(frame, &info) == 0 ? "??? " : "";
}

// The text grows outside the lock: its allocator may report from inside the allocation while
// holding a lock of its own, and that report may ask for a trace on another thread.
void AppendFrameLines(void* const* frames, int count, int skipFrames, char** symbols, core::string& out)
{
    const bool runtimeRunning = IsManagedRuntimeInitialized();
    for (int i = 0; i < count; ++i)
    {
        // The skipped frames are the first ones, whether they have a symbol line or not.
        if (skipFrames > 0)
        {
            --skipFrames;
            continue;
        }
        if (symbols[i] == nullptr)
            continue;
        core::string line(UnnamedMark(frames[i]));
        line.append(symbols[i]);
        // A thread the runtime has never seen cannot be running compiled script code.
        if (runtimeRunning && line.find("???") != core::string::npos && GetManagedRuntimeApi().mono_domain_get() != nullptr)
        {
            if (char* description = GetManagedRuntimeApi().mono_pmip(frames[i]))
            {
                line.resize(std::min<size_t>(4, line.size()));
                line.append(kManagedCodeFrameLabel);
                line.append(description);
                GetManagedRuntimeApi().mono_quelt_g_free(description);
            }
        }
        out.append(line);
        out.append("\n", 1);
    }
}

void AppendNativeStackTrace(core::string& text, int skipFrames)
{
    void* frames[kMaxTraceFrames];
    const int count = CaptureFrames(frames, kMaxTraceFrames);
    FormatStackFrames(frames, count, skipFrames, text);
}

struct StackTraceHookInstaller
{
    StackTraceHookInstaller()
    {
        GetTraceMutex();
        SetStacktraceHook(&AppendNativeStackTrace);
    }
} g_StackTraceHookInstaller;

// Scratch for `count` addresses: on the stack when small, else from the temporary allocator.
class FrameScratch
{
public:
    explicit FrameScratch(size_t count)
        : m_Heap(count > kStackScratchFrames ? static_cast<void**>(AllocateMemory(count * sizeof(void*), 8, kMemTempAlloc)) : nullptr)
    {
    }
    ~FrameScratch()
    {
        if (m_Heap != nullptr)
            FreeMemory(m_Heap, kMemTempAlloc);
    }
    FrameScratch(const FrameScratch&) = delete;
    FrameScratch& operator=(const FrameScratch&) = delete;
    void** Frames() { return m_Heap != nullptr ? m_Heap : m_Stack; }

private:
    void* m_Stack[kStackScratchFrames];
    void** m_Heap;
};
} // namespace

core::string GetNativeStackTrace(int skipFrames)
{
    core::string text;
    AppendNativeStackTrace(text, skipFrames);
    return text;
}

void FormatStackFrames(void* const* frames, int count, int skipFrames, core::string& out)
{
    char** symbols = LookUpSymbols(frames, count);
    if (symbols == nullptr)
        return;
    AppendFrameLines(frames, count, skipFrames, symbols, out);
    std::free(symbols);
}

core::string FormatStackFrameArray(const dynamic_array<void*>& frames)
{
    core::string text;
    FormatStackFrames(frames.data(), static_cast<int>(frames.size()), 0, text);
    return text;
}

void FormatStackFramesToBuffer(char* buffer, size_t capacity, void* const* frames, int count)
{
    if (capacity == 0)
        return;
    buffer[0] = '\0';
    char** symbols = LookUpSymbols(frames, count);
    if (symbols == nullptr)
        return;
    size_t used = 0;
    for (int i = 0; i < count && used + 1 < capacity; ++i)
    {
        if (symbols[i] == nullptr)
            continue;
        const int printed = std::snprintf(buffer + used, capacity - used, "%s%s\n", UnnamedMark(frames[i]), symbols[i]);
        if (printed < 0)
            break;
        used = std::min(capacity - 1, used + static_cast<size_t>(printed));
    }
    std::free(symbols);
}

uint32_t CaptureStackFrames(void** out, int maxFrames, int skipFrames)
{
    const int wanted = maxFrames + skipFrames;
    FrameScratch scratch(wanted > 0 ? static_cast<size_t>(wanted) : 0);
    void** frames = scratch.Frames();
    int captured = CaptureFrames(frames, wanted - 1) - skipFrames;
    uint32_t hash = 0;
    if (captured > 0)
    {
        for (int i = 0; i < captured; ++i)
        {
            out[i] = frames[skipFrames + i];
            hash = hash ^ (hash << 7) ^ (hash >> 21) ^ static_cast<uint32_t>(reinterpret_cast<uintptr_t>(out[i]));
        }
    }
    else
        captured = 0;
    if (maxFrames > 0)
        out[captured] = nullptr;
    return hash;
}

void CaptureStackFrameArray(StackFrameCapture& result, int maxFrames, int skipFrames)
{
    FrameScratch scratch(maxFrames > 0 ? static_cast<size_t>(maxFrames) : 0);
    void** frames = scratch.Frames();
    result.hash = CaptureStackFrames(frames, maxFrames, skipFrames);
    if (maxFrames <= 0)
        return;
    for (size_t i = 0; frames[i] != nullptr; ++i)
        result.frames.push_back(frames[i]);
}

dynamic_array<ManagedCodeLocation> GetManagedStackFrames(const dynamic_array<void*>& frames)
{
    dynamic_array<ManagedCodeLocation> locations(kMemDynamicArray);
    locations.reserve(frames.size());
    for (void* frame : frames)
    {
        ManagedCodeLocation location;
        if (DescribeManagedCodeAddress(frame, location))
            locations.push_back(std::move(location));
    }
    return locations;
}

void PrintStackTraceToBuffer(char* buffer, int size, int maxLines)
{
    if (size <= 0)
        return;
    buffer[0] = '\0';
    void* frames[kMaxTraceFrames];
    const int lines = std::min(maxLines, CaptureFrames(frames, kMaxTraceFrames));
    if (lines > 0)
        FormatStackFramesToBuffer(buffer, static_cast<size_t>(size), frames, lines);
}
