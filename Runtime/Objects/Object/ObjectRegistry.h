#pragma once
// The instance-ID registry: IDs, the registry lock, creation, destruction, lookups and
// enumerations of objects, and the process-wide flags around them. The map itself and its thread
// safety are described in InstanceIDMap.h.
//
// Destruction always runs in this order: (forget the ID at the stored-object manager, only for a
// persistent object and only in DestroyObjectInstance and DestroyObjectByInstanceID); lock; event
// callbacks with code 2; map entry erased; ReleaseBeforeDestroy; ID 0; wrapper detached; memory
// label read; destructor; memory freed under that label; unlock.
#include <cstdint>

#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Memory/MemoryLabels.h"
#include "Runtime/Objects/Object/ObjectCreationMode.h"

class Object;
struct TypeRecord;
struct StoredObjectPathLocation;

// Registry lock (recursive).
void LockObjectRegistry();
void UnlockObjectRegistry();

/// Holds the registry lock for the lifetime of the object.
class ObjectRegistryAutoLock
{
public:
    ObjectRegistryAutoLock() { LockObjectRegistry(); }
    ~ObjectRegistryAutoLock() { UnlockObjectRegistry(); }
    ObjectRegistryAutoLock(const ObjectRegistryAutoLock&) = delete;
    ObjectRegistryAutoLock& operator=(const ObjectRegistryAutoLock&) = delete;
};

/// Runtime initialisation: the type registry (with Object's record), then the instance-ID map.
void CreateObjectRegistry();
/// Runtime clean-up: the map, then the type registry. Objects still registered are not destroyed.
void DestroyObjectRegistry();

// IDs.

/// The next run-time ID: -12 first, then -14, -16 ...; atomic, takes no lock.
int32_t NextRuntimeInstanceID();
/// Under the lock: a new run-time ID, the type index, and the map entry. Answers the object.
Object* AssignNewInstanceID(Object* object);
namespace ObjectRegistry
{
/// Takes the lock and inserts (ID, object); the type index must already be set.
void InsertLocked(Object* object);
/// Takes the lock and makes room for `count` more objects at once (before a bulk registration).
void ReserveLocked(size_t count);
} // namespace ObjectRegistry

// Creation.

/// Makes an object of actualType through its factory, gives it an ID (instanceID, or a new one
/// when 0) and registers it as the mode says; null for a missing class or factory, a failed
/// factory, or a class that is not expectedType or derived from it (that object is destroyed).
Object* CreateObjectOfType(const TypeRecord* expectedType, const TypeRecord* actualType, int32_t instanceID,
    MemLabelIdentifier memoryLabel, ObjectCreationMode mode);
/// The usual call: (type, type, 0, BaseObject, mode 0).
Object* CreateObjectOfType(const TypeRecord* type);

// Destruction.

/// Null does nothing; a persistent object's ID is forgotten first (mode 1), then the locked sequence.
void DestroyObjectInstance(Object* object);
/// Forgets the ID (mode 0); then destroys the registered object of the ID, when there is one.
void DestroyObjectByInstanceID(int32_t id);
/// The locked sequence without taking the lock; null does nothing.
void DeleteObjectUnlocked(Object* object);
/// The locked sequence, taking the lock; null does nothing.
void DeleteObject(Object* object);
/// Destructor and free only, for an object already unregistered under the caller's lock.
void DeleteObjectWithoutUnregister(Object* object);

// Lookups.

/// Main thread (fromAnyThread false): 0 null, a registered object, a positive ID loaded, else
/// null. fromAnyThread true: the stored-object manager's thread-safe resolve.
Object* ResolveInstanceID(int32_t id, bool fromAnyThread = false);
/// pendingAllowed: under the lock, else the pending object of a loading thread; otherwise as
/// ResolveInstanceID on the main thread.
Object* FindObjectByInstanceID(int32_t id, bool pendingAllowed);
/// The registered object of an ID, never loaded from its file; null for none. Main thread: what
/// callers use to see whether script code they just ran destroyed an object.
Object* FindRegisteredObject(int32_t id);
/// True while `id` is still registered for `object`: false once script code (or a callback) run
/// since the ID was taken destroyed it, and the object must then not be touched again. Main thread.
bool IsStillRegistered(int32_t id, const Object& object);
/// A reference's object (a reference is an instance ID at run time): 0 null, the registered
/// object, else loaded. No lock, no class check: the reference's declared class is trusted.
Object* DereferencePPtr(int32_t id);
/// Null for 0 or below, else the stored-object manager's load.
Object* LoadObjectForInstanceID(int32_t id);
/// The serialized file location of an ID; empty when none.
void InstanceIDToFileAndPathID(int32_t id, StoredObjectPathLocation& location);
/// The instance ID of a stored reference read from the file being loaded.
int32_t FileAndPathIDToInstanceID(int32_t fileID, int64_t pathID);
/// True for a registered non-null object, else the stored-object manager's availability. No lock.
bool IsInstanceIDAvailable(int32_t id);
/// The same test under the lock, false for 0 (the script binding's form).
bool DoesObjectWithInstanceIDExist(int32_t id);
/// Sets to 0 every ID that has a map entry (even with a null object). No lock.
void RemoveRegisteredInstanceIDs(int32_t* ids, size_t count);

// Enumerations (map order; a class matches its descendants).

void FindObjectsOfType(const TypeRecord* type, dynamic_array<Object*>& objects, bool sortByID = false);
void CollectInstanceIDsOfType(const TypeRecord* type, dynamic_array<int32_t>& ids, bool sort = false);
/// `types` ends with a null entry; each object is appended once.
void CollectInstanceIDsOfTypes(dynamic_array<int32_t>& ids, const TypeRecord* const* types);
