#pragma once
// Keeps the renderers' cached world matrices and bounds current. Each renderer type registers,
// at class initialisation, the callbacks that bring its renderers up to date; each distinct
// callback set gets one system bit of the transform-change dispatch. Once a frame (and at every
// culling entry that needs current bounds) DispatchTransformChanges collects the changed
// transforms per system and lets the type's change callback rewrite the renderers and the
// scene's bounds entries; UpdateRendererNow does the same for one renderer on demand. The table
// also keeps the motion-vector frame stamp renderers use to keep their previous-frame matrix.
//
// Registration, creation, destruction, the begin and end callbacks: main thread. Change callbacks
// may run on job threads, each with its own batch of transforms.
#include <cstdint>

#include "Runtime/GfxDevice/RenderNodes/RenderNode.h"
#include "Runtime/Memory/MemoryLabels.h"

class Renderer;
class RendererRegistry;
struct AABB;
struct TransformHandle;

/// Once a frame: (scene, current stamp).
using RendererTypeUpdateCallback = void (*)(RendererRegistry& scene, int32_t stamp);
/// Job data for a batch: (scene, label).
using RendererTypeBeginCallback = void* (*)(RendererRegistry& scene, MemLabelIdentifier label);
/// Job data for one renderer: (scene, renderer, label).
using RendererTypeSingleBeginCallback = void* (*)(RendererRegistry& scene, Renderer& renderer, MemLabelIdentifier label);
/// Finishes and frees job data: (job data, label).
using RendererTypeEndCallback = void (*)(void* jobData, MemLabelIdentifier label);
/// The per-transform update: (job data, first index, handles, change masks, count). Same shape as
/// the dispatch's batch callback, which calls it directly (the first index is the job index there).
using RendererTypeChangeCallback = void (*)(void* jobData, int32_t firstIndex, const TransformHandle* handles,
    const uint64_t* masks, int32_t count);

/// The job data of every type but the skinned mesh renderer: the scene's bounds array (indexed by
/// scene handle; a renderer outside the scene writes bounds[-1], which UpdateRendererNow points
/// at a scratch entry) and the frame stamp (-1 at creation). Other job data must start the same
/// way: the manager writes the stamp and the bounds pointer.
struct alignas(16) RendererUpdateJobData
{
    AABB* m_Bounds = nullptr;
    int32_t m_Stamp = -1;
};

/// One slot per renderer type.
struct RendererTypeUpdateSlot
{
    RendererTypeUpdateCallback m_Update = nullptr;
    /// Dispatch system bit 0-63, -1 without one.
    int32_t m_SystemHandle = -1;
    RendererTypeBeginCallback m_Begin = nullptr;
    RendererTypeSingleBeginCallback m_SingleBegin = nullptr;
    RendererTypeEndCallback m_End = nullptr;
    RendererTypeChangeCallback m_Change = nullptr;
    /// 1 when this slot registered its system, 0 when it shares another slot's.
    uint8_t m_Owner = 0;
};

class alignas(16) RendererUpdateManager
{
public:
    RendererUpdateManager() = default;
    /// Unregisters every owned system from the dispatch.
    ~RendererUpdateManager();
    RendererUpdateManager(const RendererUpdateManager&) = delete;
    RendererUpdateManager& operator=(const RendererUpdateManager&) = delete;

    const RendererTypeUpdateSlot& GetSlot(uint32_t type) const { return m_Slots[type]; }
    /// Systems watching transform-change kind bit 3 (bounds).
    uint64_t GetBoundsSystemMask() const { return m_BoundsSystemMask; }
    int32_t GetCurrentStamp() const { return m_CurrentStamp; }
    int32_t GetLastProcessedStamp() const { return m_LastProcessedStamp; }
    /// Advances the current stamp (a frame in which a camera wants motion vectors).
    void IncrementStamp() { ++m_CurrentStamp; }

    void SetUpdateCallback(uint32_t type, RendererTypeUpdateCallback callback);

private:
    friend void RegisterRendererTypeUpdates(RendererUpdateManager&, uint32_t, RendererTypeChangeCallback,
        RendererTypeBeginCallback, RendererTypeSingleBeginCallback, RendererTypeEndCallback);
    friend void DispatchTransformChanges(RendererUpdateManager&, RendererRegistry&);

    RendererTypeUpdateSlot m_Slots[kRendererTypeCount];
    uint64_t m_BoundsSystemMask = 0;
    int32_t m_LastProcessedStamp = 0;
    int32_t m_CurrentStamp = 0;
};

/// The table, or null before CreateRendererUpdateManager and after DestroyRendererUpdateManager.
RendererUpdateManager* GetRendererUpdateManager();
/// Makes the table (runtime initialisation, order 0) unless it exists.
void CreateRendererUpdateManager();
/// Unregisters its systems and frees the table (runtime clean-up); nothing without one.
void DestroyRendererUpdateManager();

/// Stores the callbacks in the type's slot; the first slot (0..11) with the same change, begin
/// and end callbacks lends its system, else a new system for change kinds 0-3 is registered.
void RegisterRendererTypeUpdates(RendererUpdateManager& table, uint32_t type, RendererTypeChangeCallback change,
    RendererTypeBeginCallback begin, RendererTypeSingleBeginCallback singleBegin, RendererTypeEndCallback end);
/// Each slot's update callback in slot order with (scene, current stamp).
void UpdateAllRendererTypes(RendererRegistry& scene);
/// Collects the changed transforms of every owned system and runs the owner's change callback;
/// then, when the stamp advanced, KeepPreviousFrameTransform on every renderer of the scene that
/// still carries the last processed stamp. Main thread.
void DispatchTransformChanges(RendererRegistry& scene);
/// The same with a given table (the global one above).
void DispatchTransformChanges(RendererUpdateManager& table, RendererRegistry& scene);
/// Brings one renderer's caches up to date unless its transform has no pending change for the
/// type's system. Main thread.
void UpdateRendererNow(RendererUpdateManager& table, Renderer& renderer, RendererRegistry& scene);
/// Marks the renderer's transform changed for every bounds system it is interested in.
void FlagRendererBoundsChanged(Renderer& renderer);
/// Sets the type's interest bit on the renderer's transform, then FlagRendererBoundsChanged.
void AddRendererToDispatch(Renderer& renderer);
/// Clears the type's interest bit on the renderer's transform.
void RemoveRendererFromDispatch(Renderer& renderer);

/// The standard callbacks: allocate a RendererUpdateJobData (16-byte aligned, `label`) and fill
/// it from the scene; free it with `label`; fill an existing record without allocating.
void* BeginStandardRendererUpdate(RendererRegistry& scene, MemLabelIdentifier label);
void* BeginStandardSingleRendererUpdate(RendererRegistry& scene, Renderer& renderer, MemLabelIdentifier label);
void EndStandardRendererUpdate(void* jobData, MemLabelIdentifier label);
void FillStandardRendererUpdateJobData(RendererRegistry& scene, RendererUpdateJobData& data);
