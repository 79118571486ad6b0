/*
 * Holds the one process-wide pointer to the scripting services and keeps objects' wrapper handles
 * through it. Acquiring fills a record, the target lookup reads it and releasing frees and empties
 * it. Each call into the runtime is made only after a check that services are installed.
 */
#include "Runtime/Objects/Object/ObjectScriptingServices.h"

#include "Runtime/Core/Services/SeamSlot.h"

namespace
{
constinit SeamSlot<const ObjectScriptingServices*> g_ObjectScriptingServices;
}

void SetObjectScriptingServices(const ObjectScriptingServices* services)
{
    g_ObjectScriptingServices.Set(services);
}

const ObjectScriptingServices* GetObjectScriptingServices()
{
    return g_ObjectScriptingServices.Get();
}

void AcquireStrongScriptingGCHandle(ScriptingGCHandleRecord& record, ScriptingObjectPtr wrapper)
{
    // Emptied before the checks, so an early return leaves an empty record. A handle still in it
    // is overwritten, not freed, so it must be released beforehand.
    record = {kEmptyScriptingGCHandle, kScriptingGCHandleNone, nullptr};
    const ObjectScriptingServices* services = GetObjectScriptingServices();
    if (wrapper == nullptr || services == nullptr)
        return;
    record.m_Handle = services->acquireStrongHandle(wrapper);
    record.m_Weakness = kScriptingGCHandleStrong;
    record.m_CachedTarget = wrapper;
}

void ReleaseScriptingGCHandle(ScriptingGCHandleRecord& record)
{
    const ObjectScriptingServices* services = GetObjectScriptingServices();
    if (record.HasHandle() && services != nullptr)
        services->releaseHandle(record.m_Handle);
    record = {kEmptyScriptingGCHandle, kScriptingGCHandleNone, nullptr};
}

ScriptingObjectPtr GetScriptingGCHandleRecordTarget(const ScriptingGCHandleRecord& record)
{
    // Answered from the record itself, even with no services installed.
    if (record.m_Weakness == kScriptingGCHandleStrong)
        return record.m_CachedTarget;
    const ObjectScriptingServices* services = GetObjectScriptingServices();
    if (!record.HasHandle() || services == nullptr)
        return nullptr;
    return services->getHandleTarget(record.m_Handle);
}

void ConnectWrapperToNative(ScriptingObjectPtr wrapper, Object* object)
{
    const ObjectScriptingServices* services = GetObjectScriptingServices();
    if (wrapper != nullptr && services != nullptr)
        services->connectWrapperToNative(wrapper, object);
}
