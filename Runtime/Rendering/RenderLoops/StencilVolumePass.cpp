/*
 * Builds fixed blend, raster, depth and stencil states around the stencil-write material and
 * leaves them bound on the device, so the caller only has to draw the volume's mesh afterwards.
 */
#include "Runtime/Rendering/RenderLoops/StencilVolumePass.h"

#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceStates.h"
#include "Runtime/Rendering/Materials/DefaultMaterials.h"
#include "Runtime/Rendering/Materials/Material.h"
#include "Runtime/Rendering/Shaders/Passes/ShaderState.h"

namespace
{
constexpr int32_t kStencilVolumeCompareLessEqual = 4;
constexpr int32_t kStencilVolumeCompareNotEqual = 6;
constexpr int32_t kStencilVolumeCompareAlways = 8;
constexpr int32_t kStencilVolumeOperationInvert = 5;
constexpr int32_t kStencilVolumeBlendZero = 0;
constexpr int32_t kStencilVolumeBlendOne = 1;
} // namespace

uint32_t SetupStencilVolumePass(GfxDevice& device, GlobalShaderState& context, uint8_t a, uint8_t b)
{
    Material* material = GetStencilWriteMaterial();
    // Without a material the no-program mask is returned, yet the states below are still set. The
    // pass goes first so that the volume's states replace any it leaves on the device.
    const uint32_t channels = material != nullptr ? material->SetPass(0, context, 0) : kShaderStateNoProgramMask;

    GfxBlendState blend;
    for (int32_t target = 0; target < 8; ++target)
    {
        GfxBlendTargetState& state = blend.renderTarget[target];
        state.sourceBlend = state.sourceBlendAlpha = kStencilVolumeBlendOne;
        state.destinationBlend = state.destinationBlendAlpha = kStencilVolumeBlendZero;
        state.blendOperation = state.blendOperationAlpha = 0;
        // Target 0 keeps its colour; the G-buffer targets after it are left as they are written.
        state.writeMask = target == 0 ? 0 : 15;
    }
    blend.flags = 0;

    GfxRasterState raster;
    raster.cullMode = 0;
    raster.depthBias = 0;
    raster.slopeScaledDepthBias = 0.0f;
    raster.depthClip = true;

    GfxDepthState depth;
    depth.depthWrite = false;
    depth.depthFunction = kStencilVolumeCompareLessEqual;

    GfxStencilState stencil;
    stencil.stencilEnable = true;
    stencil.readMask = 255;
    // Limits the invert to this one bit: a stencil of 3 becomes 19, then 3 again, and the other
    // bits survive.
    stencil.writeMask = kStencilVolumeBit;
    GfxStencilFaceState face;
    face.compareFunction = a != 0 ? kStencilVolumeCompareNotEqual : kStencilVolumeCompareAlways;
    face.passOperation = 0;
    face.failOperation = 0;
    // A surface inside a closed volume fails only the back face, so the bit flips once and stays
    // changed. A surface in front fails both faces and flips back; one behind fails neither.
    face.depthFailOperation = kStencilVolumeOperationInvert;
    stencil.front = face;
    stencil.back = face;

    device.SetBlendState(device.CreateBlendState(blend));
    device.SetRasterState(device.CreateRasterState(raster));
    device.SetDepthState(device.CreateDepthState(depth));
    // Invert ignores the reference, so a | b matters only to the not-equal test, when a is
    // nonzero.
    device.SetStencilState(device.CreateStencilState(stencil), int32_t(a | b));
    return channels;
}
