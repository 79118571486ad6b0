#pragma once
// Test compute shader: records every value, buffer binding and dispatch it is given, in order, as
// text ("value 12 = 1000", "buffer 3 12 = id 5", "buffer 3 12 = vertices", "dispatch 3 16 1 1").
#include <cstdint>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/Programs/DeviceComputeShader.h"

class RecordingComputeShader : public DeviceComputeShader
{
public:
    void SetValueParam(int32_t nameID, uint32_t value) override
    {
        m_Calls.push_back("value " + std::to_string(nameID) + " = " + std::to_string(value));
    }
    void SetBufferParam(int32_t kernel, int32_t nameID, ComputeBufferID bufferId, GfxBuffer* buffer) override
    {
        m_Calls.push_back("buffer " + std::to_string(kernel) + " " + std::to_string(nameID) + " = " +
            (bufferId != 0 ? "id " + std::to_string(bufferId) : std::string(buffer != nullptr ? "vertices" : "none")));
        m_Buffers.push_back(buffer);
    }
    void Dispatch(int32_t kernel, uint32_t groupsX, uint32_t groupsY, uint32_t groupsZ) override
    {
        m_Calls.push_back("dispatch " + std::to_string(kernel) + " " + std::to_string(groupsX) + " " +
            std::to_string(groupsY) + " " + std::to_string(groupsZ));
    }

    std::vector<std::string> m_Calls;
    /// The device buffers bound, in order (null for a compute buffer bound by id).
    std::vector<GfxBuffer*> m_Buffers;
};
