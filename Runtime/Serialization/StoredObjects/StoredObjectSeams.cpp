#include "Runtime/Serialization/StoredObjects/StoredObjectSeams.h"

#include <algorithm>
#include <atomic>
#include <limits>

#include "Runtime/Core/Services/SeamSlot.h"
#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Objects/Managers/ManagerFileServices.h"
#include "Runtime/Objects/Object/Object.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Object/StoredObjectServices.h"
#include "Runtime/Serialization/ObjectReferenceServices.h"
#include "Runtime/Serialization/StoredObjects/StoredObjectLoadProgress.h"
#include "Runtime/Serialization/StoredObjects/StoredObjectManager.h"
#include "Runtime/Serialization/StoredObjects/StoredObjectReadScope.h"

namespace
{
std::atomic<StoredObjectManager*> g_SeamManager{nullptr};

StoredObjectManager* SeamManager()
{
    return g_SeamManager.load(std::memory_order_acquire);
}

Object* FindRegisteredUnderLock(int32_t instanceID)
{
    ObjectRegistryAutoLock registryLock;
    return FindRegisteredObject(instanceID);
}

// The file a kept read's references resolve against on this thread (StoredReferenceFileScope).
thread_local int32_t t_ReferenceFileIndex = -1;

// The file this thread's stored references resolve against: a kept read's, else the one being read.
int32_t CurrentReferenceFileIndex(StoredObjectManager& manager)
{
    return t_ReferenceFileIndex != -1 ? t_ReferenceFileIndex : manager.GetReadFileIndex();
}

// The registered object of an ID, else the one the manager loads; null for 0 and for run-time IDs
// that are not registered (they have no file to come from).

Object* FindOrLoad(StoredObjectManager& manager, int32_t instanceID)
{
    if (instanceID == 0)
        return nullptr;
    if (Object* registered = FindRegisteredUnderLock(instanceID))
        return registered;
    if (instanceID <= 0)
        return nullptr;
    // A load started while a kept read resolves reads a file of its own, with its own references.
    StoredReferenceFileScope ownFile(-1);
    return manager.LoadObject(instanceID);
}

// A stored reference of the file being read; 0 when no file is being read (a transfer with file
// references outside a load has no file to resolve against).
int32_t ReferenceToInstanceID(int32_t fileID, int64_t pathID)
{
    StoredObjectManager* manager = SeamManager();
    if (manager == nullptr)
        return 0;
    manager->Lock();
    const int32_t fileIndex = CurrentReferenceFileIndex(*manager);
    const int32_t instanceID =
        fileIndex != -1 ? manager->ResolvePPtrInFile(fileIndex, FileRelativeReference{fileID, pathID}) : 0;
    manager->Unlock();
    return instanceID;
}

// StoredObjectServices.

Object* LoadStoredObject(int32_t instanceID)
{
    StoredObjectManager* manager = SeamManager();
    return manager != nullptr ? FindOrLoad(*manager, instanceID) : nullptr;
}

bool IsStoredObjectAvailable(int32_t instanceID)
{
    StoredObjectManager* manager = SeamManager();
    return manager != nullptr && manager->IsObjectAvailable(instanceID);
}

// The answer's path lives in a per-thread string: valid on the calling thread until its next call.
thread_local core::string t_LocationPath;

void StoredInstanceIDToLocation(int32_t instanceID, StoredObjectPathLocation& location)
{
    location = {nullptr, 0};
    StoredObjectManager* manager = SeamManager();
    if (manager == nullptr)
        return;
    manager->Lock();
    StoredObjectLocation stored;
    if (manager->GetLocationOfInstanceID(instanceID, stored))
    {
        t_LocationPath = manager->IndexToPath(stored.serializedFileIndex);
        location.filePath = t_LocationPath.c_str();
        location.localPathID = stored.localID;
    }
    manager->Unlock();
}

int32_t ResolveStoredFileReference(int32_t fileID, int64_t pathID)
{
    return ReferenceToInstanceID(fileID, pathID);
}

// For a caller that found the ID missing from the instance-ID map: its pending object (only once
// read, when asked), else the registered one. An object integrated since the caller looked has
// left the pending table, and integration registers it before the pending mutex goes, so looking
// again in the map under that mutex closes the gap between the two lookups.
Object* FindPendingOrRegistered(StoredObjectManager& manager, int32_t instanceID, bool onlyRead)
{
    MutexAutoLock pendingLock(manager.GetPendingMutex());
    Object* pending = onlyRead ? manager.FindPendingObjectIfRead(instanceID) : manager.FindPendingObject(instanceID);
    return pending != nullptr ? pending : FindRegisteredUnderLock(instanceID);
}

// Inside a read the calling thread holds the main mutex, so the target may be produced; any other
// thread only looks, so it never takes the main mutex inside the pending mutex.
Object* ResolveStoredInstanceIDThreadSafe(int32_t instanceID)
{
    StoredObjectManager* manager = SeamManager();
    if (manager == nullptr || instanceID == 0)
        return nullptr;
    if (IsInsideStoredObjectRead())
        return manager->GetOrProduceObject(instanceID);
    if (Object* registered = FindRegisteredUnderLock(instanceID))
        return registered;
    return FindPendingOrRegistered(*manager, instanceID, false);
}

Object* FindStoredPendingObject(int32_t instanceID)
{
    StoredObjectManager* manager = SeamManager();
    return manager != nullptr ? FindPendingOrRegistered(*manager, instanceID, true) : nullptr;
}

void ForgetStoredInstanceID(int32_t instanceID, int32_t mode)
{
    if (StoredObjectManager* manager = SeamManager())
        manager->ForgetInstanceID(instanceID, mode);
}

constexpr StoredObjectServices kStoredObjectServices = {
    &LoadStoredObject,
    &IsStoredObjectAvailable,
    &StoredInstanceIDToLocation,
    &ResolveStoredFileReference,
    &ResolveStoredInstanceIDThreadSafe,
    &FindStoredPendingObject,
    &ForgetStoredInstanceID,
};

// ObjectReferenceServices.

void InstanceIDToStoredReference(int32_t instanceID, uint32_t, int32_t& fileID, int64_t& pathID)
{
    fileID = 0;
    pathID = 0;
    StoredObjectManager* manager = SeamManager();
    if (manager == nullptr)
        return;
    manager->Lock();
    if (manager->GetWriteFileIndex() != -1)
    {
        const FileRelativeReference reference = manager->InstanceIDToLocation(instanceID);
        fileID = reference.fileID;
        pathID = reference.pathID;
    }
    manager->Unlock();
}

int32_t StoredReferenceToInstanceID(int32_t fileID, int64_t pathID, uint32_t)
{
    return ReferenceToInstanceID(fileID, pathID);
}

bool FindOrLoadStoredObject(int32_t instanceID)
{
    StoredObjectManager* manager = SeamManager();
    return manager != nullptr && FindOrLoad(*manager, instanceID) != nullptr;
}

void RemapStoredObjectReferences(int32_t instanceID, PPtrRemapTransfer& transfer)
{
    StoredObjectManager* manager = SeamManager();
    if (manager == nullptr)
        return;
    if (Object* object = FindOrLoad(*manager, instanceID))
        object->TransferReferenceRemap(transfer);
}

constexpr ObjectReferenceServices kObjectReferenceServices = {
    &InstanceIDToStoredReference,
    &StoredReferenceToInstanceID,
    &FindOrLoadStoredObject,
    &RemapStoredObjectReferences,
};

// ManagerFileServices.

int32_t ManagerInstanceIDForPathAndLocalID(const char* path, int64_t localID)
{
    StoredObjectManager* manager = SeamManager();
    if (manager == nullptr || path == nullptr)
        return 0;
    return manager->GetInstanceIDForPathAndLocalID(core::string(path), localID);
}

// The listed objects are read and then integrated with everything they brought along, so the
// caller finds them registered.
void LoadManagerObjects(const int32_t* instanceIDs, size_t count)
{
    StoredObjectManager* manager = SeamManager();
    if (manager == nullptr || instanceIDs == nullptr)
        return;
    manager->Lock();
    constexpr size_t kLargestRun = static_cast<size_t>(std::numeric_limits<int32_t>::max());
    for (size_t first = 0; first < count; first += kLargestRun)
    {
        StoredObjectLoadProgress progress;
        const size_t run = std::min(count - first, kLargestRun);
        manager->LoadObjectsByInstanceID(instanceIDs + first, static_cast<int32_t>(run), progress, false);
    }
    manager->IntegrateAllPending();
    manager->Unlock();
}

bool LoadManagerFileCompletely(const char* path)
{
    StoredObjectManager* manager = SeamManager();
    return manager != nullptr && path != nullptr && !manager->LoadAllObjectsOfPath(core::string(path));
}

constinit SeamSlot<PreloadAssetListHook> g_PreloadAssetListHook;

// Without the preload data's class installed, no asset is listed.
void ListManagerPreloadAssets(Object& preloadData, dynamic_array<int32_t>& instanceIDs)
{
    if (const PreloadAssetListHook hook = g_PreloadAssetListHook.Get())
        hook(preloadData, instanceIDs);
    else
        instanceIDs.clear();
}

core::string DescribeManagerFileLoadFailure(const char* path)
{
    StoredObjectManager* manager = SeamManager();
    if (manager == nullptr || path == nullptr)
        return core::string();
    return manager->ReportSerializedFileLoadError(core::string(path));
}

constexpr ManagerFileServices kManagerFileServices = {
    &ManagerInstanceIDForPathAndLocalID,
    &LoadManagerObjects,
    &LoadManagerFileCompletely,
    &ListManagerPreloadAssets,
    &DescribeManagerFileLoadFailure,
};
} // namespace

void SetPreloadAssetListHook(PreloadAssetListHook hook)
{
    g_PreloadAssetListHook.Set(hook);
}

void InstallStoredObjectSeams(StoredObjectManager& manager)
{
    g_SeamManager.store(&manager, std::memory_order_release);
    SetStoredObjectServices(&kStoredObjectServices);
    SetObjectReferenceServices(&kObjectReferenceServices);
    SetManagerFileServices(&kManagerFileServices);
}

void WithdrawStoredObjectSeams()
{
    SetManagerFileServices(nullptr);
    SetObjectReferenceServices(nullptr);
    SetStoredObjectServices(nullptr);
    g_SeamManager.store(nullptr, std::memory_order_release);
}

int32_t GetStoredReadFileIndex()
{
    StoredObjectManager* manager = SeamManager();
    if (manager == nullptr)
        return -1;
    manager->Lock();
    const int32_t fileIndex = CurrentReferenceFileIndex(*manager);
    manager->Unlock();
    return fileIndex;
}

StoredReferenceFileScope::StoredReferenceFileScope(int32_t fileIndex) : m_Previous(t_ReferenceFileIndex)
{
    t_ReferenceFileIndex = fileIndex;
}

StoredReferenceFileScope::~StoredReferenceFileScope()
{
    t_ReferenceFileIndex = m_Previous;
}
