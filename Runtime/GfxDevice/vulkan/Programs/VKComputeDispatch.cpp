/*
 * Places buffers in the binding state under the view their access flags select, and turns that
 * state into compute dispatches. Callers bind first; both record functions then go through
 * PrepareDispatch, which finds a pipeline for the state, binds it and flushes the sets before the
 * dispatch command is recorded. Shader buffers are transitioned when they are bound, indirect
 * arguments when the dispatch is recorded.
 */
#include "Runtime/GfxDevice/vulkan/Programs/VKComputeDispatch.h"

#include "Runtime/GfxDevice/vulkan/Programs/ComputeProgramVK.h"
#include "Runtime/GfxDevice/vulkan/Descriptors/VKBindingWord.h"
#include "Runtime/GfxDevice/vulkan/Memory/VKBuffer.h"
#include "Runtime/GfxDevice/vulkan/Memory/VKBufferAllocator.h"
#include "Runtime/GfxDevice/vulkan/Memory/VKBufferViewKinds.h"
#include "Runtime/GfxDevice/vulkan/Submission/VKCommandBuffer.h"
#include "Runtime/GfxDevice/vulkan/Descriptors/VKDescriptorState.h"
#include "Runtime/GfxDevice/vulkan/Memory/VKIndirectArguments.h"

namespace
{
uint32_t ShaderAccess(bool writable)
{
    return writable ? uint32_t(VK_ACCESS_SHADER_READ_BIT | VK_ACCESS_SHADER_WRITE_BIT) : uint32_t(VK_ACCESS_SHADER_READ_BIT);
}

// Pipeline, sets and push constants of the program; false when the dispatch must be skipped.
bool PrepareDispatch(VKCommandBuffer& commandBuffer, ComputeProgramVK& program, VKDescriptorState& state)
{
    const VkPipeline pipeline = program.GetPipeline(state);
    // Checked before the state gets the program's layouts and before a command is recorded here.
    if (pipeline == VK_NULL_HANDLE)
        return false;
    state.SetProgramLayouts(program);
    vkCmdBindPipeline(commandBuffer.GetCommandBuffer(), VK_PIPELINE_BIND_POINT_COMPUTE, pipeline);
    return state.Flush(commandBuffer, program);
}
} // namespace

bool BindBufferForAccess(VKDescriptorState& state, VKBuffer& buffer, uint32_t bindingWord, uint32_t accessFlags,
    VKCommandBuffer& commandBuffer, bool bindCounter)
{
    const uint32_t selector = BufferViewSelectorForAccess(accessFlags);
    const uint32_t word = ApplyBufferViewSelector(bindingWord, selector);
    // A structured buffer may be written by any shader that binds it as storage: its access is
    // tracked as a write, so the next reader waits for it.
    const bool writable = DecodeBufferViewSelector(selector).writable || selector == kVKBufferViewWholeBuffer;
    // The stages are taken from the word that is bound, and the counter below shares them.
    const VkPipelineStageFlags stages = BindingWordPipelineStages(word);
    VKBufferResource* resource = buffer.TransitionBuffer(commandBuffer, stages, ShaderAccess(writable));
    // Returning ahead of the bind leaves the state's earlier binding in place.
    if (resource == nullptr)
        return false;
    state.BindStorageBuffer(word, *resource, commandBuffer);
    if (bindCounter && buffer.GetCounterVersion() != nullptr)
    {
        // A counter is tracked as read and written whatever the buffer's own flags say. Its word
        // replaces just the low 16 bits: binding 3 becomes 4 with the upper bits kept, and the
        // mask stops a carry from 0xFFFF into them. A counter that yields no resource is left out,
        // and the buffer still counts as bound.
        if (VKBufferResource* counter = buffer.TransitionCounter(commandBuffer, stages, ShaderAccess(true)))
            state.BindStorageBuffer(
                (word & ~0xFFFFu) | ((BindingWordBinding(word) + 1) & 0xFFFFu), *counter, commandBuffer);
    }
    return true;
}

bool RecordDispatch(VKCommandBuffer& commandBuffer, ComputeProgramVK& program, VKDescriptorState& state, uint32_t groupsX,
    uint32_t groupsY, uint32_t groupsZ)
{
    if (!PrepareDispatch(commandBuffer, program, state))
        return false;
    vkCmdDispatch(commandBuffer.GetCommandBuffer(), groupsX, groupsY, groupsZ);
    return true;
}

bool RecordDispatchIndirect(VKCommandBuffer& commandBuffer, ComputeProgramVK& program, VKDescriptorState& state,
    VKBuffer& arguments, uint64_t offset)
{
    // Both checks come before the transition, so a refused call adds neither a barrier nor a
    // pipeline bind. The size tested is the one in the buffer's description.
    if ((arguments.m_Desc.m_Target & kVKBufferTargetIndirect) == 0 ||
        !IsIndirectArgumentRangeValid(arguments.m_Desc.m_Size, offset, kVKDispatchIndirectBytes))
        return false;
    // The barrier on the arguments goes before the pipeline and sets, outside any recorded dispatch.
    VKBufferResource* resource =
        arguments.TransitionBuffer(commandBuffer, VK_PIPELINE_STAGE_DRAW_INDIRECT_BIT, VK_ACCESS_INDIRECT_COMMAND_READ_BIT);
    // The order of the operands matters: without a resource, PrepareDispatch is not run.
    if (resource == nullptr || !PrepareDispatch(commandBuffer, program, state))
        return false;
    vkCmdDispatchIndirect(commandBuffer.GetCommandBuffer(), resource->GetBuffer(), offset);
    return true;
}
