#pragma once
// The render nodes a pass draws again with another shader: the depth and depth-normals textures
// and the shadow maps. A list holds one entry per (node, material slot) the pass draws, each with a
// 64-bit key that puts entries able to share state next to each other (sub-shader, static-batch
// mesh, coarse front-to-back distance, material, static-batch sub-mesh, mesh). The list is sorted
// in a job and drawn by render jobs that the graphics device runs after the sort, in parallel when
// it can. Two kinds:
// - replacement lists draw every pass of the sub-shader a replacement shader chooses for the
//   material, object by object;
// - shadow-caster lists take opaque materials (queue 2500 or less) only, drawn with their shader's
//   shadow-caster pass, consecutive entries that can share a draw batched.
//
// Lists are filled on the main thread. The render jobs share the list and its nodes read-only;
// each has its own copy of the pass context and its own batcher. Lists and job records are counted
// atomically, as the device may release records on another thread.
#include <atomic>
#include <cstdint>

#include "Runtime/Core/Jobs/JobFence.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Rendering/Lighting/PerObject/PassSelection.h" // ShaderReplacement

class GlobalShaderState;
class RenderNodeQueue;
class Shader;
struct RenderNode;
struct SharedSceneData;

/// The deepest render queue a shadow-caster list takes.
constexpr int32_t kRenderObjectLastCasterQueue = 2500;
/// Entries a render job takes at least before the list is split further.
constexpr uint32_t kRenderObjectEntriesPerJob = 256;
/// A node's shadow-casting mode that draws only into shadow maps.
constexpr uint32_t kRenderObjectShadowsOnly = 3;

/// One item of a render-item list: the node, its material slot and its distance.
struct RenderObjectItem
{
    uint32_t nodeIndex = 0;
    uint16_t materialSlot = 0;
    float distance = 0.0f;
};

struct ReplacementRenderEntry
{
    uint64_t sortKey;
    uint32_t nodeIndex;
    int32_t subShaderIndex;
    Shader* shader;
    int32_t materialSlot;
    float lodFade;
    /// (sorting layer value + 0x8000) << 16 | (sorting order + 0x8000): unsigned order is layer, then order.
    uint32_t sortingValue;
    /// Larger first among otherwise equal entries; 0 for ordinary renderers.
    uint16_t secondarySortValue;
};

struct ShadowCasterRenderEntry
{
    uint64_t sortKey;
    uint32_t nodeIndex;
    int32_t subShaderIndex;
    Shader* shader;
    int32_t materialSlot;
};

enum RenderObjectListKind : uint8_t
{
    kRenderObjectListReplacement = 0,
    kRenderObjectListShadowCaster = 1,
};

/// A frame's list, under "TempJobAlloc". Each render job holds a reference until it ran. A queue of
/// a view's scene data is held through a reference on that record, which the view lets go when its
/// camera's render ends, possibly before a device that records jobs on workers ran them; any other
/// queue must outlive the jobs.
class RenderObjectList
{
public:
    /// A list with one reference, or null without memory. `queueOwner` (may be null) is the record
    /// that holds `queue`; the list keeps a reference on it.
    static RenderObjectList* Create(RenderObjectListKind kind, const RenderNodeQueue& queue,
        SharedSceneData* queueOwner = nullptr);
    void AddReference() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    /// The last reference frees the entries and the list. Any thread.
    void Release();

    RenderObjectListKind GetKind() const { return m_Kind; }
    const RenderNodeQueue& GetQueue() const { return *m_Queue; }
    dynamic_array<ReplacementRenderEntry>& GetReplacementEntries() { return m_ReplacementEntries; }
    dynamic_array<ShadowCasterRenderEntry>& GetCasterEntries() { return m_CasterEntries; }
    uint32_t GetEntryCount() const;

    /// Copied from the camera when the list is filled; the jobs draw with it as the view matrix.
    Matrix4x4f m_WorldToCamera = Matrix4x4f::identity;
    bool m_DynamicBatching = false;
    /// Shadow-caster lists: the quality level's shadow projection (1: split spheres).
    int32_t m_ShadowProjection = 0;
    JobFence m_SortFence;

private:
    RenderObjectList(RenderObjectListKind kind, const RenderNodeQueue& queue, SharedSceneData* queueOwner);
    ~RenderObjectList();

    std::atomic<int32_t> m_RefCount{1};
    RenderObjectListKind m_Kind;
    const RenderNodeQueue* m_Queue;
    SharedSceneData* m_QueueOwner;
    dynamic_array<ReplacementRenderEntry> m_ReplacementEntries;
    dynamic_array<ShadowCasterRenderEntry> m_CasterEntries;
};

/// The entry key: bits 0-15 the low mesh-ID bits, 16-23 the first static-batch sub-mesh, 24-31
/// material instance ID bits 1-8, 32-41 the top ten bits of `distance`'s float, 42-55 the low 14
/// mesh-ID bits for a statically batched node (0x3FFF otherwise), 56-63 the sub-shader.
uint64_t ComputeRenderObjectSortKey(const RenderNode& node, int32_t subShaderIndex, int32_t materialInstanceID, float distance);
/// The sub-mesh material slot `slot` of `node` draws: the node's first static-batch sub-mesh plus
/// the slot, clamped to the batch's last sub-mesh.
int32_t RenderObjectSubMesh(const RenderNode& node, int32_t slot);
/// The orders the sort job gives: replacement entries by sorting value, key, then secondary
/// value (larger first); caster entries by key, then material slot.
bool ReplacementRenderEntryLess(const ReplacementRenderEntry& a, const ReplacementRenderEntry& b);
bool ShadowCasterRenderEntryLess(const ShadowCasterRenderEntry& a, const ShadowCasterRenderEntry& b);
/// The sort job's sort: introspective, not stable.
void SortReplacementEntries(ReplacementRenderEntry* entries, uint32_t count);
void SortShadowCasterEntries(ShadowCasterRenderEntry* entries, uint32_t count);

/// Appends an entry for slot `materialSlot` of node `nodeIndex`; nothing when no sub-shader draws
/// it (casters also: a queue above 2500 or no shadow-caster pass).
void AddReplacementEntry(RenderObjectList& list, uint32_t nodeIndex, int32_t materialSlot,
    const ShaderReplacement& replacement, float distance);
void AddShadowCasterEntry(RenderObjectList& list, uint32_t nodeIndex, int32_t materialSlot,
    const ShaderReplacement& replacement, float distance);

/// Fills a list: the camera matrix, the batching flags, then an entry per item, or per queue node
/// and material slot at its view depth (casters from the queue leave shadows-only nodes out).
/// `noDynamicBatching` is a caster list's mode byte.
void FillReplacementListFromItems(RenderObjectList& list, const RenderObjectItem* items, uint32_t count,
    const ShaderReplacement& replacement, const Matrix4x4f& worldToCamera);
void FillReplacementListFromQueue(RenderObjectList& list, const ShaderReplacement& replacement,
    const Matrix4x4f& worldToCamera);
void FillShadowCasterListFromItems(RenderObjectList& list, const RenderObjectItem* items, uint32_t count,
    const ShaderReplacement& replacement, bool noDynamicBatching, const Matrix4x4f& worldToCamera);
void FillShadowCasterListFromQueue(RenderObjectList& list, const ShaderReplacement& replacement,
    bool noDynamicBatching, const Matrix4x4f& worldToCamera);

/// How many render jobs draw `count` entries when the device allows `deviceJobs`: at most one per
/// 256 entries and one more.
uint32_t CalculateRenderObjectJobCount(uint32_t count, int32_t deviceJobs);
/// Sorts the list in a job and draws it with the device's render jobs from `context` (a device
/// that records jobs on workers may still run them after the return). The caller keeps its
/// reference.
void RenderObjectListJobs(RenderObjectList& list, GlobalShaderState& context);

/// The entry points: a list made, filled, drawn and released. Empty inputs draw nothing.
/// `queueOwner` is the scene data that holds `queue`, when it is a view's.
void RenderReplacementList(const RenderObjectItem* items, uint32_t count, const RenderNodeQueue& queue,
    const ShaderReplacement& replacement, const Matrix4x4f& worldToCamera, GlobalShaderState& context,
    SharedSceneData* queueOwner = nullptr);
void RenderReplacementQueue(const RenderNodeQueue& queue, const ShaderReplacement& replacement,
    const Matrix4x4f& worldToCamera, GlobalShaderState& context, SharedSceneData* queueOwner = nullptr);
void RenderShadowCasterList(const RenderObjectItem* items, uint32_t count, const RenderNodeQueue& queue,
    const ShaderReplacement& replacement, bool noDynamicBatching, const Matrix4x4f& worldToCamera,
    GlobalShaderState& context, SharedSceneData* queueOwner = nullptr);
void RenderShadowCasterQueue(const RenderNodeQueue& queue, const ShaderReplacement& replacement,
    bool noDynamicBatching, const Matrix4x4f& worldToCamera, GlobalShaderState& context,
    SharedSceneData* queueOwner = nullptr);
