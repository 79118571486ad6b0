#pragma once
// A compute shader as the device layer drives it (GPU skinning): 4-byte values, buffers by compute
// id or by the id a device buffer carries, dispatch. Each compute shader owns one.
#include <cstdint>

#include "Runtime/GfxDevice/Programs/DeviceComputeShader.h"

class ComputeShader;

class ComputeShaderDeviceFacing final : public DeviceComputeShader
{
public:
    explicit ComputeShaderDeviceFacing(ComputeShader& owner) : m_Owner(owner) {}

    void SetValueParam(int32_t nameID, uint32_t value) override;
    void SetBufferParam(int32_t kernel, int32_t nameID, ComputeBufferID bufferId, GfxBuffer* buffer) override;
    void Dispatch(int32_t kernel, uint32_t groupsX, uint32_t groupsY, uint32_t groupsZ) override;

private:
    ComputeShader& m_Owner;
};
