#pragma once
// The fixed-function state of a test pipeline drawing triangle lists over a square colour target:
// no vertex input, a viewport and scissor of the whole target, filled and not culled, one colour
// attachment written without blending, no depth-stencil state. It holds the structures a create-info
// points at, so it lives until the pipeline is made.
//
//     const SquareTargetPipelineState state(kSize, VK_SAMPLE_COUNT_1_BIT);
//     VkGraphicsPipelineCreateInfo info = {};
//     state.Fill(info);
//     info.pStages = stages; ...
#include <cstdint>

#include "Runtime/GfxDevice/vulkan/Context/VKFunctions.h"

struct SquareTargetPipelineState
{
    SquareTargetPipelineState(uint32_t size, VkSampleCountFlagBits samples)
        : viewport {0, 0, float(size), float(size), 0, 1}, scissor {{0, 0}, {size, size}}
    {
        vertexInput.sType = VK_STRUCTURE_TYPE_PIPELINE_VERTEX_INPUT_STATE_CREATE_INFO;
        assembly.sType = VK_STRUCTURE_TYPE_PIPELINE_INPUT_ASSEMBLY_STATE_CREATE_INFO;
        assembly.topology = VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST;
        viewportState.sType = VK_STRUCTURE_TYPE_PIPELINE_VIEWPORT_STATE_CREATE_INFO;
        viewportState.viewportCount = 1;
        viewportState.pViewports = &viewport;
        viewportState.scissorCount = 1;
        viewportState.pScissors = &scissor;
        raster.sType = VK_STRUCTURE_TYPE_PIPELINE_RASTERIZATION_STATE_CREATE_INFO;
        raster.polygonMode = VK_POLYGON_MODE_FILL;
        raster.cullMode = VK_CULL_MODE_NONE;
        raster.lineWidth = 1.0f;
        multisample.sType = VK_STRUCTURE_TYPE_PIPELINE_MULTISAMPLE_STATE_CREATE_INFO;
        multisample.rasterizationSamples = samples;
        blend.colorWriteMask = 0xF;
        blendState.sType = VK_STRUCTURE_TYPE_PIPELINE_COLOR_BLEND_STATE_CREATE_INFO;
        blendState.attachmentCount = 1;
        blendState.pAttachments = &blend;
    }
    SquareTargetPipelineState(const SquareTargetPipelineState&) = delete;
    SquareTargetPipelineState& operator=(const SquareTargetPipelineState&) = delete;

    /// Sets the create-info's type, two stages and every state pointer here (depth-stencil stays as
    /// it was); the stages, layout and render pass are the caller's.
    void Fill(VkGraphicsPipelineCreateInfo& info) const
    {
        info.sType = VK_STRUCTURE_TYPE_GRAPHICS_PIPELINE_CREATE_INFO;
        info.stageCount = 2;
        info.pVertexInputState = &vertexInput;
        info.pInputAssemblyState = &assembly;
        info.pViewportState = &viewportState;
        info.pRasterizationState = &raster;
        info.pMultisampleState = &multisample;
        info.pColorBlendState = &blendState;
    }

    VkViewport viewport;
    VkRect2D scissor;
    VkPipelineVertexInputStateCreateInfo vertexInput = {};
    VkPipelineInputAssemblyStateCreateInfo assembly = {};
    VkPipelineViewportStateCreateInfo viewportState = {};
    VkPipelineRasterizationStateCreateInfo raster = {};
    VkPipelineMultisampleStateCreateInfo multisample = {};
    VkPipelineColorBlendAttachmentState blend = {};
    VkPipelineColorBlendStateCreateInfo blendState = {};
};
