// The state operations of the Vulkan devices: clears, interned state objects, the render-state
// block's rectangles and flags, program binding and release. A job device records state exactly
// as the core device does; only the clear and program destruction differ.
#include "Runtime/GfxDevice/Programs/GpuProgramValueStream.h"
#include "Runtime/GfxDevice/ShaderState/ShaderParameterSheet.h"
#include "Runtime/GfxDevice/Programs/ShaderStagePrograms.h"
#include "Runtime/GfxDevice/Programs/ShaderSubProgram.h"
#include "Runtime/GfxDevice/vulkan/Pipelines/DeviceStateCache.h"
#include "Runtime/GfxDevice/vulkan/Device/GfxDeviceVK.h"
#include "Runtime/GfxDevice/vulkan/Programs/GraphicsProgramVK.h"
#include "Runtime/GfxDevice/vulkan/Submission/VKCommandBuffer.h"
#include "Runtime/GfxDevice/vulkan/Context/VKDeviceDescription.h"
#include "Runtime/GfxDevice/vulkan/Submission/VKReleaseQueue.h"
#include "Runtime/GfxDevice/vulkan/RenderPasses/VKRenderPassSwitcher.h"
#include "Runtime/GfxDevice/vulkan/Pipelines/VKRenderStateBlock.h"
#include "Runtime/GfxDevice/vulkan/Context/VulkanCoreDevice.h"
#include "Runtime/GfxDevice/Caps/GraphicsCaps.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Memory/Containers/DynamicArray.h"

namespace
{
// Deletes a GPU program once the GPU has finished the frames that may draw with it.
class ReleasedGpuProgramVK final : public VKReleasable
{
public:
    ReleasedGpuProgramVK(VKReleaseQueue* queue, GpuProgram* program) : VKReleasable(queue), m_Program(program) {}
    ~ReleasedGpuProgramVK() override { delete m_Program; }

private:
    GpuProgram* m_Program;
};

uint32_t VKClearFlagsOf(uint32_t engineFlags)
{
    // The engine's clear bits: 1 colour, 2 depth, 4 stencil, as the switcher takes them.
    return engineFlags & (kVKClearColor | kVKClearDepth | kVKClearStencil);
}
} // namespace

void GfxDeviceVK::Clear(uint32_t clearFlags, const ColorRGBAf& color, float depth, uint32_t stencil)
{
    if (m_IsJobDevice || m_RenderPassSwitcher == nullptr || VKClearFlagsOf(clearFlags) == 0)
        return;
    AcquireIfNeeded();
    const float rgba[4] = {color.r, color.g, color.b, color.a};
    const uint32_t flags = VKClearFlagsOf(clearFlags);
    const bool folded = m_RenderPassSwitcher->DeferClear(flags, rgba, stencil, depth);
    VKCommandBuffer* commandBuffer = BeginRenderPassRecording();
    if (commandBuffer == nullptr)
        return;
    if (m_RenderPassSwitcher->IsPending())
    {
        m_RenderPassSwitcher->Begin(*commandBuffer);
        m_AppliedDrawState.ResetSentState();
        RebindDescriptorSets();
    }
    if (!folded)
        m_RenderPassSwitcher->ClearInPass(*commandBuffer, flags, rgba, stencil, depth);
}

const DeviceBlendState* GfxDeviceVK::CreateBlendState(const GfxBlendState& state)
{
    return m_StateCaches != nullptr ? m_StateCaches->blend.FindOrCreate(state) : nullptr;
}

const DeviceDepthState* GfxDeviceVK::CreateDepthState(const GfxDepthState& state)
{
    return m_StateCaches != nullptr ? m_StateCaches->depth.FindOrCreate(state) : nullptr;
}

const DeviceStencilState* GfxDeviceVK::CreateStencilState(const GfxStencilState& state)
{
    return m_StateCaches != nullptr ? m_StateCaches->stencil.FindOrCreate(state) : nullptr;
}

const DeviceRasterState* GfxDeviceVK::CreateRasterState(const GfxRasterState& state)
{
    return m_StateCaches != nullptr ? m_StateCaches->raster.FindOrCreate(state) : nullptr;
}

void GfxDeviceVK::SetBlendState(const DeviceBlendState* state)
{
    if (m_RenderState != nullptr)
        ::SetBlendState(m_RenderState->GetDrawState(), state);
}

void GfxDeviceVK::SetRasterState(const DeviceRasterState* state)
{
    if (m_RenderState != nullptr)
        ::SetRasterState(m_RenderState->GetDrawState(), state);
}

void GfxDeviceVK::SetDepthState(const DeviceDepthState* state)
{
    if (m_RenderState != nullptr)
        ::SetDepthState(m_RenderState->GetDrawState(), state);
}

void GfxDeviceVK::SetStencilState(const DeviceStencilState* state, int32_t stencilRef)
{
    if (m_RenderState != nullptr)
        ::SetStencilState(m_RenderState->GetDrawState(), state, stencilRef);
}

void GfxDeviceVK::SetStencilRef(int32_t stencilRef)
{
    if (m_RenderState != nullptr)
        ::SetStencilReference(m_RenderState->GetDrawState(), stencilRef);
}

void GfxDeviceVK::SetSRGBWrite(bool enable)
{
    if (m_RenderState != nullptr)
        m_RenderState->SetSRGBWrite(enable);
}

bool GfxDeviceVK::GetSRGBWrite()
{
    return m_RenderState != nullptr && (m_RenderState->GetDrawState().flags & kDrawStateSRGBWrite) != 0;
}

void GfxDeviceVK::SetUserBackfaceMode(bool enable)
{
    m_Context.m_UserBackfaceMode = enable;
    if (m_RenderState != nullptr)
        ::SetUserBackfaceMode(m_RenderState->GetDrawState(), enable);
}

void GfxDeviceVK::SetForceCullMode(int32_t cullMode)
{
    m_Context.m_ForcedCullMode = cullMode;
    if (m_RenderState != nullptr)
        ::SetForceCullMode(m_RenderState->GetDrawState(),
            cullMode >= 0 && cullMode <= 2 ? uint8_t(cullMode) : kPipelineKeyNoCullOverride);
}

void GfxDeviceVK::SetWireframe(bool wire)
{
    if (m_RenderState != nullptr)
        ::SetWireframe(m_RenderState->GetDrawState(), wire);
}

bool GfxDeviceVK::GetWireframe()
{
    return m_RenderState != nullptr && (m_RenderState->GetDrawState().key.flags & kPipelineKeyWireframe) != 0;
}

void GfxDeviceVK::SetOddNegativeScale(bool oddNegativeScale)
{
    if (m_RenderState != nullptr)
        ::SetOddNegativeScale(m_RenderState->GetDrawState(), oddNegativeScale);
}

void GfxDeviceVK::SetViewport(const RectInt& rect)
{
    if (m_RenderState != nullptr)
        m_RenderState->SetViewport(rect);
}

RectInt GfxDeviceVK::GetViewport()
{
    return m_RenderState != nullptr ? m_RenderState->GetViewport() : RectInt {};
}

void GfxDeviceVK::SetScissorRect(const RectInt& rect)
{
    if (m_RenderState != nullptr)
        m_RenderState->SetScissorRect(rect);
}

void GfxDeviceVK::DisableScissor()
{
    if (m_RenderState != nullptr)
        m_RenderState->DisableScissor();
}

bool GfxDeviceVK::IsScissorEnabled()
{
    return m_RenderState != nullptr && (m_RenderState->GetDrawState().flags & kDrawStateScissorEnabled) != 0;
}

RectInt GfxDeviceVK::GetScissorRect()
{
    return m_RenderState != nullptr ? m_RenderState->GetScissor() : RectInt {};
}

void GfxDeviceVK::SetGlobalDepthBias(float bias, float slopeBias)
{
    GfxDevice::SetGlobalDepthBias(bias, slopeBias);
    if (m_RenderState != nullptr)
        ::SetGlobalDepthBias(m_RenderState->GetDrawState(), bias, slopeBias);
}

void GfxDeviceVK::ApplyPropertiesToCurrentProgram(const ShaderParameterSheet& properties)
{
    if (properties.GetCount() == 0 || m_RenderState == nullptr)
        return;
    BeginRenderPassRecording();
    GraphicsProgramVK* program = m_RenderState->GetProgram();
    if (program == nullptr || program->m_Parameters == nullptr)
        return;
    dynamic_array<uint8_t> values(kMemTempAlloc);
    PrepareValues(*program->m_Parameters, properties, values);
    if (values.empty())
        return;
    // Into the bound program's constant data: binding it again would lay its buffers out afresh and
    // lose every value the sheet does not carry (the matrices, the other instancing arrays).
    m_RenderState->ApplyValues(m_FenceValue, *program->m_Parameters, values.data(), values.size());
    SetSpecializationBits(m_RenderState->GetDrawState(), program->EvaluateSpecializationBits(m_RenderState->GetConstantBuffers()));
}

bool GfxDeviceVK::IsShaderActive(int32_t shaderStage)
{
    // The device layer counts stages as a pass binds them (vertex, fragment, hull, domain,
    // geometry from 0); the render-state block by their engine stage types.
    static constexpr int kStageTypes[] = {kVKEngineStageVertex, kVKEngineStageFragment, kVKEngineStageHull,
        kVKEngineStageDomain, kVKEngineStageGeometry};
    if (m_RenderState == nullptr || shaderStage < 0 || shaderStage >= int32_t(sizeof(kStageTypes) / sizeof(kStageTypes[0])))
        return false;
    return m_RenderState->IsShaderActive(kStageTypes[shaderStage]);
}

void GfxDeviceVK::DestroySubProgram(ShaderSubProgram* subProgram)
{
    if (subProgram == nullptr)
        return;
    subProgram->ReleaseDeviceParts(this);
    delete subProgram;
}

void GfxDeviceVK::DestroyGpuProgram(GpuProgram* program)
{
    if (m_IsJobDevice)
    {
        if (VulkanCoreDevice* core = GetVulkanCoreDevice())
            core->DestroyGpuProgram(program);
        return;
    }
    if (program == nullptr)
        return;
    if (m_RenderState != nullptr && m_RenderState->GetProgram() == program)
        m_RenderState->BindProgram(m_FenceValue, nullptr, nullptr, nullptr, 0);
    VKReleaseQueue* queue = static_cast<VulkanCoreDevice*>(this)->GetReleaseQueue();
    if (queue == nullptr)
    {
        delete program;
        return;
    }
    // Frames still in flight may draw with the program: it goes when the current frame is done.
    ReleasedGpuProgramVK* released = NewReleasable<ReleasedGpuProgramVK>(queue, program);
    ::SetFenceValue(released, m_FenceValue);
    Release(released, false);
}

void GfxDeviceVK::UpdateConstantBuffer(int32_t, uint32_t, const void*) {}

void GfxDeviceVK::SetShadersThreadable(const ShaderStagePrograms& programs, const PreparedShaderValues& preparedValues)
{
    if (m_RenderState == nullptr)
        return;
    BeginRenderPassRecording();
    // Every stage of a Vulkan program lives in one object, bound through its first present stage.
    for (int32_t stage = 0; stage < kShaderStageCount; ++stage)
    {
        if (programs.programs[stage] == nullptr)
            continue;
        GraphicsProgramVK* program = static_cast<GraphicsProgramVK*>(programs.programs[stage]);
        m_RenderState->BindProgram(m_FenceValue, program, programs.parameters[stage], preparedValues.values[stage],
            preparedValues.sizes[stage]);
        return;
    }
    m_RenderState->BindProgram(m_FenceValue, nullptr, nullptr, nullptr, 0);
}

void GfxDeviceVK::BeforeDrawCall() {}

int32_t GfxDeviceVK::GetPresentTiming()
{
    return 0;
}

bool GfxDeviceVK::IsValidState()
{
    if (m_IsJobDevice)
        return true;
    // Between frames (after a present, before the next acquire) the switcher holds no setup; the
    // next clear or draw sets the default pass up, so that is no lost device: an on-demand render
    // there must still draw.
    return m_RenderPassSwitcher != nullptr;
}

int32_t GfxDeviceVK::GetDefaultRTFormat()
{
    return 0;
}

int32_t GfxDeviceVK::GetDefaultHDRRTFormat()
{
    return GetVulkanCapabilities().defaultHDRRenderTextureFormat;
}
