#include "Runtime/GfxDevice/Programs/StageParameterBlocks.h"

#include "Runtime/GfxDevice/Programs/GpuProgramValueStream.h"
#include "Runtime/GfxDevice/Programs/ShaderStagePrograms.h"

void PrepareStageParameterBlocks(dynamic_array<uint8_t>& buffer, const ShaderStagePrograms& stages,
    const ShaderParameterSheet* local, const ShaderParameterSheet* global, const BuiltinShaderParamValues* builtins,
    PreparedShaderValues& outBlocks)
{
    uint64_t starts[kShaderStageCount] = {};
    uint64_t ends[kShaderStageCount] = {};
    for (int32_t slot = 0; slot < kShaderStageCount; ++slot)
    {
        starts[slot] = buffer.size();
        // A stage without a device program binds nothing, so it gets no values either.
        if (stages.programs[slot] != nullptr && stages.parameters[slot] != nullptr)
            WriteValues(*stages.parameters[slot], local, global, buffer, 0, nullptr, nullptr, builtins);
        ends[slot] = buffer.size();
    }
    outBlocks = PreparedShaderValues();
    for (int32_t slot = 0; slot < kShaderStageCount; ++slot)
    {
        if (ends[slot] == starts[slot])
            continue;
        outBlocks.values[slot] = buffer.data() + starts[slot];
        outBlocks.sizes[slot] = uint32_t(ends[slot] - starts[slot]);
    }
}
