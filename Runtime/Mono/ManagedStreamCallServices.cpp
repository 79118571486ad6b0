#include "Runtime/Mono/ManagedStreamCallServices.h"

#include "Runtime/Core/Threads/CurrentThread.h"
#include <cstring>

#include "Runtime/FileSystem/ManagedStream/ScriptingCallServices.h"
#include "Runtime/Mono/CommonScriptingClasses.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/ManagedExceptions.h"
#include "Runtime/Mono/ManagedRuntimeApi.h"
#include "Runtime/Mono/ScriptingClasses.h"
#include "Runtime/Mono/ScriptingGCHandle.h"
#include "Runtime/Mono/ScriptingObjects.h"

namespace
{
void AttachStreamThread(ScriptingDomain* domain)
{
    AttachCurrentThreadToScripting(reinterpret_cast<MonoDomain*>(domain));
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

// A loading operation takes and drops its handles on whichever thread opens or destroys it, outside
// the stream file's own attachment; the runtime aborts on a thread it does not know.
class ScopedHandleThreadAttach
{
public:
    ScopedHandleThreadAttach() : m_Attached(!CurrentThread::IsMainThread())
    {
        if (m_Attached)
            AttachCurrentThreadToScripting(GetManagedRuntimeApi().mono_get_root_domain());
    }
    ~ScopedHandleThreadAttach()
    {
        if (m_Attached)
            DetachCurrentThreadFromScripting();
    }
    ScopedHandleThreadAttach(const ScopedHandleThreadAttach&) = delete;
    ScopedHandleThreadAttach& operator=(const ScopedHandleThreadAttach&) = delete;

private:
    bool m_Attached;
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
bool InvokeStreamMethod(ScriptingMethod* method, const ManagedArgumentList& arguments)
{
    int64_t values[ManagedArgumentList::kMaxManagedArguments];
    void* pointers[ManagedArgumentList::kMaxManagedArguments];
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

const ScriptingCallServices kManagedStreamCallServices = {&AttachStreamThread, &DetachCurrentThreadFromScripting,
    &GetManagedStreamMethod, &NewManagedByteArray, &GetManagedByteArrayData, &AcquirePinnedStreamHandle, &ReleaseStreamHandle,
    &InvokeStreamMethod};
} // namespace

void InstallManagedStreamCallServices()
{
    SetScriptingCallServices(&kManagedStreamCallServices);
}

void WithdrawManagedStreamCallServices()
{
    SetScriptingCallServices(nullptr);
}
