#pragma once
// The render-state override a scriptable render loop hands to pass application: the state objects
// whose bit is set replace the pass's own for that application, and the stencil bit also replaces
// the stencil reference. Plain data.
#include <cstdint>

struct DeviceBlendState;
struct DeviceDepthState;
struct DeviceRasterState;
struct DeviceStencilState;

struct RenderStateOverride
{
    enum Mask : uint32_t
    {
        kBlend = 1u << 0,
        kRaster = 1u << 1,
        kDepth = 1u << 2,
        kStencil = 1u << 3,
    };

    uint32_t m_Mask = 0;
    const DeviceBlendState* m_BlendState = nullptr;
    const DeviceRasterState* m_RasterState = nullptr;
    const DeviceDepthState* m_DepthState = nullptr;
    const DeviceStencilState* m_StencilState = nullptr;
    int32_t m_StencilRef = 0;
};
