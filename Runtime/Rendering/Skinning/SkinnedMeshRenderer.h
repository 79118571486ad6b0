#pragma once
// The renderer of a mesh deformed by a skeleton of bone Transforms and by blend-shape weights
// (class 137, renderer type 2). The component keeps the mesh, the bones and root bone, the
// weights, the local bounds `m_AABB` and the per-frame device records; the skinned mesh update
// system keeps one slot per renderer in the scene and refreshes its bounds, the skinning code
// turns it into deformed vertices and a render node, and an Animator above it can supply the bone
// poses when the bone list is empty. Component operations run on the main thread; skinning jobs
// see the renderer only through the skin record prepared for them.
#include <cstddef>
#include <cstdint>

#include "Runtime/Core/Jobs/JobFence.h"
#include "Runtime/Math/Geometry/AABB.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Rendering/Meshes/Mesh.h"
#include "Runtime/Rendering/Renderers/Renderer.h"

class GfxDevice;
class JobBatchDispatcher;
class Matrix4x4f;
class Transform;
struct AnimatorPoseRequest;
struct GeometryJobData;
struct GPUSkinningInfo;
struct MinMaxAABB;
struct SharedVertexBuffer;
struct SkinMeshInfo;
struct SkinPoseBufferHolder;
class SkinnedMeshRenderer;

/// The renderer's slot in the skinned mesh update system; -1 while not registered.
struct SkinnedMeshUpdateSlot
{
    SkinnedMeshRenderer* m_Owner = nullptr;
    int32_t m_Index = -1;
};

/// What a cloth renderer hands its cloth about the root each frame (one "TempJobAlloc" block).
struct SkinnedClothRootData
{
    /// Inverse rotation-translation matrix of the root, by column.
    float m_InverseRootMatrix[16];
    /// The root's world scale with its world rotation divided out, by column.
    float m_WorldScaleMatrix[9];
    /// The root's world rotation (x, y, z, w).
    float m_WorldRotation[4];
    float m_LossyScale[3];
    float m_WorldPosition[3];
};

/// The player-loop entry (after the fixed steps, before the cameras) that skins visible renderers.
constexpr int32_t kPlayerLoopEntrySkinnedMeshSkinning = 92;
/// Skins every visible renderer not driven by cloth, when rendering is on, the thread's device is
/// valid and the update system exists.
void SkinnedMeshRendererSkinningUpdate();

class SkinnedMeshRenderer final : public Renderer
{
    QUELT_DECLARE_OBJECT_CLASS(SkinnedMeshRenderer, Renderer)
    friend class SkinnedMeshUpdateSystem;

public:
    static constexpr uint32_t kRendererType = 2;

    SkinnedMeshRenderer(MemLabelIdentifier label, ObjectCreationMode mode);
    /// Waits on the pose fence, then frees the arrays under their labels.
    ~SkinnedMeshRenderer() override;

    /// The update system, the mesh messages, the field renames, the blend-shape binding and the
    /// player-loop entry; cleanup undoes them in reverse.
    static void InitializeClass();
    static void CleanupClass();

    // Object and component operations.
    void ReleaseBeforeDestroy() override;
    void ApplyLoadedState(int32_t mode) override;
    void Reset() override;
    /// Version 2: the Renderer fields, then quality, offscreen and motion-vector flags, mesh,
    /// bones, weights, root bone, local bounds and the dirty flag.
    QUELT_DECLARE_OBJECT_TRANSFERS
    void Deactivate(int32_t deactivationMode) override;
    void BecameVisible() override;
    void BecameInvisible() override;
    void OnAddedToScene() override;
    void OnRemovedFromScene() override;

    // Script-facing operations.
    /// The mesh, loaded when needed; null for 0.
    Mesh* GetMesh();
    /// Refuses a mesh without CPU vertices with an error; else marks stale, stores and caches it.
    void SetMesh(Mesh* mesh);
    void SetBones(const int32_t* boneIDs, size_t count);
    const dynamic_array<int32_t>& GetBones() const { return m_Bones; }
    /// The root bone, loaded when needed; null for 0.
    Transform* GetRootBone();
    void SetRootBone(Transform* bone);
    int32_t GetRootBoneID() const { return m_RootBone; }
    int32_t GetQuality() const { return m_Quality; }
    void SetQuality(int32_t quality) { m_Quality = quality; }
    bool GetUpdateWhenOffscreen() const { return m_UpdateWhenOffscreen; }
    void SetUpdateWhenOffscreen(bool value);
    bool GetSkinnedMotionVectors() const { return m_SkinnedMotionVectors; }
    void SetSkinnedMotionVectors(bool value);
    /// With update-when-offscreen the current local bounds, else `m_AABB`.
    AABB GetLocalAABB();
    void SetLocalAABB(const AABB& bounds);
    /// 0 for an index at or past the channel count or the array size.
    float GetBlendShapeWeight(uint32_t index) const;
    /// Grows the weights to the channel count when needed; an index outside the channels is an error.
    void SetBlendShapeWeight(uint32_t index, float weight);
    /// 1 + the highest applied channel (weight above the threshold), 0 for none.
    int32_t GetActiveBlendShapeCount() const;
    /// `m_Quality`, or the quality level's bone count when 0.
    int32_t GetEffectiveQuality() const;
    /// The bind-pose count of the cached mesh; 0 without one.
    int32_t GetBoneCount() const;
    /// The loaded root bone, else the batch-root Transform.
    Transform& GetActualRootBone() const;
    /// GetActualRootBone, or null for a renderer without any Transform (not on a GameObject).
    Transform* FindActualRootBone() const;
    void UpdateCachedMesh();
    /// "OnDidModifyMeshDelete": marks the renderer stale and forgets the mesh and its channels.
    void OnMeshDeleted();
    void SetCloth(Object* cloth);
    Object* GetCloth() const { return m_Cloth; }
    const AABB& GetMeshLocalBounds() const;
    static void CollectVisibleClothRenderers(dynamic_array<SkinnedMeshRenderer*>& out);
    static void SkinClothRenderers();

    // Bounds and baking.
    /// The record-less transform-and-bounds refresh (hides Renderer's: the update system calls it).
    void UpdateTransformInfo();
    /// Bounds of the current pose in the root's local space.
    bool CalculateRootSpaceBounds(MinMaxAABB& out);
    /// Bounds of the mesh's per-bone boxes under `bones`; false without enough boxes or with none used.
    bool CalculateBoneBounds(const Matrix4x4f* bones, int32_t count, MinMaxAABB& out);
    /// bones[i] := w × bones[i].
    static void TransformBoneMatrices(const Matrix4x4f& w, Matrix4x4f* bones, int32_t count);
    /// Writes the current deformed shape into `target` (not the renderer's own mesh).
    void BakeMesh(Mesh& target);

    // Skinning and drawing.
    enum : uint32_t
    {
        kSkinPrepareKeepBuffer = 1,
        kSkinPrepareToCpuVertices = 2,
        kSkinPrepareAllowGpu = 8
    };
    SkinMeshInfo* PrepareSkinMeshInfo(uint32_t flags, JobBatchDispatcher* batch);
    SkinMeshInfo* PrepareSkinMeshInfoForDraw(uint32_t flags, JobBatchDispatcher* batch);
    static void SkinRenderers(int32_t mode, SkinnedMeshRenderer* const* renderers, size_t count);
    bool SkinForRenderNode();
    void EnsureSkinnedVertexBuffer(bool gpuSkinning);
    void SubmitSkinning(SkinMeshInfo& info, bool lastGpu, GfxDevice& device, GeometryJobData* records, uint32_t& count);
    uint32_t AddAsRenderNode(RenderNodeQueue& queue, const RenderNodeFlattenContext& context) override;
    void KeepPreviousFrameTransform() override;
    /// A record of the current pose for reading single vertices (the particle shape module): skin
    /// matrices `root` × bone × bind pose, the blend-shape weights, no normal deltas, the geometry
    /// held; no skinning (bonesPerVertex 0) when the skin is short, names a bone past the bind
    /// poses or the bones cannot be posed. Touches no per-frame state of the renderer. Null without
    /// a mesh. Main thread.
    SkinMeshInfo* CreateSkinMeshInfoForSampling(const Matrix4x4f& root);

    // Animator binding and cloth hand-off.
    void BindAnimatorSkeleton();
    void ClearAnimatorBinding();
    Object* GetBoundAnimator();
    const dynamic_array<uint16_t>& GetBoneSkeletonIndices();
    AnimatorPoseRequest* CreateAnimatorPoseJob(Matrix4x4f* out, int32_t boneCount, bool holdGeometry, uint8_t flags);
    bool PrepareClothSkin();
    void SetupClothSkin();
    static void UploadClothResults(SkinnedMeshRenderer* const* renderers, size_t count);

    // State readers.
    int32_t GetMeshID() const { return m_Mesh; }
    Mesh* GetCachedMesh() const { return m_CachedMesh; }
    const AABB& GetAABB() const { return m_AABB; }
    bool IsAABBDirty() const { return m_DirtyAABB; }
    int32_t GetBlendShapeChannelCount() const { return m_BlendShapeChannelCount; }
    const dynamic_array<float>& GetBlendShapeWeights() const { return m_BlendShapeWeights; }
    const SkinnedMeshUpdateSlot& GetUpdateSlot() const { return m_UpdateSlot; }
    SharedVertexBuffer* GetSkinnedVertexBuffer() const { return m_SkinnedVertexBuffer; }
    SharedVertexBuffer* GetPreviousSkinnedVertexBuffer() const { return m_PreviousSkinnedVertexBuffer; }
    GPUSkinningInfo* GetGpuSkinPoseBuffer() const { return m_GpuSkinPoseBuffer; }
    SkinPoseBufferHolder* GetComputeSkinBuffers() const { return m_ComputeSkinBuffers; }

private:
    /// Drops the previous-frame skinned buffer's reference.
    void DropPreviousSkinnedVertexBuffer();
    /// The cloth module finishes and applies its pending results for `m_Cloth`.
    void CompleteClothResults();

    JobFence m_AnimatorPoseFence;
    uint32_t m_PendingBufferWrite = 0;
    int32_t m_Mesh = 0;
    Mesh* m_CachedMesh = nullptr;
    dynamic_array<int32_t> m_Bones{kMemDynamicArray};
    int32_t m_RootBone = 0;
    SkinnedClothRootData* m_ClothSkinData = nullptr;
    SkinMeshInfo* m_ClothSkinInfo = nullptr;
    bool m_ClothSkinDataValid = false;
    dynamic_array<uint16_t> m_BoneSkeletonIndices{kMemDynamicArray};
    uint16_t m_RootSkeletonIndex = 0;
    Object* m_BoundAnimator = nullptr;
    int32_t m_BlendShapeChannelCount = 0;
    dynamic_array<float> m_BlendShapeWeights;
    AABB m_AABB = AABB::zero;
    int32_t m_Quality = 0;
    bool m_UpdateWhenOffscreen = false;
    bool m_SkinnedMotionVectors = true;
    bool m_DirtyAABB = true;
    SharedVertexBuffer* m_SkinnedVertexBuffer = nullptr;
    SharedVertexBuffer* m_PreviousSkinnedVertexBuffer = nullptr;
    dynamic_array<uint8_t> m_CpuVertices{kMemDynamicArray};
    uint32_t m_SkinnedChannelMask = 0;
    bool m_SkinNeedsRefresh = false;
    Object* m_Cloth = nullptr;
    GPUSkinningInfo* m_GpuSkinPoseBuffer = nullptr;
    SkinPoseBufferHolder* m_ComputeSkinBuffers = nullptr;
    MeshUserNode m_MeshUserLink;
    SkinnedMeshUpdateSlot m_UpdateSlot;
    /// The frame whose motion-vector swap of the skinned buffers has happened; one swap per frame.
    int32_t m_LastBufferSwapStamp = -1;
    /// The stream-0-too-wide warning has been given for this renderer.
    bool m_ReportedWideStride = false;
};
