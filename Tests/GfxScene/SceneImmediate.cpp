// Scene "immediate": immediate-mode batches through the device's transient chunks with
// "Test/Unlit": two red triangles, a green quad as a four-vertex strip, and a blue zigzag strip of
// 800 vertices, which passes the 768 vertices of one chunk and goes on in the next with its last
// two vertices carried over. The reference draws the same vertices with glDrawArrays.
#include <vector>

#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceStates.h"
#include "Runtime/GfxDevice/Programs/GpuProgram.h"
#include "Runtime/GfxDevice/Programs/GpuProgramParameters.h"
#include "Runtime/GfxDevice/Interface/ImmediateModeState.h"
#include "Runtime/GfxDevice/RenderPasses/RenderPassSetup.h"
#include "Runtime/GfxDevice/ShaderState/ShaderParameterSheet.h"
#include "Runtime/GfxDevice/opengles/Wrapper/GLApiWrapper.h"
#include "Runtime/GfxDevice/opengles/Context/GLContextLevel.h"
#include "Runtime/GfxDevice/opengles/TestSupport/Tests/GLSLTestVariants.h"
#include "Tests/GfxScene/GfxScene.h"
#include "Tests/GfxScene/GfxSceneDirectGL.h"
#include "Tests/GfxScene/GfxSceneDraws.h"
#include "Tests/GfxScene/GfxSceneVulkanPrograms.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Player/Shaders/PropertyNameServices.h"

namespace
{
// Draws one list of vertex batches twice, through the device's immediate-mode calls and through
// raw GL, and yields an image from each for comparison. Both sides call MakeImmediateBatches, so a
// changed shape or colour changes both pictures. Run builds the program and leaves it, its record
// and the captured frame in s_Immediate; ReadResult reads that frame, and Finish releases the
// program and resets the state.
constexpr float kImmediateClear[4] = {0.0f, 0.0f, 0.0f, 1.0f};
// Must stay above one chunk's capacity, or the carry-over is no longer exercised. It must also be
// at least 4, because the zigzag divides by half the count less one, here 399.
constexpr int32_t kZigzagVertices = 800;

struct ImmediateBatch
{
    // A device mode, not a GL enum; DrawReference translates it and treats every value other than
    // kImmediateTriangles as a strip.
    int32_t mode;
    float color[4];
    std::vector<float> positions; // x, y, z per vertex
};

std::vector<ImmediateBatch> MakeImmediateBatches()
{
    std::vector<ImmediateBatch> batches;
    // The positions serve directly as clip-space coordinates. A depth of 0.5 lies inside both GL's
    // range of -1 to 1 and Vulkan's range of 0 to 1.
    batches.push_back({kImmediateTriangles, {1, 0, 0, 1},
        {-0.9f, -0.9f, 0.5f, -0.9f, -0.3f, 0.5f, -0.3f, -0.9f, 0.5f, -0.2f, -0.9f, 0.5f, -0.2f, -0.3f, 0.5f, 0.4f, -0.9f, 0.5f}});
    // Strip order is bottom left, top left, bottom right, top right, so the two triangles share
    // the middle two vertices.
    batches.push_back({kImmediateTriangleStrip, {0, 1, 0, 1}, {0.5f, -0.9f, 0.5f, 0.5f, -0.3f, 0.5f, 0.9f, -0.9f, 0.5f, 0.9f, -0.3f, 0.5f}});
    ImmediateBatch zigzag {kImmediateTriangleStrip, {0, 0, 1, 1}, {}};
    for (int32_t i = 0; i < kZigzagVertices; ++i)
    {
        // The integer i / 2 gives each pair of vertices one x: vertices 0 and 1 sit at -0.9, and
        // 798 and 799 at -0.9 + 1.8 * 399 / 399 = 0.9.
        const float x = -0.9f + 1.8f * float(i / 2) / float(kZigzagVertices / 2 - 1);
        // Even vertices stay on the line y = 0. Odd ones fall from 0.785 (i % 40 = 1) to 0.215 (i
        // % 40 = 39) and then jump back up, a sawtooth that makes misplaced or missing vertices
        // visible.
        const float y = (i % 2 == 0) ? 0.0f : 0.8f - 0.6f * float(i % 40) / 40.0f;
        zigzag.positions.insert(zigzag.positions.end(), {x, y, 0.5f});
    }
    batches.push_back(zigzag);
    return batches;
}

struct ImmediateScene
{
    GpuProgram* unlit = nullptr;
    // Run takes the program's parameters from this record, so it has to live as long as the
    // program; Finish hands both over together.
    GpuProgramCreationRecord* record = nullptr;
    std::vector<uint8_t> frame;
} s_Immediate;

int32_t ImmediateColorName()
{
    int32_t id = -1;
    InternPropertyName(id, "_Color");
    return id;
}

bool Run(GfxSceneContext& context)
{
    GfxDevice& device = *context.device;
    const bool vulkan = context.deviceName == "vulkan";
    if (vulkan)
        s_Immediate.unlit = MakeVulkanUnlitProgram(device, s_Immediate.record);
    else
    {
        const GLSLTestVariant variant = GetGLSLTestVariant("Test/Unlit", context.level);
        s_Immediate.unlit = MakeSceneProgram(device, variant.name, variant.text, s_Immediate.record);
    }
    // The GL device reflects its own tables; the Vulkan program's come with it.
    const GpuProgramParameters* parameters =
        vulkan ? &s_Immediate.record->m_Parameters : s_Immediate.record->m_CreatedParameters;
    if (s_Immediate.unlit == nullptr || !s_Immediate.unlit->IsSupported() || parameters == nullptr)
    {
        context.Log("immediate: Test/Unlit did not build\n");
        return false;
    }
    SetSceneClipSpaceDrawing(device);
    GfxDepthState depth;
    depth.depthFunction = 8;
    device.SetDepthState(device.CreateDepthState(depth));

    BeginSceneBackBufferFrame(context, device);
    device.Clear(7, ColorRGBAf(kImmediateClear[0], kImmediateClear[1], kImmediateClear[2], kImmediateClear[3]), 1.0f, 0);
    for (const ImmediateBatch& batch : MakeImmediateBatches())
    {
        ShaderParameterSheet sheet;
        sheet.SetVector(ImmediateColorName(), Vector4f(batch.color[0], batch.color[1], batch.color[2], batch.color[3]));
        // Bound anew for each batch, before ImmediateBegin, because the colour travels in the
        // sheet.
        BindScenePass(device, s_Immediate.unlit, parameters, sheet);
        device.ImmediateBegin(batch.mode, -1);
        // Steps by whole vertices; the i + 2 test would leave out an incomplete last one.
        for (size_t i = 0; i + 2 < batch.positions.size(); i += 3)
            device.ImmediateVertex(batch.positions[i], batch.positions[i + 1], batch.positions[i + 2]);
        // Ends each batch on its own, so a strip does not run on into the next one.
        device.ImmediateEnd();
    }
    const bool captured = CaptureSceneFrame(device, context.width, context.height, s_Immediate.frame);
    if (!captured)
        context.Log("immediate: CaptureScreenshot failed\n");
    return captured;
}

bool ReadResult(GfxSceneContext& context, ComparedImage& image)
{
    image = ImageFromBottomUpRows(s_Immediate.frame, context.width, context.height);
    return true;
}

bool DrawReference(GfxSceneContext& context, ComparedImage& image)
{
    GLApiWrapper& gl = *context.gl;
    const bool es2 = context.level == kGLContextLevelES20;
    ReferenceProgram program;
    // On GL this is the same shader text Run uses, so a difference between the pictures points at
    // the drawing path.
    if (!MakeReferenceProgram(gl, GetGLSLTestVariant("Test/Unlit", context.level).text, context.level, program))
    {
        context.Log("immediate: the reference program did not build\n");
        return false;
    }
    gl.glUseProgram(program.program);
    SetReferenceIdentityMatrix(gl, program.program, "hlslcc_mtx4x4quelt_ObjectToWorld");
    SetReferenceIdentityMatrix(gl, program.program, "hlslcc_mtx4x4quelt_MatrixVP");
    gl.glBindFramebuffer(GL_FRAMEBUFFER, 0);
    ClearReferenceTarget(gl, context, kImmediateClear);
    gl.glDisable(GL_DEPTH_TEST);
    // The first triangle runs clockwise, which GL counts as back-facing by default, so culling
    // could remove it.
    gl.glDisable(GL_CULL_FACE);
    const GLint color = gl.glGetUniformLocation(program.program, "_Color");
    for (const ImmediateBatch& batch : MakeImmediateBatches())
    {
        // 32-byte vertices as the shared geometry helper lays them out; only the position is read.
        const size_t count = batch.positions.size() / 3;
        std::vector<float> vertices(count * 8, 0.0f);
        for (size_t i = 0; i < count; ++i)
            for (size_t k = 0; k < 3; ++k)
                vertices[i * 8 + k] = batch.positions[i * 3 + k];
        // The geometry helper takes index data, but glDrawArrays reads none, so a single dummy
        // index is enough.
        const uint16_t noIndices[1] = {0};
        ReferenceGeometry geometry = MakeReferenceGeometry(gl, vertices.data(), vertices.size() * sizeof(float), noIndices,
            sizeof(noIndices), program, es2);
        gl.glUniform4fv(color, 1, batch.color);
        // The zigzag goes out in one call, 800 vertices giving 798 triangles, so it shows the
        // strip without any split.
        gl.glDrawArrays(batch.mode == kImmediateTriangles ? GL_TRIANGLES : GL_TRIANGLE_STRIP, 0, GLsizei(count));
        ReleaseReferenceGeometry(gl, geometry);
    }
    const bool read = ReadFramebufferImage(gl, 0, context.width, context.height, image);
    // Unbound first, since GL only marks a program that is still current for deletion.
    gl.glUseProgram(0);
    gl.glDeleteProgram(program.program);
    return read;
}

void Finish(GfxSceneContext& context)
{
    ReleaseSceneObjects(*context.device, nullptr, nullptr, s_Immediate.unlit, s_Immediate.record);
    // Follows the release, so no pointer to a released object remains and the frame is emptied.
    s_Immediate = ImmediateScene();
}
} // namespace

extern const GfxScene kSceneImmediate;
const GfxScene kSceneImmediate = {"immediate",
    "immediate-mode triangles and strips through transient chunks, one strip longer than a chunk", &Run, &ReadResult,
    &DrawReference, &Finish};
