// Questions about stored objects answered from the open files' object tables, without producing
// or reading the objects.
#include "Runtime/Serialization/StoredObjects/StoredObjectManager.h"

#include <algorithm>

#include "Runtime/Objects/Object/InstanceIDMap.h"
#include "Runtime/Objects/Object/Object.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Objects/Types/TypeRecord.h"
#include "Runtime/Serialization/SerializedFile/SerializedFile.h"
#include "Runtime/Serialization/StoredObjects/InstanceIDRemapper.h"

bool StoredObjectManager::IsStreamLoaded(const core::string& path)
{
    MutexAutoLock lock(m_MainMutex);
    // Asks without creating, so a question about an unknown path adds no file index. The -1 test
    // must stay ahead of the subscript.
    const int32_t fileIndex = PathToIndex(path, false);
    return fileIndex != -1 && m_Streams[fileIndex].file != nullptr;
}

bool StoredObjectManager::FindPathInStreamMap(const core::string& path)
{
    // This set has a mutex of its own, so the answer need not wait for a preload thread that holds
    // the main mutex through a whole loading step.
    MutexAutoLock lock(m_StreamNamesMutex);
    return m_LoadedStreamNames.find(path) != m_LoadedStreamNames.end();
}

SerializedFile* StoredObjectManager::GetSerializedFileIfObjectAvailable(int32_t fileIndex, int64_t localID)
{
    // Rejects -1 and indices past the table before GetOrOpenStream uses the value as an index.
    if (fileIndex < 0 || size_t(fileIndex) >= m_Streams.size())
        return nullptr;
    const StreamEntry& entry = GetOrOpenStream(fileIndex);
    // The file's own table still lists an object destroyed since, so the entry's destroyed IDs are
    // a separate test. A null file has to be ruled out first.
    if (entry.file == nullptr || !entry.file->HasObject(localID) || IsDestroyedLocalID(entry, localID))
        return nullptr;
    return entry.file;
}

bool StoredObjectManager::IsObjectAvailable(int32_t instanceID)
{
    MutexAutoLock lock(m_MainMutex);
    StoredObjectLocation location;
    if (!m_Remapper->Lookup(instanceID, location))
        return false;
    // May open the file as a side effect. A non-null answer also proves that the file lists the
    // local ID, which GetTypeOfKnownObject below relies on.
    SerializedFile* file = GetSerializedFileIfObjectAvailable(location.serializedFileIndex, location.localID);
    if (file == nullptr)
        return false;
    // An object whose class cannot be made here (an abstract class, a class only files name) can
    // never be loaded.
    const TypeRecord* type = file->GetTypeOfKnownObject(location.localID);
    return IsCreatableType(type) && !type->isAbstract;
}

// The result tells only whether the ID is mapped. A mapped ID whose file cannot be opened gives
// true with a null type, so callers test `type` separately.
bool StoredObjectManager::GetStoredTypeAndLocation(int32_t instanceID, const TypeRecord*& type,
    StoredObjectLocation& location)
{
    type = nullptr;
    if (!m_Remapper->Lookup(instanceID, location))
        return false;
    if (location.serializedFileIndex >= 0 && size_t(location.serializedFileIndex) < m_Streams.size())
    {
        // Destroyed local IDs are not consulted: the stored class is still what the file says.
        const StreamEntry& entry = GetOrOpenStream(location.serializedFileIndex);
        if (entry.file != nullptr)
            type = entry.file->GetTypeOfObject(location.localID);
    }
    return true;
}

const TypeRecord* StoredObjectManager::GetStoredTypeOfInstanceID(int32_t instanceID)
{
    MutexAutoLock lock(m_MainMutex);
    const TypeRecord* type = nullptr;
    StoredObjectLocation location;
    // The result can be ignored because `type` is null both for an unmapped ID and for a file that
    // did not open.
    GetStoredTypeAndLocation(instanceID, type, location);
    return type;
}

const TypeRecord* StoredObjectManager::GetStoredTypeAt(const core::string& path, int64_t localID)
{
    MutexAutoLock lock(m_MainMutex);
    const int32_t fileIndex = PathToIndex(path, true);
    if (fileIndex == -1)
        return nullptr;
    const StreamEntry& entry = GetOrOpenStream(fileIndex);
    return entry.file != nullptr ? entry.file->GetTypeOfObject(localID) : nullptr;
}

void StoredObjectManager::GetStoredTypesOfInstanceIDs(const dynamic_array<int32_t>& instanceIDs,
    dynamic_array<const TypeRecord*>& types, dynamic_array<StoredObjectLocation>* locations)
{
    // Held across the loop, so no other thread can remap an ID or close a file between two
    // answers.
    MutexAutoLock lock(m_MainMutex);
    for (int32_t instanceID : instanceIDs)
    {
        const TypeRecord* type = nullptr;
        StoredObjectLocation location;
        GetStoredTypeAndLocation(instanceID, type, location);
        // Pushed even when null, to keep the arrays parallel to the input. With 2 types already
        // present and 3 IDs, the answer for ID i lands at 2 + i.
        types.push_back(type);
        if (locations != nullptr)
            locations->push_back(location);
    }
}

const TypeRecord* StoredObjectManager::GetTypeOfInstanceID(int32_t instanceID)
{
    if (instanceID == 0)
        return nullptr;
    {
        // The scope ends before the stored class is looked up. That lookup takes the main mutex,
        // which comes before the registry lock in the lock order, so holding both here could
        // deadlock with a loading thread.
        ObjectRegistryAutoLock registryLock;
        const InstanceIDMap* objects = GetInstanceIDMap();
        if (const Object* object = objects != nullptr ? objects->FindValue(instanceID) : nullptr)
            return object->GetTypeRecord();
    }
    const TypeRecord* stored = GetStoredTypeOfInstanceID(instanceID);
    return IsCreatableType(stored) ? stored : nullptr;
}

void StoredObjectManager::GetLocalIDsOfPath(const core::string& path, dynamic_array<int64_t>& localIDs)
{
    MutexAutoLock lock(m_MainMutex);
    const int32_t fileIndex = PathToIndex(path, true);
    if (fileIndex == -1)
        return;
    const StreamEntry& entry = GetOrOpenStream(fileIndex);
    if (entry.file == nullptr)
        return;
    // The caller's earlier entries lie below this mark and are neither filtered nor moved.
    const size_t first = localIDs.size();
    entry.file->CollectCreatablePathIDs(localIDs);
    if (entry.destroyedLocalIDs == nullptr || entry.destroyedLocalIDs->empty())
        return;
    // Compacts in place and keeps table order. With `first` 2 and 10, 12, 14 appended, 12 being
    // destroyed, 10 stays in slot 2, 14 moves to slot 3 and `kept` ends at 4.
    size_t kept = first;
    for (size_t i = first; i < localIDs.size(); ++i)
    {
        if (!IsDestroyedLocalID(entry, localIDs[i]))
            localIDs[kept++] = localIDs[i];
    }
    localIDs.resize_uninitialized(kept);
}

void StoredObjectManager::ListObjectsOfPath(const core::string& path, dynamic_array<int64_t>& localIDs,
    dynamic_array<const TypeRecord*>& types)
{
    MutexAutoLock lock(m_MainMutex);
    // A separate list, because `localIDs` may already hold entries of other files, whose classes
    // must not be looked up in this one.
    dynamic_array<int64_t> creatable(kMemTempAlloc);
    GetLocalIDsOfPath(path, creatable);
    if (creatable.empty())
        return;
    // A non-empty list proves that the path has an index and an open file, and the mutex held
    // since then keeps both true, so neither is tested again.
    const int32_t fileIndex = PathToIndex(path, false);
    const StreamEntry& entry = m_Streams[fileIndex];
    localIDs.reserve(localIDs.size() + creatable.size());
    types.reserve(types.size() + creatable.size());
    for (int64_t localID : creatable)
    {
        localIDs.push_back(localID);
        types.push_back(entry.file->GetTypeOfKnownObject(localID));
    }
}

void StoredObjectManager::CollectInstanceIDsOfPath(const core::string& path, InstanceIDSet& ids)
{
    MutexAutoLock lock(m_MainMutex);
    const int32_t fileIndex = PathToIndex(path, true);
    if (fileIndex == -1)
        return;
    dynamic_array<int64_t> localIDs(kMemTempAlloc);
    GetLocalIDsOfPath(path, localIDs);
    for (int64_t localID : localIDs)
    {
        // Collecting therefore changes the remapper: objects never referred to before receive an
        // instance ID here.
        const int32_t instanceID = m_Remapper->GetOrCreateInstanceID(StoredObjectLocation{fileIndex, localID});
        if (instanceID != 0)
            ids.insert(instanceID);
    }
    // Adds the IDs of objects in memory that the filtered list may have left out. The set absorbs
    // those found both ways.
    m_Remapper->CollectLoadedInstanceIDsOfFile(fileIndex, ids);
}

void StoredObjectManager::CollectInstanceIDsOfPath(const core::string& path, dynamic_array<int32_t>& ids)
{
    InstanceIDSet set;
    CollectInstanceIDsOfPath(path, set);
    ids.reserve(ids.size() + set.size());
    // Only the appended part is sorted and free of duplicates: 9 already in `ids` and a set of 2
    // and 4 give 9, 2, 4.
    for (int32_t instanceID : set)
        ids.push_back(instanceID);
}

// Costs as much as collecting, and like it may open the file and create mappings. The two sources
// overlap, so their sizes cannot simply be added.
size_t StoredObjectManager::CountInstanceIDsOfPath(const core::string& path)
{
    InstanceIDSet set;
    CollectInstanceIDsOfPath(path, set);
    return set.size();
}
