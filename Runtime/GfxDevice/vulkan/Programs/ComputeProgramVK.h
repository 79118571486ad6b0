#pragma once
// A compute kernel on the Vulkan device: its SPIR-V and module, and the descriptor-set layouts,
// pipeline layout and pipeline made at its first dispatch from what that dispatch bound. Those
// are never rebuilt, so the first dispatch's bindings hold for the program's life. Dispatched
// from one recording thread at a time (the first-dispatch creation takes no lock).
#include <cstddef>
#include <cstdint>

#include "Runtime/GfxDevice/vulkan/Programs/VKProgramBase.h"
#include "Runtime/GfxDevice/vulkan/Programs/VKSpirvValidation.h"

class VKDescriptorState;

/// What a dispatch bound, as the layouts are made from it: bit s of `setMask` for each set with
/// bindings, per set the bound bindings and the descriptor type written to each.
struct VKComputeBindingLayout
{
    uint32_t setMask = 0;
    uint16_t bindingMasks[kMaxDescriptorSets] = {};
    int32_t types[kMaxDescriptorSets][kMaxSetBindings] = {};
};

class ComputeProgramVK : public VKProgramBase
{
public:
    /// Copies the code; nothing is created yet.
    ComputeProgramVK(VkDevice device, const void* spirv, size_t size);
    /// Lets the core device's submission thread (if any) finish its tasks, waits for the device
    /// to be idle, then destroys pipeline, layouts and module. On the thread that drives the device.
    ~ComputeProgramVK() override;

    /// Creates the module; false when that fails.
    bool CreateModule();
    /// The pipeline, made on first use from the bindings; null when its creation failed or the
    /// bindings lack a descriptor the kernel uses (the dispatch is then skipped).
    VkPipeline GetPipeline(const VKComputeBindingLayout& bound);
    /// The same from what the dispatch's binding state holds: its touched sets and, per set,
    /// every binding written so far with the type written.
    VkPipeline GetPipeline(const VKDescriptorState& state);
    VkPipeline GetPipeline() const { return m_Pipeline; }
    VkShaderModule GetModule() const { return m_Module; }

private:
    dynamic_array<uint32_t> m_Code;
    VkShaderModule m_Module = VK_NULL_HANDLE;
    VkPipeline m_Pipeline = VK_NULL_HANDLE;
    bool m_PipelineTried = false;
    /// The descriptors the kernel uses, which the first dispatch's bindings must provide.
    SpirvResourceUse m_Resources;
};
