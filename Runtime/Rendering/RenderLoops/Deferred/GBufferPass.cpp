#include "Runtime/Rendering/RenderLoops/Deferred/GBufferPass.h"

#include "Runtime/GfxDevice/Caps/GraphicsCaps.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/RenderNodes/RenderNodeQueue.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceStates.h"
#include "Runtime/GfxDevice/RenderNodes/RenderNode.h"
#include "Runtime/GfxDevice/ShaderState/GlobalShaderState.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/Camera/CameraStackRenderState.h"
#include "Runtime/Rendering/Camera/RenderManager.h"
#include "Runtime/Rendering/Core/GraphicsClear.h"
#include "Runtime/Rendering/Lighting/LightProbes.h"
#include "Runtime/Rendering/Lighting/PerObject/LightProbeNodeBinding.h"
#include "Runtime/Rendering/Lighting/PerObject/LightProbeSHState.h"
#include "Runtime/Rendering/Lighting/PerObject/NodeLightingQueries.h"
#include "Runtime/Rendering/Lighting/PerObject/WorldTransformSign.h"
#include "Runtime/Rendering/Materials/MaterialSharedState.h"
#include "Runtime/Rendering/Materials/Material.h"
#include "Runtime/Rendering/RenderLoops/Deferred/DeferredRenderItems.h"
#include "Runtime/Rendering/RenderLoops/RenderBatcher.h"
#include "Runtime/Rendering/RenderLoops/RenderLoop.h"
#include "Runtime/Rendering/RenderLoops/RenderObjectData.h"
#include "Runtime/Rendering/RenderLoops/RenderObjectList.h"
#include "Runtime/Rendering/Shaders/Parsed/ParsedShader.h"
#include "Runtime/Rendering/Shaders/Parsed/SubShader.h"
#include "Runtime/Rendering/Shaders/Passes/PassTypes.h"
#include "Runtime/Rendering/Shaders/Passes/ShaderPass.h"
#include "Runtime/Rendering/Shaders/Shader.h"
#include "Runtime/Rendering/Shaders/ShaderTags.h"
#include "Runtime/Rendering/Textures/RenderTextures/RenderTexture.h"

namespace
{
constexpr int32_t kEventBeforeGBuffer = 4;
constexpr int32_t kEventAfterGBuffer = 5;
constexpr uint32_t kCameraClearNothing = 4;
constexpr int32_t kFormatARGB32 = 0;
constexpr int32_t kFormatARGB2101010 = 8;
constexpr int32_t kReadWriteDefault = 0;
constexpr int32_t kReadWriteLinear = 1;
constexpr uint32_t kBindKeepAll = 5;
constexpr uint32_t kBindDiscardAll = 13;
constexpr int32_t kGBufferCompareAlways = 8;
constexpr int32_t kGBufferStencilReplace = 2;

struct GBufferTargetRow
{
    int32_t kind;
    bool tenBit;
    int32_t readWrite;
};
const GBufferTargetRow kGBufferTargets[kGBufferMaxTargets] = {
    {10, false, kReadWriteDefault},
    {11, false, kReadWriteDefault},
    {12, true, kReadWriteLinear},
    {13, true, kReadWriteLinear},
    {16, false, kReadWriteLinear},
};

RenderTexture* GetGBufferTarget(const GBufferTargetRow& row)
{
    RenderManager* manager = GetRenderManager();
    CameraStackRenderState* state = manager != nullptr ? manager->GetCurrentStackState() : nullptr;
    if (state == nullptr)
        return nullptr;
    const int32_t format =
        row.tenBit && GetGpuCapabilities().supportsRenderTextureFormat[kFormatARGB2101010] ? kFormatARGB2101010 : kFormatARGB32;
    RenderTexture* texture = state->GetBuiltinRenderTexture(row.kind, -1, -1, 0, format, 0, row.readWrite, 0, 1);
    if (texture == nullptr)
        return nullptr;
    texture->SetName("Deferred GBuffer");
    texture->SetFilterMode(0);
    return RenderTexture::EnsureCreated(texture) ? texture : nullptr;
}

void DrawGBufferItems(const GBufferPassInput& input, GlobalShaderState& context, GfxDevice& device)
{
    if (input.loop == nullptr || input.loop->m_RenderNodes == nullptr)
        return;
    const RenderNode* nodes = input.loop->m_RenderNodes->GetNodes();
    const DeferredPreparedItems& prepared = *input.prepared;
    GfxStencilState stencil;
    stencil.stencilEnable = true;
    stencil.readMask = 0xFF;
    // Bit 4 belongs to the light and probe volumes.
    stencil.writeMask = 0xEF;
    stencil.front.compareFunction = stencil.back.compareFunction = kGBufferCompareAlways;
    stencil.front.passOperation = stencil.back.passOperation = kGBufferStencilReplace;
    const DeviceStencilState* stencilState = device.CreateStencilState(stencil);
    device.SetViewMatrix(input.loop->m_SortParameters.worldToCamera);

    RenderBatcher batcher(nodes, false, false, context.AreGraphicsJobsEnabled());
    // Each object's ambient goes into the lighting target with its G-buffer: its probes' SH, or the
    // scene's ambient probe, as its forward base pass would take it.
    LightProbeSHState sh;
    sh.Init(batcher);
    for (size_t i = 0; i < input.itemCount; ++i)
    {
        const RenderObjectData& item = input.items[i];
        if (item.subShaderIndex < 0 || (prepared.flags[i] & kDeferredItemForward) != 0)
            continue;
        const RenderNode& node = nodes[item.nodeIndex];
        Material* material = RenderObjectMaterial(node, item.materialSlot);
        const ParsedShader* form = item.shader != nullptr ? item.shader->GetParsedForm() : nullptr;
        if (material == nullptr || form == nullptr || item.subShaderIndex >= form->GetSubShaderCount())
            continue;
        const bool probes = RenderNodeUsesLightProbes(node, input.probesAvailable, input.proxyVolumesAvailable);
        const uint8_t reference = GBufferStencilReference(node, probes,
            (prepared.flags[i] & kDeferredItemInShadowDistance) != 0, prepared.layers);
        if (input.probes != nullptr)
            ApplyLightProbeSH(sh, *input.probes, node, probes);
        const SubShader& passes = form->GetSubShader(item.subShaderIndex);
        MaterialSharedState* state = material->AcquireSharedData();
        for (int32_t p = 0; p < passes.GetPassCount(); ++p)
        {
            ShaderPass* pass = passes.GetPass(p);
            if (pass->GetPassType() != kPassTypeDeferred || state->IsPassDisabled(GetShaderPassTypeTagID(kPassTypeDeferred)))
                continue;
            if (BuiltinShaderParamValues* builtins = batcher.GetBuiltinParams())
                SetWorldTransformSign(*builtins, (node.GetTransformType() & kTransformTypeOddNegativeScale) != 0);
            SetWorldMatrixAndType(node.GetWorldMatrix(), node.GetTransformType());
            batcher.ApplyShaderPass(context, *state, item.shader, pass, p, 0, false);
            device.SetStencilState(stencilState, reference);
            batcher.Add(item.nodeIndex, item.subMeshIndex);
            batcher.Flush();
        }
        state->Release();
    }
    batcher.Flush();
}
} // namespace

bool RenderGBufferPass(const GBufferPassInput& input, GlobalShaderState& context, RenderTexture* targets[kGBufferMaxTargets],
    int32_t& count, bool& alive)
{
    alive = true;
    count = 0;
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr || input.camera == nullptr || input.prepared == nullptr)
        return false;
    device->SetOddNegativeScale(false);
    Camera& camera = *input.camera;

    const int32_t wanted = input.shadowMaskMode == kDeferredShadowMaskTarget ? kGBufferMaxTargets : kGBufferMaxTargets - 1;
    for (int32_t slot = 0; slot < kGBufferMaxTargets; ++slot)
        targets[slot] = nullptr;
    for (int32_t slot = 0; slot < wanted; ++slot)
    {
        targets[slot] = slot == kGBufferLightingTarget && input.hdr ? input.cameraTarget : GetGBufferTarget(kGBufferTargets[slot]);
        if (targets[slot] == nullptr)
            return false;
    }
    count = wanted;

    if (input.hdr)
    {
        RenderTexture::SetActive(input.cameraTarget);
        camera.SetupClearColor(false);
    }
    const bool keepDepth = camera.GetClearFlags() == kCameraClearNothing;
    const uint32_t clearFlags = keepDepth ? kGraphicsClearColor : (kGraphicsClearColor | kGraphicsClearDepth | kGraphicsClearStencil);
    const uint32_t bindFlags = keepDepth ? kBindKeepAll : kBindDiscardAll;
    if (count == kGBufferMaxTargets)
    {
        RenderTexture::SetActive(targets[4]);
        GraphicsClear(kGraphicsClearColor | kGraphicsClearDepth | kGraphicsClearStencil, ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f), 0,
            context, 1.0f);
    }
    // The targets the G-buffer clears itself: all but the shadow mask and an HDR camera's own.
    RenderSurface* clearColors[kGBufferMaxTargets] = {};
    RenderTexture* clearTextures[kGBufferMaxTargets] = {};
    int32_t clearCount = 0;
    for (int32_t slot = 0; slot < kGBufferMaxTargets - 1; ++slot)
    {
        if (slot == kGBufferLightingTarget && input.hdr)
            continue;
        clearColors[clearCount] = targets[slot]->GetColorSurface();
        clearTextures[clearCount++] = targets[slot];
    }
    RenderTexture::BindRenderTargets(clearCount, clearColors, input.depthSurface, clearTextures, 0, -1, 0, bindFlags);
    GraphicsClear(clearFlags, ColorRGBAf(0.0f, 0.0f, 0.0f, 0.0f), 0, context, 1.0f);
    if (clearCount != count)
    {
        RenderSurface* colors[kGBufferMaxTargets] = {};
        for (int32_t slot = 0; slot < count; ++slot)
            colors[slot] = targets[slot]->GetColorSurface();
        RenderTexture::BindRenderTargets(count, colors, input.depthSurface, targets, 0, -1, 0, bindFlags);
    }

    if (!camera.ExecuteCommandBuffersForEvent(kEventBeforeGBuffer, context))
    {
        alive = false;
        return true;
    }
    DrawGBufferItems(input, context, *device);
    if (!camera.ExecuteCommandBuffersForEvent(kEventAfterGBuffer, context))
        alive = false;
    return true;
}
