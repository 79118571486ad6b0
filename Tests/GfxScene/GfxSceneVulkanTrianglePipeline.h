#pragma once
// The fixed states of the harness's own Vulkan triangle pipelines: no vertex input (the vertex
// stage places its vertices from the vertex index), a triangle list filled without culling, one
// colour attachment written whole without blending. The harness's reference draw and its device
// image reader each make their pipelines through their own function tables from these.
//
//     SceneVulkanTrianglePipeline states(samples, &viewport, &scissor);   // or null: dynamic
//     VkGraphicsPipelineCreateInfo info = states.Info(vertexModule, fragmentModule, layout, renderPass);
//
// The create info points into the object, which outlives the vkCreateGraphicsPipelines call.
#include <cstdint>

#include <vulkan/vulkan_core.h>

class SceneVulkanTrianglePipeline
{
public:
    /// A null viewport and scissor make both dynamic states.
    SceneVulkanTrianglePipeline(int32_t samples, const VkViewport* viewport, const VkRect2D* scissor)
    {
        m_VertexInput.sType = VK_STRUCTURE_TYPE_PIPELINE_VERTEX_INPUT_STATE_CREATE_INFO;
        m_Assembly.sType = VK_STRUCTURE_TYPE_PIPELINE_INPUT_ASSEMBLY_STATE_CREATE_INFO;
        m_Assembly.topology = VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST;
        m_Viewport.sType = VK_STRUCTURE_TYPE_PIPELINE_VIEWPORT_STATE_CREATE_INFO;
        m_Viewport.viewportCount = 1;
        m_Viewport.pViewports = viewport;
        m_Viewport.scissorCount = 1;
        m_Viewport.pScissors = scissor;
        m_Raster.sType = VK_STRUCTURE_TYPE_PIPELINE_RASTERIZATION_STATE_CREATE_INFO;
        m_Raster.polygonMode = VK_POLYGON_MODE_FILL;
        m_Raster.cullMode = VK_CULL_MODE_NONE;
        m_Raster.lineWidth = 1.0f;
        m_Multisample.sType = VK_STRUCTURE_TYPE_PIPELINE_MULTISAMPLE_STATE_CREATE_INFO;
        m_Multisample.rasterizationSamples = VkSampleCountFlagBits(samples);
        m_BlendAttachment.colorWriteMask =
            VK_COLOR_COMPONENT_R_BIT | VK_COLOR_COMPONENT_G_BIT | VK_COLOR_COMPONENT_B_BIT | VK_COLOR_COMPONENT_A_BIT;
        m_Blend.sType = VK_STRUCTURE_TYPE_PIPELINE_COLOR_BLEND_STATE_CREATE_INFO;
        m_Blend.attachmentCount = 1;
        m_Blend.pAttachments = &m_BlendAttachment;
        m_Dynamic.sType = VK_STRUCTURE_TYPE_PIPELINE_DYNAMIC_STATE_CREATE_INFO;
        m_Dynamic.dynamicStateCount = viewport == nullptr ? 2 : 0;
        m_Dynamic.pDynamicStates = m_DynamicStates;
        for (int32_t stage = 0; stage < 2; ++stage)
        {
            m_Stages[stage].sType = VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO;
            m_Stages[stage].stage = stage == 0 ? VK_SHADER_STAGE_VERTEX_BIT : VK_SHADER_STAGE_FRAGMENT_BIT;
            m_Stages[stage].pName = "main";
        }
    }
    SceneVulkanTrianglePipeline(const SceneVulkanTrianglePipeline&) = delete;
    SceneVulkanTrianglePipeline& operator=(const SceneVulkanTrianglePipeline&) = delete;

    VkGraphicsPipelineCreateInfo Info(VkShaderModule vertex, VkShaderModule fragment, VkPipelineLayout layout,
        VkRenderPass renderPass)
    {
        m_Stages[0].module = vertex;
        m_Stages[1].module = fragment;
        VkGraphicsPipelineCreateInfo info = {};
        info.sType = VK_STRUCTURE_TYPE_GRAPHICS_PIPELINE_CREATE_INFO;
        info.stageCount = 2;
        info.pStages = m_Stages;
        info.pVertexInputState = &m_VertexInput;
        info.pInputAssemblyState = &m_Assembly;
        info.pViewportState = &m_Viewport;
        info.pRasterizationState = &m_Raster;
        info.pMultisampleState = &m_Multisample;
        info.pColorBlendState = &m_Blend;
        info.pDynamicState = m_Dynamic.dynamicStateCount != 0 ? &m_Dynamic : nullptr;
        info.layout = layout;
        info.renderPass = renderPass;
        return info;
    }

private:
    VkPipelineShaderStageCreateInfo m_Stages[2] = {};
    VkPipelineVertexInputStateCreateInfo m_VertexInput = {};
    VkPipelineInputAssemblyStateCreateInfo m_Assembly = {};
    VkPipelineViewportStateCreateInfo m_Viewport = {};
    VkPipelineRasterizationStateCreateInfo m_Raster = {};
    VkPipelineMultisampleStateCreateInfo m_Multisample = {};
    VkPipelineColorBlendAttachmentState m_BlendAttachment = {};
    VkPipelineColorBlendStateCreateInfo m_Blend = {};
    const VkDynamicState m_DynamicStates[2] = {VK_DYNAMIC_STATE_VIEWPORT, VK_DYNAMIC_STATE_SCISSOR};
    VkPipelineDynamicStateCreateInfo m_Dynamic = {};
};
