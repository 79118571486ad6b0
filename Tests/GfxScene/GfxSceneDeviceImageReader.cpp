/*
 * Reads the pixels of a Vulkan device's textures back to the CPU, either as raw bytes copied from
 * one level and layer or as floats that a fragment shader sampled through the texture's own view
 * and sampler. The constructor takes over the device's thread, loads a private table of Vulkan
 * functions and records any failure in startError, which Copy and Sample check before they touch
 * that table. Both record into the one command buffer in State, submit it and wait, so no two
 * reads overlap on the GPU. The free functions build on Shape and Read to turn the bytes into RGBA
 * order or floats. The destructor releases the objects and gives the thread back.
 */
#include "Tests/GfxScene/GfxSceneDeviceImageReader.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstring>

#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/vulkan/Context/VKContext.h"
#include "Runtime/GfxDevice/vulkan/Images/VKImage.h"
#include "Runtime/GfxDevice/vulkan/Images/VKSamplerCache.h"
#include "Runtime/GfxDevice/vulkan/Images/VKTexture.h"
#include "Runtime/GfxDevice/vulkan/Images/VKTextureTable.h"
#include "Runtime/Math/HalfFloat.h"
#include "Tests/GfxScene/GfxSceneVulkanColorPass.h"
#include "Tests/GfxScene/GfxSceneVulkanReadBarrier.h"
#include "Tests/GfxScene/GfxSceneVulkanTrianglePipeline.h"

namespace
{
// The reader's own entry points, fetched through the device's handles from the library it opened.
#define QUELT_READER_VK_INSTANCE_FUNCTIONS(X)                                                                          \
    X(vkGetDeviceProcAddr)                                                                                             \
    X(vkGetPhysicalDeviceMemoryProperties)
// A line in this list does two jobs: it declares a member of ReaderFunctions and makes the
// constructor fetch it. The name is pasted into the PFN_ type and also turned into the lookup
// string, so it must be the exact Vulkan name. A listed function the device lacks stops the reader
// from starting, even if a given read would never call it.
#define QUELT_READER_VK_DEVICE_FUNCTIONS(X)                                                                            \
    X(vkCreateBuffer)                                                                                                  \
    X(vkDestroyBuffer)                                                                                                 \
    X(vkGetBufferMemoryRequirements)                                                                                   \
    X(vkBindBufferMemory)                                                                                              \
    X(vkAllocateMemory)                                                                                                \
    X(vkFreeMemory)                                                                                                    \
    X(vkMapMemory)                                                                                                     \
    X(vkUnmapMemory)                                                                                                   \
    X(vkCreateCommandPool)                                                                                             \
    X(vkDestroyCommandPool)                                                                                            \
    X(vkAllocateCommandBuffers)                                                                                        \
    X(vkResetCommandPool)                                                                                              \
    X(vkBeginCommandBuffer)                                                                                            \
    X(vkEndCommandBuffer)                                                                                              \
    X(vkCmdPipelineBarrier)                                                                                            \
    X(vkCmdCopyImageToBuffer)                                                                                          \
    X(vkQueueSubmit)                                                                                                   \
    X(vkQueueWaitIdle)                                                                                                 \
    X(vkDeviceWaitIdle)                                                                                                \
    X(vkCreateImage)                                                                                                   \
    X(vkDestroyImage)                                                                                                  \
    X(vkGetImageMemoryRequirements)                                                                                    \
    X(vkBindImageMemory)                                                                                               \
    X(vkCreateImageView)                                                                                               \
    X(vkDestroyImageView)                                                                                              \
    X(vkCreateRenderPass)                                                                                              \
    X(vkDestroyRenderPass)                                                                                             \
    X(vkCreateFramebuffer)                                                                                             \
    X(vkDestroyFramebuffer)                                                                                            \
    X(vkCreateShaderModule)                                                                                            \
    X(vkDestroyShaderModule)                                                                                           \
    X(vkCreateDescriptorSetLayout)                                                                                     \
    X(vkDestroyDescriptorSetLayout)                                                                                    \
    X(vkCreatePipelineLayout)                                                                                          \
    X(vkDestroyPipelineLayout)                                                                                         \
    X(vkCreateGraphicsPipelines)                                                                                       \
    X(vkDestroyPipeline)                                                                                               \
    X(vkCreateDescriptorPool)                                                                                          \
    X(vkDestroyDescriptorPool)                                                                                         \
    X(vkAllocateDescriptorSets)                                                                                        \
    X(vkUpdateDescriptorSets)                                                                                          \
    X(vkCmdBeginRenderPass)                                                                                            \
    X(vkCmdEndRenderPass)                                                                                              \
    X(vkCmdBindPipeline)                                                                                               \
    X(vkCmdBindDescriptorSets)                                                                                         \
    X(vkCmdPushConstants)                                                                                              \
    X(vkCmdSetViewport)                                                                                                \
    X(vkCmdSetScissor)                                                                                                 \
    X(vkCmdDraw)

// Members carry the names of the Vulkan functions themselves, so calls read as
// vk.vkCreateBuffer(...). They stay null until the constructor fetches them, and State::device is
// set after the last one is known to be there.
struct ReaderFunctions
{
    // Kept out of the lists because it comes from dlsym on the opened library, while the others
    // are looked up through it or through vkGetDeviceProcAddr.
    PFN_vkGetInstanceProcAddr vkGetInstanceProcAddr = nullptr;
#define QUELT_READER_MEMBER(name) PFN_##name name = nullptr;
    QUELT_READER_VK_INSTANCE_FUNCTIONS(QUELT_READER_MEMBER)
    QUELT_READER_VK_DEVICE_FUNCTIONS(QUELT_READER_MEMBER)
#undef QUELT_READER_MEMBER
};

// Texel (or block) geometry of the formats the scenes' images take.
struct ReaderFormat
{
    // Width and height of a block in texels: 1 for plain formats, 4 for the BC formats, 0 for a
    // format the table does not know.
    int32_t blockSide;
    // Bytes of one whole block, which for a blockSide of 1 is the bytes of one texel.
    int32_t blockBytes;
};

// Sizes for the formats the reader can copy. A new format needs an entry here before Read accepts
// it, and a separate case in ReadDeviceImageRGBAFloat if it is to become floats.
ReaderFormat ReaderFormatOf(int32_t format)
{
    switch (VkFormat(format))
    {
        case VK_FORMAT_R8_UNORM: return {1, 1};
        case VK_FORMAT_R8G8B8_UNORM:
        case VK_FORMAT_R8G8B8_SRGB:
        case VK_FORMAT_B8G8R8_UNORM:
        case VK_FORMAT_B8G8R8_SRGB: return {1, 3};
        case VK_FORMAT_R8G8B8A8_UNORM:
        case VK_FORMAT_R8G8B8A8_SRGB:
        case VK_FORMAT_B8G8R8A8_UNORM:
        case VK_FORMAT_B8G8R8A8_SRGB: return {1, 4};
        case VK_FORMAT_R16G16_SFLOAT:
        case VK_FORMAT_A2B10G10R10_UNORM_PACK32:
        case VK_FORMAT_A2R10G10B10_UNORM_PACK32: return {1, 4};
        case VK_FORMAT_R16G16B16A16_SFLOAT: return {1, 8};
        case VK_FORMAT_R32G32B32A32_SFLOAT: return {1, 16};
        case VK_FORMAT_D16_UNORM: return {1, 2};
        case VK_FORMAT_D32_SFLOAT: return {1, 4};
        // BC1 stores 4x4 texels in 8 bytes; BC2 and BC3 below store the same 16 texels in 16
        // bytes.
        case VK_FORMAT_BC1_RGB_UNORM_BLOCK:
        case VK_FORMAT_BC1_RGB_SRGB_BLOCK:
        case VK_FORMAT_BC1_RGBA_UNORM_BLOCK:
        case VK_FORMAT_BC1_RGBA_SRGB_BLOCK: return {4, 8};
        case VK_FORMAT_BC2_UNORM_BLOCK:
        case VK_FORMAT_BC2_SRGB_BLOCK:
        case VK_FORMAT_BC3_UNORM_BLOCK:
        case VK_FORMAT_BC3_SRGB_BLOCK: return {4, 16};
        // The zero side marks an unknown format. DeviceImageLevelBytes tests it before dividing by
        // it and returns 0, which Copy reports as an unknown format.
        default: return {0, 0};
    }
}

// Null both when the id has no texture and when the texture has no image, so callers need one
// test. The pointer is the device's own record, not a copy: its layout and access fields are what
// the device tracks at the time of the call.
const VKImage* FindDeviceImage(uint32_t textureID)
{
    const TextureVK* texture = FindTexture<TextureVK>(textureID);
    return texture != nullptr ? texture->PeekImage() : nullptr;
}

// The sampling shaders' push constant block.
struct SamplingParameters
{
    // Pushed as one 16-byte block at offset 0 of the fragment stage, so the order and types of
    // these four fields must match the block the shaders declare.
    int32_t layer;
    int32_t level;
    float side;
    float depth;
};

// A float target keeps sampled values unrounded and unclamped, which also lets Sample clear it to
// -1, a value a UNORM format could not hold.
constexpr VkFormat kSamplingTargetFormat = VK_FORMAT_R32G32B32A32_SFLOAT;
// Four channels of four bytes. It sizes the read-back buffer, and Sample counts four floats a
// texel, so it has to change together with the format above.
constexpr size_t kSamplingTexelBytes = 16;

// One cached pipeline. The code pointers serve as its key and are not owned here.
struct SamplingPipeline
{
    const uint32_t* vertexCode;
    const uint32_t* fragmentCode;
    VkPipeline pipeline;
};
} // namespace

// Everything the reader owns on the Vulkan side, plus the device and queue handles it borrows from
// the context and must not destroy.
struct DeviceImageReader::State
{
    // Stays open as long as the reader does, since the function pointers in vk lead into it.
    void* library = nullptr;
    ReaderFunctions vk;
    // Set once the whole function table has been fetched, so a non-null device also tells the
    // destructor that the vk members can be called.
    VkDevice device = VK_NULL_HANDLE;
    VkQueue queue = VK_NULL_HANDLE;
    // Copied once by the constructor; Allocate searches it for each allocation.
    VkPhysicalDeviceMemoryProperties memory = {};
    VkCommandPool pool = VK_NULL_HANDLE;
    // The single command buffer that Copy and Sample record in turn. It belongs to pool and goes
    // away with it.
    VkCommandBuffer commands = VK_NULL_HANDLE;
    /// Why the reader cannot read at all (empty when it can).
    std::string startError;

    // Sampling, made on first use: the target (grown to the largest side asked for) with its
    // read-back buffer, and the pipelines by their stages' code.
    VkRenderPass renderPass = VK_NULL_HANDLE;
    // Declares one combined image and sampler at binding 0, seen by the fragment stage.
    VkDescriptorSetLayout setLayout = VK_NULL_HANDLE;
    VkPipelineLayout pipelineLayout = VK_NULL_HANDLE;
    VkDescriptorPool descriptorPool = VK_NULL_HANDLE;
    // Made last in StartSampling, so a non-null set means the objects it needs exist as well.
    VkDescriptorSet set = VK_NULL_HANDLE;
    std::vector<SamplingPipeline> pipelines;
    // Side of the square target in texels, 0 when there is none. It can be larger than the side of
    // the current Sample call.
    int32_t targetSide = 0;
    VkImage target = VK_NULL_HANDLE;
    VkDeviceMemory targetMemory = VK_NULL_HANDLE;
    VkImageView targetView = VK_NULL_HANDLE;
    VkFramebuffer framebuffer = VK_NULL_HANDLE;
    // Host-visible buffer that the target is copied into; it is sized for targetSide and replaced
    // along with the target.
    VkBuffer samples = VK_NULL_HANDLE;
    VkDeviceMemory samplesMemory = VK_NULL_HANDLE;

    /// Memory of a type the requirements admit with the wanted properties; false when none.
    bool Allocate(const VkMemoryRequirements& needs, VkMemoryPropertyFlags wanted, VkDeviceMemory& allocated) const;
    // Makes the objects that do not depend on the target's size or on the shaders. It has to
    // succeed before MakeTarget and PipelineFor, which use its render pass and pipeline layout.
    bool StartSampling(std::string& error);
    // Makes sure the target is at least side texels wide and high, replacing a smaller one.
    bool MakeTarget(int32_t side, std::string& error);
    void DestroyTarget();
    // Returns the pipeline for the two shader stages, building it on first use. The result belongs
    // to State, and a null handle means failure with error filled in.
    VkPipeline PipelineFor(const DeviceImageSampling& sampling, std::string& error);
    /// Submits the recorded command buffer and waits for the queue.
    bool SubmitAndWait() const;
};

// Takes the first memory type that is both admitted by the requirements and has the wanted
// properties. With needs.memoryTypeBits of 0b0110, types 1 and 2 are candidates, and type 1 wins
// if its flags fit. Passing 0 for wanted accepts the first admitted type. The caller owns the
// memory and binds it.
bool DeviceImageReader::State::Allocate(const VkMemoryRequirements& needs, VkMemoryPropertyFlags wanted,
    VkDeviceMemory& allocated) const
{
    // The count itself is one past the last valid index and stands for "not found"; the loop runs
    // on while type still holds it.
    uint32_t type = memory.memoryTypeCount;
    for (uint32_t index = 0; index < memory.memoryTypeCount && type == memory.memoryTypeCount; ++index)
        if ((needs.memoryTypeBits & (1u << index)) != 0 && (memory.memoryTypes[index].propertyFlags & wanted) == wanted)
            type = index;
    VkMemoryAllocateInfo allocate = {};
    allocate.sType = VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO;
    allocate.allocationSize = needs.size;
    allocate.memoryTypeIndex = type;
    // The test for a found type comes first, so the out-of-range index left by a failed search
    // never reaches vkAllocateMemory.
    return type != memory.memoryTypeCount && vk.vkAllocateMemory(device, &allocate, nullptr, &allocated) == VK_SUCCESS;
}

// Waiting for the queue to go idle takes the place of a fence. Callers rely on it: once this
// returns true they map the copied bytes, destroy buffers the commands used and later reset the
// command pool. A failed submission skips the wait and returns false.
bool DeviceImageReader::State::SubmitAndWait() const
{
    VkSubmitInfo submit = {};
    submit.sType = VK_STRUCTURE_TYPE_SUBMIT_INFO;
    submit.commandBufferCount = 1;
    submit.pCommandBuffers = &commands;
    return vk.vkQueueSubmit(queue, 1, &submit, VK_NULL_HANDLE) == VK_SUCCESS && vk.vkQueueWaitIdle(queue) == VK_SUCCESS;
}

bool DeviceImageReader::State::StartSampling(std::string& error)
{
    // Later calls stop here, so the objects are built once and shared by all Sample calls.
    if (set != VK_NULL_HANDLE)
        return true;
    const SceneVulkanColorPass pass(kSamplingTargetFormat, 1);

    VkDescriptorSetLayoutBinding binding = {};
    binding.binding = 0;
    binding.descriptorType = VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER;
    binding.descriptorCount = 1;
    binding.stageFlags = VK_SHADER_STAGE_FRAGMENT_BIT;
    VkDescriptorSetLayoutCreateInfo setInfo = {};
    setInfo.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO;
    setInfo.bindingCount = 1;
    setInfo.pBindings = &binding;
    // The range covers SamplingParameters exactly and names the fragment stage alone; the
    // vkCmdPushConstants call in Sample must use the same stage flags.
    const VkPushConstantRange range = {VK_SHADER_STAGE_FRAGMENT_BIT, 0, sizeof(SamplingParameters)};
    VkPipelineLayoutCreateInfo layoutInfo = {};
    layoutInfo.sType = VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO;
    layoutInfo.setLayoutCount = 1;
    // Points at the member, which is still null on this line. The handle is read when
    // vkCreatePipelineLayout runs, and the chain of || below creates the set layout before that,
    // so the order of those calls matters.
    layoutInfo.pSetLayouts = &setLayout;
    layoutInfo.pushConstantRangeCount = 1;
    layoutInfo.pPushConstantRanges = &range;
    // Room for exactly one set, which Sample rewrites for each texture instead of allocating
    // another.
    const VkDescriptorPoolSize poolSize = {VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 1};
    VkDescriptorPoolCreateInfo poolInfo = {};
    poolInfo.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO;
    poolInfo.maxSets = 1;
    poolInfo.poolSizeCount = 1;
    poolInfo.pPoolSizes = &poolSize;
    if (vk.vkCreateRenderPass(device, &pass.Info(), nullptr, &renderPass) != VK_SUCCESS ||
        vk.vkCreateDescriptorSetLayout(device, &setInfo, nullptr, &setLayout) != VK_SUCCESS ||
        vk.vkCreatePipelineLayout(device, &layoutInfo, nullptr, &pipelineLayout) != VK_SUCCESS ||
        vk.vkCreateDescriptorPool(device, &poolInfo, nullptr, &descriptorPool) != VK_SUCCESS)
    {
        error = "the reader's render pass, set layout, pipeline layout or descriptor pool could not be made";
        return false;
    }
    VkDescriptorSetAllocateInfo allocate = {};
    allocate.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO;
    allocate.descriptorPool = descriptorPool;
    allocate.descriptorSetCount = 1;
    allocate.pSetLayouts = &setLayout;
    if (vk.vkAllocateDescriptorSets(device, &allocate, &set) != VK_SUCCESS)
    {
        // Keeps the "already started" test at the top false after a failed allocation.
        set = VK_NULL_HANDLE;
        error = "the reader's descriptor set could not be made";
        return false;
    }
    return true;
}

// Works on a target that is complete, half made or absent, because Vulkan's destroy and free calls
// ignore null handles. No GPU work may still use the objects, which holds as each submission is
// waited for.
void DeviceImageReader::State::DestroyTarget()
{
    // Users go before what they use: the framebuffer refers to the view, the view to the image,
    // and the image is bound to the memory.
    vk.vkDestroyFramebuffer(device, framebuffer, nullptr);
    vk.vkDestroyImageView(device, targetView, nullptr);
    vk.vkDestroyImage(device, target, nullptr);
    vk.vkFreeMemory(device, targetMemory, nullptr);
    vk.vkDestroyBuffer(device, samples, nullptr);
    vk.vkFreeMemory(device, samplesMemory, nullptr);
    // Cleared handles let this run again, as it does when MakeTarget fails and the destructor
    // follows, without destroying anything twice.
    framebuffer = VK_NULL_HANDLE;
    targetView = VK_NULL_HANDLE;
    target = VK_NULL_HANDLE;
    targetMemory = VK_NULL_HANDLE;
    samples = VK_NULL_HANDLE;
    samplesMemory = VK_NULL_HANDLE;
    // A side of 0 makes the next MakeTarget call with a positive side build a new target.
    targetSide = 0;
}

// Builds image, view, framebuffer and read-back buffer in that order, each step running only if
// the ones before it succeeded. The render pass must exist already, and side must be positive,
// which Sample checks.
bool DeviceImageReader::State::MakeTarget(int32_t side, std::string& error)
{
    // The target grows but does not shrink: after a side of 64, a request for 32 reuses it, while
    // 128 destroys it and builds a larger one.
    if (side <= targetSide)
        return true;
    DestroyTarget();
    VkImageCreateInfo imageInfo = {};
    imageInfo.sType = VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO;
    imageInfo.imageType = VK_IMAGE_TYPE_2D;
    imageInfo.format = kSamplingTargetFormat;
    imageInfo.extent = {uint32_t(side), uint32_t(side), 1};
    imageInfo.mipLevels = 1;
    imageInfo.arrayLayers = 1;
    imageInfo.samples = VK_SAMPLE_COUNT_1_BIT;
    imageInfo.tiling = VK_IMAGE_TILING_OPTIMAL;
    // The draw writes the image as a colour attachment and the copy to the buffer then reads it,
    // so both usages are declared.
    imageInfo.usage = VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | VK_IMAGE_USAGE_TRANSFER_SRC_BIT;
    imageInfo.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
    imageInfo.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
    bool made = vk.vkCreateImage(device, &imageInfo, nullptr, &target) == VK_SUCCESS;
    if (made)
    {
        VkMemoryRequirements needs = {};
        vk.vkGetImageMemoryRequirements(device, target, &needs);
        // No property is asked of this memory, since the CPU reads the buffer and not the image.
        made = Allocate(needs, 0, targetMemory) && vk.vkBindImageMemory(device, target, targetMemory, 0) == VK_SUCCESS;
    }
    if (made)
    {
        VkImageViewCreateInfo viewInfo = {};
        viewInfo.sType = VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO;
        viewInfo.image = target;
        viewInfo.viewType = VK_IMAGE_VIEW_TYPE_2D;
        viewInfo.format = kSamplingTargetFormat;
        viewInfo.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
        made = vk.vkCreateImageView(device, &viewInfo, nullptr, &targetView) == VK_SUCCESS;
    }
    if (made)
    {
        VkFramebufferCreateInfo framebufferInfo = {};
        framebufferInfo.sType = VK_STRUCTURE_TYPE_FRAMEBUFFER_CREATE_INFO;
        framebufferInfo.renderPass = renderPass;
        framebufferInfo.attachmentCount = 1;
        framebufferInfo.pAttachments = &targetView;
        framebufferInfo.width = uint32_t(side);
        framebufferInfo.height = uint32_t(side);
        framebufferInfo.layers = 1;
        made = vk.vkCreateFramebuffer(device, &framebufferInfo, nullptr, &framebuffer) == VK_SUCCESS;
    }
    if (made)
    {
        VkBufferCreateInfo bufferInfo = {};
        bufferInfo.sType = VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO;
        // The sides are widened before they are multiplied: a side of 16384 needs 4294967296
        // bytes, one more than 32 bits can hold. A side of 64 needs 65536.
        bufferInfo.size = size_t(side) * size_t(side) * kSamplingTexelBytes;
        bufferInfo.usage = VK_BUFFER_USAGE_TRANSFER_DST_BIT;
        bufferInfo.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
        made = vk.vkCreateBuffer(device, &bufferInfo, nullptr, &samples) == VK_SUCCESS;
    }
    if (made)
    {
        VkMemoryRequirements needs = {};
        vk.vkGetBufferMemoryRequirements(device, samples, &needs);
        // Host-visible memory can be mapped, and host-coherent memory spares Sample a call to
        // invalidate the mapped range before reading it.
        made = Allocate(needs, VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT, samplesMemory) &&
               vk.vkBindBufferMemory(device, samples, samplesMemory, 0) == VK_SUCCESS;
    }
    if (!made)
    {
        // Drops whatever was made before the failing step, which leaves targetSide at 0 and no
        // half-built target for a later call to use.
        DestroyTarget();
        error = "the reader's sampling target could not be made";
        return false;
    }
    // Recorded last, so the early return above is taken only for a target that is complete.
    targetSide = side;
    return true;
}

// Looks the pipeline up by the addresses of the two shader arrays, not by their contents or sizes.
// Callers must therefore keep an array at its address with unchanged code while the reader lives.
// A pipeline depends on the render pass and layout but not on the target, so it stays valid when
// MakeTarget replaces the framebuffer.
VkPipeline DeviceImageReader::State::PipelineFor(const DeviceImageSampling& sampling, std::string& error)
{
    for (const SamplingPipeline& made : pipelines)
        if (made.vertexCode == sampling.vertexCode && made.fragmentCode == sampling.fragmentCode)
            return made.pipeline;
    VkShaderModule modules[2] = {VK_NULL_HANDLE, VK_NULL_HANDLE};
    const uint32_t* codes[2] = {sampling.vertexCode, sampling.fragmentCode};
    const size_t sizes[2] = {sampling.vertexBytes, sampling.fragmentBytes};
    bool made = true;
    // Stops at the first stage that fails, which leaves the remaining module null. Missing or
    // empty code counts as a failure and is not passed to the driver.
    for (int32_t stage = 0; stage < 2 && made; ++stage)
    {
        VkShaderModuleCreateInfo moduleInfo = {};
        moduleInfo.sType = VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO;
        moduleInfo.codeSize = sizes[stage];
        moduleInfo.pCode = codes[stage];
        made = codes[stage] != nullptr && sizes[stage] != 0 &&
               vk.vkCreateShaderModule(device, &moduleInfo, nullptr, &modules[stage]) == VK_SUCCESS;
    }
    VkPipeline pipeline = VK_NULL_HANDLE;
    if (made)
    {
        SceneVulkanTrianglePipeline states(1, nullptr, nullptr);
        const VkGraphicsPipelineCreateInfo pipelineInfo = states.Info(modules[0], modules[1], pipelineLayout, renderPass);
        made = vk.vkCreateGraphicsPipelines(device, VK_NULL_HANDLE, 1, &pipelineInfo, nullptr, &pipeline) == VK_SUCCESS;
    }
    // Modules are needed only while a pipeline is being created, so they go on success and failure
    // alike; a null one is ignored.
    for (VkShaderModule module : modules)
        vk.vkDestroyShaderModule(device, module, nullptr);
    if (!made)
    {
        error = "the reader's sampling pipeline could not be made";
        return VK_NULL_HANDLE;
    }
    // Only a finished pipeline is stored, so a failed one is tried again on the next call.
    pipelines.push_back({sampling.vertexCode, sampling.fragmentCode, pipeline});
    return pipeline;
}

// Reads level 0 of layer 0 and returns it in RGBA byte order. The byte count must equal width *
// height * 4, so 2x2 texels have to yield 16 bytes. Values stay as stored: sRGB bytes are not
// converted to linear.
bool ReadDeviceImageRGBA8(DeviceImageReader& reader, uint32_t textureID, int32_t width, int32_t height,
    std::vector<uint8_t>& rgba, std::string& error)
{
    DeviceImageShape shape;
    if (!reader.Shape(textureID, shape) || !reader.Read(textureID, 0, 0, rgba, error) ||
        rgba.size() != size_t(width) * size_t(height) * 4)
    {
        // Keeps the more exact message from Read if there is one; the general text covers a
        // missing image or a wrong byte count.
        if (error.empty())
            error = "not an image of four bytes a texel";
        return false;
    }
    // These formats store blue first, so bytes 10, 20, 30, 255 become 30, 20, 10, 255. Other
    // formats pass through unchanged.
    if (shape.format == VK_FORMAT_B8G8R8A8_UNORM || shape.format == VK_FORMAT_B8G8R8A8_SRGB)
        for (size_t at = 0; at < rgba.size(); at += 4)
            std::swap(rgba[at], rgba[at + 2]);
    return true;
}

// Reads level 0 of layer 0 and expands it to four floats a texel in RGBA order. UNORM channels are
// divided by their largest value; half and full floats keep their range. Formats without a case
// below, the sRGB ones among them, fail with their number in the error.
bool ReadDeviceImageRGBAFloat(DeviceImageReader& reader, uint32_t textureID, std::vector<float>& rgba, std::string& error)
{
    DeviceImageShape shape;
    std::vector<uint8_t> bytes;
    if (!reader.Shape(textureID, shape))
    {
        error = "the device holds no image for the texture";
        return false;
    }
    if (!reader.Read(textureID, 0, 0, bytes, error))
        return false;
    // For a volume this counts a single slice, which matches what Read copies for layer 0.
    const size_t texels = size_t(shape.width) * size_t(shape.height);
    const size_t expected = DeviceImageLevelBytes(shape.format, shape.width, shape.height);
    // The conversions below index bytes without further checks, so the size has to be right before
    // they start.
    if (expected == 0 || bytes.size() != expected)
    {
        error = "the copy holds " + std::to_string(bytes.size()) + " bytes for " + std::to_string(texels) + " texels";
        return false;
    }
    rgba.assign(texels * 4, 0.0f);
    // Loads the 32-bit word of a texel for the packed formats. memcpy is used because a byte
    // buffer may not be reinterpreted as uint32_t.
    const auto word = [&](size_t texel) {
        uint32_t packed = 0;
        std::memcpy(&packed, bytes.data() + texel * 4, 4);
        return packed;
    };
    switch (VkFormat(shape.format))
    {
        case VK_FORMAT_R8G8B8A8_UNORM:
        case VK_FORMAT_B8G8R8A8_UNORM:
            // Converts in stored order, so a byte of 255 gives 1.0; the swap after the loop then
            // puts red first for the BGRA form.
            for (size_t i = 0; i < texels * 4; ++i)
                rgba[i] = float(bytes[i]) / 255.0f;
            if (shape.format == VK_FORMAT_B8G8R8A8_UNORM)
                for (size_t at = 0; at < rgba.size(); at += 4)
                    std::swap(rgba[at], rgba[at + 2]);
            break;
        case VK_FORMAT_A2B10G10R10_UNORM_PACK32:
        case VK_FORMAT_A2R10G10B10_UNORM_PACK32:
            // Red in the low ten bits of the word, or blue for the second form; alpha on top.
            for (size_t texel = 0; texel < texels; ++texel)
            {
                const uint32_t packed = word(texel);
                const bool redLow = shape.format == VK_FORMAT_A2B10G10R10_UNORM_PACK32;
                // As an example, the word 0xC00003FF has its low ten bits and its top two bits
                // set. In the A2B10G10R10 form that is red 1.0 and alpha 1.0 with green and blue
                // 0; in the A2R10G10B10 form the same low bits land in blue.
                rgba[texel * 4 + (redLow ? 0 : 2)] = float(packed & 0x3FFu) / 1023.0f;
                rgba[texel * 4 + 1] = float((packed >> 10) & 0x3FFu) / 1023.0f;
                rgba[texel * 4 + (redLow ? 2 : 0)] = float((packed >> 20) & 0x3FFu) / 1023.0f;
                // Alpha has two bits, so it can only be 0, 1/3, 2/3 or 1.
                rgba[texel * 4 + 3] = float(packed >> 30) / 3.0f;
            }
            break;
        case VK_FORMAT_R16G16B16A16_SFLOAT:
            for (size_t i = 0; i < texels * 4; ++i)
            {
                // Each channel takes two bytes, so channel i starts at byte i * 2; there are four
                // channels to a texel.
                uint16_t half = 0;
                std::memcpy(&half, bytes.data() + i * 2, 2);
                rgba[i] = HalfToFloat(half);
            }
            break;
        // Already four floats a texel, so the 16 bytes of each are copied as they are.
        case VK_FORMAT_R32G32B32A32_SFLOAT: std::memcpy(rgba.data(), bytes.data(), texels * 16); break;
        default: error = "a colour format the reader does not convert (VkFormat " + std::to_string(shape.format) + ")"; return false;
    }
    return true;
}

// Bytes of one tightly packed level, or 0 for an unknown format or a side that is not positive.
// Copy uses it to size its buffer.
size_t DeviceImageLevelBytes(int32_t format, int32_t width, int32_t height)
{
    const ReaderFormat geometry = ReaderFormatOf(format);
    if (geometry.blockSide == 0 || width <= 0 || height <= 0)
        return 0;
    // Rounds up, since a partly filled block is stored whole. A 5x5 BC1 level takes (5 + 3) / 4 =
    // 2 columns and 2 rows, so 4 blocks of 8 bytes, 32 in total; a 1x1 level still takes one block
    // of 8.
    const size_t columns = size_t((width + geometry.blockSide - 1) / geometry.blockSide);
    const size_t rows = size_t((height + geometry.blockSide - 1) / geometry.blockSide);
    return columns * rows * size_t(geometry.blockBytes);
}

// Does not throw on a Vulkan failure: it stores the reason in startError and returns. The object
// then counts as constructed, so its destructor still runs and releases the thread ownership taken
// here.
DeviceImageReader::DeviceImageReader(GfxDevice& device) : m_Device(device), m_State(new State())
{
    // Rendering is finished before ownership is taken, and ownership is held until the destructor
    // gives it back.
    m_Device.FinishRendering();
    m_Device.AcquireThreadOwnership();
    State& s = *m_State;
    const VKContext& context = GetVulkanContext();
    if (context.instance == VK_NULL_HANDLE || context.device == VK_NULL_HANDLE || context.graphicsQueue == VK_NULL_HANDLE)
    {
        s.startError = "the Vulkan device has no instance, device or queue";
        return;
    }
    // RTLD_LOCAL keeps the library's symbols out of the global scope; the reader reaches them
    // through its own table.
    s.library = dlopen("libvulkan.so.1", RTLD_NOW | RTLD_LOCAL);
    if (s.library != nullptr)
        s.vk.vkGetInstanceProcAddr = reinterpret_cast<PFN_vkGetInstanceProcAddr>(dlsym(s.library, "vkGetInstanceProcAddr"));
    if (s.vk.vkGetInstanceProcAddr == nullptr)
    {
        s.startError = "the reader cannot open the Vulkan library";
        return;
    }
    ReaderFunctions& vk = s.vk;
// The macro does not stop at a missing function, so with several missing the error names the last
// one. The check after the list does the stopping.
#define QUELT_READER_FETCH_INSTANCE(name)                                                                              \
    vk.name = reinterpret_cast<PFN_##name>(vk.vkGetInstanceProcAddr(context.instance, #name));                         \
    if (vk.name == nullptr)                                                                                            \
        s.startError = "the device's instance lacks " #name;
    // This list comes first because it supplies vkGetDeviceProcAddr, through which the device
    // functions are then fetched.
    QUELT_READER_VK_INSTANCE_FUNCTIONS(QUELT_READER_FETCH_INSTANCE)
#undef QUELT_READER_FETCH_INSTANCE
    if (!s.startError.empty())
        return;
#define QUELT_READER_FETCH_DEVICE(name)                                                                                \
    vk.name = reinterpret_cast<PFN_##name>(vk.vkGetDeviceProcAddr(context.device, #name));                             \
    if (vk.name == nullptr)                                                                                            \
        s.startError = "the device lacks " #name;
    QUELT_READER_VK_DEVICE_FUNCTIONS(QUELT_READER_FETCH_DEVICE)
#undef QUELT_READER_FETCH_DEVICE
    if (!s.startError.empty())
        return;
    // From here on the destructor may call Vulkan, as the function table is complete.
    s.device = context.device;
    s.queue = context.graphicsQueue;
    vk.vkGetPhysicalDeviceMemoryProperties(context.physicalDevice, &s.memory);
    // The device's earlier submissions are done before the reader's copies read what they wrote.
    vk.vkDeviceWaitIdle(s.device);

    // No flags are set, so a command buffer cannot be reset by itself; Copy and Sample reset the
    // whole pool before they record. The family has to be that of the graphics queue the buffer is
    // submitted to.
    VkCommandPoolCreateInfo pool = {};
    pool.sType = VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO;
    pool.queueFamilyIndex = context.queueFamilyIndex;
    VkCommandBufferAllocateInfo allocate = {};
    allocate.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO;
    allocate.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
    allocate.commandBufferCount = 1;
    if (vk.vkCreateCommandPool(s.device, &pool, nullptr, &s.pool) != VK_SUCCESS)
    {
        // Makes sure the destructor sees no pool to destroy.
        s.pool = VK_NULL_HANDLE;
        s.startError = "the reader's command pool could not be made";
        return;
    }
    allocate.commandPool = s.pool;
    if (vk.vkAllocateCommandBuffers(s.device, &allocate, &s.commands) != VK_SUCCESS)
        s.startError = "the reader's command buffer could not be made";
}

// Copes with a reader that stopped at any point of its constructor: a null device skips the calls
// through the function table, and null handles of sampling objects never made are ignored by
// Vulkan. No wait is needed first, because each submission was waited for when it was made.
DeviceImageReader::~DeviceImageReader()
{
    State& s = *m_State;
    if (s.device != VK_NULL_HANDLE)
    {
        for (const SamplingPipeline& made : s.pipelines)
            s.vk.vkDestroyPipeline(s.device, made.pipeline, nullptr);
        // The framebuffer in the target goes before the render pass it was made with.
        s.DestroyTarget();
        // Destroying the pool also frees the descriptor set taken from it.
        s.vk.vkDestroyDescriptorPool(s.device, s.descriptorPool, nullptr);
        s.vk.vkDestroyPipelineLayout(s.device, s.pipelineLayout, nullptr);
        s.vk.vkDestroyDescriptorSetLayout(s.device, s.setLayout, nullptr);
        s.vk.vkDestroyRenderPass(s.device, s.renderPass, nullptr);
    }
    if (s.pool != VK_NULL_HANDLE)
        s.vk.vkDestroyCommandPool(s.device, s.pool, nullptr);
    // Comes after the last Vulkan call, since the function pointers are not valid once the library
    // may be unloaded.
    if (s.library != nullptr)
        dlclose(s.library);
    m_Device.ReleaseThreadOwnership();
}

// Reports the image's record without using the reader's function table, so it answers even when
// startError is set. On false, shape is left as it was.
bool DeviceImageReader::Shape(uint32_t textureID, DeviceImageShape& shape) const
{
    const VKImage* image = FindDeviceImage(textureID);
    if (image == nullptr)
        return false;
    shape.format = int32_t(image->m_Format);
    shape.width = int32_t(image->m_Extent.width);
    shape.height = int32_t(image->m_Extent.height);
    shape.depth = int32_t(image->m_Extent.depth);
    shape.layers = image->m_LayerCount;
    shape.mips = image->m_MipCount;
    shape.samples = int32_t(image->m_Samples);
    shape.nativeImage = m_Device.GetNativeTexturePointer(textureID);
    return true;
}

// One level of one layer, tightly packed in the image's own format. For a volume, layer picks the
// depth slice.
bool DeviceImageReader::Read(uint32_t textureID, int32_t mip, int32_t layer, std::vector<uint8_t>& bytes, std::string& error)
{
    return Copy(textureID, mip, layer, false, bytes, error);
}

// Level 0 of layer 0, one byte a texel. It fails for an image without a stencil aspect.
bool DeviceImageReader::ReadStencil(uint32_t textureID, std::vector<uint8_t>& bytes, std::string& error)
{
    return Copy(textureID, 0, 0, true, bytes, error);
}

// Checks the request against the image's record, then copies one subresource into a temporary
// buffer and from there into bytes. The record is const here, so the image must be back in its
// tracked layout when the commands end. On failure error gives the reason and bytes is not
// changed.
bool DeviceImageReader::Copy(uint32_t textureID, int32_t mip, int32_t layer, bool stencil, std::vector<uint8_t>& bytes,
    std::string& error)
{
    State& s = *m_State;
    ReaderFunctions& vk = s.vk;
    if (!s.startError.empty())
    {
        error = s.startError;
        return false;
    }
    const VKImage* image = FindDeviceImage(textureID);
    if (image == nullptr || image->m_Image == VK_NULL_HANDLE)
    {
        error = "the device holds no image for the texture";
        return false;
    }
    // The handle the device hands out for the texture is the image copied here.
    if (m_Device.GetNativeTexturePointer(textureID) != reinterpret_cast<intptr_t>(image->m_Image))
    {
        error = "the texture's native image is not its record's image";
        return false;
    }
    const bool volume = image->m_ImageType == VK_IMAGE_TYPE_3D;
    // The level is checked before it shifts the depth: a shift by a bad level is undefined.
    const bool levelInside = mip >= 0 && mip < image->m_MipCount;
    // Slices of a volume shrink with the level while array layers do not: a depth of 16 has max(16
    // >> 2, 1) = 4 slices at level 2, so layers 0 to 3 are valid. A bad level gives 0 and is
    // refused below.
    const int32_t layerCount = !levelInside ? 0 : volume ? std::max(int32_t(image->m_Extent.depth) >> mip, 1) : image->m_LayerCount;
    if (!levelInside || layer < 0 || layer >= layerCount)
    {
        error = "the level or layer lies outside the image";
        return false;
    }
    // A depth-only image (a shadow map) copies its one aspect as a colour image does; of a depth and
    // stencil image only the stencil is copied (the depth of a packed format has no fixed layout in
    // a buffer). The layout changes name every aspect the image has, as a combined image needs.
    const VkImageAspectFlags aspect = image->m_AspectMask;
    const bool plain = aspect == VK_IMAGE_ASPECT_COLOR_BIT || aspect == VK_IMAGE_ASPECT_DEPTH_BIT;
    // A stencil read needs just the stencil bit; any other read needs colour or depth to be the
    // image's sole aspect. Multisampled images are refused in both cases, as
    // vkCmdCopyImageToBuffer requires a single sample.
    if (image->m_Samples != VK_SAMPLE_COUNT_1_BIT || (stencil ? (aspect & VK_IMAGE_ASPECT_STENCIL_BIT) == 0 : !plain))
    {
        error = stencil ? "the image is multisampled or has no stencil"
                        : "the image is multisampled or neither a colour nor a depth-only image";
        return false;
    }
    const VkImageAspectFlags copied = stencil ? VkImageAspectFlags(VK_IMAGE_ASPECT_STENCIL_BIT) : aspect;
    // An image never written has no contents to read and no layout to go back to.
    if (image->m_Layout == VK_IMAGE_LAYOUT_UNDEFINED)
    {
        error = "the image was never written";
        return false;
    }
    // A side never falls below one texel: 640x4 at level 3 is 80x1, although 4 >> 3 is 0.
    const int32_t width = std::max(int32_t(image->m_Extent.width) >> mip, 1);
    const int32_t height = std::max(int32_t(image->m_Extent.height) >> mip, 1);
    // The stencil aspect copies as one byte a texel, whatever the depth beside it.
    const size_t size = stencil ? size_t(width) * size_t(height) : DeviceImageLevelBytes(int32_t(image->m_Format), width, height);
    if (size == 0)
    {
        error = "the reader does not know the image's format " + std::to_string(int(image->m_Format));
        return false;
    }

    VkBufferCreateInfo bufferInfo = {};
    bufferInfo.sType = VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO;
    bufferInfo.size = size;
    bufferInfo.usage = VK_BUFFER_USAGE_TRANSFER_DST_BIT;
    bufferInfo.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
    VkBuffer buffer = VK_NULL_HANDLE;
    VkDeviceMemory memory = VK_NULL_HANDLE;
    // From here on failures do not return early. They clear read, so that control reaches the
    // clean-up at the end.
    bool read = vk.vkCreateBuffer(s.device, &bufferInfo, nullptr, &buffer) == VK_SUCCESS;
    if (read)
    {
        VkMemoryRequirements needs = {};
        vk.vkGetBufferMemoryRequirements(s.device, buffer, &needs);
        read = s.Allocate(needs, VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT, memory) &&
               vk.vkBindBufferMemory(s.device, buffer, memory, 0) == VK_SUCCESS;
    }
    if (!read)
        error = "the reader's buffer could not be made";

    if (read)
    {
        VkImageMemoryBarrier toSource = {};
        toSource.sType = VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER;
        // Waits on the access the device tracks and on memory writes in general, so pending writes
        // are finished and visible to the copy.
        toSource.srcAccessMask = image->m_AccessMask | VK_ACCESS_MEMORY_WRITE_BIT;
        toSource.dstAccessMask = VK_ACCESS_TRANSFER_READ_BIT;
        toSource.oldLayout = image->m_Layout;
        toSource.newLayout = VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL;
        toSource.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
        toSource.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
        toSource.image = image->m_Image;
        // Covers just the level and layer being copied. A 3D image has a single array layer, so a
        // volume names layer 0 and is moved with all slices of that level.
        toSource.subresourceRange = {aspect, uint32_t(mip), 1, volume ? 0u : uint32_t(layer), 1};
        // Back into the layout the device tracks, as its next use expects.
        VkImageMemoryBarrier back = toSource;
        // The copy back of the barrier keeps the image and subresource range and swaps the two
        // layouts, so the same part of the image returns to where it was.
        back.srcAccessMask = VK_ACCESS_TRANSFER_READ_BIT;
        back.dstAccessMask = image->m_AccessMask;
        back.oldLayout = VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL;
        back.newLayout = image->m_Layout;
        const VkBufferMemoryBarrier toHost = SceneHostReadBarrier(buffer);
        // Row length and image height stay 0, which means tightly packed rows, the same layout
        // DeviceImageLevelBytes counts.
        VkBufferImageCopy region = {};
        region.imageSubresource = {copied, uint32_t(mip), volume ? 0u : uint32_t(layer), 1};
        // For a volume the slice is chosen by the z offset; for other images the layer is already
        // in imageSubresource.
        region.imageOffset = {0, 0, volume ? layer : 0};
        region.imageExtent = {uint32_t(width), uint32_t(height), 1};

        VkCommandBufferBeginInfo begin = {};
        begin.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO;
        begin.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
        // Legal because earlier submissions have completed; it puts the command buffer back into a
        // state that can be recorded again.
        vk.vkResetCommandPool(s.device, s.pool, 0);
        vk.vkBeginCommandBuffer(s.commands, &begin);
        vk.vkCmdPipelineBarrier(s.commands, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT, 0, 0, nullptr,
            0, nullptr, 1, &toSource);
        vk.vkCmdCopyImageToBuffer(s.commands, image->m_Image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, buffer, 1, &region);
        // One call does both jobs after the copy: it makes the buffer's bytes available to the
        // host and returns the image to its tracked layout for the device's next use.
        vk.vkCmdPipelineBarrier(s.commands, VK_PIPELINE_STAGE_TRANSFER_BIT,
            VK_PIPELINE_STAGE_ALL_COMMANDS_BIT | VK_PIPELINE_STAGE_HOST_BIT, 0, 0, nullptr, 1, &toHost, 1, &back);
        vk.vkEndCommandBuffer(s.commands);
        read = s.SubmitAndWait();
        void* mapped = nullptr;
        // If the submission failed, mapping is skipped and the shared error below is given.
        read = read && vk.vkMapMemory(s.device, memory, 0, size, 0, &mapped) == VK_SUCCESS;
        if (read)
        {
            // assign replaces both contents and size, so what the caller had in the vector is
            // gone.
            bytes.assign(static_cast<const uint8_t*>(mapped), static_cast<const uint8_t*>(mapped) + size);
            vk.vkUnmapMemory(s.device, memory);
        }
        else
            error = "the reader's copy did not complete";
    }
    // Runs for success and failure; the buffer goes before the memory bound to it.
    if (buffer != VK_NULL_HANDLE)
        vk.vkDestroyBuffer(s.device, buffer, nullptr);
    if (memory != VK_NULL_HANDLE)
        vk.vkFreeMemory(s.device, memory, nullptr);
    return read;
}

// Draws with the caller's shaders into a side x side corner of the float target, with the texture
// bound as a draw would bind it, and returns side * side * 4 floats row by row. Unlike Copy it
// leaves the image in its current layout, so that layout must already be one a shader can read.
bool DeviceImageReader::Sample(uint32_t textureID, const DeviceImageSampling& sampling, std::vector<float>& samples,
    std::string& error)
{
    State& s = *m_State;
    ReaderFunctions& vk = s.vk;
    if (!s.startError.empty())
    {
        error = s.startError;
        return false;
    }
    const TextureVK* texture = FindTexture<TextureVK>(textureID);
    const VKImage* image = texture != nullptr ? texture->PeekImage() : nullptr;
    // A non-null image implies a non-null texture, so the sampler test at the end can follow the
    // pointer.
    if (image == nullptr || image->m_Image == VK_NULL_HANDLE || texture->GetSampler() == nullptr)
    {
        error = "the device holds no image or sampler for the texture";
        return false;
    }
    // What a draw of the device binds for the texture (its sampling binding): the depth-only view
    // where the image has one, else the main view, the texture's own sampler, the tracked layout.
    VkDescriptorImageInfo bound = {};
    bound.sampler = texture->GetSampler()->GetHandle();
    bound.imageView = image->GetView(kVKImageViewDepthOnly, -1, -1, -1);
    bound.imageLayout = image->m_Layout;
    // The descriptor must name the layout the image is really in, and no transition is made here,
    // so other layouts are refused instead of changed.
    if (bound.imageView == VK_NULL_HANDLE || bound.sampler == VK_NULL_HANDLE ||
        (bound.imageLayout != VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL && bound.imageLayout != VK_IMAGE_LAYOUT_GENERAL))
    {
        error = "the texture has no sampling view or sampler, or its image is not in a layout shaders read (" +
                std::to_string(int(bound.imageLayout)) + ")";
        return false;
    }
    // The order matters: StartSampling makes the render pass that MakeTarget needs for its
    // framebuffer. The side is tested first, because MakeTarget would take 0 as already large
    // enough.
    if (sampling.side <= 0 || !s.StartSampling(error) || !s.MakeTarget(sampling.side, error))
    {
        // The other two calls write their own errors, so only the bad side needs a message here.
        if (sampling.side <= 0)
            error = "the sampling side is not positive";
        return false;
    }
    const VkPipeline pipeline = s.PipelineFor(sampling, error);
    if (pipeline == VK_NULL_HANDLE)
        return false;

    VkWriteDescriptorSet write = {};
    write.sType = VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET;
    write.dstSet = s.set;
    write.dstBinding = 0;
    write.descriptorCount = 1;
    write.descriptorType = VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER;
    write.pImageInfo = &bound;
    // The one set is overwritten for each call, which Vulkan allows only while no pending commands
    // use it; the wait in SubmitAndWait sees to that.
    vk.vkUpdateDescriptorSets(s.device, 1, &write, 0, nullptr);

    // The device's writes to the image are visible to the fragment stage; the layout stays.
    VkImageMemoryBarrier visible = {};
    visible.sType = VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER;
    visible.srcAccessMask = image->m_AccessMask | VK_ACCESS_MEMORY_WRITE_BIT;
    visible.dstAccessMask = VK_ACCESS_SHADER_READ_BIT;
    visible.oldLayout = image->m_Layout;
    // Equal old and new layouts make this a pure memory dependency, so there is nothing to restore
    // after the draw and the device's record stays true.
    visible.newLayout = image->m_Layout;
    visible.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    visible.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    visible.image = image->m_Image;
    // Every aspect of the image (a depth image's depth and stencil both), as a barrier must name them.
    visible.subresourceRange = {image->m_AspectMask, 0, uint32_t(image->m_MipCount), 0, uint32_t(image->m_LayerCount)};
    const VkBufferMemoryBarrier toHost = SceneHostReadBarrier(s.samples);
    // A texel the draw leaves unwritten reads as -1, which no texture byte samples as.
    VkClearValue clear = {};
    clear.color = {{-1.0f, -1.0f, -1.0f, -1.0f}};
    const uint32_t side = uint32_t(sampling.side);
    // The render area is the whole target, which may be larger than the side asked for; viewport
    // and scissor narrow the draw itself. With a target of 128 and a side of 32, the draw and the
    // copy both use the 32x32 corner at the origin.
    const VkRenderPassBeginInfo passBegin =
        SceneColorPassBegin(s.renderPass, s.framebuffer, uint32_t(s.targetSide), uint32_t(s.targetSide), clear);
    const VkViewport viewport = {0.0f, 0.0f, float(side), float(side), 0.0f, 1.0f};
    const VkRect2D scissor = {{0, 0}, {side, side}};
    const SamplingParameters parameters = {sampling.layer, sampling.level, float(side), sampling.depth};
    VkBufferImageCopy region = {};
    // The target's only level and layer. With row length 0 the side x side texels are packed
    // without gaps in the buffer, even if the target is wider.
    region.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
    region.imageExtent = {side, side, 1};

    VkCommandBufferBeginInfo begin = {};
    begin.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO;
    begin.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
    vk.vkResetCommandPool(s.device, s.pool, 0);
    vk.vkBeginCommandBuffer(s.commands, &begin);
    // Recorded before the render pass begins, so the image is ready for the fragment stage of the
    // draw inside it.
    vk.vkCmdPipelineBarrier(s.commands, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT, VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT, 0, 0,
        nullptr, 0, nullptr, 1, &visible);
    vk.vkCmdBeginRenderPass(s.commands, &passBegin, VK_SUBPASS_CONTENTS_INLINE);
    vk.vkCmdBindPipeline(s.commands, VK_PIPELINE_BIND_POINT_GRAPHICS, pipeline);
    vk.vkCmdSetViewport(s.commands, 0, 1, &viewport);
    // Viewport and scissor are set on each recording, because side changes from call to call while
    // the cached pipeline is reused.
    vk.vkCmdSetScissor(s.commands, 0, 1, &scissor);
    vk.vkCmdBindDescriptorSets(s.commands, VK_PIPELINE_BIND_POINT_GRAPHICS, s.pipelineLayout, 0, 1, &s.set, 0, nullptr);
    vk.vkCmdPushConstants(s.commands, s.pipelineLayout, VK_SHADER_STAGE_FRAGMENT_BIT, 0, sizeof(parameters), &parameters);
    // Three vertices with no vertex buffer bound, so the vertex shader has to work out positions
    // from the vertex index.
    vk.vkCmdDraw(s.commands, 3, 1, 0, 0);
    vk.vkCmdEndRenderPass(s.commands);
    // No barrier here changes the target's layout, so the render pass itself must end with it in
    // TRANSFER_SRC_OPTIMAL.
    vk.vkCmdCopyImageToBuffer(s.commands, s.target, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, s.samples, 1, &region);
    vk.vkCmdPipelineBarrier(s.commands, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_HOST_BIT, 0, 0, nullptr, 1,
        &toHost, 0, nullptr);
    vk.vkEndCommandBuffer(s.commands);
    // Four floats a texel: a side of 32 gives 32 * 32 * 4 = 4096 floats, or 16384 bytes.
    const size_t count = size_t(side) * size_t(side) * 4;
    void* mapped = nullptr;
    // The submission comes first in the test, so the memory is mapped only after the copy into it
    // has finished. Nothing is freed on failure, since the buffer stays with State for later
    // calls.
    if (!s.SubmitAndWait() || vk.vkMapMemory(s.device, s.samplesMemory, 0, VK_WHOLE_SIZE, 0, &mapped) != VK_SUCCESS)
    {
        error = "the reader's sampling draw did not complete";
        return false;
    }
    samples.resize(count);
    // Reads just the part this call filled; the buffer can be longer when an earlier call asked
    // for a larger side.
    std::memcpy(samples.data(), mapped, count * sizeof(float));
    vk.vkUnmapMemory(s.device, s.samplesMemory);
    return true;
}
