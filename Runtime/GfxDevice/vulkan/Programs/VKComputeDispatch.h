#pragma once
// Binding GPU buffers for shaders by their access flags, and recording compute dispatches, as
// the device's compute and binding operations do. A buffer is bound with the view its access
// flags select (VKBufferViewKinds.h) after the barrier into the binding's stages; a dispatch binds
// the program's pipeline, flushes the compute binding state and dispatches, directly or from an
// argument buffer whose offset and size are checked first. The recording thread only.
//
//     BindBufferForAccess(state, *buffer, word, accessFlags, commandBuffer);
//     if (!RecordDispatch(commandBuffer, *program, state, 8, 1, 1))
//         ...   // no pipeline for what is bound: nothing recorded
#include <cstdint>

class ComputeProgramVK;
class VKBuffer;
class VKCommandBuffer;
class VKDescriptorState;

/// Binds the buffer at the word with the view of its access flags; with `bindCounter`, a buffer
/// that has a counter also binds the counter at the next binding. False (nothing bound) when the
/// buffer has no version.
bool BindBufferForAccess(VKDescriptorState& state, VKBuffer& buffer, uint32_t bindingWord, uint32_t accessFlags,
    VKCommandBuffer& commandBuffer, bool bindCounter = false);

/// Binds the program's pipeline for what the state holds, flushes the state and dispatches the
/// groups. False, with nothing recorded, without a pipeline or when the sets cannot be made.
bool RecordDispatch(VKCommandBuffer& commandBuffer, ComputeProgramVK& program, VKDescriptorState& state, uint32_t groupsX,
    uint32_t groupsY, uint32_t groupsZ);
/// The same with the group counts read from the argument buffer at the offset. False, with
/// nothing recorded, also for an offset that is not a multiple of 4 or leaves no room for the
/// three counts, and for an argument buffer that is not of the indirect kind.
bool RecordDispatchIndirect(VKCommandBuffer& commandBuffer, ComputeProgramVK& program, VKDescriptorState& state,
    VKBuffer& arguments, uint64_t offset);
