// A library the start tests preload into a runtime start: on the main thread, every lock the
// runtime tries to take inside one of the calls below answers "busy", as when the finalizer or a
// collector worker holds it at that moment. The runtime then waits for the lock the slow way, which
// shows whether the engine makes the call from the thread state the runtime expects. Every other
// try-lock is passed on.
//   mono_thread_set_main     registers a GC root under the collector's lock
//   mono_string_from_utf16   allocates, a large string under the collector's lock
// and the engine's first calls of a game, after start-up (every runtime call inside them):
//   FillCommonScriptingClassTable   class and method lookups
//   GetScriptingArrayClass          the runtime's array class cache
//   CreateInvalidOperationException an exception object, its class and message
//   mono_gchandle_free              the handle table's lock
// The engine's names are matched inside their mangled forms.
#include <cerrno>
#include <cstring>
#include <dlfcn.h>
#include <execinfo.h>
#include <pthread.h>
#include <unistd.h>

namespace
{
using TryLockFunc = int (*)(pthread_mutex_t*);

TryLockFunc NextTryLock()
{
    static TryLockFunc next = reinterpret_cast<TryLockFunc>(dlsym(RTLD_NEXT, "pthread_mutex_trylock"));
    return next;
}

bool IsRuntimeCode(void* address)
{
    Dl_info info;
    return dladdr(address, &info) != 0 && info.dli_fname != nullptr && std::strstr(info.dli_fname, "libmonosgen") != nullptr;
}

constexpr const char* kContendedCalls[] = {"mono_thread_set_main", "mono_string_from_utf16", "FillCommonScriptingClassTable",
    "GetScriptingArrayClass", "CreateInvalidOperationException", "mono_gchandle_free"};

bool IsInsideContendedCall()
{
    void* frames[16];
    const int count = backtrace(frames, 16);
    for (int i = 0; i < count; ++i)
    {
        Dl_info info;
        if (dladdr(frames[i], &info) == 0 || info.dli_sname == nullptr)
            continue;
        for (const char* call : kContendedCalls)
            if (std::strstr(info.dli_sname, call) != nullptr)
                return true;
    }
    return false;
}

// The unwinder is loaded on first use; that happens here, before any lock is tried.
struct UnwinderLoader
{
    UnwinderLoader()
    {
        void* frames[1];
        backtrace(frames, 1);
    }
} s_UnwinderLoader;
} // namespace

extern "C" __attribute__((visibility("default"))) int pthread_mutex_trylock(pthread_mutex_t* mutex)
{
    if (gettid() == getpid() && IsRuntimeCode(__builtin_return_address(0)) && IsInsideContendedCall())
        return EBUSY;
    return NextTryLock()(mutex);
}
