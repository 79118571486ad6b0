/*
 * Runs the unload as a sequence of timed phases over one candidate list. Objects are collected
 * from the instance-ID map, then classified, which removes some and marks the first roots; only
 * then is the ID-to-index map built, because removal moves candidates. A second marker adds
 * manager and bundle roots, lets the registered hooks mark, and follows references. What is still
 * unmarked is destroyed by instance ID. The phases share the candidate list and the root list,
 * whose entries are indices into it, so the candidates must keep their order once classification
 * is done.
 */
#include "Runtime/Player/Unloading/UnloadUnusedAssets.h"

#include <chrono>

#include "Runtime/Core/Callbacks/CallbackRegistry.h"
#include "Runtime/Core/Logging/PrintConsole.h"
#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Objects/BaseLevels/Component.h"
#include "Runtime/Objects/BaseLevels/GameManager.h"
#include "Runtime/Objects/Destruction/DestroyObjectsByInstanceID.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Managers/GlobalManagerTable.h"
#include "Runtime/Objects/Object/InstanceIDMap.h"
#include "Runtime/Objects/Object/Object.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Scripting/ScriptComponentServices.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Objects/Types/ClassCatalogue.h"
#include "Runtime/Player/Loading/UnloadUnusedAssetsOperation.h"
#include "Runtime/Player/Unloading/UnloadCandidates.h"
#include "Runtime/Player/Unloading/UnloadMarker.h"
#include "Runtime/Player/Unloading/UnloadUnusedAssetsServices.h"

namespace
{
constexpr PersistentTypeID kUnloadAssetBundleClassID = 142;
/// The hide-flag bit that keeps an object through every unload.
constexpr uint32_t kUnloadHideFlagDontUnload = 32;
/// Global manager slots kept as roots; the per-scene managers after them are the scene manager's.
constexpr int32_t kUnloadGlobalManagerRootSlots = 24;

/// Wall-clock microseconds: the resolution the printed times have.
int64_t SampleUnloadClock()
{
    using namespace std::chrono;
    return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
}

/// Milliseconds between two samples: their difference in nanoseconds, times 1e-9, times 1000.
double UnloadMilliseconds(int64_t from, int64_t to)
{
    // For example, 1500 microseconds become 1500000 nanoseconds, then 0.0015 seconds, then 1.5
    // milliseconds.
    const double nanoseconds = double(to - from) * 1000.0;
    return nanoseconds * 1e-9 * 1000.0;
}

uint32_t UnloadLoadedObjectCount()
{
    const InstanceIDMap* map = GetInstanceIDMap();
    // Without an instance-ID map the count is 0 and no candidates are collected, so a run has
    // nothing to destroy.
    return map != nullptr ? map->GetLiveCount() : 0;
}

bool UnloadIsExactClass(uint32_t classIndex, const TypeRecord* type)
{
    return type != nullptr && type->HasRuntimeIndex() && classIndex == type->runtimeTypeIndex;
}

bool UnloadIsDerivedFrom(const Object& object, const TypeRecord* type)
{
    return type != nullptr && type->HasRuntimeIndex() && object.IsDerivedFrom(*type);
}

// One candidate per object of the map, in the map's storage order.
void CollectUnloadCandidates(UnloadCandidateList& candidates)
{
    const InstanceIDMap* map = GetInstanceIDMap();
    if (map == nullptr)
        return;
    map->ForEach([&candidates](int32_t, Object* object) {
        if (object == nullptr)
            return;
        UnloadCandidate candidate{};
        candidate.object = object;
        // Class, persistence and keep flag are copied into the candidate, so the later phases work
        // from the state at collection time.
        candidate.classIndex = object->GetRuntimeTypeIndex();
        candidate.persistent = object->IsPersistent() ? 1 : 0;
        candidate.keep = (object->GetHideFlags() & kUnloadHideFlagDontUnload) != 0 ? 1 : 0;
        candidates.push_back(candidate);
    });
}

// Removes what is never unloaded and marks the roots onto the root list.
void ClassifyUnloadCandidates(UnloadCandidateList& candidates, UnloadIndexList& roots, UnloadMarker& marker)
{
    const TypeRecord* gameObjectType = GameObject::GetClassTypeRecord();
    const TypeRecord* transformType = Transform::GetClassTypeRecord();
    const TypeRecord* scriptComponentType = &GetScriptComponentTypeRecord();
    const TypeRecord* componentType = Component::GetClassTypeRecord();
    // If the catalogue has no record, the pointer is null and the exact-class test below simply
    // fails.
    const TypeRecord* assetBundleType = GetClassCatalogueRecord(kUnloadAssetBundleClassID);

    size_t j = 0;
    while (j < candidates.size())
    {
        const UnloadCandidate& candidate = candidates[j];
        bool remove = false;
        bool root = false;
        // The order of the tests matters, from exact classes to the general one. Transform and
        // script components are components too, so the general test would make them all roots if
        // it came first. As it stands, a non-persistent script component without a GameObject and
        // without the keep flag is no root and survives only if something reaches it. Removed
        // objects, the scene GameObjects and Transforms and the asset bundles, never enter the
        // map, so they are neither marked nor destroyed as candidates. Everything else is a root
        // only through its keep flag.
        if (!candidate.persistent && (UnloadIsExactClass(candidate.classIndex, gameObjectType) ||
                                         UnloadIsExactClass(candidate.classIndex, transformType)))
            remove = true;
        else if (!candidate.persistent && UnloadIsExactClass(candidate.classIndex, scriptComponentType))
            root = static_cast<const Component*>(candidate.object)->GetGameObjectPtr() != nullptr || candidate.keep;
        else if (!candidate.persistent && UnloadIsDerivedFrom(*candidate.object, componentType))
            root = true;
        else if (UnloadIsExactClass(candidate.classIndex, assetBundleType))
            remove = true;
        else
            root = candidate.keep != 0;

        // Indices already in the root list are all below j, and removal touches only slot j and
        // the last slot, so they stay valid. With A, B, C, D and B removed, the list becomes A, D,
        // C and D is examined at index 1, which is why j does not advance.
        if (remove)
        {
            // The last candidate takes this place and is examined next; it is never a root yet.
            candidates[j] = candidates.back();
            candidates.pop_back();
            continue;
        }
        // The index is marked directly, since a lookup by instance ID needs the map that is built
        // after classification.
        if (root)
            marker.Mark(uint32_t(j), roots);
        ++j;
    }
}

void MarkGlobalManagerRoots(UnloadIndexList& roots, UnloadMarker& marker)
{
    for (int32_t slot = 0; slot < kUnloadGlobalManagerRootSlots; ++slot)
    {
        const GameManager* manager = GetGlobalManagerByIndex(slot);
        // An empty slot or a manager without an ID is skipped. A manager that is already marked,
        // for instance by its keep flag, is not added to the roots twice.
        if (manager != nullptr && manager->GetInstanceID() != 0)
            marker.MarkInstanceID(manager->GetInstanceID(), roots);
    }
}

void MarkAssetBundleRoots(UnloadIndexList& roots, UnloadMarker& marker)
{
    const auto collect = GetUnloadUnusedAssetsServices().collectAssetBundleKeptObjects;
    if (collect == nullptr)
        return;
    // The bundle objects themselves were removed during classification; this list protects what
    // they keep. IDs that are not candidates are ignored by MarkInstanceID.
    dynamic_array<int32_t> kept(kMemTempAlloc);
    collect(kept);
    for (int32_t id : kept)
        marker.MarkInstanceID(id, roots);
}

void DeleteUnmarkedCandidates(const UnloadCandidateList& candidates)
{
    dynamic_array<int32_t> unmarked(kMemDynamicArray);
    dynamic_array<int32_t> behaviours(kMemDynamicArray);
    unmarked.reserve(candidates.size());
    behaviours.reserve(candidates.size());
    const TypeRecord* scriptComponentType = &GetScriptComponentTypeRecord();
    for (const UnloadCandidate& candidate : candidates)
    {
        if (candidate.marked)
            continue;
        // IDs are gathered for the whole list before any script code runs, because the object
        // pointers in the candidates may dangle once a behaviour destroys something.
        const int32_t id = candidate.object->GetInstanceID();
        unmarked.push_back(id);
        if (UnloadIsExactClass(candidate.classIndex, scriptComponentType))
            behaviours.push_back(id);
    }
    // Every behaviour hears its disable calls before anything is destroyed; their script code may
    // destroy objects itself, so each is looked up again.
    if (const auto preUnload = GetUnloadUnusedAssetsServices().runBehaviourPreUnload)
    {
        for (int32_t id : behaviours)
        {
            // The cast holds because this list received only IDs whose candidate had exactly the
            // script component class.
            if (Object* object = FindRegisteredObject(id))
                preUnload(*static_cast<Component*>(object));
        }
    }
    // The call is made even when no behaviour hook is installed, and it covers the behaviours as
    // well, since their IDs were put in both lists.
    DestroyObjectsByInstanceID(unmarked.data(), unmarked.size());
}
} // namespace

void MarkObjectUsed(int32_t instanceID, UnloadMarker& marker)
{
    // This overload queues on the marker's work stack and not on the root list, so hooks may call
    // it before the scan starts and class scans while it runs.
    marker.MarkInstanceID(instanceID);
}

void ReportLiveManagedObjects(ScriptingObjectPtr const* objects, int32_t count, UnloadMarker& marker)
{
    // Without this lookup a managed object cannot be tied to an engine object, and the whole batch
    // marks nothing.
    const auto getInstanceID = GetUnloadUnusedAssetsServices().getInstanceIDOfWrapper;
    if (getInstanceID == nullptr)
        return;
    // A null entry becomes ID 0, which MarkInstanceID ignores, so the lookup is not called with
    // null.
    for (int32_t index = 0; index < count; ++index)
        MarkObjectUsed(objects[index] != nullptr ? getInstanceID(objects[index]) : 0, marker);
}

void UnloadUnusedAssets(bool includeManagedReferences)
{
    const int64_t t0 = SampleUnloadClock();
    const uint32_t loadedBefore = UnloadLoadedObjectCount();
    UnloadCandidateList candidates(kMemTempAlloc);
    UnloadIndexList roots(kMemDynamicArray);
    UnloadCandidateMap map;
    const int64_t t1 = SampleUnloadClock();
    // This count is the baseline for the check after marking, while loadedBefore serves the
    // printed difference.
    const uint32_t loadedAtStart = UnloadLoadedObjectCount();

    // FindLiveObjects.
    candidates.reserve(loadedAtStart);
    CollectUnloadCandidates(candidates);
    roots.reserve(candidates.size());
    {
        // Classification only marks; the map it would search is not built yet.
        UnloadMarker classifier(candidates, map, false);
        // The marked bits and root indices written here outlive the classifier, because both lists
        // belong to this function.
        ClassifyUnloadCandidates(candidates, roots, classifier);
    }
    const int64_t t2 = SampleUnloadClock();

    // CreateObjectMapping.
    const int64_t t3 = SampleUnloadClock();
    // The map answers positions in the candidate list, so it can be built only after the last
    // removal; moving a candidate later would make lookups return the wrong object.
    map.Build(candidates);
    const int64_t t5 = SampleUnloadClock();

    // MarkObjects.
    const int64_t t6 = SampleUnloadClock();
    {
        UnloadMarker marker(candidates, map, includeManagedReferences);
        // Managers and bundle contents join the root list that classification began, and the
        // marked bit keeps out those it already holds.
        MarkGlobalManagerRoots(roots, marker);
        MarkAssetBundleRoots(roots, marker);
        // Each candidate is queued at most once, so room for the candidate count is enough for the
        // whole scan, including what the hooks push next.
        marker.ReserveWorkStack();
        GetCallbackRegistry().unloadUnusedAssets.Invoke(marker);
        // Statics are added while the walk is open. ScanFromRoots then adds the managed objects of
        // the script components it reaches, so the walk can be ended only after it, and the
        // transfer released only after that, because ending the walk may scan more objects.
        marker.AddManagedStatics();
        marker.ScanFromRoots(roots);
        marker.EndManagedWalk();
        marker.Release();
    }
    const int64_t t8 = SampleUnloadClock();
    // Marking is expected to leave the number of loaded objects alone. A difference is reported
    // and the run goes on; an object that appeared after collection is not a candidate, so the
    // sweep does not consider it.
    if (UnloadLoadedObjectCount() != loadedAtStart)
        ReportError("UnloadUnusedAssets incorrect caused some assets to load. This can easily cause deadlocks or crashes.");

    // DeleteObjects.
    const int64_t t9 = SampleUnloadClock();
    // Only the marked bits decide from here on; the marker and its work stack are already gone.
    DeleteUnmarkedCandidates(candidates);
    const int64_t t10 = SampleUnloadClock();

    const int64_t t11 = SampleUnloadClock();
    const uint32_t loadedNow = UnloadLoadedObjectCount();
    // The first number is a net difference: 1200 objects before and 900 after print 300 and 900.
    // Both counts are made signed before the subtraction, so a run that ends with more objects
    // than it began with prints a negative number instead of wrapping.
    PrintLogConsole("\nUnloading %d unused Assets to reduce memory usage. Loaded Objects now: %d.\n",
        int32_t(loadedBefore) - int32_t(loadedNow), int32_t(loadedNow));
    // The total runs from the first sample to the last and includes the set-up and the check
    // between phases, so it can exceed the sum of the four parts.
    PrintLogConsole(
        "Total: %f ms (FindLiveObjects: %f ms CreateObjectMapping: %f ms MarkObjects: %f ms  DeleteObjects: %f ms)\n\n",
        UnloadMilliseconds(t0, t11), UnloadMilliseconds(t1, t2), UnloadMilliseconds(t3, t5),
        UnloadMilliseconds(t6, t8), UnloadMilliseconds(t9, t10));
}

void InstallUnloadUnusedAssets()
{
    // The class set is built before the hook is installed, because Mark consults it from the first
    // run on.
    BuildNoReferenceScanClassSet();
    SetUnloadUnusedAssetsHook(&UnloadUnusedAssets);
}

void CalculateAllObjectReferences()
{
    ReportError("Internal: CalculateAllObjectReferences is not implemented when memory profiler is disabled. Enable "
                "memory profiler for the build");
}
