/*
 * Keeps one slot per registered skinned renderer in a single global State and turns renderer
 * events into changes of that slot's bits and record. Initialize creates the State and hooks it
 * into the renderer update manager and the hierarchy-change dispatch, and Cleanup undoes this
 * before the State is freed. The mutators in between look up the slot stored in the renderer and
 * return early when there is none; those that change a record's inputs mark the slot stale and
 * drop its record. The selection passes walk the slots in order and pick renderers by visibility
 * and cloth, and the readers at the end answer with false, null or 0 for slots outside the range.
 */
#include "Runtime/Rendering/Skinning/SkinnedMeshUpdateSystem.h"

#include <new>

#include "Runtime/Memory/Containers/BitArray.h"
#include "Runtime/Objects/Object/OpenAddressingMap.h"
#include "Runtime/Objects/TransformDispatch/TransformHierarchyChangeDispatch.h"
#include "Runtime/Rendering/Core/RendererUpdateManager.h"
#include "Runtime/Rendering/Skinning/SkinnedHierarchyRecord.h"
#include "Runtime/Rendering/Skinning/SkinnedMeshRenderer.h"
#include "Runtime/Rendering/Skinning/SkinnedMeshUpdateState.h"

namespace
{
// Hierarchy-change kinds: storage moved, children changed, re-parented, destroyed.
constexpr uint32_t kSkinnedStorageChangeKinds = 1;
// 15 is 1 + 2 + 4 + 8, so the key system hears all four kinds, including the storage moves that
// the other system listens for alone.
constexpr uint32_t kSkinnedKeyChangeKinds = 15;

// Owned here: set by Initialize, destroyed by Cleanup. Null means there is no system, and the
// entry points test for that.
SkinnedMeshUpdateSystem::State* g_SkinnedUpdateState = nullptr;
// -1 means not registered. Initialize tests both handles, so a second call does not register the
// systems twice.
int32_t g_SkinnedStorageSystem = -1;
int32_t g_SkinnedKeySystem = -1;
} // namespace

// The values a slot's value columns take when it is handed out and when it is freed (the table
// keeps pointers to them).
SkinnedMeshRenderer* const kSkinnedNoRenderer = nullptr;
SkinnedHierarchyRecord* const kSkinnedNoRecord = nullptr;
// Ends a bucket chain. It cannot be 0, because 0 is a valid slot index.
const int32_t kSkinnedNoNext = -1;

// The table receives the addresses of the column pointers and counters, so the State has to stay
// where it was constructed. Only the stale bit starts as true, which gives a new slot the mark
// that it still needs a record.
SkinnedMeshUpdateSystem::State::State()
{
    m_Slots.RegisterBitColumn(&m_Stale, &m_StaleCount, true);
    m_Slots.RegisterBitColumn(&m_Visible, &m_VisibleCount, false);
    m_Slots.RegisterBitColumn(&m_Offscreen, &m_OffscreenCount, false);
    m_Slots.RegisterBitColumn(&m_AlwaysUpdate, &m_AlwaysUpdateCount, false);
    m_Slots.RegisterBitColumn(&m_PendingUpdate, &m_PendingUpdateCount, false);
    m_Slots.RegisterValueColumn(sizeof(kSkinnedNoRenderer), reinterpret_cast<void**>(&m_Renderers), &kSkinnedNoRenderer,
        &kSkinnedNoRenderer);
    m_Slots.RegisterValueColumn(sizeof(kSkinnedNoRecord), reinterpret_cast<void**>(&m_Records), &kSkinnedNoRecord,
        &kSkinnedNoRecord);
    m_Slots.RegisterValueColumn(sizeof(kSkinnedNoNext), reinterpret_cast<void**>(&m_Next), &kSkinnedNoNext, &kSkinnedNoNext);
    // The buckets are a plain array outside the slot table, so the -1 that means an empty chain
    // has to be written by hand.
    for (int32_t& head : m_Buckets)
        head = -1;
}

// Records are freed directly without unlinking them from their bucket chains, since the chains go
// away with the State. This loop has to come before the columns are unregistered, because it reads
// them.
SkinnedMeshUpdateSystem::State::~State()
{
    const int32_t count = SlotCount();
    for (int32_t slot = 0; slot < count; ++slot)
    {
        FreeSkinnedHierarchyRecord(m_Records[slot]);
        m_Records[slot] = nullptr;
        // A renderer still registered (the class cleaned up before it left) no longer has a slot.
        if (m_Renderers[slot] != nullptr)
            m_Renderers[slot]->m_UpdateSlot.m_Index = -1;
    }
    // The table frees column storage only as the columns leave it.
    for (uint32_t** bits : {&m_Stale, &m_Visible, &m_Offscreen, &m_AlwaysUpdate, &m_PendingUpdate})
        m_Slots.UnregisterBitColumn(bits);
    m_Slots.UnregisterValueColumn(reinterpret_cast<void**>(&m_Renderers));
    m_Slots.UnregisterValueColumn(reinterpret_cast<void**>(&m_Records));
    m_Slots.UnregisterValueColumn(reinterpret_cast<void**>(&m_Next));
}

bool SkinnedMeshUpdateSystem::State::Test(const uint32_t* bits, int32_t slot)
{
    // A column that has no storage yet reads as false for every slot.
    return bits != nullptr && BitArray::Test(bits, static_cast<size_t>(slot));
}

void SkinnedMeshUpdateSystem::State::Set(uint32_t* bits, uint32_t* count, int32_t slot, bool value)
{
    // Besides keeping the count right, this return means that clearing a bit in a null column
    // writes nothing. Setting a bit needs the column's storage to exist.
    if (Test(bits, slot) == value)
        return;
    if (value)
        BitArray::Set(bits, static_cast<size_t>(slot));
    else
        BitArray::Reset(bits, static_cast<size_t>(slot));
    // The unsigned count cannot drop below zero here, because a decrement happens only after the
    // bit was found set.
    if (count != nullptr)
        *count = value ? *count + 1 : *count - 1;
}

// The bit is derived, so this has to run after each change to the visible bit, the offscreen bit
// or the root bone. For example, a hidden renderer without the offscreen flag gets false while
// m_RootBone is 0, and true once a root bone is assigned.
void SkinnedMeshUpdateSystem::State::RecomputeAlwaysUpdate(int32_t slot)
{
    const SkinnedMeshRenderer* renderer = m_Renderers[slot];
    const bool always = Test(m_Visible, slot) || Test(m_Offscreen, slot) || (renderer != nullptr && renderer->m_RootBone != 0);
    Set(m_AlwaysUpdate, &m_AlwaysUpdateCount, slot, always);
}

SkinnedMeshUpdateSystem::State* GetSkinnedUpdateState()
{
    return g_SkinnedUpdateState;
}

int32_t GetSkinnedUpdateSlot(const SkinnedMeshRenderer& renderer)
{
    if (g_SkinnedUpdateState == nullptr)
        return -1;
    const int32_t slot = renderer.GetUpdateSlot().m_Index;
    // Only the range is checked, not whether the slot belongs to this renderer. That is why
    // RemoveRenderer and the State destructor write -1 back into the renderer when its slot goes
    // away.
    return slot >= 0 && slot < g_SkinnedUpdateState->SlotCount() ? slot : -1;
}

int32_t SkinnedKeyBucket(int32_t key)
{
    // The mask works as a modulo only because the bucket count is a power of two: a hash of 5000 &
    // 1023 gives bucket 904. The cast to unsigned lets negative instance IDs hash too, and the
    // result stays within 0 to 1023.
    return static_cast<int32_t>(JenkinsHash32(static_cast<uint32_t>(key)) & uint32_t(kSkinnedKeyBucketCount - 1));
}

int32_t GetSkinnedStorageSystem()
{
    return g_SkinnedStorageSystem;
}

int32_t GetSkinnedKeySystem()
{
    return g_SkinnedKeySystem;
}

// Can be called again: each part checks whether it is already in place, and a manager that does
// not exist is skipped, so a later call can add what an earlier one could not.
void SkinnedMeshUpdateSystem::Initialize()
{
    if (g_SkinnedUpdateState == nullptr)
    {
        // Placement new into labelled memory, so Cleanup has to pair it with an explicit
        // destructor call and a FreeMemory under the same label.
        void* memory = AllocateMemoryForLabel(sizeof(State), 16, kMemDefault);
        g_SkinnedUpdateState = new (memory) State();
    }
    if (RendererUpdateManager* updates = GetRendererUpdateManager())
    {
        // Set on each call because Cleanup resets this callback to null. The callbacks registered
        // below are not reset there, hence the test of m_Change before registering them.
        updates->SetUpdateCallback(SkinnedMeshRenderer::kRendererType, &QueueAlwaysUpdatedRenderers);
        // Registering the same callbacks again would cost another dispatch system.
        if (updates->GetSlot(SkinnedMeshRenderer::kRendererType).m_Change != &UpdateChangedSkinnedTransformsJob)
            RegisterRendererTypeUpdates(*updates, SkinnedMeshRenderer::kRendererType, &UpdateChangedSkinnedTransformsJob,
                &PrepareSkinnedUpdate, &PrepareSingleSkinnedUpdate, &FinishSkinnedUpdate);
    }
    if (TransformHierarchyChangeDispatch* dispatch = GetTransformHierarchyChangeDispatch())
    {
        if (g_SkinnedStorageSystem == -1)
            g_SkinnedStorageSystem = dispatch->RegisterSystem(kSkinnedStorageChangeKinds, &OnRendererStorageChanged);
        if (g_SkinnedKeySystem == -1)
            g_SkinnedKeySystem = dispatch->RegisterSystem(kSkinnedKeyChangeKinds, &OnKeyHierarchyChanged);
    }
}

void SkinnedMeshUpdateSystem::Cleanup()
{
    // The callbacks are detached before the State is destroyed, so a hierarchy change cannot be
    // dispatched to these two systems once the records are gone.
    if (TransformHierarchyChangeDispatch* dispatch = GetTransformHierarchyChangeDispatch())
    {
        dispatch->UnregisterSystem(g_SkinnedStorageSystem);
        dispatch->UnregisterSystem(g_SkinnedKeySystem);
    }
    // Reset even when the dispatch no longer exists, so that a later Initialize registers again.
    g_SkinnedStorageSystem = -1;
    g_SkinnedKeySystem = -1;
    if (RendererUpdateManager* updates = GetRendererUpdateManager())
        updates->SetUpdateCallback(SkinnedMeshRenderer::kRendererType, nullptr);
    if (g_SkinnedUpdateState == nullptr)
        return;
    // The destructor also sets the slot index of renderers that are still registered to -1, so
    // they can be added again after another Initialize.
    g_SkinnedUpdateState->~State();
    FreeMemory(g_SkinnedUpdateState, kMemDefault);
    g_SkinnedUpdateState = nullptr;
}

SkinnedMeshUpdateSystem* SkinnedMeshUpdateSystem::Get()
{
    return g_SkinnedUpdateState;
}

// Adding a renderer that already has a slot changes nothing. No record is built here; the slot
// just starts out stale.
void SkinnedMeshUpdateSystem::AddRenderer(SkinnedMeshRenderer& renderer)
{
    State* state = g_SkinnedUpdateState;
    if (state == nullptr || GetSkinnedUpdateSlot(renderer) != -1)
        return;
    const int32_t slot = state->m_Slots.AllocateSlot();
    if (slot < 0)
        return;
    renderer.m_UpdateSlot.m_Owner = &renderer;
    renderer.m_UpdateSlot.m_Index = slot;
    // The pointer and the offscreen bit have to be stored before RecomputeAlwaysUpdate, which
    // reads both: through a null pointer the root bone would be missed.
    state->m_Renderers[slot] = &renderer;
    state->Set(state->m_Offscreen, &state->m_OffscreenCount, slot, renderer.m_UpdateWhenOffscreen);
    state->RecomputeAlwaysUpdate(slot);
}

void SkinnedMeshUpdateSystem::RemoveRenderer(SkinnedMeshRenderer& renderer)
{
    const int32_t slot = GetSkinnedUpdateSlot(renderer);
    if (slot == -1)
        return;
    State& state = *g_SkinnedUpdateState;
    // The record has to go first, because FreeSlot resets the slot's columns and the pointer to
    // the record would be lost with them.
    state.DropRecord(slot);
    state.m_Slots.FreeSlot(slot);
    renderer.m_UpdateSlot.m_Index = -1;
}

// Visibility is not an input of the record, so a current record survives hiding and showing the
// renderer.
void SkinnedMeshUpdateSystem::SetRendererVisible(SkinnedMeshRenderer& renderer, bool visible)
{
    const int32_t slot = GetSkinnedUpdateSlot(renderer);
    if (slot == -1)
        return;
    State& state = *g_SkinnedUpdateState;
    state.Set(state.m_Visible, &state.m_VisibleCount, slot, visible);
    state.RecomputeAlwaysUpdate(slot);
}

// The record is dropped at once rather than at the rebuild, so GetRecord returns null for the slot
// in the meantime. The always-update bit stays valid, since none of its inputs is touched here.
void SkinnedMeshUpdateSystem::MarkRendererStale(SkinnedMeshRenderer& renderer)
{
    const int32_t slot = GetSkinnedUpdateSlot(renderer);
    if (slot == -1)
        return;
    g_SkinnedUpdateState->SetStale(slot, true);
    g_SkinnedUpdateState->DropRecord(slot);
}

// Call this after the renderer has its new m_RootBone, because the always-update bit is recomputed
// from that field.
void SkinnedMeshUpdateSystem::OnRootBoneChanged(SkinnedMeshRenderer& renderer)
{
    const int32_t slot = GetSkinnedUpdateSlot(renderer);
    if (slot == -1)
        return;
    g_SkinnedUpdateState->SetStale(slot, true);
    g_SkinnedUpdateState->DropRecord(slot);
    g_SkinnedUpdateState->RecomputeAlwaysUpdate(slot);
}

// `value` goes only into the slot's bit; the renderer's own m_UpdateWhenOffscreen is not written.
// The slot becomes stale even when the value is unchanged, and RefreshRenderer thereby forces a
// rebuild.
void SkinnedMeshUpdateSystem::SetUpdateWhenOffscreen(SkinnedMeshRenderer& renderer, bool value)
{
    const int32_t slot = GetSkinnedUpdateSlot(renderer);
    if (slot == -1)
        return;
    State& state = *g_SkinnedUpdateState;
    state.SetStale(slot, true);
    state.DropRecord(slot);
    state.Set(state.m_Offscreen, &state.m_OffscreenCount, slot, value);
    state.RecomputeAlwaysUpdate(slot);
}

void SkinnedMeshUpdateSystem::RefreshRenderer(SkinnedMeshRenderer& renderer)
{
    SetUpdateWhenOffscreen(renderer, renderer.m_UpdateWhenOffscreen);
}

void SkinnedMeshUpdateSystem::SetLocalAABB(SkinnedMeshRenderer& renderer, const AABB& bounds)
{
    const int32_t slot = GetSkinnedUpdateSlot(renderer);
    if (slot == -1)
        return;
    State& state = *g_SkinnedUpdateState;
    // A stale slot, or one without a record, has no current copy of the bounds to update, so the
    // call leaves it alone.
    if (!State::Test(state.m_Stale, slot) && state.m_Records[slot] != nullptr)
        state.m_Records[slot]->localBounds = bounds;
}

void SkinnedMeshUpdateSystem::SkinVisibleRenderers(bool withoutCloth, dynamic_array<SkinnedMeshRenderer*>* out)
{
    State* state = g_SkinnedUpdateState;
    if (state == nullptr || state->m_VisibleCount == 0)
        return;
    dynamic_array<SkinnedMeshRenderer*> list(kMemTempAlloc);
    // Space for every visible renderer is reserved once, and the loop below stops when the list is
    // full, so push_back never has to grow it. If the reservation fails, nothing is skinned.
    if (!list.reserve(static_cast<size_t>(state->m_VisibleCount)))
        return;
    const int32_t count = state->SlotCount();
    for (int32_t slot = 0; slot < count && list.size() < list.capacity(); ++slot)
    {
        SkinnedMeshRenderer* renderer = state->m_Renderers[slot];
        if (renderer == nullptr || !State::Test(state->m_Visible, slot))
            continue;
        // Comparing the two booleans covers both modes: with withoutCloth true a null m_Cloth
        // matches, and with false a non-null one does.
        if ((renderer->m_Cloth == nullptr) == withoutCloth)
            list.push_back(renderer);
    }
    if (list.empty())
        return;
    SkinnedMeshRenderer::SkinRenderers(withoutCloth ? 1 : 0, list.data(), list.size());
    // Reached only when something was skinned. On the early returns above `out` keeps its old
    // content, so the caller must not read it as an empty result.
    if (out != nullptr)
    {
        out->resize_uninitialized(list.size());
        for (size_t i = 0; i < list.size(); ++i)
            (*out)[i] = list[i];
    }
}

void SkinnedMeshUpdateSystem::CollectClothRenderers(dynamic_array<SkinnedMeshRenderer*>& out)
{
    // Done before the system is checked, so `out` ends up empty without a system too, unlike in
    // SkinVisibleRenderers.
    out.clear();
    out.shrink_to_fit();
    State* state = g_SkinnedUpdateState;
    if (state == nullptr)
        return;
    const int32_t count = state->SlotCount();
    for (int32_t slot = 0; slot < count; ++slot)
    {
        SkinnedMeshRenderer* renderer = state->m_Renderers[slot];
        if (renderer == nullptr || renderer->m_Cloth == nullptr || !State::Test(state->m_Visible, slot))
            continue;
        renderer->PrepareClothSkin();
        out.push_back(renderer);
    }
}

// Readers.

namespace
{
// The state when `slot` is one it handed out, else null.
const SkinnedMeshUpdateSystem::State* SkinnedReaderState(int32_t slot)
{
    const SkinnedMeshUpdateSystem::State* state = g_SkinnedUpdateState;
    // A freed slot below the count still passes, so readers of the value columns can get null from
    // a valid state.
    return state != nullptr && slot >= 0 && slot < state->SlotCount() ? state : nullptr;
}
} // namespace

bool SkinnedMeshUpdateSystem::IsStale(int32_t slot)
{
    const State* state = SkinnedReaderState(slot);
    return state != nullptr && State::Test(state->m_Stale, slot);
}

bool SkinnedMeshUpdateSystem::IsVisible(int32_t slot)
{
    const State* state = SkinnedReaderState(slot);
    return state != nullptr && State::Test(state->m_Visible, slot);
}

bool SkinnedMeshUpdateSystem::IsUpdatedOffscreen(int32_t slot)
{
    const State* state = SkinnedReaderState(slot);
    return state != nullptr && State::Test(state->m_Offscreen, slot);
}

bool SkinnedMeshUpdateSystem::IsAlwaysUpdated(int32_t slot)
{
    const State* state = SkinnedReaderState(slot);
    return state != nullptr && State::Test(state->m_AlwaysUpdate, slot);
}

bool SkinnedMeshUpdateSystem::IsPendingUpdate(int32_t slot)
{
    const State* state = SkinnedReaderState(slot);
    return state != nullptr && State::Test(state->m_PendingUpdate, slot);
}

// The pointer is valid only until the record is dropped, which marking the renderer stale or
// removing it does, so do not keep it across such calls.
const SkinnedHierarchyRecord* SkinnedMeshUpdateSystem::GetRecord(int32_t slot)
{
    const State* state = SkinnedReaderState(slot);
    return state != nullptr ? state->m_Records[slot] : nullptr;
}

SkinnedMeshRenderer* SkinnedMeshUpdateSystem::GetRenderer(int32_t slot)
{
    const State* state = SkinnedReaderState(slot);
    return state != nullptr ? state->m_Renderers[slot] : nullptr;
}

// An upper bound for slot loops, not the number of renderers: with slots 0 to 2 in use, removing
// the renderer in slot 1 still leaves 3.
int32_t SkinnedMeshUpdateSystem::GetSlotCount()
{
    return g_SkinnedUpdateState != nullptr ? g_SkinnedUpdateState->SlotCount() : 0;
}

// Reads the counter kept along with the bits, so no slots are scanned. It stays correct only if
// stale bits are changed through Set or the slot table.
int32_t SkinnedMeshUpdateSystem::GetStaleCount()
{
    return g_SkinnedUpdateState != nullptr ? static_cast<int32_t>(g_SkinnedUpdateState->m_StaleCount) : 0;
}

int32_t SkinnedMeshUpdateSystem::GetAlwaysUpdateCount()
{
    return g_SkinnedUpdateState != nullptr ? static_cast<int32_t>(g_SkinnedUpdateState->m_AlwaysUpdateCount) : 0;
}
