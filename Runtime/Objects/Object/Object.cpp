#include "Runtime/Objects/Object/Object.h"

#include <cstddef>

#include "Runtime/Objects/Events/EventManager.h"
#include "Runtime/Objects/Object/InstanceIDMap.h"
#include "Runtime/Objects/Types/ClassCatalogue.h"
#include "Runtime/Objects/Types/TypeRegistry.h"

// Managed code reads the instance ID at a fixed offset, and the packed word keeps the per-object
// overhead of label, flags and class to 32 bits: the layout is checked, not assumed.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
struct ObjectLayoutCheck
{
    static_assert(offsetof(Object, m_ID) == 8, "managed wrappers read the instance ID at offset 8");
    static_assert(offsetof(Object, m_Bits) == 12, "the packed word follows the instance ID");
    static_assert(offsetof(Object, m_EventCallbacks) == 16, "the event list head follows the packed word");
    static_assert(offsetof(Object, m_ManagedWrapper) == 24, "the wrapper handle follows the event list head");
    static_assert(sizeof(Object) == 48, "derived classes append their fields after the wrapper handle");
};
#pragma GCC diagnostic pop

Object::Object(MemLabelIdentifier label, ObjectCreationMode mode)
    : m_ID(0),
      m_Bits((static_cast<uint32_t>(label) & kMemoryLabelMask) | (kNoTypeIndex << kTypeIndexShift)),
      m_EventCallbacks(nullptr),
      m_ManagedWrapper{kEmptyScriptingGCHandle, kScriptingGCHandleNone, nullptr}
{
    (void)mode;
}

Object::~Object() = default;

const TypeRecord* Object::GetClassTypeRecord()
{
    return GetClassCatalogueRecord(0);
}

const TypeRecord* Object::GetTypeRecord() const
{
    return GetClassTypeRecord();
}

Object* Object::CreateInstance(MemLabelIdentifier label, ObjectCreationMode mode)
{
    (void)label;
    (void)mode;
    return nullptr;
}

void Object::SetHideFlags(uint32_t flags)
{
    m_Bits = (m_Bits & ~kHideFlagsMask) | ((flags << kHideFlagsShift) & kHideFlagsMask);
}

void Object::SetManagedWrapper(ScriptingObjectPtr wrapper)
{
    if (wrapper != nullptr)
    {
        AcquireStrongScriptingGCHandle(m_ManagedWrapper, wrapper);
        return;
    }
    if (!m_ManagedWrapper.HasHandle())
        return;
    ConnectWrapperToNative(GetScriptingGCHandleRecordTarget(m_ManagedWrapper), nullptr);
    ReleaseScriptingGCHandle(m_ManagedWrapper);
}

Object* Object::UpdateTypeIndex()
{
    const TypeRecord* type = GetTypeRecord();
    // A class without a number (not registered, or beyond the table) keeps the "not set" value, so
    // that no class test mistakes it for Object.
    uint32_t index = kNoTypeIndex;
    if (type != nullptr && type->HasRuntimeIndex() && type->runtimeTypeIndex < kMaxRuntimeTypeCount)
        index = type->runtimeTypeIndex;
    m_Bits = (m_Bits & ~kTypeIndexMask) | (index << kTypeIndexShift);
    return this;
}

bool Object::IsDerivedFrom(const TypeRecord& type) const
{
    return GetRuntimeTypeIndex() - type.runtimeTypeIndex < type.descendantCount;
}

int32_t Object::GetOffsetOfInstanceIDInCPlusPlusObject()
{
    return 8;
}

void Object::AddEventCallback(ObjectEventCallback callback, void* userData)
{
    m_EventCallbacks = EventManager::AddCallback(callback, userData, m_EventCallbacks);
}

void Object::RemoveEventCallback(ObjectEventCallback callback, void* userData)
{
    m_EventCallbacks = EventManager::RemoveCallback(m_EventCallbacks, callback, userData);
}

bool Object::HasEventCallback(ObjectEventCallback callback, void* userData) const
{
    return EventManager::HasCallback(m_EventCallbacks, callback, userData);
}

void Object::InvokeEventCallbacks(int32_t eventCode)
{
    EventManager::InvokeCallbacks(m_EventCallbacks, this, eventCode);
}

void Object::UnregisterAndFireEvents()
{
    if (m_EventCallbacks != nullptr)
    {
        EventManager::InvokeCallbacks(m_EventCallbacks, this, kObjectEventWillDestroy);
        EventManager::RemoveAllCallbacks(m_EventCallbacks);
        m_EventCallbacks = nullptr;
    }
    if (InstanceIDMap* map = GetInstanceIDMap())
    {
        // Only an entry of this object (or one without an object): an object that was never
        // stored under its ID, such as a loader's duplicate or one refused at creation, must not
        // take the registration of the object that is stored under it.
        InstanceIDMapPosition position = FindInstanceID(*map, m_ID);
        if (position != nullptr && (position->GetValue() == this || position->GetValue() == nullptr))
            EraseInstanceIDLocked(*map, position);
    }
    ReleaseBeforeDestroy();
    m_ID = 0;
    if (m_ManagedWrapper.HasHandle())
        SetManagedWrapper(nullptr);
}

void Object::SetTypeIndexAndRegister()
{
    UpdateTypeIndex();
    if (InstanceIDMap* map = GetInstanceIDMap())
        InsertInstanceIDLocked(*map, m_ID, this);
}
