#include "Runtime/Web/Bindings/ManagedDownloadReceiver.h"

#include <cstring>
#include <new>

#include "Runtime/Memory/Allocation.h"
#include "Runtime/Mono/CommonScriptingClasses.h"
#include "Runtime/Mono/ManagedMethodCall.h"
#include "Runtime/Mono/ScriptingClasses.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Web/Bindings/DownloadHandlerManagedMethods.h"

namespace
{
ScriptingMethodPtr OverrideOf(ScriptingObjectPtr object, ScriptingMethodPtr base)
{
    return base != nullptr ? GetScriptingVirtualMethod(object, base) : nullptr;
}
} // namespace

ManagedDownloadReceiver* ManagedDownloadReceiver::Create(ScriptingObjectPtr object)
{
    void* block = AllocateMemory(sizeof(ManagedDownloadReceiver), alignof(ManagedDownloadReceiver), kMemWebRequest);
    return new (block) ManagedDownloadReceiver(object);
}

void ManagedDownloadReceiver::Destroy(ManagedDownloadReceiver* receiver)
{
    if (receiver == nullptr)
        return;
    receiver->~ManagedDownloadReceiver();
    FreeMemory(receiver, kMemWebRequest);
}

ManagedDownloadReceiver::ManagedDownloadReceiver(ScriptingObjectPtr object) : m_Object(object)
{
    const DownloadHandlerManagedMethods& methods = GetDownloadHandlerManagedMethods();
    m_ReceiveData = OverrideOf(object, methods.receiveData);
    m_GetProgress = OverrideOf(object, methods.getProgress);
    m_CompleteContent = OverrideOf(object, methods.completeContent);
    m_ReceiveContentLength = OverrideOf(object, methods.receiveContentLength);
}

ManagedDownloadReceiver::~ManagedDownloadReceiver()
{
    ReleaseScriptingGCHandle(m_Preallocated);
}

void ManagedDownloadReceiver::SetPreallocatedBuffer(ScriptingArrayPtr buffer)
{
    ReleaseScriptingGCHandle(m_Preallocated);
    m_PreallocatedLength = 0;
    if (buffer == nullptr)
        return;
    AcquireStrongScriptingGCHandle(m_Preallocated, reinterpret_cast<ScriptingObjectPtr>(buffer));
    const int length = GetScriptingArrayLength(buffer);
    m_PreallocatedLength = length > 0 ? static_cast<uint32_t>(length) : 0;
}

bool ManagedDownloadReceiver::ReceiveContentLength(uint32_t length)
{
    if (m_ReceiveContentLength == nullptr)
        return true;
    ManagedMethodCall call;
    call.InitForTarget(m_Object, m_ReceiveContentLength);
    call.AddInt(static_cast<int32_t>(length));
    ScriptingObjectPtr exception = nullptr;
    call.Invoke(&exception);
    return exception == nullptr;
}

bool ManagedDownloadReceiver::ReceiveData(const uint8_t* data, uint32_t length)
{
    ScriptingArrayPtr array = m_PreallocatedLength != 0
        ? reinterpret_cast<ScriptingArrayPtr>(GetScriptingGCHandleRecordTarget(m_Preallocated))
        : NewScriptingArray(GetCommonScriptingClasses().byte, 1, length);
    // The pump never hands over more than the preallocated array holds.
    if (array == nullptr || static_cast<uint32_t>(GetScriptingArrayLength(array)) < length)
        return false;
    if (length != 0)
        std::memcpy(GetScriptingArrayElementPtr(array, 0, 1), data, length);
    if (m_ReceiveData == nullptr)
        return true;
    ManagedMethodCall call;
    call.InitForTarget(m_Object, m_ReceiveData);
    call.AddObject(reinterpret_cast<ScriptingObjectPtr>(array));
    call.AddInt(static_cast<int32_t>(length));
    ScriptingObjectPtr exception = nullptr;
    const bool accepted = call.InvokeAsBool(&exception);
    return exception == nullptr && accepted;
}

void ManagedDownloadReceiver::CompleteContent()
{
    if (m_CompleteContent == nullptr)
        return;
    ManagedMethodCall call;
    call.InitForTarget(m_Object, m_CompleteContent);
    ScriptingObjectPtr exception = nullptr;
    call.Invoke(&exception);
}

float ManagedDownloadReceiver::GetProgress()
{
    if (m_GetProgress == nullptr)
        return 0.0f;
    ManagedMethodCall call;
    call.InitForTarget(m_Object, m_GetProgress);
    ScriptingObjectPtr exception = nullptr;
    const float progress = call.InvokeAsFloat(&exception);
    return exception == nullptr ? progress : 0.0f;
}
