#pragma once
// Turns a pipeline key into a VkGraphicsPipelineCreateInfo. Every sub-structure lives in the
// caller's builder block, so building allocates nothing and the create info stays valid as long
// as the block (and the program's stage descriptions) do:
//
//     VKPipelineCreateInfoBuilder builder = {};
//     if (BuildPipelineCreateInfo(builder, key, program, renderPass))
//         vkCreateGraphicsPipelines(device, cache, 1, &builder.info, nullptr, &pipeline);
//
// Reads only the key, the program's prepared stages and the device's capabilities; any thread.
#include <cstdint>

#include "Runtime/GfxDevice/vulkan/Context/VKFunctions.h"

struct DeviceBlendState;
struct DeviceDepthState;
struct DeviceRasterState;
struct DeviceStencilState;
struct RenderPassKey;
struct VKPipelineKey;

/// Shader stages a graphics program may have, in pipeline order.
enum VKGraphicsStage
{
    kVKStageVertex = 0,
    kVKStageFragment = 1,
    kVKStageHull = 2,
    kVKStageDomain = 3,
    kVKStageGeometry = 4,
    kVKGraphicsStageCount = 5,
};

/// Blend-state flag bits the device layer gives.
constexpr uint32_t kVKBlendAlphaToCoverage = 0x1;
constexpr uint32_t kVKBlendSeparateTargets = 0x100;

/// What pipeline creation reads of a graphics program.
struct VKPipelineProgramView
{
    VkPipelineLayout layout = VK_NULL_HANDLE;
    /// Five prepared stage descriptions in VKGraphicsStage order; a null module is an absent stage.
    const VkPipelineShaderStageCreateInfo* stages = nullptr;
    /// Bits 0 and 1 keep the fragment stage in subpasses without colour attachments.
    uint32_t blobFlags = 0;
    /// Vertex channels the vertex stage reads (bit i: channel i) and the location of each (eight
    /// entries, -1 for a channel not read).
    uint32_t inputMask = 0;
    const int32_t* inputLocations = nullptr;
};

/// Vertex bindings: one per stream and the constant-attribute binding.
constexpr int kVKMaxVertexBindings = 9;

struct VKPipelineCreateInfoBuilder
{
    VkPipelineShaderStageCreateInfo stages[kVKGraphicsStageCount];
    VkVertexInputBindingDescription bindings[kVKMaxVertexBindings];
    VkVertexInputAttributeDescription attributes[8];
    VkPipelineVertexInputStateCreateInfo vertexInput;
    VkPipelineInputAssemblyStateCreateInfo inputAssembly;
    VkPipelineTessellationStateCreateInfo tessellation;
    VkPipelineViewportStateCreateInfo viewport;
    VkPipelineRasterizationStateCreateInfo raster;
    VkPipelineMultisampleStateCreateInfo multisample;
    VkPipelineDepthStencilStateCreateInfo depthStencil;
    VkPipelineColorBlendAttachmentState blendAttachments[8];
    VkPipelineColorBlendStateCreateInfo blend;
    VkDynamicState dynamicStates[3];
    VkPipelineDynamicStateCreateInfo dynamic;
    VkGraphicsPipelineCreateInfo info;
};

/// Fills `builder.info` for the key with the program and the render pass compatible with the
/// key's description. False when no valid pipeline can be described: a vertex stride above the
/// device's limit (reported). The program's specialization values must already follow the key.
bool BuildPipelineCreateInfo(VKPipelineCreateInfoBuilder& builder, const VKPipelineKey& key,
    const VKPipelineProgramView& program, VkRenderPass renderPass);

/// The sub-builders, each filling its part of the builder.
void BuildBlendState(VKPipelineCreateInfoBuilder& builder, const RenderPassKey& renderPass, int subpass,
    const DeviceBlendState* blend);
void BuildRasterState(VKPipelineCreateInfoBuilder& builder, const VKPipelineKey& key, const DeviceRasterState* raster);
void BuildDepthStencilState(VKPipelineCreateInfoBuilder& builder, const DeviceDepthState* depth,
    const DeviceStencilState* stencil);
/// False when a stride is above the device's limit (reported).
bool BuildVertexInputState(VKPipelineCreateInfoBuilder& builder, const VKPipelineKey& key,
    const VKPipelineProgramView& program);
void BuildMultisampleState(VKPipelineCreateInfoBuilder& builder, const RenderPassKey& renderPass,
    const DeviceBlendState* blend);

/// Vertex channel format 0-12 with 1-4 components; VK_FORMAT_UNDEFINED outside the table.
VkFormat VertexAttributeFormat(int vertexFormat, int dimension);
/// Whether the program has a hull or a domain stage.
bool HasTessellation(const VKPipelineProgramView& program);
