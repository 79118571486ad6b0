// The "compute" scene: the compute fixture's shader "Fill" loaded from "compute.assets" as a
// player loads it, its kernel "CSMain" run on the device into a 1,024-element compute buffer three
// ways: a direct dispatch, an indirect dispatch whose group counts come from an argument buffer,
// and a command buffer that sets "Scale", binds the buffer and dispatches. Each result is read back
// through the compute buffer; the frame shows the three read-backs (one 32 x 32 block each, pixel i
// holding element i's four bytes, rows top first). On GL core and Vulkan a fourth block follows: a
// second command buffer dispatches into the cleared buffer and then draws it as the vertex source
// of 1,024 points ("Compute/Points": point i on pixel (i mod 32, i / 32) from the bottom left,
// coloured by element i's bytes) into a 32 x 32 render texture, read back from the device's image.
// The GL reference runs the same kernel text with raw GL calls (glDispatchCompute, a uniform block,
// glBindBufferBase) and draws its result with the points shader's text; on Vulkan it is Scale x i
// computed here.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/ShaderState/GlobalShaderState.h"
#include "Runtime/GfxDevice/Batching/BatchIndices.h"
#include "Runtime/GfxDevice/opengles/Wrapper/GLApiWrapper.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Rendering/CommandBuffers/RenderingCommandBuffer.h"
#include "Runtime/Rendering/Compute/ComputeBuffer.h"
#include "Runtime/Rendering/Compute/ComputeShader.h"
#include "Runtime/Rendering/Materials/Material.h"
#include "Runtime/Rendering/Shaders/ErrorShader.h"
#include "Runtime/Rendering/Shaders/Shader.h"
#include "Runtime/Rendering/Textures/RenderTextures/RenderSurfaceRegistry.h"
#include "Runtime/Rendering/Textures/RenderTextures/RenderTexture.h"
#include "Runtime/Rendering/Textures/TextureFormat.h"
#include "Runtime/Rendering/Shaders/ShaderPropertyNames.h"
#include "Tests/GfxScene/GfxScene.h"
#include "Tests/GfxScene/GfxSceneDeviceImageReader.h"
#include "Tests/GfxScene/GfxSceneDirectGL.h"
#include "Tests/GfxScene/GfxSceneDraws.h"
#include "Tests/GfxScene/GfxSceneShaderData.h"
#include "Tests/ShaderFixtures/ComputeFixtureFile.h"

namespace
{
// The count equals side x side (32 x 32 = 1,024), so each element fills one pixel of a block.
// Changing one of the two constants means changing the other.
constexpr uint32_t kComputeSceneElements = 1024;
constexpr uint32_t kComputeSceneScale = 3;
constexpr uint32_t kComputeSceneSide = 32;

// Run fills this state, the read-back and reference functions use it, and Finish releases and
// resets it. Run may stop half way, so each member has to be valid for Finish at any stage.
struct SceneComputeState
{
    SceneShaderData data;
    ComputeBuffer* result = nullptr;
    ComputeBuffer* arguments = nullptr;
    // In the order of the blocks in the image: direct dispatch, indirect dispatch, command buffer.
    std::vector<std::vector<uint32_t>> readBacks;
    // An empty list means that no points were drawn; the read-back functions and the GL reference
    // then leave out the fourth block.
    std::vector<RenderTexture*> targets;
    Material* points = nullptr;
    // These two flags record set-up that has no pointer to test, so that Finish undoes only what
    // Run really did.
    bool madeRegistry = false;
    bool initializedClass = false;
} s_Compute;

// "0, 3, ..., 3069" when every element is Scale x i, else the first that is not.
std::string DescribeComputeReadBack(const std::vector<uint32_t>& values)
{
    // A dispatch that wrote nothing into the cleared buffer shows up as "element 1 is 0, not 3",
    // because element 0 is 0 in either case.
    for (uint32_t i = 0; i < values.size(); ++i)
        if (values[i] != kComputeSceneScale * i)
            return "element " + std::to_string(i) + " is " + std::to_string(values[i]) + ", not " +
                std::to_string(kComputeSceneScale * i);
    // The text below reads elements 0 and 1 and the last, so a shorter result is described by its
    // size instead.
    if (values.size() < 3)
        return "only " + std::to_string(values.size()) + " elements";
    return std::to_string(values[0]) + ", " + std::to_string(values[1]) + ", ..., " + std::to_string(values.back());
}

std::vector<uint32_t> ReadComputeSceneResult()
{
    // The filler 0xFFFFFFFF is no expected value, as the largest is 3 x 1,023 = 3,069. A read that
    // delivers nothing is thus reported at element 0 and not taken for zeros.
    std::vector<uint32_t> values(kComputeSceneElements, 0xFFFFFFFFu);
    s_Compute.result->InternalGetData(values.data(), values.size() * 4, 0);
    return values;
}

// Called before each dispatch: all of them write the same numbers, so without clearing, a dispatch
// that did nothing would seem to succeed on the values of the one before.
void ClearComputeSceneResult()
{
    const std::vector<uint32_t> zeros(kComputeSceneElements, 0);
    s_Compute.result->SetData(zeros.data(), zeros.size() * 4, 0);
}

// A command buffer that fills the cleared buffer and then draws it as the points' vertex source.
bool DrawComputeScenePoints(GfxSceneContext& context, ComputeShader& shader, int32_t kernel)
{
    // The cast gives null both for a missing object and for one of another type, so one test
    // covers the two.
    auto* pointsShader = dynamic_cast<Shader*>(s_Compute.data.LoadFixtureObject(kComputeFixtureFileName, kComputeFixturePointsPathID));
    if (pointsShader == nullptr || !pointsShader->IsSupported())
    {
        context.Log("compute: Compute/Points did not load as a supported shader\n");
        return false;
    }
    CreateRenderSurfaceRegistry();
    // Set as soon as the registry exists, so Finish destroys it even when the target below cannot
    // be created.
    s_Compute.madeRegistry = true;
    RenderTexture* target = MakeSceneColorTarget(int32_t(kComputeSceneSide), int32_t(kComputeSceneSide), kDepthFormatNone,
        s_Compute.targets);
    if (target == nullptr)
    {
        context.Log("compute: the 32x32 points target was not created\n");
        return false;
    }
    const int32_t scaleName = PropertyNameToId("Scale");
    const int32_t resultName = PropertyNameToId("Result");
    s_Compute.points = Material::CreateMaterial(pointsShader, 0);
    // The material reads the very buffer the kernel writes, under the same property name, so the
    // draw needs no copy in between.
    s_Compute.points->SetBuffer(resultName, s_Compute.result->GetBufferID());
    ClearComputeSceneResult();
    const uint32_t zero = 0;
    // With 0 in the shader's own copy, the points show 3 x i only if the command buffer's value
    // reaches the dispatch; otherwise every element stays 0.
    shader.SetValueParam(scaleName, 4, &zero);

    context.device->BeginFrame();
    RenderTargetIdentifier targetID;
    targetID.instanceID = target->GetInstanceID();
    RenderingCommandBuffer* commands = RenderingCommandBuffer::Create(kMemRenderer);
    commands->SetName("ComputeScenePoints");
    commands->SetRenderTarget_Single(targetID, 0, -1, 0);
    // The clear colour has alpha 0 as well, which matches the zero bytes the Vulkan reference
    // image starts from.
    commands->ClearRenderTarget(1, ColorRGBAf(0.0f, 0.0f, 0.0f, 0.0f), 0, 1.0f);
    commands->SetComputeValueParam(shader.GetInstanceID(), scaleName, 4, &kComputeSceneScale);
    commands->SetComputeBufferParam(shader.GetInstanceID(), kernel, resultName, s_Compute.result->GetBufferID());
    // The dispatch is recorded ahead of the draw, since the points take their position and colour
    // from what it writes. The group count covers all elements only while the group size divides
    // 1,024.
    commands->DispatchCompute(shader.GetInstanceID(), kernel, int32_t(kComputeSceneElements / kComputeFixtureGroupSize), 1, 1);
    // One vertex per element and a single instance; there is no mesh, as the shader fetches its
    // data from the buffer.
    commands->AddDrawProcedural(Matrix4x4f::identity, s_Compute.points, 0, kMeshTopologyPoints, int32_t(kComputeSceneElements), 1,
        nullptr);
    Graphics::ExecuteCommandBuffer(*commands);
    commands->Release();
    // Unbinds the points target before the frame ends, so it is not left active for the read-back.
    RenderTexture::SetActive(nullptr);
    context.device->EndFrame();
    context.Log("compute: a command buffer dispatched CSMain and drew the buffer as %u points\n", kComputeSceneElements);
    return true;
}

// A false return leaves whatever was already made in s_Compute, for Finish to release.
bool Run(GfxSceneContext& context)
{
    if (!s_Compute.data.Start(context))
        return false;
    LoadErrorShader();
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
    // The tests run left to right: a negative index must be ruled out before the cast to unsigned,
    // and a null state before its program is read. A program of 0 means the kernel was found but
    // not built.
    if (kernel < 0 || shader->GetKernelState(uint32_t(kernel)) == nullptr ||
        shader->GetKernelState(uint32_t(kernel))->m_Program == 0)
    {
        context.Log("compute: kernel CSMain is missing or was not built (%d)\n", kernel);
        return false;
    }
    uint32_t groupSize[3] = {};
    shader->GetKernelThreadGroupSizes(uint32_t(kernel), groupSize[0], groupSize[1], groupSize[2]);
    context.Log("compute: CSMain runs %u x %u x %u threads per group\n", groupSize[0], groupSize[1], groupSize[2]);

    // Both pointers are stored before InitBuffer is tried, so Finish deletes the objects even if
    // the device refuses one of them.
    s_Compute.result = new ComputeBuffer();
    s_Compute.arguments = new ComputeBuffer();
    // The result has 1,024 elements of 4 bytes; the arguments are three 4-byte group counts, 12
    // bytes in all.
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
    // The buffer is read even when the dispatch was refused. The zeros then enter the image and
    // the log, so the failure shows in the comparison and does not end the scene.
    s_Compute.readBacks.push_back(ReadComputeSceneResult());
    context.Log("compute: dispatch (%u, 1, 1) %s read back %s\n", groups, direct ? "sent" : "refused",
        DescribeComputeReadBack(s_Compute.readBacks.back()).c_str());

    ClearComputeSceneResult();
    // The x, y and z group counts in the order an indirect dispatch reads them, starting at byte
    // offset 0. They equal the direct dispatch's counts, so both must give the same values.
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
    // The kernel's own binding is taken away too, so the buffer can only be reached through the
    // command buffer's SetComputeBufferParam.
    shader->SetBufferParam(uint32_t(kernel), resultName, 0);
    RenderingCommandBuffer* commands = RenderingCommandBuffer::Create(kMemRenderer);
    commands->SetName("ComputeScene");
    commands->SetComputeValueParam(shader->GetInstanceID(), scaleName, 4, &kComputeSceneScale);
    commands->SetComputeBufferParam(shader->GetInstanceID(), kernel, resultName, s_Compute.result->GetBufferID());
    commands->DispatchCompute(shader->GetInstanceID(), kernel, int32_t(groups), 1, 1);
    // Execution comes before the release and the read-back, as recording alone does not touch the
    // buffer.
    Graphics::ExecuteCommandBuffer(*commands);
    commands->Release();
    s_Compute.readBacks.push_back(ReadComputeSceneResult());
    context.Log("compute: command buffer dispatch read back %s\n", DescribeComputeReadBack(s_Compute.readBacks.back()).c_str());
    // On other devices the scene ends here with three blocks and no render target.
    if (context.deviceName == "glcore" || context.deviceName == "vulkan")
        return DrawComputeScenePoints(context, *shader, kernel);
    return true;
}

// One block per read-back, pixel i (rows top first) holding element i's bytes.
ComparedImage EncodeComputeReadBacks(const std::vector<std::vector<uint32_t>>& readBacks)
{
    ComparedImage image;
    image.width = kComputeSceneSide;
    for (const std::vector<uint32_t>& values : readBacks)
    {
        // The offset where this block begins: 0, then 4,096, then 8,192 bytes, as a block takes 32
        // x 32 x 4 bytes. Three read-backs give an image 32 wide and 96 high.
        const size_t at = image.rgba.size();
        image.rgba.resize(at + size_t(kComputeSceneSide) * kComputeSceneSide * 4, 0);
        // The length is capped so that a long read-back cannot run past its block, while a short
        // one leaves zeros. On a little-endian machine element 100 (value 300) becomes the bytes
        // 44 1 0 0 at pixel 4 of row 3.
        std::memcpy(image.rgba.data() + at, values.data(), std::min<size_t>(values.size(), kComputeSceneElements) * 4);
        image.height += kComputeSceneSide;
    }
    return image;
}

bool ReadResult(GfxSceneContext& context, ComparedImage& image)
{
    image = EncodeComputeReadBacks(s_Compute.readBacks);
    if (s_Compute.targets.empty())
        return true;
    ComparedImage points;
    const uint32_t name = FindDeviceGLTexture(s_Compute.targets[0]->GetTextureID());
    // A name of 0 means the device has no GL texture for the target, so it is tested before the
    // read.
    if (name == 0 || !ReadTexture2DImage(*context.gl, name, int32_t(kComputeSceneSide), int32_t(kComputeSceneSide), points))
    {
        context.Log("compute: the points target cannot be read back\n");
        return false;
    }
    // The points go last, in the same order as in the reference, so the blocks line up when
    // compared.
    image = StackImages(image, points);
    return true;
}

// Vulkan: the points target copied out of the device's image by the harness's own commands.
bool ReadVulkanResult(GfxSceneContext& context, ComparedImage& image)
{
    image = EncodeComputeReadBacks(s_Compute.readBacks);
    if (s_Compute.targets.empty())
        return true;
    DeviceImageReader reader(*context.device);
    ComparedImage points;
    std::string error;
    if (!ReadDeviceImageRGBA8(reader, s_Compute.targets[0]->GetTextureID(), int32_t(kComputeSceneSide), int32_t(kComputeSceneSide),
            points.rgba, error))
    {
        context.Log("compute: the points target cannot be read back: %s\n", error.c_str());
        return false;
    }
    // The reader fills only the bytes, so the size is set here before the images are stacked.
    points.width = points.height = kComputeSceneSide;
    image = StackImages(image, points);
    return true;
}

// The points as the shader places them: element i on pixel (i mod 32, i / 32) from the bottom left.
ComparedImage ComputeScenePointsImage(const std::vector<uint32_t>& values)
{
    ComparedImage image;
    image.width = image.height = kComputeSceneSide;
    image.rgba.assign(size_t(kComputeSceneSide) * kComputeSceneSide * 4, 0);
    for (uint32_t i = 0; i < kComputeSceneElements && i < values.size(); ++i)
    {
        // Image rows count from the top but the points from the bottom, so the row is flipped:
        // element 0 lands in row 31, element 40 at column 8 of row 30, and element 1,023 in row 0.
        const uint32_t row = kComputeSceneSide - 1 - i / kComputeSceneSide;
        std::memcpy(image.Pixel(i % kComputeSceneSide, row), &values[i], 4);
    }
    return image;
}

// The kernel's text compiled, bound and dispatched by raw GL calls, read back through a mapping.
bool RunRawGLComputeReference(GfxSceneContext& context, std::vector<uint32_t>& values)
{
    GLApiWrapper& gl = *context.gl;
    // Desktop GL and GL ES need different shader headers, so the kernel has one text for each.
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
    // Deleting an attached shader only marks it; it lives on until the program is deleted, so no
    // later path has to free it.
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
    // The block is 16 bytes long with the scale in the first four and zeros after it.
    const uint32_t block[4] = {kComputeSceneScale, 0, 0, 0};
    gl.glBindBuffer(GL_UNIFORM_BUFFER, buffers[1]);
    gl.glBufferData(GL_UNIFORM_BUFFER, sizeof(block), block, GL_STATIC_DRAW);
    const GLuint blockIndex = gl.glGetUniformBlockIndex(program, "Params");
    // Uniform and storage buffers have separate sets of binding points, so both can use index 0
    // without disturbing each other.
    gl.glUniformBlockBinding(program, blockIndex, 0);
    gl.glUseProgram(program);
    gl.glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 0, buffers[0]);
    gl.glBindBufferBase(GL_UNIFORM_BUFFER, 0, buffers[1]);
    gl.glDispatchCompute(kComputeSceneElements / kComputeFixtureGroupSize, 1, 1);
    // Shader writes to storage buffers are not ordered with later commands by themselves; without
    // the buffer update bit the mapping below could still see the zeros.
    gl.glMemoryBarrier(GL_BUFFER_UPDATE_BARRIER_BIT | GL_SHADER_STORAGE_BARRIER_BIT);
    gl.glBindBuffer(GL_SHADER_STORAGE_BUFFER, buffers[0]);
    const void* mapped = gl.glMapBufferRange(GL_SHADER_STORAGE_BUFFER, 0, GLsizeiptr(kComputeSceneElements * 4), GL_MAP_READ_BIT);
    // Filled before the mapping is tested, so a failed mapping logs a wrong element 0 and the
    // function returns false.
    values.assign(kComputeSceneElements, 0xFFFFFFFFu);
    if (mapped != nullptr)
    {
        std::memcpy(values.data(), mapped, values.size() * 4);
        gl.glUnmapBuffer(GL_SHADER_STORAGE_BUFFER);
    }
    // Indexed and general binding points are separate state, so both are cleared; the buffers and
    // the program are deleted only once nothing is bound.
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

// The values drawn by raw GL calls with the points shader's text into a texture of the harness's own.
bool DrawRawGLComputePoints(GfxSceneContext& context, const std::vector<uint32_t>& values, ComparedImage& image)
{
    GLApiWrapper& gl = *context.gl;
    ReferenceProgram program;
    if (!MakeReferenceProgram(gl, kComputeFixturePointsGLSL, context.level, program))
    {
        context.Log("compute: the reference points program does not link\n");
        return false;
    }
    GLint previousFramebuffer = 0;
    // The framebuffer binding is noted so that it can be put back after the draw.
    gl.glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &previousFramebuffer);
    const uint32_t texture = MakeReferenceTexture(gl, int32_t(kComputeSceneSide), int32_t(kComputeSceneSide), false);
    GLuint framebuffer = 0, buffer = 0, vertexArray = 0;
    gl.glGenFramebuffers(1, &framebuffer);
    gl.glBindFramebuffer(GL_DRAW_FRAMEBUFFER, framebuffer);
    gl.glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    gl.glGenBuffers(1, &buffer);
    gl.glBindBuffer(GL_SHADER_STORAGE_BUFFER, buffer);
    gl.glBufferData(GL_SHADER_STORAGE_BUFFER, GLsizeiptr(values.size() * 4), values.data(), GL_STATIC_DRAW);
    gl.glGenVertexArrays(1, &vertexArray);
    // A core profile refuses to draw without a vertex array bound, even when, as here, it holds no
    // attributes and the data comes from the storage buffer.
    gl.glBindVertexArray(vertexArray);
    // The values must reach the texture byte for byte. Their top byte, used as alpha, is 0 since
    // none exceeds 3,069, so blending could wipe them out, and depth or scissor tests could drop
    // points.
    gl.glDisable(GL_BLEND);
    gl.glDisable(GL_DEPTH_TEST);
    gl.glDisable(GL_SCISSOR_TEST);
    // The viewport has the texture's exact size, so that each point covers its own pixel.
    gl.glViewport(0, 0, GLsizei(kComputeSceneSide), GLsizei(kComputeSceneSide));
    gl.glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    gl.glClear(GL_COLOR_BUFFER_BIT);
    gl.glUseProgram(program.program);
    gl.glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 0, buffer);
    gl.glDrawArrays(GL_POINTS, 0, GLsizei(values.size()));
    gl.glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 0, 0);
    gl.glBindBuffer(GL_SHADER_STORAGE_BUFFER, 0);
    gl.glUseProgram(0);
    gl.glBindVertexArray(0);
    gl.glBindFramebuffer(GL_DRAW_FRAMEBUFFER, GLuint(previousFramebuffer));
    // The texture is read while it still exists; the result is returned only after all the objects
    // are deleted.
    const bool read = ReadTexture2DImage(gl, texture, int32_t(kComputeSceneSide), int32_t(kComputeSceneSide), image);
    gl.glDeleteVertexArrays(1, &vertexArray);
    gl.glDeleteBuffers(1, &buffer);
    gl.glDeleteFramebuffers(1, &framebuffer);
    gl.glDeleteTextures(1, &texture);
    gl.glDeleteProgram(program.program);
    return read;
}

bool DrawReference(GfxSceneContext& context, ComparedImage& image)
{
    std::vector<uint32_t> values;
    if (!RunRawGLComputeReference(context, values))
        return false;
    // One raw dispatch stands for all three blocks, since the three ways of dispatching have to
    // give identical numbers.
    image = EncodeComputeReadBacks({values, values, values});
    // The number of blocks follows what Run drew, so this has to be called after Run and before
    // Finish empties the list.
    if (s_Compute.targets.empty())
        return true;
    ComparedImage points;
    if (!DrawRawGLComputePoints(context, values, points))
        return false;
    image = StackImages(image, points);
    return true;
}

bool DrawVulkanReference(GfxSceneContext& context, ComparedImage& image)
{
    (void)context;
    std::vector<uint32_t> values(kComputeSceneElements);
    for (uint32_t i = 0; i < kComputeSceneElements; ++i)
        values[i] = kComputeSceneScale * i;
    // The fourth block is added without looking at the targets, because on "vulkan" Run succeeds
    // only if the points were drawn.
    image = StackImages(EncodeComputeReadBacks({values, values, values}), ComputeScenePointsImage(values));
    return true;
}

// Works after a Run that stopped at any step: whatever was not made is still null, empty or false
// and is passed over.
void Finish(GfxSceneContext& context)
{
    (void)context;
    for (ComputeBuffer* buffer : {s_Compute.result, s_Compute.arguments})
    {
        if (buffer == nullptr)
            continue;
        // The device's buffer is given up first, then the object that wraps it.
        buffer->DestroyBuffer();
        delete buffer;
    }
    // The material goes before the loaded fixture data is stopped, since its shader came from
    // there.
    if (s_Compute.points != nullptr)
        DestroyObjectInstance(s_Compute.points);
    // No target may remain active while the textures are released and destroyed.
    RenderTexture::SetActive(nullptr);
    RenderTexture::ReleaseAll();
    for (RenderTexture* texture : s_Compute.targets)
        if (texture != nullptr)
            DestroyObjectInstance(texture);
    // The registry is destroyed after the render textures, the reverse of the order in which they
    // were made.
    if (s_Compute.madeRegistry)
        DestroyRenderSurfaceRegistry();
    s_Compute.data.Stop();
    if (s_Compute.initializedClass)
        ComputeShader::CleanupClass();
    // The state is static and outlives the scene, so it is reset; stale pointers would otherwise
    // be freed again by a later Finish.
    s_Compute.result = nullptr;
    s_Compute.arguments = nullptr;
    s_Compute.readBacks.clear();
    s_Compute.targets.clear();
    s_Compute.points = nullptr;
    s_Compute.madeRegistry = false;
    s_Compute.initializedClass = false;
}
} // namespace

// A const object at namespace scope is local to its file by default; this declaration gives it
// external linkage, so other files can refer to the scene.
extern const GfxScene kSceneCompute;
// Vulkan has its own reference and read-back functions here, because the other pair works through
// raw GL calls.
const GfxScene kSceneCompute = {"compute",
    "the compute fixture's kernel CSMain writing 3 x i into a 1,024-element compute buffer by a direct dispatch, an "
    "indirect dispatch and a command buffer, read back, and drawn as the vertex source of 1,024 points after a "
    "command buffer's dispatch",
    &Run, &ReadResult, &DrawReference, &Finish, &DrawVulkanReference, false, false, &ReadVulkanResult};
