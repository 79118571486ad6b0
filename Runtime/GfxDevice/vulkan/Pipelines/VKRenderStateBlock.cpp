/*
 * Turns the state set between draws into a draw-state record and descriptor bindings: rectangles
 * are mirrored for flipped targets, and a parameter-value stream is unpacked into constant
 * buffers, textures and buffers. Rectangles are held twice, as given in the block and mirrored in
 * the draw state, so they can be mirrored again when the target changes. A program bind sets up
 * constant buffers, then set layouts, then applies the stream; specialization bits come last
 * because their expressions read the values just written. Textures, storage images and stream
 * buffers are reached through one service table shared by all blocks.
 */
#include "Runtime/GfxDevice/vulkan/Pipelines/VKRenderStateBlock.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "Runtime/Core/Services/SeamSlot.h"
#include "Runtime/GfxDevice/Transforms/FlipRectVertically.h"
#include "Runtime/GfxDevice/RenderPasses/PackedAttachmentTarget.h"
#include "Runtime/GfxDevice/Programs/GpuProgramParameters.h"
#include "Runtime/GfxDevice/Programs/GpuProgramValueStream.h"
#include "Runtime/GfxDevice/RenderPasses/RenderSurface.h"
#include "Runtime/GfxDevice/vulkan/RenderPasses/FramebufferCache.h"
#include "Runtime/GfxDevice/vulkan/Programs/GraphicsProgramVK.h"
#include "Runtime/GfxDevice/vulkan/Memory/VKBuffer.h"
#include "Runtime/GfxDevice/vulkan/Memory/VKConstantBufferSet.h"
#include "Runtime/Memory/Allocation.h"

namespace
{
// Shared by all blocks and fetched anew at each use. Users check both the pointer and the member
// they need for null, so a device may install only some of the services.
constinit SeamSlot<const VKRenderStateBindingServices*> g_BindingServices;

// Conversion buffers up to this size live on the stack.
constexpr size_t kStackConversionBytes = 256;

// Copies rather than casts because a position in the stream need not be aligned for a 32-bit load.
// The word is read in the host's byte order.
uint32_t LoadWord(const uint8_t* at)
{
    uint32_t value;
    std::memcpy(&value, at, sizeof(value));
    return value;
}

bool IsIntegerType(int32_t type) { return type == kShaderParamDataInt || type == kShaderParamDataUInt; }

// Float to integer as the shader's integer reads it; values the integer cannot hold saturate
// (NaN reads 0) instead of being undefined.
int32_t ToInteger(float value)
{
    // Only NaN differs from itself. It must be caught first: both range tests below are false for
    // NaN, and the cast at the end would be undefined.
    if (!(value == value))
        return 0;
    // The literal rounds to 2147483648.0f, so this catches 2^31 and above. The largest float below
    // it, 2147483520, still fits and goes on to the cast.
    if (value >= 2147483647.0f)
        return INT32_MAX;
    // -2^31 is exact as a float and equals INT32_MIN, so including it here changes no result.
    if (value <= -2147483648.0f)
        return INT32_MIN;
    // The cast cuts toward zero: 2.9 becomes 2 and -2.9 becomes -2.
    return int32_t(value);
}

// A matrix that sorts among the scalars or vectors of its table (one column, nothing wider before
// it) holds only that section's element size in the stream: it is read as that, never as 64 bytes.
bool IsStreamMatrix(const ValueParameter& parameter, uint32_t streamElementSize)
{
    return parameter.IsMatrix() && streamElementSize >= 64;
}

// One value entry in std140 form: `out` receives `bytes` bytes for the constant buffer.
uint32_t ConvertValue(const ValueParameter& parameter, bool matrix, int32_t count, const uint8_t* values, uint8_t* out)
{
    // The caller sizes `out` with ConvertedSize, which must return exactly what is written here
    // for the same arguments; change the two together. `count` must be at least 1.
    const bool integer = IsIntegerType(parameter.m_Type);
    if (matrix)
    {
        // A matrix is four 16-byte columns in the stream and in std140 alike, so an array of them
        // is one block copy.
        std::memcpy(out, values, size_t(count) * 64);
        return uint32_t(count) * 64;
    }
    const int32_t columns = parameter.m_ColCount < 1 ? 1 : parameter.m_ColCount > 4 ? 4 : parameter.m_ColCount;
    // Scalars arrive 4 bytes apart, vectors 16; both leave at std140's 16-byte array stride.
    const uint32_t sourceStride = columns == 1 ? 4 : 16;
    // The last element has no padding after it, so a member packed behind it is not overwritten.
    // Three scalars take 2 * 16 + 4 = 36 bytes, two three-component vectors 16 + 12 = 28.
    const uint32_t bytes = uint32_t(count - 1) * 16 + uint32_t(columns) * 4;
    if (columns == 1 && count == 1 && !integer)
    {
        std::memcpy(out, values, 4);
        return 4;
    }
    // `out` may be uninitialized stack or temporary memory, and all `bytes` of it are uploaded.
    // Clearing gives the 12 unused bytes after each scalar of an array a defined value.
    std::memset(out, 0, bytes);
    for (int32_t element = 0; element < count; ++element)
    {
        // Vectors keep all four components but the last vector's; a scalar is one component.
        const int32_t components = columns == 1 || element == count - 1 ? columns : 4;
        // For a scalar array, element 2 is read at byte 8 and written at byte 32. For vectors
        // source and target offsets are equal, both 16 bytes per element.
        for (int32_t component = 0; component < components; ++component)
        {
            float value;
            std::memcpy(&value, values + element * sourceStride + component * 4, 4);
            uint8_t* target = out + element * 16 + component * 4;
            if (integer)
            {
                // Integer parameters travel in the stream as floats, while the shader reads
                // integer bits: 3.0f has to arrive as the word 3, not as the bit pattern of 3.0f.
                const int32_t converted = ToInteger(value);
                std::memcpy(target, &converted, 4);
            }
            else
                std::memcpy(target, &value, 4);
        }
    }
    return bytes;
}

// Gives the size before anything is written, so the caller can check the range and choose a
// buffer. A count of 0 would wrap in `count - 1`; the caller drops counts below 1 first.
uint32_t ConvertedSize(const ValueParameter& parameter, bool matrix, int32_t count)
{
    if (matrix)
        return uint32_t(count) * 64;
    const int32_t columns = parameter.m_ColCount < 1 ? 1 : parameter.m_ColCount > 4 ? 4 : parameter.m_ColCount;
    if (columns == 1 && count == 1 && !IsIntegerType(parameter.m_Type))
        return 4;
    return uint32_t(count - 1) * 16 + uint32_t(columns) * 4;
}
} // namespace

// Bit i stands for attachment i, the form UpdateRenderTargetState takes as its flipped mask.
// Back-buffer surfaces at attachments 0 and 2 give 0b101. Attachments from 32 on have no bit, and
// shifting by their index would be undefined.
uint32_t BackBufferAttachmentMask(const RenderPassSetup& pass)
{
    uint32_t mask = 0;
    for (size_t index = 0; index < pass.attachments.size() && index < 32; ++index)
        if (pass.attachments[index].surface != nullptr && pass.attachments[index].surface->m_BackBuffer)
            mask |= 1u << index;
    return mask;
}

void SetVKRenderStateBindingServices(const VKRenderStateBindingServices* services) { g_BindingServices.Set(services); }

// Only the address of the constant-buffer set is kept, so the set must outlive the block or be
// replaced through CopyRenderStateBlock.
VKRenderStateBlock::VKRenderStateBlock(VKConstantBufferSet& constantBuffers)
    : m_ConstantBuffers(&constantBuffers), m_Descriptors(VK_PIPELINE_BIND_POINT_GRAPHICS)
{
}

// `height` is written only when the result is true; callers must not use it otherwise. The answer
// depends on the render targets and the subpass index in the draw state, so both must be current
// before a rectangle is mirrored.
bool VKRenderStateBlock::IsTargetFlipped(int32_t& height) const
{
    const RenderPassSetup& setup = m_DrawState.renderTargets.setup;
    const int subpass = m_DrawState.key.GetSubpassIndex();
    // Without attachments, with a subpass index past the list, or in a subpass that writes no
    // color, the rectangles stay as given.
    if (setup.attachments.empty() || size_t(subpass) >= setup.subPasses.size() || setup.subPasses[subpass].colorAttachments.empty())
        return false;
    // The subpass's first color attachment alone decides whether rows are flipped. The range test
    // also keeps the shift by `target` defined.
    const int32_t target = setup.subPasses[subpass].colorAttachments[0];
    if (target < 0 || target >= 32 || (m_DrawState.renderTargets.flippedMask & (1u << target)) == 0)
        return false;
    const RenderSurface* first = setup.attachments[0].surface;
    // Level 2 of a 1080-row surface has 270 rows. The clamp to 30 keeps the shift defined, and the
    // minimum of 1 covers small levels: 5 rows at level 3 would shift down to 0.
    if (first == nullptr)
        return false;
    // Rows are counted within the level the pass renders into.
    const int32_t mip = std::clamp(UnpackAttachmentTarget(setup.attachments[0].target).mipLevel, 0, 30);
    height = std::max(first->m_Height >> mip, 1);
    return true;
}

RectInt VKRenderStateBlock::Flipped(const RectInt& rect) const
{
    int32_t height = 0;
    return IsTargetFlipped(height) ? FlipRectVertically(rect, height) : rect;
}

// Keeps the rectangle as given, because the mirrored one cannot be reused once a target of another
// height is bound.
void VKRenderStateBlock::SetViewport(const RectInt& rect)
{
    m_Viewport = rect;
    m_DrawState.viewport = Flipped(rect);
    // Vulkan has no switch that turns the scissor test off, so a disabled scissor is expressed as
    // one equal to the viewport and has to follow it.
    if ((m_DrawState.flags & kDrawStateScissorEnabled) == 0)
        m_DrawState.scissor = m_DrawState.viewport;
}

void VKRenderStateBlock::SetScissorRect(const RectInt& rect)
{
    m_Scissor = rect;
    m_DrawState.flags |= kDrawStateScissorEnabled;
    m_DrawState.scissor = Flipped(rect);
}

// The rectangle given last stays in m_Scissor but has no effect until SetScissorRect enables the
// scissor again. The draw state's viewport is already mirrored, so it is copied without another
// flip.
void VKRenderStateBlock::DisableScissor()
{
    m_DrawState.flags &= ~kDrawStateScissorEnabled;
    m_DrawState.scissor = m_DrawState.viewport;
}

void VKRenderStateBlock::SetSRGBWrite(bool enable)
{
    m_DrawState.flags = enable ? uint8_t(m_DrawState.flags | kDrawStateSRGBWrite) : uint8_t(m_DrawState.flags & ~kDrawStateSRGBWrite);
}

bool VKRenderStateBlock::IsShaderActive(int stageType) const
{
    if (m_Program == nullptr)
        return false;
    // Indexed by engine stage type, giving the program's module slot. The orders differ after the
    // fragment stage: geometry (3) reads module 4, hull (4) module 2 and domain (5) module 3.
    // Entry 0 is a placeholder that the range test below keeps from being read.
    static constexpr int kModuleOfStage[] = {-1, 0, 1, 4, 2, 3};
    if (stageType < 1 || stageType > 5)
        return false;
    return m_Program->GetModule(kModuleOfStage[stageType]) != VK_NULL_HANDLE;
}

void VKRenderStateBlock::SetTextures(int count, const VKTextureBindingEntry* entries)
{
    // Without the texture service nothing is bound and nothing is unbound: earlier texture
    // bindings stay as they are.
    const VKRenderStateBindingServices* services = g_BindingServices.Get();
    if (services == nullptr || services->textureDescriptor == nullptr)
        return;
    for (int i = 0; i < count; ++i)
    {
        VkDescriptorImageInfo image = {};
        if (services->textureDescriptor(entries[i].textureId, entries[i].bindingWord, image))
            m_Descriptors.BindTexture(entries[i].bindingWord, image);
        else
            m_Descriptors.UnbindTexture(entries[i].bindingWord);  // never the texture bound before
    }
}

void VKRenderStateBlock::SetRandomWriteTargetTexture(int index, const void* texture)
{
    // Null does not clear the slot; an earlier target stays recorded until ClearRandomWriteTargets
    // or ForgetRandomWriteTarget drops it.
    if (texture != nullptr)
        SetRandomWriteTexture(m_DrawState, index, texture);
}

void VKRenderStateBlock::SetRandomWriteTargetBuffer(int index, const void* buffer)
{
    if (buffer != nullptr)
        SetRandomWriteBuffer(m_DrawState, index, buffer);
}

void VKRenderStateBlock::ClearRandomWriteTargets() { ClearRandomWrites(m_DrawState); }

namespace
{
// The binding word a framebuffer input's record flags and binding stand for.
uint32_t WordOfFramebufferInput(const VKFramebufferInput& input)
{
    // Rearranges the flags into binding-word order: bits 9-15 move to 16-22, bits 7-8 to 23-24,
    // bit 6 becomes the storage flag, bits 1-5 the stage bits, and bit 0 goes to bit 31. With
    // binding 3 and flags 0x281 (bits 9, 7 and 0) the word is 0x80810003.
    const uint32_t flags = input.flags;
    return uint32_t(input.binding) | (((flags >> 9) & 0x7Fu) << 16) | (((flags >> 7) & 0x3u) << 23) |
        (((flags >> 6) & 0x1u) != 0 ? kBindingWordStorageFlag : 0u) | (((flags >> 1) & 0x1Fu) << kBindingWordStageShift) |
        ((flags & 0x1u) << 31);
}
} // namespace

void VKRenderStateBlock::BindRandomWriteTargets(const uint32_t (&bindingWords)[kVKRandomWriteTargetCount], VKCommandBuffer& commandBuffer)
{
    if (!m_DrawState.hasRandomWrites)
        return;
    // May be null here: storage images are then skipped, while buffers are still bound because
    // they need no service.
    const VKRenderStateBindingServices* services = g_BindingServices.Get();
    constexpr uint32_t kReadWrite = VK_ACCESS_SHADER_READ_BIT | VK_ACCESS_SHADER_WRITE_BIT;
    for (int slot = 0; slot < kVKRandomWriteTargetCount; ++slot)
    {
        const VKRandomWriteTarget& target = m_DrawState.randomWrites[slot];
        const uint32_t word = bindingWords[slot];
        // A slot is bound only when the program has a word for it and a resource was recorded;
        // either one missing skips just this slot.
        if (word == 0 || word == kBindingWordNone || target.resource == nullptr)
            continue;
        if (target.kind == kVKRandomWriteTexture)
        {
            VkDescriptorImageInfo image = {};
            if (services != nullptr && services->storageImageDescriptor != nullptr && services->storageImageDescriptor(target.resource, word, image))
                m_Descriptors.BindStorageImage(word, image);
            // Textures end here whether or not a descriptor was found; the code below treats the
            // resource as a VKBuffer.
            continue;
        }
        if (target.kind != kVKRandomWriteBuffer)
            continue;
        // Words without stage bits are a compute program's.
        VKBuffer& buffer = *const_cast<VKBuffer*>(static_cast<const VKBuffer*>(target.resource));
        // The barrier has to cover the stages that will access the buffer, and those are encoded
        // in the word itself.
        const uint32_t stages = BindingWordPipelineStages(word);
        // The transition comes first because it returns the resource to bind; when it returns null
        // the slot is left alone.
        if (VKBufferResource* resource = buffer.TransitionBuffer(commandBuffer, stages, kReadWrite))
            m_Descriptors.BindStorageBuffer(word, *resource, commandBuffer);
        // Only some buffers carry a counter. The binding number sits in the low bits of the word,
        // so adding 1 names the next binding (5 becomes 6) and keeps the stage bits.
        if (buffer.GetCounterVersion() != nullptr)
        {
            if (VKBufferResource* counter = buffer.TransitionCounter(commandBuffer, stages, kReadWrite))
                m_Descriptors.BindStorageBuffer(word + 1, *counter, commandBuffer);
        }
    }
}

void VKRenderStateBlock::BindInputAttachments(const FramebufferSetup& framebuffer)
{
    if (m_Program == nullptr)
        return;
    // Attachment indices come from the setup stored in the draw state, while the views come from
    // `framebuffer`. The two must describe the same pass, or an index picks the wrong view.
    const RenderPassSetup& setup = m_DrawState.renderTargets.setup;
    const size_t subpass = size_t(m_DrawState.key.GetSubpassIndex());
    if (subpass >= setup.subPasses.size())
        return;
    const dynamic_array<int32_t>& inputs = setup.subPasses[subpass].inputAttachments;
    const uint32_t count = m_Program->m_FramebufferInputCount < uint32_t(kMaxFramebufferInputs) ? m_Program->m_FramebufferInputCount
                                                                                                : uint32_t(kMaxFramebufferInputs);
    // Stops at the shorter of the program's inputs and the subpass's list, so surplus entries on
    // either side are ignored.
    for (uint32_t i = 0; i < count && i < inputs.size(); ++i)
    {
        const VKFramebufferInput& input = m_Program->m_FramebufferInputs[i];
        const int32_t attachment = inputs[i];
        // Flags of 0 mark an input the program does not use. Input i keeps its pairing with list
        // entry i even when earlier ones are skipped.
        if (input.flags == 0 || attachment < 0 || uint32_t(attachment) >= framebuffer.attachmentCount)
            continue;
        // The layouts the render pass gives its input references.
        const VkImageLayout layout = attachment == setup.depthAttachment ? VK_IMAGE_LAYOUT_DEPTH_STENCIL_READ_ONLY_OPTIMAL
                                                                         : VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL;
        // Input attachments are read without a sampler, hence the null handle.
        const VkDescriptorImageInfo image = {VK_NULL_HANDLE, framebuffer.views[attachment].view, layout};
        m_Descriptors.BindInputAttachment(WordOfFramebufferInput(input), image);
    }
}

// The new setup is stored before any rectangle is touched, because Flipped reads the target and
// its height from the draw state.
void VKRenderStateBlock::UpdateRenderTargetState(const RenderPassSetup& setup, uint32_t flippedMask)
{
    ::UpdateRenderTargetState(m_DrawState, setup, flippedMask);
    // The stored rectangles were flipped against the target bound when they were set: a target of
    // another height puts them on other rows.
    m_DrawState.viewport = Flipped(m_Viewport);
    // The scissor is mirrored from the caller's rectangle, not from the stored result, which would
    // flip it a second time.
    if ((m_DrawState.flags & kDrawStateScissorEnabled) != 0)
        m_DrawState.scissor = Flipped(m_Scissor);
    else
        m_DrawState.scissor = m_DrawState.viewport;
}

void VKRenderStateBlock::ReapplyViewportAndScissor()
{
    int32_t height = 0;
    // Rectangles on an unflipped target do not depend on its height. The return also leaves the
    // key's render-pass description as it is.
    if (!IsTargetFlipped(height))
        return;
    SetViewport(m_Viewport);
    if ((m_DrawState.flags & kDrawStateScissorEnabled) != 0)
        SetScissorRect(m_Scissor);
    // A full copy, because the call below writes into the same draw state its arguments would
    // otherwise refer to.
    const VKRenderTargetState targets = m_DrawState.renderTargets;
    const int subpass = m_DrawState.key.GetSubpassIndex();
    ::UpdateRenderTargetState(m_DrawState, targets.setup, targets.flippedMask);
    // Restores the subpass saved before the rebuild, so that draws go on in the subpass they were
    // in.
    SetSubpassIndex(m_DrawState, subpass);
}

void VKRenderStateBlock::BindProgram(uint64_t frame, GraphicsProgramVK* program, const GpuProgramParameters* parameters,
    const uint8_t* values, size_t valuesSize)
{
    // Program and parameters are kept as plain pointers, and the stage records point into the
    // parameters. Both must stay alive until another bind or copy replaces them.
    m_Program = program;
    SetProgram(m_DrawState, program);
    m_Parameters = parameters;
    // Reads m_Parameters, so it has to follow the assignment. It runs before the null test so that
    // records of the previous program are replaced even when no program is bound.
    ResolveStageConstantBuffers();
    if (program == nullptr)
        return;
    if (parameters != nullptr)
    {
        const uint32_t count = uint32_t(parameters->m_ConstantBuffers.size());
        VKConstantBufferDesc stackDescs[8];
        // Up to 8 descriptions fit on the stack; a program with 9 or more takes temporary memory,
        // which is freed right after Setup.
        VKConstantBufferDesc* descs = count <= 8 ? stackDescs
                                                 : static_cast<VKConstantBufferDesc*>(AllocateMemory(sizeof(VKConstantBufferDesc) * count,
                                                       alignof(VKConstantBufferDesc), kMemTempAlloc, kAllocateOptionNone, __FILE__, __LINE__));
        for (uint32_t i = 0; i < count; ++i)
        {
            const ConstantBuffer& buffer = parameters->m_ConstantBuffers[i];
            descs[i].bindingWord = uint32_t(buffer.m_BindIndex);
            // A negative size is taken as 0; a plain cast would turn -1 into about 4 GB.
            descs[i].size = buffer.m_Size > 0 ? uint32_t(buffer.m_Size) : 0;
        }
        // Must run before ApplyValues: values are written by buffer index, and indices at or past
        // the set's count are dropped.
        m_ConstantBuffers->Setup(frame, descs, count, program->m_PerDrawConstantSize);
        if (descs != stackDescs)
            FreeMemory(descs, kMemTempAlloc);
    }
    // Sets the program leaves without a layout are reset explicitly, so that no layout of the
    // previous program remains between or below the ones in use.
    for (uint32_t set = 0; set < program->GetSetCount() && set < kMaxDescriptorSets; ++set)
    {
        const VKProgramSetSlot& slot = program->GetSet(set);
        if (slot.layout != VK_NULL_HANDLE)
            m_Descriptors.SetLayoutInfo(set, slot.layout, slot.bindingTypes, slot.typeCounts, slot.highestBinding);
        else
            m_Descriptors.SetLayoutInfo(set, VK_NULL_HANDLE, nullptr, nullptr, 0);
    }
    m_Descriptors.SetPipelineLayout(program->GetPipelineLayout(), program->GetSetCount());
    // Without values the constant buffers stay as Setup left them, and the steps after this one
    // still run.
    if (parameters != nullptr && values != nullptr)
        ApplyValues(frame, *parameters, values, valuesSize);
    m_Descriptors.SetPushConstantWord(program->GetPushConstantWord());
    // Every program gets its own bits, also one whose expressions read nothing: a constant
    // expression is evaluated rather than the previous program's bits kept.
    SetSpecializationBits(m_DrawState, program->EvaluateSpecializationBits(*m_ConstantBuffers));
}

static_assert(kVKStageConstantBufferRecordCount == kGpuProgramStageDescriptionCount &&
        kVKStageConstantBufferBindingCount == kGpuProgramStageBindingCount,
    "one record per stage description, with its bindings");

void VKRenderStateBlock::ResolveStageConstantBuffers()
{
    // Only a used record holds anything: most programs use none, and a bind per draw would
    // otherwise rewrite all of them.
    for (VKStageConstantBufferRecord& record : m_StageConstantBuffers)
        if (record.flags != 0)
            record = VKStageConstantBufferRecord();
    // The records were cleared above, so a bind without parameters leaves them all unused.
    if (m_Parameters == nullptr)
        return;
    // Buffers are named by their identity in the description and found by it in the list.
    const dynamic_array<ConstantBuffer>& list = m_Parameters->m_ConstantBuffers;
    // Returns the first position whose identity matches, or -1. The list is searched linearly for
    // each name.
    const auto find = [&list](int32_t identity) {
        for (size_t i = 0; i < list.size(); ++i)
            if (list[i].m_NameID == identity)
                return int32_t(i);
        return int32_t(-1);
    };
    for (int stage = 0; stage < kVKStageConstantBufferRecordCount; ++stage)
    {
        const GpuProgramStageConstantBuffers& description = m_Parameters->m_StageConstantBuffers[stage];
        // A negative identity means the stage has no constant buffer of its own; its record keeps
        // flags 0.
        if (description.constantBuffer < 0)
            continue;
        VKStageConstantBufferRecord& record = m_StageConstantBuffers[stage];
        record.flags = kVKStageConstantBuffersUsed;
        record.description = &description;
        // May be -1 although the record is flagged as used, so readers must test the position as
        // well as the flag.
        record.constantBuffer = find(description.constantBuffer);
        // The first negative binding ends the list: {2, 5, -1, -1} fills two entries, and the
        // others keep the -1 from the reset.
        for (int i = 0; i < kVKStageConstantBufferBindingCount && description.bindings[i] >= 0; ++i)
        {
            record.bindings[i] = description.bindings[i];
            record.buffers[i] = find(description.buffers[i]);
        }
    }
}

const uint8_t* ApplyConstantBufferValues(VKConstantBufferSet& constantBuffers, uint64_t frame,
    const GpuProgramParameters& parameters, int32_t constantBuffer, const uint8_t* position, const uint8_t* end)
{
    // An index outside the list gives null instead of an early return: the block must still be
    // walked so that the caller gets the position of the next one.
    const ConstantBuffer* buffer = constantBuffer >= 0 && size_t(constantBuffer) < parameters.m_ConstantBuffers.size()
        ? &parameters.m_ConstantBuffers[constantBuffer]
        : nullptr;
    return ReadValueBlock(position, end, parameters, constantBuffer, [&](int32_t entry, int32_t count, const uint8_t* values) {
        // Returning from this callback drops a single entry; the walk through the block continues
        // with the next.
        if (buffer == nullptr || count <= 0 || entry < 0 || size_t(entry) >= buffer->m_ValueParams.size() ||
            uint32_t(constantBuffer) >= constantBuffers.GetCount())
            return;
        const ValueParameter& parameter = buffer->m_ValueParams[entry];
        const bool matrix =
            IsStreamMatrix(parameter, ValueStreamDetail::GetValueEntryElementSize(parameters, constantBuffer, uint32_t(entry)));
        // Known before the range test below, which adds offset and size in 64 bits so that a large
        // offset cannot wrap around and pass.
        const uint32_t bytes = ConvertedSize(parameter, matrix, count);
        // The stream and the description come from files: nothing lands outside the buffer.
        if (parameter.m_Index < 0 || buffer->m_Size < 0 || uint64_t(parameter.m_Index) + bytes > uint64_t(buffer->m_Size))
            return;
        // Float matrices and vectors already lie in the stream as std140 places them.
        if (!IsIntegerType(parameter.m_Type) && (matrix || parameter.m_ColCount > 1 || count == 1))
        {
            // Needs no conversion buffer. Two three-component float vectors, for example, are 28
            // bytes copied straight from the stream, without the last vector's padding.
            constantBuffers.SetData(frame, uint32_t(constantBuffer), values, bytes, uint32_t(parameter.m_Index), false);
            return;
        }
        // What remains is integer values and arrays of float scalars. An array of 16 scalars needs
        // 15 * 16 + 4 = 244 bytes and fits the stack buffer; 17 need 260 and take temporary
        // memory.
        uint8_t stack[kStackConversionBytes];
        uint8_t* converted = bytes <= sizeof(stack) ? stack
                                                    : static_cast<uint8_t*>(AllocateMemory(bytes, 16, kMemTempAlloc, kAllocateOptionNone, __FILE__, __LINE__));
        ConvertValue(parameter, matrix, count, values, converted);
        constantBuffers.SetData(frame, uint32_t(constantBuffer), converted, bytes, uint32_t(parameter.m_Index), false);
        if (converted != stack)
            FreeMemory(converted, kMemTempAlloc);
    });
}

// Walks the sections in their fixed order: values outside buffers, one block per constant buffer,
// textures, buffers, and the rest. A section's start is known only from the end of the one before
// it, so a stream that breaks off ends the walk, and what was applied until then stays.
void VKRenderStateBlock::ApplyValues(uint64_t frame, const GpuProgramParameters& parameters, const uint8_t* values, size_t valuesSize)
{
    const uint8_t* end = values + valuesSize;
    // Values outside constant buffers have no place on this device.
    const uint8_t* position = SkipValueBlock(values, end, parameters, -1);
    for (size_t buffer = 0; position != nullptr && buffer < parameters.m_ConstantBuffers.size(); ++buffer)
        position = ApplyConstantBufferValues(*m_ConstantBuffers, frame, parameters, int32_t(buffer), position, end);
    // Also reached with null when a value block was cut short. Fewer than 4 bytes cannot hold the
    // texture count, and the later sections are then skipped too.
    if (position == nullptr || end - position < 4)
        return;
    const uint32_t textureCount = LoadWord(position);
    position += 4;
    // Divides the remaining bytes instead of multiplying the count, so a huge count cannot
    // overflow and pass. A count that does not fit binds no texture at all.
    if (size_t(end - position) / sizeof(GfxTextureBinding) < textureCount)
        return;
    for (uint32_t i = 0; i < textureCount; ++i)
    {
        GfxTextureBinding binding;
        // Copied out because the records may lie unaligned in the stream.
        std::memcpy(&binding, position + i * sizeof(GfxTextureBinding), sizeof(binding));
        const VKTextureBindingEntry entry = {uint32_t(binding.textureIndex), binding.texture};
        SetTextures(1, &entry);
    }
    position += size_t(textureCount) * sizeof(GfxTextureBinding);
    const VKRenderStateBindingServices* services = g_BindingServices.Get();
    // The block is read even without a service, since the section after it starts where this one
    // ends.
    position = ReadBufferBlock(position, end, [&](int32_t parameterIndex, uint32_t handle) {
        if (services != nullptr && services->bindGpuBuffer != nullptr)
            services->bindGpuBuffer(*this, parameterIndex, handle);
    });
    // The remaining bytes are passed on unread; the service has to check them against `end`
    // itself.
    if (position != nullptr && services != nullptr && services->bindAfterBuffers != nullptr)
        services->bindAfterBuffers(*this, position, end);
}

void CopyRenderStateBlock(VKRenderStateBlock& to, const RectInt& viewport, const RectInt& scissor,
    VKConstantBufferSet& constantBuffers, const VKDrawState& from, const VKDescriptorState& descriptors)
{
    // The rectangles as the caller gave them, not the mirrored ones in `from`: a later target
    // change mirrors these again.
    to.m_Viewport = viewport;
    to.m_Scissor = scissor;
    to.m_ConstantBuffers = &constantBuffers;
    to.m_DrawState = from;
    // Has to follow the assignment above, which brings in the source's program along with the rest
    // of its draw state.
    SetProgram(to.m_DrawState, nullptr);
    to.m_Descriptors = descriptors;
    to.m_Program = nullptr;
    to.m_Parameters = nullptr;
    // Old records point into the parameters of the program bound before, which are no longer held
    // here.
    for (VKStageConstantBufferRecord& record : to.m_StageConstantBuffers)
        record = VKStageConstantBufferRecord();
}
