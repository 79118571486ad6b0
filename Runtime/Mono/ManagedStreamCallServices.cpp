#include "Runtime/Mono/ManagedStreamCallServices.h"

#include "Runtime/Core/Threads/CurrentThread.h"
#include <cstring>

#include "Runtime/FileSystem/ManagedStream/ScriptingCallServices.h"
#include "Runtime/Mono/CommonScriptingClasses.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/ManagedExceptions.h"
#include "Runtime/Mono/ManagedRuntimeApi.h"
#include "Runtime/Mono/ManagedThreadStateScope.h"
#include "Runtime/Mono/ScriptingClasses.h"
#include "Runtime/Mono/ScriptingGCHandle.h"
#include "Runtime/Mono/ScriptingObjects.h"

namespace
{
// A loading thread is attached once and then kept in the runtime's GC-safe state whenever it runs
// no managed code, so that it can block in its queue without holding up a collection; each call
// puts it in the managed state for its length (without the runtime's switch into the GC-safe state
// the thread stays in the managed state). A thread the runtime already knows (its finalizer, a
// managed thread) is left as it is.
thread_local bool t_AttachedHere = false;

// The call runs in `domain` when one is given (a thread attached here for a handle alone starts in
// the root domain). The runtime takes the address of a local as its mark of the stack, each in a
// frame of its own that the address sanitizer leaves unpadded.
__attribute__((noinline, no_sanitize("address"))) void* EnterManagedCall(ScriptingDomain* domain)
{
    if (CurrentThread::IsMainThread())
        return nullptr;
    if (!t_AttachedHere)
    {
        if (IsCurrentThreadAttachedToScripting())
            return nullptr;
        MonoDomain* first = domain != nullptr ? reinterpret_cast<MonoDomain*>(domain) : GetManagedRuntimeApi().mono_get_root_domain();
        GetManagedRuntimeApi().mono_thread_attach(first);
        EnterGCSafeThreadState();
        t_AttachedHere = true;
    }
    void* stackMarker = nullptr;
    void* cookie = GetManagedRuntimeApi().mono_threads_enter_gc_unsafe_region(&stackMarker);
    MonoDomain* wanted = reinterpret_cast<MonoDomain*>(domain);
    if (wanted != nullptr && GetManagedRuntimeApi().mono_domain_get() != wanted)
        GetManagedRuntimeApi().mono_domain_set(wanted, 0);
    return cookie;
}

__attribute__((noinline, no_sanitize("address"))) void LeaveManagedCall(void* cookie)
{
    if (cookie == nullptr)
        return;
    void* stackMarker = nullptr;
    GetManagedRuntimeApi().mono_threads_exit_gc_unsafe_region(cookie, &stackMarker);
}

thread_local int t_StreamCallDepth = 0;
thread_local void* t_StreamCallCookie = nullptr;

void AttachStreamThread(ScriptingDomain* domain)
{
    if (t_StreamCallDepth++ == 0)
        t_StreamCallCookie = EnterManagedCall(domain);
}

void DetachStreamThread()
{
    if (t_StreamCallDepth == 0 || --t_StreamCallDepth != 0)
        return;
    LeaveManagedCall(t_StreamCallCookie);
    t_StreamCallCookie = nullptr;
}

// Only the main thread builds the class table; a loading thread reads the rows of one that exists.
ScriptingMethod* GetManagedStreamMethod(ManagedStreamMethod method)
{
    if (!CurrentThread::IsMainThread() && !HasCoreScriptingClasses())
        return nullptr;
    int row = kCoreRowManagedStreamRead;
    if (method == ManagedStreamMethod::kSeek)
        row = kCoreRowManagedStreamSeek;
    else if (method == ManagedStreamMethod::kLength)
        row = kCoreRowManagedStreamLength;
    return reinterpret_cast<ScriptingMethod*>(GetCoreScriptingClasses().Method(row));
}

ScriptingObjectPtr NewManagedByteArray(int32_t count)
{
    const ScriptingClassPtr byteClass = GetCommonScriptingClasses().byte;
    if (byteClass == nullptr || count < 0)
        return nullptr;
    return reinterpret_cast<ScriptingObjectPtr>(NewScriptingArray(byteClass, 1, static_cast<uint32_t>(count)));
}

uint8_t* GetManagedByteArrayData(ScriptingObjectPtr array)
{
    return static_cast<uint8_t*>(GetScriptingArrayElementPtr(reinterpret_cast<ScriptingArrayPtr>(array), 0, 1));
}

// A loading operation takes and drops its handles on whichever thread opens or destroys it (the
// finalizer's among them), outside the stream file's own attachment; the runtime aborts on a
// thread it does not know.
class ScopedHandleThreadAttach
{
public:
    ScopedHandleThreadAttach()
        : m_Thread(EnterManagedCall(nullptr))
    {
    }
    ~ScopedHandleThreadAttach() { LeaveManagedCall(m_Thread); }
    ScopedHandleThreadAttach(const ScopedHandleThreadAttach&) = delete;
    ScopedHandleThreadAttach& operator=(const ScopedHandleThreadAttach&) = delete;

private:
    void* m_Thread;
};

// Pinned: a loading thread keeps the raw address of the stream and of the read buffer's bytes.
ScriptingGCHandle AcquirePinnedStreamHandle(ScriptingObjectPtr object)
{
    if (object == nullptr)
        return kEmptyScriptingGCHandle;
    ScopedHandleThreadAttach attach;
    return static_cast<ScriptingGCHandle>(GetManagedRuntimeApi().mono_gchandle_new(object, 1));
}

void ReleaseStreamHandle(ScriptingGCHandle handle)
{
    ScopedHandleThreadAttach attach;
    FreeScriptingGCHandleValue(handle);
}

// Value arguments are passed by the address of their slot, references as themselves.
bool InvokeStreamMethod(ScriptingMethod* method, const ManagedStreamArguments& arguments)
{
    int64_t values[ManagedStreamArguments::kMaxManagedArguments];
    void* pointers[ManagedStreamArguments::kMaxManagedArguments];
    for (size_t i = 0; i < arguments.GetCount(); ++i)
    {
        const ManagedArgument& argument = arguments[i];
        switch (argument.m_Kind)
        {
        case ManagedArgumentKind::kObject:
        case ManagedArgumentKind::kEngineObject:
            pointers[i] = argument.m_Pointer;
            break;
        case ManagedArgumentKind::kInt:
        case ManagedArgumentKind::kEnum:
        {
            const int32_t value = static_cast<int32_t>(argument.m_Value);
            std::memcpy(&values[i], &value, sizeof(value));
            pointers[i] = &values[i];
            break;
        }
        case ManagedArgumentKind::kInt64:
            values[i] = argument.m_Value;
            pointers[i] = &values[i];
            break;
        case ManagedArgumentKind::kIntPtr:
            values[i] = static_cast<int64_t>(reinterpret_cast<intptr_t>(argument.m_Pointer));
            pointers[i] = &values[i];
            break;
        }
    }
    ScriptingObjectPtr exception = nullptr;
    InvokeScriptingMethod(reinterpret_cast<ScriptingMethodPtr>(method), nullptr, pointers, &exception);
    if (exception == nullptr)
        return true;
    LogManagedException(exception, 0, nullptr, true);
    return false;
}

const ScriptingCallServices kManagedStreamCallServices = {&AttachStreamThread, &DetachStreamThread,
    &GetManagedStreamMethod, &NewManagedByteArray, &GetManagedByteArrayData, &AcquirePinnedStreamHandle, &ReleaseStreamHandle,
    &InvokeStreamMethod};
} // namespace

void InstallManagedStreamCallServices()
{
    FindGCSafeThreadStateSwitch();
    SetScriptingCallServices(&kManagedStreamCallServices);
}

void WithdrawManagedStreamCallServices()
{
    SetScriptingCallServices(nullptr);
}
