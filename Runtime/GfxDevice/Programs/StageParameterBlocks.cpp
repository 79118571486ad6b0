#include "Runtime/GfxDevice/Programs/StageParameterBlocks.h"

#include "Runtime/GfxDevice/Programs/GpuProgramValueStream.h"
#include "Runtime/GfxDevice/Programs/ShaderStagePrograms.h"

void PrepareStageParameterBlocks(dynamic_array<uint8_t>& buffer, const ShaderStagePrograms& stages,
    const ShaderParameterSheet* local, const ShaderParameterSheet* global, const BuiltinShaderParamValues* builtins,
    PreparedShaderValues& outBlocks)
{
    // Only the stages with a device program are walked (usually two of the six); each block's
    // address is taken after the last write, since the buffer may move while it grows.
    uint32_t present = 0;
#pragma GCC unroll 6
    for (int32_t slot = 0; slot < kShaderStageCount; ++slot)
        present |= uint32_t(stages.programs[slot] != nullptr && stages.parameters[slot] != nullptr) << slot;
    outBlocks = PreparedShaderValues();
    uint64_t starts[kShaderStageCount];
    for (uint32_t left = present; left != 0; left &= left - 1u)
    {
        const int32_t slot = __builtin_ctz(left);
        const uint64_t start = buffer.size();
        starts[slot] = start;
        WriteValues(*stages.parameters[slot], local, global, buffer, 0, nullptr, nullptr, builtins);
        outBlocks.sizes[slot] = uint32_t(buffer.size() - start);
    }
    for (uint32_t left = present; left != 0; left &= left - 1u)
    {
        const int32_t slot = __builtin_ctz(left);
        if (outBlocks.sizes[slot] != 0)
            outBlocks.values[slot] = buffer.data() + starts[slot];
    }
}
