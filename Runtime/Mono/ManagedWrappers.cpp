/*
 * Ties engine objects to their managed wrappers in both directions: the wrapper stores the
 * object's native address, and the object stores a GC handle to the wrapper. Lookups by object or
 * by instance ID return the wrapper behind that handle, or allocate one and link it under the
 * object registry lock. A table of functions gives the object code the same handle and pointer
 * operations without a call into the runtime from there.
 */
#include "Runtime/Mono/ManagedWrappers.h"

#include <cstring>

#include "Runtime/Mono/ManagedRuntimeApi.h"
#include "Runtime/Mono/ScriptingClassMaps.h"
#include "Runtime/Mono/ScriptingGCHandle.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Objects/Object/InstanceIDMap.h"
#include "Runtime/Objects/Object/Object.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"

namespace
{
// The native pointer field is the wrapper's first field, right after the object header.
constexpr size_t kWrapperNativePointerOffset = 2 * sizeof(void*);

// With 8-byte pointers the address is read from bytes 16 to 23 of the wrapper; null means no
// object is connected.
Object* WrapperNativePointer(ScriptingObjectPtr wrapper)
{
    Object* object;
    std::memcpy(&object, reinterpret_cast<const char*>(wrapper) + kWrapperNativePointerOffset, sizeof(object));
    return object;
}

void SetWrapperNativePointer(ScriptingObjectPtr wrapper, Object* object)
{
    // A native address, not a managed reference: the collector never follows it, so no barrier.
    std::memcpy(reinterpret_cast<char*>(wrapper) + kWrapperNativePointerOffset, &object, sizeof(object));
}

ScriptingGCHandle AcquirePinnedHandle(ScriptingObjectPtr wrapper)
{
    // The 1 asks for a pinned handle, so the collector does not move the wrapper while the handle
    // exists.
    return static_cast<ScriptingGCHandle>(GetManagedRuntimeApi().mono_gchandle_new(wrapper, 1));
}

void ConnectOpaqueWrapper(ScriptingObjectPtr wrapper, Object* object)
{
    if (wrapper != nullptr)
        SetWrapperNativePointer(wrapper, object);
}

constexpr ObjectScriptingServices kObjectScriptingServices = {&AcquirePinnedHandle, &FreeScriptingGCHandleValue, &GetScriptingGCHandleTarget, &ConnectOpaqueWrapper};
} // namespace

void InstallObjectScriptingServices()
{
    SetObjectScriptingServices(&kObjectScriptingServices);
}

void WithdrawObjectScriptingServices()
{
    SetObjectScriptingServices(nullptr);
}

// Allocates in the calling thread's current domain and runs no constructor.
ScriptingObjectPtr NewScriptingObjectOrNull(ScriptingClassPtr klass)
{
    const ManagedRuntimeApi& api = GetManagedRuntimeApi();
    return klass != nullptr ? api.mono_object_new(api.mono_domain_get(), klass) : nullptr;
}

ScriptingObjectPtr NewScriptingObjectForType(const TypeRecord* type)
{
    return NewScriptingObjectOrNull(GetScriptingClassForTypeOrBase(type));
}

ScriptingObjectPtr CreateManagedWrapperOfClass(ScriptingObjectPtr managed, Object* object)
{
    ObjectRegistryAutoLock lock;
    // Callers test the handle without the lock, so two threads can each allocate a wrapper for one
    // object. The second finds the first's here and returns it; its own stays unlinked, left to
    // the collector.
    if (ScriptingObjectPtr existing = GetScriptingGCHandleRecordTarget(object->GetManagedWrapperHandle()))
        return existing;
    // The address goes in before the object gets its handle, since GetOrCreateManagedWrapper reads
    // that handle without the lock.
    SetWrapperNativePointer(managed, object);
    object->SetManagedWrapper(managed);
    return managed;
}

ScriptingObjectPtr GetOrCreateManagedWrapper(Object* object)
{
    if (object == nullptr)
        return nullptr;
    if (ScriptingObjectPtr existing = GetScriptingGCHandleRecordTarget(object->GetManagedWrapperHandle()))
        return existing;
    ScriptingObjectPtr managed = NewScriptingObjectForType(object->GetTypeRecord());
    return managed != nullptr ? CreateManagedWrapperOfClass(managed, object) : nullptr;
}

ScriptingObjectPtr GetManagedWrapperForInstanceID(int32_t instanceID)
{
    if (instanceID == 0)
        return nullptr;
    Object* object = FindRegisteredObject(instanceID);
    if (object == nullptr)
        object = LoadObjectForInstanceID(instanceID);
    return GetOrCreateManagedWrapper(object);
}

// Dereferences the stored address, so a connected object must still be alive. A null or
// unconnected wrapper gives 0.
int32_t GetInstanceIDOfWrapper(ScriptingObjectPtr wrapper)
{
    Object* object = wrapper != nullptr ? WrapperNativePointer(wrapper) : nullptr;
    return object != nullptr ? object->GetInstanceID() : 0;
}

ScriptingObjectPtr NewManagedWrapper(ScriptingClassPtr klass, Object* object)
{
    ScriptingObjectPtr managed = NewScriptingObjectOrNull(klass);
    if (managed != nullptr)
        CreateManagedWrapperOfClass(managed, object);
    return managed;
}

ScriptingObjectPtr NewManagedWrapperConstructed(ScriptingClassPtr klass, Object* object, ScriptingObjectPtr* exception)
{
    ScriptingObjectPtr managed = NewManagedWrapper(klass, object);
    // The constructor runs after linking, so its code can already reach the native object. The
    // wrapper is returned even when an exception is reported.
    if (managed != nullptr)
        InvokeDefaultConstructor(managed, exception);
    return managed;
}

ScriptingObjectPtr InstanceIDToScriptingObject(int32_t instanceID, uint32_t options)
{
    if ((options & kInstanceIDToObjectThreadSafe) == 0)
        return GetManagedWrapperForInstanceID(instanceID);
    if (instanceID == 0)
        return nullptr;
    {
        // Held while the wrapper is made too; CreateManagedWrapperOfClass then takes it again on
        // the same thread, so the lock must be re-entrant.
        ObjectRegistryAutoLock lock;
        InstanceIDMap* map = GetInstanceIDMap();
        InstanceIDMapPosition position = map != nullptr ? FindInstanceID(*map, instanceID) : nullptr;
        if (position != nullptr && position->GetValue() != nullptr)
            return GetOrCreateManagedWrapper(position->GetValue());
    }
    // Reached with the lock released, for an ID that has no entry or whose entry holds no object.
    Object* loaded = ResolveInstanceID(instanceID, true);
    return loaded != nullptr ? GetOrCreateManagedWrapper(loaded) : nullptr;
}

ScriptingObjectPtr InstanceIDToScriptingObjectForTransfer(int32_t instanceID, ScriptingClassPtr klass, void* pointer, uint32_t options)
{
    (void)klass;
    (void)pointer;
    return InstanceIDToScriptingObject(instanceID, options);
}
