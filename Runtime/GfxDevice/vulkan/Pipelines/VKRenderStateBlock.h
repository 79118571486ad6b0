#pragma once
// The state a Vulkan device's operations set between draws: the viewport and scissor as the
// caller gave them, the bound program with its parameters and constant buffers, and the
// draw-state record the next draw turns into a pipeline, descriptor sets and dynamic state.
//
//     VKRenderStateBlock block(constantBuffers);
//     block.UpdateRenderTargetState(setup, flippedMask);
//     block.BindProgram(frame, program, parameters, values, valuesSize);
//     block.SetViewport({0, 100, 800, 200});     // flipped targets get it mirrored
//
// Buffers of the value stream and its last (sampler) section are bound through the binding
// services the device installs; until then they are skipped. One block per device, used by the
// thread that records with it.
#include <cstddef>
#include <cstdint>

#include "Runtime/GfxDevice/Interface/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/vulkan/Descriptors/VKDescriptorState.h"
#include "Runtime/GfxDevice/vulkan/Pipelines/VKDrawState.h"

class GpuProgramParameters;
struct GpuProgramStageConstantBuffers;
class GraphicsProgramVK;
class VKCommandBuffer;
struct FramebufferSetup;
class VKConstantBufferSet;
struct RenderPassSetup;
/// The device counts viewport and scissor rows from the bottom of every target, as its read-backs
/// and the GL device do. A render texture holds its rows as GL does (clip-space y -1 in its first
/// row), so its rows are counted as given; the back buffer, which the present shows first row at
/// the top, holds its top row first: its rects are flipped.
constexpr uint32_t kVKEveryAttachmentFlipped = 0xFFFFFFFFu;
/// The bits of the pass's attachments that are back-buffer surfaces.
uint32_t BackBufferAttachmentMask(const RenderPassSetup& pass);

class VKRenderStateBlock;

/// One texture of SetTextures: where it binds and which texture it is.
struct VKTextureBindingEntry
{
    uint32_t bindingWord = 0;
    uint32_t textureId = 0;
};

/// What binding the value stream needs of the device. Members may be null (that part is skipped).
struct VKRenderStateBindingServices
{
    /// The descriptor of a texture for the stages of a binding word; false for an unknown id.
    bool (*textureDescriptor)(uint32_t textureId, uint32_t bindingWord, VkDescriptorImageInfo& out);
    /// A buffer of the buffer section: its parameter index and handle.
    void (*bindGpuBuffer)(VKRenderStateBlock& block, int32_t parameterIndex, uint32_t handle);
    /// The section after the buffers (the samplers), [position, end) of the stream.
    void (*bindAfterBuffers)(VKRenderStateBlock& block, const uint8_t* position, const uint8_t* end);
    /// The storage-image descriptor of a random-write texture (the device's texture record) for
    /// the stages of a binding word; false when it has none.
    bool (*storageImageDescriptor)(const void* texture, uint32_t bindingWord, VkDescriptorImageInfo& out);
};
/// Installs the services; null takes them away.
void SetVKRenderStateBindingServices(const VKRenderStateBindingServices* services);

/// Per-stage constant-buffer records of the bound program, one per stage description of its parameters.
constexpr int kVKStageConstantBufferRecordCount = 6;
constexpr int kVKStageConstantBufferBindingCount = 4;
/// Record flag: the stage has a constant buffer of its own.
constexpr uint32_t kVKStageConstantBuffersUsed = 1u << 0;

/// One stage's constant buffers, resolved from the identities of the stage's description to
/// positions in the parameters' constant-buffer list (-1: not found).
struct VKStageConstantBufferRecord
{
    uint32_t flags = 0;
    const GpuProgramStageConstantBuffers* description = nullptr;
    int32_t constantBuffer = -1;
    /// Bindings in the description's order; the first -1 ends them.
    int32_t bindings[kVKStageConstantBufferBindingCount] = {-1, -1, -1, -1};
    int32_t buffers[kVKStageConstantBufferBindingCount] = {-1, -1, -1, -1};
};

/// Engine stage types of IsShaderActive.
enum VKEngineShaderStage
{
    kVKEngineStageVertex = 1,
    kVKEngineStageFragment = 2,
    kVKEngineStageGeometry = 3,
    kVKEngineStageHull = 4,
    kVKEngineStageDomain = 5,
};

class VKRenderStateBlock
{
public:
    explicit VKRenderStateBlock(VKConstantBufferSet& constantBuffers);

    void SetViewport(const RectInt& rect);
    void SetScissorRect(const RectInt& rect);
    void DisableScissor();
    void SetSRGBWrite(bool enable);
    bool IsShaderActive(int stageType) const;

    /// Binds each entry whose texture the binding services know; the others are skipped.
    void SetTextures(int count, const VKTextureBindingEntry* entries);
    void SetRandomWriteTargetTexture(int index, const void* texture);
    void SetRandomWriteTargetBuffer(int index, const void* buffer);
    void ClearRandomWriteTargets();
    /// Drops the slots holding a texture or buffer record that is about to be freed.
    void ForgetRandomWriteTarget(const void* resource) { ForgetRandomWriteResource(m_DrawState, resource); }
    bool HasRandomWriteTargets() const { return m_DrawState.hasRandomWrites; }

    /// Binds the program: its constant buffers, layouts and push constants, then applies the
    /// parameter values of the stream and derives the specialization bits from the program's
    /// expressions. A null program only clears the binding.
    void BindProgram(uint64_t frame, GraphicsProgramVK* program, const GpuProgramParameters* parameters,
        const uint8_t* values, size_t valuesSize);

    /// Binds the recorded random-write targets at the program's binding words for them (slot i
    /// at word i; kBindingWordNone or 0 binds nothing): textures as storage images, buffers (and
    /// their counters at the next binding) as storage buffers after a barrier into the word's
    /// stages. Nothing unless a target was recorded since the last clear. Buffer targets are the
    /// device's VKBuffer objects.
    void BindRandomWriteTargets(const uint32_t (&bindingWords)[kVKRandomWriteTargetCount], VKCommandBuffer& commandBuffer);

    /// Binds the framebuffer's views of the current subpass's input attachments to the bound
    /// program's framebuffer inputs (input i reads the subpass's input attachment i).
    void BindInputAttachments(const FramebufferSetup& framebuffer);

    /// Takes the render pass the draws go to (bit i of the mask: attachment i is drawn upside down).
    void UpdateRenderTargetState(const RenderPassSetup& setup, uint32_t flippedMask);
    /// After the swap chain was made again: the stored rectangles are applied once more on a
    /// flipped target and the key's render-pass description is rebuilt.
    void ReapplyViewportAndScissor();

    const RectInt& GetViewport() const { return m_Viewport; }
    const RectInt& GetScissor() const { return m_Scissor; }
    GraphicsProgramVK* GetProgram() const { return m_Program; }
    const VKStageConstantBufferRecord& GetStageConstantBuffers(int stage) const { return m_StageConstantBuffers[stage]; }
    VKDrawState& GetDrawState() { return m_DrawState; }
    const VKDrawState& GetDrawState() const { return m_DrawState; }
    VKDescriptorState& GetDescriptorState() { return m_Descriptors; }
    VKConstantBufferSet& GetConstantBuffers() { return *m_ConstantBuffers; }
    /// Writes a parameter-value stream into the constant buffers and bindings already set up,
    /// copy-on-write, keeping the values the stream does not name.
    void ApplyValues(uint64_t frame, const GpuProgramParameters& parameters, const uint8_t* values, size_t valuesSize);

private:
    friend void CopyRenderStateBlock(VKRenderStateBlock& to, const RectInt& viewport, const RectInt& scissor,
        VKConstantBufferSet& constantBuffers, const VKDrawState& from, const VKDescriptorState& descriptors);

    /// Clears the per-stage records and fills those whose stage has a constant buffer.
    void ResolveStageConstantBuffers();
    // Whether the current target is drawn upside down, and its height.
    bool IsTargetFlipped(int32_t& height) const;
    RectInt Flipped(const RectInt& rect) const;

    RectInt m_Viewport;
    RectInt m_Scissor;
    GraphicsProgramVK* m_Program = nullptr;
    const GpuProgramParameters* m_Parameters = nullptr;
    VKStageConstantBufferRecord m_StageConstantBuffers[kVKStageConstantBufferRecordCount];
    VKConstantBufferSet* m_ConstantBuffers;
    VKDrawState m_DrawState;
    VKDescriptorState m_Descriptors;
};

/// A job device's block takes over another's state: rectangles, constant buffers, the draw state
/// and the descriptor bindings; no program is bound in the copy.
void CopyRenderStateBlock(VKRenderStateBlock& to, const RectInt& viewport, const RectInt& scissor,
    VKConstantBufferSet& constantBuffers, const VKDrawState& from, const VKDescriptorState& descriptors);

/// Writes the constant-buffer values of one block of the stream into the set's entry. Entries
/// naming a value past the buffer's table, or bytes past the buffer's size, are skipped. The
/// position after the block, or null when the stream ends inside it.
const uint8_t* ApplyConstantBufferValues(VKConstantBufferSet& constantBuffers, uint64_t frame,
    const GpuProgramParameters& parameters, int32_t constantBuffer, const uint8_t* position, const uint8_t* end);
