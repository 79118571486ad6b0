#pragma once
// Test-side linear-blend skinning in double precision over raw vertex bytes, and the vertex and
// weight buffers the skinning tests build: the independent arithmetic the kernels are checked against.
#include <cstdint>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <utility>
#include <vector>

#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Player/Geometry/BoneWeights4.h"
#include "Runtime/Rendering/Meshes/MeshGeometry.h"

struct SkinReferenceLayout
{
    int32_t stride = 40;
    int32_t normalOffset = 12;
    int32_t tangentOffset = 24;
    bool normals = true;
    bool tangents = true;
};

/// The bones of one vertex: up to four (index, weight) pairs.
struct SkinReferenceInfluence
{
    int32_t bones = 4;
    int32_t index[4] = {};
    float weight[4] = {};
};

inline float SkinReferenceRead(const std::vector<uint8_t>& bytes, size_t at)
{
    float value;
    std::memcpy(&value, bytes.data() + at, sizeof(value));
    return value;
}

inline void SkinReferenceWrite(std::vector<uint8_t>& bytes, size_t at, float value)
{
    std::memcpy(bytes.data() + at, &value, sizeof(value));
}

/// The expected destination after skinning `source` into `initial`: per channel the three computed
/// floats and the source's fourth float after them (inside the vertex); every other byte as it was.
inline std::vector<uint8_t> SkinReferenceDeform(const std::vector<uint8_t>& source, std::vector<uint8_t> initial,
    const SkinReferenceLayout& layout, const std::vector<SkinReferenceInfluence>& influences,
    const std::vector<Matrix4x4f>& matrices)
{
    std::vector<uint8_t> result = std::move(initial);
    for (size_t v = 0; v < influences.size(); ++v)
    {
        double m[16] = {};
        const SkinReferenceInfluence& inf = influences[v];
        for (int k = 0; k < inf.bones; ++k)
        {
            const double w = inf.bones == 1 ? 1.0 : double(inf.weight[k]);
            for (int e = 0; e < 16; ++e)
                m[e] += w * double(matrices[size_t(inf.index[k])].m_Data[e]);
        }
        const size_t base = v * size_t(layout.stride);
        auto transform = [&](size_t at, bool point) {
            const double x = SkinReferenceRead(source, at), y = SkinReferenceRead(source, at + 4),
                         z = SkinReferenceRead(source, at + 8);
            for (int r = 0; r < 3; ++r)
                SkinReferenceWrite(result, at + 4 * size_t(r),
                    float(m[r] * x + m[4 + r] * y + m[8 + r] * z + (point ? m[12 + r] : 0.0)));
            if (at + 16 <= base + size_t(layout.stride))
                std::memcpy(result.data() + at + 12, source.data() + at + 12, 4);
        };
        transform(base, true);
        if (layout.normals)
            transform(base + size_t(layout.normalOffset), false);
        if (layout.normals && layout.tangents)
            transform(base + size_t(layout.tangentOffset), false);
    }
    return result;
}

/// `count` vertices of random floats in [-1, 1] (every byte of each vertex), fixed seed.
inline std::vector<uint8_t> SkinReferenceRandomVertices(int32_t count, int32_t stride, uint32_t seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> value(-1.0f, 1.0f);
    std::vector<uint8_t> bytes(size_t(count) * size_t(stride));
    for (size_t at = 0; at + 4 <= bytes.size(); at += 4)
        SkinReferenceWrite(bytes, at, value(random));
    return bytes;
}

/// `count` random affine bone matrices (rotation-scale entries in [-1.5, 1.5], translations in [-3, 3]).
inline std::vector<Matrix4x4f> SkinReferenceRandomMatrices(int32_t count, uint32_t seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> linear(-1.5f, 1.5f), translation(-3.0f, 3.0f);
    std::vector<Matrix4x4f> matrices(size_t(count), Matrix4x4f::identity);
    for (Matrix4x4f& m : matrices)
    {
        for (int c = 0; c < 3; ++c)
            for (int r = 0; r < 3; ++r)
                m.Set(r, c, linear(random));
        for (int r = 0; r < 3; ++r)
            m.Set(r, 3, translation(random));
    }
    return matrices;
}

/// Random influences of `bones` bones per vertex over `boneCount` bones, weights summing to 1.
inline std::vector<SkinReferenceInfluence> SkinReferenceRandomInfluences(int32_t count, int32_t bones,
    int32_t boneCount, uint32_t seed)
{
    std::mt19937 random(seed);
    std::uniform_int_distribution<int32_t> bone(0, boneCount - 1);
    std::uniform_real_distribution<float> weight(0.05f, 1.0f);
    std::vector<SkinReferenceInfluence> influences(static_cast<size_t>(count));
    for (SkinReferenceInfluence& inf : influences)
    {
        inf.bones = bones;
        float sum = 0.0f;
        for (int k = 0; k < bones; ++k)
        {
            inf.index[k] = bone(random);
            inf.weight[k] = weight(random);
            sum += inf.weight[k];
        }
        for (int k = 0; k < bones; ++k)
            inf.weight[k] /= sum;
    }
    return influences;
}

/// The weight buffer of the layout `bonesPerVertex` selects, as bytes.
inline std::vector<uint8_t> SkinReferencePackWeights(const std::vector<SkinReferenceInfluence>& influences)
{
    std::vector<uint8_t> bytes;
    for (const SkinReferenceInfluence& inf : influences)
    {
        const size_t at = bytes.size();
        if (inf.bones == 4)
        {
            BoneWeights4 record;
            for (int k = 0; k < 4; ++k)
            {
                record.weight[k] = inf.weight[k];
                record.boneIndex[k] = inf.index[k];
            }
            bytes.resize(at + sizeof(record));
            std::memcpy(bytes.data() + at, &record, sizeof(record));
        }
        else if (inf.bones == 2)
        {
            BoneWeights2 record;
            for (int k = 0; k < 2; ++k)
            {
                record.weight[k] = inf.weight[k];
                record.boneIndex[k] = inf.index[k];
            }
            bytes.resize(at + sizeof(record));
            std::memcpy(bytes.data() + at, &record, sizeof(record));
        }
        else
        {
            bytes.resize(at + sizeof(int32_t));
            std::memcpy(bytes.data() + at, &inf.index[0], sizeof(int32_t));
        }
    }
    return bytes;
}

/// Whether the floats of `actual` and `expected` agree within 1e-5 (relative above 1).
inline bool SkinReferenceNear(const std::vector<uint8_t>& actual, const std::vector<uint8_t>& expected, size_t* badAt)
{
    if (actual.size() != expected.size())
        return false;
    for (size_t at = 0; at + 4 <= actual.size(); at += 4)
    {
        const float a = SkinReferenceRead(actual, at), e = SkinReferenceRead(expected, at);
        const float scale = std::max(1.0f, std::abs(e));
        if (!(std::abs(a - e) <= 1e-5f * scale))
        {
            *badAt = at;
            return false;
        }
    }
    return true;
}
