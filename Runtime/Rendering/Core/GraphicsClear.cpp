/*
 * Clears the active render target, falling back to a drawn quad when the device's own clear would
 * not cover the right area. GraphicsClear asks GraphicsClearNeedsQuad, which feeds device and
 * capability values into the pure test ClearNeedsQuad, and then calls either the device or
 * ClearWithQuad. The depth and stencil arguments reach only the device clear. GL::ClearWithSkybox
 * builds on GraphicsClear and then draws the sky over the colour. Device state changed for drawing
 * is put back before returning.
 */
#include "Runtime/Rendering/Core/GraphicsClear.h"

#include <algorithm>

#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/ShaderState/GlobalShaderState.h"
#include "Runtime/GfxDevice/Caps/GraphicsCaps.h"
#include "Runtime/GfxDevice/Interface/ImmediateModeState.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Geometry/RectRounding.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/Core/DeviceMatrices.h"
#include "Runtime/Rendering/Lighting/SkyboxDraw.h"
#include "Runtime/Rendering/Shaders/ErrorShader.h"
#include "Runtime/Rendering/Shaders/Parsed/ParsedShader.h"
#include "Runtime/Rendering/Shaders/Parsed/SubShader.h"
#include "Runtime/Rendering/Shaders/Passes/ShaderPass.h"
#include "Runtime/Rendering/Shaders/Shader.h"

namespace
{
// One pass per combination of the three clear flags.
constexpr int32_t kClearShaderPassCount = 8;
// Same magnitude as the 100 that ClearWithQuad passes to LoadFullScreenOrtho; change the two
// together or the quad may fall outside the depth range.
constexpr float kClearQuadDepth = -100.0f;
// The skybox cube has half size 1: its near plane must stay inside it.
constexpr float kSkyboxClearNear = 0.3f;
} // namespace

bool ClearNeedsQuad(const RectInt& viewport, int32_t mipLevel, int32_t targetWidth, int32_t targetHeight,
    bool clearsHonourViewport, bool clearsAlwaysWithQuad)
{
    // Tested first, so it wins even on a device that also honours the viewport.
    if (clearsAlwaysWithQuad)
        return true;
    if (clearsHonourViewport)
        return false;
    // Shifting a 32-bit value by a negative amount or by 32 or more is undefined, hence the clamp.
    const int32_t mip = std::clamp(mipLevel, 0, 31);
    const int32_t width = std::max(1, targetWidth >> mip);
    // A mip never shrinks below one texel: a 1024x4 target at mip 4 gives 64x1, as 4 >> 4 is 0. A
    // viewport of (0, 0, 64, 1) then needs no quad, while (0, 0, 32, 1) does.
    const int32_t height = std::max(1, targetHeight >> mip);
    return viewport.x != 0 || viewport.y != 0 || viewport.width != width || viewport.height != height;
}

bool GraphicsClearNeedsQuad()
{
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr)
        return false;
    const GpuCapabilities& caps = GetGpuCapabilities();
    return ClearNeedsQuad(device->GetViewport(), device->GetActiveMipLevel(), device->GetCurrentTargetWidth(),
        device->GetCurrentTargetHeight(), caps.clearsHonourViewport, caps.clearsAlwaysWithQuad);
}

void GraphicsClear(uint32_t clearFlags, const ColorRGBAf& color, uint32_t stencil, GlobalShaderState& state, float depth)
{
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr)
        return;
    if (GraphicsClearNeedsQuad())
        ClearWithQuad(clearFlags, color, state);
    else
        device->Clear(clearFlags, color, depth, stencil);
}

void ClearWithQuad(uint32_t clearFlags, const ColorRGBAf& color, GlobalShaderState& state)
{
    GfxDevice* device = GetGfxDevice();
    Shader* shader = GetClearShader();
    if (device == nullptr || shader == nullptr || shader->GetParsedForm() == nullptr)
        return;
    SubShader& subShader = shader->GetParsedForm()->GetActiveSubShader();
    // With exactly eight passes, the masked index below, 0 to 7, is in range. These early returns
    // all come before the first state change, so they have nothing to restore.
    if (subShader.GetPassCount() != kClearShaderPassCount)
        return;
    // The flags serve directly as the pass index: colour with stencil is 1 | 4, so pass 5.
    ShaderPass* pass = subShader.GetPass(int32_t(clearFlags & 7));
    if (pass == nullptr)
        return;

    SavedDeviceMatrices saved;
    SaveDeviceMatrices(saved, *device);
    LoadFullScreenOrtho(*device, -1.0f, 100.0f);
    const bool applyPassStencil = state.GetApplyPassStencil();
    state.SetApplyPassStencil(true);
    // Must precede ImmediateBegin, which needs the channel mask returned here.
    const uint32_t channels = pass->ApplyPass(0, nullptr, state, shader, nullptr, nullptr, nullptr);
    const bool wireframe = device->GetWireframe();
    // In wireframe only the quad's edges would be drawn, leaving the inside uncleared.
    device->SetWireframe(false);

    device->ImmediateBegin(kImmediateQuads, int32_t(channels));
    device->ImmediateColor(color.r, color.g, color.b, color.a);
    device->ImmediateVertex(0.0f, 0.0f, kClearQuadDepth);
    device->ImmediateVertex(0.0f, 1.0f, kClearQuadDepth);
    device->ImmediateVertex(1.0f, 1.0f, kClearQuadDepth);
    device->ImmediateVertex(1.0f, 0.0f, kClearQuadDepth);
    device->ImmediateEnd();

    device->SetWireframe(wireframe);
    state.SetApplyPassStencil(applyPassStencil);
    RestoreDeviceMatrices(saved);
}

namespace GL
{
void ClearWithSkybox(bool clearDepth, Camera* camera)
{
    GfxDevice* device = GetGfxDevice();
    if (camera == nullptr || device == nullptr)
        return;
    GlobalShaderState& state = GetGlobalShaderState();
    // Colour is left out because the sky or the background clear below supplies it. This runs
    // before the matrices are saved, which is fine as the quad path restores its own.
    if (clearDepth)
        GraphicsClear(kGraphicsClearDepth | kGraphicsClearStencil, ColorRGBAf(0.0f, 0.0f, 0.0f, 0.0f), 0, state, 1.0f);
    Material* skybox = camera->GetSkyboxMaterial();
    if (skybox == nullptr)
    {
        // Depth and stencil are already done if requested, so only colour remains.
        GraphicsClear(kGraphicsClearColor, camera->GetClearBackgroundColor(), 0, state, 1.0f);
        return;
    }
    SavedDeviceMatrices saved;
    SaveDeviceMatrices(saved, *device);
    Matrix4x4f projection;
    camera->GetSkyboxProjectionMatrix(projection, kSkyboxClearNear);
    // The sky follows the camera (DrawSkybox centres it on the camera's position).
    device->SetProjectionMatrix(projection);
    device->SetViewMatrix(camera->GetWorldToCameraMatrix());
    DrawSkybox(skybox, *camera);
    RestoreDeviceMatrices(saved);
}
} // namespace GL
