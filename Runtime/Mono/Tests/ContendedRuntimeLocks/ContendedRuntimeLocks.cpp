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
#include <cstddef>
#include <cstdint>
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

// What dladdr told about a code address, kept per address: dladdr walks the whole symbol table of
// the runtime library on every call, and the runtime tries its locks from a few hundred call sites
// thousands of times in a start (three quarters of a start run's time went there). Only the main
// thread asks, so the tables need no lock; one that is full answers through dladdr again.
class AddressAnswers
{
public:
    template <typename Ask>
    bool Find(void* address, Ask ask)
    {
        const uintptr_t key = reinterpret_cast<uintptr_t>(address);
        if (key == 0)
            return ask(address);
        size_t slot = (key >> 2) * 0x9E3779B97F4A7C15ull % kSlots;
        for (size_t probe = 0; probe < kSlots; ++probe, slot = (slot + 1) % kSlots)
        {
            if (m_Keys[slot] == key)
                return m_Answers[slot];
            if (m_Keys[slot] == 0)
            {
                m_Keys[slot] = key;
                m_Answers[slot] = ask(address);
                return m_Answers[slot];
            }
        }
        return ask(address);
    }

private:
    static constexpr size_t kSlots = 8192;
    uintptr_t m_Keys[kSlots] = {};
    bool m_Answers[kSlots] = {};
};

bool IsRuntimeCode(void* address)
{
    static AddressAnswers s_Answers;
    return s_Answers.Find(address, [](void* code) {
        Dl_info info;
        return dladdr(code, &info) != 0 && info.dli_fname != nullptr && std::strstr(info.dli_fname, "libmonosgen") != nullptr;
    });
}

constexpr const char* kContendedCalls[] = {"mono_thread_set_main", "mono_string_from_utf16", "FillCommonScriptingClassTable",
    "GetScriptingArrayClass", "CreateInvalidOperationException", "mono_gchandle_free"};

bool IsInsideContendedCall()
{
    static AddressAnswers s_Answers;
    void* frames[16];
    const int count = backtrace(frames, 16);
    for (int i = 0; i < count; ++i)
    {
        const bool contended = s_Answers.Find(frames[i], [](void* code) {
            Dl_info info;
            if (dladdr(code, &info) == 0 || info.dli_sname == nullptr)
                return false;
            for (const char* call : kContendedCalls)
                if (std::strstr(info.dli_sname, call) != nullptr)
                    return true;
            return false;
        });
        if (contended)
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
