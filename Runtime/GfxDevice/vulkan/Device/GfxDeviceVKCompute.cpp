// Compute operations of the Vulkan devices: buffer data and counters, random-write targets,
// programs, constants, resources and dispatches. All of them but the random-write targets belong
// to the core device; ids that name no buffer or texture make an operation do nothing.
#include <algorithm>
#include <cstring>

#include "Runtime/GfxDevice/Programs/ComputeKernelRecords.h"
#include "Runtime/GfxDevice/vulkan/Programs/ComputeProgramVK.h"
#include "Runtime/GfxDevice/vulkan/Device/GfxDeviceVK.h"
#include "Runtime/GfxDevice/vulkan/Descriptors/VKBindingWord.h"
#include "Runtime/GfxDevice/vulkan/RenderPasses/VKAttachmentBinding.h"
#include "Runtime/GfxDevice/vulkan/Memory/VKBuffer.h"
#include "Runtime/GfxDevice/vulkan/Submission/VKCommandBuffer.h"
#include "Runtime/GfxDevice/vulkan/Programs/VKComputeDispatch.h"
#include "Runtime/GfxDevice/vulkan/Images/VKImageManager.h"
#include "Runtime/GfxDevice/vulkan/Submission/VKReleaseQueue.h"
#include "Runtime/GfxDevice/vulkan/Pipelines/VKRenderStateBlock.h"
#include "Runtime/GfxDevice/vulkan/Images/VKSamplerCache.h"
#include "Runtime/GfxDevice/vulkan/Memory/VKScratchBufferAllocator.h"
#include "Runtime/GfxDevice/vulkan/Images/VKTexture.h"
#include "Runtime/GfxDevice/vulkan/Images/VKTextureTable.h"
#include "Runtime/GfxDevice/vulkan/Context/VulkanCoreDevice.h"

namespace
{
// A packed sampler state sits above bit 16, so this value stands just past state 0x1FF.
// UpdateComputeResources takes anything below it as a built-in state and anything from it upwards
// as "use the texture's own sampler".
constexpr uint32_t kComputeOwnSamplerValue = 0x2000000u;

ComputeProgramVK* ComputeProgramOf(ComputeProgramHandle handle)
{
    // The handle is the program's address as an integer, as CreateComputeProgram returns it. The
    // cast is valid only for a handle from there that DestroyComputeProgram has not taken back;
    // callers test for 0 first.
    return reinterpret_cast<ComputeProgramVK*>(handle);
}

// Group counts come from scripts; the device's limits are read once per physical device (the
// recording thread only).
bool GroupCountsWithinLimits(VkPhysicalDevice physicalDevice, uint32_t x, uint32_t y, uint32_t z)
{
    // One cache serves the whole process and is neither locked nor kept per device object. A call
    // with another physical device reads the limits again and replaces the old ones.
    static VkPhysicalDevice s_Device = VK_NULL_HANDLE;
    static uint32_t s_Limits[3] = {};
    // This must come before the cache test: s_Device starts as null, so a null device would match
    // it and be compared with limits that were never read.
    if (physicalDevice == VK_NULL_HANDLE)
        return false;
    if (s_Device != physicalDevice)
    {
        VkPhysicalDeviceProperties properties = {};
        vkGetPhysicalDeviceProperties(physicalDevice, &properties);
        for (int i = 0; i < 3; ++i)
            s_Limits[i] = properties.limits.maxComputeWorkGroupCount[i];
        // Set after the three limits are stored, so the cached device and its limits belong
        // together.
        s_Device = physicalDevice;
    }
    // The limits are inclusive and each axis is tested on its own. With limits of 65535, the
    // counts (65535, 1, 1) pass and (65536, 1, 1) do not. A count of 0 passes too, which Vulkan
    // accepts as a dispatch that does no work.
    return x <= s_Limits[0] && y <= s_Limits[1] && z <= s_Limits[2];
}

// Deletes a compute program once the GPU has finished the work that dispatched it: a dispatch
// still waiting in an unsubmitted command buffer names its pipeline.
class ReleasedComputeProgramVK final : public VKReleasable
{
public:
    // The wrapper takes ownership of the program. Nothing else may delete it afterwards, since the
    // destructor below does.
    ReleasedComputeProgramVK(VKReleaseQueue* queue, ComputeProgramVK* program) : VKReleasable(queue), m_Program(program) {}
    ~ReleasedComputeProgramVK() override { delete m_Program; }

private:
    ComputeProgramVK* m_Program;
};
} // namespace

// The lookup is skipped on a job device, so the one null test covers both the wrong device and an
// unknown id. The same pattern opens the other buffer operations here.
void GfxDeviceVK::SetComputeBufferData(ComputeBufferID id, const void* data, size_t size, size_t offset)
{
    VKBuffer* buffer = m_IsJobDevice ? nullptr : FindGpuBuffer(id);
    if (buffer == nullptr || data == nullptr || size == 0)
        return;
    // Vulkan allows buffer copies only outside a render pass, so the recorder is brought to that
    // state before the buffer receives it.
    VKCommandBuffer* recorder = EnsureCommandBuffer(kVKRecordingOutsidePass);
    buffer->SetData(data, recorder, size, offset);
}

// Size and offset are in bytes and go to the buffer as they came; only null pointers, unknown ids
// and empty reads are stopped here.
void GfxDeviceVK::GetComputeBufferData(ComputeBufferID id, void* outData, size_t size, size_t offset)
{
    VKBuffer* buffer = m_IsJobDevice ? nullptr : FindGpuBuffer(id);
    if (buffer == nullptr || outData == nullptr || size == 0)
        return;
    VKCommandBuffer* recorder = EnsureCommandBuffer(kVKRecordingOutsidePass);
    buffer->GetData(outData, size, offset, recorder);
}

void GfxDeviceVK::SetComputeBufferCounterValue(ComputeBufferID id, uint32_t value)
{
    VKBuffer* buffer = m_IsJobDevice ? nullptr : FindGpuBuffer(id);
    if (buffer == nullptr)
        return;
    if (VKCommandBuffer* recorder = EnsureCommandBuffer(kVKRecordingOutsidePass))
        buffer->SetCounterValue(value, *recorder);
}

// The sum is made in 64 bits because 0xFFFFFFFC + 4 would wrap to 0 in 32 bits and pass. For a
// 16-byte destination, offset 12 is the last one accepted (12 + 4 = 16); offset 16 gives 20 and
// the copy is dropped.
void GfxDeviceVK::CopyComputeBufferCount(ComputeBufferID source, ComputeBufferID destination, uint32_t byteOffset)
{
    VKBuffer* from = m_IsJobDevice ? nullptr : FindGpuBuffer(source);
    VKBuffer* to = m_IsJobDevice ? nullptr : FindGpuBuffer(destination);
    // The count is four bytes written at the offset: the same rule as indirect arguments.
    if (from == nullptr || to == nullptr || (byteOffset & 3u) != 0 || uint64_t(byteOffset) + 4 > to->m_Desc.m_Size)
        return;
    if (VKCommandBuffer* recorder = EnsureCommandBuffer(kVKRecordingOutsidePass))
        from->CopyCounter(*to, byteOffset, *recorder);
}

// There is no job device test here, as the target goes to this device's own render state. The call
// records no command itself: PrepareDraw matches the targets with the program's binding words at
// the next draw.
void GfxDeviceVK::SetRandomWriteTargetTexture(int32_t index, TextureID texture)
{
    if (m_RenderState != nullptr)
        m_RenderState->SetRandomWriteTargetTexture(index, FindTexture<TextureVK>(texture));
}

void GfxDeviceVK::SetRandomWriteTargetBuffer(int32_t index, ComputeBufferID buffer)
{
    if (m_RenderState != nullptr)
        m_RenderState->SetRandomWriteTargetBuffer(index, FindGpuBuffer(buffer));
}

void GfxDeviceVK::ClearRandomWriteTargets()
{
    if (m_RenderState != nullptr)
        m_RenderState->ClearRandomWriteTargets();
}

bool GfxDeviceVK::HasActiveRandomWriteTarget()
{
    return m_RenderState != nullptr && m_RenderState->HasRandomWriteTargets();
}

// SPIR-V is a stream of 32-bit words, so a size that is not a multiple of four is refused: 10 & 3
// is 2, and the call returns 0. The code passes to the program object, and a handle is given out
// only once its module exists.
ComputeProgramHandle GfxDeviceVK::CreateComputeProgram(const uint8_t* code, size_t codeSize)
{
    if (m_IsJobDevice || code == nullptr || codeSize < 4 || (codeSize & 3u) != 0)
        return 0;
    ComputeProgramVK* program = new ComputeProgramVK(m_VKContext->device, code, codeSize);
    if (!program->CreateModule())
    {
        // No handle has left this method yet and no dispatch can name the program, so it is
        // deleted at once without the release queue.
        delete program;
        return 0;
    }
    return reinterpret_cast<ComputeProgramHandle>(program);
}

// The caller's handle is taken by reference and cleared, so a second call with the same variable
// returns early. Other copies of the handle are not cleared and must not be used again.
void GfxDeviceVK::DestroyComputeProgram(ComputeProgramHandle& program)
{
    if (m_IsJobDevice || program == 0)
        return;
    ComputeProgramVK* released = ComputeProgramOf(program);
    program = 0;
    // The downcast relies on the job device test above: a device that is not a job device is the
    // core device.
    VKReleaseQueue* queue = static_cast<VulkanCoreDevice*>(this)->GetReleaseQueue();
    if (queue == nullptr)
    {
        // Without a queue there is nothing to hold the program back, so it is deleted immediately.
        delete released;
        return;
    }
    // The wrapper is stamped with the current fence value before its reference is given up. The
    // stamp ties the deletion to the GPU work recorded so far, so it has to be in place first.
    ReleasedComputeProgramVK* wrapper = NewReleasable<ReleasedComputeProgramVK>(queue, released);
    ::SetFenceValue(wrapper, m_FenceValue);
    Release(wrapper, false);
}

void GfxDeviceVK::CreateComputeConstantBuffers(uint32_t count, const uint32_t*, ConstantBufferHandle* outBuffers)
{
    // Constants go through the constant scratch allocator: the ids only name the buffers of a kernel.
    if (m_IsJobDevice || outBuffers == nullptr)
        return;
    // Numbering starts at 1, so no buffer gets the handle 0: a count of 3 gives 1, 2, 3. Every
    // kernel gets the same numbers, so they are not unique across kernels.
    for (uint32_t i = 0; i < count; ++i)
        outBuffers[i] = ConstantBufferHandle(i + 1);
}

// The creation above allocates nothing, so there is nothing to free.
void GfxDeviceVK::DestroyComputeConstantBuffers(uint32_t, ConstantBufferHandle*) {}

void GfxDeviceVK::UpdateComputeConstantBuffers(uint32_t count, ConstantBufferHandle*, uint32_t, size_t cpuCopySize,
    const uint8_t* cpuCopy, const uint32_t* bufferSizes, const uint32_t* cpuOffsets, const int32_t* bindPoints)
{
    if (m_IsJobDevice)
        return;
    VulkanCoreDevice& core = static_cast<VulkanCoreDevice&>(*this);
    // The old uniform buffers are dropped before any early return, so a kernel without constants,
    // or a call that fails below, does not dispatch with those of the previous kernel.
    m_ComputeDescriptors.ForgetUniformBuffers();
    VKCommandBuffer* recorder = EnsureCommandBuffer(kVKRecordingOutsidePass);
    if (count == 0 || recorder == nullptr || core.GetConstantScratch() == nullptr || cpuCopy == nullptr ||
        bufferSizes == nullptr || cpuOffsets == nullptr || bindPoints == nullptr)
        return;
    AcquireIfNeeded();
    VKScratchBufferAllocator& scratch = *core.GetConstantScratch();
    for (uint32_t i = 0; i < count; ++i)
    {
        // A bind point of -1 marks a buffer the kernel does not bind.
        if (bindPoints[i] == -1)
            continue;
        // The copy comes from the kernel's description: its range must lie in the CPU copy.
        if (bufferSizes[i] == 0 || uint64_t(cpuOffsets[i]) + bufferSizes[i] > cpuCopySize)
            continue;
        // Each update takes a new piece instead of writing over the last one, so dispatches
        // already recorded keep the constants they were given. The recorder's fence value goes
        // along to tie the piece to this command buffer.
        const VKScratchAllocation piece = scratch.AllocateWithCommandBuffer(bufferSizes[i], recorder, recorder->GetFenceValue());
        if (piece.data == nullptr)
            continue;
        // The range was checked in 64 bits: with an 80-byte copy, offset 64 and size 32 end at 96
        // and that buffer is skipped, while offset 48 and size 32 end at 80 and are copied. The
        // other buffers still go on.
        std::memcpy(piece.data, cpuCopy + cpuOffsets[i], bufferSizes[i]);
        const VkDescriptorBufferInfo info = {piece.buffer, VkDeviceSize(piece.offset), bufferSizes[i]};
        m_ComputeDescriptors.BindUniformBuffer(uint32_t(bindPoints[i]), info, piece.data);
    }
    // Called once after the loop, when the bytes of all pieces are in place.
    scratch.CopyToDeviceLocalLocked(nullptr);
}

namespace
{
// The sampler value of a texture bound on `bindPoint`: the packed state of a built-in sampler
// slot naming the same unit ((state << 16) | unit), else the texture's own sampler.
uint32_t ComputeTextureSamplerValue(const ComputeKernelResources& resources, int32_t bindPoint)
{
    const int32_t count = std::clamp(resources.m_BuiltinSamplerCount, 0, ComputeKernelResources::kMaxEntries);
    for (int32_t i = 0; i < count; ++i)
    {
        // Worked example: the slot 0x00030005 holds state 3 for unit 5. With bind point 5 the low
        // halves match and 0x00030000 is returned, which the caller shifts back to 3. The first
        // matching slot wins.
        const uint32_t slot = resources.m_BuiltinSamplerSlots[i];
        if ((slot & 0xFFFFu) == (uint32_t(bindPoint) & 0xFFFFu))
            return slot & ~0xFFFFu;
    }
    return kComputeOwnSamplerValue;
}
} // namespace

// Fills the descriptor state that the dispatch methods read, so it has to run before the dispatch
// it is meant for. Entries with an unknown id are skipped one by one and leave their binding as it
// was.
void GfxDeviceVK::UpdateComputeResources(const ComputeKernelResources& resources)
{
    if (m_IsJobDevice || m_ImageManager == nullptr)
        return;
    VKCommandBuffer* recorder = EnsureCommandBuffer(kVKRecordingOutsidePass);
    if (recorder == nullptr)
        return;
    const VkPipelineStageFlags computeStage = VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT;
    // The counts come from the caller's tables; clamp them to the arrays they index.
    constexpr int32_t kMax = ComputeKernelResources::kMaxEntries;
    // A negative count becomes 0 and skips the loop; a count that is too large stops at the end of
    // the arrays.
    const int32_t textureCount = std::clamp(resources.m_TextureCount, 0, kMax);
    for (int32_t i = 0; i < textureCount; ++i)
    {
        TextureVK* texture = FindTexture<TextureVK>(resources.m_TextureIDs[i]);
        if (texture == nullptr)
            continue;
        const uint32_t binding = uint32_t(resources.m_TextureBindPoints[i]);
        const uint32_t samplerValue = ComputeTextureSamplerValue(resources, resources.m_TextureBindPoints[i]);
        // A null sampler tells BindForSampling that no built-in state replaces the texture's own
        // sampler.
        VKSampler* sampler = samplerValue < kComputeOwnSamplerValue
            ? m_ImageManager->GetSamplerCache().GetCachedSampler(samplerValue >> 16)
            : nullptr;
        // The recorder is passed because making an image readable by the compute stage can need a
        // barrier. A null view means there is nothing to bind.
        const VkDescriptorImageInfo image = BindForSampling(*texture, *recorder, computeStage, sampler);
        if (image.imageView != VK_NULL_HANDLE)
            m_ComputeDescriptors.BindTexture(binding, image);
    }
    const int32_t bufferCount = std::clamp(resources.m_InBufferCount, 0, kMax);
    for (int32_t i = 0; i < bufferCount; ++i)
    {
        if (VKBuffer* buffer = FindGpuBuffer(resources.m_InBufferIDs[i]))
            BindBufferForAccess(m_ComputeDescriptors, *buffer, uint32_t(resources.m_InBufferBindPoints[i]),
                resources.m_InBufferAccessFlags[i], *recorder);
    }
    const int32_t outCount = std::clamp(resources.m_OutCount, 0, kMax);
    for (int32_t i = 0; i < outCount; ++i)
    {
        // Outputs share one list: the flag bit in the bind point says whether entry i is read from
        // the texture ids or the buffer ids. The bit is masked off to get the binding itself.
        const uint32_t bindPoint = resources.m_OutBindPoints[i];
        const uint32_t binding = bindPoint & ~kComputeOutputTextureBit;
        if ((bindPoint & kComputeOutputTextureBit) != 0)
        {
            TextureVK* texture = FindTexture<TextureVK>(resources.m_OutTextureIDs[i]);
            if (texture == nullptr)
                continue;
            const VkDescriptorImageInfo image = BindForStorage(*texture, *recorder, computeStage);
            if (image.imageView != VK_NULL_HANDLE)
                m_ComputeDescriptors.BindStorageImage(binding, image);
        }
        else if (VKBuffer* buffer = FindGpuBuffer(resources.m_OutBufferIDs[i]))
            BindBufferForAccess(m_ComputeDescriptors, *buffer, binding, resources.m_OutAccessFlags[i], *recorder, true);
    }
}

void GfxDeviceVK::DispatchComputeProgram(ComputeProgramHandle program, uint32_t groupsX, uint32_t groupsY, uint32_t groupsZ)
{
    // The program and limits are tested before the recorder is asked for, so a refused dispatch
    // does not end a render pass that is open.
    if (m_IsJobDevice || program == 0 || !GroupCountsWithinLimits(m_VKContext->physicalDevice, groupsX, groupsY, groupsZ))
        return;
    if (VKCommandBuffer* recorder = EnsureCommandBuffer(kVKRecordingOutsidePass))
        RecordDispatch(*recorder, *ComputeProgramOf(program), m_ComputeDescriptors, groupsX, groupsY, groupsZ);
}

void GfxDeviceVK::DispatchComputeProgramIndirect(ComputeProgramHandle program, ComputeBufferID argumentBuffer,
    uint32_t argumentOffset)
{
    // The GPU reads the group counts from the argument buffer, so this path hands on a byte offset
    // where the direct one has counts to compare.
    VKBuffer* arguments = m_IsJobDevice ? nullptr : FindGpuBuffer(argumentBuffer);
    if (program == 0 || arguments == nullptr)
        return;
    if (VKCommandBuffer* recorder = EnsureCommandBuffer(kVKRecordingOutsidePass))
        RecordDispatchIndirect(*recorder, *ComputeProgramOf(program), m_ComputeDescriptors, *arguments, argumentOffset);
}

// Returns 1 when the buffer was bound and 0 otherwise. It binds into the graphics descriptor state
// of the render state, not into the one that dispatches use.
uint32_t GfxDeviceVK::BindGpuBuffer(uint32_t accessFlags, ComputeBufferID id, uint32_t bindingWord)
{
    VKBuffer* buffer = FindGpuBuffer(id);
    if (buffer == nullptr || m_RenderState == nullptr || m_CurrentCommandBuffer == nullptr)
        return 0;
    // A buffer barrier is never valid inside a render pass. Recorded secondaries keep theirs for
    // replay, which puts them ahead of the pass; a primary recording directly would lose it, so
    // the pass is left for the barrier and goes on, loading, at the next draw.
    if (m_CurrentCommandBuffer->GetMode() == kVKCommandBufferPrimary && m_CurrentCommandBuffer->GetCurrentRenderPass() != VK_NULL_HANDLE)
        EnsureCommandBuffer(kVKRecordingOutsidePass);
    // EnsureCommandBuffer can change the current command buffer, so the pointer is tested again
    // before it is dereferenced.
    if (m_CurrentCommandBuffer == nullptr)
        return 0;
    return BindBufferForAccess(m_RenderState->GetDescriptorState(), *buffer, bindingWord, accessFlags, *m_CurrentCommandBuffer)
        ? 1u
        : 0u;
}
