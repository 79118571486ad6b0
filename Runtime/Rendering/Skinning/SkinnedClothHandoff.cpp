// What a skinned renderer exchanges with the cloth that simulates its vertices: each frame the
// root data and a skin record for the cloth's input, once after a mesh change the initial shape,
// and after each simulation step the simulated vertices and the cloth's bounds. Main thread.
#include <cstring>
#include <new>

#include "Runtime/Core/Services/ModuleInterfaceBases.h"
#include "Runtime/Core/Services/ModuleInterfaces.h"
#include "Runtime/GfxDevice/Geometry/GfxBuffer.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/Math/Geometry/AABB.h"
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Rendering/Meshes/MeshDrawData.h"
#include "Runtime/Rendering/Meshes/MeshGeometry.h"
#include "Runtime/Rendering/Skinning/SkinMeshInfo.h"
#include "Runtime/Rendering/Skinning/SkinnedMeshRenderer.h"
#include "Runtime/Rendering/Skinning/SkinnedMeshSkinning.h"
#include "Runtime/Rendering/Skinning/SkinnedMeshUpdateSystem.h"

// Fills the cloth's per-frame input: a skin record with matrices relative to the root bone, and
// the root's own placement. True means that the preparation ran; whether the data can be used is
// told by m_ClothSkinDataValid, which stays false when no record could be created.
bool SkinnedMeshRenderer::PrepareClothSkin()
{
    if (m_Cloth == nullptr || m_CachedMesh == nullptr)
        return false;
    ClothModuleInterface& cloth = GetClothModuleInterface();
    cloth.BeginSkinPreparation(*m_Cloth, *this);
    SharedMeshGeometry& geometry = m_CachedMesh->GetGeometry();
    const int32_t boneCount = int32_t(geometry.m_BindPoses.size());
    int32_t blendShapeCount = GetActiveBlendShapeCount();
    const int32_t meshChannels = int32_t(m_CachedMesh->GetGeometry().m_Shapes.channels.size());
    // Active shapes can outnumber the mesh's channels: 5 active with 3 channels gives a record for
    // 3.
    if (blendShapeCount > meshChannels)
        blendShapeCount = meshChannels;

    // A record the cloth-mode skinning did not consume (the renderer was not skinned) goes now.
    ReleaseSkinMeshInfo(m_ClothSkinInfo);
    m_ClothSkinInfo = CreateSkinMeshInfo(boneCount, blendShapeCount, blendShapeCount == 0);
    // Cleared until the root data below is complete, so the flag does not vouch for a half-written
    // set.
    m_ClothSkinDataValid = false;
    // The counts the record has room for, which its reuse checks.
    if (m_ClothSkinInfo != nullptr)
    {
        m_ClothSkinInfo->boneCount = boneCount;
        m_ClothSkinInfo->blendShapeCount = blendShapeCount;
    }
    if (m_ClothSkinData == nullptr)
    {
        void* memory = AllocateMemoryForLabel(sizeof(SkinnedClothRootData), alignof(SkinnedClothRootData), kMemTempJobAlloc,
            __FILE__, __LINE__);
        m_ClothSkinData = new (memory) SkinnedClothRootData();
    }
    Transform& root = GetActualRootBone();
    // The scale is left out of this inverse, so the root's scale stays in the skin matrices; the
    // cloth gets the scale separately below.
    const Matrix4x4f rootInverse = root.GetWorldToLocalMatrixNoScale();
    std::memcpy(m_ClothSkinData->m_InverseRootMatrix, rootInverse.GetPtr(), sizeof(m_ClothSkinData->m_InverseRootMatrix));

    // Without a record, bind poses, bone weights or a source of bones (the own list or the
    // skeleton indices) there is nothing to compute, and the matrices stay as the record was
    // created.
    if (m_ClothSkinInfo != nullptr && boneCount > 0 && !geometry.m_Skin.empty() &&
        (!m_Bones.empty() || !GetBoneSkeletonIndices().empty()))
        SkinnedMeshUpdateSystem::CalculateSkinMatrices(*this, rootInverse, geometry.m_BindPoses.data(),
            m_ClothSkinInfo->skinMatrices, boneCount);

    const Vector3f position = root.GetPosition();
    const Quaternionf rotation = root.GetRotation();
    const Vector3f scale = root.GetLossyScale();
    const Matrix3x3f scaleMatrix = root.GetWorldScaleMatrix();
    m_ClothSkinData->m_WorldPosition[0] = position.x;
    m_ClothSkinData->m_WorldPosition[1] = position.y;
    m_ClothSkinData->m_WorldPosition[2] = position.z;
    m_ClothSkinData->m_WorldRotation[0] = rotation.x;
    m_ClothSkinData->m_WorldRotation[1] = rotation.y;
    m_ClothSkinData->m_WorldRotation[2] = rotation.z;
    m_ClothSkinData->m_WorldRotation[3] = rotation.w;
    m_ClothSkinData->m_LossyScale[0] = scale.x;
    m_ClothSkinData->m_LossyScale[1] = scale.y;
    m_ClothSkinData->m_LossyScale[2] = scale.z;
    std::memcpy(m_ClothSkinData->m_WorldScaleMatrix, scaleMatrix.m_Data, sizeof(m_ClothSkinData->m_WorldScaleMatrix));
    m_ClothSkinDataValid = m_ClothSkinInfo != nullptr;
    cloth.EndSkinPreparation(*m_Cloth);
    return true;
}

void SkinnedMeshRenderer::SetupClothSkin()
{
    if (m_Cloth == nullptr)
        return;
    // The set-up deforms the new mesh from scratch, never a record prepared for the old one.
    ReleaseSkinMeshInfo(m_ClothSkinInfo);
    // Cleared because the next PrepareClothSkin releases whatever this pointer holds.
    m_ClothSkinInfo = nullptr;
    m_ClothSkinDataValid = false;
    SkinMeshInfo* info = PrepareSkinMeshInfo(kSkinPrepareKeepBuffer | kSkinPrepareToCpuVertices, nullptr);
    if (info == nullptr)
        return;
    GetClothModuleInterface().BeginSkinPreparation(*m_Cloth, *this);
    DeformSkinnedMesh(*info);
    // The vertices must be deformed before they are handed over, and the record is released only
    // after both steps have used it.
    HandSkinnedVerticesToCloth(*m_Cloth, *info, true);
    ReleaseSkinMeshInfo(info);
}

// Copies the vertices the cloth simulated into each renderer's vertex buffer and takes over the
// cloth's bounds. A renderer without CPU vertices, mesh or buffer is skipped and the loop goes on
// with the next.
void SkinnedMeshRenderer::UploadClothResults(SkinnedMeshRenderer* const* renderers, size_t count)
{
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr || renderers == nullptr)
        return;
    for (size_t i = 0; i < count; ++i)
    {
        SkinnedMeshRenderer* renderer = renderers[i];
        if (renderer == nullptr || renderer->m_CpuVertices.empty() || renderer->m_CachedMesh == nullptr)
            continue;
        renderer->EnsureSkinnedVertexBuffer(false);
        SharedVertexBuffer* shared = renderer->m_SkinnedVertexBuffer;
        if (shared == nullptr || shared->m_Buffer == nullptr)
            continue;
        // A node still drawing from the buffer keeps it; the results go into a new one.
        if (shared->m_RefCount.load(std::memory_order_acquire) > 1)
        {
            // Copied before the release below, which may free the old buffer together with its
            // description.
            GfxBufferDesc desc = shared->m_Buffer->m_Desc;
            // The copied description still carries the old buffer's ID, so a target with one of
            // these bits gets a fresh one.
            if ((desc.m_Target & 0x7Cu) != 0)
                desc.m_Flags = device->CreateComputeBufferID();
            GfxBuffer* buffer = device->CreateBuffer(desc, nullptr, 0);
            // Gives up only this renderer's reference; the other holders keep the old buffer
            // alive.
            shared->Release();
            renderer->m_SkinnedVertexBuffer = buffer != nullptr ? SharedVertexBuffer::Create(kMemGeometry, buffer) : nullptr;
            shared = renderer->m_SkinnedVertexBuffer;
            if (shared == nullptr)
                continue;
        }
        // The smaller size wins, so neither side is overrun: 4800 bytes of vertices and a
        // 4096-byte buffer copy 4096.
        const size_t bytes = renderer->m_CpuVertices.size() < shared->m_Buffer->m_Desc.m_Size
            ? renderer->m_CpuVertices.size()
            : size_t(shared->m_Buffer->m_Desc.m_Size);
        if (void* target = device->BeginBufferWrite(shared->m_Buffer, 0, bytes))
        {
            std::memcpy(target, renderer->m_CpuVertices.data(), bytes);
            device->EndBufferWrite(shared->m_Buffer, bytes);
        }

        float centerExtent[6];
        if (renderer->m_Cloth != nullptr && GetClothModuleInterface().GetWorldBounds(*renderer->m_Cloth, centerExtent))
        {
            // The six floats are the centre first, then the extent.
            const AABB world(Vector3f(centerExtent[0], centerExtent[1], centerExtent[2]),
                Vector3f(centerExtent[3], centerExtent[4], centerExtent[5]));
            AABB local;
            // The cloth reports world space while m_AABB is relative to the root bone, so the box
            // goes through the root's full inverse, scale included.
            TransformAABB(world, renderer->GetActualRootBone().GetWorldToLocalMatrix(), local);
            renderer->m_AABB = local;
            // RebuildRecord refuses to run while this flag is set; the box just stored is current,
            // so it can be cleared.
            renderer->m_DirtyAABB = false;
            // A hierarchy record holds a copy of m_AABB, so the update system is given the new box
            // as well.
            SkinnedMeshUpdateSystem::SetLocalAABB(*renderer, local);
            renderer->ScheduleTransformUpdate();
        }
    }
}
