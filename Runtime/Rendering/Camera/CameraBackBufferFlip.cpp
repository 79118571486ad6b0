/*
 * Turns on projection inversion from device capabilities and the current target, so bind the
 * target before calling.
 */
#include "Runtime/Rendering/Camera/CameraBackBufferFlip.h"

#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Caps/GraphicsCaps.h"

void InvertCameraProjectionIntoBackBuffer(GfxDevice& device)
{
    const GpuCapabilities& caps = GetGpuCapabilities();
    // Returns without writing false, which would undo the inversion a bound render texture already
    // has.
    if (caps.usesOpenGLClipSpace || caps.uvStartsAtBottom || !device.IsRenderingToBackBuffer())
        return;
    device.SetInvertProjectionMatrix(true);
}
