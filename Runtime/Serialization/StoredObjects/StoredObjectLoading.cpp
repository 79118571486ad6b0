// Producing, reading and integrating stored objects.
//
// An object travels: produced (an empty object of its stored class, held in the pending table,
// not in the instance-ID map) -> read (its data filled in from its file; references it reads are
// produced in turn, not read) -> integrated (registered in the instance-ID map, repaired by
// CheckConsistency, then ApplyLoadedState with mode 3). On-demand loads integrate everything before they return; bulk
// loads on the preload thread stop after reading and leave integration to the main thread.
//
// Locks, always in this order: the main mutex, the pending mutex, the registry lock. FinishLoading
// (also the end of ReloadFromDisk) holds the pending mutex while LoadReferencedObjects takes the
// main mutex; it runs only on a thread that already holds the main mutex, so the order is kept.
// GetOrProduceObject takes the main mutex inside the pending mutex for the same reason: it is only
// called from a read in progress. ApplyLoadedState always runs after the pending mutex is released.
#include "Runtime/Serialization/StoredObjects/StoredObjectManager.h"

#include <algorithm>

#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Memory/Containers/RadixSort.h"
#include "Runtime/Memory/Text/FormatString.h"
#include "Runtime/Objects/BaseLevels/Component.h"
#include "Runtime/Objects/GameObject/ApplyLoadedStateQueue.h"
#include "Runtime/Objects/Object/InstanceIDMap.h"
#include "Runtime/Objects/Object/Object.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Object/WorldState.h"
#include "Runtime/Objects/Scripting/ScriptComponentServices.h"
#include "Runtime/Objects/Types/TypeRecord.h"
#include "Runtime/Serialization/SerializedFile/SerializedFile.h"
#include "Runtime/Serialization/StoredObjects/InstanceIDQueueWriter.h"
#include "Runtime/Serialization/StoredObjects/InstanceIDRemapper.h"
#include "Runtime/Serialization/StoredObjects/StoredObjectLoadProgress.h"
#include "Runtime/Serialization/StoredObjects/StoredObjectReadScope.h"

namespace
{
// ReadObject's mode for objects the manager reads: references become objects through the
// manager (produced, not read).
constexpr int32_t kReadObjectLoadingMode = 1;
constexpr size_t kFirstReferencedRecordCapacity = 100;

struct LocatedInstanceID
{
    StoredObjectLocation location;
    int32_t instanceID;
};

void SortByLocation(dynamic_array<LocatedInstanceID>& records)
{
    if (records.size() > 1)
        std::sort(records.begin(), records.end(),
            [](const LocatedInstanceID& a, const LocatedInstanceID& b) { return a.location < b.location; });
}

bool IsMonoScript(const Object* object)
{
    return object != nullptr && ::IsMonoScript(*object);
}

void ApplyStateAfterLoad(Object& object)
{
    ApplyLoadedStateQueue::ApplyLoadedStateForObject(object, ApplyLoadedStateQueue::kAfterLoadMode);
}

// The repairs of one integrated object, before its loaded state is applied.
void CheckConsistencyAfterLoad(Object& object)
{
    const uint32_t saved = SetDestroyRestrictionFlags(GetDestroyRestrictionFlags() | kDestroyRestrictedApplyingLoadedState);
    object.CheckConsistency();
    SetDestroyRestrictionFlags(saved);
}

// Adds every pending object to the queue in ascending instance-ID order, so that every bucket is
// ordered by instance ID. The caller holds the pending mutex.
// A pending object with its instance ID as an unsigned key that orders as the signed ID does.
struct PendingByInstanceID
{
    uint32_t key;
    Object* object;
};

void QueuePendingByInstanceID(const PendingObjectTable& pending, ApplyLoadedStateQueue& queue)
{
    dynamic_array<PendingByInstanceID> items(kMemTempAlloc);
    items.reserve(pending.GetCount());
    pending.ForEach([&](PendingObject& entry) {
        if (entry.object != nullptr)
            items.push_back({uint32_t(entry.instanceID) ^ 0x80000000u, entry.object});
    });
    // Linear in the count, where a comparison sort of a whole scene's objects grows by its logarithm.
    RadixSortByKey(items, [](const PendingByInstanceID& item) { return item.key; });
    queue.Reserve(items.size());
    for (const PendingByInstanceID& item : items)
        queue.Add(*item.object);
}

// Moves every pending object into the queue, resets the table and registers the objects, so that
// a lookup from another thread finds each of them either pending or registered. The caller holds
// the pending mutex, and applies the queue once it has released it.
void RegisterAllPending(PendingObjectTable& pending, ApplyLoadedStateQueue& queue)
{
    QueuePendingByInstanceID(pending, queue);
    pending.Reset();
    queue.RegisterAll();
}

// One step of a bulk load's progress record. The share is taken before the scale: scale times a
// share of at most 1 never rounds above the scale, while scale * done / total can (0.9 over 19
// objects ends at 0.90000004).
void AdvanceProgress(StoredObjectLoadProgress& progress)
{
    progress.done = std::min(progress.done + 1.0f, progress.total);
    if (progress.progress != nullptr)
        *progress.progress = progress.total == 0.0f ? 1.0f : progress.scale * (progress.done / progress.total);
}

void NotifyLoaded(StoredObjectLoadProgress& progress, Object& object)
{
    for (const LoadedObjectCallback& callback : progress.callbacks)
    {
        if (callback.function != nullptr)
            callback.function(object, callback.userData, callback);
    }
}

// A new mapped ID for a location of a fresh-ID load whose reserved block was refused; IDs above
// `highestAtLoadStart` were handed out by this load. `replacedID` receives the location's earlier
// ID (0 for none), to be mapped again once the load is over. 0 when the IDs are exhausted
// (reported).
int32_t MapFreshInstanceID(InstanceIDRemapper& remapper, const StoredObjectLocation& location,
    int32_t highestAtLoadStart, int32_t& replacedID)
{
    replacedID = 0;
    const int32_t highestBefore = remapper.GetHighestInstanceID();
    const int32_t current = remapper.GetOrCreateInstanceID(location);
    // A location that had no ID just got a new one, or got one earlier in this load (a local ID
    // listed twice): that one is fresh.
    if (current == 0 || remapper.GetHighestInstanceID() != highestBefore || current > highestAtLoadStart)
        return current;
    if (highestBefore > InstanceIDRemapper::kLargestInstanceID - 2)
    {
        ReportError(FormatString("LoadFileObjects: no instance ID is left for local ID %lld of a file loaded with "
                                 "fresh IDs.",
            static_cast<long long>(location.localID))
                        .c_str());
        return 0;
    }
    replacedID = current;
    const int32_t fresh = highestBefore + 2;
    remapper.SetHighestInstanceID(fresh);
    remapper.SetMapping(fresh, location);
    return fresh;
}
} // namespace

// Producing ---------------------------------------------------------------------------------------

Object* StoredObjectManager::ProduceObjectFromStream(SerializedFile& file, int32_t fileIndex, int64_t localID,
    int32_t instanceID, int32_t mode)
{
    const TypeRecord* type = nullptr;
    ScriptTypeReference script;
    MemLabelIdentifier label = kMemBaseObject;
    if (!file.GetObjectClassAndScript(localID, type, script, label))
        return nullptr;

    Object* object = CreateObjectOfType(type, type, instanceID, label, static_cast<ObjectCreationMode>(mode));
    if (object == nullptr)
    {
        if (type == nullptr)
            ReportError("Could not produce class with NULL type.");
        else
            ReportError(FormatString("Could not produce class with ID %d.", type->persistentTypeID).c_str());
        return nullptr;
    }

    if (script.pathID != 0 && IsScriptComponent(*object))
    {
        const int32_t scriptID = ResolvePPtrInFile(fileIndex, FileRelativeReference{script.fileIndex, script.pathID});
        Object* scriptObject = FindPendingObject(scriptID);
        if (!IsMonoScript(scriptObject))
        {
            ObjectRegistryAutoLock lock;
            scriptObject = FindRegisteredObject(scriptID);
        }
        if (!IsMonoScript(scriptObject))
            scriptObject = nullptr;
        // A missing script still leaves its ID in the behaviour, so the reference survives a save.
        Component& behaviour = static_cast<Component&>(*object);
        SetLoadedBehaviourScript(behaviour, scriptID);
        CreateBehaviourManagedInstance(behaviour, GetMonoScriptClass(scriptObject), scriptObject);
    }
    return object;
}

PendingObject* StoredObjectManager::ProduceAndRegisterObject(SerializedFile& file, int32_t fileIndex, int64_t localID,
    int32_t instanceID, bool request)
{
    MutexAutoLock pendingLock(m_PendingMutex);
    if (PendingObject* entry = m_Pending.Find(instanceID))
    {
        if (request)
            entry->loadRequested = true;
        return entry;
    }
    Object* object = ProduceObjectFromStream(file, fileIndex, localID, instanceID, kCreateObjectFromNonMainThread);
    if (object == nullptr)
        return nullptr;
    PendingObject record;
    record.instanceID = instanceID;
    record.object = object;
    record.loadRequested = request;
    return m_Pending.Insert(record);
}

// Reading -----------------------------------------------------------------------------------------

Object* StoredObjectManager::LoadObjectFromStream(int32_t instanceID, const StoredObjectLocation& location,
    SerializedFile* file, bool persistent)
{
    if (file == nullptr)
        file = GetSerializedFileIfObjectAvailable(location.serializedFileIndex, location.localID);
    if (file == nullptr)
        return nullptr;
    PendingObject* entry = ProduceAndRegisterObject(*file, location.serializedFileIndex, location.localID, instanceID, true);
    if (entry == nullptr)
        return nullptr;
    // Entries are records of their own: reads that produce more entries do not move this one, and
    // only a finished read makes an entry leave the table.
    Object* object = entry->object;

    const TypeTree* storedTree = nullptr;
    bool readTypeChecked = false;
    {
        StoredObjectReadScope readScope;
        SetActiveFile(kReadFileSlot, location.serializedFileIndex);
        file->ReadObject(location.localID, kReadObjectLoadingMode, persistent, &storedTree, &readTypeChecked, *object);
        ClearActiveFile(kReadFileSlot);
    }
    RecordReadResults(instanceID, storedTree, readTypeChecked);
    return object;
}

Object* StoredObjectManager::ReadObjectFromDisk(int32_t instanceID)
{
    MutexAutoLock mainLock(m_MainMutex);
    {
        MutexAutoLock pendingLock(m_PendingMutex);
        if (const PendingObject* entry = m_Pending.Find(instanceID); entry != nullptr && entry->loadRequested)
            return entry->object;
    }
    StoredObjectLocation location;
    if (!m_Remapper->Lookup(instanceID, location))
        return nullptr;
    return LoadObjectFromStream(instanceID, location, nullptr, true);
}

Object* StoredObjectManager::LoadObject(int32_t instanceID)
{
    m_PendingMutex.Lock();
    if (Object* integrated = IntegratePendingObject(instanceID))
        return integrated;

    MutexAutoLock mainLock(m_MainMutex);
    // The main mutex is recursive, and no other thread can be reading while this one holds it: a
    // set read index means this very thread is inside a read.
    if (m_ReadFileIndex != -1)
    {
        ReportError("Recursive Serialization is not supported. You can't dereference a PPtr while loading. "
                    "(Constructors of C# classes may not load objects either. See stacktrace.)");
        return nullptr;
    }
    // Another thread may have loaded and integrated the object while this one waited for the main
    // mutex; reading it again would make a second object under the same ID.
    {
        ObjectRegistryAutoLock registryLock;
        if (Object* registered = FindRegisteredObject(instanceID))
            return registered;
    }
    Object* object = ReadObjectFromDisk(instanceID);
    if (object != nullptr)
        FinishLoading();
    return object;
}

Object* StoredObjectManager::GetOrProduceObject(int32_t instanceID)
{
    MutexAutoLock pendingLock(m_PendingMutex);
    {
        ObjectRegistryAutoLock registryLock;
        if (Object* registered = FindRegisteredObject(instanceID))
            return registered;
    }
    if (const PendingObject* entry = m_Pending.Find(instanceID))
        return entry->object;

    MutexAutoLock mainLock(m_MainMutex);
    StoredObjectLocation location;
    if (!m_Remapper->Lookup(instanceID, location))
        return nullptr;
    SerializedFile* file = GetSerializedFileIfObjectAvailable(location.serializedFileIndex, location.localID);
    if (file == nullptr)
        return nullptr;
    const PendingObject* entry =
        ProduceAndRegisterObject(*file, location.serializedFileIndex, location.localID, instanceID, false);
    return entry != nullptr ? entry->object : nullptr;
}

bool StoredObjectManager::ReloadFromDisk(Object& object)
{
    MutexAutoLock mainLock(m_MainMutex);
    const int32_t instanceID = object.GetInstanceID();
    StoredObjectLocation location;
    if (!m_Remapper->Lookup(instanceID, location))
    {
        ReportLogEntry("Trying to reload asset from disk that is not stored on disk", 0, __FILE__, __LINE__,
            kLogModeError, instanceID);
        return false;
    }
    SerializedFile* file = GetSerializedFileIfObjectAvailable(location.serializedFileIndex, location.localID);
    if (file == nullptr)
    {
        ReportLogEntry("Trying to reload asset but can't find object on disk", 0, __FILE__, __LINE__, kLogModeError,
            instanceID);
        return false;
    }

    {
        StoredObjectReadScope readScope;
        SetActiveFile(kReadFileSlot, location.serializedFileIndex);
        const TypeTree* storedTree = nullptr;
        bool readTypeChecked = false;
        file->ReadObject(location.localID, kReadObjectLoadingMode, true, &storedTree, &readTypeChecked, object);
        object.ApplyLoadedStateThreaded();
        ClearActiveFile(kReadFileSlot);
    }
    ApplyStateAfterLoad(object);
    FinishLoading();
    return true;
}

Object* StoredObjectManager::FindPendingObject(int32_t instanceID)
{
    MutexAutoLock pendingLock(m_PendingMutex);
    const PendingObject* entry = m_Pending.Find(instanceID);
    return entry != nullptr ? entry->object : nullptr;
}

Object* StoredObjectManager::FindPendingObjectIfRead(int32_t instanceID)
{
    MutexAutoLock pendingLock(m_PendingMutex);
    const PendingObject* entry = m_Pending.Find(instanceID);
    return entry != nullptr && entry->readComplete ? entry->object : nullptr;
}

// Bulk loading ------------------------------------------------------------------------------------

void StoredObjectManager::LoadReferencedObjects()
{
    MutexAutoLock mainLock(m_MainMutex);
    dynamic_array<LocatedInstanceID> records(kMemTempAlloc);
    records.reserve(kFirstReferencedRecordCapacity);
    while (!IsLoadingAborted())
    {
        records.clear();
        {
            MutexAutoLock pendingLock(m_PendingMutex);
            m_Pending.ForEach([&](const PendingObject& entry) {
                if (!entry.loadRequested)
                    records.push_back({StoredObjectLocation{}, entry.instanceID});
            });
        }
        if (records.empty())
            return;

        for (LocatedInstanceID& record : records)
        {
            if (!m_Remapper->Lookup(record.instanceID, record.location))
                record.instanceID = 0;
        }
        SortByLocation(records);
        for (const LocatedInstanceID& record : records)
        {
            if (IsLoadingAborted())
                return;
            if (record.instanceID != 0)
                LoadObjectFromStream(record.instanceID, record.location, nullptr, true);
        }

        // An entry whose location is gone or whose file no longer holds it cannot be read; it
        // counts as asked for, so the next round does not try it again and the loop ends.
        MutexAutoLock pendingLock(m_PendingMutex);
        for (const LocatedInstanceID& record : records)
        {
            if (record.instanceID == 0)
                continue;
            if (PendingObject* entry = m_Pending.Find(record.instanceID); entry != nullptr && !entry->loadRequested)
                entry->loadRequested = true;
        }
        m_Pending.ForEach([&](PendingObject& entry) {
            StoredObjectLocation unused;
            if (!entry.loadRequested && !m_Remapper->Lookup(entry.instanceID, unused))
                entry.loadRequested = true;
        });
    }
}

void StoredObjectManager::FilterPendingInstanceIDs(int32_t* instanceIDs, int32_t count)
{
    if (instanceIDs == nullptr || count <= 0)
        return;
    {
        MutexAutoLock pendingLock(m_PendingMutex);
        for (int32_t k = 0; k < count; ++k)
        {
            if (instanceIDs[k] != 0 && m_Pending.Find(instanceIDs[k]) != nullptr)
                instanceIDs[k] = 0;
        }
    }
    ObjectRegistryAutoLock registryLock;
    RemoveRegisteredInstanceIDs(instanceIDs, static_cast<size_t>(count));
}

bool StoredObjectManager::LoadFileObjects(const core::string& path, const int64_t* localIDs, int32_t* instanceIDs,
    int32_t count, bool freshIDs, StoredObjectLoadProgress& progress)
{
    MutexAutoLock mainLock(m_MainMutex);
    const int32_t fileIndex = PathToIndex(path, true);
    if (fileIndex == -1)
        return true;
    SerializedFile* file = GetOrOpenStream(fileIndex).file;
    if (file == nullptr)
        return true;

    dynamic_array<int64_t> allLocalIDs(kMemTempAlloc);
    dynamic_array<int32_t> allInstanceIDs(kMemTempAlloc);
    if (count == -1)
    {
        GetLocalIDsOfPath(path, allLocalIDs);
        count = static_cast<int32_t>(allLocalIDs.size());
        progress.total += static_cast<float>(count);
        allInstanceIDs.resize_initialized(allLocalIDs.size(), 0);
        localIDs = allLocalIDs.data();
        instanceIDs = allInstanceIDs.data();
    }
    if (count < 0 || (count > 0 && (localIDs == nullptr || instanceIDs == nullptr)))
        return false;

    // Fresh IDs come from one reserved block when the file's local IDs fit into the instance-ID
    // range; otherwise each object gets a new mapped ID for the duration of the load, and the
    // location's earlier mapping (if any) is put back afterwards, as a cleared block would leave it.
    bool usingBlock = false;
    dynamic_array<int32_t> replacedIDs(kMemTempAlloc);
    if (freshIDs)
    {
        if (count <= 0)
        {
            int32_t first = 0;
            int32_t last = 0;
            const bool reserved = m_Remapper->ReserveBlock(0, fileIndex, first, last);
            LoadReferencedObjects();
            if (reserved)
                m_Remapper->ClearBlock();
            return false;
        }
        int64_t highestLocalID = 0;
        for (int32_t k = 0; k < count; ++k)
            highestLocalID = std::max(highestLocalID, localIDs[k]);
        int32_t first = 0;
        int32_t last = 0;
        usingBlock = m_Remapper->ReserveBlock(highestLocalID, fileIndex, first, last);
        if (usingBlock)
        {
            for (int32_t k = 0; k < count; ++k)
                instanceIDs[k] = localIDs[k] >= 0 ? first + static_cast<int32_t>(2 * localIDs[k]) : 0;
        }
        else
        {
            replacedIDs.resize_initialized(static_cast<size_t>(count), 0);
            const int32_t highestAtLoadStart = m_Remapper->GetHighestInstanceID();
            for (int32_t k = 0; k < count; ++k)
                instanceIDs[k] = MapFreshInstanceID(
                    *m_Remapper, StoredObjectLocation{fileIndex, localIDs[k]}, highestAtLoadStart, replacedIDs[k]);
        }
    }
    else
    {
        if (count < 1)
        {
            LoadReferencedObjects();
            return false;
        }
        for (int32_t k = 0; k < count; ++k)
            instanceIDs[k] = m_Remapper->GetOrCreateInstanceID(StoredObjectLocation{fileIndex, localIDs[k]});
        FilterPendingInstanceIDs(instanceIDs, count);
    }

    {
        // The table grows once for the whole file instead of at every doubling on the way.
        size_t toLoad = 0;
        for (int32_t k = 0; k < count; ++k)
            toLoad += instanceIDs[k] != 0 ? 1 : 0;
        MutexAutoLock pendingLock(m_PendingMutex);
        m_Pending.Reserve(m_Pending.GetCount() + toLoad);
    }
    for (int32_t k = 0; k < count && !IsLoadingAborted(); ++k)
    {
        AdvanceProgress(progress);
        if (instanceIDs[k] == 0)
            continue;
        if (Object* object =
                LoadObjectFromStream(instanceIDs[k], StoredObjectLocation{fileIndex, localIDs[k]}, file, !freshIDs))
            NotifyLoaded(progress, *object);
    }

    LoadReferencedObjects();
    if (usingBlock)
        m_Remapper->ClearBlock();
    else if (freshIDs)
    {
        for (int32_t k = 0; k < count; ++k)
        {
            if (instanceIDs[k] != 0)
                m_Remapper->RemoveInstanceID(instanceIDs[k]);
            if (replacedIDs[k] != 0)
                m_Remapper->SetMapping(replacedIDs[k], StoredObjectLocation{fileIndex, localIDs[k]});
        }
    }
    return false;
}

void StoredObjectManager::LoadObjectsByInstanceID(const int32_t* instanceIDs, int32_t count,
    StoredObjectLoadProgress& progress, bool sort)
{
    MutexAutoLock mainLock(m_MainMutex);
    if (instanceIDs == nullptr || count <= 0)
        return;
    dynamic_array<int32_t> remaining(kMemTempAlloc);
    remaining.reserve(static_cast<size_t>(count));
    for (int32_t k = 0; k < count; ++k)
        remaining.push_back(instanceIDs[k]);
    FilterPendingInstanceIDs(remaining.data(), count);

    dynamic_array<LocatedInstanceID> records(kMemTempAlloc);
    records.reserve(remaining.size());
    for (const int32_t instanceID : remaining)
    {
        LocatedInstanceID record{StoredObjectLocation{}, instanceID};
        if (instanceID != 0 && !m_Remapper->Lookup(instanceID, record.location))
            record.instanceID = 0;
        records.push_back(record);
    }
    if (sort)
        SortByLocation(records);

    for (size_t k = 0; k < records.size() && !IsLoadingAborted(); ++k)
    {
        AdvanceProgress(progress);
        if (records[k].instanceID == 0)
            continue;
        if (Object* object = LoadObjectFromStream(records[k].instanceID, records[k].location, nullptr, true))
            NotifyLoaded(progress, *object);
    }
    LoadReferencedObjects();
}

bool StoredObjectManager::LoadAllObjectsOfPath(const core::string& path)
{
    MutexAutoLock mainLock(m_MainMutex);
    StoredObjectLoadProgress progress;
    const bool failed = LoadFileObjects(path, nullptr, nullptr, -1, false, progress);
    IntegrateAllPending();
    return failed;
}

// Integration -------------------------------------------------------------------------------------

Object* StoredObjectManager::IntegratePendingObject(int32_t instanceID)
{
    PendingObject* entry = m_Pending.Find(instanceID);
    if (entry == nullptr || !entry->readComplete)
    {
        m_PendingMutex.Unlock();
        return nullptr;
    }
    Object* object = entry->object;
    m_Pending.Erase(instanceID);
    ObjectRegistry::InsertLocked(object);
    m_PendingMutex.Unlock();
    // A repair may destroy the object (a Transform merged into another, say).
    const int32_t id = object->GetInstanceID();
    CheckConsistencyAfterLoad(*object);
    if (FindRegisteredObject(id) != object)
        return nullptr;
    ApplyStateAfterLoad(*object);
    return object;
}

void StoredObjectManager::IntegrateAllPending()
{
    ApplyLoadedStateQueue queue(kMemTempAlloc);
    {
        MutexAutoLock pendingLock(m_PendingMutex);
        RegisterAllPending(m_Pending, queue);
    }
    queue.CheckConsistencyOfAll();
    queue.ApplyAll();
}

void StoredObjectManager::FinishLoading()
{
    // The pending mutex covers reading what is referenced and registering everything pending, and
    // is released before the loaded states are applied: ApplyLoadedState may wait for another
    // thread, which may need the pending table meanwhile.
    for (;;)
    {
        ApplyLoadedStateQueue queue(kMemTempAlloc);
        {
            MutexAutoLock pendingLock(m_PendingMutex);
            if (m_Pending.IsEmpty())
                return;
            LoadReferencedObjects();
            RegisterAllPending(m_Pending, queue);
        }
        queue.CheckConsistencyOfAll();
        queue.ApplyAll();
    }
}

void StoredObjectManager::TakePendingObjects(const int32_t* instanceIDs, int32_t count, ApplyLoadedStateQueue& queue)
{
    MutexAutoLock pendingLock(m_PendingMutex);
    if (instanceIDs == nullptr || count <= 0)
        return;
    queue.Reserve(static_cast<size_t>(count));
    for (int32_t k = 0; k < count; ++k)
    {
        const PendingObject* entry = m_Pending.Find(instanceIDs[k]);
        if (entry == nullptr)
            continue;
        if (entry->object != nullptr)
            queue.Add(*entry->object);
        m_Pending.Erase(instanceIDs[k]);
    }
}

void StoredObjectManager::QueuePendingInstanceIDs(InstanceIDQueueWriter& writer)
{
    ApplyLoadedStateQueue queue(kMemTempAlloc);
    MutexAutoLock pendingLock(m_PendingMutex);
    QueuePendingByInstanceID(m_Pending, queue);
    for (int32_t bucket = 0; bucket < ApplyLoadedStateQueue::kBucketCount; ++bucket)
    {
        for (const ApplyLoadedStateQueue::Item& item : queue.GetBucket(bucket))
            writer.Append(item.instanceID);
    }
}

// Few-line helpers --------------------------------------------------------------------------------

bool StoredObjectManager::HasPendingObjects()
{
    MutexAutoLock pendingLock(m_PendingMutex);
    return !m_Pending.IsEmpty();
}

bool StoredObjectManager::HasUnrequestedPendingObjects()
{
    MutexAutoLock pendingLock(m_PendingMutex);
    bool found = false;
    m_Pending.ForEach([&](const PendingObject& entry) { found = found || !entry.loadRequested; });
    return found;
}

void StoredObjectManager::RecordReadResults(int32_t instanceID, const TypeTree* storedTypeTree, bool readTypeChecked)
{
    MutexAutoLock pendingLock(m_PendingMutex);
    PendingObject* entry = m_Pending.Find(instanceID);
    if (entry == nullptr)
        return;
    if (entry->object != nullptr)
        entry->object->ApplyLoadedStateThreaded();
    entry->storedTypeTree = storedTypeTree;
    entry->readTypeChecked = readTypeChecked;
    entry->readComplete = true;
}

void StoredObjectManager::TakeAllPendingObjects(ApplyLoadedStateQueue& queue)
{
    MutexAutoLock pendingLock(m_PendingMutex);
    QueuePendingByInstanceID(m_Pending, queue);
    m_Pending.Reset();
}

void StoredObjectManager::CheckConsistencyOfPendingObject(int32_t instanceID)
{
    MutexAutoLock pendingLock(m_PendingMutex);
    const PendingObject* entry = m_Pending.Find(instanceID);
    if (entry != nullptr && entry->readComplete && entry->object != nullptr)
        entry->object->CheckConsistency();
}
