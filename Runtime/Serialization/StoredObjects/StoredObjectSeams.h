#pragma once
// Connects the layers below to the stored-object manager. While installed, the object model's
// stored-object services (loading an instance ID, its availability and file location, resolving a
// stored reference, the thread-safe and pending lookups, forgetting an ID), the transfers' reference
// services (file references to and from instance IDs, finding or loading an object and remapping
// its references) and the global-manager loader's file services answer through the manager.
//
//     CreateStoredObjectManager();     // installs them for the new instance
//     ...
//     DestroyStoredObjectManager();    // withdraws them before the instance goes
//
// The services reach the manager through the pointer given here, never through the global, so a
// half-destroyed manager is never asked. Main thread, start-up and quit.
#include <cstdint>

#include "Runtime/Memory/Containers/DynamicArray.h"

class Object;
class StoredObjectManager;

/// Copies a preload data's asset instance IDs into the list (resized to them); the preload data's
/// class lives above this layer and installs it.
using PreloadAssetListHook = void (*)(Object& preloadData, dynamic_array<int32_t>& instanceIDs);

/// Installs the three sets of services for `manager`, which must outlive the installation.
void InstallStoredObjectSeams(StoredObjectManager& manager);
/// Puts the services' defaults back (nothing stored, no reference converts, no manager file loads).
void WithdrawStoredObjectSeams();
/// Installs the preload data's asset list (null: no preload data lists anything). Static
/// initialisation or start-up, main thread.
void SetPreloadAssetListHook(PreloadAssetListHook hook);

/// The file whose stored references the read in progress resolves against; -1 outside a read. A
/// read that keeps part of its data for later takes it with the data. Any thread.
int32_t GetStoredReadFileIndex();

/// While alive, stored references read on this thread resolve against `fileIndex` (the file that
/// kept data came from, -1 for none); a load started meanwhile resolves against its own file.
class StoredReferenceFileScope
{
public:
    explicit StoredReferenceFileScope(int32_t fileIndex);
    ~StoredReferenceFileScope();
    StoredReferenceFileScope(const StoredReferenceFileScope&) = delete;
    StoredReferenceFileScope& operator=(const StoredReferenceFileScope&) = delete;

private:
    int32_t m_Previous;
};
