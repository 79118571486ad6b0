// Scene "targets": a render texture (render-texture format 0, depth format 2) and the back buffer
// are each cleared to (0.25, 0.5, 0.75, 1), which reads 64, 128, 191, 255, and each gets one red
// triangle drawn by immediate mode with "Test/Unlit" over its lower left part, so that a fault of
// the draw (its viewport, its target) shows in the frame. The frame is the render texture's
// pixels above the back buffer's.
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
// Draws one picture twice, through the device in Run and by raw GL in DrawReference, and hands
// back each as a stacked image. Both sides take the clear colour, the triangle's colour and its
// corners from these constants, so an edit here moves the two together. What Run makes stays in
// s_Scene, where ReadResult finds the texture and Finish releases the objects, so the order is
// Run, ReadResult, Finish.
constexpr float kClear[4] = {0.25f, 0.5f, 0.75f, 1.0f};
constexpr float kTriangleColor[4] = {1.0f, 0.0f, 0.0f, 1.0f};
// Clip-space corners: a right triangle whose edges cross pixel rows and columns of every size.
constexpr float kTriangle[9] = {-0.8f, -0.8f, 0.5f, 0.3f, -0.8f, 0.5f, -0.8f, 0.5f, 0.5f};
constexpr uint32_t kClearAll = 7;

// The defaults stand for "not made": Run fills the members one after another and may return early,
// and Finish compares the texture ID with 0 before freeing it.
struct TargetsScene
{
    TextureID texture = 0;
    RenderSurface* color = nullptr;
    RenderSurface* depth = nullptr;
    GpuProgram* unlit = nullptr;
    // Must outlive both draws, because the parameters Run passes to DrawTriangle are reached
    // through this record.
    GpuProgramCreationRecord* record = nullptr;
} s_Scene;

// Draws into whatever target is bound, so the caller sets and clears the target first.
void DrawTriangle(GfxDevice& device, const GfxSceneContext& context, const GpuProgramParameters* parameters)
{
    // The corners are fractions of the viewport: x from -0.8 to 0.3 covers 10% to 65% of the
    // width, pixels 64 to 416 at a width of 640. It is set for each target, so the second draw
    // does not lean on what the first left.
    device.SetViewport(RectInt {0, 0, context.width, context.height});
    int32_t colorName = -1;
    InternPropertyName(colorName, "_Color");
    ShaderParameterSheet sheet;
    sheet.SetVector(colorName, Vector4f(kTriangleColor[0], kTriangleColor[1], kTriangleColor[2], kTriangleColor[3]));
    BindScenePass(device, s_Scene.unlit, parameters, sheet);
    device.ImmediateBegin(kImmediateTriangles, -1);
    // i takes 0, 3 and 6, the first coordinate of each corner.
    for (int i = 0; i < 9; i += 3)
        device.ImmediateVertex(kTriangle[i], kTriangle[i + 1], kTriangle[i + 2]);
    device.ImmediateEnd();
}

bool Run(GfxSceneContext& context)
{
    GfxDevice& device = *context.device;
    const ColorRGBAf clear(kClear[0], kClear[1], kClear[2], kClear[3]);
    const bool vulkan = context.deviceName == "vulkan";
    if (vulkan)
        s_Scene.unlit = MakeVulkanUnlitProgram(device, s_Scene.record);
    else
    {
        const GLSLTestVariant variant = GetGLSLTestVariant("Test/Unlit", context.level);
        s_Scene.unlit = MakeSceneProgram(device, variant.name, variant.text, s_Scene.record);
    }
    // The GL device reflects its own tables; the Vulkan program's come with it.
    const GpuProgramParameters* parameters =
        s_Scene.record == nullptr ? nullptr : vulkan ? &s_Scene.record->m_Parameters : s_Scene.record->m_CreatedParameters;
    // A null record has already given null parameters, so this one test covers a missing program,
    // an unsupported one and missing parameters. IsSupported is reached only with a non-null
    // program.
    if (s_Scene.unlit == nullptr || !s_Scene.unlit->IsSupported() || parameters == nullptr)
    {
        context.Log("targets: Test/Unlit did not build\n");
        return false;
    }
    SetSceneClipSpaceDrawing(device);
    GfxDepthState depthState;
    // The reference draws with GL's depth test off, which also stops depth writes. The state here
    // has to let the whole triangle through and store no depth for the two pictures to agree.
    depthState.depthWrite = false;
    depthState.depthFunction = 8;
    device.SetDepthState(device.CreateDepthState(depthState));
    device.SetBlendState(device.CreateBlendState(GfxBlendState()));
    device.BeginFrame();
    // The ID comes first because the colour surface is created for it, and ReadResult later finds
    // the GL texture by the same ID.
    s_Scene.texture = device.CreateTextureID();
    s_Scene.color = device.CreateRenderColorSurface(s_Scene.texture, context.width, context.height, 1, 1, 2, 0, 0);
    s_Scene.depth = device.CreateRenderDepthSurface(0, context.width, context.height, 1, 2, 2, 0);
    if (s_Scene.color == nullptr || s_Scene.depth == nullptr)
    {
        context.Log("targets: the device made no render surfaces\n");
        return false;
    }
    RenderTargetSetup texture;
    texture.color[0] = s_Scene.color;
    texture.depth = s_Scene.depth;
    texture.colorCount = 1;
    device.SetRenderTargets(texture);
    device.Clear(kClearAll, clear, 1.0f, 0);
    DrawTriangle(device, context, parameters);

    RenderTargetSetup window;
    // These two surfaces are the device's own. They are kept out of s_Scene, so Finish does not
    // destroy them.
    window.color[0] = device.GetBackBufferColorSurface();
    window.depth = device.GetBackBufferDepthSurface();
    window.colorCount = 1;
    device.SetRenderTargets(window);
    device.Clear(kClearAll, clear, 1.0f, 0);
    DrawTriangle(device, context, parameters);
    device.EndFrame();
    return true;
}

// Needs context.gl, and runs after Run has drawn both targets. The caller's image is assigned only
// when both reads succeed.
bool ReadResult(GfxSceneContext& context, ComparedImage& image)
{
    ComparedImage texture, window;
    if (!ReadTexture2DImage(*context.gl, FindDeviceGLTexture(s_Scene.texture), context.width, context.height, texture))
    {
        context.Log("targets: the render texture has no readable GL texture\n");
        return false;
    }
    if (!ReadFramebufferImage(*context.gl, 0, context.width, context.height, window))
        return false;
    // Texture first, window second, the same order as in DrawReference; swapping one alone would
    // compare the wrong halves.
    image = StackImages(texture, window);
    return true;
}

// glClear obeys the scissor test and the write masks, so state left by earlier drawing could leave
// pixels, channels or depth uncleared. All of it is reset before the clear.
void ClearBound(GLApiWrapper& gl, const GfxSceneContext& context)
{
    gl.glViewport(0, 0, context.width, context.height);
    gl.glDisable(GL_SCISSOR_TEST);
    gl.glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    gl.glDepthMask(GL_TRUE);
    gl.glStencilMask(0xFF);
    gl.glClearColor(kClear[0], kClear[1], kClear[2], kClear[3]);
    // OpenGL ES has only the float form of this call; the double form belongs to desktop GL.
    if (IsGLESContextLevel(context.level))
        gl.glClearDepthf(1.0f);
    else
        gl.glClearDepth(1.0);
    gl.glClearStencil(0);
    // DrawReference's own framebuffer has no stencil attachment, and there the stencil bit has no
    // effect.
    gl.glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
}

bool DrawReference(GfxSceneContext& context, ComparedImage& image)
{
    GLApiWrapper& gl = *context.gl;
    const bool es2 = context.level == kGLContextLevelES20;
    const uint32_t texture = MakeReferenceTexture(gl, context.width, context.height, es2);
    GLuint depth = 0, framebuffer = 0;
    gl.glGenRenderbuffers(1, &depth);
    gl.glBindRenderbuffer(GL_RENDERBUFFER, depth);
    // Core ES 2.0 has no packed depth-stencil renderbuffer format, so that level takes 16-bit
    // depth.
    gl.glRenderbufferStorage(GL_RENDERBUFFER, es2 ? GL_DEPTH_COMPONENT16 : GL_DEPTH24_STENCIL8, context.width, context.height);
    gl.glBindRenderbuffer(GL_RENDERBUFFER, 0);
    gl.glGenFramebuffers(1, &framebuffer);
    gl.glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    gl.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    gl.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth);
    ReferenceProgram program;
    // On failure the framebuffer, renderbuffer and texture made above are deleted here, since the
    // common clean-up further down is not reached.
    if (!MakeReferenceProgram(gl, GetGLSLTestVariant("Test/Unlit", context.level).text, context.level, program))
    {
        context.Log("targets: the reference program did not build\n");
        gl.glBindFramebuffer(GL_FRAMEBUFFER, 0);
        gl.glDeleteFramebuffers(1, &framebuffer);
        gl.glDeleteRenderbuffers(1, &depth);
        GLuint textureName = texture;
        gl.glDeleteTextures(1, &textureName);
        return false;
    }
    // glUniform4fv writes to the program in use, so this has to come before the colour is set. A
    // location of -1 would be ignored silently, leaving the colour at zero.
    gl.glUseProgram(program.program);
    SetReferenceIdentityMatrix(gl, program.program, "hlslcc_mtx4x4quelt_ObjectToWorld");
    SetReferenceIdentityMatrix(gl, program.program, "hlslcc_mtx4x4quelt_MatrixVP");
    gl.glUniform4fv(gl.glGetUniformLocation(program.program, "_Color"), 1, kTriangleColor);
    // 32-byte vertices as the shared geometry helper lays them out; only the position is read.
    std::vector<float> vertices(3 * 8, 0.0f);
    // Each vertex takes 8 floats and the first three are filled: for i = 1, k = 0, vertices[8]
    // gets kTriangle[3], which is 0.3.
    for (int i = 0; i < 3; ++i)
        for (int k = 0; k < 3; ++k)
            vertices[size_t(i * 8 + k)] = kTriangle[i * 3 + k];
    // glDrawArrays reads no indices; the single zero just gives the geometry helper an array to
    // take.
    const uint16_t noIndices[1] = {0};
    ReferenceGeometry geometry = MakeReferenceGeometry(gl, vertices.data(), vertices.size() * sizeof(float), noIndices,
        sizeof(noIndices), program, es2);
    // Works on the framebuffer bound at the time of the call. The program and the vertex set-up
    // are not framebuffer state, so they carry over from the first call to the second.
    const auto clearAndDraw = [&] {
        ClearBound(gl, context);
        gl.glDisable(GL_DEPTH_TEST);
        gl.glDisable(GL_CULL_FACE);
        gl.glDrawArrays(GL_TRIANGLES, 0, 3);
    };
    clearAndDraw();
    gl.glBindFramebuffer(GL_FRAMEBUFFER, 0);
    clearAndDraw();
    ReleaseReferenceGeometry(gl, geometry);
    // GL puts off deleting a program while it is current, so it is unbound first.
    gl.glUseProgram(0);
    gl.glDeleteProgram(program.program);

    ComparedImage textureImage, window;
    // The texture has to live until this read, which is why it is deleted below. If the first read
    // fails the second is skipped and window stays empty, so the images are stacked only when read
    // is true.
    const bool read = ReadTexture2DImage(gl, texture, context.width, context.height, textureImage) &&
                      ReadFramebufferImage(gl, 0, context.width, context.height, window);
    gl.glDeleteFramebuffers(1, &framebuffer);
    gl.glDeleteRenderbuffers(1, &depth);
    GLuint textureName = texture;
    gl.glDeleteTextures(1, &textureName);
    if (read)
        image = StackImages(textureImage, window);
    return read;
}

void Finish(GfxSceneContext& context)
{
    ReleaseSceneObjects(*context.device, nullptr, nullptr, s_Scene.unlit, s_Scene.record);
    context.device->DestroyRenderSurface(s_Scene.color);
    context.device->DestroyRenderSurface(s_Scene.depth);
    if (s_Scene.texture != 0)
        context.device->FreeTextureID(s_Scene.texture);
    // Clears the pointers to the released objects, so that a later Run starts from the defaults.
    s_Scene = TargetsScene();
}
} // namespace

// A const object at namespace scope has internal linkage in C++; this declaration makes the
// definition below visible to other source files.
extern const GfxScene kSceneTargets;
const GfxScene kSceneTargets = {"targets", "a render texture and the back buffer cleared to one colour, a triangle drawn into each", &Run, &ReadResult,
    &DrawReference, &Finish};
