#pragma once
// The render pass of the harness's own Vulkan draws: one colour attachment cleared and kept, or
// (multisampled) an attachment resolved into a second one; the result is left for transfer reads.
// The pass waits for earlier draws and copies of the attachment before it clears it, and its
// writes come before the copy that follows. The harness's reference draw and its device image
// reader each make it through their own function tables.
//
//     SceneVulkanColorPass pass(VK_FORMAT_R8G8B8A8_UNORM, samples);
//     vkCreateRenderPass(device, &pass.Info(), nullptr, &renderPass);
//
// The create info points into the object, which outlives the vkCreateRenderPass call.
#include <cstdint>

#include <vulkan/vulkan_core.h>

class SceneVulkanColorPass
{
public:
    SceneVulkanColorPass(VkFormat format, int32_t samples)
    {
        const bool resolve = samples > 1;
        m_Attachments[0].format = format;
        m_Attachments[0].samples = VkSampleCountFlagBits(samples);
        m_Attachments[0].loadOp = VK_ATTACHMENT_LOAD_OP_CLEAR;
        m_Attachments[0].storeOp = resolve ? VK_ATTACHMENT_STORE_OP_DONT_CARE : VK_ATTACHMENT_STORE_OP_STORE;
        m_Attachments[0].stencilLoadOp = VK_ATTACHMENT_LOAD_OP_DONT_CARE;
        m_Attachments[0].stencilStoreOp = VK_ATTACHMENT_STORE_OP_DONT_CARE;
        m_Attachments[0].initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
        m_Attachments[0].finalLayout = resolve ? VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL : VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL;
        m_Attachments[1] = m_Attachments[0];
        m_Attachments[1].samples = VK_SAMPLE_COUNT_1_BIT;
        m_Attachments[1].loadOp = VK_ATTACHMENT_LOAD_OP_DONT_CARE;
        m_Attachments[1].storeOp = VK_ATTACHMENT_STORE_OP_STORE;
        m_Attachments[1].finalLayout = VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL;
        m_Subpass.pipelineBindPoint = VK_PIPELINE_BIND_POINT_GRAPHICS;
        m_Subpass.colorAttachmentCount = 1;
        m_Subpass.pColorAttachments = &m_Color;
        m_Subpass.pResolveAttachments = resolve ? &m_Resolved : nullptr;
        // An earlier copy only read the attachment: ordering the stages is enough before the clear.
        m_Dependencies[0].srcSubpass = VK_SUBPASS_EXTERNAL;
        m_Dependencies[0].dstSubpass = 0;
        m_Dependencies[0].srcStageMask = VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT | VK_PIPELINE_STAGE_TRANSFER_BIT;
        m_Dependencies[0].dstStageMask = VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT;
        m_Dependencies[0].dstAccessMask = VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT;
        m_Dependencies[1].srcSubpass = 0;
        m_Dependencies[1].dstSubpass = VK_SUBPASS_EXTERNAL;
        m_Dependencies[1].srcStageMask = VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT;
        m_Dependencies[1].srcAccessMask = VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT;
        m_Dependencies[1].dstStageMask = VK_PIPELINE_STAGE_TRANSFER_BIT;
        m_Dependencies[1].dstAccessMask = VK_ACCESS_TRANSFER_READ_BIT;
        m_Info.sType = VK_STRUCTURE_TYPE_RENDER_PASS_CREATE_INFO;
        m_Info.attachmentCount = resolve ? 2 : 1;
        m_Info.pAttachments = m_Attachments;
        m_Info.subpassCount = 1;
        m_Info.pSubpasses = &m_Subpass;
        m_Info.dependencyCount = 2;
        m_Info.pDependencies = m_Dependencies;
    }
    SceneVulkanColorPass(const SceneVulkanColorPass&) = delete;
    SceneVulkanColorPass& operator=(const SceneVulkanColorPass&) = delete;

    const VkRenderPassCreateInfo& Info() const { return m_Info; }

private:
    VkAttachmentDescription m_Attachments[2] = {};
    const VkAttachmentReference m_Color = {0, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL};
    const VkAttachmentReference m_Resolved = {1, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL};
    VkSubpassDescription m_Subpass = {};
    VkSubpassDependency m_Dependencies[2] = {};
    VkRenderPassCreateInfo m_Info = {};
};

/// The begin info of such a pass over width x height from the origin with its one clear value
/// (which must outlive the info's use).
inline VkRenderPassBeginInfo SceneColorPassBegin(VkRenderPass renderPass, VkFramebuffer framebuffer, uint32_t width,
    uint32_t height, const VkClearValue& clear)
{
    VkRenderPassBeginInfo begin = {};
    begin.sType = VK_STRUCTURE_TYPE_RENDER_PASS_BEGIN_INFO;
    begin.renderPass = renderPass;
    begin.framebuffer = framebuffer;
    begin.renderArea = {{0, 0}, {width, height}};
    begin.clearValueCount = 1;
    begin.pClearValues = &clear;
    return begin;
}
