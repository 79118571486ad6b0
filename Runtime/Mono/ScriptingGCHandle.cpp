#include "Runtime/Mono/ScriptingGCHandle.h"

#include "Runtime/Core/Threads/CurrentThread.h"
#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Mono/ManagedRuntimeApi.h"
#include "Runtime/Mono/ScriptingRuntimeVersion.h"

namespace
{

struct AttachedThread
{
    ThreadId thread;
    MonoThread* managedThread;
    int32_t count;
};

Mutex& AttachedThreadsMutex()
{
    static Mutex mutex;
    return mutex;
}

dynamic_array<AttachedThread>& AttachedThreads()
{
    static dynamic_array<AttachedThread> threads(kMemDynamicArray);
    return threads;
}
} // namespace

void AcquireScriptingGCHandle(ScriptingGCHandle& handle, ScriptingObjectPtr object, int32_t weakness)
{
    handle.m_Weakness = weakness;
    if (object == nullptr)
    {
        handle.m_Handle = -1;
        handle.m_Target = nullptr;
        return;
    }
    if (weakness == kGCHandleWeak)
    {
        handle.m_Handle = GetManagedRuntimeApi().mono_gchandle_new_weakref(object, 1);
        handle.m_Target = nullptr;
    }
    else
    {
        handle.m_Handle = GetManagedRuntimeApi().mono_gchandle_new(object, 1);
        handle.m_Target = object;
    }
}

void AcquireStrongScriptingGCHandle(ScriptingGCHandle& handle, ScriptingObjectPtr object)
{
    AcquireScriptingGCHandle(handle, object, kGCHandleStrong);
}

void AcquireWeakScriptingGCHandle(ScriptingGCHandle& handle, ScriptingObjectPtr object)
{
    AcquireScriptingGCHandle(handle, object, kGCHandleWeak);
}

void ReleaseScriptingGCHandle(ScriptingGCHandle& handle)
{
    if (handle.m_Handle != -1)
        GetManagedRuntimeApi().mono_gchandle_free(static_cast<uint32_t>(handle.m_Handle));
    handle = ScriptingGCHandle{};
}

ScriptingObjectPtr GetScriptingGCHandleTarget(const ScriptingGCHandle& handle)
{
    if (handle.m_Weakness == kGCHandleStrong)
        return handle.m_Target;
    if (handle.m_Handle == -1)
        return nullptr;
    return GetManagedRuntimeApi().mono_gchandle_get_target(static_cast<uint32_t>(handle.m_Handle));
}

bool IsScriptingGCHandleInCurrentDomain(const ScriptingGCHandle& handle)
{
    return handle.m_Handle != -1 && GetManagedRuntimeApi().mono_gchandle_is_in_domain(static_cast<uint32_t>(handle.m_Handle), GetManagedRuntimeApi().mono_domain_get()) != 0;
}

void AttachCurrentThreadToScripting(MonoDomain* domain)
{
    if (CurrentThread::IsMainThread())
        return;
    if (GetScriptingRuntimeVersion() == kScriptingRuntimeLegacy)
    {
        if (GetManagedRuntimeApi().mono_domain_get() == nullptr)
            GetManagedRuntimeApi().mono_thread_attach(domain);
        return;
    }
    MutexAutoLock lock(AttachedThreadsMutex());
    const ThreadId self = CurrentThread::GetID();
    for (AttachedThread& record : AttachedThreads())
    {
        if (pthread_equal(record.thread, self))
        {
            ++record.count;
            return;
        }
    }
    AttachedThreads().push_back(AttachedThread{self, GetManagedRuntimeApi().mono_thread_attach(domain), 1});
}

void DetachCurrentThreadFromScripting()
{
    if (CurrentThread::IsMainThread() || GetScriptingRuntimeVersion() == kScriptingRuntimeLegacy)
        return;
    MutexAutoLock lock(AttachedThreadsMutex());
    dynamic_array<AttachedThread>& threads = AttachedThreads();
    const ThreadId self = CurrentThread::GetID();
    for (size_t i = 0; i < threads.size(); ++i)
    {
        if (!pthread_equal(threads[i].thread, self))
            continue;
        if (--threads[i].count == 0)
        {
            GetManagedRuntimeApi().mono_thread_detach(threads[i].managedThread);
            for (size_t j = i + 1; j < threads.size(); ++j)
                threads[j - 1] = threads[j];
            threads.pop_back();
        }
        return;
    }
}

// The stock runtime stops the process when an unattached thread asks for its managed thread, so
// attachment is read from the thread's current domain, which attaching sets and detaching clears.
bool IsCurrentThreadAttachedToScripting()
{
    return GetManagedRuntimeApi().mono_domain_get() != nullptr;
}
