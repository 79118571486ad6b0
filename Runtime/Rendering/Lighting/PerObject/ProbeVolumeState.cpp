/*
 * Converts a probe volume's centre and extent into the vectors a shader needs to map a position
 * into the volume, and sends them with the matrix and coefficient texture. Init writes straight
 * into the device's block, whereas later changes go through the batcher so that pending items are
 * flushed first. ProbeVolumeState remembers only the last volume index and must be initialised
 * before Update, which dereferences the stored batcher.
 */
#include "Runtime/Rendering/Lighting/PerObject/ProbeVolumeState.h"

#include "Runtime/GfxDevice/ShaderState/BuiltinShaderParamValues.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Rendering/Lighting/LightProbeProxyVolume.h"
#include "Runtime/Rendering/Lighting/PerObject/BuiltinTextureBinding.h"
#include "Runtime/Rendering/Lighting/PerObject/PerObjectLightingBuiltins.h"
#include "Runtime/Rendering/RenderLoops/RenderBatcher.h"
#include "Runtime/Rendering/Textures/Texture.h"

namespace
{
// A volume flatter than this in every direction samples as if it had no extent.
constexpr float kFlatVolumeExtent = 1e-5f;

struct ProbeVolumeVectors
{
    Vector4f min;
    Vector4f sizeInverse;
    Vector4f params;
};

// Position p maps to (p - min) * sizeInverse. With centre 2 and extent 4 on an axis, min is -2 and
// the inverse 0.5 / 4 = 0.125, so p = 6 gives 1. Mode 0 keeps the inverse at 1.
ProbeVolumeVectors MakeProbeVolumeVectors(const LightProbeProxyVolumeRenderData& record, uint8_t mode)
{
    const float* c = record.gridCenter;
    const float* e = record.gridExtent;
    ProbeVolumeVectors out;
    out.min = Vector4f(c[0] - e[0], c[1] - e[1], c[2] - e[2], 0.0f);
    out.sizeInverse = Vector4f(1.0f, 1.0f, 1.0f, 0.0f);
    const float lengthSquared = e[0] * e[0] + e[1] * e[1] + e[2] * e[2];
    // Squared lengths are compared, which spares a square root.
    if (mode != 0 && lengthSquared > kFlatVolumeExtent * kFlatVolumeExtent)
    {
        // The box maps to the unit cube; an axis without extent (a flat volume) would divide by
        // zero and fill the shader's texture coordinate with infinities, so it keeps 1.
        float* inverse[3] = {&out.sizeInverse.x, &out.sizeInverse.y, &out.sizeInverse.z};
        for (int axis = 0; axis < 3; ++axis)
        {
            // An extent of (4, 0, 4) gives (0.125, 1, 0.125).
            if (e[axis] > 0.0f)
                *inverse[axis] = 0.5f / e[axis];
        }
    }
    out.params = Vector4f(float(mode), float(record.localSpace), record.texelWidth, 0.0f);
    return out;
}
} // namespace

void ProbeVolumeState::Init(RenderBatcher& batcher, const LightProbeProxyVolumeRenderData& defaultRecord)
{
    m_Batcher = &batcher;
    // Index -1 matches the mode 0 values written below, so a first node without a volume sends
    // nothing.
    m_LastIndex = -1;
    BuiltinShaderParamValues* builtins = batcher.GetBuiltinParams();
    if (builtins == nullptr)
        return;
    const ProbeVolumeVectors vectors = MakeProbeVolumeVectors(defaultRecord, 0);
    builtins->GetWritableVectorParam(kBuiltinVecProbeVolumeMin) = vectors.min;
    builtins->GetWritableVectorParam(kBuiltinVecProbeVolumeSizeInv) = vectors.sizeInverse;
    builtins->GetWritableVectorParam(kBuiltinVecProbeVolumeParams) = vectors.params;
    builtins->GetWritableMatrixParam(kBuiltinMatProbeVolumeWorldToObject) = defaultRecord.worldToVolume;
    BindBuiltinTextureChecked(*builtins, kBuiltinTexProbeVolumeSH, TextureID(defaultRecord.textureID), kTexDim3D);
}

bool ProbeVolumeState::Update(int16_t volumeIndex, const LightProbeProxyVolumeRenderData& record)
{
    // Only the index is compared: a changed record under the same index is not sent.
    if (volumeIndex == m_LastIndex)
        return false;
    m_LastIndex = volumeIndex;
    // Index -1 alone means no volume; 0 is a valid volume and gets mode 1.
    ApplyProbeVolumeRecord(*m_Batcher, record, volumeIndex != -1 ? 1 : 0);
    return true;
}

void ApplyProbeVolumeRecord(RenderBatcher& batcher, const LightProbeProxyVolumeRenderData& record, uint8_t mode)
{
    const ProbeVolumeVectors vectors = MakeProbeVolumeVectors(record, mode);
    // Each write flushes the pending items first (none after the first) and queues its value.
    batcher.WriteBuiltinVector(kBuiltinVecProbeVolumeMin, vectors.min);
    batcher.WriteBuiltinVector(kBuiltinVecProbeVolumeSizeInv, vectors.sizeInverse);
    batcher.WriteBuiltinMatrix(kBuiltinMatProbeVolumeWorldToObject, record.worldToVolume);
    batcher.WriteBuiltinVector(kBuiltinVecProbeVolumeParams, vectors.params);
    BindBuiltinTextureForDraws(batcher, kBuiltinTexProbeVolumeSH, TextureID(record.textureID), kTexDim3D);
}
