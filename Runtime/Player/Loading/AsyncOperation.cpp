#include "Runtime/Player/Loading/AsyncOperation.h"

#include "Runtime/Objects/Object/Object.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Player/Loading/LoadingScriptingServices.h"

AsyncOperation::AsyncOperation(MemLabelIdentifier label) : m_MemLabel(label)
{
}

AsyncOperation::~AsyncOperation()
{
    ReleaseManagedObject();
}

void AsyncOperation::AddReference()
{
    m_RefCount.fetch_add(1, std::memory_order_relaxed);
}

void AsyncOperation::Release()
{
    // Acquire-release so that whatever another holder wrote before dropping its reference is seen
    // by the destructor on the thread that drops the last one.
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    const MemLabelIdentifier label = m_MemLabel;
    this->~AsyncOperation();
    FreeMemory(this, label);
}

void AsyncOperation::SetCompletionCallback(CompletionCallback callback, Object* target, void* userData, CleanupCallback cleanup)
{
    m_CompletionCallback = callback;
    m_TargetInstanceID = target != nullptr ? target->GetInstanceID() : 0;
    m_UserData = userData;
    m_CleanupCallback = cleanup;
}

void AsyncOperation::InvokeCompletionCallbacks()
{
    if (m_CompletionCallback != nullptr)
    {
        // The target may have been destroyed (or unloaded) since the callback was set: resolve
        // it now, loading it again when it lives in a file.
        Object* target = m_TargetInstanceID != 0 ? ResolveInstanceID(m_TargetInstanceID) : nullptr;
        if (target != nullptr)
            m_CompletionCallback(target, m_UserData);
        if (m_CleanupCallback != nullptr)
            m_CleanupCallback(m_UserData);
        m_CompletionCallback = nullptr;
    }

    if (!m_ManagedWrapper.HasHandle())
        return;
    ScriptingObjectPtr wrapper = GetScriptingGCHandleRecordTarget(m_ManagedWrapper);
    if (wrapper == nullptr)
        return;
    const LoadingScriptingServices* services = GetLoadingScriptingServices();
    if (services != nullptr && services->m_InvokeCompletionEvent != nullptr)
        services->m_InvokeCompletionEvent(wrapper);
    // From here the managed object keeps nothing native alive through the handle, and a second
    // invoke finds no wrapper to raise the event on.
    ReleaseManagedObject();
}

void AsyncOperation::CancelCallbacks()
{
    if (m_CompletionCallback == nullptr)
        return;
    if (m_CleanupCallback != nullptr)
        m_CleanupCallback(m_UserData);
    m_CompletionCallback = nullptr;
}

void AsyncOperation::SetManagedObject(ScriptingObjectPtr wrapper)
{
    ReleaseManagedObject();
    AcquireStrongScriptingGCHandle(m_ManagedWrapper, wrapper);
}

void AsyncOperation::ReleaseManagedObject()
{
    if (m_ManagedWrapper.HasHandle())
        ReleaseScriptingGCHandle(m_ManagedWrapper);
}

void AsyncOperation::DestroyFromManagedWrapper()
{
    ReleaseManagedObject();
    Release();
}
