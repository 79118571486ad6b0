/*
 * Assembles two objects in a SerializedFileFixture and writes the result to disk.
 * BuildComputeFixture creates the compute shader, lets FillComputeFixtureShader append its
 * variants, adds it to the fixture and then adds the points shader that makes a filled buffer
 * visible. The GL variants carry source text and the Vulkan ones carry compiled modules, so names,
 * bindings and group size are stated in both places and have to be changed together.
 * WriteComputeFixtureFile writes only after both objects were built.
 */
#include "Tests/ShaderFixtures/ComputeFixtureFile.h"

#include <cstring>
#include <iterator>
#include <vector>

#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/GfxDevice/Programs/GpuProgramFactory.h"
#include "Runtime/GfxDevice/vulkan/Descriptors/VKBindingWord.h"
#include "Runtime/Rendering/Compute/ComputeShader.h"
#include "Runtime/Rendering/Shaders/Serialized/SerializedShader.h"
#include "Runtime/Rendering/Shaders/ShaderTags.h"
#include "Runtime/Rendering/Shaders/ShaderPropertyNames.h"
#include "Tests/ShaderFixtures/ShaderFixtureFile.h"
#include "Tests/ShaderFixtures/ShaderFixtureWriting.h"
#include "Tests/ShaderFixtures/Shaders/ComputeDouble.comp.h"
#include "Tests/ShaderFixtures/Shaders/ComputeFill.comp.h"
#include "Tests/ShaderFixtures/Shaders/ComputePoints.frag.h"
#include "Tests/ShaderFixtures/Shaders/ComputePoints.vert.h"
#include "Tools/SerializedFileWriter/SerializedFileWriter.h"

// Holds no version line, because GLSL wants that first and the desktop and ES texts differ only
// there. "Params" has no binding in the text, unlike "Result". The local size has to stay equal to
// kComputeFixtureGroupSize, which the kernel records state separately.
#define QUELT_COMPUTE_FIXTURE_BODY \
    "layout(local_size_x = 64) in;\n" \
    "layout(std430, binding = 0) buffer Result { uint values[]; };\n" \
    "layout(std140) uniform Params { uint Scale; };\n" \
    "void main()\n" \
    "{\n" \
    "    uint i = gl_GlobalInvocationID.x;\n" \
    "    values[i] = Scale * i;\n" \
    "}\n"

#define QUELT_COMPUTE_FIXTURE_DOUBLE_BODY \
    "layout(local_size_x = 64) in;\n" \
    "layout(std430, binding = 0) buffer Data { float values[]; };\n" \
    "void main()\n" \
    "{\n" \
    "    uint i = gl_GlobalInvocationID.x;\n" \
    "    values[i] = values[i] * 2.0;\n" \
    "}\n"

const char* const kComputeFixtureFillGLSL = "#version 430\n" QUELT_COMPUTE_FIXTURE_BODY;
const char* const kComputeFixtureFillGLSLES = "#version 310 es\n" QUELT_COMPUTE_FIXTURE_BODY;
const char* const kComputeFixtureDoubleGLSL = "#version 430\n" QUELT_COMPUTE_FIXTURE_DOUBLE_BODY;
const char* const kComputeFixtureDoubleGLSLES = "#version 310 es\n" QUELT_COMPUTE_FIXTURE_DOUBLE_BODY;

// Element 33 gives column 1 and row 1, and 1.5 / 16 - 1 = -0.90625 on both axes, the centre of
// pixel (1, 1) in a 32 x 32 target. The value is passed flat since integers cannot be
// interpolated. The lowest byte becomes red and the highest alpha, so 0xFF0000FF draws opaque red.
const char* const kComputeFixturePointsGLSL = R"(#ifdef VERTEX
#version 430
layout(std430, binding = 0) readonly buffer Result { uint values[]; };
flat out uint vs_VALUE;
void main()
{
    int i = gl_VertexID;
    vs_VALUE = values[i];
    gl_Position = vec4((float(i % 32) + 0.5) / 16.0 - 1.0, (float(i / 32) + 0.5) / 16.0 - 1.0, 0.0, 1.0);
}
#endif
#ifdef FRAGMENT
#version 430
flat in uint vs_VALUE;
layout(location = 0) out vec4 SV_Target0;
void main()
{
    SV_Target0 = unpackUnorm4x8(vs_VALUE);
}
#endif
)";

namespace
{
// The binding kind used for the buffer "Result" in both the GL and the Vulkan entry.
constexpr uint32_t kComputePointsBufferBindingKind = 2;

bool AddComputePointsShader(SerializedFileFixture& fixture, std::string& error)
{
    // Each program holds both stages; the vertex and the fragment entry carry the same one.
    SubProgramBlobDescription glEntry = MakeFixtureGLSLEntry(kComputeFixturePointsGLSL, nullptr, 0, {});
    glEntry.bindings.push_back({"Result", kComputePointsBufferBindingKind, 0, 0});
    SubProgramBlobDescription vulkanEntry;
    // This can fail, so it runs before the shader object is created and the early return has
    // nothing to release.
    if (!MakeFixtureVulkanEntry(std::vector<uint32_t>(std::begin(kComputePoints_vert), std::end(kComputePoints_vert)),
            std::vector<uint32_t>(std::begin(kComputePoints_frag), std::end(kComputePoints_frag)), nullptr, 0, {}, vulkanEntry,
            error))
        return false;
    // Set 0, binding 0, vertex stage, as the vertex program is the one that reads the buffer.
    // Added once the entry has been filled in.
    vulkanEntry.bindings.push_back({"Result", kComputePointsBufferBindingKind, MakeBindingWord(0, 0, kBindingStageVertex), 0});
    // Index 0 is the vertex entry and index 1 the fragment entry.
    const FixtureSlice gl {kShaderFixtureGLPlatform, {glEntry, glEntry}};
    const FixtureSlice vulkan {kShaderFixtureVulkanPlatform, {vulkanEntry, vulkanEntry}};
    SerializedShader* shader = SerializedShader::Create();
    shader->m_Name = "Compute/Points";
    SerializedSubShader subShader;
    subShader.m_Tags.tags[GetShaderTagID("Queue")] = GetShaderTagID("Geometry");
    SerializedPass pass = MakeFixtureAlwaysPass();
    pass.m_Name = "Points";
    pass.m_State.m_Name = "Points";
    // Depth write is turned off on top of the state that MakeFixtureAlwaysPass gives.
    pass.m_State.zWrite = SerializedShaderFloatValue(0.0f);
    subShader.m_Passes.push_back(pass);
    shader->m_SubShaders.push_back(subShader);
    AddFixtureShader(fixture, kComputeFixturePointsPathID, "Compute/Points", shader, {gl, vulkan});
    return true;
}

// `size` counts bytes: callers pass the text length without its terminator, or sizeof of a
// module's word array. The code is copied, so the kernel does not depend on the source afterwards.
ComputeShaderKernel MakeComputeFixtureKernel(const void* code, size_t size, const char* name = "CSMain")
{
    ComputeShaderKernel kernel;
    kernel.m_NameID = PropertyNameToId(name);
    kernel.m_Code.resize_uninitialized(size);
    std::memcpy(kernel.m_Code.data(), code, size);
    kernel.m_ThreadGroupSize[0] = kComputeFixtureGroupSize;
    kernel.m_ThreadGroupSize[1] = 1;
    kernel.m_ThreadGroupSize[2] = 1;
    return kernel;
}

// "CSMain" comes first and "CSDouble" second, in the same order as in the Vulkan variant, so a
// kernel index means the same program in each variant. Resources are not listed and
// m_ResourcesResolved is not set here.
ComputeShaderVariant MakeComputeFixtureGLVariant(int32_t renderer, int32_t level, const char* text, const char* doubleText)
{
    ComputeShaderVariant variant;
    variant.m_TargetRenderer = renderer;
    variant.m_TargetLevel = level;
    variant.m_Kernels.push_back(MakeComputeFixtureKernel(text, std::strlen(text)));
    variant.m_Kernels.push_back(MakeComputeFixtureKernel(doubleText, std::strlen(doubleText), "CSDouble"));
    return variant;
}

ComputeShaderResource MakeComputeFixtureResource(const char* name, int32_t bindPoint)
{
    ComputeShaderResource resource;
    resource.m_NameID = PropertyNameToId(name);
    // Both names are the same, as these resources have no separate generated name.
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
    // These bindings repeat those compiled into the module: the buffer at 0 and the constant block
    // at 1. A change in the shader source has to be made here too.
    kernel.m_ConstantBuffers.push_back(MakeComputeFixtureResource("Params", 1));
    kernel.m_OutBuffers.push_back(MakeComputeFixtureResource("Result", 0));
    variant.m_Kernels.push_back(std::move(kernel));
    ComputeShaderKernel doubling = MakeComputeFixtureKernel(kComputeDouble_comp, sizeof(kComputeDouble_comp), "CSDouble");
    doubling.m_OutBuffers.push_back(MakeComputeFixtureResource("Data", 0));
    variant.m_Kernels.push_back(std::move(doubling));
    ComputeShaderCB params;
    params.m_NameID = PropertyNameToId("Params");
    // "Scale" takes only the first four bytes; the block is sized as one full 16-byte row.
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

// Appends to the list without clearing it, so `shader` should come without variants: a second call
// on the same one would leave eight instead of four.
void FillComputeFixtureShader(ComputeShader& shader)
{
    shader.SetName("Fill");
    dynamic_array<ComputeShaderVariant>& variants = shader.GetVariants();
    variants.push_back(MakeComputeFixtureGLVariant(17, 12, kComputeFixtureFillGLSL, kComputeFixtureDoubleGLSL));
    variants.push_back(MakeComputeFixtureGLVariant(17, 5, kComputeFixtureFillGLSL, kComputeFixtureDoubleGLSL));
    variants.push_back(MakeComputeFixtureGLVariant(11, 2, kComputeFixtureFillGLSLES, kComputeFixtureDoubleGLSLES));
    variants.push_back(MakeComputeFixtureVulkanVariant());
}

bool BuildComputeFixture(SerializedFileFixture& fixture, std::string& error)
{
    auto* shader = static_cast<ComputeShader*>(CreateObjectOfType(ComputeShader::GetClassTypeRecord()));
    if (shader == nullptr)
    {
        error = "no ComputeShader class";
        return false;
    }
    FillComputeFixtureShader(*shader);
    fixture.AddObject(*shader, kComputeFixtureFillPathID);
    // The object is needed only until AddObject has stored it under its path ID.
    DestroyObjectInstance(shader);
    // When this fails the fixture already holds the compute shader, so a caller should drop the
    // fixture on false.
    return AddComputePointsShader(fixture, error);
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
