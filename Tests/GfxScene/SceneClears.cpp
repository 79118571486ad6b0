// Scene "clears" (GL core and Vulkan): the back buffer cleared whole to blue (0, 0, 255, 255), then
// a 64 x 64 viewport at (32, 40) cleared to red (255, 0, 0, 255) with GraphicsClear, which takes
// the built-in clear shader's quad on a device whose clear covers the whole target (GL) and the
// device's own clear on one whose clear keeps to the viewport (Vulkan). Log line:
//   "clears: viewport X Y W H of WIDTH x HEIGHT by quad Q"
// The GL reference clears by raw GL with the scissor box; on Vulkan the frame must equal the GL
// device's frame.
#include <vector>

#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/ShaderState/GlobalShaderState.h"
#include "Runtime/GfxDevice/RenderPasses/RenderPassSetup.h"
#include "Runtime/GfxDevice/opengles/Wrapper/GLApiWrapper.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Geometry/RectRounding.h"
#include "Runtime/Rendering/Core/GraphicsClear.h"
#include "Runtime/Rendering/Shaders/ErrorShader.h"
#include "Tests/GfxScene/GfxScene.h"
#include "Tests/GfxScene/GfxSceneDirectGL.h"
#include "Tests/GfxScene/GfxSceneDraws.h"
#include "Tests/GfxScene/GfxSceneShaderData.h"

namespace
{
constexpr float kClearsSceneBlue[4] = {0.0f, 0.0f, 1.0f, 1.0f};
constexpr float kClearsSceneRed[4] = {1.0f, 0.0f, 0.0f, 1.0f};
// Off the vertical centre, so that a device counting viewport rows from the top would show.
constexpr RectInt kClearsSceneViewport = {32, 40, 64, 64};

struct ClearsScene
{
    SceneShaderData data;
    std::vector<uint8_t> frame;
} s_Clears;

bool RunClears(GfxSceneContext& context)
{
    GfxDevice& device = *context.device;
    const bool vulkan = context.deviceName == "vulkan";
    if (!vulkan && context.deviceName != "glcore")
    {
        context.Log("clears: the clear shader's programs are desktop GLSL and SPIR-V; run it on glcore or vulkan\n");
        return false;
    }
    if (!s_Clears.data.Start(context))
        return false;
    if (GetClearShader() == nullptr)
    {
        context.Log("clears: the built-in clear shader did not load\n");
        return false;
    }
    BeginSceneBackBufferFrame(context, device);
    GlobalShaderState& state = GetGlobalShaderState();
    GraphicsClear(kGraphicsClearColor | kGraphicsClearDepth,
        ColorRGBAf(kClearsSceneBlue[0], kClearsSceneBlue[1], kClearsSceneBlue[2], kClearsSceneBlue[3]), 0, state, 1.0f);
    device.SetViewport(kClearsSceneViewport);
    const bool quad = GraphicsClearNeedsQuad();
    context.Log("clears: viewport %d %d %d %d of %d x %d by quad %d\n", kClearsSceneViewport.x, kClearsSceneViewport.y,
        kClearsSceneViewport.width, kClearsSceneViewport.height, context.width, context.height, quad ? 1 : 0);
    GraphicsClear(kGraphicsClearColor | kGraphicsClearDepth,
        ColorRGBAf(kClearsSceneRed[0], kClearsSceneRed[1], kClearsSceneRed[2], kClearsSceneRed[3]), 0, state, 1.0f);
    device.SetViewport(RectInt{0, 0, context.width, context.height});
    return EndSceneFrame(context, device, vulkan, "clears", s_Clears.frame);
}

bool ReadClearsResult(GfxSceneContext& context, ComparedImage& image)
{
    image = ImageFromBottomUpRows(s_Clears.frame, context.width, context.height);
    return true;
}

bool DrawClearsReference(GfxSceneContext& context, ComparedImage& image)
{
    GLApiWrapper& gl = *context.gl;
    gl.glBindFramebuffer(GL_FRAMEBUFFER, 0);
    ClearReferenceTarget(gl, context, kClearsSceneBlue);
    gl.glEnable(GL_SCISSOR_TEST);
    gl.glScissor(kClearsSceneViewport.x, kClearsSceneViewport.y, kClearsSceneViewport.width, kClearsSceneViewport.height);
    gl.glClearColor(kClearsSceneRed[0], kClearsSceneRed[1], kClearsSceneRed[2], kClearsSceneRed[3]);
    gl.glClear(GL_COLOR_BUFFER_BIT);
    gl.glDisable(GL_SCISSOR_TEST);
    return ReadFramebufferImage(gl, 0, context.width, context.height, image);
}

void FinishClears(GfxSceneContext&)
{
    s_Clears.data.Stop();
    s_Clears.frame.clear();
}
} // namespace

extern const GfxScene kSceneClears;
const GfxScene kSceneClears = {"clears",
    "a viewport cleared inside the back buffer: by the clear shader's quad on GL, by the device's clear on Vulkan", &RunClears,
    &ReadClearsResult, &DrawClearsReference, &FinishClears};
