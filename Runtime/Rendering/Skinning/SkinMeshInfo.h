#pragma once
// One self-contained deformation record: everything the CPU skinning and blend-shape code reads and
// writes for one renderer in one frame. Prepared on the main thread; deformed on any thread (a job,
// or a job the graphics device runs while it has the target buffer mapped), touching nothing but
// the record and the memory it points to. One 64-byte aligned block under "TempJobAlloc": this
// header, then the matrix area, then the blend-shape weights.
#include <atomic>
#include <cstdint>

#include "Runtime/Core/Jobs/JobFence.h"  // the fence member

class Matrix4x4f;
struct BlendShapeData;
struct GfxBuffer;
struct SharedMeshGeometry;

/// The widest stream 0 the deformation handles (position, normal and tangent with float channels
/// are 40 bytes); records with wider or narrower strides are not written.
constexpr int32_t kSkinMaxVertexStride = 48;
/// Blend-shape channel and frame weights at or below this are not applied.
constexpr float kBlendShapeWeightEpsilon = 0.0001f;

struct alignas(64) SkinMeshInfo
{
    /// When non-null at job start, replaces `output` (the device stores its mapped address here).
    void* outputOverride;
    /// 1, 2 or 4; any other value skins nothing.
    int32_t bonesPerVertex;
    /// Per vertex: BoneWeights4 (4), BoneWeights2 (2) or one int32_t bone index (1).
    const void* boneWeights;
    /// Bones (= bind poses); 0 = no skinning.
    int32_t boneCount;
    /// Start of the mesh's stream 0.
    const void* sourceVertices;
    /// Destination of the deformed stream 0.
    void* output;
    int32_t inputStride;
    int32_t outputStride;
    int32_t normalOffset;
    int32_t tangentOffset;
    bool hasNormals;
    bool hasTangents;
    int32_t vertexCount;
    /// One matrix per bone, or a single root matrix when boneCount is 0; null when neither.
    Matrix4x4f* skinMatrices;
    /// The renderer's weights of channels 0 .. blendShapeCount - 1 (copied into the block).
    float* blendShapeWeights;
    int32_t blendShapeCount;
    const BlendShapeData* blendShapeData;
    /// The job the deformation waits for first (the Animator's pose job).
    JobFence fence;
    /// DeformSkinnedMeshJob releases the record when done.
    bool releaseAfterDeform;
    /// A record for skinning on the device; the CPU code never runs on it.
    bool gpuSkinning;
    /// The mesh's skin buffer for skinning on the device.
    GfxBuffer* gpuBoneWeights;
    /// A counted reference keeping the source vertices alive while the record lives (or null).
    SharedMeshGeometry* sharedGeometry;
    /// Holders of the record; starts at 1.
    std::atomic<int32_t> referenceCount;
};

/// A zeroed record with room for the matrices (boneCount, or one root matrix when boneCount is 0 and
/// `reserveRootMatrix` is set) and `blendShapeCount` weights; releaseAfterDeform is true and the
/// reference count 1. Null (after an error) for negative counts. Any thread.
SkinMeshInfo* CreateSkinMeshInfo(int32_t boneCount, int32_t blendShapeCount, bool reserveRootMatrix);
/// Drops a holder; the last one waits on `fence`, releases `sharedGeometry` and frees the block.
/// Null is ignored. Any thread.
void ReleaseSkinMeshInfo(SkinMeshInfo* info);
/// Blend shapes, then skinning (or the root matrix, or a copy) from sourceVertices into output.
/// Any thread.
void DeformSkinnedMesh(SkinMeshInfo& info);
/// The job entry every scheduler uses (`info` is a SkinMeshInfo*): takes outputOverride, deforms,
/// releases when releaseAfterDeform is set.
void DeformSkinnedMeshJob(void* info);
/// The blend shapes of the record on four vertices held as four x, four y, four z (positions and
/// normals), for the particle shape module. Tangents are not handled.
void ApplyBlendShapesToVertices(const SkinMeshInfo& info, const int32_t indices[4], float positions[12],
    float normals[12]);
