/*
 * Packs the two probes of an object into eight built-in vectors and two cubemap slots, and sends
 * them only when they change. One packing function serves both routes: directly into the device's
 * block at Init, and through the batcher for later updates. The state keeps a byte copy of the
 * last data sent, plus a flag that lets runs of objects without probes skip the comparison. Init
 * must come before the updates, which use the stored batcher.
 */
#include "Runtime/Rendering/Lighting/PerObject/ReflectionProbeState.h"

#include <cstring>

#include "Runtime/GfxDevice/ShaderState/BuiltinShaderParamValues.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Rendering/Lighting/PerObject/BuiltinTextureBinding.h"
#include "Runtime/Rendering/Lighting/PerObject/PerObjectLightingBuiltins.h"
#include "Runtime/Rendering/RenderLoops/RenderBatcher.h"
#include "Runtime/Rendering/Textures/Texture.h"

namespace
{
/// One cube's four vectors, in the order they are queued, with their built-in indices.
struct ReflectionCubeVectors
{
    int32_t index[4];
    Vector4f value[4];
};

// The queue order is HDR, minimum, maximum, position, while the block holds the maximum before the
// minimum. The indices are therefore 97, 99, 98, 100 for cube 0 and 101, 103, 102, 104 for cube 1.
// A box with centre 1 and extent 2 on an axis runs from -1 to 3.
ReflectionCubeVectors MakeReflectionCubeVectors(const ReflectionProbeBlendData& data, int32_t cube)
{
    const ReflectionProbeSlot& slot = data.slots[cube];
    const Vector3f min = slot.box.m_Center - slot.box.m_Extent;
    const Vector3f max = slot.box.m_Center + slot.box.m_Extent;
    // Cube 0's box minimum carries the blend factor; cube 1 takes what is left of it in the shader.
    const float minW = cube == 0 ? data.blendFactor : 1.0f;
    const int32_t first = cube == 0 ? kBuiltinVecSpecCube0HDR : kBuiltinVecSpecCube1HDR;
    ReflectionCubeVectors out;
    out.index[0] = first + kSpecCubeHDROffset;
    out.value[0] = slot.decode;
    out.index[1] = first + kSpecCubeBoxMinOffset;
    out.value[1] = Vector4f(min.x, min.y, min.z, minW);
    out.index[2] = first + kSpecCubeBoxMaxOffset;
    out.value[2] = Vector4f(max.x, max.y, max.z, 1.0f);
    out.index[3] = first + kSpecCubeProbePositionOffset;
    out.value[3] = Vector4f(slot.position.x, slot.position.y, slot.position.z, slot.boxProjection);
    return out;
}
} // namespace

void WriteReflectionProbeBuiltins(BuiltinShaderParamValues& builtins, const ReflectionProbeBlendData& data)
{
    for (int32_t cube = 0; cube < 2; ++cube)
    {
        const ReflectionCubeVectors vectors = MakeReflectionCubeVectors(data, cube);
        for (int i = 0; i < 4; ++i)
            builtins.GetWritableVectorParam(vectors.index[i]) = vectors.value[i];
    }
}

void ApplyReflectionProbeBlendData(RenderBatcher& batcher, const ReflectionProbeBlendData& data)
{
    for (int32_t cube = 0; cube < 2; ++cube)
    {
        const ReflectionCubeVectors vectors = MakeReflectionCubeVectors(data, cube);
        for (int i = 0; i < 4; ++i)
            batcher.WriteBuiltinVector(vectors.index[i], vectors.value[i]);
    }
    BindBuiltinTextureForDraws(batcher, kBuiltinTexSpecCube0, TextureID(data.slots[0].textureID), kTexDimCube);
    BindBuiltinTextureForDraws(batcher, kBuiltinTexSpecCube1, TextureID(data.slots[1].textureID), kTexDimCube);
}

void ReflectionProbeState::Init(RenderBatcher& batcher)
{
    m_Batcher = &batcher;
    // The cleared data becomes the baseline of the next comparison, so it must be the same data
    // that is written to the device below.
    ClearReflectionProbeBlendData(m_Last);
    m_LastCleared = true;
    BuiltinShaderParamValues* builtins = batcher.GetBuiltinParams();
    if (builtins == nullptr)
        return;
    WriteReflectionProbeBuiltins(*builtins, m_Last);
    BindBuiltinTextureChecked(*builtins, kBuiltinTexSpecCube0, 0, kTexDimCube);
    BindBuiltinTextureChecked(*builtins, kBuiltinTexSpecCube1, 0, kTexDimCube);
}

bool ReflectionProbeState::Update(const ReflectionProbeBlendData& data)
{
    if (std::memcmp(&data, &m_Last, sizeof(ReflectionProbeBlendData)) == 0)
        return false;
    // Copies raw bytes, padding included, because the next call compares raw bytes; a member-wise
    // copy need not carry padding over.
    std::memcpy(&m_Last, &data, sizeof(ReflectionProbeBlendData));
    // Reset before sending, and set again only by UpdateCleared.
    m_LastCleared = false;
    ApplyReflectionProbeBlendData(*m_Batcher, data);
    return true;
}

bool ReflectionProbeState::UpdateCleared()
{
    if (m_LastCleared)
        return false;
    ReflectionProbeBlendData cleared;
    ClearReflectionProbeBlendData(cleared);
    const bool sent = Update(cleared);
    // Must follow Update, which resets the flag when it sends. It is also right when Update found
    // no difference: m_Last then already equals the cleared data.
    m_LastCleared = true;
    return sent;
}
