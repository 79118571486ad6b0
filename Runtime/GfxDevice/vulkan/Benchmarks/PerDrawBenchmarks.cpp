// The per-draw CPU cost of 10,000 draws as the floor the Vulkan device is measured against: a raw
// loop of the commands one draw needs, (a) with identical state (the draw alone), (b) with a new
// texture per draw (a descriptor-set bind before it) and (c) with a new program per draw (a
// pipeline bind and a descriptor-set bind before it). Once with every vkCmd* entry pointed at a
// no-op (what is left is the loop's own cost: the floor of recording), once recorded on lavapipe
// into a render pass and submitted (the hand-written loop; the rasterisation of the submitted
// draws is waited for outside the timing). Each reports nanoseconds and API calls per draw.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <optional>

#include "Runtime/GfxDevice/vulkan/Benchmarks/VulkanBenchmarkDevice.h"
#include "Runtime/GfxDevice/vulkan/TestSupport/Tests/VulkanCallSeam.h"

namespace
{
// Draws recorded by one RecordDraws call, which is one benchmark iteration; the counters divide by
// it. It makes the two binds before the loop negligible: they add 2 / 10,000 = 0.0002 calls per
// draw.
constexpr int kDrawsPerFrame = 10000;
// Width and height in pixels of the colour target. The image, framebuffer, viewport, scissor and
// render area all take it from here, so they stay in agreement when it changes.
constexpr uint32_t kTargetSize = 64;
// Number of pipelines RecordDraws cycles through. It has to be at least 2 for neighbouring draws
// to use different pipeline objects.
constexpr int kPrograms = 16;

// What is bound before each draw. The values travel as the integer benchmark argument and are cast
// back in the benchmarks, so the underlying type is fixed to int and the numbers appear as
// "variant" in the benchmark names.
enum DrawVariant : int
{
    kSameState = 0,
    kNewTexture = 1,
    // Includes the work of kNewTexture: RecordDraws tests for "not kSameState" when it binds the
    // set, so this variant makes three calls per draw, against two for kNewTexture and one for
    // kSameState.
    kNewProgram = 2,
};

// The three corners of a triangle from the vertex index (no vertex buffer).
constexpr uint32_t kPerDrawVertexSpirv[] = {
	0x07230203,0x00010000,0x0008000b,0x0000002a,0x00000000,0x00020011,0x00000001,0x0006000b,
	0x00000001,0x4c534c47,0x6474732e,0x3035342e,0x00000000,0x0003000e,0x00000000,0x00000001,
	0x0007000f,0x00000000,0x00000004,0x6e69616d,0x00000000,0x0000000d,0x0000001b,0x00030003,
	0x00000002,0x000001c2,0x00040005,0x00000004,0x6e69616d,0x00000000,0x00060005,0x0000000b,
	0x505f6c67,0x65567265,0x78657472,0x00000000,0x00060006,0x0000000b,0x00000000,0x505f6c67,
	0x7469736f,0x006e6f69,0x00070006,0x0000000b,0x00000001,0x505f6c67,0x746e696f,0x657a6953,
	0x00000000,0x00070006,0x0000000b,0x00000002,0x435f6c67,0x4470696c,0x61747369,0x0065636e,
	0x00070006,0x0000000b,0x00000003,0x435f6c67,0x446c6c75,0x61747369,0x0065636e,0x00030005,
	0x0000000d,0x00000000,0x00060005,0x0000001b,0x565f6c67,0x65747265,0x646e4978,0x00007865,
	0x00050005,0x00000020,0x65646e69,0x6c626178,0x00000065,0x00050048,0x0000000b,0x00000000,
	0x0000000b,0x00000000,0x00050048,0x0000000b,0x00000001,0x0000000b,0x00000001,0x00050048,
	0x0000000b,0x00000002,0x0000000b,0x00000003,0x00050048,0x0000000b,0x00000003,0x0000000b,
	0x00000004,0x00030047,0x0000000b,0x00000002,0x00040047,0x0000001b,0x0000000b,0x0000002a,
	0x00020013,0x00000002,0x00030021,0x00000003,0x00000002,0x00030016,0x00000006,0x00000020,
	0x00040017,0x00000007,0x00000006,0x00000004,0x00040015,0x00000008,0x00000020,0x00000000,
	0x0004002b,0x00000008,0x00000009,0x00000001,0x0004001c,0x0000000a,0x00000006,0x00000009,
	0x0006001e,0x0000000b,0x00000007,0x00000006,0x0000000a,0x0000000a,0x00040020,0x0000000c,
	0x00000003,0x0000000b,0x0004003b,0x0000000c,0x0000000d,0x00000003,0x00040015,0x0000000e,
	0x00000020,0x00000001,0x0004002b,0x0000000e,0x0000000f,0x00000000,0x00040017,0x00000010,
	0x00000006,0x00000002,0x0004002b,0x00000008,0x00000011,0x00000003,0x0004001c,0x00000012,
	0x00000010,0x00000011,0x0004002b,0x00000006,0x00000013,0xbf000000,0x0004002b,0x00000006,
	0x00000014,0x3f000000,0x0005002c,0x00000010,0x00000015,0x00000013,0x00000014,0x0005002c,
	0x00000010,0x00000016,0x00000014,0x00000014,0x0004002b,0x00000006,0x00000017,0x00000000,
	0x0005002c,0x00000010,0x00000018,0x00000017,0x00000013,0x0006002c,0x00000012,0x00000019,
	0x00000015,0x00000016,0x00000018,0x00040020,0x0000001a,0x00000001,0x0000000e,0x0004003b,
	0x0000001a,0x0000001b,0x00000001,0x0004002b,0x0000000e,0x0000001d,0x00000003,0x00040020,
	0x0000001f,0x00000007,0x00000012,0x00040020,0x00000021,0x00000007,0x00000010,0x0004002b,
	0x00000006,0x00000024,0x3f800000,0x00040020,0x00000028,0x00000003,0x00000007,0x00050036,
	0x00000002,0x00000004,0x00000000,0x00000003,0x000200f8,0x00000005,0x0004003b,0x0000001f,
	0x00000020,0x00000007,0x0004003d,0x0000000e,0x0000001c,0x0000001b,0x0005008b,0x0000000e,
	0x0000001e,0x0000001c,0x0000001d,0x0003003e,0x00000020,0x00000019,0x00050041,0x00000021,
	0x00000022,0x00000020,0x0000001e,0x0004003d,0x00000010,0x00000023,0x00000022,0x00050051,
	0x00000006,0x00000025,0x00000023,0x00000000,0x00050051,0x00000006,0x00000026,0x00000023,
	0x00000001,0x00070050,0x00000007,0x00000027,0x00000025,0x00000026,0x00000017,0x00000024,
	0x00050041,0x00000028,0x00000029,0x0000000d,0x0000000f,0x0003003e,0x00000029,0x00000027,
	0x000100fd,0x00010038
};

// A colour target with a render pass and framebuffer, pipelines of one vertex stage that differ
// only as objects, and descriptor sets of one uniform buffer to switch between.
struct PerDrawBench
{
    // The device and queue are borrowed from the context and are not destroyed here, so the
    // context's device must outlive this object. The handles below are created by the constructor
    // and released by the destructor.
    VkDevice device;
    VkQueue queue;
    VkImage image = VK_NULL_HANDLE;
    VkDeviceMemory memory = VK_NULL_HANDLE;
    VkImageView view = VK_NULL_HANDLE;
    VkRenderPass renderPass = VK_NULL_HANDLE;
    VkFramebuffer framebuffer = VK_NULL_HANDLE;
    VkShaderModule vertex = VK_NULL_HANDLE;
    VkDescriptorSetLayout setLayout = VK_NULL_HANDLE;
    VkPipelineLayout layout = VK_NULL_HANDLE;
    // Sixteen separate pipeline objects built from one create info. Their state is equal, so
    // switching between them measures the bind and not a difference in what is drawn.
    VkPipeline pipelines[kPrograms] = {};
    VkBuffer uniforms = VK_NULL_HANDLE;
    VkDeviceMemory uniformMemory = VK_NULL_HANDLE;
    VkDescriptorPool pool = VK_NULL_HANDLE;
    // Two sets, enough for each draw to bind another one than the draw before. They are not freed
    // one by one: destroying the pool releases them.
    VkDescriptorSet sets[2] = {};
    VkCommandPool commandPool = VK_NULL_HANDLE;
    VkCommandBuffer commands = VK_NULL_HANDLE;
    // Created unsignalled, signalled by the submission of a frame, and put back to unsignalled by
    // WaitForFrame so that the next submission can use it again.
    VkFence fence = VK_NULL_HANDLE;
    // Set at the end of the constructor. The benchmarks check it before they record anything,
    // because the constructor does not report a failure in any other way.
    bool ready = false;

    // Builds the objects in dependency order: image, memory and view, then render pass and
    // framebuffer, then layouts and descriptors, then the pipelines, which need both the pipeline
    // layout and the render pass, and last the command buffer and fence.
    explicit PerDrawBench(VKContext& context) : device(context.device), queue(context.graphicsQueue)
    {
        VkPhysicalDeviceMemoryProperties memoryTypes = {};
        vkGetPhysicalDeviceMemoryProperties(context.physicalDevice, &memoryTypes);
        // Finds the first memory type that the resource allows and that has the wanted properties.
        // Bit i of bits stands for type i: with bits = 0b0110, type 0 is passed over and types 1
        // and 2 are tested for the flags in turn. All wanted flags must be present, which is why
        // the masked value is compared with wanted and not with zero.
        auto memoryType = [&](uint32_t bits, VkMemoryPropertyFlags wanted) {
            for (uint32_t i = 0; i < memoryTypes.memoryTypeCount; ++i)
                if ((bits & (1u << i)) != 0 && (memoryTypes.memoryTypes[i].propertyFlags & wanted) == wanted)
                    return i;
            return 0u;
        };

        // The view and the render pass attachment below copy their format from this structure. A
        // framebuffer needs all three to match, so a change of format belongs in
        // BenchmarkImageInfo's result and nowhere else.
        const VkImageCreateInfo imageInfo = BenchmarkImageInfo(kTargetSize, VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT);
        vkCreateImage(device, &imageInfo, nullptr, &image);
        VkMemoryRequirements requirements = {};
        vkGetImageMemoryRequirements(device, image, &requirements);
        VkMemoryAllocateInfo allocate = {};
        allocate.sType = VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO;
        allocate.allocationSize = requirements.size;
        // The type is chosen from the image's own memoryTypeBits, so it can only be picked after
        // the requirements have been queried.
        allocate.memoryTypeIndex = memoryType(requirements.memoryTypeBits, VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT);
        vkAllocateMemory(device, &allocate, nullptr, &memory);
        // The memory has to be bound before the view is created, since a view cannot be made of an
        // image without backing memory.
        vkBindImageMemory(device, image, memory, 0);
        VkImageViewCreateInfo viewInfo = {};
        viewInfo.sType = VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO;
        viewInfo.image = image;
        viewInfo.viewType = VK_IMAGE_VIEW_TYPE_2D;
        viewInfo.format = imageInfo.format;
        viewInfo.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
        vkCreateImageView(device, &viewInfo, nullptr, &view);

        VkAttachmentDescription attachment = {};
        attachment.format = imageInfo.format;
        attachment.samples = VK_SAMPLE_COUNT_1_BIT;
        // Each pass starts by clearing, so no frame depends on the pixels of the one before. This
        // is also why BeginPass has to supply a clear value.
        attachment.loadOp = VK_ATTACHMENT_LOAD_OP_CLEAR;
        attachment.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
        attachment.stencilLoadOp = VK_ATTACHMENT_LOAD_OP_DONT_CARE;
        attachment.stencilStoreOp = VK_ATTACHMENT_STORE_OP_DONT_CARE;
        // Undefined lets the pass begin whatever layout the image is in, on the first frame as on
        // later ones, and no separate barrier is needed. The old contents may be discarded, which
        // the clear makes harmless.
        attachment.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
        attachment.finalLayout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
        const VkAttachmentReference color = {0, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL};
        VkSubpassDescription subpass = {};
        subpass.pipelineBindPoint = VK_PIPELINE_BIND_POINT_GRAPHICS;
        subpass.colorAttachmentCount = 1;
        subpass.pColorAttachments = &color;
        // Each frame's pass waits for the previous frame's writes to the same image.
        VkSubpassDependency dependency = {};
        // The destination subpass is left at zero, which is the only subpass here. The stage and
        // access on both sides are those of colour writes, which also cover the clear at the start
        // of the pass.
        dependency.srcSubpass = VK_SUBPASS_EXTERNAL;
        dependency.srcStageMask = VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT;
        dependency.srcAccessMask = VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT;
        dependency.dstStageMask = VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT;
        dependency.dstAccessMask = VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT;
        VkRenderPassCreateInfo passInfo = {};
        passInfo.sType = VK_STRUCTURE_TYPE_RENDER_PASS_CREATE_INFO;
        passInfo.attachmentCount = 1;
        passInfo.pAttachments = &attachment;
        passInfo.subpassCount = 1;
        passInfo.pSubpasses = &subpass;
        passInfo.dependencyCount = 1;
        passInfo.pDependencies = &dependency;
        vkCreateRenderPass(device, &passInfo, nullptr, &renderPass);
        VkFramebufferCreateInfo framebufferInfo = {};
        framebufferInfo.sType = VK_STRUCTURE_TYPE_FRAMEBUFFER_CREATE_INFO;
        framebufferInfo.renderPass = renderPass;
        framebufferInfo.attachmentCount = 1;
        framebufferInfo.pAttachments = &view;
        framebufferInfo.width = framebufferInfo.height = kTargetSize;
        framebufferInfo.layers = 1;
        vkCreateFramebuffer(device, &framebufferInfo, nullptr, &framebuffer);

        // The binding number stays at zero from the initialisation, and the descriptor writes
        // below leave their destination binding at zero to match it.
        VkDescriptorSetLayoutBinding binding = {};
        binding.descriptorType = VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER;
        binding.descriptorCount = 1;
        binding.stageFlags = VK_SHADER_STAGE_VERTEX_BIT;
        VkDescriptorSetLayoutCreateInfo setLayoutInfo = {};
        setLayoutInfo.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO;
        setLayoutInfo.bindingCount = 1;
        setLayoutInfo.pBindings = &binding;
        vkCreateDescriptorSetLayout(device, &setLayoutInfo, nullptr, &setLayout);
        VkPipelineLayoutCreateInfo layoutInfo = {};
        layoutInfo.sType = VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO;
        layoutInfo.setLayoutCount = 1;
        layoutInfo.pSetLayouts = &setLayout;
        vkCreatePipelineLayout(device, &layoutInfo, nullptr, &layout);

        VkBufferCreateInfo bufferInfo = {};
        bufferInfo.sType = VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO;
        // Room for the two 128-byte ranges that the descriptor sets point at; the size must grow
        // with them.
        bufferInfo.size = 256;
        bufferInfo.usage = VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT;
        vkCreateBuffer(device, &bufferInfo, nullptr, &uniforms);
        // The requirements and allocate structures are used a second time. Size and memory type
        // are both overwritten for the buffer, while the structure type set for the image still
        // holds.
        vkGetBufferMemoryRequirements(device, uniforms, &requirements);
        allocate.allocationSize = requirements.size;
        allocate.memoryTypeIndex = memoryType(requirements.memoryTypeBits, VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT);
        vkAllocateMemory(device, &allocate, nullptr, &uniformMemory);
        vkBindBufferMemory(device, uniforms, uniformMemory, 0);
        // One uniform buffer descriptor for each of the two sets. The count here, maxSets, the
        // layouts array and the length of sets have to change together.
        const VkDescriptorPoolSize poolSize = {VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, 2};
        VkDescriptorPoolCreateInfo poolInfo = {};
        poolInfo.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO;
        poolInfo.maxSets = 2;
        poolInfo.poolSizeCount = 1;
        poolInfo.pPoolSizes = &poolSize;
        vkCreateDescriptorPool(device, &poolInfo, nullptr, &pool);
        const VkDescriptorSetLayout layouts[2] = {setLayout, setLayout};
        VkDescriptorSetAllocateInfo setInfo = {};
        setInfo.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO;
        setInfo.descriptorPool = pool;
        setInfo.descriptorSetCount = 2;
        setInfo.pSetLayouts = layouts;
        vkAllocateDescriptorSets(device, &setInfo, sets);
        for (int i = 0; i < 2; ++i)
        {
            // Set 0 covers bytes 0 to 127 and set 1 bytes 128 to 255 of the same buffer, so the
            // two sets differ in content without needing a second buffer.
            const VkDescriptorBufferInfo described = {uniforms, VkDeviceSize(i) * 128, 128};
            VkWriteDescriptorSet write = {};
            write.sType = VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET;
            write.dstSet = sets[i];
            write.descriptorCount = 1;
            write.descriptorType = VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER;
            write.pBufferInfo = &described;
            vkUpdateDescriptorSets(device, 1, &write, 0, nullptr);
        }

        VkShaderModuleCreateInfo moduleInfo = {};
        moduleInfo.sType = VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO;
        // The size is in bytes, as Vulkan expects, although the code is an array of 32-bit words;
        // sizeof of the array gives just that.
        moduleInfo.codeSize = sizeof(kPerDrawVertexSpirv);
        moduleInfo.pCode = kPerDrawVertexSpirv;
        vkCreateShaderModule(device, &moduleInfo, nullptr, &vertex);
        VkPipelineShaderStageCreateInfo stage = {};
        stage.sType = VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO;
        stage.stage = VK_SHADER_STAGE_VERTEX_BIT;
        stage.module = vertex;
        stage.pName = "main";
        // No bindings or attributes are described, which is why RecordDraws can draw without
        // binding a vertex buffer.
        VkPipelineVertexInputStateCreateInfo vertexInput = {};
        vertexInput.sType = VK_STRUCTURE_TYPE_PIPELINE_VERTEX_INPUT_STATE_CREATE_INFO;
        VkPipelineInputAssemblyStateCreateInfo assembly = {};
        assembly.sType = VK_STRUCTURE_TYPE_PIPELINE_INPUT_ASSEMBLY_STATE_CREATE_INFO;
        assembly.topology = VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST;
        // Viewport and scissor are baked into the pipelines and no dynamic state is declared. The
        // loop therefore needs no vkCmdSetViewport or vkCmdSetScissor, which would add to the
        // calls counted per draw.
        const VkViewport viewport = {0, 0, float(kTargetSize), float(kTargetSize), 0, 1};
        const VkRect2D scissor = {{0, 0}, {kTargetSize, kTargetSize}};
        VkPipelineViewportStateCreateInfo viewportState = {};
        viewportState.sType = VK_STRUCTURE_TYPE_PIPELINE_VIEWPORT_STATE_CREATE_INFO;
        viewportState.viewportCount = 1;
        viewportState.pViewports = &viewport;
        viewportState.scissorCount = 1;
        viewportState.pScissors = &scissor;
        VkPipelineRasterizationStateCreateInfo raster = {};
        raster.sType = VK_STRUCTURE_TYPE_PIPELINE_RASTERIZATION_STATE_CREATE_INFO;
        raster.polygonMode = VK_POLYGON_MODE_FILL;
        raster.lineWidth = 1.0f;
        VkPipelineMultisampleStateCreateInfo multisample = {};
        multisample.sType = VK_STRUCTURE_TYPE_PIPELINE_MULTISAMPLE_STATE_CREATE_INFO;
        multisample.rasterizationSamples = VK_SAMPLE_COUNT_1_BIT;
        // Left at zero, so blending is off and the colour write mask is empty: the draws leave the
        // cleared pixels as they are. The subpass has one colour attachment, so the blend state
        // still has to describe one.
        VkPipelineColorBlendAttachmentState blendAttachment = {};
        VkPipelineColorBlendStateCreateInfo blend = {};
        blend.sType = VK_STRUCTURE_TYPE_PIPELINE_COLOR_BLEND_STATE_CREATE_INFO;
        blend.attachmentCount = 1;
        blend.pAttachments = &blendAttachment;
        VkGraphicsPipelineCreateInfo pipelineInfo = {};
        pipelineInfo.sType = VK_STRUCTURE_TYPE_GRAPHICS_PIPELINE_CREATE_INFO;
        // Only the vertex stage is given. Without a fragment shader the submitted draws cost
        // little to rasterise, and the recorded commands are the same.
        pipelineInfo.stageCount = 1;
        pipelineInfo.pStages = &stage;
        pipelineInfo.pVertexInputState = &vertexInput;
        pipelineInfo.pInputAssemblyState = &assembly;
        pipelineInfo.pViewportState = &viewportState;
        pipelineInfo.pRasterizationState = &raster;
        pipelineInfo.pMultisampleState = &multisample;
        pipelineInfo.pColorBlendState = &blend;
        pipelineInfo.layout = layout;
        pipelineInfo.renderPass = renderPass;
        // Created one at a time without a pipeline cache. The time this takes falls in the
        // constructor, outside the benchmark loops.
        for (VkPipeline& pipeline : pipelines)
            vkCreateGraphicsPipelines(device, VK_NULL_HANDLE, 1, &pipelineInfo, nullptr, &pipeline);

        VkCommandPoolCreateInfo commandPoolInfo = {};
        commandPoolInfo.sType = VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO;
        // Lets vkBeginCommandBuffer reset the one command buffer implicitly. Without this flag
        // BeginPass could not record a second frame into it unless the whole pool was reset first.
        commandPoolInfo.flags = VK_COMMAND_POOL_CREATE_RESET_COMMAND_BUFFER_BIT;
        // The pool has to belong to the family of the queue that EndPassAndSubmit submits to.
        commandPoolInfo.queueFamilyIndex = context.queueFamilyIndex;
        vkCreateCommandPool(device, &commandPoolInfo, nullptr, &commandPool);
        VkCommandBufferAllocateInfo commandInfo = {};
        commandInfo.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO;
        commandInfo.commandPool = commandPool;
        commandInfo.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
        commandInfo.commandBufferCount = 1;
        vkAllocateCommandBuffers(device, &commandInfo, &commands);
        VkFenceCreateInfo fenceInfo = {};
        fenceInfo.sType = VK_STRUCTURE_TYPE_FENCE_CREATE_INFO;
        vkCreateFence(device, &fenceInfo, nullptr, &fence);
        // Tests handles and not result codes: the members start as null handles, and a creation
        // that fails leaves no usable handle behind.
        ready = pipelines[kPrograms - 1] != VK_NULL_HANDLE && sets[1] != VK_NULL_HANDLE && fence != VK_NULL_HANDLE;
    }

    // Also runs for an object that never became ready, since the vkDestroy and vkFree calls accept
    // null handles and do nothing with them.
    ~PerDrawBench()
    {
        // Nothing may be destroyed while a submitted frame still uses it, so the device is drained
        // first.
        vkDeviceWaitIdle(device);
        vkDestroyFence(device, fence, nullptr);
        // Frees the command buffer along with its pool, so it has no call of its own.
        vkDestroyCommandPool(device, commandPool, nullptr);
        for (VkPipeline pipeline : pipelines)
            vkDestroyPipeline(device, pipeline, nullptr);
        vkDestroyShaderModule(device, vertex, nullptr);
        vkDestroyDescriptorPool(device, pool, nullptr);
        vkDestroyBuffer(device, uniforms, nullptr);
        vkFreeMemory(device, uniformMemory, nullptr);
        vkDestroyPipelineLayout(device, layout, nullptr);
        vkDestroyDescriptorSetLayout(device, setLayout, nullptr);
        // Users go before what they use: framebuffer, then render pass and view, then the image,
        // and the image's memory last.
        vkDestroyFramebuffer(device, framebuffer, nullptr);
        vkDestroyRenderPass(device, renderPass, nullptr);
        vkDestroyImageView(device, view, nullptr);
        vkDestroyImage(device, image, nullptr);
        vkFreeMemory(device, memory, nullptr);
    }

    // The frame's draws, as a hand-written renderer records them.
    void RecordDraws(DrawVariant variant)
    {
        // Binds what kSameState needs for all its draws. The other variants bind again from draw 0
        // on, so their count per draw does not depend on this pair: a frame makes 2 + 10,000, 2 +
        // 20,000 or 2 + 30,000 calls.
        vkCmdBindPipeline(commands, VK_PIPELINE_BIND_POINT_GRAPHICS, pipelines[0]);
        vkCmdBindDescriptorSets(commands, VK_PIPELINE_BIND_POINT_GRAPHICS, layout, 0, 1, &sets[0], 0, nullptr);
        for (int draw = 0; draw < kDrawsPerFrame; ++draw)
        {
            // The pipeline goes round in a ring: draw 15 uses pipeline 15, draw 16 pipeline 0
            // again, draw 17 pipeline 1. Consecutive draws thus never share a pipeline object.
            if (variant == kNewProgram)
                vkCmdBindPipeline(commands, VK_PIPELINE_BIND_POINT_GRAPHICS, pipelines[draw % kPrograms]);
            // The low bit of the draw number alternates the sets: even draws bind set 0 and odd
            // draws set 1, so each bind after draw 0 is a real change.
            if (variant != kSameState)
                vkCmdBindDescriptorSets(commands, VK_PIPELINE_BIND_POINT_GRAPHICS, layout, 0, 1, &sets[draw & 1], 0, nullptr);
            vkCmdDraw(commands, 3, 1, 0, 0);
        }
    }

    // Opens the command buffer and the render pass for one frame. The previous frame must have
    // finished, as a command buffer that is still pending may not be begun again; WaitForFrame
    // sees to that.
    void BeginPass()
    {
        VkCommandBufferBeginInfo begin = {};
        begin.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO;
        // Each recording is submitted once and then recorded anew, which is what this flag
        // promises the driver.
        begin.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
        vkBeginCommandBuffer(commands, &begin);
        VkClearValue clear = {};
        VkRenderPassBeginInfo pass = {};
        pass.sType = VK_STRUCTURE_TYPE_RENDER_PASS_BEGIN_INFO;
        pass.renderPass = renderPass;
        pass.framebuffer = framebuffer;
        pass.renderArea = {{0, 0}, {kTargetSize, kTargetSize}};
        pass.clearValueCount = 1;
        pass.pClearValues = &clear;
        vkCmdBeginRenderPass(commands, &pass, VK_SUBPASS_CONTENTS_INLINE);
    }

    // Closes what BeginPass opened, in reverse order, and hands the frame to the queue. The fence
    // must be unsignalled here, so each call has to be followed by WaitForFrame before the next
    // one.
    void EndPassAndSubmit()
    {
        vkCmdEndRenderPass(commands);
        vkEndCommandBuffer(commands);
        VkSubmitInfo submit = {};
        submit.sType = VK_STRUCTURE_TYPE_SUBMIT_INFO;
        submit.commandBufferCount = 1;
        submit.pCommandBuffers = &commands;
        vkQueueSubmit(queue, 1, &submit, fence);
    }

    // Blocks without a practical time limit until the submitted frame is done, then resets the
    // fence. The order matters: a fence may not be reset while a submission that uses it is
    // pending. Call it only after EndPassAndSubmit, otherwise nothing would signal the fence.
    void WaitForFrame()
    {
        vkWaitForFences(device, 1, &fence, VK_TRUE, UINT64_MAX);
        vkResetFences(device, 1, &fence);
    }
};

// Turns the totals of a finished run into figures per draw. It is called after the benchmark loop,
// when the iteration count is final.
void ReportPerDraw(benchmark::State& state, const ScopedVulkanCallCounter& calls)
{
    // For example, 100 iterations make 1,000,000 draws; if they took 0.05 s, the inverted rate is
    // 0.05 / 1,000,000 = 50 ns per draw.
    const double draws = double(state.iterations()) * kDrawsPerFrame;
    // Seconds per draw, printed with its prefix ("12.3n" is 12.3 ns).
    state.counters["s/draw"] = benchmark::Counter(draws, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    // The test avoids a division by zero when no iteration ran.
    state.counters["calls/draw"] = draws > 0 ? double(calls.TotalCalls()) / draws : 0.0;
    state.SetItemsProcessed(int64_t(draws));
}

// (a), (b), (c) with the recording commands doing nothing: the loop's own cost per draw.
void BM_PerDrawRawLoopNoOps(benchmark::State& state)
{
    // A null result ends the benchmark at once, before any Vulkan call is made through the object.
    PerDrawBench* bench = GetBenchmarkObjects<PerDrawBench>(state);
    if (bench == nullptr)
        return;
    if (!bench->ready)
    {
        state.SkipWithError("the per-draw objects could not be made");
        return;
    }
    const DrawVariant variant = DrawVariant(state.range(0));
    // Has to be in force before the loop: RecordDraws is called here without vkBeginCommandBuffer
    // or a render pass, which real recording commands would not allow. Being declared first, it
    // also outlives the counter, since locals are destroyed in reverse order.
    ScopedVulkanCommandNoOps noOps;
    ScopedVulkanCallCounter calls;
    for (auto _ : state)
        bench->RecordDraws(variant);
    ReportPerDraw(state, calls);
}

// The same draws recorded on lavapipe into a render pass and submitted: the hand-written loop a
// device is measured against. The previous frame is waited for outside the timing, so what is
// timed is the CPU's recording and submission.
void BM_PerDrawRawLoopLavapipe(benchmark::State& state)
{
    PerDrawBench* bench = GetBenchmarkObjects<PerDrawBench>(state);
    if (bench == nullptr)
        return;
    if (!bench->ready)
    {
        state.SkipWithError("the per-draw objects could not be made");
        return;
    }
    const DrawVariant variant = DrawVariant(state.range(0));
    // Made after the ready check and directly before the loop; std::in_place constructs the
    // counter inside the optional at once.
    std::optional<ScopedVulkanCallCounter> calls(std::in_place);
    for (auto _ : state)
    {
        bench->BeginPass();
        bench->RecordDraws(variant);
        bench->EndPassAndSubmit();
        // The wait belongs inside the loop, because the next BeginPass reuses the command buffer,
        // but its length is the rasteriser's time and must not enter the result.
        state.PauseTiming();
        bench->WaitForFrame();
        state.ResumeTiming();
    }
    // The waits are the benchmark's own, not the loop's calls.
    const double draws = double(state.iterations()) * kDrawsPerFrame;
    // Seconds per draw, printed with its prefix ("12.3n" is 12.3 ns).
    state.counters["s/draw"] = benchmark::Counter(draws, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    // Beside the recorded draws a frame makes five calls: begin and end of the command buffer,
    // begin and end of the pass, and the submission. In the kSameState variant that is 10,002 + 5
    // = 10,007 calls, or 1.0007 per draw. The two fence calls of WaitForFrame are subtracted by
    // name, so a call added there needs subtracting here too.
    state.counters["calls/draw"] =
        draws > 0 ? double(calls->TotalCalls() - calls->Calls("vkWaitForFences") - calls->Calls("vkResetFences")) / draws : 0.0;
    state.SetItemsProcessed(int64_t(draws));
}
} // namespace

// The time column is for a whole iteration of 10,000 draws: 500 us there corresponds to 50 ns per
// draw in the counter.
BENCHMARK(BM_PerDrawRawLoopNoOps)->ArgName("variant")->Arg(kSameState)->Arg(kNewTexture)->Arg(kNewProgram)->Unit(benchmark::kMicrosecond);
// Registered with the same arguments as the no-op benchmark, so the two can be compared variant by
// variant; the difference is the cost of real recording plus beginning, ending and submitting the
// frame.
BENCHMARK(BM_PerDrawRawLoopLavapipe)->ArgName("variant")->Arg(kSameState)->Arg(kNewTexture)->Arg(kNewProgram)->Unit(benchmark::kMicrosecond);
