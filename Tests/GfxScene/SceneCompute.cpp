// The "compute" scene: the compute fixture's shader "Fill" loaded from "compute.assets" as a
// player loads it, its kernel "CSMain" run on the device into a 1,024-element compute buffer three
// ways: a direct dispatch, an indirect dispatch whose group counts come from an argument buffer,
// and a command buffer that sets "Scale", binds the buffer and dispatches. Each result is read back
// through the compute buffer; the frame shows the three read-backs (one 32 x 32 block each, pixel i
// holding element i's four bytes). The GL reference runs the same kernel text with raw GL calls
// (glDispatchCompute, a uniform block, glBindBufferBase); on Vulkan it is Scale x i computed here.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GlobalShaderState.h"
#include "Runtime/GfxDevice/opengles/GLApiWrapper.h"
#include "Runtime/Rendering/CommandBuffers/RenderingCommandBuffer.h"
#include "Runtime/Rendering/Compute/ComputeBuffer.h"
#include "Runtime/Rendering/Compute/ComputeShader.h"
#include "Runtime/Rendering/Shaders/ShaderPropertyNames.h"
#include "Tests/GfxScene/GfxScene.h"
#include "Tests/GfxScene/GfxSceneDirectGL.h"
#include "Tests/GfxScene/GfxSceneShaderData.h"
#include "Tests/ShaderFixtures/ComputeFixtureFile.h"

namespace
{
constexpr uint32_t kComputeSceneElements = 1024;
constexpr uint32_t kComputeSceneScale = 3;
constexpr uint32_t kComputeSceneSide = 32;

struct SceneComputeState
{
    SceneShaderData data;
    ComputeBuffer* result = nullptr;
    ComputeBuffer* arguments = nullptr;
    std::vector<std::vector<uint32_t>> readBacks;
    bool initializedClass = false;
} s_Compute;

// "0, 3, ..., 3069" when every element is Scale x i, else the first that is not.
std::string DescribeComputeReadBack(const std::vector<uint32_t>& values)
{
    for (uint32_t i = 0; i < values.size(); ++i)
        if (values[i] != kComputeSceneScale * i)
            return "element " + std::to_string(i) + " is " + std::to_string(values[i]) + ", not " +
                std::to_string(kComputeSceneScale * i);
    if (values.size() < 3)
        return "only " + std::to_string(values.size()) + " elements";
    return std::to_string(values[0]) + ", " + std::to_string(values[1]) + ", ..., " + std::to_string(values.back());
}

std::vector<uint32_t> ReadComputeSceneResult()
{
    std::vector<uint32_t> values(kComputeSceneElements, 0xFFFFFFFFu);
    s_Compute.result->InternalGetData(values.data(), values.size() * 4, 0);
    return values;
}

void ClearComputeSceneResult()
{
    const std::vector<uint32_t> zeros(kComputeSceneElements, 0);
    s_Compute.result->SetData(zeros.data(), zeros.size() * 4, 0);
}

bool Run(GfxSceneContext& context)
{
    if (!s_Compute.data.Start(context))
        return false;
    // The command buffers' compute commands find class 72 through the resolver it installs.
    ComputeShader::InitializeClass();
    s_Compute.initializedClass = true;
    auto* shader = dynamic_cast<ComputeShader*>(s_Compute.data.LoadFixtureObject(kComputeFixtureFileName, kComputeFixtureFillPathID));
    if (shader == nullptr)
    {
        context.Log("compute: no compute shader at path ID %lld of %s\n", static_cast<long long>(kComputeFixtureFillPathID),
            kComputeFixtureFileName);
        return false;
    }
    const ComputeShaderVariant& variant = shader->GetCompatibleVariant();
    context.Log("compute: %s uses the variant (%d, %d) with %d kernels\n", shader->GetName(), variant.m_TargetRenderer,
        variant.m_TargetLevel, int(variant.m_Kernels.size()));
    const int32_t kernel = shader->FindKernel(PropertyNameToId("CSMain"));
    if (kernel < 0 || shader->GetKernelState(uint32_t(kernel)) == nullptr ||
        shader->GetKernelState(uint32_t(kernel))->m_Program == 0)
    {
        context.Log("compute: kernel CSMain is missing or was not built (%d)\n", kernel);
        return false;
    }
    uint32_t groupSize[3] = {};
    shader->GetKernelThreadGroupSizes(uint32_t(kernel), groupSize[0], groupSize[1], groupSize[2]);
    context.Log("compute: CSMain runs %u x %u x %u threads per group\n", groupSize[0], groupSize[1], groupSize[2]);

    s_Compute.result = new ComputeBuffer();
    s_Compute.arguments = new ComputeBuffer();
    if (!s_Compute.result->InitBuffer(kComputeSceneElements, 4, 0) || !s_Compute.arguments->InitBuffer(3, 4, 0x100) ||
        s_Compute.result->GetBufferID() == 0 || s_Compute.arguments->GetBufferID() == 0)
    {
        context.Log("compute: the device made no compute buffers\n");
        return false;
    }
    const int32_t scaleName = PropertyNameToId("Scale");
    const int32_t resultName = PropertyNameToId("Result");
    const uint32_t groups = kComputeSceneElements / kComputeFixtureGroupSize;

    ClearComputeSceneResult();
    shader->SetValueParam(scaleName, 4, &kComputeSceneScale);
    shader->SetBufferParam(uint32_t(kernel), resultName, s_Compute.result->GetBufferID());
    const bool direct = shader->Dispatch(uint32_t(kernel), groups, 1, 1);
    s_Compute.readBacks.push_back(ReadComputeSceneResult());
    context.Log("compute: dispatch (%u, 1, 1) %s read back %s\n", groups, direct ? "sent" : "refused",
        DescribeComputeReadBack(s_Compute.readBacks.back()).c_str());

    ClearComputeSceneResult();
    const uint32_t argumentValues[3] = {groups, 1, 1};
    s_Compute.arguments->SetData(argumentValues, sizeof(argumentValues), 0);
    const bool indirect = shader->DispatchIndirect(uint32_t(kernel), s_Compute.arguments->GetBufferID(), 0);
    s_Compute.readBacks.push_back(ReadComputeSceneResult());
    context.Log("compute: indirect dispatch %s read back %s\n", indirect ? "sent" : "refused",
        DescribeComputeReadBack(s_Compute.readBacks.back()).c_str());

    // The command buffer brings "Scale" itself: the shader's own copy holds 0 until it runs.
    ClearComputeSceneResult();
    const uint32_t zero = 0;
    shader->SetValueParam(scaleName, 4, &zero);
    shader->SetBufferParam(uint32_t(kernel), resultName, 0);
    RenderingCommandBuffer* commands = RenderingCommandBuffer::Create(kMemRenderer);
    commands->SetName("ComputeScene");
    commands->SetComputeValueParam(shader->GetInstanceID(), scaleName, 4, &kComputeSceneScale);
    commands->SetComputeBufferParam(shader->GetInstanceID(), kernel, resultName, s_Compute.result->GetBufferID());
    commands->DispatchCompute(shader->GetInstanceID(), kernel, int32_t(groups), 1, 1);
    Graphics::ExecuteCommandBuffer(*commands);
    commands->Release();
    s_Compute.readBacks.push_back(ReadComputeSceneResult());
    context.Log("compute: command buffer dispatch read back %s\n", DescribeComputeReadBack(s_Compute.readBacks.back()).c_str());
    return true;
}

// One block per read-back, pixel i (rows top first) holding element i's bytes.
ComparedImage EncodeComputeReadBacks(const std::vector<std::vector<uint32_t>>& readBacks)
{
    ComparedImage image;
    image.width = kComputeSceneSide;
    for (const std::vector<uint32_t>& values : readBacks)
    {
        const size_t at = image.rgba.size();
        image.rgba.resize(at + size_t(kComputeSceneSide) * kComputeSceneSide * 4, 0);
        std::memcpy(image.rgba.data() + at, values.data(), std::min<size_t>(values.size(), kComputeSceneElements) * 4);
        image.height += kComputeSceneSide;
    }
    return image;
}

bool ReadResult(GfxSceneContext& context, ComparedImage& image)
{
    (void)context;
    image = EncodeComputeReadBacks(s_Compute.readBacks);
    return true;
}

// The kernel's text compiled, bound and dispatched by raw GL calls, read back through a mapping.
bool RunRawGLComputeReference(GfxSceneContext& context, std::vector<uint32_t>& values)
{
    GLApiWrapper& gl = *context.gl;
    const char* text = context.deviceName == "glcore" ? kComputeFixtureFillGLSL : kComputeFixtureFillGLSLES;
    const uint32_t shader = CompileDirectGLShader(gl, GL_COMPUTE_SHADER, text);
    if (shader == 0)
    {
        context.Log("compute: the reference kernel does not compile\n");
        return false;
    }
    const GLuint program = gl.glCreateProgram();
    gl.glAttachShader(program, shader);
    gl.glLinkProgram(program);
    gl.glDeleteShader(shader);
    GLint linked = GL_FALSE;
    gl.glGetProgramiv(program, GL_LINK_STATUS, &linked);
    if (linked != GL_TRUE)
    {
        gl.glDeleteProgram(program);
        context.Log("compute: the reference kernel does not link\n");
        return false;
    }
    GLuint buffers[2] = {};
    gl.glGenBuffers(2, buffers);
    const std::vector<uint32_t> zeros(kComputeSceneElements, 0);
    gl.glBindBuffer(GL_SHADER_STORAGE_BUFFER, buffers[0]);
    gl.glBufferData(GL_SHADER_STORAGE_BUFFER, GLsizeiptr(zeros.size() * 4), zeros.data(), GL_DYNAMIC_COPY);
    const uint32_t block[4] = {kComputeSceneScale, 0, 0, 0};
    gl.glBindBuffer(GL_UNIFORM_BUFFER, buffers[1]);
    gl.glBufferData(GL_UNIFORM_BUFFER, sizeof(block), block, GL_STATIC_DRAW);
    const GLuint blockIndex = gl.glGetUniformBlockIndex(program, "Params");
    gl.glUniformBlockBinding(program, blockIndex, 0);
    gl.glUseProgram(program);
    gl.glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 0, buffers[0]);
    gl.glBindBufferBase(GL_UNIFORM_BUFFER, 0, buffers[1]);
    gl.glDispatchCompute(kComputeSceneElements / kComputeFixtureGroupSize, 1, 1);
    gl.glMemoryBarrier(GL_BUFFER_UPDATE_BARRIER_BIT | GL_SHADER_STORAGE_BARRIER_BIT);
    gl.glBindBuffer(GL_SHADER_STORAGE_BUFFER, buffers[0]);
    const void* mapped = gl.glMapBufferRange(GL_SHADER_STORAGE_BUFFER, 0, GLsizeiptr(kComputeSceneElements * 4), GL_MAP_READ_BIT);
    values.assign(kComputeSceneElements, 0xFFFFFFFFu);
    if (mapped != nullptr)
    {
        std::memcpy(values.data(), mapped, values.size() * 4);
        gl.glUnmapBuffer(GL_SHADER_STORAGE_BUFFER);
    }
    gl.glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 0, 0);
    gl.glBindBufferBase(GL_UNIFORM_BUFFER, 0, 0);
    gl.glBindBuffer(GL_SHADER_STORAGE_BUFFER, 0);
    gl.glBindBuffer(GL_UNIFORM_BUFFER, 0);
    gl.glUseProgram(0);
    gl.glDeleteBuffers(2, buffers);
    gl.glDeleteProgram(program);
    context.Log("compute: the raw GL reference read back %s\n", DescribeComputeReadBack(values).c_str());
    return mapped != nullptr;
}

bool DrawReference(GfxSceneContext& context, ComparedImage& image)
{
    std::vector<uint32_t> values;
    if (!RunRawGLComputeReference(context, values))
        return false;
    image = EncodeComputeReadBacks({values, values, values});
    return true;
}

bool DrawVulkanReference(GfxSceneContext& context, ComparedImage& image)
{
    (void)context;
    std::vector<uint32_t> values(kComputeSceneElements);
    for (uint32_t i = 0; i < kComputeSceneElements; ++i)
        values[i] = kComputeSceneScale * i;
    image = EncodeComputeReadBacks({values, values, values});
    return true;
}

void Finish(GfxSceneContext& context)
{
    (void)context;
    for (ComputeBuffer* buffer : {s_Compute.result, s_Compute.arguments})
    {
        if (buffer == nullptr)
            continue;
        buffer->DestroyBuffer();
        delete buffer;
    }
    s_Compute.data.Stop();
    if (s_Compute.initializedClass)
        ComputeShader::CleanupClass();
    s_Compute.result = nullptr;
    s_Compute.arguments = nullptr;
    s_Compute.readBacks.clear();
    s_Compute.initializedClass = false;
}
} // namespace

extern const GfxScene kSceneCompute;
const GfxScene kSceneCompute = {"compute",
    "the compute fixture's kernel CSMain writing 3 x i into a 1,024-element compute buffer by a direct dispatch, an "
    "indirect dispatch and a command buffer, read back",
    &Run, &ReadResult, &DrawReference, &Finish, &DrawVulkanReference, false, false, &ReadResult};
