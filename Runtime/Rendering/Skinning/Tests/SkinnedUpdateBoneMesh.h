#pragma once
// A skinned test and benchmark mesh with many bones, each with a bone box of its own.
#include <cstdint>
#include <vector>

#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Player/Geometry/BoneWeights4.h"
#include "Runtime/Rendering/Meshes/Mesh.h"

/// A mesh of `boneCount` bones: vertex i sits at (0, i, 0) weighted fully to bone i, bind pose i
/// moves it back to the origin, so every bone has a small box of its own.
inline void MakeSkinnedUpdateBoneMesh(Mesh& mesh, int32_t boneCount)
{
    const uint32_t count = static_cast<uint32_t>(boneCount);
    std::vector<BoneWeights4> weights(count);
    std::vector<Vector3f> positions(count);
    std::vector<Matrix4x4f> poses(count, Matrix4x4f::identity);
    for (uint32_t i = 0; i < count; ++i)
    {
        weights[i].weight[0] = 1.0f;
        weights[i].boneIndex[0] = static_cast<int32_t>(i);
        positions[i] = Vector3f(0.0f, float(i), 0.0f);
        poses[i].SetTranslate(Vector3f(0.0f, -float(i), 0.0f));
    }
    mesh.ResizeVertices(count, 0x01);
    mesh.SetBoneWeights(weights.data(), count);
    mesh.SetVertices(positions.data(), count);
    mesh.SetBindposes(poses.data(), count);
    mesh.RecalculateBounds();
}

