#include "Runtime/Rendering/Lighting/SkyboxDraw.h"

#include <array>

#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/ShaderState/GlobalShaderState.h"
#include "Runtime/GfxDevice/Interface/ImmediateModeState.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Rendering/Materials/Material.h"

namespace
{
constexpr int32_t kSkyboxFaceCount = 6;
// What Material::SetPass answers when it applied nothing.
constexpr uint32_t kSkyboxPassNotApplied = 0xFFFFFFFFu;

// Each face's outward normal n and the two edges u, v with u x v = n, in pass order: corners
// n - u - v, n + u - v, n + u + v, n - u + v wind counter-clockwise seen from outside, so the
// inside shows with the back-face mode inverted.
struct SkyboxFaceFrame
{
    float n[3];
    float u[3];
    float v[3];
};
constexpr SkyboxFaceFrame kSkyboxFaceFrames[kSkyboxFaceCount] = {
    {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}},
    {{0, 0, -1}, {-1, 0, 0}, {0, 1, 0}},
    {{1, 0, 0}, {0, 0, -1}, {0, 1, 0}},
    {{-1, 0, 0}, {0, 0, 1}, {0, 1, 0}},
    {{0, 1, 0}, {1, 0, 0}, {0, 0, -1}},
    {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}},
};

constexpr std::array<float, kSkyboxVertexCount * 3> MakeSkyboxVertices()
{
    std::array<float, kSkyboxVertexCount * 3> vertices {};
    constexpr float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    for (int32_t face = 0; face < kSkyboxFaceCount; ++face)
    {
        const SkyboxFaceFrame& frame = kSkyboxFaceFrames[face];
        for (int32_t corner = 0; corner < 4; ++corner)
            for (int32_t axis = 0; axis < 3; ++axis)
                vertices[size_t((face * 4 + corner) * 3 + axis)] =
                    frame.n[axis] + corners[corner][0] * frame.u[axis] + corners[corner][1] * frame.v[axis];
    }
    return vertices;
}

constexpr std::array<uint16_t, kSkyboxIndexCount> MakeSkyboxIndices()
{
    std::array<uint16_t, kSkyboxIndexCount> indices {};
    constexpr uint16_t quad[6] = {0, 1, 2, 0, 2, 3};
    for (int32_t face = 0; face < kSkyboxFaceCount; ++face)
        for (int32_t index = 0; index < 6; ++index)
            indices[size_t(face * 6 + index)] = uint16_t(face * 4 + quad[index]);
    return indices;
}

constexpr std::array<float, kSkyboxVertexCount * 3> kSkyboxVertices = MakeSkyboxVertices();
constexpr std::array<uint16_t, kSkyboxIndexCount> kSkyboxIndices = MakeSkyboxIndices();

// The indices [first, first + count) as one triangle batch, with the world matrix the identity.
void DrawSkyboxTriangles(GfxDevice& device, int32_t first, int32_t count)
{
    device.SetWorldMatrix(Matrix4x4f::identity);
    device.ImmediateBegin(kImmediateTriangles, -1);
    for (int32_t index = first; index < first + count; ++index)
    {
        const float* position = &kSkyboxVertices[size_t(kSkyboxIndices[size_t(index)]) * 3];
        device.ImmediateVertex(position[0], position[1], position[2]);
    }
    device.ImmediateEnd();
}
} // namespace

const float* GetSkyboxVertices()
{
    return kSkyboxVertices.data();
}

const uint16_t* GetSkyboxIndices()
{
    return kSkyboxIndices.data();
}

void DrawSkybox(Material& material)
{
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr)
        return;
    const int32_t passCount = material.GetPassCount();
    for (int32_t pass = 0; pass < passCount; ++pass)
    {
        if (material.SetPass(pass, GetGlobalShaderState()) == kSkyboxPassNotApplied)
            continue;
        DrawSkyboxTriangles(*device, 0, kSkyboxIndexCount);
    }
}

void DrawSkyboxFace(Material& material, int32_t pass)
{
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr || pass < 0 || pass >= kSkyboxFaceCount || pass >= material.GetPassCount())
        return;
    if (material.SetPass(pass, GetGlobalShaderState()) == kSkyboxPassNotApplied)
        return;
    DrawSkyboxTriangles(*device, pass * 6, 6);
}
