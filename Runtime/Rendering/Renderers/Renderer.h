#pragma once
// The abstract component every renderer kind derives from. It keeps what all renderers share (the
// enabled flag, shadow, probe and motion-vector settings, lightmap indices and scale-offsets, the
// material list, the static-batch range, the probe anchor and proxy-volume override, the sorting
// layer and order) and the renderer's membership in the renderer registry, and answers culling and
// the render loops through its second base, RendererInterface, whose render data block the nodes
// copy.
//
// Scene membership: a renderer is in the registry while it is enabled, allowed, on a GameObject
// that is active in the hierarchy. While the registry is inside an update batch an add is queued
// (the scene handle stays -1) and the registry asks RefreshSceneMembership again when the batch
// ends. Leaving removes the node first, then sends "OnBecameInvisible" when the renderer was
// visible. A renderer destroyed while still in the registry leaves it in ReleaseBeforeDestroy, so
// no culling node outlives its renderer.
//
// The property block is shared copy-on-write with the render nodes built for other threads; its
// reference count is atomic. Everything else runs on the main thread.
#include <cstdint>

#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Memory/Containers/StringFwd.h"
#include "Runtime/Objects/BaseLevels/Component.h"
#include "Runtime/Objects/BaseLevels/StoredReference.h"
#include "Runtime/Rendering/Core/RendererInterface.h"

class LODGroup;
class Material;
class Matrix4x4f;
class ShaderParameterSheet;
class Transform;
class UnloadMarker;
struct AABB;
struct TransformHandle;

/// The stored type of a material entry.
struct RendererMaterialReferenceNames
{
    static constexpr const char* kTypeString = "PPtr<Material>";
};
using RendererMaterialReference = StoredReference<RendererMaterialReferenceNames>;

/// The sub-mesh range of a renderer inside a combined static-batch mesh; count 0: not batched.
struct StaticBatchInfo
{
    uint16_t firstSubMesh = 0;
    uint16_t subMeshCount = 0;

    static const char* GetTypeString() { return "StaticBatchInfo"; }
    static constexpr bool kTransferHoldsNoReferences = true;
    static constexpr size_t kTransferMinimumBytes = 4;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(firstSubMesh, "firstSubMesh");
        transfer.Transfer(subMeshCount, "subMeshCount");
    }
};

class Renderer : public Component, public RendererInterface
{
    QUELT_DECLARE_OBJECT_CLASS(Renderer, Component)

public:
    /// The hierarchy-change event the renderer system listens to (re-parenting).
    static constexpr uint32_t kHierarchyChangeEvents = 4;
    /// The hide flags of the identity transform's GameObject.
    static constexpr uint32_t kIdentityTransformHideFlags = 125;

    /// The component part with `label` and `mode`, the interface part with `rendererType`, then
    /// the renderer defaults: not in the scene, enabled, allowed, no materials, no property block,
    /// no static batch, sorting key 0x80008000.
    Renderer(uint32_t rendererType, MemLabelIdentifier label, ObjectCreationMode mode);
    /// Releases the property block. Does not touch the scene (ReleaseBeforeDestroy has left it).
    ~Renderer() override;

    // Object and component operations.

    /// Leaves the LOD group that lists the renderer, and the scene when still in it.
    void ReleaseBeforeDestroy() override;
    /// Component::ApplyLoadedState, then RefreshSceneMembership.
    void ApplyLoadedState(int32_t mode) override;
    /// The component check, then ClampStaticBatchCount.
    void CheckConsistency() override;
    /// Exactly one material entry (an existing first one stays), the static-batch count clamped,
    /// a transform update when in the scene.
    void PostReset() override;
    /// The shared renderer fields after the component's: flags, lightmaps, materials, static
    /// batch, probe references and sorting (subclasses append their own).
    QUELT_DECLARE_OBJECT_TRANSFERS
    /// In the scene: the node's will-render-callback bit is recomputed.
    void OnSupportedMessagesChanged(uint32_t mask) override;
    /// In the scene: leaves it; otherwise withdraws a pending add.
    void Deactivate(int32_t deactivationMode) override;
    bool HasEnabledFlag() const override { return true; }
    bool GetEnabled() const override { return m_Enabled != 0; }
    /// Stores the flag, then UpdateSceneMembership.
    void SetEnabled(bool value) override;

    // Renderer operations (the interface's six forward to these).

    /// Sets the visible bit, fires event 0, then sends "OnBecameVisible".
    void BecameVisible() override;
    /// Clears the visible bit, sends "OnBecameInvisible", then fires event 1.
    void BecameInvisible() override;
    /// Subclass hooks, called after joining and after leaving the scene.
    virtual void OnAddedToScene() {}
    virtual void OnRemovedFromScene() {}
    /// The GameObject's layer (0 without one).
    int32_t GetLayer() const override;
    int32_t GetMaterialCount() const override { return int32_t(m_Materials.size()); }
    /// The instance ID at `index`; 0 outside the list.
    virtual int32_t GetMaterial(int32_t index) const;
    int32_t GetMaterialID(int32_t index) const override { return GetMaterial(index); }
    /// firstSubMesh + index, the index clamped into [0, subMeshCount - 1] while batched (negative
    /// indices count as 0 in every case).
    int32_t GetSubMeshForMaterial(int32_t index) const override;
    /// Stores the flag, then UpdateSceneMembership.
    virtual void SetAllowedInScene(bool allowed);
    /// Recomputes the key from the layer value and order and stores it in the interface part.
    virtual void UpdateSortingKey();

    // Scene membership.

    /// Whether enabled, allowed and active in the hierarchy: joins or leaves accordingly.
    void UpdateSceneMembership();
    /// UpdateSceneMembership, UpdateSortingKey, then (in the scene) the node's shadow and
    /// occludee fields. After loading and after the registry's pending adds.
    void RefreshSceneMembership();
    /// Withdraws a pending add from the registry.
    void CancelPendingSceneAdd();
    /// The registry node index; -1 when not in the scene.
    int32_t GetSceneHandle() const { return m_SceneHandle; }
    /// Where the handle is kept, for code that asks for its line before reading it.
    const void* GetSceneHandleLine() const { return &m_SceneHandle; }
    /// The registry rewrites the handle when it moves the node.
    void SetSceneHandle(int32_t handle) { m_SceneHandle = handle; }
    bool IsInScene() const { return m_SceneHandle != -1; }
    bool IsAllowedInScene() const { return m_AllowedInScene != 0; }
    /// In the scene: the node's LOD data is read again from the LOD group.
    void RefreshLODGroupNode();
    /// The LOD group that lists the renderer; set and cleared by the group.
    LODGroup* GetLODGroup() const { return m_LODGroup; }
    void SetLODGroup(LODGroup* group) { m_LODGroup = group; }

    // Materials.

    const dynamic_array<RendererMaterialReference>& GetMaterials() const { return m_Materials; }
    /// Resizes the list (new entries empty), clamps the static-batch count and schedules a
    /// transform update; an unchanged count does nothing.
    void SetMaterialCount(int32_t count);
    /// Stores the reference at `index`; an index outside the list is ignored.
    void SetMaterial(int32_t instanceID, int32_t index);
    /// Replaces the list with a copy of the IDs, then clamps the static-batch count.
    void SetMaterialArray(const int32_t* instanceIDs, int32_t count);
    /// The renderer's own instance of the material at `index`, made on first use (scripts pass
    /// quiet false, the animation system true).
    Material* GetInstantiatedMaterial(int32_t index, bool quiet);
    /// subMeshCount := min(subMeshCount, material count).
    void ClampStaticBatchCount();

    // Property block.

    /// A sheet only this renderer references: its own, a copy of a shared one, or a new one.
    ShaderParameterSheet& GetWritablePropertyBlock();
    /// Nothing when the current sheet's hash equals `block`'s; otherwise a writable sheet gets a
    /// copy of `block`.
    void SetPropertyBlock(const ShaderParameterSheet& block);
    /// Drops the renderer's reference.
    void ClearPropertyBlock();
    void ReleasePropertyBlock() { ClearPropertyBlock(); }
    /// The current sheet, possibly shared; null without one.
    const ShaderParameterSheet* GetPropertyBlock() const;

    // Lightmaps (`which`: 0 static, 1 realtime). The indices are the interface part's
    // (SetLightmapIndex, GetLightmapIndex).

    /// Stores the vector when any component differs (NaN always differs).
    void SetLightmapScaleOffset(const Vector4f& scaleOffset, int32_t which);
    const Vector4f& GetLightmapScaleOffset(int32_t which) const;

    // Sorting.

    /// A valid unique ID sets the layer value and recomputes the key; an unknown one reports an
    /// error and changes nothing. The stored "m_SortingLayerID" is not changed.
    void SetSortingLayerID(int32_t uniqueID);
    int32_t GetSortingLayerID() const;
    core::string GetSortingLayerName() const;
    void SetSortingLayerName(const core::string& name);
    /// A changed order is stored and the key recomputed; an equal one does nothing.
    void SetSortingOrder(int32_t order);
    int16_t GetSortingOrder() const { return m_SortingOrder; }
    /// The layer value (position relative to "Default") the key uses.
    int16_t GetSortingLayer() const { return m_SortingLayer; }
    /// The unique ID as loaded (serialized).
    int32_t GetStoredSortingLayerID() const { return m_SortingLayerID; }
    uint32_t GetSortingKey() const;

    // Shadow, occlusion, motion and probe settings.

    /// The two bits in the interface part and, in the scene, in the node.
    void SetShadowCastingMode(uint32_t mode);
    void SetReceiveShadows(bool value);
    bool GetReceiveShadows() const;
    void SetDynamicOccludee(bool value);
    bool GetDynamicOccludee() const;
    void SetMotionVectorGenerationMode(uint32_t mode);
    uint32_t GetMotionVectorGenerationMode() const;
    void SetLightProbeUsage(uint32_t mode);
    uint32_t GetLightProbeUsage() const;
    void SetReflectionProbeUsage(uint32_t mode);
    uint32_t GetReflectionProbeUsage() const;
    void SetProbeAnchor(int32_t transformInstanceID);
    int32_t GetProbeAnchor() const;
    void SetLightProbeVolumeOverride(int32_t gameObjectInstanceID);
    int32_t GetLightProbeVolumeOverride() const;

    // Static batching and placement.

    /// Stores the range; nothing else.
    void SetStaticBatchInfo(uint16_t firstSubMesh, uint16_t subMeshCount);
    /// Empties the range and schedules a transform update.
    void ClearStaticBatchInfo();
    StaticBatchInfo GetStaticBatchInfo() const;
    bool IsStaticBatched() const { return GetStaticBatchInfo().subMeshCount != 0; }
    void SetStaticBatchRoot(int32_t transformInstanceID) { m_StaticBatchRoot = transformInstanceID; }
    int32_t GetStaticBatchRoot() const { return m_StaticBatchRoot; }
    /// Not batched: the GameObject's Transform. Batched: the loaded batch root, else the identity
    /// transform.
    Transform* GetBatchRootTransform() const;
    /// The hidden "InternalIdentityTransform"; null before class post-initialisation and after
    /// clean-up.
    static Transform* GetInternalIdentityTransform();
    Matrix4x4f GetWorldToLocalMatrix() const;
    Matrix4x4f GetLocalToWorldMatrix() const;

    // Transform data.

    /// In the scene: the renderer's bounds and matrices are refreshed before their next use.
    void ScheduleTransformUpdate();
    /// Brings the cached transform data up to date now.
    void UpdateTransformInfo();
    /// UpdateTransformInfo, then the cached block.
    const RendererData& GetTransformInfo();
    const AABB& GetWorldAABB();
    const AABB& GetLocalAABB();
    /// The probe anchor's position when it resolves, else the centre of the world bounds ((0, 0,
    /// 0) when not finite).
    Vector3f GetLightProbeSamplePosition();

    // Class-wide state.

    static void InitializeClass();
    static void PostInitializeClass();
    static void CleanupClass();
    /// The number of the GameObject's renderers in the scene (0 when none).
    static int32_t GetRendererInstanceCount(int32_t gameObjectInstanceID);
    /// The renderer hierarchy-change system; -1 when not registered.
    static int32_t GetHierarchyChangeSystem();
    /// For each root joining a scene: the scene culling mask of every renderer below it.
    static void RefreshSceneCullingMasks(GameObject* gameObject);
    /// The unload scan of renderer classes: the GameObject (when persistent), the materials, the
    /// static-batch root, the probe anchor and the proxy volume.
    static void MarkRendererReferences(Object& object, bool persistent, UnloadMarker& marker);

protected:
    /// Joins the registry (steps in order: node, callback bit, shadow, occludee, LOD, update
    /// system, instance count and hierarchy interest, hook, scene mask).
    void AddToScene();
    /// Leaves the update system and the registry, sends "OnBecameInvisible" when visible, drops
    /// the instance count, then the hook.
    void RemoveFromScene();

private:
    static void OnLayersChanged(Object* receiver, int32_t messageIndex, MessageData* data);
    static void OnCullSceneChanged(Object* receiver, int32_t messageIndex, MessageData* data);
    static void OnHierarchyChanged(const TransformHandle* handles, int32_t count);
    void UpdateWillRenderCallbackBit();
    void CopyLODDataToNode();

    template<class TransferFunction>
    void TransferFlags(TransferFunction& transfer);
    template<class TransferFunction>
    void TransferLightmaps(TransferFunction& transfer);
    template<class TransferFunction>
    void TransferReferences(TransferFunction& transfer);

    dynamic_array<RendererMaterialReference> m_Materials;
    int32_t m_SceneHandle = -1;
    int32_t m_StaticBatchRoot = 0;
    LODGroup* m_LODGroup = nullptr;
    uint8_t m_Enabled = 1;
    uint8_t m_AllowedInScene = 1;
    int32_t m_SortingLayerID = 0;
    int16_t m_SortingOrder = 0;
    int16_t m_SortingLayer = 0;
};

/// The world bounds of the GameObject's first Renderer, brought up to date; the zero box when it
/// has none or those bounds have no extent at all.
AABB GetRendererWorldBounds(GameObject& gameObject);
