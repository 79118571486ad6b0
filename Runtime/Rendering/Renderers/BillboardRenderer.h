#pragma once
// The billboard renderer (class 227, renderer type 9): draws a billboard asset at its GameObject's
// position, turned toward the viewer by the billboard shader. It keeps its asset resolved and
// listens to it, so bounds follow the asset's size; its world matrix carries only the lossy
// scale (x for both horizontal axes) and the position, never the rotation, which reaches the
// shader as a yaw angle in the node data instead. A LOD group may list it as its last level.
// Drawing the nodes is Billboards/BillboardDrawing.h. Main thread, except the transform update
// (the renderer update system's threads, each renderer's own fields).
#include <cstdint>

#include "Runtime/Rendering/Billboards/BillboardAsset.h"
#include "Runtime/Rendering/Renderers/Renderer.h"

class RenderNodeQueue;
struct RenderNodeFlattenContext;
struct TransformHandle;

class BillboardRenderer : public Renderer, public BillboardAssetListener
{
    QUELT_DECLARE_OBJECT_CLASS(BillboardRenderer, Renderer)

public:
    /// No asset, scale (1, 1), rotation 0; shadows, light and reflection probes off; zero bounds.
    BillboardRenderer(MemLabelIdentifier label, ObjectCreationMode mode);
    ~BillboardRenderer() override;

    /// The transform update and node building of type 9.
    static void InitializeClass();
    static void CleanupClass();

    /// Leaves the asset's listeners, then Renderer's.
    void ReleaseBeforeDestroy() override;
    /// Renderer's, then the asset resolved again.
    void ApplyLoadedState(int32_t mode) override;
    /// The Renderer fields, then "m_Billboard" ("PPtr<BillboardAsset>").
    QUELT_DECLARE_OBJECT_TRANSFERS

    /// 1 with an asset whose material is set, else 0: the renderer's own list is not used.
    int32_t GetMaterialCount() const override;
    /// The asset's material whatever the index; 0 without an asset.
    int32_t GetMaterial(int32_t index) const override;
    /// A node carrying BillboardNodeData; kNoRenderNode without an asset or a material that resolves.
    uint32_t AddAsRenderNode(RenderNodeQueue& queue, const RenderNodeFlattenContext& context) override;

    int32_t GetBillboard() const { return m_Billboard; }
    /// A different asset ID is stored and resolved; the same one does nothing.
    void SetBillboard(int32_t assetInstanceID);
    BillboardAsset* GetCachedAsset() const { return m_CachedAsset; }

    float GetScaleX() const { return m_ScaleX; }
    float GetScaleY() const { return m_ScaleY; }
    /// Yaw of the world rotation in [0, 2 pi).
    float GetRotation() const { return m_Rotation; }
    /// The wind clock a tree's wind gives its billboard shader (0 without wind).
    float GetWindTime() const { return m_WindTime; }
    void SetWindTime(float time) { m_WindTime = time; }
    /// The transform-derived values of the last transform update.
    void SetTransformDerived(float scaleX, float scaleY, float rotation);

    /// See BillboardAssetListener: zero bounds and no asset (the reference stays), or new bounds.
    void OnAssetDestroyed() override;
    void OnAssetChanged() override;

private:
    /// m_Billboard resolved (loading it when needed); relinks and recomputes bounds on a change.
    void UpdateCachedAsset();
    void SetBoundsFromAsset();

    int32_t m_Billboard = 0;
    BillboardAssetListenerNode m_ListenerNode;
    BillboardAsset* m_CachedAsset = nullptr;
    float m_ScaleX = 1.0f;
    float m_ScaleY = 1.0f;
    float m_Rotation = 0.0f;
    float m_WindTime = 0.0f;
};

/// The transform update of type 9: scale, yaw, the rotation-free world matrix and bounds.
void UpdateBillboardRendererTransforms(void* jobData, int32_t firstIndex, const TransformHandle* handles,
    const uint64_t* masks, int32_t count);
