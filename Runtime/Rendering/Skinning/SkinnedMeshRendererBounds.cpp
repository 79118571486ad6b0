// A skinned renderer's transform information and local bounds, and the bake of its current shape
// into another mesh. The vertices of a skinned renderer are expressed in the root's rigid frame
// (rotation and translation only), so its world matrix leaves the root's scale to the skinning.
#include <cstring>
#include <limits>

#include "Runtime/Math/Geometry/AABB.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Rendering/Meshes/MeshGeometry.h"
#include "Runtime/Rendering/Meshes/VertexData.h"
#include "Runtime/Rendering/Skinning/SkinMeshInfo.h"
#include "Runtime/Rendering/Skinning/SkinnedMeshRenderer.h"
#include "Runtime/Rendering/Skinning/SkinnedMeshUpdateState.h"
#include "Runtime/Rendering/Skinning/SkinnedMeshUpdateSystem.h"

namespace
{
/// Transform type bit of an odd number of negative scales: the one bit a rigid world matrix keeps.
constexpr uint32_t kSkinnedOddNegativeScaleBit = 4;
/// Every bone index of the mesh's weights is below `boneCount`; a mesh without weights passes
/// only when it has bones at all.
bool SkinnedBoneIndicesFit(Mesh& mesh, int32_t boneCount)
{
    if (mesh.GetGeometry().m_Skin.empty())
        return boneCount > 0;
    return mesh.CheckBoneIndices(boneCount);
}

// A box counts as unused when either corner is still at its empty start value in all three axes.
// One finite component is enough to make that corner real: a minimum of (+inf, +inf, 0) with a
// maximum of (1, 1, 1) is used.
bool IsUnusedBoneBox(const MinMaxAABB& box)
{
    constexpr float kInfinity = std::numeric_limits<float>::infinity();
    const bool minimumEmpty = box.m_Min.x == kInfinity && box.m_Min.y == kInfinity && box.m_Min.z == kInfinity;
    const bool maximumEmpty = box.m_Max.x == -kInfinity && box.m_Max.y == -kInfinity && box.m_Max.z == -kInfinity;
    return minimumEmpty || maximumEmpty;
}
} // namespace

// Works in place, and `w` is applied after the bone: with a world-to-local matrix as `w`,
// bone-to-world matrices become bone-to-local ones.
void SkinnedMeshRenderer::TransformBoneMatrices(const Matrix4x4f& w, Matrix4x4f* bones, int32_t count)
{
    for (int32_t i = 0; i < count; ++i)
    {
        // The product is written over its own right-hand operand, so the multiplication reads from
        // a copy; otherwise it could read elements it has already replaced.
        const Matrix4x4f bone = bones[i];
        MultiplyMatrices4x4(w, bone, bones[i]);
    }
}

// Moves each bone's box by that bone's matrix and joins the results, so no vertex is read and the
// bounds land in whatever space `bones` maps into: world for world matrices, the root's frame
// after TransformBoneMatrices. `bones` must hold `count` matrices, and `out` is meaningful only
// when the result is true.
bool SkinnedMeshRenderer::CalculateBoneBounds(const Matrix4x4f* bones, int32_t count, MinMaxAABB& out)
{
    if (m_CachedMesh == nullptr || count < 0)
        return false;
    const dynamic_array<MinMaxAABB>& boxes = m_CachedMesh->GetBoneBounds();
    // Extra boxes are ignored, but too few would be read past their end: 4 boxes for 5 bones fail
    // here with `out` untouched.
    if (boxes.size() < size_t(count))
        return false;
    out.Init();
    bool anyUsed = false;
    for (int32_t i = 0; i < count; ++i)
    {
        const MinMaxAABB& box = boxes[size_t(i)];
        // An empty box holds infinities, which would spoil the union of all the others once
        // transformed.
        if (IsUnusedBoneBox(box))
            continue;
        AABB moved;
        TransformAABB(box.ToAABB(), bones[i], moved);
        out.Encapsulate(moved.GetMin());
        out.Encapsulate(moved.GetMax());
        anyUsed = true;
    }
    // With no box used the accumulation is still (+inf, -inf), whose centre is NaN: the caller
    // falls back to its stored bounds instead.
    return anyUsed;
}

// Takes the bones to world space, then through the root's full world-to-local matrix, scale
// included. The result therefore suits `m_AABB`, which UpdateTransformInfo multiplies by the
// root's local-to-world matrix.
bool SkinnedMeshRenderer::CalculateRootSpaceBounds(MinMaxAABB& out)
{
    Transform* root = FindActualRootBone();
    const int32_t boneCount = GetBoneCount();
    if (root == nullptr || m_CachedMesh == nullptr || boneCount <= 0)
        return false;
    SkinnedUpdateScratch<Matrix4x4f> scratch(static_cast<size_t>(boneCount));
    Matrix4x4f* bones = scratch.Data();
    if (bones == nullptr || !SkinnedMeshUpdateSystem::CalculateBoneWorldMatrices(*this, bones, boneCount))
        return false;
    // The root's scale is divided out here: under a root scaled by 2, a bone 4 world units away
    // lies at 2, and the local-to-world matrix later brings it back to 4.
    TransformBoneMatrices(root->GetWorldToLocalMatrix(), bones, boneCount);
    return SkinnedBoneIndicesFit(*m_CachedMesh, boneCount) && CalculateBoneBounds(bones, boneCount, out);
}

// Settles the world matrix first, because the local bounds must be expressed in the frame that
// matrix describes. Bounds then come from the live pose for update-when-offscreen, or else from
// the stored `m_AABB`, which is recomputed only while dirty.
void SkinnedMeshRenderer::UpdateTransformInfo()
{
    Transform* root = FindActualRootBone();
    if (root == nullptr)
        return;
    Vector3f position;
    Quaternionf rotation;
    root->GetPositionAndRotation(position, rotation);
    const uint32_t transformType = uint32_t(root->ComputeTransformType());

    RendererData& data = GetRendererData();
    // A missing mesh counts as skinned, so `!skinned` guarantees a cached mesh; the dirty branch
    // below dereferences it on that ground.
    const bool skinned = m_CachedMesh == nullptr || !m_CachedMesh->GetGeometry().m_Skin.empty();
    bool scaleInLocal = false;
    if (skinned || m_Cloth != nullptr || transformType == 0)
    {
        data.m_WorldMatrix.SetTR(position, rotation);
        // A type of 6 keeps 4 and a type of 2 becomes 0: the scale itself has left the matrix, but
        // whether it mirrors is still recorded.
        data.m_TransformType = transformType & kSkinnedOddNegativeScaleBit;
        scaleInLocal = transformType != 0;
    }
    else
    {
        data.m_WorldMatrix = root->GetLocalToWorldMatrix();
        data.m_TransformType = transformType;
    }

    // Here the bones stay in world space, so the joined box is the world bounds directly and the
    // local bounds are derived backwards through the rigid frame. Neither `m_AABB` nor its dirty
    // flag changes. The mesh test is needed because `skinned` is also true without a mesh.
    if (m_UpdateWhenOffscreen && skinned && m_CachedMesh != nullptr)
    {
        const int32_t boneCount = GetBoneCount();
        // A negative count converted to size_t would become an enormous request, hence the clamp
        // to 0.
        SkinnedUpdateScratch<Matrix4x4f> scratch(size_t(boneCount > 0 ? boneCount : 0));
        Matrix4x4f* bones = scratch.Data();
        MinMaxAABB box;
        if (boneCount > 0 && bones != nullptr &&
            SkinnedMeshUpdateSystem::CalculateBoneWorldMatrices(*this, bones, boneCount) &&
            SkinnedBoneIndicesFit(*m_CachedMesh, boneCount) && CalculateBoneBounds(bones, boneCount, box))
        {
            data.m_WorldBounds = box.ToAABB();
            InverseTransformAABB(data.m_WorldBounds, position, rotation, data.m_LocalBounds);
            return;
        }
    }

    if (m_DirtyAABB)
    {
        MinMaxAABB box;
        if (!skinned)
        {
            m_AABB = m_CachedMesh->GetBounds();
            m_DirtyAABB = false;
            SkinnedMeshUpdateSystem::SetLocalAABB(*this, m_AABB);
        }
        else if (CalculateRootSpaceBounds(box))
        {
            m_AABB = box.ToAABB();
            m_DirtyAABB = false;
            SkinnedMeshUpdateSystem::SetLocalAABB(*this, m_AABB);
        }
        else
        {
            // The flag stays dirty, so the next refresh tries again instead of keeping the zero
            // box.
            m_AABB = AABB::zero;
        }
    }

    data.m_LocalBounds = m_AABB;
    if (transformType == 0)
    {
        TransformAABBByQuaternion(m_AABB, position, rotation, data.m_WorldBounds);
        return;
    }
    const Matrix4x4f world = root->GetLocalToWorldMatrix();
    TransformAABB(m_AABB, world, data.m_WorldBounds);
    if (scaleInLocal)
    {
        // The skinned vertices carry the root's scale: their bounds are m_AABB in the rigid frame.
        const Matrix4x4f toSkinnedSpace = root->GetWorldToLocalMatrixNoScale() * world;
        // With a root scale of 2 and an `m_AABB` extent of 1, the local extent becomes 2; the
        // rigid world matrix then reaches the same size as the world bounds above.
        TransformAABB(m_AABB, toSkinnedSpace, data.m_LocalBounds);
    }
}

// Prepares a skin record, points its output at the target's stream 0 and deforms there at once,
// then copies the undeformed streams, indices and colour order and sets new bounds.
void SkinnedMeshRenderer::BakeMesh(Mesh& target)
{
    Mesh* source = m_CachedMesh;
    if (source == nullptr || &target == source)
        return;
    // The bake is in the renderer's own frame, whatever its root bone.
    const int32_t savedRootBone = m_RootBone;
    // Stays 0 through the bounds step too, where FindActualRootBone reads it. An early return
    // added before the last line would leave the renderer without its root bone.
    m_RootBone = 0;

    SkinMeshInfo* info = PrepareSkinMeshInfo(kSkinPrepareKeepBuffer, nullptr);
    if (info != nullptr)
    {
        const VertexData& sourceVertices = source->GetVertexData();
        uint32_t streams[kMaxVertexStreams];
        sourceVertices.GetStreamMasks(streams);
        const VertexChannelFormats formats = sourceVertices.GetChannelFormats();
        target.UnshareGeometry();
        // The baked vertices are already deformed; weights left on the target would let them be
        // deformed a second time.
        target.SetBoneWeights(nullptr, 0);
        const uint32_t vertexCount = info->vertexCount > 0 ? uint32_t(info->vertexCount) : 0;
        target.ResizeVertices(vertexCount, m_SkinnedChannelMask, m_SkinnedChannelMask, formats, streams);

        VertexData& targetVertices = target.GetGeometry().m_VertexData;
        const StreamInfo& sourceStream0 = sourceVertices.GetStream(0);
        const StreamInfo& targetStream0 = targetVertices.GetStream(0);
        // The record's stride is the source's stream 0; a target laid out otherwise is not written.
        if (targetVertices.GetDataPtr() != nullptr && targetVertices.GetVertexCount() == vertexCount &&
            targetStream0 == sourceStream0 && int32_t(targetStream0.stride) == info->outputStride)
        {
            info->output = targetVertices.GetDataPtr() + targetStream0.offset;
            DeformSkinnedMesh(*info);
            // Deformation writes stream 0 only. The others are copied as raw bytes, so their
            // layouts must match: a stride of 12 with 100 vertices copies 1200 bytes.
            for (int stream = 1; stream < int(kMaxVertexStreams); ++stream)
            {
                const StreamInfo& from = sourceVertices.GetStream(stream);
                const StreamInfo& to = targetVertices.GetStream(stream);
                if (from.channelMask == 0 || !(from == to) || sourceVertices.GetDataPtr() == nullptr ||
                    sourceVertices.GetVertexCount() < vertexCount)
                    continue;
                std::memcpy(targetVertices.GetDataPtr() + to.offset, sourceVertices.GetDataPtr() + from.offset,
                    size_t(from.stride) * vertexCount);
            }
        }
        ReleaseSkinMeshInfo(info);

        if (&target.GetGeometry() != &source->GetGeometry())
        {
            const SharedMeshGeometry& geometry = source->GetGeometry();
            dynamic_array<uint8_t> indices(geometry.m_IndexBuffer, kMemVertexData);
            dynamic_array<SubMesh> subMeshes(geometry.m_SubMeshes);
            target.SetIndexData(indices, subMeshes);
        }
        // The copied colour bytes are in the source's order; the target records the same one.
        if ((source->GetFlags() & kMeshColorsSwizzled) != 0)
            target.SetColorOrderForDevice(false);
        else
            target.RestoreColorOrder(false);
        target.MarkDataChanged(m_SkinnedChannelMask, false);

        Transform* root = FindActualRootBone();
        const int32_t boneCount = GetBoneCount();
        SkinnedUpdateScratch<Matrix4x4f> scratch(size_t(boneCount > 0 ? boneCount : 0));
        Matrix4x4f* bones = scratch.Data();
        MinMaxAABB box;
        if (root != nullptr && boneCount > 0 && bones != nullptr &&
            SkinnedMeshUpdateSystem::CalculateBoneWorldMatrices(*this, bones, boneCount))
        {
            // Unlike CalculateRootSpaceBounds, this leaves the scale in, because baked vertices
            // carry it: under a root scaled by 2, a bone 4 world units away stays at 4.
            TransformBoneMatrices(root->GetWorldToLocalMatrixNoScale(), bones, boneCount);
            if (SkinnedBoneIndicesFit(*source, boneCount) && CalculateBoneBounds(bones, boneCount, box))
                target.SetBounds(box.ToAABB());
        }
    }
    m_RootBone = savedRootBone;
}
