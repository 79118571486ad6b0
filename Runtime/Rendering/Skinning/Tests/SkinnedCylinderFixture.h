#pragma once
// Test fixture: a two-bone cylinder for the skinning tests, the fuzz seeds and the skinned scene.
// Rings of vertices run up the y axis from 0 to 2; bone 0 ("Lower") sits at the origin and bone 1
// ("Lower/Upper", its child) at y = 1. Vertices below y = 0.5 follow bone 0 alone, those above 1.5
// bone 1 alone, and the weight passes linearly across the joint between. Stream 0 holds position,
// normal and tangent (40 bytes), stream 1 the uv. One blend shape "Bulge" (one frame, full weight
// 100) pushes the rings around the joint outwards. `SkinCylinderReference` skins the source data
// in double precision, the way the CPU deformation should.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Memory/Hashing/PropertyNameId.h"
#include "Runtime/Player/Geometry/BoneWeights4.h"
#include "Runtime/Rendering/Meshes/Mesh.h"

constexpr uint32_t kSkinnedCylinderRings = 9;
constexpr uint32_t kSkinnedCylinderSegments = 8;
constexpr uint32_t kSkinnedCylinderVertexCount = kSkinnedCylinderRings * kSkinnedCylinderSegments;
constexpr float kSkinnedCylinderRadius = 0.25f;
constexpr float kSkinnedCylinderHeight = 2.0f;
/// The bulge's radial push at full weight on the joint ring, less on its neighbours.
constexpr float kSkinnedCylinderBulge = 0.1f;
constexpr float kSkinnedCylinderBulgeFullWeight = 100.0f;
constexpr const char* kSkinnedCylinderBonePaths[2] = {"Lower", "Lower/Upper"};
constexpr const char* kSkinnedCylinderBoneNames[2] = {"Lower", "Upper"};

/// The cylinder's source arrays, as written into the mesh.
struct SkinnedCylinderData
{
    std::vector<Vector3f> positions;
    std::vector<Vector3f> normals;
    std::vector<Vector4f> tangents;
    std::vector<Vector2f> uvs;
    std::vector<BoneWeights4> weights;
    std::vector<uint16_t> indices;
    /// Bind poses: the inverse of each bone's world matrix at bind time.
    Matrix4x4f bindPoses[2];
    /// "Bulge" at full weight, one delta per vertex (zero away from the joint).
    std::vector<Vector3f> bulgePositions;
    std::vector<Vector3f> bulgeNormals;
};

inline SkinnedCylinderData MakeSkinnedCylinderData()
{
    SkinnedCylinderData data;
    const double kTwoPi = 6.283185307179586;
    for (uint32_t ring = 0; ring < kSkinnedCylinderRings; ++ring)
    {
        const float y = kSkinnedCylinderHeight * float(ring) / float(kSkinnedCylinderRings - 1);
        float upper = (y - 0.5f) / 1.0f;
        upper = upper < 0.0f ? 0.0f : (upper > 1.0f ? 1.0f : upper);
        // Three rings around the joint bulge: the joint ring fully, its neighbours by half.
        const int32_t fromJoint = int32_t(ring) - int32_t(kSkinnedCylinderRings / 2);
        const float bulge = fromJoint == 0 ? 1.0f : (fromJoint == 1 || fromJoint == -1 ? 0.5f : 0.0f);
        for (uint32_t segment = 0; segment < kSkinnedCylinderSegments; ++segment)
        {
            const double angle = kTwoPi * double(segment) / double(kSkinnedCylinderSegments);
            const float c = float(std::cos(angle));
            const float s = float(std::sin(angle));
            data.positions.push_back(Vector3f(kSkinnedCylinderRadius * c, y, kSkinnedCylinderRadius * s));
            data.normals.push_back(Vector3f(c, 0.0f, s));
            data.tangents.push_back(Vector4f(-s, 0.0f, c, segment % 2 == 0 ? 1.0f : -1.0f));
            data.uvs.push_back(Vector2f(float(segment) / float(kSkinnedCylinderSegments), y / kSkinnedCylinderHeight));
            BoneWeights4 weight;
            // The heavier bone first, as the mesh keeps them.
            if (upper > 0.5f)
            {
                weight.boneIndex[0] = 1;
                weight.weight[0] = upper;
                weight.boneIndex[1] = 0;
                weight.weight[1] = 1.0f - upper;
            }
            else
            {
                weight.boneIndex[0] = 0;
                weight.weight[0] = 1.0f - upper;
                weight.boneIndex[1] = 1;
                weight.weight[1] = upper;
            }
            data.weights.push_back(weight);
            data.bulgePositions.push_back(Vector3f(kSkinnedCylinderBulge * bulge * c, 0.0f,
                kSkinnedCylinderBulge * bulge * s));
            data.bulgeNormals.push_back(Vector3f(0.0f, 0.0f, 0.0f));
        }
    }
    for (uint32_t ring = 0; ring + 1 < kSkinnedCylinderRings; ++ring)
        for (uint32_t segment = 0; segment < kSkinnedCylinderSegments; ++segment)
        {
            const uint16_t a = uint16_t(ring * kSkinnedCylinderSegments + segment);
            const uint16_t b = uint16_t(ring * kSkinnedCylinderSegments + (segment + 1) % kSkinnedCylinderSegments);
            const uint16_t c = uint16_t(a + kSkinnedCylinderSegments);
            const uint16_t d = uint16_t(b + kSkinnedCylinderSegments);
            const uint16_t triangles[6] = {a, c, b, b, c, d};
            data.indices.insert(data.indices.end(), triangles, triangles + 6);
        }
    data.bindPoses[0] = Matrix4x4f::identity;
    data.bindPoses[1] = Matrix4x4f::identity;
    data.bindPoses[1].Get(1, 3) = -1.0f;
    return data;
}

/// Fills `mesh` with the cylinder: vertices, one triangle sub-mesh, skin, bind poses, bone name
/// hashes (CRC-32 of the bone paths below the root), "Bulge" and bounds. Returns the source data.
inline SkinnedCylinderData MakeSkinnedCylinderMesh(Mesh& mesh)
{
    SkinnedCylinderData data = MakeSkinnedCylinderData();
    const uint32_t count = kSkinnedCylinderVertexCount;
    // Skin first, so that the channels added next take the skinned stream layout.
    mesh.ResizeVertices(count, 0x01);
    mesh.SetBoneWeights(data.weights.data(), count);
    mesh.ResizeVertices(count, 0x01 | 0x02 | 0x08 | 0x80);
    mesh.SetVertices(data.positions.data(), count);
    mesh.SetNormals(data.normals.data(), count);
    mesh.SetTangents(data.tangents.data(), count);
    mesh.SetUVs(0, data.uvs.data(), count);
    mesh.SetBindposes(data.bindPoses, 2);
    dynamic_array<uint32_t>& hashes = mesh.GetBoneNameHashes();
    hashes.clear();
    for (const char* path : kSkinnedCylinderBonePaths)
        hashes.push_back(Crc32OfText(path));
    mesh.SetIndices16(data.indices.data(), uint32_t(data.indices.size()), 0, 0, true);
    mesh.AddBlendShapeFrame("Bulge", kSkinnedCylinderBulgeFullWeight,
        std::span<const Vector3f>(data.bulgePositions.data(), count),
        std::span<const Vector3f>(data.bulgeNormals.data(), count), std::span<const Vector3f>());
    mesh.RecalculateBounds();
    return data;
}

/// One vertex of the reference skinning.
struct SkinnedCylinderReferenceVertex
{
    double position[3];
    double normal[3];
    double tangent[4];
};

/// Skins the cylinder's source data in double precision: "Bulge" at `bulgeWeight` (in its weight
/// units, applied as weight / 100 clamped to 1, nothing at or below 0.0001) first, then each vertex
/// by the sum of its weighted `skinMatrices` (one per bone, by column) with `bonesPerVertex` of 1, 2
/// or 4 (two bones renormalised, one bone unweighted). Normals and tangents are not renormalised;
/// the tangent's w is kept.
inline std::vector<SkinnedCylinderReferenceVertex> SkinCylinderReference(const SkinnedCylinderData& data,
    const Matrix4x4f* skinMatrices, int32_t bonesPerVertex, float bulgeWeight)
{
    std::vector<SkinnedCylinderReferenceVertex> out(data.positions.size());
    double bulge = bulgeWeight > 0.0001f ? double(bulgeWeight) / double(kSkinnedCylinderBulgeFullWeight) : 0.0;
    if (bulge > 1.0)
        bulge = 1.0;
    for (size_t v = 0; v < data.positions.size(); ++v)
    {
        double p[3] = {data.positions[v].x, data.positions[v].y, data.positions[v].z};
        double n[3] = {data.normals[v].x, data.normals[v].y, data.normals[v].z};
        const double t[3] = {data.tangents[v].x, data.tangents[v].y, data.tangents[v].z};
        if (bulge > 0.0)
        {
            p[0] += double(data.bulgePositions[v].x) * bulge;
            p[1] += double(data.bulgePositions[v].y) * bulge;
            p[2] += double(data.bulgePositions[v].z) * bulge;
            n[0] += double(data.bulgeNormals[v].x) * bulge;
            n[1] += double(data.bulgeNormals[v].y) * bulge;
            n[2] += double(data.bulgeNormals[v].z) * bulge;
        }
        const BoneWeights4& w = data.weights[v];
        double blended[16] = {};
        double weights[4] = {w.weight[0], w.weight[1], w.weight[2], w.weight[3]};
        int32_t used = 4;
        if (bonesPerVertex == 1)
        {
            weights[0] = 1.0;
            used = 1;
        }
        else if (bonesPerVertex == 2)
        {
            const double sum = weights[0] + weights[1];
            weights[0] = sum > 0.0 ? weights[0] / sum : 0.0;
            weights[1] = sum > 0.0 ? weights[1] / sum : 0.0;
            used = 2;
        }
        for (int32_t k = 0; k < used; ++k)
            for (int32_t e = 0; e < 16; ++e)
                blended[e] += weights[k] * double(skinMatrices[w.boneIndex[k]].m_Data[e]);
        SkinnedCylinderReferenceVertex& vertex = out[v];
        for (int32_t row = 0; row < 3; ++row)
        {
            vertex.position[row] =
                blended[row] * p[0] + blended[row + 4] * p[1] + blended[row + 8] * p[2] + blended[row + 12];
            vertex.normal[row] = blended[row] * n[0] + blended[row + 4] * n[1] + blended[row + 8] * n[2];
            vertex.tangent[row] = blended[row] * t[0] + blended[row + 4] * t[1] + blended[row + 8] * t[2];
        }
        vertex.tangent[3] = data.tangents[v].w;
    }
    return out;
}

/// The skin matrices of the cylinder bent by `angleDegrees` about z at the joint, relative to the
/// cylinder's root: bone 0 at rest, bone 1 rotated about (0, 1, 0). out[b] = bone world × bind pose.
inline void MakeSkinnedCylinderBentMatrices(float angleDegrees, Matrix4x4f out[2])
{
    const double radians = double(angleDegrees) * 3.141592653589793 / 180.0;
    const float c = float(std::cos(radians));
    const float s = float(std::sin(radians));
    out[0] = Matrix4x4f::identity;
    // Bone 1's world matrix: translate (0, 1, 0) then rotate about z; times its bind pose
    // (translate (0, -1, 0)).
    Matrix4x4f bent = Matrix4x4f::identity;
    bent.Get(0, 0) = c;
    bent.Get(1, 0) = s;
    bent.Get(0, 1) = -s;
    bent.Get(1, 1) = c;
    // R·(p - j) + j with the joint j = (0, 1, 0).
    bent.Get(0, 3) = s * 1.0f;
    bent.Get(1, 3) = 1.0f - c * 1.0f;
    out[1] = bent;
}
