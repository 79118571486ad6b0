#pragma once
// The update system's storage and the steps its source files share (not for other code). Slots
// come from a SlotColumnTable with five counted bit sets and three value columns; records are
// chained per key bucket. Main thread, except where a step says it runs on update jobs.
#include <cstddef>
#include <cstdint>

#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/Containers/SlotTable.h"
#include "Runtime/Rendering/Skinning/SkinnedMeshUpdateSystem.h"

class Matrix4x4f;
class RendererRegistry;
class Renderer;
class Transform;
struct AABB;
struct RendererData;
struct SkinnedHierarchyRecord;
struct TransformHandle;

/// Buckets of the key hash (a power of two).
constexpr int32_t kSkinnedKeyBucketCount = 1024;
/// Temporary arrays smaller than this live on the stack.
constexpr size_t kSkinnedUpdateStackBytes = 2000;

/// A temporary array: on the stack below kSkinnedUpdateStackBytes, else "TempAlloc"; released
/// when it goes out of scope. Null Data() when the allocation was refused.
template<typename T>
class SkinnedUpdateScratch
{
public:
    explicit SkinnedUpdateScratch(size_t count)
    {
        const size_t bytes = count * sizeof(T);
        if (bytes < kSkinnedUpdateStackBytes && count <= kSkinnedUpdateStackBytes / sizeof(T))
            m_Data = reinterpret_cast<T*>(m_Stack);
        else
            m_Data = static_cast<T*>(AllocateMemory(bytes, alignof(T) > 16 ? alignof(T) : 16, kMemTempAlloc));
    }
    ~SkinnedUpdateScratch()
    {
        if (m_Data != reinterpret_cast<T*>(m_Stack))
            FreeMemory(m_Data, kMemTempAlloc);
    }
    SkinnedUpdateScratch(const SkinnedUpdateScratch&) = delete;
    SkinnedUpdateScratch& operator=(const SkinnedUpdateScratch&) = delete;

    T* Data() { return m_Data; }
    T& operator[](size_t index) { return m_Data[index]; }

private:
    alignas(16) unsigned char m_Stack[kSkinnedUpdateStackBytes];
    T* m_Data = nullptr;
};

class SkinnedMeshUpdateSystem::State : public SkinnedMeshUpdateSystem
{
public:
    State();
    /// Frees every record, then the columns.
    ~State();
    State(const State&) = delete;
    State& operator=(const State&) = delete;

    /// Counted bit-set operations on one column: setting a set bit or clearing a clear one leaves
    /// the count alone.
    static bool Test(const uint32_t* bits, int32_t slot);
    static void Set(uint32_t* bits, uint32_t* count, int32_t slot, bool value);
    void SetStale(int32_t slot, bool value) { Set(m_Stale, &m_StaleCount, slot, value); }
    /// The highest slot handed out plus one.
    int32_t SlotCount() const { return static_cast<int32_t>(m_Slots.GetSlotCount()); }
    /// alwaysUpdate := visible or offscreen or a root bone.
    void RecomputeAlwaysUpdate(int32_t slot);

    // Records (SkinnedHierarchyRecord.cpp).

    /// Builds the slot's record when its inputs allow; clears stale on success.
    void RebuildRecord(int32_t slot);
    void RegisterRecord(int32_t slot, SkinnedHierarchyRecord* record);
    void DropRecord(int32_t slot);
    void DropRecordsForKey(int32_t gameObjectID);
    /// Whether a slot in the bucket chain other than `except` holds a record keyed `key`.
    bool KeyHasOtherRecord(int32_t key, int32_t except) const;

    /// Once per frame: the previous world matrix takes the one from before this update (the
    /// new one when the renderer was just added, stamp -1) and, with skinned motion vectors, the
    /// skinned buffers swap; the stamp becomes `frame`. Nothing when the stamp already was.
    static void UpdatePreviousFrameState(SkinnedMeshRenderer& renderer, int32_t frame, const Matrix4x4f& savedWorld,
        int32_t savedStamp);

    uint32_t* m_Stale = nullptr;
    uint32_t m_StaleCount = 0;
    uint32_t* m_Visible = nullptr;
    uint32_t m_VisibleCount = 0;
    uint32_t* m_Offscreen = nullptr;
    uint32_t m_OffscreenCount = 0;
    uint32_t* m_AlwaysUpdate = nullptr;
    uint32_t m_AlwaysUpdateCount = 0;
    uint32_t* m_PendingUpdate = nullptr;
    uint32_t m_PendingUpdateCount = 0;
    SkinnedMeshRenderer** m_Renderers = nullptr;
    SkinnedHierarchyRecord** m_Records = nullptr;
    int32_t* m_Next = nullptr;
    int32_t m_Buckets[kSkinnedKeyBucketCount];
    SlotColumnTable m_Slots;
};

/// The global state, null without one.
SkinnedMeshUpdateSystem::State* GetSkinnedUpdateState();
/// The renderer's slot when the system exists and it has one, else -1.
int32_t GetSkinnedUpdateSlot(const SkinnedMeshRenderer& renderer);
/// The key hash bucket of an instance ID.
int32_t SkinnedKeyBucket(int32_t key);
/// The renderer of the GameObject of a reported transform, or null.
SkinnedMeshRenderer* FindSkinnedRendererOfHandle(const TransformHandle& handle);
/// The world matrix of a hierarchy slot: the product of the local matrices up to the root.
void ComputeSkinnedSlotWorldMatrix(const TransformHierarchy& hierarchy, int32_t slot, Matrix4x4f& out);
/// Node matrices of a record: node 0 = `space`, node j = node[parent] x local(j). `nodes` holds
/// nodeCount matrices.
void ComputeSkinnedNodeMatrices(const SkinnedHierarchyRecord& record, const Matrix4x4f& space, Matrix4x4f* nodes);

// Renderer update callbacks (SkinnedUpdateJobs.cpp).

void QueueAlwaysUpdatedRenderers(RendererRegistry& scene, int32_t stamp);
void* PrepareSkinnedUpdate(RendererRegistry& scene, MemLabelIdentifier label);
void* PrepareSingleSkinnedUpdate(RendererRegistry& scene, Renderer& renderer, MemLabelIdentifier label);
void UpdateChangedSkinnedTransformsJob(void* batch, int32_t jobIndex, const TransformHandle* transforms,
    const uint64_t* masks, int32_t count);
void FinishSkinnedUpdate(void* batch, MemLabelIdentifier label);

// Hierarchy-change callbacks (SkinnedHierarchyRecord.cpp) and their system handles.

void OnRendererStorageChanged(const TransformHandle* transforms, int32_t count);
void OnKeyHierarchyChanged(const TransformHandle* transforms, int32_t count);
/// System A (storage moved on a renderer's Transform) and B (changes under a key Transform); -1
/// outside Initialize .. Cleanup.
int32_t GetSkinnedStorageSystem();
int32_t GetSkinnedKeySystem();
