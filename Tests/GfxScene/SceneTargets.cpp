// Scene "targets": a render texture (render-texture format 0, depth format 2) and the back buffer
// are each cleared to (0.25, 0.5, 0.75, 1). The frame is the render texture's pixels above the
// back buffer's; both read back 64, 128, 191, 255.
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/RenderPassSetup.h"
#include "Runtime/GfxDevice/opengles/GLApiWrapper.h"
#include "Runtime/GfxDevice/opengles/GLContextLevel.h"
#include "Tests/GfxScene/GfxScene.h"
#include "Tests/GfxScene/GfxSceneDirectGL.h"
#include "Runtime/Math/Color.h"

namespace
{
constexpr float kClear[4] = {0.25f, 0.5f, 0.75f, 1.0f};
constexpr uint32_t kClearAll = 7;

struct TargetsScene
{
    TextureID texture = 0;
    RenderSurface* color = nullptr;
    RenderSurface* depth = nullptr;
} s_Scene;

bool Run(GfxSceneContext& context)
{
    GfxDevice& device = *context.device;
    const ColorRGBAf clear(kClear[0], kClear[1], kClear[2], kClear[3]);
    device.BeginFrame();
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

    RenderTargetSetup window;
    window.color[0] = device.GetBackBufferColorSurface();
    window.depth = device.GetBackBufferDepthSurface();
    window.colorCount = 1;
    device.SetRenderTargets(window);
    device.Clear(kClearAll, clear, 1.0f, 0);
    device.EndFrame();
    return true;
}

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
    image = StackImages(texture, window);
    return true;
}

void ClearBound(GLApiWrapper& gl, const GfxSceneContext& context)
{
    gl.glViewport(0, 0, context.width, context.height);
    gl.glDisable(GL_SCISSOR_TEST);
    gl.glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    gl.glDepthMask(GL_TRUE);
    gl.glStencilMask(0xFF);
    gl.glClearColor(kClear[0], kClear[1], kClear[2], kClear[3]);
    if (IsGLESContextLevel(context.level))
        gl.glClearDepthf(1.0f);
    else
        gl.glClearDepth(1.0);
    gl.glClearStencil(0);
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
    gl.glRenderbufferStorage(GL_RENDERBUFFER, es2 ? GL_DEPTH_COMPONENT16 : GL_DEPTH24_STENCIL8, context.width, context.height);
    gl.glBindRenderbuffer(GL_RENDERBUFFER, 0);
    gl.glGenFramebuffers(1, &framebuffer);
    gl.glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    gl.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    gl.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth);
    ClearBound(gl, context);
    gl.glBindFramebuffer(GL_FRAMEBUFFER, 0);
    ClearBound(gl, context);

    ComparedImage textureImage, window;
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
    context.device->DestroyRenderSurface(s_Scene.color);
    context.device->DestroyRenderSurface(s_Scene.depth);
    if (s_Scene.texture != 0)
        context.device->FreeTextureID(s_Scene.texture);
    s_Scene = TargetsScene();
}
} // namespace

extern const GfxScene kSceneTargets;
const GfxScene kSceneTargets = {"targets", "a render texture and the back buffer cleared to one colour", &Run, &ReadResult,
    &DrawReference, &Finish};
