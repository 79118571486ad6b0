/*
 * Gathers the requested buffers into one mask, opening the write state of each on the way, and
 * finishes with a single clear; state of buffers not requested is left alone.
 */
#include "Runtime/GfxDevice/opengles/RenderTargets/GLClearWithState.h"

#include "Runtime/GfxDevice/Caps/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/Wrapper/GLApiWrapper.h"
#include "Runtime/GfxDevice/opengles/Device/RenderStateObjectsGLES.h"

void ClearWithState(GLApiWrapper& gl, RenderStateGLES& states, bool clearColor, bool clearDepth, bool clearStencil,
    const float color[4], int32_t stencil, float depth)
{
    uint32_t mask = 0;
    if (clearColor)
    {
        // GL clears obey the write masks, so a channel masked off would keep its old contents.
        states.SetBlendState(states.BlendWithWriteMask(nullptr, 15), 1);
        mask |= GL_COLOR_BUFFER_BIT;
        if (GetGpuCapabilities().gles.hasNVCoverageSample)
            mask |= 0x8000; // GL_COVERAGE_BUFFER_BIT_NV
    }
    if (clearDepth)
    {
        states.SetDepthState(states.DepthWithWrite(nullptr, true));
        mask |= GL_DEPTH_BUFFER_BIT;
    }
    if (clearStencil)
    {
        // The current reference is kept, with a negative one replaced by 0.
        const int32_t reference = states.GetCurrentStencilRef();
        states.SetStencilState(states.StencilWithWriteMask(nullptr, 255), reference < 0 ? 0 : reference);
        mask |= GL_STENCIL_BUFFER_BIT;
    }
    gl.Clear(mask, color, false, depth, stencil);
}
