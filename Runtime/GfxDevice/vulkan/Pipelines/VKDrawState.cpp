#include "Runtime/GfxDevice/vulkan/Pipelines/VKDrawState.h"

#include <atomic>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "Runtime/GfxDevice/Caps/GraphicsCaps.h"
#include "Runtime/GfxDevice/vulkan/Submission/VKCommandBuffer.h"
#include "Runtime/GfxDevice/vulkan/Context/VKDeviceDescription.h"
#include "Runtime/GfxDevice/vulkan/Pipelines/VKPipelineTable.h"

VKKeyChangeCount::VKKeyChangeCount()
{
    static std::atomic<uint64_t> s_NextRange{0};
    value = s_NextRange.fetch_add(uint64_t(1) << 32, std::memory_order_relaxed);
}

VKDrawState::VKDrawState()
{
    key.Clear();
    key.cullOverride = kPipelineKeyNoCullOverride;
    boundKey.Clear();
}

void VKDrawState::ResetKey()
{
    MarkKeyChanged(*this);
    key.program = nullptr;
    key.blendState = nullptr;
    key.rasterState = nullptr;
    key.depthState = nullptr;
    key.stencilState = nullptr;
    key.depthBias = 0.0f;
    key.slopeDepthBias = 0.0f;
    key.topology = 0;
    key.cullOverride = kPipelineKeyNoCullOverride;
}

void VKDrawState::ResetSentState()
{
    // No wanted rectangle is ever negative, so the next apply sends both.
    viewport = {-1, -1, -1, -1};
    scissor = {-1, -1, -1, -1};
    stencilReference = -1;
    boundPipeline = VK_NULL_HANDLE;
    boundSource = nullptr;
}

namespace
{
// The key bound with a pipeline: a new program's draw copies all 480 bytes. A fixed-size memcpy
// of that length becomes a string move, whose start-up alone costs more than moving the key in
// sixteen-byte registers.
void CopyBoundKey(VKPipelineKey& to, const VKPipelineKey& from)
{
#if defined(__SSE2__)
    static_assert(sizeof(VKPipelineKey) % 16 == 0, "the key moves in whole registers");
    auto* target = reinterpret_cast<__m128i*>(&to);
    const auto* source = reinterpret_cast<const __m128i*>(&from);
#pragma GCC unroll 30
    for (size_t i = 0; i < sizeof(VKPipelineKey) / 16; ++i)
        _mm_storeu_si128(target + i, _mm_loadu_si128(source + i));
#else
    std::memcpy(&to, &from, sizeof(to));
#endif
}
} // namespace

bool VKDrawState::ApplyStateAndPipeline(VKCommandBuffer& commandBuffer, const VKDrawState& wanted, RenderPassCache& renderPasses)
{
    const VkCommandBuffer handle = commandBuffer.GetCommandBuffer();
    flags = (flags & ~kDrawStateScissorEnabled) | (wanted.flags & kDrawStateScissorEnabled);
    if (!(wanted.viewport == viewport))
    {
        // An empty viewport is no Vulkan viewport: the draw covers no pixel, as on the GL device,
        // and is skipped with nothing recorded. What was sent stays as it was, so the next draw
        // under a real viewport sends that one. Checked only on a change: the draw that repeats
        // its viewport pays nothing for it.
        if (wanted.viewport.width <= 0 || wanted.viewport.height <= 0)
            return false;
        const VkViewport rect = {float(wanted.viewport.x), float(wanted.viewport.y), float(wanted.viewport.width),
            float(wanted.viewport.height), 0.0f, 1.0f};
        vkCmdSetViewport(handle, 0, 1, &rect);
        viewport = wanted.viewport;
    }
    if (!(wanted.scissor == scissor))
    {
        const VkRect2D rect = {{wanted.scissor.x, wanted.scissor.y},
            {uint32_t(wanted.scissor.width), uint32_t(wanted.scissor.height)}};
        vkCmdSetScissor(handle, 0, 1, &rect);
        scissor = wanted.scissor;
    }
    if (wanted.stencilReference != stencilReference)
    {
        vkCmdSetStencilReference(handle, VK_STENCIL_FACE_FRONT_AND_BACK, uint32_t(wanted.stencilReference));
        stencilReference = wanted.stencilReference;
    }
    // The same key as the bound pipeline's finds the same pipeline, unless a program's pipelines
    // were destroyed since (a new program may then sit at the old one's address). The record
    // whose key was bound, with no change counted since, skips even the compare, a fifth of a
    // draw that changes nothing.
    const uint64_t destructions = GetPipelineDestructionCount();
    if (boundPipeline != VK_NULL_HANDLE && boundDestructions == destructions)
    {
        if (boundSource == &wanted && boundKeyChanges == wanted.keyChanges.value)
            return true;
        if (wanted.key == boundKey)
        {
            boundSource = &wanted;
            boundKeyChanges = wanted.keyChanges.value;
            return true;
        }
    }
    const VkPipeline pipeline = GetGraphicsPipeline(wanted.key, renderPasses);
    if (pipeline == VK_NULL_HANDLE)
        return false;
    if (pipeline != boundPipeline)
    {
        vkCmdBindPipeline(handle, VK_PIPELINE_BIND_POINT_GRAPHICS, pipeline);
        boundPipeline = pipeline;
    }
    CopyBoundKey(boundKey, wanted.key);
    boundDestructions = destructions;
    boundSource = &wanted;
    boundKeyChanges = wanted.keyChanges.value;
    return true;
}

namespace
{
// The per-draw writers store only what changed: ApplyStateAndPipeline compares the whole key with
// wide loads right after them, and a load that spans a byte stored just before it waits for the
// store to retire instead of taking its value from the store buffer. A field written with its
// own value is no change, so a draw that only repeats the state skips the compare.
template<class T>
void SetKeyField(VKDrawState& state, T& field, T value)
{
    if (field == value)
        return;
    field = value;
    MarkKeyChanged(state);
}

void SetKeyFlag(VKDrawState& state, uint8_t bit, bool on)
{
    SetKeyField(state, state.key.flags, on ? uint8_t(state.key.flags | bit) : uint8_t(state.key.flags & ~bit));
}
} // namespace

void SetProgram(VKDrawState& state, GraphicsProgramVK* program) { SetKeyField(state, state.key.program, program); }
void SetSpecializationBits(VKDrawState& state, uint64_t bits) { SetKeyField(state, state.key.specializationBits, bits); }
void SetBlendState(VKDrawState& state, const DeviceBlendState* blend) { SetKeyField(state, state.key.blendState, blend); }
void SetRasterState(VKDrawState& state, const DeviceRasterState* raster) { SetKeyField(state, state.key.rasterState, raster); }
void SetDepthState(VKDrawState& state, const DeviceDepthState* depth) { SetKeyField(state, state.key.depthState, depth); }

void SetStencilState(VKDrawState& state, const DeviceStencilState* stencil, int32_t reference)
{
    SetKeyField(state, state.key.stencilState, stencil);
    state.stencilReference = reference;
}

void SetStencilReference(VKDrawState& state, int32_t reference) { state.stencilReference = reference; }

void SetForceCullMode(VKDrawState& state, uint8_t mode) { SetKeyField(state, state.key.cullOverride, mode); }

void SetUserBackfaceMode(VKDrawState& state, bool enable) { SetKeyFlag(state, kPipelineKeyUserBackface, enable); }
void SetOddNegativeScale(VKDrawState& state, bool enable) { SetKeyFlag(state, kPipelineKeyOddNegativeScale, enable); }
void SetProjectionFlip(VKDrawState& state, bool flip) { SetKeyFlag(state, kPipelineKeyProjectionFlip, flip); }

void SetWireframe(VKDrawState& state, bool enable)
{
    // Without the feature a line pipeline would fail validation; the draws stay filled instead.
    if (GetVulkanCapabilities().nonSolidFill)
        SetKeyFlag(state, kPipelineKeyWireframe, enable);
}

void SetGlobalDepthBias(VKDrawState& state, float bias, float slopeBias)
{
    // Compared as bits: the key is compared byte for byte, so -0 is not 0 and a NaN is itself.
    uint32_t stored[2], wanted[2];
    std::memcpy(&stored[0], &state.key.depthBias, 4);
    std::memcpy(&stored[1], &state.key.slopeDepthBias, 4);
    std::memcpy(&wanted[0], &bias, 4);
    std::memcpy(&wanted[1], &slopeBias, 4);
    if (stored[0] == wanted[0] && stored[1] == wanted[1])
        return;
    state.key.depthBias = bias;
    state.key.slopeDepthBias = slopeBias;
    MarkKeyChanged(state);
}

void SetTopology(VKDrawState& state, uint8_t topology) { SetKeyField(state, state.key.topology, topology); }

void SetVertexStreams(VKDrawState& state, const uint32_t* strides, int count, const VertexChannelLayout* layout)
{
    // The eight 16-bit strides are gathered in two registers: written to memory one by one and
    // read back as wider words, they would stall the same way.
    static_assert(sizeof(state.key.vertexStrides) == 2 * sizeof(uint64_t), "eight 16-bit strides");
    uint64_t wanted[2] = {0, 0};
    for (int i = 0; i < kPipelineKeyMaxStreams && i < count; ++i)
        wanted[i / 4] |= uint64_t(uint16_t(strides[i])) << (16 * (i % 4));
    uint64_t stored[2];
    std::memcpy(stored, state.key.vertexStrides, sizeof(stored));
    if (stored[0] != wanted[0] || stored[1] != wanted[1])
    {
        std::memcpy(state.key.vertexStrides, wanted, sizeof(wanted));
        MarkKeyChanged(state);
    }
    SetKeyField(state, state.key.vertexLayout, layout);
}

void UpdateRenderTargetState(VKDrawState& state, const RenderPassSetup& setup, uint32_t flippedMask)
{
    state.renderTargets.setup = setup;
    state.renderTargets.flippedMask = flippedMask;
    // A pass the key cannot describe leaves it all zero: it names no render pass, and the
    // pipeline creation for it fails and is skipped like any other failed creation.
    BuildCompatibleRenderPassKey(setup, state.key.renderPass);
    state.key.flags &= ~kPipelineKeySubpassMask;
    MarkKeyChanged(state);
}

void SetSubpassIndex(VKDrawState& state, int subpass)
{
    SetKeyField(state, state.key.flags, uint8_t((state.key.flags & ~kPipelineKeySubpassMask) | (subpass & kPipelineKeySubpassMask)));
}

void SetRandomWriteTexture(VKDrawState& state, int index, const void* texture)
{
    if (index < 0 || index >= kVKRandomWriteTargetCount)
        return;
    state.randomWrites[index] = {kVKRandomWriteTexture, texture};
    state.hasRandomWrites |= texture != nullptr;
}

void SetRandomWriteBuffer(VKDrawState& state, int index, const void* buffer)
{
    if (index < 0 || index >= kVKRandomWriteTargetCount)
        return;
    state.randomWrites[index] = {kVKRandomWriteBuffer, buffer};
    state.hasRandomWrites |= buffer != nullptr;
}

void ClearRandomWrites(VKDrawState& state)
{
    for (VKRandomWriteTarget& target : state.randomWrites)
        target = VKRandomWriteTarget();
    state.hasRandomWrites = false;
}

void ForgetRandomWriteResource(VKDrawState& state, const void* resource)
{
    if (resource == nullptr)
        return;
    bool any = false;
    for (VKRandomWriteTarget& target : state.randomWrites)
    {
        if (target.resource == resource)
            target = VKRandomWriteTarget();
        any |= target.resource != nullptr;
    }
    state.hasRandomWrites = any;
}
