#pragma once
// The slice of a device's state that SaveDeviceState copies out and RestoreDeviceState copies back
// in as raw bytes: the built-in values, the transforms and the render state through the
// render-state dirty flag. Two devices that share this layout can copy their context.
#include <cstdint>

#include "Runtime/GfxDevice/ShaderState/BuiltinShaderParamValues.h"
#include "Runtime/Math/Matrix4x4.h"

struct GfxDeviceTransformContext
{
    BuiltinShaderParamValues m_BuiltinParams;
    Matrix4x4f m_WorldMatrix;
    /// The projection as last given to SetProjectionMatrix, before conversion and flip.
    Matrix4x4f m_ProjectionMatrix;
    Matrix4x4f m_WorldViewMatrix;
    bool m_WorldViewDirty = true;
    bool m_InsideFrame = false;
    int32_t m_ActiveCubeFace = -1;
    int32_t m_ActiveMipLevel = 0;
    int32_t m_ActiveDepthSlice = 0;
    int32_t m_SinglePassStereo = 0;
    int32_t m_StereoRenderingMode = 0;
    int32_t m_ActiveEye = 3;
    bool m_InvertProjectionMatrix = false;
    bool m_UserBackfaceMode = false;
    int32_t m_ForcedCullMode = -1;
    float m_GlobalDepthBias = 0.0f;
    float m_GlobalSlopeDepthBias = 0.0f;
    bool m_StateDirty = true;

    GfxDeviceTransformContext();
};
