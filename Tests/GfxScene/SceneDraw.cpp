// Scene "draw": the fixture variants are compiled through the device ("Test/Broken" fails and is
// reported; the scene goes on) and their reflected tables are logged, one line per entry, for the
// test to compare with the tables it writes from the binding rules. Two overlapping quads at
// different depths ("Test/Lit", each sampling one texel of a 2 x 1 red and green texture) are drawn
// depth-tested into a 4x multisampled render texture, which is resolved into a texture, grabbed
// into another, and drawn over the whole back buffer; CaptureScreenshot reads the frame. The quad
// pass is drawn a second time at once, and in direct threading the GL calls of that second pass
// are counted: no glUniform* and no bind. The frame statistics of the first pass are logged.
//
// The reference draws the same quads with the same GLSL texts (their two sections cut out by hand)
// through raw GL, resolves with glBlitFramebuffer, copies and draws the result to the window.
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/ShaderState/BuiltinShaderParamValues.h"
#include "Runtime/GfxDevice/Geometry/DrawBuffersRange.h"
#include "Runtime/GfxDevice/Geometry/GfxBuffer.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/Textures/GfxTextureSamplerSettings.h"
#include "Runtime/GfxDevice/Programs/GpuProgram.h"
#include "Runtime/GfxDevice/Programs/GpuProgramParameters.h"
#include "Runtime/GfxDevice/Programs/GpuProgramValueStream.h"
#include "Runtime/GfxDevice/Caps/GraphicsCaps.h"
#include "Runtime/GfxDevice/RenderPasses/RenderPassSetup.h"
#include "Runtime/GfxDevice/ShaderState/ShaderParameterSheet.h"
#include "Runtime/GfxDevice/Programs/ShaderStagePrograms.h"
#include "Runtime/GfxDevice/Geometry/VertexChannelLayout.h"
#include "Runtime/GfxDevice/Geometry/VertexStreamSource.h"
#include "Runtime/GfxDevice/opengles/Wrapper/GLApiWrapper.h"
#include "Runtime/GfxDevice/opengles/Context/GLContextLevel.h"
#include "Runtime/GfxDevice/opengles/Device/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/TestSupport/Tests/GLCallCounter.h"
#include "Runtime/GfxDevice/opengles/TestSupport/Tests/GLSLTestVariants.h"
#include "Tests/GfxScene/GfxScene.h"
#include "Tests/GfxScene/GfxSceneDirectGL.h"
#include "Tests/GfxScene/GfxSceneDraws.h"
#include "Tests/GfxScene/GfxSceneVulkanPrograms.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Player/Shaders/PropertyNameServices.h"

namespace
{
// Position (3 floats), normal (3 floats), texture coordinate 0 (2 floats): 32 bytes.
struct SceneDrawVertex
{
    // The offsets in Run's vertex layout follow this member order, so moving or resizing a member
    // means changing the layout and the shared vertex data as well.
    float position[3];
    float normal[3];
    float uv[2];
};

// Quad A near (z 0.2, red texel), quad B far (z 0.6, green texel) overlapping it, then the quad
// over the whole target that shows the grabbed texture.
constexpr float kNearZ = 0.2f;
// Quad A is drawn first, so the overlap (x and y both from -0.25 to 0.25) stays red only if the
// depth test rejects quad B there. Without the test, B comes later and would paint it green.
constexpr float kFarZ = 0.6f;
// Four vertices a quad, from bottom left clockwise. The u values 0.25 and 0.75 are the centres of
// the two texels of a texture 2 wide, (0 + 0.5) / 2 and (1 + 0.5) / 2, so each coloured quad reads
// one texel only.
const SceneDrawVertex kSceneDrawVertices[12] = {
    {{-0.75f, -0.75f, kNearZ}, {0, 0, 1}, {0.25f, 0.5f}}, {{-0.75f, 0.25f, kNearZ}, {0, 0, 1}, {0.25f, 0.5f}},
    {{0.25f, 0.25f, kNearZ}, {0, 0, 1}, {0.25f, 0.5f}}, {{0.25f, -0.75f, kNearZ}, {0, 0, 1}, {0.25f, 0.5f}},
    {{-0.25f, -0.25f, kFarZ}, {0, 0, 1}, {0.75f, 0.5f}}, {{-0.25f, 0.75f, kFarZ}, {0, 0, 1}, {0.75f, 0.5f}},
    {{0.75f, 0.75f, kFarZ}, {0, 0, 1}, {0.75f, 0.5f}}, {{0.75f, -0.25f, kFarZ}, {0, 0, 1}, {0.75f, 0.5f}},
    {{-1.0f, -1.0f, 0.0f}, {0, 0, 1}, {0.0f, 0.0f}}, {{-1.0f, 1.0f, 0.0f}, {0, 0, 1}, {0.0f, 1.0f}},
    {{1.0f, 1.0f, 0.0f}, {0, 0, 1}, {1.0f, 1.0f}}, {{1.0f, -1.0f, 0.0f}, {0, 0, 1}, {1.0f, 0.0f}},
};
// Six indices a quad, counted from the start of the whole vertex array: the second quad uses 4 to
// 7, the third 8 to 11. No draw needs a base vertex, and a quad is picked by its place in this
// list alone.
const uint16_t kSceneDrawIndices[18] = {0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7, 8, 9, 10, 8, 10, 11};
const uint8_t kCheckerTexels[8] = {255, 0, 0, 255, 0, 255, 0, 255};
constexpr float kSceneDrawClear[4] = {0.1f, 0.2f, 0.3f, 1.0f};

// Run fills this and the other functions read it. A null pointer or a zero texture means the
// object was not made, which lets Finish tell how far Run got.
struct DrawScene
{
    GpuProgram* lit = nullptr;
    GpuProgram* broken = nullptr;
    // Borrowed from litRecord, so it must not be used once that record has been released.
    GpuProgramParameters* litParameters = nullptr;
    GpuProgramCreationRecord* litRecord = nullptr;
    GpuProgramCreationRecord* brokenRecord = nullptr;
    GfxBuffer* vertices = nullptr;
    GfxBuffer* indices = nullptr;
    TextureID checker = 0;
    RenderSurface* multisampled = nullptr;
    RenderSurface* multisampledDepth = nullptr;
    TextureID resolvedTexture = 0;
    RenderSurface* resolved = nullptr;
    TextureID grabbedTexture = 0;
    RenderSurface* grabbed = nullptr;
    // DrawReference reads this to build its own target with the same sample count, so Run has to
    // come first.
    int32_t samples = 1;
    std::vector<uint8_t> frame;
} s_Draw;

// The creation record comes back through the reference; the caller keeps it beside the program,
// because Finish hands both to ReleaseSceneObjects together.
GpuProgram* MakeVariantProgram(GfxDevice& device, const char* name, int32_t level, GpuProgramCreationRecord*& record)
{
    const GLSLTestVariant variant = GetGLSLTestVariant(name, level);
    return MakeSceneProgram(device, variant.name, variant.text, record);
}

// Nearest filtering keeps neighbouring texels from mixing: the checker gives pure red or green,
// and the grabbed texture, as large as the window, is shown texel for pixel.
void SetPointSampling(GfxDevice& device, TextureID texture)
{
    GfxTextureSamplerSettings settings;
    settings.filterMode = kTexFilterNearest;
    settings.wrapU = settings.wrapV = settings.wrapW = kTexWrapClamp;
    device.SetTextureParams(texture, 2, settings);
}

int32_t SceneName(const char* text)
{
    int32_t id = -1;
    InternPropertyName(id, text);
    return id;
}

// The sheet is rebuilt with the same values at each call and only the texture can differ. That is
// what makes the repeated pass in Run an exact repeat; a value that changed from call to call
// would cost uniform uploads there.
void BindLit(GfxDevice& device, TextureID texture)
{
    ShaderParameterSheet sheet;
    // A scale of 1 and an offset of 0 leave the texture coordinates as stored in the vertices.
    sheet.SetVector(SceneName("_MainTex_ST"), Vector4f(1, 1, 0, 0));
    sheet.SetVector(SceneName("_Tint"), Vector4f(1, 1, 1, 1));
    // The same direction as the normal in every vertex, so their dot product is 1 on all three
    // quads.
    sheet.SetVector(SceneName("_LightDir"), Vector4f(0, 0, 1, 0));
    sheet.SetFloat(SceneName("_Intensity"), 1.0f);
    sheet.SetFloat(SceneName("_Mode"), 1.0f);
    sheet.SetTextureProperty(SceneName("_MainTex"), texture, 2);
    BindScenePass(device, s_Draw.lit, s_Draw.litParameters, sheet);
}

// Both first and count are in quads, not indices. The local array holds two ranges, so count must
// not exceed 2.
void DrawQuads(GfxDevice& device, VertexDeclaration* declaration, int32_t first, int32_t count)
{
    VertexStreamSource stream;
    stream.m_Buffer = s_Draw.vertices;
    stream.m_Stride = sizeof(SceneDrawVertex);
    DrawBuffersRange ranges[2];
    for (int32_t i = 0; i < count; ++i)
    {
        ranges[i].m_Topology = 0;
        // A byte offset: 6 indices of 2 bytes make 12 bytes a quad. Run's call with first 2 starts
        // at byte 24, which is index 12, the start of the full-window quad.
        ranges[i].m_FirstIndexByte = (first + i) * 6 * 2;
        ranges[i].m_IndexCount = 6;
        ranges[i].m_VertexCount = 4;
    }
    // 0x0B has bits 0, 1 and 3 set, matching the channels that Run fills in the vertex layout. A
    // channel added there needs its bit here too.
    device.DrawBuffers(s_Draw.indices, &stream, 1, ranges, count, declaration, 0x0B);
}

// Depth may be null, as in the grab step, where nothing is drawn.
RenderTargetSetup SceneTargets(RenderSurface* color, RenderSurface* depth)
{
    RenderTargetSetup setup;
    setup.color[0] = color;
    setup.depth = depth;
    setup.colorCount = 1;
    return setup;
}

// Writes loose values first, then each constant buffer followed by its members, then textures,
// then built-in matrices. The lines follow the order of the tables, and since a test compares
// them, a change to the wording or the order here has to be matched there.
void LogParameters(const GfxSceneContext& context, const char* name, const GpuProgramParameters& params)
{
    for (const ValueParameter& value : params.m_ValueParams)
        context.Log("params %s: value %s type %d rows %d cols %d array %d flags %d\n", name, GetPropertyName(value.m_NameID),
            value.m_Type, value.m_RowCount, value.m_ColCount, value.m_ArraySize, value.m_Flags);
    for (const ConstantBuffer& block : params.m_ConstantBuffers)
    {
        context.Log("params %s: block %s size %d bind %d\n", name, GetPropertyName(block.m_NameID), block.m_Size, block.m_BindIndex);
        for (const ValueParameter& value : block.m_ValueParams)
            context.Log("params %s: block %s value %s offset %d type %d rows %d cols %d array %d\n", name,
                GetPropertyName(block.m_NameID), GetPropertyName(value.m_NameID), value.m_Index, value.m_Type,
                value.m_RowCount, value.m_ColCount, value.m_ArraySize);
    }
    for (const TextureParameter& texture : params.m_TextureParams)
        context.Log("params %s: texture %s unit %d sampler %d dimension %d\n", name, GetPropertyName(texture.m_NameID),
            texture.m_Index, texture.m_SamplerIndex, texture.m_Dimension);
    for (int32_t i = 0; i < kBuiltinInstanceMatrixParamCount; ++i)
    {
        const BuiltinInstanceMatrixBinding& matrix = params.m_BuiltinMatrices[i];
        // An index of -1 marks a matrix that the program does not use, and it gets no line. The
        // number logged after "builtin" is the slot i in the table, not the matrix's own index.
        if (matrix.m_Index != -1)
            context.Log("params %s: builtin %d rows %d cols %d key %u vectors %d\n", name, i, matrix.m_RowCount, matrix.m_ColCount,
                matrix.m_BufferKey, matrix.m_IsVectorArray ? 1 : 0);
    }
}

// Checks on the program, buffers and surfaces all come before BeginFrame, so a failed setup
// returns without leaving a frame open. Whatever was made by then stays in s_Draw for Finish to
// release.
bool Run(GfxSceneContext& context)
{
    GfxDevice& device = *context.device;
    const GpuCapabilities& caps = GetGpuCapabilities();
    const bool vulkan = context.deviceName == "vulkan";
    if (vulkan)
    {
        s_Draw.lit = MakeVulkanLitProgram(device, s_Draw.litRecord);
        s_Draw.broken = MakeVulkanBrokenProgram(device, s_Draw.brokenRecord);
    }
    else
    {
        s_Draw.lit = MakeVariantProgram(device, "Test/Lit", context.level, s_Draw.litRecord);
        s_Draw.broken = MakeVariantProgram(device, "Test/Broken", context.level, s_Draw.brokenRecord);
    }
    // The GL device reflects its own tables; the Vulkan program's come with it.
    s_Draw.litParameters = vulkan ? &s_Draw.litRecord->m_Parameters : s_Draw.litRecord->m_CreatedParameters;
    if (s_Draw.lit == nullptr || !s_Draw.lit->IsSupported() || s_Draw.litParameters == nullptr)
    {
        context.Log("draw: Test/Lit did not build\n");
        return false;
    }
    // Only logged, never a reason to stop: 0 is the expected answer here, and the scene does not
    // draw with this program.
    context.Log("draw: Test/Broken supported %d\n", s_Draw.broken != nullptr && s_Draw.broken->IsSupported() ? 1 : 0);
    LogParameters(context, "Test/Lit", *s_Draw.litParameters);

    GfxBufferDesc vertexDesc;
    vertexDesc.m_Size = sizeof(kSceneDrawVertices);
    vertexDesc.m_Target = 1;
    vertexDesc.m_Stride = sizeof(SceneDrawVertex);
    s_Draw.vertices = device.CreateBuffer(vertexDesc, kSceneDrawVertices, 0);
    GfxBufferDesc indexDesc;
    indexDesc.m_Size = sizeof(kSceneDrawIndices);
    indexDesc.m_Target = 2;
    // The size of one uint16_t index, which DrawQuads also assumes in its byte offsets.
    indexDesc.m_Stride = 2;
    s_Draw.indices = device.CreateBuffer(indexDesc, kSceneDrawIndices, 0);
    VertexChannelLayout layout;
    // The second number is the byte offset and the last the float count: position at 0, normal
    // after 3 floats at 12, texture coordinate after 6 floats at 24. Channel 2 is left at its
    // default.
    layout.channels[0] = {0, 0, 0, 3};
    layout.channels[1] = {0, 12, 0, 3};
    layout.channels[3] = {0, 24, 0, 2};
    VertexDeclaration* declaration = device.GetVertexDeclaration(layout);
    s_Draw.checker = device.CreateTextureID();
    device.UploadTexture2D(s_Draw.checker, 2, kCheckerTexels, sizeof(kCheckerTexels), 2, 1, kFormatR8G8B8A8_UNorm, 1, 0, 0);
    SetPointSampling(device, s_Draw.checker);
    if (s_Draw.vertices == nullptr || s_Draw.indices == nullptr || declaration == nullptr)
    {
        context.Log("draw: the device made no buffers or declaration\n");
        return false;
    }

    // Every Vulkan device renders multisampled; the capability bit is the GL device's.
    s_Draw.samples = vulkan || caps.hasMultisampling ? 4 : 1;
    const int32_t w = context.width, h = context.height;
    // A multisampled surface gets no texture, as it is resolved before anything samples it. With
    // one sample it is given a texture of its own, and the quads land there directly.
    s_Draw.multisampled = device.CreateRenderColorSurface(s_Draw.samples > 1 ? 0 : device.CreateTextureID(), w, h, s_Draw.samples, 1, 2, 0, 0);
    // The depth surface takes the same sample count as the colour surface, since attachments of
    // one framebuffer must agree on it.
    s_Draw.multisampledDepth = device.CreateRenderDepthSurface(0, w, h, s_Draw.samples, 2, 2, 0);
    s_Draw.resolvedTexture = device.CreateTextureID();
    s_Draw.resolved = device.CreateRenderColorSurface(s_Draw.resolvedTexture, w, h, 1, 1, 2, 0, 0);
    s_Draw.grabbedTexture = device.CreateTextureID();
    s_Draw.grabbed = device.CreateRenderColorSurface(s_Draw.grabbedTexture, w, h, 1, 1, 2, 0, 0);
    if (s_Draw.multisampled == nullptr || s_Draw.multisampledDepth == nullptr || s_Draw.resolved == nullptr || s_Draw.grabbed == nullptr)
    {
        context.Log("draw: the device made no render surfaces\n");
        return false;
    }
    SetPointSampling(device, s_Draw.grabbedTexture);

    SetSceneClipSpaceDrawing(device);
    // Set once and left in force for all the draws, the one to the window included.
    device.SetDepthState(device.CreateDepthState(GfxDepthState {}));

    const ColorRGBAf clear(kSceneDrawClear[0], kSceneDrawClear[1], kSceneDrawClear[2], kSceneDrawClear[3]);
    device.BeginFrame();
    // The statistics bracket runs to EndFrameStats and so spans both quad passes and the window
    // quad.
    device.BeginFrameStats();
    device.SetRenderTargets(SceneTargets(s_Draw.multisampled, s_Draw.multisampledDepth));
    device.SetViewport(RectInt {0, 0, w, h});
    // Depth is cleared to the far end, 1.0, so that the first quad has nothing in front of it.
    device.Clear(7, clear, 1.0f, 0);
    BindLit(device, s_Draw.checker);
    DrawQuads(device, declaration, 0, 2);

    // The same pass at once: everything it needs is in place already.
    GfxDeviceGLES* direct = dynamic_cast<GfxDeviceGLES*>(&device);
    // Declared outside the block because the counters object ends with it and the numbers are
    // logged afterwards.
    SceneGLCallCounts counts;
    {
        // The block limits the counting to the repeated bind and draw; the resolve and grab below
        // stay out of it. For a device that is not a GfxDeviceGLES the pointer is null, and no
        // count is logged.
        SceneGLCallCounters counters(direct);
        BindLit(device, s_Draw.checker);
        DrawQuads(device, declaration, 0, 2);
        counts = counters.Counts();
    }
    if (direct != nullptr)
        context.Log("draw: second pass %lld uniform calls, %lld bind calls\n", (long long)counts.uniforms, (long long)counts.binds);

    // With one sample the quads are in a texture already, and the resolve target stays unused.
    RenderSurface* resolved = s_Draw.multisampled;
    if (s_Draw.samples > 1)
    {
        device.ResolveColorSurface(s_Draw.multisampled, s_Draw.resolved);
        resolved = s_Draw.resolved;
    }
    // The grab call names only its destination, so the surface to read from must be the current
    // render target.
    device.SetRenderTargets(SceneTargets(resolved, nullptr));
    device.GrabIntoRenderTexture(s_Draw.grabbed, nullptr, 0, 0, w, h);

    device.SetRenderTargets(SceneTargets(device.GetBackBufferColorSurface(), device.GetBackBufferDepthSurface()));
    device.SetViewport(RectInt {0, 0, w, h});
    device.Clear(7, clear, 1.0f, 0);
    BindLit(device, s_Draw.grabbedTexture);
    // Third quad only. It lies at z 0, in front of the cleared depth, and covers the whole window,
    // so none of the clear colour set just before remains around it.
    DrawQuads(device, declaration, 2, 1);
    device.EndFrameStats();
    // The result is kept and tested only after the statistics are logged, so that line appears
    // even when the capture fails.
    const bool captured = CaptureSceneFrame(device, w, h, s_Draw.frame);

    // The device that executes the calls may not be the one this scene talks to, and the counters
    // are read from the executing one. If there is none, the scene's own device is asked.
    GfxDevice* executing = GetExecutingGfxDevice();
    const GfxDeviceStatCounters& stats = (executing != nullptr ? executing : &device)->GetFrameStats().GetCounters();
    context.Log("draw: stats draw calls %d batches %d triangles %lld vertices %lld\n", stats.m_DrawCalls, stats.m_Batches,
        (long long)stats.m_Triangles, (long long)stats.m_Vertices);
    if (!captured)
    {
        context.Log("draw: CaptureScreenshot failed\n");
        return false;
    }
    return true;
}

// Makes no GL or device call: it only converts the bytes that Run captured, whose rows start at
// the bottom.
bool ReadResult(GfxSceneContext& context, ComparedImage& image)
{
    image = ImageFromBottomUpRows(s_Draw.frame, context.width, context.height);
    return true;
}

bool DrawReference(GfxSceneContext& context, ComparedImage& image)
{
    GLApiWrapper& gl = *context.gl;
    const int32_t w = context.width, h = context.height;
    const bool es2 = context.level == kGLContextLevelES20;
    ReferenceProgram program;
    if (!MakeReferenceProgram(gl, GetGLSLTestVariant("Test/Lit", context.level).text, context.level, program))
    {
        context.Log("draw: the reference program did not build\n");
        return false;
    }
    gl.glUseProgram(program.program);
    SetReferenceLitUniforms(gl, program.program, es2);

    const GLuint checker = MakeReferenceTextureWithTexels(gl, 2, 1, kCheckerTexels, es2);
    // The vertex and index buffers stay bound from here on, so the last argument of both
    // glDrawElements calls is a byte offset into the index buffer, not an address.
    ReferenceGeometry geometry = MakeReferenceGeometry(gl, kSceneDrawVertices, sizeof(kSceneDrawVertices), kSceneDrawIndices,
        sizeof(kSceneDrawIndices), program, es2);

    // The multisampled target, or with one sample a texture target.
    ReferenceTarget multisampled = MakeReferenceTarget(gl, w, h, s_Draw.samples, true, es2);
    gl.glBindFramebuffer(GL_FRAMEBUFFER, multisampled.framebuffer);
    ClearReferenceTarget(gl, context, kSceneDrawClear);
    gl.glEnable(GL_DEPTH_TEST);
    gl.glDepthFunc(GL_LESS);
    gl.glDepthMask(GL_TRUE);
    BindReferenceTexture(gl, checker);
    // Both quads in one call, 2 x 6 indices. A still comes before B, as in the device's two
    // ranges.
    gl.glDrawElements(GL_TRIANGLES, 12, GL_UNSIGNED_SHORT, nullptr);

    // Copies the handles only. With one sample both variables name the same GL objects, which is
    // why the release below is conditional.
    ReferenceTarget resolved = multisampled;
    if (s_Draw.samples > 1)
    {
        resolved = MakeReferenceTarget(gl, w, h, 1, false, es2);
        gl.glBindFramebuffer(GL_READ_FRAMEBUFFER, multisampled.framebuffer);
        gl.glBindFramebuffer(GL_DRAW_FRAMEBUFFER, resolved.framebuffer);
        // Blitting from a multisampled to a single-sampled framebuffer is what resolves the
        // samples. The two rectangles must be the same size, as GL does not scale a multisampled
        // source.
        gl.glBlitFramebuffer(0, 0, w, h, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    }
    const GLuint grabbed = MakeReferenceTextureWithTexels(gl, w, h, nullptr, es2);
    // Sets the read binding back from the multisampled framebuffer to the resolved one.
    // glCopyTexSubImage2D reads from that binding and raises an error if it is multisampled.
    gl.glBindFramebuffer(GL_FRAMEBUFFER, resolved.framebuffer);
    gl.glActiveTexture(GL_TEXTURE0);
    gl.glBindTexture(GL_TEXTURE_2D, grabbed);
    gl.glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, w, h);

    gl.glBindFramebuffer(GL_FRAMEBUFFER, 0);
    gl.glDisable(GL_DEPTH_TEST);
    ClearReferenceTarget(gl, context, kSceneDrawClear);
    gl.glEnable(GL_DEPTH_TEST);
    BindReferenceTexture(gl, grabbed);
    // Skips the 12 indices of the first two quads, 24 bytes.
    gl.glDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, reinterpret_cast<const void*>(uintptr_t(12 * 2)));
    const bool read = ReadFramebufferImage(gl, 0, w, h, image);

    // A program still in use would only be marked by glDeleteProgram, not deleted, so it is
    // unbound first.
    gl.glUseProgram(0);
    ReleaseReferenceGeometry(gl, geometry);
    // With one sample, resolved is multisampled under another name, and releasing both would
    // delete the same objects twice.
    if (s_Draw.samples > 1)
        ReleaseReferenceTarget(gl, resolved);
    ReleaseReferenceTarget(gl, multisampled);
    GLuint textures[2] = {checker, grabbed};
    gl.glDeleteTextures(2, textures);
    gl.glDeleteProgram(program.program);
    return read;
}

void Finish(GfxSceneContext& context)
{
    GfxDevice& device = *context.device;
    for (RenderSurface* surface : {s_Draw.multisampled, s_Draw.multisampledDepth, s_Draw.resolved, s_Draw.grabbed})
    {
        if (surface != nullptr)
            device.DestroyRenderSurface(surface);
    }
    if (s_Draw.checker != 0)
        device.DeleteTexture(s_Draw.checker);
    ReleaseSceneObjects(device, s_Draw.vertices, s_Draw.indices, s_Draw.lit, s_Draw.litRecord);
    // The buffers went with the first call, so this one passes null for them and releases just the
    // second program and its record.
    ReleaseSceneObjects(device, nullptr, nullptr, s_Draw.broken, s_Draw.brokenRecord);
    // Drops the freed pointers, litParameters among them, and the captured bytes, so a later Run
    // starts from the defaults.
    s_Draw = DrawScene();
}
} // namespace

extern const GfxScene kSceneDraw;
const GfxScene kSceneDraw = {"draw",
    "depth-tested quads into a 4x multisampled render texture, resolved, grabbed and drawn to the back buffer",
    &Run, &ReadResult, &DrawReference, &Finish};
