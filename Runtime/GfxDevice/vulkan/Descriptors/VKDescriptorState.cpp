/*
 * Records which descriptors are bound to each binding and turns them into vkCmdBindDescriptorSets
 * calls. Writers go through Resolve to find the slot of a binding word and through Write to store
 * it, and a set is marked changed only when something differs. Flush then walks the sets of the
 * pipeline layout, builds a key for each touched set that needs new contents, asks the provider
 * for a written set and gathers neighbours into runs for BindPending. Layouts must be given before
 * the first Flush after a Reset, since Reset leaves a set count of zero.
 */
#include "Runtime/GfxDevice/vulkan/Descriptors/VKDescriptorState.h"

#include <cstddef>
#include <cstring>

#include "Runtime/GfxDevice/vulkan/Memory/VKBufferAllocator.h"
#include "Runtime/GfxDevice/vulkan/Submission/VKCommandBuffer.h"
#include "Runtime/GfxDevice/vulkan/Descriptors/VKDescriptorSetProvider.h"
#include "Runtime/GfxDevice/vulkan/Programs/VKProgramBase.h"
#include "Runtime/GfxDevice/vulkan/Submission/VKReleaseQueue.h"

namespace
{
// Fields are copied one by one, so padding in the caller's struct does not reach the byte
// comparison in Write. A sampler on a storage image or input attachment is dropped, as it would
// make equal bindings look different.
VKDescriptorRecord ImageRecord(const VkDescriptorImageInfo& image, bool withSampler)
{
    VKDescriptorRecord record = {};
    record.image.sampler = withSampler ? image.sampler : VK_NULL_HANDLE;
    record.image.imageView = image.imageView;
    record.image.imageLayout = image.imageLayout;
    return record;
}

// A program's caches seen through the provider interface.
class ProgramDescriptorSets final : public VKDescriptorSetProvider
{
public:
    explicit ProgramDescriptorSets(VKProgramBase& program) : m_Program(program) {}
    VkDescriptorSet GetDescriptorSet(uint32_t setIndex, const VKDescriptorSetKey& key) override
    {
        return m_Program.GetDescriptorSet(setIndex, key);
    }

private:
    VKProgramBase& m_Program;
};

// A bound uniform buffer's offset, passed at bind time for a dynamic binding; 0 for anything
// else: nothing bound there (the set may hold an older descriptor, for which only 0 is sure to be
// in range), or a descriptor with no offset to move.
uint32_t DynamicOffset(const VKDescriptorState::Binding& binding, bool bound)
{
    // The test is for the plain type because WriteUniformBuffer stores that even where the layout
    // says dynamic; only the layout tells the two apart.
    return bound && binding.type == VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER ? static_cast<uint32_t>(binding.descriptor.buffer.offset) : 0u;
}

bool IsUniformBufferType(uint32_t type)
{
    return type == VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER || type == VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER_DYNAMIC;
}
} // namespace

// Zero is a valid descriptor type (VK_DESCRIPTOR_TYPE_SAMPLER), so after the memset each binding
// gets kNoType to show it was never written.
VKDescriptorState::VKDescriptorState(VkPipelineBindPoint bindPoint)
    : m_BindPoint(bindPoint), m_PendingSets(kMemGfxDevice), m_PendingOffsets(kMemGfxDevice)
{
    std::memset(static_cast<void*>(m_Sets), 0, sizeof(m_Sets));
    for (SetBlock& block : m_Sets)
    {
        for (Binding& binding : block.bindings)
            binding.type = kNoType;
        block.state = kSetContentsChanged;
    }
    m_PendingSets.reserve(kMaxDescriptorSets);
    m_PendingOffsets.reserve(48);
    Reset();
}

// Clearing the pipeline layout makes the next SetPipelineLayout take effect even for the handle
// used before. The push-constant data pointer is left as it was, but with no push-constant word
// Flush does not read it.
void VKDescriptorState::Reset()
{
    m_TouchedSets = 0;
    m_SetCount = 0;
    m_PipelineLayout = VK_NULL_HANDLE;
    m_PushConstantWord = kBindingWordNone;
    for (uint32_t set = 0; set < kMaxDescriptorSets; ++set)
        ResetSet(set);
}

// The same handle returns early and keeps the earlier set count too. Otherwise each set loses its
// current handle but keeps its bound mask, so the next Flush can look the sets up again without
// the writers repeating their calls.
void VKDescriptorState::SetPipelineLayout(VkPipelineLayout layout, uint32_t setCount)
{
    if (layout == m_PipelineLayout)
        return;
    m_PipelineLayout = layout;
    m_SetCount = setCount <= kMaxDescriptorSets ? setCount : kMaxDescriptorSets;
    for (SetBlock& block : m_Sets)
    {
        block.state = kSetContentsChanged;
        block.current = VK_NULL_HANDLE;
    }
}

void VKDescriptorState::SetLayoutInfo(uint32_t set, VkDescriptorSetLayout layout, const int32_t* layoutTypes,
    const uint32_t* typeCounts, uint32_t highestBinding)
{
    if (set >= kMaxDescriptorSets)
        return;
    SetBlock& block = m_Sets[set];
    if (block.layout != layout)
    {
        block.state = kSetContentsChanged;
        block.current = VK_NULL_HANDLE;
    }
    // The tables are stored even when the layout handle is unchanged, because another program can
    // share the layout but own different tables. They are kept by address and must stay alive
    // while this state uses them.
    block.layout = layout;
    block.layoutTypes = layoutTypes;
    block.typeCounts = typeCounts;
    // Clamped to the last slot, because Flush uses it as an inclusive bound when indexing the
    // bindings and shifting mask bits.
    block.highestBinding = highestBinding < kMaxSetBindings ? highestBinding : kMaxSetBindings - 1;
}

// Stored descriptors stay in place, but with the bound bits cleared Write treats the next one as a
// change even if its bytes are equal. The touched bit is not cleared here; only Reset does that.
void VKDescriptorState::ResetSet(uint32_t set)
{
    if (set >= kMaxDescriptorSets)
        return;
    m_Sets[set].current = VK_NULL_HANDLE;
    m_Sets[set].state = kSetContentsChanged;
    m_Sets[set].boundMask = 0;
}

// Unlike ResetSet this keeps the bound masks, so the next Flush builds its keys from the same
// bindings.
void VKDescriptorState::RebindSets()
{
    for (SetBlock& block : m_Sets)
    {
        block.current = VK_NULL_HANDLE;
        block.state = kSetContentsChanged;
    }
}

// On null, block is left unassigned, so callers must test the result before using it. The set is
// marked touched before any comparison, so writing an unchanged descriptor still makes Flush
// consider the set.
VKDescriptorState::Binding* VKDescriptorState::Resolve(uint32_t word, bool touch, SetBlock*& block)
{
    // Words come from parameter descriptions in data files; the tables hold 4 x 16.
    if (!BindingWordFitsTables(word))
        return nullptr;
    const uint32_t set = BindingWordSet(word);
    if (touch)
        m_TouchedSets |= 1u << set;
    block = &m_Sets[set];
    return &block->bindings[BindingWordBinding(word)];
}

// Repacks a record into a binding word so both kinds of writer share one path. For example, record
// 0x00030082 gives binding 3, stage bits 1 (vertex), view kind 1 and no storage flag.
uint32_t VKDescriptorState::RecordWord(uint32_t set, uint32_t record)
{
    if (set >= kMaxDescriptorSets)
        return kBindingWordNone;
    return MakeBindingWord(set, record >> 16, (record >> 1) & 0x1Fu, (record >> 7) & 0x3u, ((record >> 6) & 1u) != 0);
}

// A repeated write costs only the comparison and keeps the current set. The bound bit is part of
// the test because a forgotten binding still holds its old bytes, and without that check writing
// them again would leave the binding out of the next key. On the early return the stages keep
// their earlier value.
void VKDescriptorState::Write(SetBlock& block, Binding& binding, uint32_t bindingIndex, uint32_t type, VkPipelineStageFlags stages,
    const VKDescriptorRecord& descriptor)
{
    const uint32_t bit = 1u << bindingIndex;
    if ((block.boundMask & bit) != 0 && binding.type == type &&
        std::memcmp(binding.descriptor.bytes, descriptor.bytes, sizeof(descriptor.bytes)) == 0)
        return;
    binding.type = type;
    binding.stages = stages;
    binding.descriptor = descriptor;
    block.boundMask |= bit;
    block.state = kSetContentsChanged;
    block.current = VK_NULL_HANDLE;
}

void VKDescriptorState::WriteImage(uint32_t word, bool touch, uint32_t type, const VkDescriptorImageInfo& image)
{
    SetBlock* block = nullptr;
    if (Binding* binding = Resolve(word, touch, block))
        Write(*block, *binding, BindingWordBinding(word), type, BindingWordPipelineStages(word),
            ImageRecord(image, type == VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER));
}

// The set's layout table should be in place before this call, since the descriptor type is chosen
// here and not at Flush.
void VKDescriptorState::WriteStorageBuffer(uint32_t word, bool touch, VKBufferResource& buffer, const VKCommandBuffer& commandBuffer)
{
    SetBlock* block = nullptr;
    Binding* binding = Resolve(word, touch, block);
    if (binding == nullptr)
        return;
    const uint32_t index = BindingWordBinding(word);
    // The word's storage flag means one thing to texel buffers and another to structured ones;
    // the layout made from the shader decides which descriptor this binding takes.
    const VkDescriptorType type = ResolveBufferDescriptorType(word, LayoutType(*block, index));
    // Starts zeroed because a texel view fills only part of the record, while Write compares all
    // of its bytes.
    VKDescriptorRecord record = {};
    if (type == VK_DESCRIPTOR_TYPE_UNIFORM_TEXEL_BUFFER || type == VK_DESCRIPTOR_TYPE_STORAGE_TEXEL_BUFFER)
    {
        const uint32_t kind = BindingWordTexelKind(word);
        record.texelView = buffer.GetTexelView(kind != kVKTexelViewNone ? kind : kVKTexelViewFloat);
    }
    else
        record.buffer = {buffer.GetBuffer(), 0, buffer.GetSize()};
    // Stamped before Write, which may return early: the command buffer uses the buffer even when
    // the binding did not change.
    SetFenceValue(&buffer, commandBuffer.GetFenceValue());
    Write(*block, *binding, index, type, BindingWordPipelineStages(word), record);
}

// Separates a move within the same buffer from a real change. If buffer B with range 64 goes from
// offset 256 to 512, the set stays current and only its state becomes kSetOffsetsChanged; another
// buffer or range goes through Write and drops the set.
void VKDescriptorState::WriteUniformBuffer(uint32_t word, bool touch, VkBuffer buffer, VkDeviceSize offset, VkDeviceSize range)
{
    SetBlock* block = nullptr;
    Binding* binding = Resolve(word, touch, block);
    if (binding == nullptr)
        return;
    const uint32_t index = BindingWordBinding(word);
    // Set here because the shortcut below returns without reaching Write.
    binding->stages = BindingWordPipelineStages(word);
    if ((block->boundMask & (1u << index)) != 0 && binding->type == VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER &&
        binding->descriptor.buffer.buffer == buffer && binding->descriptor.buffer.range == range)
    {
        // Only moved within its buffer: a dynamic binding keeps its set and passes the offset.
        if (binding->descriptor.buffer.offset != offset)
        {
            binding->descriptor.buffer.offset = offset;
            // Only a current set is moved to this state; one already waiting for new contents
            // keeps the stronger mark.
            if (block->state == kSetCurrent)
                block->state = kSetOffsetsChanged;
        }
        return;
    }
    VKDescriptorRecord record = {};
    record.buffer = {buffer, offset, range};
    Write(*block, *binding, index, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, binding->stages, record);
}

void VKDescriptorState::BindTexture(uint32_t word, const VkDescriptorImageInfo& image)
{
    WriteImage(word, true, VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, image);
}

// Clearing the bit leaves the binding out of the next key, so a different set is looked up. The
// stored descriptor remains, but binding the same texture again counts as a change.
void VKDescriptorState::UnbindTexture(uint32_t word)
{
    SetBlock* block = nullptr;
    Binding* binding = Resolve(word, true, block);
    if (binding == nullptr)
        return;
    const uint32_t bit = 1u << BindingWordBinding(word);
    if ((block->boundMask & bit) == 0)
        return;
    block->boundMask &= ~bit;
    block->state = kSetContentsChanged;
    block->current = VK_NULL_HANDLE;
}

void VKDescriptorState::BindStorageImage(uint32_t word, const VkDescriptorImageInfo& image)
{
    WriteImage(word, true, VK_DESCRIPTOR_TYPE_STORAGE_IMAGE, image);
}

void VKDescriptorState::BindInputAttachment(uint32_t word, const VkDescriptorImageInfo& image)
{
    WriteImage(word, true, VK_DESCRIPTOR_TYPE_INPUT_ATTACHMENT, image);
}

void VKDescriptorState::BindStorageBuffer(uint32_t word, VKBufferResource& buffer, const VKCommandBuffer& commandBuffer)
{
    WriteStorageBuffer(word, true, buffer, commandBuffer);
}

// The push-constant block takes no descriptor and touches no set. Its data is read at Flush, so
// the pointer must remain valid until then.
void VKDescriptorState::BindUniformBuffer(uint32_t word, VkBuffer buffer, VkDeviceSize offset, VkDeviceSize range, const void* data)
{
    if (word == m_PushConstantWord)
    {
        m_PushConstantData = data;
        m_PushConstantSize = static_cast<uint32_t>(range);
        return;
    }
    WriteUniformBuffer(word, true, buffer, offset, range);
}

void VKDescriptorState::BindTextureRecord(uint32_t set, uint32_t record, const VkDescriptorImageInfo& image)
{
    WriteImage(RecordWord(set, record), false, VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, image);
}

void VKDescriptorState::BindStorageImageRecord(uint32_t set, uint32_t record, const VkDescriptorImageInfo& image)
{
    WriteImage(RecordWord(set, record), false, VK_DESCRIPTOR_TYPE_STORAGE_IMAGE, image);
}

void VKDescriptorState::BindInputAttachmentRecord(uint32_t set, uint32_t record, const VkDescriptorImageInfo& image)
{
    WriteImage(RecordWord(set, record), false, VK_DESCRIPTOR_TYPE_INPUT_ATTACHMENT, image);
}

void VKDescriptorState::BindStorageBufferRecord(uint32_t set, uint32_t record, VKBufferResource& buffer, const VKCommandBuffer& commandBuffer)
{
    WriteStorageBuffer(RecordWord(set, record), false, buffer, commandBuffer);
}

void VKDescriptorState::BindUniformBufferRecord(uint32_t set, uint32_t record, const VkDescriptorBufferInfo& buffer)
{
    WriteUniformBuffer(RecordWord(set, record), false, buffer.buffer, buffer.offset, buffer.range);
}

// Leaves the set's state alone: a current set stays bound until a later write finds its bit clear
// and marks the set changed. Never-written bindings have kNoType and count as non-uniform, where
// clearing their bit changes nothing. The index is not checked here, so the public overloads do
// it.
void VKDescriptorState::ForgetBindings(uint32_t set, bool uniformBuffers)
{
    SetBlock& block = m_Sets[set];
    for (uint32_t binding = 0; binding < kMaxSetBindings; ++binding)
    {
        if (IsUniformBufferType(block.bindings[binding].type) == uniformBuffers)
            block.boundMask &= ~(1u << binding);
    }
}

void VKDescriptorState::ForgetUniformBuffers()
{
    for (uint32_t set = 0; set < kMaxDescriptorSets; ++set)
        ForgetBindings(set, true);
}

void VKDescriptorState::ForgetUniformBuffers(uint32_t set)
{
    if (set < kMaxDescriptorSets)
        ForgetBindings(set, true);
}

void VKDescriptorState::ForgetOtherBindings()
{
    for (uint32_t set = 0; set < kMaxDescriptorSets; ++set)
        ForgetBindings(set, false);
}

void VKDescriptorState::ForgetOtherBindings(uint32_t set)
{
    if (set < kMaxDescriptorSets)
        ForgetBindings(set, false);
}

// Binds the gathered run and empties both lists for the next one. m_PendingFirstSet is left to
// Flush, which must set it before gathering another run.
void VKDescriptorState::BindPending(VKCommandBuffer& commandBuffer)
{
    if (m_PendingSets.size() != 0)
    {
        vkCmdBindDescriptorSets(commandBuffer.GetCommandBuffer(), m_BindPoint, m_PipelineLayout, m_PendingFirstSet,
            static_cast<uint32_t>(m_PendingSets.size()), m_PendingSets.data(), static_cast<uint32_t>(m_PendingOffsets.size()),
            m_PendingOffsets.size() != 0 ? m_PendingOffsets.data() : nullptr);
    }
    m_PendingSets.clear();
    m_PendingOffsets.clear();
}

// With sets 0, 1 and 3 changed and 2 clean, sets 0 and 1 go out in one call starting at 0, then
// set 3 in a second call starting at 3.
bool VKDescriptorState::Flush(VKCommandBuffer& commandBuffer, VKDescriptorSetProvider& program)
{
    m_PendingSets.clear();
    m_PendingOffsets.clear();
    m_PendingFirstSet = 0;
    for (uint32_t set = 0; set < m_SetCount; ++set)
    {
        SetBlock& block = m_Sets[set];
        const bool touched = (m_TouchedSets & (1u << set)) != 0;
        if (!touched || (block.current != VK_NULL_HANDLE && block.state == kSetCurrent))
        {
            // A clean set ends the run: the sets after it are bound by a call of their own.
            // Offsets are gathered only with their set, so no pending set means nothing to bind.
            if (m_PendingSets.size() != 0)
                BindPending(commandBuffer);
            m_PendingFirstSet = set + 1;
            continue;
        }

        // Marks where this set's offsets begin, so they can be withdrawn without losing those of
        // earlier sets in the run.
        const size_t firstOffset = m_PendingOffsets.size();
        if (block.current != VK_NULL_HANDLE && block.state == kSetOffsetsChanged)
        {
            // Moved dynamic uniform buffers keep the set and pass new offsets; a moved plain one
            // is in the key, so its set is looked up again.
            bool onlyDynamic = true;
            for (uint32_t binding = 0; binding <= block.highestBinding && onlyDynamic; ++binding)
            {
                if (LayoutType(block, binding) == VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER_DYNAMIC)
                    m_PendingOffsets.push_back(DynamicOffset(block.bindings[binding], (block.boundMask & (1u << binding)) != 0));
                else if (block.bindings[binding].type == VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER && block.boundMask != 0)
                    onlyDynamic = false;
            }
            if (onlyDynamic)
            {
                m_PendingSets.push_back(block.current);
                block.state = kSetCurrent;
                continue;
            }
            // The lookup path gathers this set's offsets again from its first binding. Keeping the
            // partial ones would give the bind more offsets than the layouts have dynamic
            // bindings.
            m_PendingOffsets.resize_uninitialized(firstOffset);
        }

        // Zeroed where the key is read: its first key-length bytes of descriptors and everything
        // from the layout on. The records past the highest binding are never read, and clearing
        // the whole 416 bytes cost a texture change's draw more than the set lookup.
        VKDescriptorSetKey key;
        // With a highest binding of 3 and 24-byte records, 96 bytes are in use; the full 16
        // bindings take 384.
        const uint16_t keyLength = static_cast<uint16_t>(sizeof(VKDescriptorRecord) * (block.highestBinding + 1));
        const size_t tailOffset = offsetof(VKDescriptorSetKey, layout);
        std::memset(static_cast<void*>(key.descriptors), 0, keyLength);
        std::memset(reinterpret_cast<uint8_t*>(&key) + tailOffset, 0, sizeof(key) - tailOffset);
        key.layout = block.layout;
        key.keyLength = keyLength;
        for (uint32_t binding = 0; binding <= block.highestBinding; ++binding)
        {
            const int32_t layoutType = LayoutType(block, binding);
            const Binding& slot = block.bindings[binding];
            // The bind takes one offset per dynamic binding of the layout, in binding order, also
            // for those the key leaves out.
            if (layoutType == VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER_DYNAMIC)
                m_PendingOffsets.push_back(DynamicOffset(slot, (block.boundMask & (1u << binding)) != 0));
            // Only what was written since the last reset or forget: a binding kept from earlier
            // may name a resource destroyed since.
            if (layoutType < 0 || (block.boundMask & (1u << binding)) == 0)
                continue;
            key.bindingMask |= uint16_t(1u << binding);
            // The type comes from the layout, not the slot: a uniform buffer is stored as plain,
            // and the written set must match what the layout declares.
            key.types[binding] = static_cast<uint8_t>(layoutType);
            VKDescriptorRecord& record = key.descriptors[binding];
            switch (layoutType)
            {
                case VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER_DYNAMIC:
                    // Offset 0 in the key lets draws at different places in one buffer share a
                    // set. A block at offset 512 with range 256 is keyed as 0 and 256, and the 512
                    // is passed at bind time.
                    record.buffer = {slot.descriptor.buffer.buffer, 0, slot.descriptor.buffer.range};
                    break;
                case VK_DESCRIPTOR_TYPE_UNIFORM_TEXEL_BUFFER:
                case VK_DESCRIPTOR_TYPE_STORAGE_TEXEL_BUFFER: record.texelView = slot.descriptor.texelView; break;
                case VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER:
                case VK_DESCRIPTOR_TYPE_STORAGE_IMAGE:
                case VK_DESCRIPTOR_TYPE_INPUT_ATTACHMENT:
                case VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER:
                case VK_DESCRIPTOR_TYPE_STORAGE_BUFFER: record = slot.descriptor; break;
                default: break;
            }
        }
        const VkDescriptorSet descriptorSet = program.GetDescriptorSet(set, key);
        if (descriptorSet == VK_NULL_HANDLE)
        {
            // The sets gathered before this one are already marked current: bind them, or a later
            // flush would take them as bound in this command buffer when they are not.
            m_PendingOffsets.resize_uninitialized(firstOffset);
            BindPending(commandBuffer);
            return false;
        }
        block.current = descriptorSet;
        block.state = kSetCurrent;
        m_PendingSets.push_back(descriptorSet);
    }
    BindPending(commandBuffer);

    // Pushed on each successful Flush, even if no set changed, because the bytes behind the
    // pointer are not compared with the last ones.
    if (m_PushConstantWord != kBindingWordNone && m_PushConstantData != nullptr && m_PushConstantSize != 0)
        commandBuffer.PushConstants(m_PipelineLayout, BindingWordShaderStages(m_PushConstantWord), 0, m_PushConstantSize,
            m_PushConstantData);
    return true;
}

// The adapter lives on the stack for this call only, so a provider must not be kept beyond Flush.
bool VKDescriptorState::Flush(VKCommandBuffer& commandBuffer, VKProgramBase& program)
{
    ProgramDescriptorSets sets(program);
    return Flush(commandBuffer, sets);
}

// Must be called again after Reset, which clears the layout, set count and push-constant word. The
// slots are read for all sets, including those past the program's set count, which Flush does not
// visit.
void VKDescriptorState::SetProgramLayouts(const VKProgramBase& program)
{
    SetPipelineLayout(program.GetPipelineLayout(), program.GetSetCount());
    for (uint32_t set = 0; set < kMaxDescriptorSets; ++set)
    {
        const VKProgramSetSlot& slot = program.GetSet(set);
        SetLayoutInfo(set, slot.layout, slot.bindingTypes, slot.typeCounts, slot.highestBinding);
    }
    SetPushConstantWord(program.GetPushConstantWord());
}
