/*
 * Forwards a world matrix and its type bits to the current device.
 */
#include "Runtime/GfxDevice/RenderNode.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceRegistry.h"

void SetWorldMatrixAndType(const Matrix4x4f& matrix, uint32_t transformType)
{
    // Without a device, the call does nothing.
    if (GfxDevice* device = GetGfxDevice())
        device->SetWorldMatrixAndType(matrix, static_cast<int32_t>(transformType));
}
