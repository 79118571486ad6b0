// The base bodies of the render-pass operations for devices without native render passes: the
// passes are emulated with render targets and clears. Until the emulation is filled in, the base
// only keeps the sub-pass index, so that the validation around it sees where a pass stands.
#include "Runtime/GfxDevice/GfxDevice.h"

void GfxDevice::BeginRenderPass(int32_t, int32_t, int32_t, const RenderPassAttachment*, int32_t, int32_t,
    const RenderSubPass*, int32_t)
{
    m_CurrentSubPass = 0;
}

void GfxDevice::NextSubPass()
{
    if (m_CurrentSubPass >= 0)
        ++m_CurrentSubPass;
}

void GfxDevice::ReleaseRenderPassEmulation()
{
    m_RenderPassEmulation = nullptr;
}
