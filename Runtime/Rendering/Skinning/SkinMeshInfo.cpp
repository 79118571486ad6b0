// The deformation record's one block: header, matrices, weights; and its counted release.
#include "Runtime/Rendering/Skinning/SkinMeshInfo.h"

#include <new>

#include "Runtime/Core/Jobs/JobFence.h"
#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Rendering/Meshes/MeshGeometry.h"

namespace
{
// Builds, runs and frees the single block that holds a deformation record with its matrices and
// blend-shape weights. CreateSkinMeshInfo hands out one reference; DeformSkinnedMeshJob runs the
// deformation and gives that reference back when releaseAfterDeform is set. ReleaseSkinMeshInfo
// frees the block with the last reference, so a holder that outlasts the job needs a count of its
// own beforehand.
constexpr size_t kSkinMeshInfoAlignment = 64;
constexpr size_t kSkinMeshInfoMatrixBytes = 64;
static_assert(sizeof(Matrix4x4f) == kSkinMeshInfoMatrixBytes);
static_assert(sizeof(SkinMeshInfo) % kSkinMeshInfoAlignment == 0, "the matrix area must start 64-byte aligned");
} // namespace

SkinMeshInfo* CreateSkinMeshInfo(int32_t boneCount, int32_t blendShapeCount, bool reserveRootMatrix)
{
    if (boneCount < 0 || blendShapeCount < 0)
    {
        ReportError("CreateSkinMeshInfo: bone and blend-shape counts must not be negative");
        return nullptr;
    }
    // Three bones and five weights take 3 * 64 + 5 * 4 = 212 bytes after the header.
    const size_t matrixCount = boneCount != 0 ? size_t(boneCount) : (reserveRootMatrix ? 1u : 0u);
    const size_t size = sizeof(SkinMeshInfo) + matrixCount * kSkinMeshInfoMatrixBytes +
        size_t(blendShapeCount) * sizeof(float);
    void* block = AllocateMemoryForLabel(size, kSkinMeshInfoAlignment, kMemTempJobAlloc, __FILE__, __LINE__);
    if (block == nullptr)
        return nullptr;
    // Value-initialised: every header field zero, the fence empty.
    SkinMeshInfo* info = new (block) SkinMeshInfo();
    uint8_t* areas = static_cast<uint8_t*>(block) + sizeof(SkinMeshInfo);
    if (matrixCount != 0)
        info->skinMatrices = reinterpret_cast<Matrix4x4f*>(areas);
    if (blendShapeCount != 0)
        info->blendShapeWeights = reinterpret_cast<float*>(areas + matrixCount * kSkinMeshInfoMatrixBytes);
    info->releaseAfterDeform = true;
    info->referenceCount.store(1, std::memory_order_relaxed);
    return info;
}

void ReleaseSkinMeshInfo(SkinMeshInfo* info)
{
    if (info == nullptr)
        return;
    // fetch_sub returns the count before the subtraction, so 1 marks the last holder.
    if (info->referenceCount.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    // Waits before anything is freed, since a pose job behind the fence may still be writing
    // matrices into this block.
    SyncFenceNoClear(info->fence);
    if (info->sharedGeometry != nullptr)
        info->sharedGeometry->Release();
    info->~SkinMeshInfo();
    FreeMemory(info, kMemTempJobAlloc);
}

void DeformSkinnedMeshJob(void* userData)
{
    SkinMeshInfo* info = static_cast<SkinMeshInfo*>(userData);
    // Read when the job runs, so an address stored after scheduling still counts.
    if (info->outputOverride != nullptr)
        info->output = info->outputOverride;
    DeformSkinnedMesh(*info);
    if (info->releaseAfterDeform)
        ReleaseSkinMeshInfo(info);
}
