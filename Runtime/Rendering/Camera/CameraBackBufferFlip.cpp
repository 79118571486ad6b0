#include "Runtime/Rendering/Camera/CameraBackBufferFlip.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"

void InvertCameraProjectionIntoBackBuffer(GfxDevice& device)
{
    const GpuCapabilities& caps = GetGpuCapabilities();
    if (caps.usesOpenGLClipSpace || caps.uvStartsAtBottom || !device.IsRenderingToBackBuffer())
        return;
    device.SetInvertProjectionMatrix(true);
}
