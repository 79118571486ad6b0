// A library the start tests preload into a runtime start: on the main thread, every lock the
// runtime tries to take while naming its main thread (mono_thread_set_main, which registers a GC
// root under the collector's lock) answers "busy", as when the finalizer or a collector worker holds
// it at that moment. The runtime then waits on the lock the slow way, which shows whether the
// start calls it from the thread state the runtime expects. Every other try-lock is passed on.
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

bool IsInsideMainThreadNaming()
{
    void* frames[8];
    const int count = backtrace(frames, 8);
    for (int i = 0; i < count; ++i)
    {
        Dl_info info;
        if (dladdr(frames[i], &info) != 0 && info.dli_sname != nullptr && std::strcmp(info.dli_sname, "mono_thread_set_main") == 0)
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
    if (gettid() == getpid() && IsRuntimeCode(__builtin_return_address(0)) && IsInsideMainThreadNaming())
        return EBUSY;
    return NextTryLock()(mutex);
}
