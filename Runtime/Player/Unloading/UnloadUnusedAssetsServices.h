#pragma once
// Seam: what the unloading of unused assets asks of subsystems that do not exist below it or are
// built later: the asset-bundle registry (the instance IDs its loaded bundles keep), the managed
// runtime's liveness walk (which engine objects live managed objects and static fields reach), a
// script component's managed object and coroutines, and its disable calls before it is unloaded.
//
// Until something is installed there are no loaded bundles and no managed objects: nothing is kept
// on their account, no walk runs (so a run that asks for managed references scans script
// components as it does without them), and no disable call is made.
//
// Services shape: the installer keeps the object alive while it is installed; a null member keeps
// its neutral answer, and the walk counts only when all four of its members are set. Main thread.
#include <cstdint>

#include "Runtime/Core/Application/ScriptingDelegateServices.h"
#include "Runtime/Memory/Containers/DynamicArray.h"

class Component;

/// The walk's report of reached managed objects, in batches.
using UnloadLiveObjectsReport = void (*)(ScriptingObjectPtr const* objects, int32_t count, void* userData);
/// Visits one managed object a coroutine holds.
using UnloadCoroutineObjectVisit = void (*)(ScriptingObjectPtr object, void* userData);

struct UnloadUnusedAssetsServices
{
    // Asset bundles.

    /// Appends the instance IDs the loaded asset bundles keep loaded (ascending, each once).
    void (*collectAssetBundleKeptObjects)(dynamic_array<int32_t>& instanceIDs) = nullptr;

    // The managed liveness walk, filtered to the managed class of the engine's base object. The
    // walk reports every reached object whose class derives from it, through `report`.

    /// Begins a walk of at most `maximumObjectCount` objects; answers its state (null: none).
    void* (*beginLivenessWalk)(uint32_t maximumObjectCount, UnloadLiveObjectsReport report, void* userData) = nullptr;
    /// Adds what is reachable from the managed object.
    void (*addLivenessFromRoot)(ScriptingObjectPtr root, void* walk) = nullptr;
    /// Adds what is reachable from managed static fields.
    void (*addLivenessFromStatics)(void* walk) = nullptr;
    /// Finishes the walk (the last reports arrive) and frees its state.
    void (*endLivenessWalk)(void* walk) = nullptr;
    /// The instance ID of the engine object behind a managed object, 0 when none.
    int32_t (*getInstanceIDOfWrapper)(ScriptingObjectPtr object) = nullptr;

    // Script components (`MonoBehaviour`).

    /// The behaviour's managed object, or null.
    ScriptingObjectPtr (*getBehaviourManagedObject)(const Component& behaviour) = nullptr;
    /// Visits the managed object of every running coroutine of the behaviour (held directly or
    /// through a handle; an invalid handle is not visited).
    void (*forEachCoroutineObject)(const Component& behaviour, UnloadCoroutineObjectVisit visit, void* userData) =
        nullptr;
    /// The behaviour is about to be unloaded: its "OnDisable" calls when its state calls for them.
    void (*runBehaviourPreUnload)(Component& behaviour) = nullptr;
};

/// Installs the services (null puts the neutral answers back). Main thread, start-up.
void SetUnloadUnusedAssetsServices(const UnloadUnusedAssetsServices* services);
/// The installed services; all members null while none are installed. Never null.
const UnloadUnusedAssetsServices& GetUnloadUnusedAssetsServices();
/// True when the installed services can run a managed liveness walk.
bool HasUnloadLivenessWalk();
