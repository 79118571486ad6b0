/*
 * Routes transform changes to per-type renderer callbacks through system bits of the
 * transform-change dispatch. RegisterRendererTypeUpdates gives a slot a system of its own or one
 * shared with a slot of equal callbacks, and AddRendererToDispatch makes a renderer's transform
 * interested in that system. DispatchTransformChanges handles pending changes in batches, while
 * UpdateRendererNow runs the same change callback for one renderer straight away. Both get job
 * data from a begin callback and pass it to the end callback. The table must exist and the type be
 * registered before its renderers are added, since adding without a system does nothing.
 */
#include "Runtime/Rendering/Core/RendererUpdateManager.h"

#include <new>

#include "Runtime/Math/Geometry/AABB.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/Startup/RuntimeInitializeAndCleanup.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Objects/Transform/TransformHandle.h"
#include "Runtime/Objects/Transform/TransformHierarchy.h"
#include "Runtime/Objects/Transform/TransformHierarchySlots.h"
#include "Runtime/Objects/TransformDispatch/TransformChangeDispatch.h"
#include "Runtime/Rendering/Culling/RendererRegistry.h"
#include "Runtime/Rendering/Renderers/Renderer.h"

namespace
{
// Change kinds 0-3 (flags 15); kind bit 3 (flags 8) is the bounds kind.
constexpr int32_t kRendererChangeKinds = 15;
constexpr int32_t kBoundsChangeKinds = 8;

RendererUpdateManager* g_RendererUpdateManager = nullptr;

// Where an on-demand update of a renderer outside the scene writes its bounds (index -1).
thread_local AABB t_ScratchBounds[1];

// Turns a handle into its mask, so 5 gives 32. The -1 of a slot without a system gives 0, a mask
// that matches nothing.
uint64_t SystemBit(int32_t handle)
{
    return handle >= 0 ? (uint64_t(1) << handle) : 0;
}

// The renderer's own transform (the one whose changes the dispatch reports); null without one.
Transform* GetRendererTransform(const Renderer& renderer)
{
    const GameObject* gameObject = renderer.GetGameObjectPtr();
    return gameObject != nullptr ? gameObject->GetTransform() : nullptr;
}

// What the interest operations touch; false when the table, the dispatch or the transform is missing.
struct RendererDispatchAccess
{
    RendererUpdateManager* m_Table = nullptr;
    TransformChangeDispatch* m_Dispatch = nullptr;
    Transform* m_Transform = nullptr;
};

bool GetRendererDispatchAccess(const Renderer& renderer, RendererDispatchAccess& access)
{
    access.m_Table = GetRendererUpdateManager();
    access.m_Dispatch = GetTransformChangeDispatch();
    // All three are looked up before the test, so after a false result some members may be set and
    // others null.
    access.m_Transform = GetRendererTransform(renderer);
    return access.m_Table != nullptr && access.m_Dispatch != nullptr && access.m_Transform != nullptr;
}

void InitializeRendererUpdateManager(void*)
{
    CreateRendererUpdateManager();
}

void CleanupRendererUpdateManager(void*)
{
    DestroyRendererUpdateManager();
}

RegisterRuntimeInitializeAndCleanup s_RendererUpdateManagerRegistration(&InitializeRendererUpdateManager,
    &CleanupRendererUpdateManager, 0);
} // namespace

RendererUpdateManager::~RendererUpdateManager()
{
    TransformChangeDispatch* dispatch = GetTransformChangeDispatch();
    for (RendererTypeUpdateSlot& slot : m_Slots)
    {
        // Only owners unregister: sharing slots hold the same handle, and going through them too
        // would unregister one system several times. The dispatch may already be gone at clean-up.
        if (slot.m_Owner != 0 && dispatch != nullptr)
            dispatch->UnregisterSystem(slot.m_SystemHandle);
        slot.m_SystemHandle = -1;
    }
}

void RendererUpdateManager::SetUpdateCallback(uint32_t type, RendererTypeUpdateCallback callback)
{
    if (type < kRendererTypeCount)
        m_Slots[type].m_Update = callback;
}

RendererUpdateManager* GetRendererUpdateManager()
{
    return g_RendererUpdateManager;
}

void CreateRendererUpdateManager()
{
    if (g_RendererUpdateManager != nullptr)
        return;
    void* memory = AllocateMemory(sizeof(RendererUpdateManager), alignof(RendererUpdateManager), kMemRenderer);
    g_RendererUpdateManager = new (memory) RendererUpdateManager();
}

void DestroyRendererUpdateManager()
{
    if (g_RendererUpdateManager == nullptr)
        return;
    // Placement new built the table in labelled memory, so the destructor is called by hand and
    // the memory freed with the label it was allocated with.
    g_RendererUpdateManager->~RendererUpdateManager();
    FreeMemory(g_RendererUpdateManager, kMemRenderer);
    g_RendererUpdateManager = nullptr;
}

void RegisterRendererTypeUpdates(RendererUpdateManager& table, uint32_t type, RendererTypeChangeCallback change,
    RendererTypeBeginCallback begin, RendererTypeSingleBeginCallback singleBegin, RendererTypeEndCallback end)
{
    if (type >= kRendererTypeCount)
        return;
    RendererTypeUpdateSlot& slot = table.m_Slots[type];
    // The search runs before the new callbacks are stored; afterwards the slot would match itself
    // and stay on the system of its old callbacks. Slots without a system are passed over, as they
    // have none to lend. The single-begin callback is not compared, so types that differ only
    // there still share.
    int32_t match = -1;
    for (uint32_t i = 0; i < kRendererTypeCount; ++i)
    {
        const RendererTypeUpdateSlot& other = table.m_Slots[i];
        if (other.m_Change == change && other.m_Begin == begin && other.m_End == end && other.m_SystemHandle != -1)
        {
            match = static_cast<int32_t>(i);
            break;
        }
    }
    slot.m_Change = change;
    slot.m_Begin = begin;
    slot.m_SingleBegin = singleBegin;
    slot.m_End = end;
    // Registered again with the callbacks of the system it is already on (its own or one it
    // shares, whichever slot comes first): it stays there as it was, owner or not.
    if (match != -1 && table.m_Slots[match].m_SystemHandle == slot.m_SystemHandle)
        return;
    TransformChangeDispatch* dispatch = GetTransformChangeDispatch();
    // Example: slot 2 owns system 4 and slots 5 and 6 share it. When slot 2 gets other callbacks,
    // slot 5 becomes the owner and system 4 stays registered; without sharers it is unregistered.
    // A slot that merely shares skips this and just has its handle replaced below.
    if (slot.m_Owner != 0)
    {
        // Slots still sharing the system it leaves keep it: the first of them takes it over.
        RendererTypeUpdateSlot* heir = nullptr;
        for (uint32_t i = 0; i < kRendererTypeCount && heir == nullptr; ++i)
        {
            if (i != type && table.m_Slots[i].m_SystemHandle == slot.m_SystemHandle)
                heir = &table.m_Slots[i];
        }
        if (heir != nullptr)
            heir->m_Owner = 1;
        else if (dispatch != nullptr)
            dispatch->UnregisterSystem(slot.m_SystemHandle);
        slot.m_SystemHandle = -1;
        slot.m_Owner = 0;
    }
    if (match != -1)
    {
        // This cannot be the system unregistered above, because equal handles have already
        // returned.
        slot.m_SystemHandle = table.m_Slots[match].m_SystemHandle;
        slot.m_Owner = 0;
    }
    else
    {
        // Without a dispatch the handle stays -1 and the slot is no owner, so batches skip it and
        // later registrations cannot match it.
        slot.m_SystemHandle = dispatch != nullptr ? dispatch->RegisterSystem(kRendererChangeKinds) : -1;
        slot.m_Owner = slot.m_SystemHandle != -1 ? 1 : 0;
    }
    // The set of systems may have changed above, and FlagRendererBoundsChanged relies on this mask
    // to pick the bits it sets.
    if (dispatch != nullptr)
        table.m_BoundsSystemMask = dispatch->GetSystemsForKinds(kBoundsChangeKinds);
}

void UpdateAllRendererTypes(RendererRegistry& scene)
{
    RendererUpdateManager* table = GetRendererUpdateManager();
    if (table == nullptr)
        return;
    for (uint32_t type = 0; type < kRendererTypeCount; ++type)
    {
        // Ownership plays no part here: a slot that shares a system still gets its own update
        // call.
        if (const RendererTypeUpdateCallback update = table->GetSlot(type).m_Update)
            update(scene, table->GetCurrentStamp());
    }
}

void DispatchTransformChanges(RendererRegistry& scene)
{
    if (RendererUpdateManager* table = GetRendererUpdateManager())
        DispatchTransformChanges(*table, scene);
}

void DispatchTransformChanges(RendererUpdateManager& tableRef, RendererRegistry& scene)
{
    RendererUpdateManager* table = &tableRef;
    TransformChangeDispatch* dispatch = GetTransformChangeDispatch();
    // Null marks a type without job data, and the later passes skip it.
    void* jobData[kRendererTypeCount] = {};
    for (uint32_t type = 0; type < kRendererTypeCount; ++type)
    {
        const RendererTypeUpdateSlot& slot = table->m_Slots[type];
        // One batch per system: renderers of the sharing types arrive through the owner's
        // callbacks, so beginning for them too would process the same changes again.
        if (slot.m_Owner == 0 || slot.m_Begin == nullptr)
            continue;
        jobData[type] = slot.m_Begin(scene, kMemTempAlloc);
        // Begin callbacks leave the stamp at -1 or unset, so it is written here. The cast needs
        // job data that starts with the RendererUpdateJobData members.
        if (jobData[type] != nullptr)
            static_cast<RendererUpdateJobData*>(jobData[type])->m_Stamp = table->m_CurrentStamp;
    }
    // A missing dispatch skips only the collection; the end callbacks below still run, so the job
    // data is released.
    for (uint32_t type = 0; type < kRendererTypeCount && dispatch != nullptr; ++type)
    {
        const RendererTypeUpdateSlot& slot = table->m_Slots[type];
        if (slot.m_Owner == 0 || slot.m_Change == nullptr || jobData[type] == nullptr)
            continue;
        dispatch->GetChangedTransforms(SystemBit(slot.m_SystemHandle), slot.m_Change, jobData[type]);
    }
    // A separate last pass, because the end callback frees the data that the change callbacks work
    // on.
    for (uint32_t type = 0; type < kRendererTypeCount; ++type)
    {
        const RendererTypeUpdateSlot& slot = table->m_Slots[type];
        if (jobData[type] != nullptr && slot.m_End != nullptr)
            slot.m_End(jobData[type], kMemTempAlloc);
    }

    // With 4 processed and 5 current, renderers still stamped 4 are the ones the batches above did
    // not touch. Running this before the batches would also catch those about to be updated.
    if (table->m_LastProcessedStamp < table->m_CurrentStamp)
    {
        // Renderers that did not move since the last processed stamp let their previous-frame
        // matrix catch up with the current one.
        scene.KeepPreviousFrameTransforms(table->m_LastProcessedStamp);
        // Set after the call, which needs the old value. Further dispatches then skip this block
        // until IncrementStamp runs again.
        table->m_LastProcessedStamp = table->m_CurrentStamp;
    }
}

void UpdateRendererNow(RendererUpdateManager& table, Renderer& renderer, RendererRegistry& scene)
{
    const uint32_t type = renderer.GetRendererType();
    const RendererTypeUpdateSlot& slot = table.GetSlot(type);
    Transform* transform = GetRendererTransform(renderer);
    if (transform == nullptr)
        return;
    TransformHandle handle = transform->GetTransformAccess();
    if (handle.hierarchy == nullptr)
        return;
    const uint64_t bit = SystemBit(slot.m_SystemHandle);
    // Returns only if the system listens to this transform and has nothing pending. With bit 8,
    // interest 10 and changes 2, it returns; with changes 8 it goes on. A transform the system
    // does not listen to gets no such shortcut, since a clear change bit proves nothing there.
    if (bit != 0 && (handle.hierarchy->interestedSystems[handle.index] & bit) != 0 &&
        (handle.hierarchy->changedSystems[handle.index] & bit) == 0)
        return;
    if (slot.m_SingleBegin == nullptr || slot.m_Change == nullptr)
        return;

    void* jobData = slot.m_SingleBegin(scene, renderer, kMemTempAlloc);
    if (jobData == nullptr)
        return;
    RendererUpdateJobData& data = *static_cast<RendererUpdateJobData*>(jobData);
    data.m_Stamp = table.GetCurrentStamp();
    // A scene handle of -1 makes the change callback write m_Bounds[-1]; starting one past the
    // single scratch entry makes that index land on it.
    if (renderer.GetSceneHandle() == -1)
        data.m_Bounds = t_ScratchBounds + 1;
    const uint64_t mask = bit;
    // The handle and mask are passed as arrays of one element, so the callback runs on the calling
    // thread exactly as for a batch of one.
    slot.m_Change(jobData, 0, &handle, &mask, 1);
    if (slot.m_End != nullptr)
        slot.m_End(jobData, kMemTempAlloc);
}

void FlagRendererBoundsChanged(Renderer& renderer)
{
    RendererDispatchAccess access;
    if (!GetRendererDispatchAccess(renderer, access))
        return;
    const TransformHandle handle = access.m_Transform->GetTransformAccess();
    if (handle.hierarchy == nullptr)
        return;
    // Interest 6 and a bounds mask of 5 leave 4. With nothing left, the hierarchy is not queued.
    const uint64_t bits = handle.hierarchy->interestedSystems[handle.index] & access.m_Table->GetBoundsSystemMask();
    if (bits == 0)
        return;
    // The bits say which transform changed for which systems, and queueing hands its hierarchy to
    // the dispatch; both are needed for the change to be collected.
    SetChangedBits(*handle.hierarchy, static_cast<int32_t>(handle.index), bits, true);
    access.m_Dispatch->QueueHierarchy(handle.hierarchy);
}

void AddRendererToDispatch(Renderer& renderer)
{
    RendererDispatchAccess access;
    if (!GetRendererDispatchAccess(renderer, access))
        return;
    const int32_t system = access.m_Table->GetSlot(renderer.GetRendererType()).m_SystemHandle;
    if (system == -1)
        return;
    // Must come before the handle is fetched, which would otherwise have no hierarchy to set the
    // interest on.
    EnsureTransformHierarchy(*access.m_Transform);
    const TransformHandle handle = access.m_Transform->GetTransformAccess();
    if (handle.hierarchy == nullptr)
        return;
    access.m_Dispatch->SetSystemInterested(handle.hierarchy, handle.index, system, true);
    // Only the first renderer of the list is linked: then it is also the first of each of its own
    // classes, which is what a type's update looks for.
    if (FindComponentOfType(*renderer.GetGameObjectPtr(), *Renderer::GetClassTypeRecord()) == &renderer)
        access.m_Transform->SetFirstRendererLink(&renderer);
    // Comes after the interest is set, because it flags only systems already interested; this
    // gives the new renderer a first update without any movement.
    FlagRendererBoundsChanged(renderer);
}

void RemoveRendererFromDispatch(Renderer& renderer)
{
    // Cleared first: whatever else is missing, the link must not outlive the renderer's listening.
    Transform* transform = GetRendererTransform(renderer);
    // The comparison keeps a link that belongs to another renderer on the same transform.
    if (transform != nullptr && transform->GetFirstRendererLink() == &renderer)
        transform->SetFirstRendererLink(nullptr);
    RendererDispatchAccess access;
    if (!GetRendererDispatchAccess(renderer, access))
        return;
    const int32_t system = access.m_Table->GetSlot(renderer.GetRendererType()).m_SystemHandle;
    const TransformHandle handle = access.m_Transform->GetTransformAccess();
    if (system == -1 || handle.hierarchy == nullptr)
        return;
    access.m_Dispatch->SetSystemInterested(handle.hierarchy, handle.index, system, false);
}

void FillStandardRendererUpdateJobData(RendererRegistry& scene, RendererUpdateJobData& data)
{
    // A raw pointer into the scene's array, so that array must not be reallocated before the end
    // callback has run.
    data.m_Bounds = scene.GetBounds().data();
    data.m_Stamp = -1;
}

void* BeginStandardRendererUpdate(RendererRegistry& scene, MemLabelIdentifier label)
{
    void* memory = AllocateMemory(sizeof(RendererUpdateJobData), alignof(RendererUpdateJobData), label);
    RendererUpdateJobData* data = new (memory) RendererUpdateJobData();
    FillStandardRendererUpdateJobData(scene, *data);
    return data;
}

// The standard data does not depend on the renderer; UpdateRendererNow redirects the bounds itself
// for one outside the scene.
void* BeginStandardSingleRendererUpdate(RendererRegistry& scene, Renderer&, MemLabelIdentifier label)
{
    return BeginStandardRendererUpdate(scene, label);
}

// Takes the same label as the begin callback, since the memory is freed under it. Null is accepted
// and ignored.
void EndStandardRendererUpdate(void* jobData, MemLabelIdentifier label)
{
    if (jobData == nullptr)
        return;
    static_cast<RendererUpdateJobData*>(jobData)->~RendererUpdateJobData();
    FreeMemory(jobData, label);
}
