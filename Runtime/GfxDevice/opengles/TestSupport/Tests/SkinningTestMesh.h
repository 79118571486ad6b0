#pragma once
// A mesh for GPU skinning tests and benchmarks, made from a seed: packed source vertices
// (position, then normal and tangent when the channel mask has them), the skin stream in the
// layout the skinning run binds (1 bone: a u32 index; 2 or 4: the float weights, then the u32
// indices), bone matrices (rotation, scale, translation), and a CPU model of the blend that the
// skinning shader must match: the first weight always counts, the others only when above 0;
// directions take no translation and the tangent keeps its w.
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "Runtime/Math/Matrix4x4.h"

struct SkinningTestMesh
{
    uint32_t vertexCount = 0;
    uint32_t bonesPerVertex = 1;
    uint32_t channelMask = 1;
    std::vector<float> source;
    std::vector<uint8_t> skin;
    std::vector<Matrix4x4f> bones;

    bool HasNormal() const { return (channelMask & 2u) != 0; }
    bool HasTangent() const { return (channelMask & 0x80u) != 0; }
    uint32_t FloatsPerVertex() const { return 3 + (HasNormal() ? 3 : 0) + (HasTangent() ? 4 : 0); }
    uint32_t SourceStride() const { return FloatsPerVertex() * 4; }
    size_t OutputFloats() const { return size_t(vertexCount) * FloatsPerVertex(); }
    uint32_t SkinStride() const { return bonesPerVertex == 4 ? 32 : bonesPerVertex == 2 ? 16 : 4; }

    static SkinningTestMesh Make(uint32_t vertexCount, uint32_t boneCount, uint32_t bonesPerVertex, uint32_t channelMask,
        uint32_t seed)
    {
        SkinningTestMesh mesh;
        mesh.vertexCount = vertexCount;
        mesh.bonesPerVertex = bonesPerVertex;
        mesh.channelMask = channelMask | 1u;
        std::mt19937 random(seed);
        std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
        for (uint32_t b = 0; b < boneCount; ++b)
        {
            // A rotation from a normalised quaternion, a scale and a translation.
            float q[4] = {unit(random), unit(random), unit(random), unit(random)};
            const float length = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]) + 1e-6f;
            for (float& v : q)
                v /= length;
            const float x = q[0], y = q[1], z = q[2], w = q[3];
            const float s = 1.0f + 0.2f * unit(random);
            Matrix4x4f m(s * (1 - 2 * (y * y + z * z)), s * 2 * (x * y - z * w), s * 2 * (x * z + y * w), 2 * unit(random),
                s * 2 * (x * y + z * w), s * (1 - 2 * (x * x + z * z)), s * 2 * (y * z - x * w), 2 * unit(random),
                s * 2 * (x * z - y * w), s * 2 * (y * z + x * w), s * (1 - 2 * (x * x + y * y)), 2 * unit(random),
                0, 0, 0, 1);
            mesh.bones.push_back(m);
        }
        std::uniform_int_distribution<uint32_t> bone(0, boneCount > 0 ? boneCount - 1 : 0);
        mesh.skin.resize(size_t(vertexCount) * mesh.SkinStride());
        for (uint32_t v = 0; v < vertexCount; ++v)
        {
            for (int i = 0; i < 3; ++i)
                mesh.source.push_back(unit(random));
            if (mesh.HasNormal())
                for (int i = 0; i < 3; ++i)
                    mesh.source.push_back(unit(random));
            if (mesh.HasTangent())
            {
                for (int i = 0; i < 3; ++i)
                    mesh.source.push_back(unit(random));
                mesh.source.push_back(unit(random) < 0 ? -1.0f : 1.0f);
            }
            uint8_t* out = mesh.skin.data() + size_t(v) * mesh.SkinStride();
            if (bonesPerVertex != 2 && bonesPerVertex != 4)
            {
                const uint32_t index = bone(random);
                std::memcpy(out, &index, 4);
                continue;
            }
            float weights[4] = {};
            uint32_t indices[4] = {};
            float sum = 0;
            for (uint32_t i = 0; i < bonesPerVertex; ++i)
            {
                // Some later weights are 0: the shader skips those bones.
                weights[i] = i > 0 && (random() % 4) == 0 ? 0.0f : 0.1f + 0.45f * (unit(random) + 1.0f);
                sum += weights[i];
                indices[i] = bone(random);
            }
            for (uint32_t i = 0; i < bonesPerVertex; ++i)
                weights[i] /= sum;
            std::memcpy(out, weights, 4 * bonesPerVertex);
            std::memcpy(out + 4 * bonesPerVertex, indices, 4 * bonesPerVertex);
        }
        return mesh;
    }

    /// The three rows of vertex v's blended matrix.
    void BlendedRows(uint32_t v, float rows[12]) const
    {
        const uint8_t* in = skin.data() + size_t(v) * SkinStride();
        std::memset(rows, 0, 12 * sizeof(float));
        const uint32_t count = bonesPerVertex == 2 || bonesPerVertex == 4 ? bonesPerVertex : 1;
        for (uint32_t i = 0; i < count; ++i)
        {
            float weight = 1.0f;
            uint32_t index = 0;
            if (count == 1)
                std::memcpy(&index, in, 4);
            else
            {
                std::memcpy(&weight, in + 4 * i, 4);
                std::memcpy(&index, in + 4 * count + 4 * i, 4);
                if (i > 0 && !(weight > 0.0f))
                    continue;
            }
            const float* m = bones[index].m_Data;
            for (int r = 0; r < 3; ++r)
                for (int c = 0; c < 4; ++c)
                    rows[4 * r + c] += weight * m[r + 4 * c];
        }
    }

    std::vector<float> SkinOnCPU() const
    {
        std::vector<float> out(OutputFloats());
        SkinOnCPUInto(out.data());
        return out;
    }

    /// Writes OutputFloats() floats: the skinned vertices, packed like the captured output.
    void SkinOnCPUInto(float* outFloats) const
    {
        float* write = outFloats;
        auto push_back = [&write](float value) { *write++ = value; };
        const uint32_t stride = FloatsPerVertex();
        for (uint32_t v = 0; v < vertexCount; ++v)
        {
            float rows[12];
            BlendedRows(v, rows);
            const float* in = source.data() + size_t(v) * stride;
            for (int r = 0; r < 3; ++r)
                push_back(rows[4 * r] * in[0] + rows[4 * r + 1] * in[1] + rows[4 * r + 2] * in[2] + rows[4 * r + 3]);
            const float* direction = in + 3;
            if (HasNormal())
            {
                for (int r = 0; r < 3; ++r)
                    push_back(rows[4 * r] * direction[0] + rows[4 * r + 1] * direction[1] + rows[4 * r + 2] * direction[2]);
                direction += 3;
            }
            if (HasTangent())
            {
                for (int r = 0; r < 3; ++r)
                    push_back(rows[4 * r] * direction[0] + rows[4 * r + 1] * direction[1] + rows[4 * r + 2] * direction[2]);
                push_back(direction[3]);
            }
        }
    }
};
