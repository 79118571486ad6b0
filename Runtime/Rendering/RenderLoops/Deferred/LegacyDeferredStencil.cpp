/*
 * Builds the stencil values and device states with which the base pass tags object pixels and a
 * light's draws pick out the tagged ones. An object's traits are ORed into one reference for the
 * base pass to write; later a light's bake type gives the pairs of reference and read mask, its
 * plane crossings give the shape, and both meet in SetLegacyLightPassStates. The functions share
 * no state beyond the bit layout, so a bit that moves must move in the tags and the read masks
 * alike.
 */
#include "Runtime/Rendering/RenderLoops/Deferred/LegacyDeferredStencil.h"

#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceStates.h"
#include "Runtime/Rendering/Culling/VisibleLightList.h"
#include "Runtime/Rendering/Lighting/SharedLightData.h"
#include "Runtime/Rendering/RenderLoops/StencilVolumePass.h"

namespace
{
constexpr int32_t kLegacyCompareLessEqual = 4;
constexpr int32_t kLegacyCompareGreater = 5;
constexpr int32_t kLegacyCompareEqual = 3;
constexpr int32_t kLegacyCompareAlways = 8;
constexpr int32_t kLegacyStencilKeep = 0;
constexpr int32_t kLegacyStencilZero = 1;
constexpr int32_t kLegacyStencilReplace = 2;
constexpr int32_t kLegacyCullFront = 1;
constexpr int32_t kLegacyCullBack = 2;

// A pixel passes when its tag and the reference agree in the mask's bits. A lightmapped object
// beyond the shadow distance holds 0xA0: mask 0x80 reduces it to 0x80, which matches the drawn
// bit, while 0xE0 keeps 0xA0, which fails against 0x80.
constexpr uint8_t kLegacyRealtimeReadMask = 0x80;
constexpr uint8_t kLegacyMixedUnbakedReadMask = 0xC0;
constexpr uint8_t kLegacyMixedBakedReadMask = 0xE0;

GfxStencilFaceState MakeLegacyFace(int32_t compare, int32_t operation)
{
    GfxStencilFaceState face;
    face.compareFunction = compare;
    face.passOperation = operation;
    // Zero also runs where the stencil or depth test fails, so a volume mark goes away on pixels
    // the light rejects. Replace must not, or a hidden surface would overwrite the tag of the one
    // in front.
    face.failOperation = operation == kLegacyStencilReplace ? kLegacyStencilKeep : operation;
    face.depthFailOperation = face.failOperation;
    return face;
}
} // namespace

uint8_t LegacyBaseStencilReference(bool lightmappedOrProbeLit, bool beyondShadowDistance, uint8_t layerBits,
    uint8_t reservedBits)
{
    uint8_t reference = lightmappedOrProbeLit ? kLegacyStencilDrawn : uint8_t(kLegacyStencilDrawn | kLegacyStencilNoBakedLighting);
    if (beyondShadowDistance)
        reference |= kLegacyStencilBeyondShadowDistance;
    // The mask keeps layer bits out of the volume and trait bits: a lightmapped object in slot 3
    // within the shadow distance gives 0x80 | 0x08 = 0x88. Reserved bits go in unmasked.
    return uint8_t(reference | (layerBits & 0x0F) | reservedBits);
}

void SetLegacyBaseStencilState(GfxDevice& device, uint8_t reference)
{
    GfxStencilState stencil;
    stencil.stencilEnable = true;
    stencil.readMask = 0xFF;
    stencil.writeMask = kLegacyStencilBaseWriteMask;
    stencil.front = stencil.back = MakeLegacyFace(kLegacyCompareAlways, kLegacyStencilReplace);
    device.SetStencilState(device.CreateStencilState(stencil), reference);
}

LegacyLightPassPlan MakeLegacyLightPassPlan(int32_t bakeType)
{
    LegacyLightPassPlan plan;
    const uint8_t unbaked = kLegacyStencilDrawn | kLegacyStencilNoBakedLighting;
    switch (bakeType)
    {
    case 1:
        plan.count = 2;
        plan.passes[0] = {unbaked, kLegacyMixedUnbakedReadMask};
        plan.passes[1] = {kLegacyStencilDrawn, kLegacyMixedBakedReadMask};
        break;
    case 2:
        plan.count = 1;
        plan.passes[0] = {unbaked, kLegacyRealtimeReadMask};
        break;
    default:
        plan.count = 1;
        plan.passes[0] = {kLegacyStencilDrawn, kLegacyRealtimeReadMask};
        break;
    }
    return plan;
}

LegacyLightShape ClassifyLegacyLightShape(const VisibleLight& light)
{
    const bool nearPlane = light.m_CrossesNearPlane != 0;
    const bool farPlane = light.m_CrossesFarPlane != 0;
    const bool local = light.m_LightType == kLightSpot || light.m_LightType == kLightPoint;
    LegacyLightShape shape;
    shape.asQuad = (nearPlane && farPlane) || light.m_LightType == kLightDirectional;
    // A mixed light's first pass would clear the marks its second pass has to test, so mixed
    // lights go without the volume test.
    shape.volumeTest = !nearPlane && !farPlane && light.m_BakeType == 0 && local;
    shape.cameraInside = nearPlane && !farPlane && local;
    return shape;
}

void ComputeLegacyLightPassFades(const float fade[4], float shadowStrength, int32_t passIndex, float lightmapFade[4],
    float shadowData[4])
{
    // From a fade of (a, b, c, d), pass 0 gives lightmap (a, b, 0, 0) and shadow (1 - strength, b,
    // c, d); pass 1 swaps where c and d go.
    const bool first = passIndex == 0;
    lightmapFade[0] = fade[0];
    lightmapFade[1] = fade[1];
    lightmapFade[2] = first ? 0.0f : fade[2];
    lightmapFade[3] = first ? 0.0f : fade[3];
    shadowData[0] = 1.0f - shadowStrength;
    shadowData[1] = fade[1];
    shadowData[2] = first ? fade[2] : 0.0f;
    shadowData[3] = first ? fade[3] : 0.0f;
}

void SetLegacyLightPassStates(GfxDevice& device, const LegacyLightPass& pass, uint8_t excludedBits,
    const LegacyLightShape& shape)
{
    GfxStencilState stencil;
    stencil.stencilEnable = true;
    // The excluded layers' bits are read but not in the reference: their objects' pixels fail.
    stencil.readMask = uint8_t(pass.readMask | excludedBits);
    stencil.writeMask = 0xFF;
    uint8_t reference = pass.reference;
    int32_t operation = kLegacyStencilKeep;
    if (shape.volumeTest)
    {
        // Only pixels the volume marked are lit, and drawing clears the mark for the next light.
        stencil.readMask |= kStencilVolumeBit;
        // For a real-time light excluding slot 3, the mask is now 0x98 and the reference 0x90, so
        // an unmarked 0x80 and an excluded 0x98 both fail.
        reference |= kStencilVolumeBit;
        stencil.writeMask = kStencilVolumeBit;
        operation = kLegacyStencilZero;
    }
    stencil.front = stencil.back = MakeLegacyFace(kLegacyCompareEqual, operation);

    GfxRasterState raster;
    raster.cullMode = shape.cameraInside ? kLegacyCullFront : kLegacyCullBack;
    raster.depthBias = 0;
    raster.slopeScaledDepthBias = 0.0f;
    raster.depthClip = true;

    GfxDepthState depth;
    depth.depthWrite = false;
    depth.depthFunction = shape.cameraInside ? kLegacyCompareGreater : kLegacyCompareLessEqual;

    device.SetRasterState(device.CreateRasterState(raster));
    device.SetDepthState(device.CreateDepthState(depth));
    device.SetStencilState(device.CreateStencilState(stencil), reference);
}
