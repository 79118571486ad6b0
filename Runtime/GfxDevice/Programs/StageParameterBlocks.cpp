#include "Runtime/GfxDevice/Programs/StageParameterBlocks.h"

#include "Runtime/GfxDevice/Programs/GpuProgramValueStream.h"
#include "Runtime/GfxDevice/Programs/ShaderStagePrograms.h"

void PrepareStageParameterBlocks(dynamic_array<uint8_t>& buffer, const ShaderStagePrograms& stages,
    const ShaderParameterSheet* local, const ShaderParameterSheet* global, const BuiltinShaderParamValues* builtins,
    PreparedShaderValues& outBlocks)
{
    // Only the starts are kept aside: each size is final once its stage is written, each block's
    // address only after the last write.
    uint64_t starts[kShaderStageCount];
    outBlocks = PreparedShaderValues();
    for (int32_t slot = 0; slot < kShaderStageCount; ++slot)
    {
        const uint64_t start = buffer.size();
        starts[slot] = start;
        // A stage without a device program binds nothing, so it gets no values either.
        if (stages.programs[slot] != nullptr && stages.parameters[slot] != nullptr)
            WriteValues(*stages.parameters[slot], local, global, buffer, 0, nullptr, nullptr, builtins);
        outBlocks.sizes[slot] = uint32_t(buffer.size() - start);
    }
    for (int32_t slot = 0; slot < kShaderStageCount; ++slot)
    {
        if (outBlocks.sizes[slot] != 0)
            outBlocks.values[slot] = buffer.data() + starts[slot];
    }
}
