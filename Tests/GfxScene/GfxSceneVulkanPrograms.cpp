#include "Tests/GfxScene/GfxSceneVulkanPrograms.h"

#include <vector>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/GpuProgramFactory.h"
#include "Runtime/GfxDevice/GpuProgramParameters.h"
#include "Runtime/GfxDevice/vulkan/Tests/ProgramBlobWriter.h"
#include "Runtime/GfxDevice/vulkan/VKBindingWord.h"
#include "Runtime/Player/Shaders/PropertyNameServices.h"
#include "Tests/GfxScene/Shaders/Unlit.frag.h"
#include "Tests/GfxScene/Shaders/Unlit.vert.h"

namespace
{
int32_t AddConstantBuffer(GpuProgramParameters& tables, const char* name, int32_t size, uint32_t word)
{
    ConstantBuffer buffer;
    InternPropertyName(buffer.m_NameID, name);
    buffer.m_Size = size;
    buffer.m_BindIndex = int32_t(word);
    tables.m_ConstantBuffers.push_back(buffer);
    return int32_t(tables.m_ConstantBuffers.size()) - 1;
}
} // namespace

GpuProgram* MakeVulkanUnlitProgram(GfxDevice& device, GpuProgramCreationRecord*& record)
{
    record = new GpuProgramCreationRecord();
    record->m_ShaderName = "Test/Unlit";
    GpuProgramParameters& tables = record->m_Parameters;
    const int32_t vertex = AddConstantBuffer(tables, "UnlitVertex", 128, MakeBindingWord(0, 0, kBindingStageVertex));
    tables.AddMatrixParam("quelt_ObjectToWorld", 0, 0, kShaderParamDataFloat, 4, 4, vertex, nullptr);
    tables.AddMatrixParam("quelt_MatrixVP", 64, 0, kShaderParamDataFloat, 4, 4, vertex, nullptr);
    const int32_t fragment = AddConstantBuffer(tables, "UnlitFragment", 16, MakeBindingWord(2, 0, kBindingStageFragment));
    tables.AddVectorParam("_Color", 0, 0, kShaderParamDataFloat, 4, fragment, nullptr);
    tables.MakeReady();

    ProgramBlobStages stages;
    stages[0].assign(std::begin(kUnlit_vert), std::end(kUnlit_vert));
    stages[1].assign(std::begin(kUnlit_frag), std::end(kUnlit_frag));
    const std::vector<uint8_t> blob = WriteProgramBlob(0, stages);
    GpuProgram* program = device.CreateGpuProgram(kGpuProgramTypeVulkan, blob.data(), blob.size(), *record);
    if (program != nullptr && !program->IsSupported())
    {
        device.DestroyGpuProgram(program);
        program = nullptr;
    }
    return program;
}
