// Preparing a skinned renderer's deformation record: which path skins it (CPU, the device, or a
// plain copy with blend shapes), its bone or root matrices, its weights and where its vertices go.
// Main thread.
#include <cstring>

#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/Core/Services/AnimatorPoseRequest.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/Caps/GraphicsCaps.h"
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Memory/Text/FormatString.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Player/Settings/PlayerSettings.h"
#include "Runtime/Rendering/Meshes/MeshGeometry.h"
#include "Runtime/Rendering/Meshes/VertexData.h"
#include "Runtime/Rendering/Skinning/SkinMeshInfo.h"
#include "Runtime/Rendering/Skinning/SkinnedMeshRenderer.h"
#include "Runtime/Rendering/Skinning/SkinnedMeshSkinning.h"
#include "Runtime/Rendering/Skinning/SkinnedMeshUpdateSystem.h"

namespace
{
// Whether a channel lies inside stream 0 (the only stream the deformation writes).
bool SkinnedChannelInStreamZero(const VertexData& data, int channel)
{
    const ChannelInfo& info = data.GetChannel(channel);
    return info.dimension != 0 && info.stream == 0;
}

// The cloth's root world scale as the single root matrix of an unskinned cloth record.
void WriteSkinnedRootScaleMatrix(const float scale[9], Matrix4x4f& out)
{
    Matrix3x3f matrix;
    std::memcpy(matrix.m_Data, scale, sizeof(matrix.m_Data));
    out = Matrix4x4f(matrix);
}
} // namespace

bool SkinnedMeshHasSkinnableStride(const Mesh& mesh)
{
    return mesh.GetVertexData().GetStream(0).stride <= kSkinMaxVertexStride;
}

void ReportWideSkinnedStrideOnce(const SkinnedMeshRenderer& renderer, const Mesh& mesh, bool& reported)
{
    if (reported)
        return;
    reported = true;
    const core::string message = FormatString("SkinnedMeshRenderer '%s': vertex stride %d is wider than %d bytes; drawn without skinning",
        renderer.GetName(), int(mesh.GetVertexData().GetStream(0).stride), int(kSkinMaxVertexStride));
    ReportFixedPlace(message.c_str(), kLogModeWarning, "", 0, renderer.GetInstanceID());
}

SkinMeshInfo* SkinnedMeshRenderer::PrepareSkinMeshInfo(uint32_t flags, JobBatchDispatcher* batch)
{
    m_SkinNeedsRefresh = false;
    Mesh* mesh = m_CachedMesh;
    if (mesh == nullptr || mesh->GetSubMeshCount() == 0)
        return nullptr;
    SharedMeshGeometry& geometry = mesh->GetGeometry();
    const VertexData& vertices = geometry.m_VertexData;
    if (vertices.GetDataPtr() == nullptr || vertices.GetVertexCount() == 0)
        return nullptr;
    // A stream wider than the deformation's scratch vertex would be written past its end.
    if (!SkinnedMeshHasSkinnableStride(*mesh))
    {
        ReportWideSkinnedStrideOnce(*this, *mesh, m_ReportedWideStride);
        return nullptr;
    }

    int32_t boneCount = int32_t(geometry.m_BindPoses.size());
    // The cached channel count can trail the mesh; never apply a channel the mesh does not hold.
    int32_t blendShapeCount = GetActiveBlendShapeCount();
    const int32_t meshChannels = int32_t(mesh->GetGeometry().m_Shapes.channels.size());
    if (blendShapeCount > meshChannels)
        blendShapeCount = meshChannels;

    bool skinned = false;
    bool gpuSkinning = false;
    bool copyWeights = false;
    if (boneCount >= 1)
    {
        if (!mesh->CheckBoneIndices(boneCount))
        {
            ReportFixedPlace("Bone weights do not match bones.", kLogModeError, "", 0, GetInstanceID());
            return nullptr;
        }
        if (geometry.m_Skin.empty())
            skinned = false;
        else if (m_Bones.empty() && GetBoneSkeletonIndices().empty())
            skinned = false;
        else
            skinned = true;
    }
    if (skinned)
    {
        if (blendShapeCount >= 1)
            copyWeights = true;
        else
        {
            // The device skins from the pose record only. No device uploads a pose for skinning by
            // compute yet, so where that path is reported the record stays on the CPU.
            const PlayerSettings* settings = GetPlayerSettingsPtr();
            const GpuCapabilities& caps = GetGpuCapabilities();
            gpuSkinning = (flags & kSkinPrepareAllowGpu) != 0 && m_Cloth == nullptr && m_GpuSkinPoseBuffer != nullptr &&
                settings != nullptr && settings->m_GpuSkinning && GetGfxDevice() != nullptr && caps.hasGPUSkinning &&
                !caps.hasComputeSkinning;
        }
    }
    else
    {
        boneCount = 0;
        copyWeights = meshChannels > 0;
    }
    if (!copyWeights)
        blendShapeCount = 0;

    m_SkinnedChannelMask = vertices.GetChannelMask();

    // The cloth's record holds the matrices and weights of the counts it was prepared with: a
    // weight set since, or another mesh, needs more room than it has, so it is not reused then.
    const bool reuseCloth = m_ClothSkinInfo != nullptr && m_ClothSkinDataValid &&
        (boneCount == 0 || m_ClothSkinInfo->boneCount == boneCount) && blendShapeCount <= m_ClothSkinInfo->blendShapeCount;
    SkinMeshInfo* info = reuseCloth
        ? m_ClothSkinInfo
        : CreateSkinMeshInfo(boneCount, blendShapeCount, blendShapeCount == 0 || m_Cloth != nullptr);
    if (info == nullptr)
        return nullptr;
    if (reuseCloth)
    {
        // The cloth's record leaves with this preparation.
        m_ClothSkinInfo = nullptr;
        m_ClothSkinDataValid = false;
        if (info->blendShapeWeights == nullptr)
            blendShapeCount = 0;
    }
    info->boneCount = boneCount;
    info->blendShapeCount = blendShapeCount;
    info->vertexCount = int32_t(vertices.GetVertexCount());
    info->gpuSkinning = gpuSkinning;

    if (skinned)
    {
        info->bonesPerVertex = GetEffectiveQuality();
        info->boneWeights = mesh->GetSkinForBoneCount(info->bonesPerVertex);
        if (m_Bones.empty())
        {
            AnimatorPoseRequest* request = CreateAnimatorPoseJob(info->skinMatrices, boneCount, true, 0);
            if (request == nullptr)
            {
                ReleaseSkinMeshInfo(info);
                return nullptr;
            }
            ScheduleSkinnedAnimatorPoseJob(request, *m_BoundAnimator, m_AnimatorPoseFence, info->fence, batch);
        }
        else if (!reuseCloth)
        {
            const Matrix4x4f rootInverse = GetActualRootBone().GetWorldToLocalMatrixNoScale();
            if (info->skinMatrices == nullptr ||
                !SkinnedMeshUpdateSystem::CalculateSkinMatrices(*this, rootInverse, geometry.m_BindPoses.data(),
                    info->skinMatrices, boneCount))
            {
                ReleaseSkinMeshInfo(info);
                return nullptr;
            }
        }
    }
    else
    {
        if (m_Cloth != nullptr && info->skinMatrices != nullptr)
        {
            if (m_ClothSkinData != nullptr)
                WriteSkinnedRootScaleMatrix(m_ClothSkinData->m_WorldScaleMatrix, info->skinMatrices[0]);
            else
                info->skinMatrices[0] = Matrix4x4f(GetActualRootBone().GetWorldScaleMatrix());
        }
        else
            info->skinMatrices = nullptr;
        info->boneWeights = nullptr;
        info->bonesPerVertex = 0;
    }

    if (copyWeights && blendShapeCount > 0)
    {
        std::memcpy(info->blendShapeWeights, m_BlendShapeWeights.data(), size_t(blendShapeCount) * sizeof(float));
        info->blendShapeData = &geometry.m_Shapes;
    }

    const StreamInfo& stream = vertices.GetStream(0);
    info->sourceVertices = vertices.GetDataPtr() + stream.offset;
    info->inputStride = stream.stride;
    info->outputStride = stream.stride;

    if ((flags & kSkinPrepareKeepBuffer) == 0)
        EnsureSkinnedVertexBuffer(gpuSkinning);

    if (!gpuSkinning)
    {
        info->hasNormals = SkinnedChannelInStreamZero(vertices, kVertexChannelNormal);
        info->normalOffset = info->hasNormals ? vertices.GetChannel(kVertexChannelNormal).offset : 0;
        info->hasTangents = SkinnedChannelInStreamZero(vertices, kVertexChannelTangent);
        info->tangentOffset = info->hasTangents ? vertices.GetChannel(kVertexChannelTangent).offset : 0;
        if ((flags & kSkinPrepareToCpuVertices) != 0)
        {
            // Deforming into a buffer that could not grow would write past its end.
            if (!m_CpuVertices.resize_uninitialized(size_t(stream.stride) * size_t(info->vertexCount)))
            {
                ReleaseSkinMeshInfo(info);
                return nullptr;
            }
            info->output = m_CpuVertices.data();
        }
    }
    return info;
}

SkinMeshInfo* SkinnedMeshRenderer::PrepareSkinMeshInfoForDraw(uint32_t flags, JobBatchDispatcher* batch)
{
    SkinMeshInfo* info = PrepareSkinMeshInfo(flags, batch);
    if (info != nullptr && info->gpuSkinning)
    {
        if (GfxDevice* device = GetGfxDevice())
            info->gpuBoneWeights = m_CachedMesh->GetSkinBuffer(*device, info->bonesPerVertex);
    }
    return info;
}

SkinMeshInfo* SkinnedMeshRenderer::CreateSkinMeshInfoForSampling(const Matrix4x4f& root)
{
    // Leaves the renderer's own refresh state alone: a reader of the pose must not make a renderer
    // that just became visible miss its first skinning.
    Mesh* mesh = m_CachedMesh;
    if (mesh == nullptr)
        return nullptr;
    SharedMeshGeometry& geometry = mesh->GetGeometry();
    const int32_t boneCount = int32_t(geometry.m_BindPoses.size());
    int32_t blendShapeCount = GetActiveBlendShapeCount();
    const int32_t meshChannels = int32_t(mesh->GetGeometry().m_Shapes.channels.size());
    if (blendShapeCount > meshChannels)
        blendShapeCount = meshChannels;
    const uint32_t vertexCount = geometry.m_VertexData.GetVertexCount();
    // A skin shorter than the vertices, or one naming a bone the mesh has no bind pose for, would be
    // read out of bounds by a sampler: such a record carries no skinning, only the blend shapes.
    const bool bonesAvailable = boneCount > 0 && geometry.m_Skin.size() >= vertexCount &&
        (!m_Bones.empty() || !GetBoneSkeletonIndices().empty()) && mesh->CheckBoneIndices(boneCount);

    SkinMeshInfo* info = CreateSkinMeshInfo(boneCount, blendShapeCount, blendShapeCount == 0);
    if (info == nullptr)
        return nullptr;
    info->boneCount = boneCount;
    info->blendShapeCount = blendShapeCount;
    info->vertexCount = int32_t(vertexCount);
    info->gpuSkinning = false;
    // The blend-shape normal deltas stay off (hasNormals false): samplers take the normals as the
    // skin leaves them.
    if (bonesAvailable)
    {
        const int32_t quality = GetEffectiveQuality();
        info->bonesPerVertex = quality == 1 || quality == 2 ? quality : 4;
        info->boneWeights = mesh->GetSkinForBoneCount(info->bonesPerVertex);
        // Bones that cannot be posed skin nothing; the blend shapes still apply.
        if (info->boneWeights == nullptr ||
            !SkinnedMeshUpdateSystem::CalculateSkinMatrices(*this, root, geometry.m_BindPoses.data(), info->skinMatrices,
                boneCount))
        {
            info->bonesPerVertex = 0;
            info->boneWeights = nullptr;
        }
    }
    if (blendShapeCount > 0)
    {
        std::memcpy(info->blendShapeWeights, m_BlendShapeWeights.data(), size_t(blendShapeCount) * sizeof(float));
        info->blendShapeData = &geometry.m_Shapes;
    }
    // The skin and the blend shapes live in the geometry: the record keeps it while it is read.
    info->sharedGeometry = mesh->AcquireSharedGeometry();
    return info;
}
