#pragma once
// Unloading loaded bundles, with or without the objects loaded from them, and the list of loaded
// bundles the script API answers.
//
// Main thread.
#include "Runtime/Bundles/AssetBundleManager.h"

class AssetBundle;

/// Unregisters the bundle, then: with `unloadAllLoadedObjects` destroys every loaded object of
/// its serialized files, otherwise only unties them from the files (they stay usable); destroys
/// the bundle object, closes its files, unmounts and releases its archive, and releases its data
/// folder (a cache version is unlocked, an in-memory folder deleted). A bundle without an archive
/// reader reports "Resource file has already been unloaded." and is not destroyed.
void UnloadAssetBundle(AssetBundle& bundle, bool unloadAllLoadedObjects);
/// Releases a bundle's data folder: a cache version is unlocked through the services, an
/// in-memory folder deleted; an empty path is nothing. Main thread.
void ReleaseAssetBundleDataFolder(const core::string& dataPath, bool dataInCache);
/// UnloadAssetBundle for every bundle of assets, in name order; streamed-scene bundles stay.
void UnloadAllAssetBundles(bool unloadAllLoadedObjects);
/// The registry's name list, in name order.
void GetAllLoadedAssetBundles(LoadedAssetBundleList& out);

/// Seam: what unloading needs of the subsystems that come later, installed by them at start-up:
/// telling the asynchronous upload manager that a bundle's file is being closed, and unlocking a
/// cached version of the asset-bundle cache. A null member is skipped. Services shape: the
/// installer keeps the struct alive while it is installed.
struct AssetBundleUnloadServices
{
    /// Called for every node of an unloaded bundle, serialized file or not, before it is closed.
    void (*m_NotifyFileClosing)(const char* path) = nullptr;
    /// Releases the cache version folder a bundle's data was read from; when null the process's
    /// cache manager releases it.
    void (*m_UnlockCachedVersion)(const char* path) = nullptr;
};

/// Installs the services (null: none). Main thread, start-up or shutdown.
void SetAssetBundleUnloadServices(const AssetBundleUnloadServices* services);
/// The installed services, or null. Any thread.
const AssetBundleUnloadServices* GetAssetBundleUnloadServices();
