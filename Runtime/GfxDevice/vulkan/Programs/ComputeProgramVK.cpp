/*
 * Turns a compute kernel's SPIR-V into a pipeline in two steps. CreateModule checks the copied
 * words against the device, records the descriptors the kernel uses and makes the shader module;
 * it has to succeed before a pipeline can be made. The first GetPipeline call given bindings then
 * builds the set layouts, the pipeline layout and the pipeline, and later calls return that
 * result, null included. The overload taking a descriptor state only translates it into a binding
 * layout and hands over.
 */
#include "Runtime/GfxDevice/vulkan/Programs/ComputeProgramVK.h"

#include <cstring>

#include "Runtime/GfxDevice/vulkan/Device/GfxDeviceVK.h"
#include "Runtime/GfxDevice/vulkan/Programs/GraphicsProgramVK.h"
#include "Runtime/GfxDevice/vulkan/Descriptors/VKDescriptorState.h"
#include "Runtime/GfxDevice/vulkan/Context/VKContext.h"
#include "Runtime/GfxDevice/vulkan/Context/VKResultNames.h"
#include "Runtime/GfxDevice/vulkan/Programs/VKSpirvValidation.h"
#include "Runtime/GfxDevice/vulkan/Submission/VKTaskExecutor.h"
#include "Runtime/GfxDevice/vulkan/Context/VulkanCoreDevice.h"

static const char* const kComputeProgramUnit = "Runtime/GfxDevice/vulkan/Programs/ComputeProgramVK";

ComputeProgramVK::ComputeProgramVK(VkDevice device, const void* spirv, size_t size)
    : VKProgramBase(device), m_Code(kMemGfxDevice)
{
    // Only whole words are kept: 10 bytes give 2 words and the last 2 bytes are dropped. Null or
    // fewer than 4 bytes leaves the code empty, which CreateModule answers with false.
    if (spirv != nullptr && size >= 4)
    {
        m_Code.resize_uninitialized(size / 4);
        std::memcpy(m_Code.data(), spirv, (size / 4) * 4);
    }
}

ComputeProgramVK::~ComputeProgramVK()
{
    if (m_Device != VK_NULL_HANDLE)
    {
        // Waiting for the device uses its one queue, which the submission thread may be
        // submitting on: the executor's idle wait lets that thread finish what it was handed
        // first, and it then waits for more without touching the queue.
        if (VulkanCoreDevice* core = GetVulkanCoreDevice())
            if (VKTaskExecutor* executor = core->GetTaskExecutor())
                executor->WaitUntilIdle();
        vkDeviceWaitIdle(m_Device);
        if (m_Pipeline != VK_NULL_HANDLE)
            vkDestroyPipeline(m_Device, m_Pipeline, nullptr);
        if (m_PipelineLayout != VK_NULL_HANDLE)
            vkDestroyPipelineLayout(m_Device, m_PipelineLayout, nullptr);
        DestroySetLayouts();
        if (m_Module != VK_NULL_HANDLE)
            vkDestroyShaderModule(m_Device, m_Module, nullptr);
    }
    m_Pipeline = VK_NULL_HANDLE;
    m_PipelineLayout = VK_NULL_HANDLE;
    m_Module = VK_NULL_HANDLE;
}

bool ComputeProgramVK::CreateModule()
{
    if (m_Device == VK_NULL_HANDLE || m_Code.empty())
        return false;
    if (!IsSpirvUsableOnDevice(m_Code.data(), m_Code.size(), GetVulkanContext().enabledFeatures, kSpirvModelGLCompute))
        return false;
    // The scan's result is kept because GetPipeline later holds the first dispatch's bindings
    // against it.
    m_Resources = FindSpirvResourceUse(m_Code.data(), m_Code.size());
    // No layout made from bindings has a push-constant range.
    if (m_Resources.unsupported || m_Resources.pushConstants)
        return false;
    // The size goes in as bytes while m_Code counts 32-bit words, hence the factor 4.
    m_Module = CreateShaderModule(m_Device, m_Code.data(), m_Code.size() * 4);
    return m_Module != VK_NULL_HANDLE;
}

VkPipeline ComputeProgramVK::GetPipeline(const VKComputeBindingLayout& bound)
{
    if (m_Pipeline != VK_NULL_HANDLE || m_PipelineTried)
        return m_Pipeline;
    // One attempt: the layouts of the first dispatch hold for the program's life, and a failed
    // creation would fail again with the same bindings.
    m_PipelineTried = true;
    if (m_Module == VK_NULL_HANDLE)
        return VK_NULL_HANDLE;

    // The tables hold four sets, so higher mask bits are dropped before a set number can index
    // past them.
    const uint32_t setMask = bound.setMask & 0xFu;
    // A pipeline over a layout without a descriptor the kernel uses is not valid (drivers may
    // crash making it).
    for (uint32_t s = 0; s < kMaxDescriptorSets; ++s)
        for (uint32_t b = 0; b < kMaxSetBindings; ++b)
            if (m_Resources.types[s][b] >= 0 &&
                ((setMask & (1u << s)) == 0 || (bound.bindingMasks[s] & (1u << b)) == 0 ||
                    !LayoutTypeServesUse(bound.types[s][b], m_Resources.types[s][b])))
                return VK_NULL_HANDLE;
    // Set numbers index the layout array, so gaps need a layout too: mask 0b0101 gives highest 2
    // and three layouts, the one for set 1 empty. A mask of 0 still gives one empty layout.
    uint32_t highest = 0;
    for (uint32_t s = 0; s < kMaxDescriptorSets; ++s)
        if (setMask & (1u << s))
            highest = s;
    m_SetCount = highest + 1;

    VkDescriptorSetLayout layouts[kMaxDescriptorSets] = {};
    for (uint32_t s = 0; s < m_SetCount; ++s)
    {
        VKProgramSetSlot& slot = m_Sets[s];
        VkDescriptorSetLayoutBinding bindings[kMaxSetBindings] = {};
        uint32_t count = 0;
        if (setMask & (1u << s))
        {
            for (uint32_t b = 0; b < kMaxSetBindings; ++b)
            {
                if ((bound.bindingMasks[s] & (1u << b)) == 0)
                    continue;
                // The type indexes typeCounts below, so a value outside that table is passed over
                // and its binding stays out of the layout.
                const int32_t type = bound.types[s][b];
                if (type < 0 || type >= int32_t(kVKDescriptorTypeCount))
                    continue;
                VkDescriptorSetLayoutBinding& binding = bindings[count++];
                binding.binding = b;
                binding.descriptorType = VkDescriptorType(type);
                binding.descriptorCount = 1;
                binding.stageFlags = VK_SHADER_STAGE_COMPUTE_BIT;
                slot.bindingTypes[b] = type;
                slot.typeCounts[type] += 1;
                // b only rises, so the last write leaves the highest binding of the set.
                slot.highestBinding = b;
            }
        }
        VkDescriptorSetLayoutCreateInfo info = {};
        info.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO;
        info.bindingCount = count;
        info.pBindings = count != 0 ? bindings : nullptr;
        const VkResult result = vkCreateDescriptorSetLayout(m_Device, &info, nullptr, &slot.layout);
        if (result != VK_SUCCESS)
        {
            ReportVkError(result, kComputeProgramUnit, 80);
            slot.layout = VK_NULL_HANDLE;
            // The slots filled so far are left as they are; with m_PipelineTried set, later calls
            // return null without trying again.
            return VK_NULL_HANDLE;
        }
        layouts[s] = slot.layout;
    }

    VkPipelineLayoutCreateInfo layoutInfo = {};
    layoutInfo.sType = VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO;
    layoutInfo.setLayoutCount = m_SetCount;
    layoutInfo.pSetLayouts = layouts;
    VkResult result = vkCreatePipelineLayout(m_Device, &layoutInfo, nullptr, &m_PipelineLayout);
    if (result != VK_SUCCESS)
    {
        ReportVkError(result, kComputeProgramUnit, 95);
        m_PipelineLayout = VK_NULL_HANDLE;
        return VK_NULL_HANDLE;
    }

    VkComputePipelineCreateInfo info = {};
    info.sType = VK_STRUCTURE_TYPE_COMPUTE_PIPELINE_CREATE_INFO;
    info.stage.sType = VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO;
    info.stage.stage = VK_SHADER_STAGE_COMPUTE_BIT;
    info.stage.module = m_Module;
    // The kernel's entry point has to be called main, or the pipeline cannot be created.
    info.stage.pName = "main";
    info.layout = m_PipelineLayout;
    // -1 names no base pipeline to derive from.
    info.basePipelineIndex = -1;
    result = vkCreateComputePipelines(m_Device, VK_NULL_HANDLE, 1, &info, nullptr, &m_Pipeline);
    if (result != VK_SUCCESS)
    {
        ReportVkError(result, kComputeProgramUnit, 113);
        m_Pipeline = VK_NULL_HANDLE;
    }
    return m_Pipeline;
}

VkPipeline ComputeProgramVK::GetPipeline(const VKDescriptorState& state)
{
    // Repeats the test of the other overload so that later dispatches skip the walk over the whole
    // binding table.
    if (m_Pipeline != VK_NULL_HANDLE || m_PipelineTried)
        return m_Pipeline;
    VKComputeBindingLayout bound;
    bound.setMask = state.GetTouchedSets() & 0xFu;
    for (uint32_t s = 0; s < kMaxDescriptorSets; ++s)
    {
        for (uint32_t b = 0; b < kMaxSetBindings; ++b)
        {
            const VKDescriptorState::Binding& binding = state.GetBinding(s, b);
            // -1 marks an unbound slot; the default 0 would read as VK_DESCRIPTOR_TYPE_SAMPLER.
            bound.types[s][b] = -1;
            if (binding.type == VKDescriptorState::kNoType)
                continue;
            // A binding that was not written leaves its mask bit clear, so a kernel that uses it
            // gets no pipeline.
            bound.bindingMasks[s] |= uint16_t(1u << b);
            bound.types[s][b] = int32_t(binding.type);
        }
    }
    return GetPipeline(bound);
}
