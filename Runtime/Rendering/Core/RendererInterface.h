#pragma once
// What culling and the render loops see of any drawable thing: the renderer data block copied
// into each render node, the type byte, the lightmap and probe settings, the sorting words and the
// virtual operations the flattening uses. It is the second base of every renderer component and
// the whole base of the intermediate renderers.
//
// Flattening: CopyRendererDataToRenderNode, FillRenderNodeLightProbes and the material routines
// run on render jobs (FlattenRendererMaterials) or on the main thread (FlattenRendererMaterialsShared,
// FlattenRendererToRenderNode, AddAsRenderNode). Nodes hold counted references (custom properties,
// material shared states) that the queue's Cleanup drops.
#include <cstdint>

#include "Runtime/GfxDevice/RenderNodes/RenderNode.h"

class MaterialSharedState;
class RenderNodeQueue;
class ShaderParameterSheet;
struct LightProbeContext;
struct PageAllocatorCursor;

/// What a building job hands to AddAsRenderNode: the renderer, the LOD fade, the node's index in
/// the queue's array (already there) and the page cursor material entries and custom data come from.
struct RenderNodeFlattenContext
{
    RendererInterface* m_Renderer = nullptr;
    float m_LODFade = 0.0f;
    uint32_t m_NodeIndex = 0;
    PageAllocatorCursor* m_PageCursor = nullptr;
};

/// The node index AddAsRenderNode returns when the renderer has nothing to draw.
constexpr uint32_t kNoRenderNode = 0xFFFFFFFFu;

class RendererInterface
{
public:
    /// The defaults of the renderer data block; `type` is masked to six bits, shadow casting on.
    explicit RendererInterface(uint32_t type);
    virtual ~RendererInterface() = default;
    RendererInterface(const RendererInterface&) = delete;
    RendererInterface& operator=(const RendererInterface&) = delete;

    /// FlattenRendererToRenderNode; types override it to add custom data and callbacks and
    /// return kNoRenderNode when they have nothing to draw. Main thread.
    virtual uint32_t AddAsRenderNode(RenderNodeQueue& queue, const RenderNodeFlattenContext& context);
    /// Runs this type's preparation callbacks for this renderer alone, with the current camera's
    /// culling parameters and world-to-camera matrix (zero and identity without a camera).
    virtual void InvokeRendererTypeCallbacks();
    virtual void BecameVisible() { m_Data.m_FlagsA |= kRendererVisible; }
    virtual void BecameInvisible() { m_Data.m_FlagsA &= static_cast<uint8_t>(~kRendererVisible); }
    virtual int32_t GetLayer() const = 0;
    virtual int32_t GetMaterialCount() const = 0;
    /// The instance ID in slot `index` (0 for an empty slot).
    virtual int32_t GetMaterialID(int32_t index) const = 0;
    virtual int32_t GetSubMeshForMaterial(int32_t index) const { return index; }
    /// The mesh's instance ID while statically batched; 0 otherwise.
    virtual int32_t GetStaticBatchMeshID() const { return 0; }
    virtual void KeepPreviousFrameTransform() { m_Data.m_PreviousWorldMatrix = m_Data.m_WorldMatrix; }
    virtual int32_t GetSortingEntryCount() const { return 1; }
    virtual uint32_t GetSortingGroupID(int32_t entry) const;
    virtual void SetSortingGroupID(uint32_t id, int32_t entry);
    virtual uint32_t GetSortingGroupOrder(int32_t entry) const;
    virtual void SetSortingGroupOrder(uint32_t order, int32_t entry);
    virtual uint64_t GetSortingData(int32_t entry) const;
    virtual void SetSortingData(uint64_t value, int32_t entry);

    uint32_t GetRendererType() const { return m_Data.GetRendererType(); }
    uint8_t GetTypeByte() const { return m_Data.m_TypeByte; }
    /// 0 off, 1 on, 2 and 3 for the shadow code.
    uint32_t GetShadowCastingMode() const { return m_Data.GetShadowCastingMode(); }
    void SetShadowCastingMode(uint32_t mode);
    bool IsVisibleInScene() const { return (m_Data.m_FlagsA & kRendererVisible) != 0; }

    /// Lightmap 0 (static) or 1 (realtime); none reads as -1.
    int32_t GetLightmapIndex(int32_t which) const;
    /// Stores -1 (none) or a value up to 65535 (65535 itself means none); anything else stores
    /// none and reports "Lightmap index must be less than 65535".
    void SetLightmapIndex(int32_t value, int32_t which);
    const Vector4f& GetLightmapST(int32_t which) const { return m_Data.m_LightmapST[which & 1]; }
    void SetLightmapST(int32_t which, const Vector4f& scaleOffset) { m_Data.m_LightmapST[which & 1] = scaleOffset; }

    /// Takes one reference on `sheet` (may be null) and drops the one held.
    void SetCustomProperties(ShaderParameterSheet* sheet);
    ShaderParameterSheet* GetCustomProperties() const { return m_Data.m_CustomProperties; }

    /// The renderer data block; renderer types write their matrices, bounds and flags here.
    RendererData& GetRendererData() { return m_Data; }
    const RendererData& GetRendererData() const { return m_Data; }
    /// Renderer-update stamp of the last transform change written here.
    int32_t GetTransformStamp() const { return m_TransformStamp; }
    void SetTransformStamp(int32_t stamp) { m_TransformStamp = stamp; }

    /// Writes a new placement: when `stamp` differs from the transform stamp the previous world
    /// matrix first takes the current one (or `matrix` itself when the stamp is -1) and the stamp
    /// becomes `stamp`; then matrix, type and world bounds take the new values.
    void SetTransformInfo(int32_t stamp, const Matrix4x4f& matrix, uint32_t transformType, const AABB& worldBounds);
    /// SetTransformInfo for a new matrix that `writeMatrix(Matrix4x4f&)` writes straight into the
    /// block, with the world bounds made from the local ones: what a moved renderer writes, without
    /// a copy of the matrix or the bounds. Answers the new world bounds.
    template <class WriteMatrix>
    const AABB& PlaceFromMatrix(int32_t stamp, uint32_t transformType, WriteMatrix&& writeMatrix)
    {
        const bool newStamp = stamp != m_TransformStamp;
        const bool firstPlacement = m_TransformStamp == -1;
        if (newStamp && !firstPlacement)
            m_Data.m_PreviousWorldMatrix = m_Data.m_WorldMatrix;
        writeMatrix(m_Data.m_WorldMatrix);
        if (newStamp && firstPlacement)
            m_Data.m_PreviousWorldMatrix = m_Data.m_WorldMatrix;
        m_TransformStamp = stamp;
        m_Data.m_TransformType = transformType;
        TransformAABB(m_Data.m_LocalBounds, m_Data.m_WorldMatrix, m_Data.m_WorldBounds);
        return m_Data.m_WorldBounds;
    }

protected:
    /// Drops the custom-properties reference (renderer destructors).
    void ReleaseCustomProperties();

private:
    int32_t m_TransformStamp = -1;
    RendererData m_Data;
};

/// Copies the renderer data block into `node` (one more reference on the custom properties),
/// clears the node's renderer-specific words, and sets LOD fade, layer, component instance ID
/// and back pointer. Any thread.
void CopyRendererDataToRenderNode(const RendererInterface& renderer, RenderNode& node, float lodFade);
/// A default node constructed in `slot` (which may hold any bytes) followed by
/// CopyRendererDataToRenderNode, writing the data block once. Any thread.
RenderNode& ConstructRenderNodeFromRenderer(void* slot, const RendererInterface& renderer, float lodFade);
/// The same with the renderer's layer given, as its culling node holds it: a renderer
/// component's layer is its GameObject's, a line nothing else in the flatten reads.
RenderNode& ConstructRenderNodeFromRenderer(void* slot, const RendererInterface& renderer, float lodFade, int32_t layer);
/// Probe sampling bounds, reflection-probe indices, proxy-volume index and light-probe sample.
/// Stores the tetrahedron found back into the renderer's hint. Any thread, one renderer per job.
void FillRenderNodeLightProbes(RendererInterface& renderer, const LightProbeContext& context, RenderNode& node);
/// Copy, probes (every renderer), shared materials; custom data, callbacks and draw flags
/// cleared. Returns the context's node index. Main thread.
uint32_t FlattenRendererToRenderNode(RenderNodeQueue& queue, const RenderNodeFlattenContext& context);
/// The materials one building job looked up, so that renderers sharing a material take the
/// object registry's lock once per job instead of once each. It holds no reference of its own:
/// the node entries filled from it do. The references of the entries it answered are counted
/// here and added to the state in one step when its slot is taken by another material, before a
/// failed flatten releases its entries and when it ends: every worker adding one for each node
/// to the same state spent most of a shared material's flattening waiting for that counter's
/// line. Valid for one job's run only, on the job's stack (see FlattenRendererMaterials).
struct RenderNodeMaterialLookups
{
    static constexpr uint32_t kSlots = 4;
    struct Slot
    {
        int32_t m_InstanceID = 0;
        bool m_Used = false;
        bool m_Flattens = false; // false: the material is not in memory or not ready
        int32_t m_CustomRenderQueue = -1;
        MaterialSharedState* m_SharedState = nullptr;
        /// References of entries answered from this slot, not yet added to the state.
        int32_t m_PendingReferences = 0;
    };
    RenderNodeMaterialLookups() = default;
    RenderNodeMaterialLookups(const RenderNodeMaterialLookups&) = delete;
    RenderNodeMaterialLookups& operator=(const RenderNodeMaterialLookups&) = delete;
    ~RenderNodeMaterialLookups() { AddPendingReferences(); }
    /// Adds the counted references to their states.
    void AddPendingReferences();

    Slot m_Slots[kSlots];
};

/// Material entries from `cursor` without loading or building anything. False when a material
/// is not in memory or not ready: then the node holds nothing (the material references taken
/// here and the custom-properties reference CopyRendererDataToRenderNode took are released, the
/// material pointer is null), so the caller may reuse the slot and retry on the main thread. A
/// component renderer (type 0 to 10) must be a Renderer. Any thread.
///
/// With `lookups`, a material the same job looked up before is answered from there without the
/// lock: one more reference on the state an earlier node of the job holds, counted in the
/// lookups until they add it (until then the material's own reference keeps the state). A second
/// lookup could only answer the same while the job runs, as materials and their shared states
/// are created, replaced and destroyed on the main thread, which waits for the building jobs.
bool FlattenRendererMaterials(const RendererInterface& renderer, PageAllocatorCursor& cursor, RenderNode& node,
    RenderNodeMaterialLookups* lookups = nullptr);
/// As FlattenRendererMaterials, loading and building as needed; a material that cannot be had
/// draws with the fallback material. Always true. Main thread.
bool FlattenRendererMaterialsShared(const RendererInterface& renderer, PageAllocatorCursor& cursor, RenderNode& node);
/// FlattenRendererMaterialsShared for a node of one material slot, by the material's instance ID
/// (0: the fallback material).
bool FlattenMaterialShared(int32_t materialInstanceID, PageAllocatorCursor& cursor, RenderNode& node);
