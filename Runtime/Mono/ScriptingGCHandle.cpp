/*
 * Ties engine records to runtime GC handles and keeps worker threads attached to the runtime. A
 * record is filled by an acquire, read through its target and later released, while the bare-value
 * functions work on the handle number alone and know no cached target. Outside the legacy runtime,
 * attachment is counted per thread in one mutex-guarded list, so a thread must detach as often as
 * it attached, and from itself. The main thread never enters that list.
 */
#include "Runtime/Mono/ScriptingGCHandle.h"

#include "Runtime/Core/Threads/CurrentThread.h"
#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Mono/ManagedRuntimeApi.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Mono/ScriptingRuntimeVersion.h"

namespace
{

// One entry per attached worker thread. The count is at least 1 while the entry is listed, and the
// managed thread is kept because the runtime wants it back on detach.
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

// Read or changed only while AttachedThreadsMutex is held, since worker threads share the one
// list.
dynamic_array<AttachedThread>& AttachedThreads()
{
    static dynamic_array<AttachedThread> threads(kMemDynamicArray);
    return threads;
}
} // namespace

void AcquireScriptingGCHandle(ScriptingGCHandleRecord& record, ScriptingObjectPtr object, int32_t weakness)
{
    record.m_Weakness = weakness;
    // Cleared before the branches, so the null and weak paths cannot leave the former object
    // cached beside a new handle.
    record.m_CachedTarget = nullptr;
    if (object == nullptr)
    {
        record.m_Handle = kEmptyScriptingGCHandle;
        return;
    }
    if (weakness == kScriptingGCHandleWeak)
    {
        record.m_Handle = GetManagedRuntimeApi().mono_gchandle_new_weakref(object, 1);
        return;
    }
    record.m_Handle = GetManagedRuntimeApi().mono_gchandle_new(object, 1);
    // Keeping the raw address works because the handle is pinned: the collector neither moves nor
    // frees the object while the handle exists.
    record.m_CachedTarget = object;
}

void AcquireWeakScriptingGCHandle(ScriptingGCHandleRecord& record, ScriptingObjectPtr object)
{
    AcquireScriptingGCHandle(record, object, kScriptingGCHandleWeak);
}

bool IsScriptingGCHandleInCurrentDomain(const ScriptingGCHandleRecord& record)
{
    return record.HasHandle()
        && GetManagedRuntimeApi().mono_gchandle_is_in_domain(static_cast<uint32_t>(record.m_Handle), GetManagedRuntimeApi().mono_domain_get()) != 0;
}

ScriptingObjectPtr GetScriptingGCHandleTarget(ScriptingGCHandle handle)
{
    return handle != kEmptyScriptingGCHandle ? GetManagedRuntimeApi().mono_gchandle_get_target(static_cast<uint32_t>(handle)) : nullptr;
}

void FreeScriptingGCHandleValue(ScriptingGCHandle handle)
{
    if (handle != kEmptyScriptingGCHandle)
        GetManagedRuntimeApi().mono_gchandle_free(static_cast<uint32_t>(handle));
}

ScriptingObjectPtr ResolveScriptingGCHandle(ScriptingGCHandleRecord* record, ScriptingClassPtr klass)
{
    if (record == nullptr || klass == nullptr)
        return nullptr;
    if (ScriptingObjectPtr target = GetScriptingGCHandleRecordTarget(*record))
        return target;
    // A handle still present here has lost its target. It must be released first, because the
    // acquire below overwrites the handle value without freeing it.
    if (record->HasHandle())
        ReleaseScriptingGCHandle(*record);
    ScriptingObjectPtr companion = NewScriptingObject(klass);
    if (companion == nullptr)
        return nullptr;
    AcquireScriptingGCHandle(*record, companion, kScriptingGCHandleStrong);
    // The companion stores the record's address, so the record must not move while the companion
    // can still use it.
    ConnectWrapperToNative(companion, static_cast<void*>(record));
    return companion;
}

void AttachCurrentThreadToScripting(MonoDomain* domain)
{
    if (CurrentThread::IsMainThread())
        return;
    if (GetScriptingRuntimeVersion() == kScriptingRuntimeLegacy)
    {
        // Nothing is counted in this branch; a thread that already has a domain is left alone.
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
            // A nested attach only counts: two attaches give 2, and the runtime is called just for
            // the first.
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
        // With a count of 2 the first detach leaves 1 and the thread stays attached; the second
        // reaches 0 and detaches it.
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
namespace
{
thread_local void* t_ThreadSpecificPointer = nullptr;
} // namespace

void SetThreadSpecificPointer(void* value) { t_ThreadSpecificPointer = value; }
void* GetThreadSpecificPointer() { return t_ThreadSpecificPointer; }

bool IsCurrentThreadAttachedToScripting()
{
    return GetManagedRuntimeApi().mono_domain_get() != nullptr;
}
