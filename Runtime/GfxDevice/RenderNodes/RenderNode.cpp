/*
 * Passes a world matrix to the calling thread's device, if there is one, and switches off probe
 * use in a node's own copy of the renderer data.
 */
#include "Runtime/GfxDevice/RenderNodes/RenderNode.h"

#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"

void SetWorldMatrixAndType(const Matrix4x4f& matrix, uint32_t transformType)
{
    if (GfxDevice* device = GetGfxDevice())
        device->SetWorldMatrixAndType(matrix, static_cast<int32_t>(transformType));
}

void RenderNode::DisableProbes()
{
    m_RendererData.m_FlagsA &= static_cast<uint8_t>(~kRendererReflectionProbeUsageMask);
    m_RendererData.m_FlagsB &= static_cast<uint8_t>(~kRendererLightProbeUsageMask);
    m_LightProbeProxyVolumeIndex = -1;
    // Slot 1 keeps its value.
    m_ReflectionProbeIndices[0] = -1;
}
