#include "Tests/ShaderFixtures/ComputeFixtureFile.h"

#include <cstring>

#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Rendering/Compute/ComputeShader.h"
#include "Runtime/Rendering/Shaders/ShaderPropertyNames.h"
#include "Tests/ShaderFixtures/Shaders/ComputeFill.comp.h"
#include "Tools/SerializedFileWriter/SerializedFileWriter.h"

#define QUELT_COMPUTE_FIXTURE_BODY \
    "layout(local_size_x = 64) in;\n" \
    "layout(std430, binding = 0) buffer Result { uint values[]; };\n" \
    "layout(std140) uniform Params { uint Scale; };\n" \
    "void main()\n" \
    "{\n" \
    "    uint i = gl_GlobalInvocationID.x;\n" \
    "    values[i] = Scale * i;\n" \
    "}\n"

const char* const kComputeFixtureFillGLSL = "#version 430\n" QUELT_COMPUTE_FIXTURE_BODY;
const char* const kComputeFixtureFillGLSLES = "#version 310 es\n" QUELT_COMPUTE_FIXTURE_BODY;

namespace
{
ComputeShaderKernel MakeComputeFixtureKernel(const void* code, size_t size)
{
    ComputeShaderKernel kernel;
    kernel.m_NameID = PropertyNameToId("CSMain");
    kernel.m_Code.resize_uninitialized(size);
    std::memcpy(kernel.m_Code.data(), code, size);
    kernel.m_ThreadGroupSize[0] = kComputeFixtureGroupSize;
    kernel.m_ThreadGroupSize[1] = 1;
    kernel.m_ThreadGroupSize[2] = 1;
    return kernel;
}

ComputeShaderVariant MakeComputeFixtureGLVariant(int32_t renderer, int32_t level, const char* text)
{
    ComputeShaderVariant variant;
    variant.m_TargetRenderer = renderer;
    variant.m_TargetLevel = level;
    variant.m_Kernels.push_back(MakeComputeFixtureKernel(text, std::strlen(text)));
    return variant;
}

ComputeShaderResource MakeComputeFixtureResource(const char* name, int32_t bindPoint)
{
    ComputeShaderResource resource;
    resource.m_NameID = PropertyNameToId(name);
    resource.m_GeneratedNameID = resource.m_NameID;
    resource.m_BindPoint = bindPoint;
    return resource;
}

ComputeShaderVariant MakeComputeFixtureVulkanVariant()
{
    ComputeShaderVariant variant;
    variant.m_TargetRenderer = 21;
    variant.m_TargetLevel = 0;
    variant.m_ResourcesResolved = true;
    ComputeShaderKernel kernel = MakeComputeFixtureKernel(kComputeFill_comp, sizeof(kComputeFill_comp));
    kernel.m_ConstantBuffers.push_back(MakeComputeFixtureResource("Params", 1));
    kernel.m_OutBuffers.push_back(MakeComputeFixtureResource("Result", 0));
    variant.m_Kernels.push_back(std::move(kernel));
    ComputeShaderCB params;
    params.m_NameID = PropertyNameToId("Params");
    params.m_ByteSize = 16;
    ComputeValueParam scale;
    scale.m_NameID = PropertyNameToId("Scale");
    scale.m_Type = 2;
    scale.m_Offset = 0;
    params.m_Params.push_back(scale);
    variant.m_ConstantBuffers.m_Buffers.push_back(std::move(params));
    return variant;
}
} // namespace

bool BuildComputeFixture(SerializedFileFixture& fixture, std::string& error)
{
    auto* shader = static_cast<ComputeShader*>(CreateObjectOfType(ComputeShader::GetClassTypeRecord()));
    if (shader == nullptr)
    {
        error = "no ComputeShader class";
        return false;
    }
    shader->SetName("Fill");
    dynamic_array<ComputeShaderVariant>& variants = shader->GetVariants();
    variants.push_back(MakeComputeFixtureGLVariant(17, 12, kComputeFixtureFillGLSL));
    variants.push_back(MakeComputeFixtureGLVariant(17, 5, kComputeFixtureFillGLSL));
    variants.push_back(MakeComputeFixtureGLVariant(11, 2, kComputeFixtureFillGLSLES));
    variants.push_back(MakeComputeFixtureVulkanVariant());
    fixture.AddObject(*shader, kComputeFixtureFillPathID);
    DestroyObjectInstance(shader);
    return true;
}

bool WriteComputeFixtureFile(const std::string& path, std::string& error)
{
    SerializedFileFixture fixture;
    if (!BuildComputeFixture(fixture, error))
        return false;
    if (!WriteSerializedFileToPath(fixture, core::string(path.c_str())))
    {
        error = "cannot write " + path;
        return false;
    }
    return true;
}
