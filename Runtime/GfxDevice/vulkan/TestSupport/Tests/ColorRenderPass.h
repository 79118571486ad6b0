#pragma once
// A render pass of one colour attachment (cleared, or loaded from the colour-attachment layout;
// stored, left in that layout) and one subpass, for tests and benchmarks that build their own
// pipelines or draws: enough for the validation layer to check a pipeline against it.
//
//     VkRenderPass renderPass = CreateColorRenderPass(Device());
//     ASSERT_NE(renderPass, VK_NULL_HANDLE);
//     ...
//     vkDestroyRenderPass(Device(), renderPass, nullptr);
#include "Runtime/GfxDevice/vulkan/Context/VKFunctions.h"

/// The new render pass, or VK_NULL_HANDLE when Vulkan refuses it.
inline VkRenderPass CreateColorRenderPass(VkDevice device, VkFormat format = VK_FORMAT_R8G8B8A8_UNORM,
    VkSampleCountFlagBits samples = VK_SAMPLE_COUNT_1_BIT, VkAttachmentLoadOp loadOp = VK_ATTACHMENT_LOAD_OP_CLEAR)
{
    VkAttachmentDescription color = {};
    color.format = format;
    color.samples = samples;
    color.loadOp = loadOp;
    color.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
    color.stencilLoadOp = VK_ATTACHMENT_LOAD_OP_DONT_CARE;
    color.stencilStoreOp = VK_ATTACHMENT_STORE_OP_DONT_CARE;
    // Loaded contents must come from a defined layout.
    color.initialLayout = loadOp == VK_ATTACHMENT_LOAD_OP_LOAD ? VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL : VK_IMAGE_LAYOUT_UNDEFINED;
    color.finalLayout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
    const VkAttachmentReference reference = {0, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL};
    VkSubpassDescription subpass = {};
    subpass.pipelineBindPoint = VK_PIPELINE_BIND_POINT_GRAPHICS;
    subpass.colorAttachmentCount = 1;
    subpass.pColorAttachments = &reference;
    VkRenderPassCreateInfo info = {};
    info.sType = VK_STRUCTURE_TYPE_RENDER_PASS_CREATE_INFO;
    info.attachmentCount = 1;
    info.pAttachments = &color;
    info.subpassCount = 1;
    info.pSubpasses = &subpass;
    VkRenderPass renderPass = VK_NULL_HANDLE;
    if (vkCreateRenderPass(device, &info, nullptr, &renderPass) != VK_SUCCESS)
        return VK_NULL_HANDLE;
    return renderPass;
}

/// Records the start of such a pass over a square framebuffer, its colour cleared to zero.
inline void BeginColorRenderPass(VkCommandBuffer commands, VkRenderPass renderPass, VkFramebuffer framebuffer, uint32_t size)
{
    const VkClearValue clear = {};
    VkRenderPassBeginInfo begin = {};
    begin.sType = VK_STRUCTURE_TYPE_RENDER_PASS_BEGIN_INFO;
    begin.renderPass = renderPass;
    begin.framebuffer = framebuffer;
    begin.renderArea = {{0, 0}, {size, size}};
    begin.clearValueCount = 1;
    begin.pClearValues = &clear;
    vkCmdBeginRenderPass(commands, &begin, VK_SUBPASS_CONTENTS_INLINE);
}
