/*
 * A loaded bundle is taken apart in a fixed order: its registry entry, the objects or ID ties of
 * its serialized files, the bundle object, the file streams, the archive, and last the data
 * folder. Later steps depend on values saved before the bundle object is destroyed. Other
 * subsystems are reached through an optional table of function pointers, and both the table and
 * the member are checked before a call, so unloading also runs with none installed.
 */
#include "Runtime/Bundles/AssetBundleUnloading.h"

#include "Runtime/Bundles/CachingManager.h"

#include "Runtime/Bundles/AssetBundle.h"
#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/Core/Services/SeamSlot.h"
#include "Runtime/FileSystem/Archive/ArchiveReader.h"
#include "Runtime/FileSystem/ArchiveHandlers/ArchiveRedirectFileSystemHandler.h"
#include "Runtime/FileSystem/FileOperations.h"
#include "Runtime/FileSystem/FileSystem.h"
#include "Runtime/Memory/Paths/PathNames.h"
#include "Runtime/Objects/Object/InstanceIDMap.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Serialization/StoredObjects/StoredObjectManager.h"

namespace
{
// Constant initialization makes the slot ready before any dynamic initializer runs, whatever the
// order of the source files.
constinit SeamSlot<const AssetBundleUnloadServices*> s_UnloadServices;

// The path a node of a mounted archive is reached at: "archive:/", the reader's mount folder, the
// node's name.
core::string NodePath(const ArchiveReader& reader, const ArchiveNode& node)
{
    // A mount prefix of "bench/" and a node named "CAB-benchmark" give
    // "archive:/bench/CAB-benchmark".
    core::string mountPath(kArchiveRedirectRoot, kMemString);
    mountPath += reader.GetMountPrefix();
    return AppendPathName(mountPath, core::string(node.path.c_str(), kMemString));
}

bool IsSerializedFileNode(const ArchiveNode& node)
{
    return (node.flags & kArchiveNodeSerializedFile) != 0;
}

// Destroys every loaded object of the file, then unties its IDs from it.
void DestroyObjectsOfFile(StoredObjectManager& manager, const core::string& path)
{
    // The IDs are gathered into a local set first, so deleting objects cannot disturb the list
    // being walked.
    InstanceIDSet ids;
    manager.GetInstanceIDsOfPath(path, ids);
    {
        // One lock covers both the lookup and the deletion, and its scope ends before the manager
        // is called again.
        ObjectRegistryAutoLock lock;
        const InstanceIDMap* map = GetInstanceIDMap();
        for (int32_t id : ids)
        {
            InstanceIDMapPosition position = map != nullptr ? FindInstanceID(*map, id) : nullptr;
            // An ID of the file may have no loaded object behind it; such IDs are passed over here
            // and only untied below.
            if (position != nullptr && position->GetValue() != nullptr)
                DeleteObjectUnlocked(position->GetValue());
        }
    }
    manager.RemoveInstanceIDsOfPath(path);
}
} // namespace

void SetAssetBundleUnloadServices(const AssetBundleUnloadServices* services)
{
    s_UnloadServices.Set(services);
}

const AssetBundleUnloadServices* GetAssetBundleUnloadServices()
{
    return s_UnloadServices.Get();
}

void UnloadAssetBundle(AssetBundle& bundle, bool unloadAllLoadedObjects)
{
    // Runs before the reader check, so a bundle without an archive leaves the registry as well.
    GetAssetBundleManager().UnregisterAssetBundle(&bundle);
    if (bundle.m_ArchiveReader == nullptr)
    {
        ReportError("Resource file has already been unloaded.");
        return;
    }

    // With all objects unloaded the bundle object itself goes with its file's objects, so
    // everything needed afterwards is taken from it first.
    ArchiveReader* reader = bundle.m_ArchiveReader;
    // This function now holds the reader and releases it at the end. With the member cleared, a
    // further call on a surviving bundle stops at the error above instead of releasing twice.
    bundle.m_ArchiveReader = nullptr;
    const core::string dataPath(bundle.m_DataPath.c_str(), kMemString);
    const bool dataInCache = bundle.m_DataInCache;
    const int32_t bundleID = bundle.GetInstanceID();
    const AssetBundleUnloadServices* services = GetAssetBundleUnloadServices();

    StoredObjectManager* manager = GetStoredObjectManager();
    // The list is a reference into the reader, so the reader must outlive both loops over it.
    const ArchiveNodeList& nodes = reader->GetNodes();
    for (const ArchiveNode& node : nodes)
    {
        const core::string path = NodePath(*reader, node);
        if (IsSerializedFileNode(node) && manager != nullptr)
        {
            if (unloadAllLoadedObjects)
                DestroyObjectsOfFile(*manager, path);
            else
                manager->RemoveInstanceIDsOfPath(path);
        }
        if (services != nullptr && services->m_NotifyFileClosing != nullptr)
            services->m_NotifyFileClosing(path.c_str());
    }

    // Destroyed by ID because the first loop may already have deleted the bundle along with its
    // file's objects; `bundle` must not be used from here on.
    DestroyObjectByInstanceID(bundleID);

    // Streams are closed while the archive is still mounted and the reader can still supply the
    // node paths.
    for (const ArchiveNode& node : nodes)
    {
        if (IsSerializedFileNode(node) && manager != nullptr)
            manager->UnloadStream(NodePath(*reader, node), true);
    }
    if (ArchiveRedirectFileSystemHandler* handler = GetArchiveRedirectHandler())
        handler->UnmountArchive(reader);
    reader->Release();
    // Comes last because the archive's data may lie in this folder, so the reader is released
    // first.
    ReleaseAssetBundleDataFolder(dataPath, dataInCache);
}

void ReleaseAssetBundleDataFolder(const core::string& dataPath, bool dataInCache)
{
    if (dataPath.empty())
        return;
    if (dataInCache)
    {
        const AssetBundleUnloadServices* services = GetAssetBundleUnloadServices();
        if (services != nullptr && services->m_UnlockCachedVersion != nullptr)
            services->m_UnlockCachedVersion(dataPath.c_str());
        else if (CachingManager* manager = FindCachingManager())
            manager->UnlockVersion(dataPath);
        // A cached version is only unlocked; returning here keeps its folder from the deletion
        // below.
        return;
    }
    DeleteFileOrDirectory(dataPath);
    if (FileSystem* fileSystem = GetFileSystem())
        fileSystem->ReleaseMemoryHandler();
}

void UnloadAllAssetBundles(bool unloadAllLoadedObjects)
{
    // The loop walks a separate list, since each unload removes its bundle from the registry.
    LoadedAssetBundleList bundles;
    GetAssetBundleManager().GetLoadedAssetBundles(bundles);
    for (const LoadedAssetBundle& entry : bundles)
        UnloadAssetBundle(*entry.bundle, unloadAllLoadedObjects);
}

void GetAllLoadedAssetBundles(LoadedAssetBundleList& out)
{
    GetAssetBundleManager().GetLoadedAssetBundles(out);
}
