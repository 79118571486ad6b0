#pragma once
// The nine linear-blend skinning kernels: 1, 2 or 4 bones per vertex, times position only, position
// and normal, or position, normal and tangent. Each writes per vertex 16-byte windows (the three
// computed floats and the source's fourth float after them) at the vertex start, the normal offset and
// the tangent offset, and nothing else of the vertex. Every vertex but the last is processed in place;
// the last goes through a scratch, so no access passes the end of either buffer. The caller checks
// the record's strides and offsets (SkinDeform.cpp); a bone index at or past `boneCount` reads bone 0.
// Any thread.
#include <cstdint>

class Matrix4x4f;

struct SkinKernelArgs
{
    const uint8_t* source = nullptr;
    uint8_t* destination = nullptr;
    /// BoneWeights4 (4 bones), BoneWeights2 (2) or int32_t (1) per vertex.
    const void* boneWeights = nullptr;
    const Matrix4x4f* matrices = nullptr;
    int32_t boneCount = 0;
    int32_t vertexCount = 0;
    int32_t inputStride = 0;
    int32_t outputStride = 0;
    int32_t normalOffset = 0;
    int32_t tangentOffset = 0;
};

void SkinPositions1(const SkinKernelArgs& args);
void SkinPositionsNormals1(const SkinKernelArgs& args);
void SkinPositionsNormalsTangents1(const SkinKernelArgs& args);
void SkinPositions2(const SkinKernelArgs& args);
void SkinPositionsNormals2(const SkinKernelArgs& args);
void SkinPositionsNormalsTangents2(const SkinKernelArgs& args);
void SkinPositions4(const SkinKernelArgs& args);
void SkinPositionsNormals4(const SkinKernelArgs& args);
void SkinPositionsNormalsTangents4(const SkinKernelArgs& args);

/// Whether the kernels may use 256-bit registers (on by default where the processor has them; both
/// paths give identical floats). Answers the previous setting. For tests and benchmarks; main thread,
/// while no deformation runs.
bool SetSkinKernelsWideRegisters(bool allowed);

using SkinKernelFunction = void (*)(const SkinKernelArgs& args);
/// The kernel for `bonesPerVertex` (1, 2 or 4) and the channels (normals; tangents only with
/// normals), or null for any other bone count.
SkinKernelFunction SelectSkinKernel(int32_t bonesPerVertex, bool normals, bool tangents);
