/*
 * Looks up the two instancing keyword indices once each and keeps them, and turns the programs
 * bound by a pass into the per-stage parameter list from which the instancing layout is built.
 */
#include "Runtime/Rendering/Shaders/Passes/PassInstancing.h"

#include "Runtime/GfxDevice/Batching/InstancingProps.h"
#include "Runtime/GfxDevice/Programs/GpuProgramParameters.h"
#include "Runtime/Rendering/Shaders/Programs/ShaderProgram.h"
#include "Runtime/Rendering/Shaders/ShaderKeywords.h"

// Command buffers execute on the render jobs' threads too: a local static is initialised once,
// whichever thread comes first.
int32_t GetInstancingKeywordIndex()
{
    static const int32_t index = GetShaderKeywordIndex("INSTANCING_ON");
    return index;
}

int32_t GetProceduralInstancingKeywordIndex()
{
    static const int32_t index = GetShaderKeywordIndex("PROCEDURAL_INSTANCING_ON");
    return index;
}

void BuildPassInstancing(InstancingProps& layout, ShaderProgram* const (&programs)[kPassProgramSlots])
{
    const GpuProgramParameters* stages[kInstancingStageCount] = {};
    // Stops at the smaller of the two counts so neither array is overrun; stages without a program
    // are handed on as null.
    for (int32_t stage = 0; stage < kPassProgramSlots && stage < kInstancingStageCount; ++stage)
        stages[stage] = programs[stage] != nullptr ? &programs[stage]->GetParams() : nullptr;
    layout.Build(stages);
}
