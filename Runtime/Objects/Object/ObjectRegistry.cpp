/*
 * Creates, registers, finds and destroys engine objects around the process-wide instance ID map.
 * Creation runs the class's factory, stores the ID and type index in the object and then enters it
 * in the map; destruction takes it out of the map before its memory is freed. Map changes need the
 * registry lock, which a function either takes itself or expects its caller to hold. Lookups try
 * the map first, and several then turn to the stored-object services, which may be absent.
 */
#include "Runtime/Objects/Object/ObjectRegistry.h"

#include <algorithm>
#include <cstdint>

#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/Startup/RuntimeInitializeAndCleanup.h"
#include "Runtime/Objects/Object/InstanceIDMap.h"
#include "Runtime/Objects/Object/Object.h"
#include "Runtime/Objects/Object/RuntimeInstanceIDCounter.h"
#include "Runtime/Objects/Object/StoredObjectServices.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Objects/Types/TypeRegistry.h"

namespace
{
// Constructed during static initialisation, destroyed at process exit.
Mutex g_ObjectRegistryLock;

// constinit guarantees initialisation at compile time, so static constructors in other files can
// draw IDs whatever order they run in.
constinit RuntimeInstanceIDCounter g_RuntimeInstanceIDCounter;

void CreateObjectRegistryCallback(void*)
{
    CreateObjectRegistry();
}

void DestroyObjectRegistryCallback(void*)
{
    DestroyObjectRegistry();
}

RegisterRuntimeInitializeAndCleanup g_ObjectRegistryRegistration(&CreateObjectRegistryCallback,
    &DestroyObjectRegistryCallback, 0);

void ForgetStoredInstanceID(int32_t id, int32_t mode)
{
    if (const StoredObjectServices* services = GetStoredObjectServices())
        services->forgetInstanceID(id, mode);
}

// The caller holds the registry lock and has already set the ID and type index. An insert never
// replaces an entry, so if the ID is taken the first object keeps it and this one stays
// unregistered.
void InsertIntoMap(Object* object)
{
    if (InstanceIDMap* map = GetInstanceIDMap())
        InsertInstanceIDLocked(*map, object->GetInstanceID(), object);
}

// The caller holds the registry lock. Unregistering comes first because it runs event callbacks
// and virtual methods that need the object whole.
void DestroyUnlocked(Object& object)
{
    object.UnregisterAndFireEvents();
    DeleteObjectWithoutUnregister(&object);
}

template <class Append>
void ForEachObjectOfType(const TypeRecord& type, Append&& append)
{
    const InstanceIDMap* map = GetInstanceIDMap();
    if (map == nullptr)
        return;
    map->ForEach([&](int32_t, Object* object) {
        // The test is one unsigned subtraction: a type at index 114 with a descendantCount of 2
        // accepts 114 and 115, while 113 wraps round to a huge value and fails.
        if (object != nullptr && object->IsDerivedFrom(type))
            append(object);
    });
}
} // namespace

void LockObjectRegistry()
{
    g_ObjectRegistryLock.Lock();
}

void UnlockObjectRegistry()
{
    g_ObjectRegistryLock.Unlock();
}

void CreateObjectRegistry()
{
    // The type registry must exist before the class registration below; DestroyObjectRegistry
    // tears the two down in reverse order.
    CreateTypeRegistry();
    CreateInstanceIDMap();
    // Object's record comes first, before any other class registers.
    RegisterCatalogueClass(0, &CreateNoObjectInstance, int32_t(sizeof(Object)), ClassCallbacks{});
}

void DestroyObjectRegistry()
{
    DestroyInstanceIDMap();
    DestroyTypeRegistry();
}

int32_t NextRuntimeInstanceID()
{
    return g_RuntimeInstanceIDCounter.Next();
}

Object* AssignNewInstanceID(Object* object)
{
    ObjectRegistryAutoLock lock;
    object->SetInstanceID(NextRuntimeInstanceID());
    // Both the ID and the type index are set before the insertion, because the main thread
    // enumerates the map without the lock and tests the class of whatever it finds there.
    object->UpdateTypeIndex();
    InsertIntoMap(object);
    return object;
}

void ObjectRegistry::InsertLocked(Object* object)
{
    ObjectRegistryAutoLock lock;
    InsertIntoMap(object);
}

void ObjectRegistry::ReserveLocked(size_t count)
{
    ObjectRegistryAutoLock lock;
    // The count is clamped, not truncated: 0x100000001 would otherwise shrink to a reservation for
    // 1.
    if (InstanceIDMap* map = GetInstanceIDMap())
        ReserveInstanceIDsLocked(*map, count > UINT32_MAX ? UINT32_MAX : uint32_t(count));
}

Object* CreateObjectOfType(const TypeRecord* expectedType, const TypeRecord* actualType, int32_t instanceID,
    MemLabelIdentifier memoryLabel, ObjectCreationMode mode)
{
    // An abstract class ends here or at the null factory result, before any ID is drawn or
    // anything is registered.
    if (actualType == nullptr || actualType->factory == nullptr)
        return nullptr;
    Object* object = actualType->factory(memoryLabel, mode);
    if (object == nullptr)
        return nullptr;

    // With a given ID the mode decides: the default locks and inserts, the no-lock mode inserts
    // under the caller's lock, and a loading thread's object stays out of the map. With ID 0 a new
    // ID is drawn and the object is registered in every mode.
    if (instanceID != 0)
    {
        object->SetInstanceID(instanceID);
        object->UpdateTypeIndex();
        if (mode == kCreateObjectDefault)
            ObjectRegistry::InsertLocked(object);
        else if (mode == kCreateObjectDefaultNoLock)
            InsertIntoMap(object);
    }
    else if (mode == kCreateObjectDefaultNoLock)
    {
        object->SetInstanceID(NextRuntimeInstanceID());
        object->UpdateTypeIndex();
        InsertIntoMap(object);
    }
    else
    {
        AssignNewInstanceID(object);
    }

    // The check reads the type index stored above, so it cannot move ahead of UpdateTypeIndex. A
    // null expectedType counts as a mismatch.
    if (expectedType != nullptr && object->IsDerivedFrom(*expectedType))
        return object;
    object->Reset();
    DestroyObjectInstance(object);
    return nullptr;
}

Object* CreateObjectOfType(const TypeRecord* type)
{
    return CreateObjectOfType(type, type, 0, kMemBaseObject, kCreateObjectDefault);
}

void DestroyObjectInstance(Object* object)
{
    if (object == nullptr)
        return;
    // This must precede the destruction, which resets the object's ID to 0.
    if (object->IsPersistent())
        ForgetStoredInstanceID(object->GetInstanceID(), 1);
    ObjectRegistryAutoLock lock;
    DestroyUnlocked(*object);
}

void DestroyObjectByInstanceID(int32_t id)
{
    ForgetStoredInstanceID(id, 0);
    ObjectRegistryAutoLock lock;
    // Lookup and destruction share one hold of the lock, so no other thread can destroy the object
    // in between.
    if (Object* object = FindRegisteredObject(id))
        DestroyUnlocked(*object);
}

// Takes no lock itself: the caller must hold it. Unlike DestroyObjectInstance, it does not tell
// the stored-object services.
void DeleteObjectUnlocked(Object* object)
{
    if (object != nullptr)
        DestroyUnlocked(*object);
}

void DeleteObject(Object* object)
{
    if (object == nullptr)
        return;
    ObjectRegistryAutoLock lock;
    DestroyUnlocked(*object);
}

void DeleteObjectWithoutUnregister(Object* object)
{
    if (object == nullptr)
        return;
    // The label lives in the object's packed word, so it is read before the destructor ends the
    // object's lifetime.
    const MemLabelIdentifier label = object->GetMemoryLabel();
    object->~Object();
    FreeMemory(object, label);
}

Object* LoadObjectForInstanceID(int32_t id)
{
    // Only positive IDs are passed to the loader; a negative ID can be found only while its object
    // is registered.
    if (id <= 0)
        return nullptr;
    const StoredObjectServices* services = GetStoredObjectServices();
    return services != nullptr ? services->loadObject(id) : nullptr;
}

// Takes no lock, so it belongs to the main thread or to a caller holding the lock. A miss can
// trigger a load.
Object* DereferencePPtr(int32_t id)
{
    if (id == 0)
        return nullptr;
    if (Object* object = FindRegisteredObject(id))
        return object;
    return LoadObjectForInstanceID(id);
}

Object* ResolveInstanceID(int32_t id, bool fromAnyThread)
{
    if (!fromAnyThread)
        return DereferencePPtr(id);
    if (const StoredObjectServices* services = GetStoredObjectServices())
        return services->resolveInstanceIDThreadSafe(id);
    // Without a stored-object manager only registered objects exist; the lock makes the lookup
    // safe from any thread.
    if (id == 0)
        return nullptr;
    ObjectRegistryAutoLock lock;
    return FindRegisteredObject(id);
}

Object* FindObjectByInstanceID(int32_t id, bool pendingAllowed)
{
    if (!pendingAllowed)
        return DereferencePPtr(id);
    {
        // The lock covers only the map lookup and is released before the services are asked for a
        // pending object.
        ObjectRegistryAutoLock lock;
        if (Object* object = FindRegisteredObject(id))
            return object;
    }
    const StoredObjectServices* services = GetStoredObjectServices();
    return services != nullptr ? services->findPendingObject(id) : nullptr;
}

void InstanceIDToFileAndPathID(int32_t id, StoredObjectPathLocation& location)
{
    // Cleared first, so an ID of 0 or absent services leave an empty location instead of the
    // caller's old values.
    location = {nullptr, 0};
    const StoredObjectServices* services = GetStoredObjectServices();
    if (id != 0 && services != nullptr)
        services->instanceIDToLocation(id, location);
}

int32_t FileAndPathIDToInstanceID(int32_t fileID, int64_t pathID)
{
    const StoredObjectServices* services = GetStoredObjectServices();
    return services != nullptr ? services->resolveFileReference(fileID, pathID) : 0;
}

// True does not mean loaded: the services may answer for an object that is not in the map. Takes
// no lock; DoesObjectWithInstanceIDExist adds it.
bool IsInstanceIDAvailable(int32_t id)
{
    if (FindRegisteredObject(id) != nullptr)
        return true;
    const StoredObjectServices* services = GetStoredObjectServices();
    return services != nullptr && services->isObjectAvailable(id);
}

Object* FindRegisteredObject(int32_t id)
{
    const InstanceIDMap* map = GetInstanceIDMap();
    return id != 0 && map != nullptr ? map->FindValue(id) : nullptr;
}

// Compares addresses only and reads nothing from the object; another object registered under the
// same ID gives false.
bool IsStillRegistered(int32_t id, const Object& object)
{
    return FindRegisteredObject(id) == &object;
}

bool DoesObjectWithInstanceIDExist(int32_t id)
{
    if (id == 0)
        return false;
    ObjectRegistryAutoLock lock;
    return IsInstanceIDAvailable(id);
}

void RemoveRegisteredInstanceIDs(int32_t* ids, size_t count)
{
    const InstanceIDMap* map = GetInstanceIDMap();
    if (map == nullptr)
        return;
    for (size_t i = 0; i < count; ++i)
    {
        // Zeroes entries in place and keeps the count: with only 7 registered, {5, 7, 9} becomes
        // {5, 0, 9}. An entry that holds a null object counts as registered too.
        if (map->Find(ids[i]) != nullptr)
            ids[i] = 0;
    }
}

void FindObjectsOfType(const TypeRecord* type, dynamic_array<Object*>& objects, bool sortByID)
{
    if (type != nullptr)
        ForEachObjectOfType(*type, [&](Object* object) { objects.push_back(object); });
    // Results are appended, so the sort also reorders whatever the array held before. The size
    // test keeps &objects[0] off an empty array.
    if (sortByID && objects.size() > 1)
        std::sort(&objects[0], &objects[0] + objects.size(),
            [](const Object* a, const Object* b) { return a->GetInstanceID() < b->GetInstanceID(); });
}

void CollectInstanceIDsOfType(const TypeRecord* type, dynamic_array<int32_t>& ids, bool sort)
{
    if (type != nullptr)
        ForEachObjectOfType(*type, [&](Object* object) { ids.push_back(object->GetInstanceID()); });
    if (sort && ids.size() > 1)
        std::sort(&ids[0], &ids[0] + ids.size());
}

void CollectInstanceIDsOfTypes(dynamic_array<int32_t>& ids, const TypeRecord* const* types)
{
    const InstanceIDMap* map = GetInstanceIDMap();
    if (map == nullptr || types == nullptr)
        return;
    map->ForEach([&](int32_t id, Object* object) {
        if (object == nullptr)
            return;
        // The type list ends with a null pointer.
        for (const TypeRecord* const* type = types; *type != nullptr; ++type)
        {
            if (object->IsDerivedFrom(**type))
            {
                ids.push_back(id);
                // Stopping at the first match adds an ID once even when the list names both a
                // class and its base.
                return;
            }
        }
    });
}
