#pragma once
// The renderer of a GameObject's static mesh (class 23, renderer type 1), one sub-mesh per
// material slot. The MeshFilter pushes the mesh's instance ID in; the renderer resolves it, joins
// the mesh's users to hear of its changes and takes its local bounds from it. An optional second
// mesh lends extra vertex streams to the draw. Each frame the render-node builder turns visible
// mesh renderers into nodes through the two flatten callbacks (main thread and render jobs), and
// the renderer update system rebuilds the world matrices and bounds of moved ones through
// `UpdateTransforms`. Component operations run on the main thread.
#include <cstddef>
#include <cstdint>

#include "Runtime/Rendering/Meshes/Mesh.h"
#include "Runtime/Rendering/Renderers/Renderer.h"

class RenderBatchBuilder;
struct PageAllocatorCursor;
struct RenderNode;
struct TransformHandle;
class RenderNodeQueue;
struct RenderNodeFlattenContext;

class MeshRenderer : public Renderer
{
    QUELT_DECLARE_OBJECT_CLASS(MeshRenderer, Renderer)

public:
    static constexpr uint32_t kRendererType = 1;

    /// Empty local bounds, no mesh, not in the scene.
    MeshRenderer(MemLabelIdentifier label, ObjectCreationMode mode);
    ~MeshRenderer() override;

    /// The mesh messages' handlers, the flatten callbacks and the transform update of type 1.
    static void InitializeClass();
    static void CleanupClass();

    /// Leaves both meshes' user lists, then Renderer's.
    void ReleaseBeforeDestroy() override;
    /// Renderer's, then UpdateCachedMeshes.
    void ApplyLoadedState(int32_t mode) override;

    /// A renderer without a mesh draws nothing: a view that culls its empty box in does not make
    /// it visible, and it hears neither visibility message.
    void BecameVisible() override;
    void BecameInvisible() override;

    /// The Renderer fields, then "m_AdditionalVertexStreams" ("PPtr<Mesh>", meta flags 1).
    QUELT_DECLARE_OBJECT_TRANSFERS

    // Render-node interface.
    /// One node for this renderer (main thread): the renderer's data, materials, the mesh's draw
    /// data and the mesh node callbacks, batching flags clear; -1 without a mesh.
    uint32_t AddAsRenderNode(RenderNodeQueue& queue, const RenderNodeFlattenContext& context) override;
    /// The mesh's instance ID while statically batched, else 0.
    int32_t GetStaticBatchMeshID() const override;

    // The mesh.
    /// Stores the ID given by the MeshFilter (or another owner), then UpdateCachedMeshes.
    void SetCachedMeshID(int32_t meshInstanceID);
    int32_t GetCachedMeshID() const { return m_CachedMeshID; }
    /// Stores the streams mesh's ID (0 for null), then UpdateCachedMeshes.
    void SetAdditionalVertexStreams(Mesh* mesh);
    int32_t GetAdditionalVertexStreamsID() const { return m_AdditionalVertexStreams; }
    /// The streams mesh, loaded when needed; null for none.
    Mesh* GetAdditionalVertexStreams() const;
    /// Resolves both IDs, follows the meshes' user lists, refreshes the local bounds and schedules
    /// a transform update. Another mesh than before drops the static-batch range.
    void UpdateCachedMeshes();
    /// Local bounds from the cached mesh (empty without one), then a transform update.
    void RefreshLocalAABB();

    /// Set by a tree component while its property block carries SpeedTree wind values.
    bool GetUsesSpeedTreeWind() const { return m_UsesSpeedTreeWind; }
    void SetUsesSpeedTreeWind(bool uses) { m_UsesSpeedTreeWind = uses; }
    /// `mesh` is going: forgets it (whichever of the two it is), empties the local bounds.
    void OnMeshDeleted(const Object* mesh);
    /// The mesh's bounds, or those of the static-batch range of its sub-meshes.
    AABB ComputeLocalAABB(const Mesh& mesh) const;

    Mesh* GetCachedMesh() const { return m_CachedMesh; }
    Mesh* GetCachedAdditionalStreams() const { return m_CachedAdditionalStreams; }
    /// The streams mesh the draw binds: null when there is none or it has fewer vertices than the
    /// mesh (its streams would be read past their end).
    Mesh* GetDrawnAdditionalStreams() const;
    /// Asks for the cache lines of this renderer's own fields that flattening reads besides its
    /// data block: instance ID, GameObject, material list and the two meshes.
    [[gnu::always_inline]] void PrefetchFlattenedFields() const
    {
        __builtin_prefetch(static_cast<const Object*>(this));
        __builtin_prefetch(static_cast<const RendererInterface*>(this));
        __builtin_prefetch(&GetMaterials());
        __builtin_prefetch(&m_CachedMesh);
        __builtin_prefetch(&m_CachedAdditionalStreams);
    }

    // Per-type callbacks.
    /// Flatten the run of type-1 items from the builder's position, uploading pending mesh changes.
    static void FlattenNodesMainThread(RenderBatchBuilder& builder);
    /// The same in a render job: items whose meshes wait for an upload, or whose materials are not
    /// ready, go to the builder's deferred list for the main-thread pass.
    static void FlattenNodesJob(RenderBatchBuilder& builder);
    /// The renderer update system's change callback of type 1: for each changed transform, the
    /// first MeshRenderer of its GameObject takes the world matrix of its placement (the batch
    /// root while statically batched), the bounds |M| e around the moved centre and the transform
    /// type, written into the renderer and the scene's bounds array. `jobData` is the standard
    /// RendererUpdateJobData. Job threads, one batch of transforms per call.
    static void UpdateTransforms(void* jobData, int32_t firstIndex, const TransformHandle* handles,
        const uint64_t* masks, int32_t count);

private:
    static void RegisterMeshRendererTypeCallbacks();
    void ClampStaticBatchRangeToMesh(const Mesh& mesh);
    /// ComputeLocalAABB of the cached mesh; the empty box without one.
    AABB ComputeCachedLocalBounds() const;

    Mesh* m_CachedMesh = nullptr;
    Mesh* m_CachedAdditionalStreams = nullptr;
    MeshUserNode m_MeshUserNode;
    MeshUserNode m_StreamsUserNode;
    int32_t m_CachedMeshID = 0;
    int32_t m_AdditionalVertexStreams = 0;
    bool m_UsesSpeedTreeWind = false;
};

/// Uploads the mesh's pending changes through the calling thread's device, as a mesh renderer does
/// before it flattens. Main thread.
void PrepareMeshForDrawing(Mesh& mesh);
/// The mesh part of a flattened node, as mesh renderers give it: draw data from `cursor` built from
/// the mesh, the mesh's batch ID and the mesh node callbacks. False without a page: the node then
/// keeps no draw data and no draw callback. Main thread.
bool AttachMeshDrawDataToNode(Mesh& mesh, Mesh* additionalStreams, int32_t rendererInstanceID,
    PageAllocatorCursor& cursor, RenderNode& node);
