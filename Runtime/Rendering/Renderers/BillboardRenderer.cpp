/*
 * Ties a renderer to one billboard asset and turns the pair into render nodes. The stored asset ID
 * is resolved to a cached pointer, and a listener node linked to the asset reports its changes and
 * its destruction. Either event resets the local bounds and schedules a transform update, which
 * derives scale, yaw, world matrix and world box. Nodes are built later from the cached asset and
 * those derived values, in batches or one at a time through AddAsRenderNode.
 */
#include "Runtime/Rendering/Renderers/BillboardRenderer.h"

#include <cmath>
#include <numbers>

#include "Runtime/GfxDevice/RenderNodes/RenderNode.h"
#include "Runtime/GfxDevice/RenderNodes/RenderNodeQueue.h"
#include "Runtime/Math/Geometry/AABB.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Objects/BaseLevels/ObjectTransferInstantiation.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Objects/Transform/TransformHandle.h"
#include "Runtime/Objects/Transform/TransformHierarchy.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Rendering/Billboards/BillboardDrawing.h"
#include "Runtime/Rendering/Core/RenderBatchBuilder.h"
#include "Runtime/Rendering/Core/RendererUpdateManager.h"
#include "Runtime/Rendering/Materials/Material.h"

QUELT_IMPLEMENT_CATALOGUE_CLASS_WITH_CALLBACKS(BillboardRenderer, 227, &BillboardRenderer::InitializeClass, nullptr,
    &BillboardRenderer::CleanupClass)

namespace
{
struct BillboardAssetReferenceNames
{
    static constexpr const char* kTypeString = "PPtr<BillboardAsset>";
};


/// The renderer's material when it is one in memory (or loaded): what a node needs.
bool HasResolvedMaterial(const BillboardRenderer& renderer)
{
    const int32_t material = renderer.GetMaterial(0);
    return material != 0 && ResolveReferenceOfClass(material, Material::GetClassTypeRecord()) != nullptr;
}

/// The node builders of type 9: renderers without an asset or material get no node; those whose
/// node data or material cannot be had on a job are deferred to the main thread, which may load.
template<bool kMainThread>
void BuildBillboardRenderNodes(RenderBatchBuilder& builder)
{
    PageAllocatorCursor& cursor = *builder.m_PageCursor;
    RenderNodeMaterialLookups lookups;
    for (; builder.HasItem(); ++builder.m_Position)
    {
        const RenderBatchItem& item = builder.GetCurrentItem();
        // Returning instead of continuing leaves m_Position on this item, so an item of another
        // renderer type is not consumed here. The check also makes the downcast below valid.
        if (item.m_Renderer == nullptr || item.m_Renderer->GetRendererType() != kRendererTypeBillboard)
            return;
        const auto& renderer = static_cast<const BillboardRenderer&>(static_cast<const Renderer&>(*item.m_Renderer));
        if ((item.m_Flags & kRenderBatchItemNoNode) != 0 || renderer.GetCachedAsset() == nullptr ||
            renderer.GetMaterial(0) == 0)
            continue;
        if constexpr (kMainThread)
        {
            // Resolving may load the material, so only the main thread does it; the job variant
            // finds out when flattening fails.
            if (!HasResolvedMaterial(renderer))
                continue;
        }
        // Allocated before StartNextNode, so running out of page memory leaves no half-built node
        // behind. A job then defers the item, while the main thread drops it.
        BillboardNodeData* data = AllocateFromPageCursor<BillboardNodeData>(cursor, 1);
        if (data == nullptr)
        {
            if constexpr (!kMainThread)
                builder.AppendNode();
            continue;
        }
        // A masked group index of 0 means no LOD group, and the fade value is then not read.
        const bool inLODGroup = (item.m_LODGroupWord & kRenderBatchLODGroupIndexMask) != 0;
        RenderNode& node = builder.StartNextNode(renderer, inLODGroup ? item.m_LODFadeValue : 0.0f);
        if ((builder.m_Options & kRenderBatchOptionLightProbes) != 0 && builder.m_LightProbes != nullptr)
            FillRenderNodeLightProbes(*item.m_Renderer, *builder.m_LightProbes, node);
        bool flattened;
        if constexpr (kMainThread)
            flattened = FlattenRendererMaterialsShared(renderer, cursor, node);
        else
            flattened = FlattenRendererMaterials(renderer, cursor, node, &lookups);
        if (!flattened)
        {
            if constexpr (!kMainThread)
                builder.AppendNode();
            continue;
        }
        AttachBillboardNodeData(*renderer.GetCachedAsset(), renderer.GetScaleX(), renderer.GetScaleY(),
            renderer.GetRotation(), renderer.GetWindTime(), data, node);
        // Counted only once the node is complete; a node whose materials failed to flatten has
        // already left through the continue above.
        ++builder.m_NodeCount;
    }
}

// Euler y of the world rotation (order ZXY), brought into [0, 2 pi).
float BillboardYaw(const Quaternionf& rotation)
{
    constexpr float kTwoPi = 2.0f * std::numbers::pi_v<float>;
    const float y = QuaternionToEuler(rotation, kOrderZXY).y;
    // Floor rather than truncation makes negative angles wrap upwards: -pi/2 gives floor(-0.25) =
    // -1 and so 3 pi/2, while 7 gives about 0.717.
    return y - std::floor(y / kTwoPi) * kTwoPi;
}
} // namespace

BillboardRenderer::BillboardRenderer(MemLabelIdentifier label, ObjectCreationMode mode)
    : Renderer(kRendererTypeBillboard, label, mode)
{
    // Set before UpdateCachedAsset can link the node, since the asset reaches this renderer
    // through it.
    m_ListenerNode.listener = this;
    SetShadowCastingMode(0);
    SetReceiveShadows(false);
    SetLightProbeUsage(0);
    SetReflectionProbeUsage(0);
    GetRendererData().m_LocalBounds = AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
    ScheduleTransformUpdate();
}

BillboardRenderer::~BillboardRenderer()
{
    // Covers a renderer destroyed without ReleaseBeforeDestroy: the node is a member, so the
    // asset's list must not keep it.
    m_ListenerNode.Unlink();
}

void BillboardRenderer::InitializeClass()
{
    RegisterRenderNodeCallbacks(kRendererTypeBillboard, &BuildBillboardRenderNodes<true>, &BuildBillboardRenderNodes<false>);
    RendererUpdateManager* updates = GetRendererUpdateManager();
    // Class initialisation can run again while the manager still holds the update, so the slot is
    // compared first and the type is not registered twice.
    if (updates != nullptr && updates->GetSlot(kRendererTypeBillboard).m_Change != &UpdateBillboardRendererTransforms)
        RegisterRendererTypeUpdates(*updates, kRendererTypeBillboard, &UpdateBillboardRendererTransforms,
            &BeginStandardRendererUpdate, &BeginStandardSingleRendererUpdate, &EndStandardRendererUpdate);
}

void BillboardRenderer::CleanupClass()
{
}

void BillboardRenderer::ReleaseBeforeDestroy()
{
    // Leaving the list first means no asset callback reaches a renderer that is being torn down.
    // The pointer is cleared directly, as SetBoundsFromAsset would schedule another transform
    // update.
    m_ListenerNode.Unlink();
    m_CachedAsset = nullptr;
    Renderer::ReleaseBeforeDestroy();
}

void BillboardRenderer::ApplyLoadedState(int32_t mode)
{
    Renderer::ApplyLoadedState(mode);
    // Transfer changes only the stored ID, so this is where a loaded reference takes effect.
    UpdateCachedAsset();
}

int32_t BillboardRenderer::GetMaterialCount() const
{
    // Counts a material ID that is set, even if it does not resolve; AddAsRenderNode tests that
    // separately.
    return m_CachedAsset != nullptr && m_CachedAsset->GetMaterial() != 0 ? 1 : 0;
}

int32_t BillboardRenderer::GetMaterial(int32_t) const
{
    return m_CachedAsset != nullptr ? m_CachedAsset->GetMaterial() : 0;
}

uint32_t BillboardRenderer::AddAsRenderNode(RenderNodeQueue& queue, const RenderNodeFlattenContext& context)
{
    // Tested before flattening, so a refused renderer adds nothing to the queue.
    if (m_CachedAsset == nullptr || !HasResolvedMaterial(*this))
        return kNoRenderNode;
    const uint32_t index = FlattenRendererToRenderNode(queue, context);
    PageAllocatorCursor& cursor = context.m_PageCursor != nullptr ? *context.m_PageCursor : queue.GetPageCursor(0);
    AttachBillboardNodeData(*m_CachedAsset, m_ScaleX, m_ScaleY, m_Rotation, m_WindTime,
        AllocateFromPageCursor<BillboardNodeData>(cursor, 1), queue.GetNode(index));
    return index;
}

void BillboardRenderer::SetBillboard(int32_t assetInstanceID)
{
    // After OnAssetDestroyed the ID is still stored, so passing that same ID again does not
    // resolve it anew.
    if (assetInstanceID == m_Billboard)
        return;
    m_Billboard = assetInstanceID;
    UpdateCachedAsset();
}

void BillboardRenderer::SetTransformDerived(float scaleX, float scaleY, float rotation)
{
    m_ScaleX = scaleX;
    m_ScaleY = scaleY;
    m_Rotation = rotation;
}

void BillboardRenderer::SetBoundsFromAsset()
{
    GetRendererData().m_LocalBounds =
        m_CachedAsset != nullptr ? m_CachedAsset->GetBounds() : AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
    // The world box is computed from the local bounds only in the transform update, so new bounds
    // need one even when the transform has not moved.
    ScheduleTransformUpdate();
}

void BillboardRenderer::UpdateCachedAsset()
{
    auto* asset = static_cast<BillboardAsset*>(ResolveReferenceOfClass(m_Billboard, BillboardAsset::GetClassTypeRecord()));
    if (asset == m_CachedAsset)
        return;
    // Stored before SetBoundsFromAsset, which reads it. The node is then unlinked from the old
    // asset before it joins the new one, as it can be in one list at a time.
    m_CachedAsset = asset;
    SetBoundsFromAsset();
    m_ListenerNode.Unlink();
    if (asset != nullptr)
        asset->AddListener(m_ListenerNode);
}

void BillboardRenderer::OnAssetDestroyed()
{
    // Dropped first, so the bounds fall back to the zero box instead of being read from the dying
    // asset. m_Billboard stays, and ApplyLoadedState can resolve it again.
    m_CachedAsset = nullptr;
    SetBoundsFromAsset();
}

void BillboardRenderer::OnAssetChanged()
{
    // Bounds are the only copy taken from the asset; its material is asked for on each call and
    // needs no refresh.
    SetBoundsFromAsset();
}

template<class TransferFunction>
void BillboardRenderer::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // The ID travels in a temporary that carries the type string, so each mode that may change it
    // has to copy it back.
    StoredReference<BillboardAssetReferenceNames> billboard;
    billboard.m_InstanceID = m_Billboard;
    transfer.Transfer(billboard, "m_Billboard");
    if constexpr (TransferFunction::kIsReading)
    {
        // Data without this field leaves the current reference as it was.
        if (WasFieldRead(transfer))
            m_Billboard = billboard.m_InstanceID;
    }
    else if constexpr (TransferFunction::kKind == TransferKind::ReferenceRemap)
    {
        // A remap pass that only collects references must not alter the member.
        if (transfer.IsWriteBack())
            m_Billboard = billboard.m_InstanceID;
    }
}

QUELT_IMPLEMENT_OBJECT_TRANSFERS(BillboardRenderer)

void UpdateBillboardRendererTransforms(void* jobData, int32_t firstIndex, const TransformHandle* handles,
    const uint64_t* masks, int32_t count)
{
    (void)firstIndex;
    (void)masks;
    RendererUpdateJobData& data = *static_cast<RendererUpdateJobData*>(jobData);
    for (int32_t i = 0; i < count; ++i)
    {
        const Transform* changed = handles[i].hierarchy->transformObjects[handles[i].index];
        GameObject* gameObject = changed != nullptr ? changed->GetGameObjectPtr() : nullptr;
        if (gameObject == nullptr)
            continue;
        auto* renderer =
            static_cast<BillboardRenderer*>(FindComponentOfType(*gameObject, *BillboardRenderer::GetClassTypeRecord()));
        if (renderer == nullptr)
            continue;
        const Vector3f scale = changed->GetLossyScale();
        const Vector3f position = changed->GetPosition();
        // Yaw is kept apart from the matrix; the node builders read it back through GetRotation.
        renderer->SetTransformDerived(scale.x, scale.y, BillboardYaw(changed->GetRotation()));

        // The shader turns the billboard: the matrix carries the scale (x for both horizontal
        // axes) and the position only.
        Matrix4x4f world = Matrix4x4f::identity;
        // A lossy scale of (2, 3, 5) gives the diagonal 2, 3, 2; the z scale is not used.
        world.Set(0, 0, scale.x);
        world.Set(1, 1, scale.y);
        world.Set(2, 2, scale.x);
        world.SetPosition(position);
        const AABB& local = renderer->GetRendererData().m_LocalBounds;
        // The absolute scale keeps extents positive when the object is mirrored. With scale (-2,
        // 3), position (10, 0, 0), local centre (0, 1, 0) and extent (0.5, 1, 0.5), the box has
        // centre (10, 3, 0) and extent (1, 3, 1).
        const AABB worldBox(world.MultiplyPoint3(local.m_Center),
            Vector3f(std::fabs(scale.x) * local.m_Extent.x, std::fabs(scale.y) * local.m_Extent.y,
                std::fabs(scale.x) * local.m_Extent.z));
        renderer->SetTransformInfo(data.m_Stamp, world, uint32_t(changed->ComputeTransformType()), worldBox);
        // The shared bounds array is indexed by scene handle, so a renderer with a negative handle
        // has no entry to write.
        if (data.m_Bounds != nullptr && renderer->GetSceneHandle() >= 0)
            data.m_Bounds[renderer->GetSceneHandle()] = worldBox;
    }
}
