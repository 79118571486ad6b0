// The compute shader as the device layer drives it. The device's GPU skinning binds vertex data
// by device buffer: such a buffer names its compute id in its description's flags, and one without
// a compute id cannot be bound at all.
#include "Runtime/Rendering/Compute/ComputeShaderDeviceFacing.h"

#include "Runtime/GfxDevice/Geometry/GfxBuffer.h"
#include "Runtime/Rendering/Compute/ComputeShader.h"

void ComputeShaderDeviceFacing::SetValueParam(int32_t nameID, uint32_t value)
{
    m_Owner.SetValueParam(nameID, int32_t(sizeof(value)), &value);
}

void ComputeShaderDeviceFacing::SetBufferParam(int32_t kernel, int32_t nameID, ComputeBufferID bufferId, GfxBuffer* buffer)
{
    ComputeBufferID id = bufferId;
    if (id == 0 && buffer != nullptr)
        id = buffer->m_Desc.m_Flags;
    if (id != 0)
        m_Owner.SetBufferParam(uint32_t(kernel), nameID, id);
}

void ComputeShaderDeviceFacing::Dispatch(int32_t kernel, uint32_t groupsX, uint32_t groupsY, uint32_t groupsZ)
{
    m_Owner.Dispatch(uint32_t(kernel), groupsX, groupsY, groupsZ);
}
