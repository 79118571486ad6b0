/*
 * Draws pictures through a Vulkan library handle, instance and device of its own and returns them
 * as RGBA bytes, top row first. Start must succeed before a draw: it opens the library, fills the
 * function table and makes the device, queue and command pool, all kept in State. A draw checks
 * its input, makes its objects in a DrawObjects, records one command buffer, waits for the queue,
 * copies the read-back buffer out and destroys what it made. The helpers return false and leave
 * half-made handles in place, so that one clean-up call at the end of the draw covers success and
 * failure alike. Validation messages gather in State beside all this, under a mutex.
 */
#include "Tests/GfxScene/GfxSceneVulkanReference.h"

#include "Runtime/GfxDevice/vulkan/TestSupport/Tests/ColorImageBarrier.h"
#include "Tests/GfxScene/GfxScene.h"
#include "Tests/GfxScene/GfxSceneVulkanColorPass.h"
#include "Tests/GfxScene/GfxSceneVulkanReadBarrier.h"
#include "Tests/GfxScene/GfxSceneVulkanTrianglePipeline.h"

#include <dlfcn.h>

#include <cstring>
#include <mutex>
#include <utility>
#include <vector>

#include <vulkan/vulkan_core.h>

namespace
{
// The path's own entry points, fetched by name from the library it opened.
#define QUELT_REFERENCE_VK_FUNCTIONS(X)                                                                                \
    X(vkDestroyInstance)                                                                                               \
    X(vkEnumeratePhysicalDevices)                                                                                      \
    X(vkGetPhysicalDeviceQueueFamilyProperties)                                                                        \
    X(vkGetPhysicalDeviceMemoryProperties)                                                                             \
    X(vkCreateDevice)                                                                                                  \
    X(vkDestroyDevice)                                                                                                 \
    X(vkGetDeviceQueue)                                                                                                \
    X(vkCreateImage)                                                                                                   \
    X(vkDestroyImage)                                                                                                  \
    X(vkGetImageMemoryRequirements)                                                                                    \
    X(vkBindImageMemory)                                                                                               \
    X(vkCreateImageView)                                                                                               \
    X(vkDestroyImageView)                                                                                              \
    X(vkCreateBuffer)                                                                                                  \
    X(vkDestroyBuffer)                                                                                                 \
    X(vkGetBufferMemoryRequirements)                                                                                   \
    X(vkBindBufferMemory)                                                                                              \
    X(vkAllocateMemory)                                                                                                \
    X(vkFreeMemory)                                                                                                    \
    X(vkMapMemory)                                                                                                     \
    X(vkUnmapMemory)                                                                                                   \
    X(vkCreateRenderPass)                                                                                              \
    X(vkDestroyRenderPass)                                                                                             \
    X(vkCreateFramebuffer)                                                                                             \
    X(vkDestroyFramebuffer)                                                                                            \
    X(vkCreateShaderModule)                                                                                            \
    X(vkDestroyShaderModule)                                                                                           \
    X(vkCreatePipelineLayout)                                                                                          \
    X(vkDestroyPipelineLayout)                                                                                         \
    X(vkCreateGraphicsPipelines)                                                                                       \
    X(vkDestroyPipeline)                                                                                               \
    X(vkCreateCommandPool)                                                                                             \
    X(vkDestroyCommandPool)                                                                                            \
    X(vkAllocateCommandBuffers)                                                                                        \
    X(vkBeginCommandBuffer)                                                                                            \
    X(vkEndCommandBuffer)                                                                                              \
    X(vkCmdBeginRenderPass)                                                                                            \
    X(vkCmdEndRenderPass)                                                                                              \
    X(vkCmdBindPipeline)                                                                                               \
    X(vkCmdDraw)                                                                                                       \
    X(vkCmdPipelineBarrier)                                                                                            \
    X(vkCmdBlitImage)                                                                                                  \
    X(vkCmdCopyImageToBuffer)                                                                                          \
    X(vkQueueSubmit)                                                                                                   \
    X(vkQueueWaitIdle)                                                                                                 \
    X(vkDeviceWaitIdle)                                                                                                \
    X(vkCreateDebugUtilsMessengerEXT)                                                                                  \
    X(vkDestroyDebugUtilsMessengerEXT)                                                                                 \
    X(vkCreateSampler)                                                                                                 \
    X(vkDestroySampler)                                                                                                \
    X(vkCreateDescriptorSetLayout)                                                                                     \
    X(vkDestroyDescriptorSetLayout)                                                                                    \
    X(vkCreateDescriptorPool)                                                                                          \
    X(vkDestroyDescriptorPool)                                                                                         \
    X(vkAllocateDescriptorSets)                                                                                        \
    X(vkUpdateDescriptorSets)                                                                                          \
    X(vkCmdBindDescriptorSets)                                                                                         \
    X(vkCmdBindVertexBuffers)                                                                                          \
    X(vkCmdPushConstants)                                                                                              \
    X(vkCmdSetViewport)                                                                                                \
    X(vkCmdSetScissor)                                                                                                 \
    X(vkCmdCopyBufferToImage)

// The two pointers written out here are needed before an instance exists, so they stand outside
// the list. The rest comes from the X-macro, which also drives the fetch and the null check in
// Start: a name added to the list gains its member, its lookup and its check together.
struct ReferenceFunctions
{
    PFN_vkGetInstanceProcAddr vkGetInstanceProcAddr = nullptr;
    PFN_vkCreateInstance vkCreateInstance = nullptr;
#define QUELT_REFERENCE_MEMBER(name) PFN_##name name = nullptr;
    QUELT_REFERENCE_VK_FUNCTIONS(QUELT_REFERENCE_MEMBER)
#undef QUELT_REFERENCE_MEMBER
};

// The colour formats of the swap chain in gamma space (44) and in linear space (50), so the path
// quantizes (and encodes) as the window does.
constexpr VkFormat kGammaReferenceFormat = VK_FORMAT_B8G8R8A8_UNORM;
// Writes to an sRGB format are encoded by the device, so a linear 0.5 is stored as about 188,
// where the UNORM format stores about 128. Read-back copies the stored bytes without decoding
// them.
constexpr VkFormat kLinearReferenceFormat = VK_FORMAT_B8G8R8A8_SRGB;
} // namespace

// Everything that outlives a single draw. The debug callback holds a raw pointer to this object,
// so it has to stay at one address for as long as the instance lives; the owner keeps it on the
// heap through a unique_ptr.
struct SceneVulkanReference::State
{
    void* library = nullptr;
    ReferenceFunctions vk;
    VkInstance instance = VK_NULL_HANDLE;
    VkDebugUtilsMessengerEXT messenger = VK_NULL_HANDLE;
    VkPhysicalDevice physicalDevice = VK_NULL_HANDLE;
    // Read once in Start and then searched by FindMemoryType for each allocation.
    VkPhysicalDeviceMemoryProperties memory = {};
    VkDevice device = VK_NULL_HANDLE;
    VkQueue queue = VK_NULL_HANDLE;
    // The family chosen in Start; the queue and the command pool must both come from it, since a
    // command buffer may only be submitted to a queue of its pool's family.
    uint32_t queueFamily = 0;
    VkCommandPool pool = VK_NULL_HANDLE;
    /// The colour format of the picture being drawn.
    VkFormat format = kGammaReferenceFormat;

    // Guards the message count and the texts, which the callback writes and the two Validation
    // getters read.
    mutable std::mutex messagesMutex;
    int messages = 0;
    std::string texts;

    // Called by the loader and the layers during other Vulkan calls. It counts warnings and errors
    // and appends their text, one line end after each. It returns VK_FALSE throughout, which lets
    // the call that raised the message carry on; VK_TRUE would ask for that call to be aborted.
    static VKAPI_ATTR VkBool32 VKAPI_CALL OnMessage(VkDebugUtilsMessageSeverityFlagBitsEXT severity,
        VkDebugUtilsMessageTypeFlagsEXT, const VkDebugUtilsMessengerCallbackDataEXT* data, void* user)
    {
        // A missing text is replaced before the search below, because strstr must not be given
        // null.
        const char* text = data != nullptr && data->pMessage != nullptr ? data->pMessage : "(no text)";
        // The loader's notice that the environment added the layer is the run's own doing.
        if (std::strstr(text, "env var 'VK_INSTANCE_LAYERS' defined and adding layers") != nullptr)
            return VK_FALSE;
        // The severity is a bit, so one mask tests for both kinds. Info and verbose messages leave
        // the count and the texts as they were.
        if ((severity & (VK_DEBUG_UTILS_MESSAGE_SEVERITY_WARNING_BIT_EXT | VK_DEBUG_UTILS_MESSAGE_SEVERITY_ERROR_BIT_EXT)) == 0)
            return VK_FALSE;
        State& state = *static_cast<State*>(user);
        // Vulkan may run the callback on whichever thread made the triggering call, so the count
        // and the text change together under the lock.
        std::lock_guard<std::mutex> lock(state.messagesMutex);
        ++state.messages;
        state.texts += text;
        state.texts += "\n";
        return VK_FALSE;
    }

    // Used twice in Start: chained into the instance's creation, and for the lasting messenger.
    // Both therefore report to the same callback with the same filter and the same State.
    VkDebugUtilsMessengerCreateInfoEXT MessengerInfo()
    {
        VkDebugUtilsMessengerCreateInfoEXT info = {};
        info.sType = VK_STRUCTURE_TYPE_DEBUG_UTILS_MESSENGER_CREATE_INFO_EXT;
        info.messageSeverity = VK_DEBUG_UTILS_MESSAGE_SEVERITY_WARNING_BIT_EXT | VK_DEBUG_UTILS_MESSAGE_SEVERITY_ERROR_BIT_EXT;
        info.messageType = VK_DEBUG_UTILS_MESSAGE_TYPE_GENERAL_BIT_EXT | VK_DEBUG_UTILS_MESSAGE_TYPE_VALIDATION_BIT_EXT |
                           VK_DEBUG_UTILS_MESSAGE_TYPE_PERFORMANCE_BIT_EXT;
        info.pfnUserCallback = &OnMessage;
        info.pUserData = this;
        return info;
    }

    // Finds the first memory type that the resource allows and that has all the wanted properties.
    // Bit i of typeBits stands for type i: with typeBits 6 (binary 110), type 0 is passed over and
    // types 1 and 2 are tried in that order. Extra properties on a type do no harm. On failure
    // index is left untouched.
    bool FindMemoryType(uint32_t typeBits, VkMemoryPropertyFlags wanted, uint32_t& index) const
    {
        for (uint32_t i = 0; i < memory.memoryTypeCount; ++i)
        {
            if ((typeBits & (1u << i)) != 0 && (memory.memoryTypes[i].propertyFlags & wanted) == wanted)
            {
                index = i;
                return true;
            }
        }
        return false;
    }
};

namespace
{
// A buffer in host-visible, coherent memory.
struct HostBuffer
{
    // MakeHostBuffer may fail after setting one or both handles, so each is tested on its own when
    // it is destroyed.
    VkBuffer buffer = VK_NULL_HANDLE;
    VkDeviceMemory memory = VK_NULL_HANDLE;
};

// What one draw makes; destroyed in reverse order of making once the queue is idle.
struct DrawObjects
{
    struct Image
    {
        VkImage image = VK_NULL_HANDLE;
        VkDeviceMemory memory = VK_NULL_HANDLE;
        VkImageView view = VK_NULL_HANDLE;
    };
    // The multisampled image is made only for more than one sample, and the shown image only when
    // the picture is scaled. The rendered image has one sample and is made by both kinds of draw,
    // as the source of the copy or the blit.
    Image multisampled, rendered, shown;
    VkBuffer readBuffer = VK_NULL_HANDLE;
    VkDeviceMemory readMemory = VK_NULL_HANDLE;
    VkRenderPass renderPass = VK_NULL_HANDLE;
    VkFramebuffer framebuffer = VK_NULL_HANDLE;
    VkShaderModule vertex = VK_NULL_HANDLE;
    VkShaderModule fragment = VK_NULL_HANDLE;
    VkPipelineLayout layout = VK_NULL_HANDLE;
    VkPipeline pipeline = VK_NULL_HANDLE;
    VkCommandBuffer commands = VK_NULL_HANDLE;
    // Textured draws only: the depth buffer, the textures with their staging copy, the vertices,
    // the sampler and a descriptor set per texture.
    Image depth;
    std::vector<Image> textures;
    HostBuffer vertices, staging, uniforms;
    VkSampler sampler = VK_NULL_HANDLE;
    VkDescriptorSetLayout setLayout = VK_NULL_HANDLE;
    VkDescriptorPool pool = VK_NULL_HANDLE;
    // Allocated from the pool above and freed with it, so the sets need no destroy call of their
    // own. Set i shows texture i at binding 0.
    std::vector<VkDescriptorSet> sets;
};

// Makes an image of one mip level and one layer, gives it device-local memory and, if its usage
// needs one, a view. Without a format it takes the current picture's, so s.format must be set
// before the call. On failure the handles already made stay in out for DestroyDrawObjects.
bool MakeImage(SceneVulkanReference::State& s, int32_t width, int32_t height, int32_t samples, VkImageUsageFlags usage,
    DrawObjects::Image& out, std::string& error, VkFormat format = VK_FORMAT_UNDEFINED)
{
    const ReferenceFunctions& vk = s.vk;
    if (format == VK_FORMAT_UNDEFINED)
        format = s.format;
    VkImageCreateInfo info = {};
    info.sType = VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO;
    info.imageType = VK_IMAGE_TYPE_2D;
    info.format = format;
    info.extent = {uint32_t(width), uint32_t(height), 1};
    info.mipLevels = 1;
    info.arrayLayers = 1;
    // The sample count is cast straight to the flag bit, which works because the bits for 1, 2, 4
    // and 8 samples have those same values.
    info.samples = VkSampleCountFlagBits(samples);
    info.tiling = VK_IMAGE_TILING_OPTIMAL;
    info.usage = usage;
    info.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
    if (vk.vkCreateImage(s.device, &info, nullptr, &out.image) != VK_SUCCESS)
    {
        error = "the reference image could not be made";
        return false;
    }
    VkMemoryRequirements requirements = {};
    vk.vkGetImageMemoryRequirements(s.device, out.image, &requirements);
    VkMemoryAllocateInfo allocate = {};
    allocate.sType = VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO;
    allocate.allocationSize = requirements.size;
    // The order of the three tests matters: FindMemoryType fills in memoryTypeIndex before
    // vkAllocateMemory reads it, and memory must exist before it is bound. The first failure skips
    // the rest.
    if (!s.FindMemoryType(requirements.memoryTypeBits, VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT, allocate.memoryTypeIndex) ||
        vk.vkAllocateMemory(s.device, &allocate, nullptr, &out.memory) != VK_SUCCESS ||
        vk.vkBindImageMemory(s.device, out.image, out.memory, 0) != VK_SUCCESS)
    {
        error = "no memory for the reference image";
        return false;
    }
    // Images used only for transfers, such as the shown image of a scaled picture, end here with a
    // null view: Vulkan allows a view only for usages that need one, and copies and blits name the
    // image itself.
    const bool depth = (usage & VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT) != 0;
    if ((usage & (VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | VK_IMAGE_USAGE_SAMPLED_BIT)) == 0 && !depth)
        return true;
    VkImageViewCreateInfo view = {};
    view.sType = VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO;
    view.image = out.image;
    view.viewType = VK_IMAGE_VIEW_TYPE_2D;
    view.format = format;
    // A depth image has no colour aspect, so the view's aspect follows the usage. The four numbers
    // select mip level 0, one level, layer 0 and one layer.
    view.subresourceRange = {VkImageAspectFlags(depth ? VK_IMAGE_ASPECT_DEPTH_BIT : VK_IMAGE_ASPECT_COLOR_BIT), 0, 1, 0, 1};
    if (vk.vkCreateImageView(s.device, &view, nullptr, &out.view) != VK_SUCCESS)
    {
        error = "the reference image view could not be made";
        return false;
    }
    return true;
}

// Takes down view, image and memory in that order, so nothing is destroyed while something made
// from it remains. The image is then reset to null handles, so a second call on it does nothing.
void DestroyImage(SceneVulkanReference::State& s, DrawObjects::Image& image)
{
    if (image.view != VK_NULL_HANDLE)
        s.vk.vkDestroyImageView(s.device, image.view, nullptr);
    if (image.image != VK_NULL_HANDLE)
        s.vk.vkDestroyImage(s.device, image.image, nullptr);
    if (image.memory != VK_NULL_HANDLE)
        s.vk.vkFreeMemory(s.device, image.memory, nullptr);
    image = DrawObjects::Image();
}

// Clears up after a draw that finished or one that stopped halfway, so each handle is tested
// first. The caller must not use the objects afterwards, since the handles other than the images'
// keep their old values.
void DestroyDrawObjects(SceneVulkanReference::State& s, DrawObjects& o)
{
    const ReferenceFunctions& vk = s.vk;
    // Nothing may be destroyed while the queue could still be using it. On the failure paths
    // before submission the wait has nothing of this draw to wait for.
    vk.vkQueueWaitIdle(s.queue);
    if (o.pipeline != VK_NULL_HANDLE)
        vk.vkDestroyPipeline(s.device, o.pipeline, nullptr);
    if (o.layout != VK_NULL_HANDLE)
        vk.vkDestroyPipelineLayout(s.device, o.layout, nullptr);
    if (o.vertex != VK_NULL_HANDLE)
        vk.vkDestroyShaderModule(s.device, o.vertex, nullptr);
    if (o.fragment != VK_NULL_HANDLE)
        vk.vkDestroyShaderModule(s.device, o.fragment, nullptr);
    if (o.framebuffer != VK_NULL_HANDLE)
        vk.vkDestroyFramebuffer(s.device, o.framebuffer, nullptr);
    if (o.renderPass != VK_NULL_HANDLE)
        vk.vkDestroyRenderPass(s.device, o.renderPass, nullptr);
    if (o.readBuffer != VK_NULL_HANDLE)
        vk.vkDestroyBuffer(s.device, o.readBuffer, nullptr);
    if (o.readMemory != VK_NULL_HANDLE)
        vk.vkFreeMemory(s.device, o.readMemory, nullptr);
    // Destroying the pool frees the descriptor sets in it. It goes before the textures and the
    // uniform buffer that those sets refer to.
    if (o.pool != VK_NULL_HANDLE)
        vk.vkDestroyDescriptorPool(s.device, o.pool, nullptr);
    if (o.setLayout != VK_NULL_HANDLE)
        vk.vkDestroyDescriptorSetLayout(s.device, o.setLayout, nullptr);
    if (o.sampler != VK_NULL_HANDLE)
        vk.vkDestroySampler(s.device, o.sampler, nullptr);
    for (HostBuffer* buffer : {&o.staging, &o.vertices, &o.uniforms})
    {
        if (buffer->buffer != VK_NULL_HANDLE)
            vk.vkDestroyBuffer(s.device, buffer->buffer, nullptr);
        if (buffer->memory != VK_NULL_HANDLE)
            vk.vkFreeMemory(s.device, buffer->memory, nullptr);
    }
    for (DrawObjects::Image& texture : o.textures)
        DestroyImage(s, texture);
    DestroyImage(s, o.depth);
    DestroyImage(s, o.shown);
    DestroyImage(s, o.rendered);
    DestroyImage(s, o.multisampled);
}

// The pass description is a named local so that the create info, and whatever it points to inside
// the object, lasts through the create call. It takes s.format, the format MakeImage gives the
// colour images, because a framebuffer's views must match the formats of its render pass.
bool MakeRenderPass(SceneVulkanReference::State& s, int32_t samples, VkRenderPass& renderPass)
{
    SceneVulkanColorPass pass(s.format, samples);
    return s.vk.vkCreateRenderPass(s.device, &pass.Info(), nullptr, &renderPass) == VK_SUCCESS;
}

// Both byte counts are sizes in bytes, not words, as codeSize demands. If the fragment module
// fails, the vertex module stays in o and is destroyed with the rest.
bool MakeShaderModules(SceneVulkanReference::State& s, const uint32_t* vertexCode, size_t vertexBytes, const uint32_t* fragmentCode,
    size_t fragmentBytes, DrawObjects& o)
{
    VkShaderModuleCreateInfo module = {};
    module.sType = VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO;
    module.codeSize = vertexBytes;
    module.pCode = vertexCode;
    if (s.vk.vkCreateShaderModule(s.device, &module, nullptr, &o.vertex) != VK_SUCCESS)
        return false;
    module.codeSize = fragmentBytes;
    module.pCode = fragmentCode;
    return s.vk.vkCreateShaderModule(s.device, &module, nullptr, &o.fragment) == VK_SUCCESS;
}

// Pipeline for DrawTriangles. Its layout is empty and no vertex input is added here, so the
// shaders it is given must do without descriptor sets and push constants. The render pass must be
// in o already.
bool MakePipeline(SceneVulkanReference::State& s, const SceneVulkanTriangles& draw, DrawObjects& o)
{
    const ReferenceFunctions& vk = s.vk;
    if (!MakeShaderModules(s, draw.vertexCode, draw.vertexBytes, draw.fragmentCode, draw.fragmentBytes, o))
        return false;
    VkPipelineLayoutCreateInfo layout = {};
    layout.sType = VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO;
    if (vk.vkCreatePipelineLayout(s.device, &layout, nullptr, &o.layout) != VK_SUCCESS)
        return false;

    // The whole target, fixed into the pipeline. The states object is given pointers to these two
    // locals, so they must stay in scope until the pipeline has been created.
    const VkViewport viewport = {0.0f, 0.0f, float(draw.width), float(draw.height), 0.0f, 1.0f};
    const VkRect2D scissor = {{0, 0}, {uint32_t(draw.width), uint32_t(draw.height)}};
    SceneVulkanTrianglePipeline states(draw.samples, &viewport, &scissor);
    const VkGraphicsPipelineCreateInfo info = states.Info(o.vertex, o.fragment, o.layout, o.renderPass);
    return vk.vkCreateGraphicsPipelines(s.device, VK_NULL_HANDLE, 1, &info, nullptr, &o.pipeline) == VK_SUCCESS;
}


// Makes a buffer the host can map and, if data is given, copies size bytes into it. With null data
// the contents stay undefined, as the read-back buffer needs, since the device writes it later.
// The size must not be zero, which Vulkan forbids for a buffer.
bool MakeHostBuffer(SceneVulkanReference::State& s, VkDeviceSize size, VkBufferUsageFlags usage, const void* data, HostBuffer& out)
{
    const ReferenceFunctions& vk = s.vk;
    VkBufferCreateInfo buffer = {};
    buffer.sType = VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO;
    buffer.size = size;
    buffer.usage = usage;
    if (vk.vkCreateBuffer(s.device, &buffer, nullptr, &out.buffer) != VK_SUCCESS)
        return false;
    VkMemoryRequirements requirements = {};
    vk.vkGetBufferMemoryRequirements(s.device, out.buffer, &requirements);
    VkMemoryAllocateInfo allocate = {};
    allocate.sType = VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO;
    allocate.allocationSize = requirements.size;
    // Coherent memory needs no flush after the copy below and no invalidate before ReadBackBGRA
    // reads. Without that property both would have to be added.
    if (!s.FindMemoryType(requirements.memoryTypeBits, VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT,
            allocate.memoryTypeIndex) ||
        vk.vkAllocateMemory(s.device, &allocate, nullptr, &out.memory) != VK_SUCCESS ||
        vk.vkBindBufferMemory(s.device, out.buffer, out.memory, 0) != VK_SUCCESS)
        return false;
    void* mapped = nullptr;
    if (data == nullptr)
        return true;
    if (vk.vkMapMemory(s.device, out.memory, 0, size, 0, &mapped) != VK_SUCCESS)
        return false;
    std::memcpy(mapped, data, size_t(size));
    vk.vkUnmapMemory(s.device, out.memory);
    return true;
}

// The read-back buffer's blue-first rows (top first already) into the image.
bool ReadBackBGRA(SceneVulkanReference::State& s, VkDeviceMemory memory, int32_t width, int32_t height, ComparedImage& image)
{
    const VkDeviceSize bytes = VkDeviceSize(width) * VkDeviceSize(height) * 4;
    void* mapped = nullptr;
    if (s.vk.vkMapMemory(s.device, memory, 0, bytes, 0, &mapped) != VK_SUCCESS)
        return false;
    image.width = uint32_t(width);
    image.height = uint32_t(height);
    image.rgba.resize(size_t(bytes));
    const uint8_t* bgra = static_cast<const uint8_t*>(mapped);
    // Swaps the first and third byte of each pixel and keeps green and alpha in place: the bytes
    // 10, 20, 30, 255 become 30, 20, 10, 255. Rows are packed without padding, so one index can
    // run over the whole picture.
    for (size_t i = 0; i < size_t(bytes); i += 4)
    {
        image.rgba[i + 0] = bgra[i + 2];
        image.rgba[i + 1] = bgra[i + 1];
        image.rgba[i + 2] = bgra[i + 0];
        image.rgba[i + 3] = bgra[i + 3];
    }
    s.vk.vkUnmapMemory(s.device, memory);
    return true;
}

// Waits for the whole queue instead of using a fence. When this returns true the commands have
// finished, so the read-back buffer may be mapped and the draw's objects destroyed.
bool SubmitAndWait(SceneVulkanReference::State& s, VkCommandBuffer commands)
{
    VkSubmitInfo submit = {};
    submit.sType = VK_STRUCTURE_TYPE_SUBMIT_INFO;
    submit.commandBufferCount = 1;
    submit.pCommandBuffers = &commands;
    return s.vk.vkQueueSubmit(s.queue, 1, &submit, VK_NULL_HANDLE) == VK_SUCCESS && s.vk.vkQueueWaitIdle(s.queue) == VK_SUCCESS;
}

// Shared by the depth image and the textured render pass, which must agree on it for the
// framebuffer to be valid.
constexpr VkFormat kTexturedDepthFormat = VK_FORMAT_D32_SFLOAT;

// Colour cleared and left for the copy that reads it; depth cleared and dropped.
bool MakeTexturedRenderPass(SceneVulkanReference::State& s, VkRenderPass& renderPass)
{
    VkAttachmentDescription attachments[2] = {};
    attachments[0].format = s.format;
    attachments[0].samples = VK_SAMPLE_COUNT_1_BIT;
    attachments[0].loadOp = VK_ATTACHMENT_LOAD_OP_CLEAR;
    attachments[0].storeOp = VK_ATTACHMENT_STORE_OP_STORE;
    attachments[0].stencilLoadOp = VK_ATTACHMENT_LOAD_OP_DONT_CARE;
    attachments[0].stencilStoreOp = VK_ATTACHMENT_STORE_OP_DONT_CARE;
    attachments[0].initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
    // The pass itself moves the colour image into the layout that the later copy names, so
    // DrawTexturedMeshes records no barrier between the two.
    attachments[0].finalLayout = VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL;
    // Depth starts as a copy of the colour description and keeps its single sample, its clear on
    // load and its undefined initial layout; the lines below change only what differs.
    attachments[1] = attachments[0];
    attachments[1].format = kTexturedDepthFormat;
    attachments[1].storeOp = VK_ATTACHMENT_STORE_OP_DONT_CARE;
    attachments[1].finalLayout = VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL;
    const VkAttachmentReference color = {0, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL};
    const VkAttachmentReference depth = {1, VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL};
    VkSubpassDescription subpass = {};
    subpass.pipelineBindPoint = VK_PIPELINE_BIND_POINT_GRAPHICS;
    subpass.colorAttachmentCount = 1;
    subpass.pColorAttachments = &color;
    subpass.pDepthStencilAttachment = &depth;
    VkSubpassDependency dependencies[2] = {};
    // Orders the texture uploads recorded earlier before the pass: what the transfers wrote
    // becomes visible to shader reads. The stages also cover the attachments, whose clear and
    // change of layout must not start ahead of earlier work on them.
    dependencies[0].srcSubpass = VK_SUBPASS_EXTERNAL;
    dependencies[0].dstSubpass = 0;
    dependencies[0].srcStageMask = VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT | VK_PIPELINE_STAGE_TRANSFER_BIT |
                                   VK_PIPELINE_STAGE_LATE_FRAGMENT_TESTS_BIT;
    dependencies[0].srcAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
    dependencies[0].dstStageMask = VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT | VK_PIPELINE_STAGE_EARLY_FRAGMENT_TESTS_BIT |
                                   VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT;
    dependencies[0].dstAccessMask = VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT | VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_WRITE_BIT |
                                    VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_READ_BIT | VK_ACCESS_SHADER_READ_BIT;
    // Makes the copy that follows wait for the colour writes. Without it the transfer could start
    // before the picture is finished, because the implicit dependency at the end of a pass makes
    // nothing visible to a later read.
    dependencies[1].srcSubpass = 0;
    dependencies[1].dstSubpass = VK_SUBPASS_EXTERNAL;
    dependencies[1].srcStageMask = VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT;
    dependencies[1].srcAccessMask = VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT;
    dependencies[1].dstStageMask = VK_PIPELINE_STAGE_TRANSFER_BIT;
    dependencies[1].dstAccessMask = VK_ACCESS_TRANSFER_READ_BIT;
    VkRenderPassCreateInfo info = {};
    info.sType = VK_STRUCTURE_TYPE_RENDER_PASS_CREATE_INFO;
    info.attachmentCount = 2;
    info.pAttachments = attachments;
    info.subpassCount = 1;
    info.pSubpasses = &subpass;
    info.dependencyCount = 2;
    info.pDependencies = dependencies;
    return s.vk.vkCreateRenderPass(s.device, &info, nullptr, &renderPass) == VK_SUCCESS;
}

// The texture views, sampler and one descriptor set per texture.
// A descriptor set per texture (binding 0), each with the fragment stage's uniform buffer at
// binding 1 when the draw has one.
bool MakeTexturedDescriptors(SceneVulkanReference::State& s, DrawObjects& o, bool withUniforms, int32_t secondTexture)
{
    // A negative index means no second texture. A second texture also counts only when there are
    // uniforms, since binding 2 is added on top of binding 1; without them the index is ignored.
    const bool withSecond = withUniforms && secondTexture >= 0;
    const ReferenceFunctions& vk = s.vk;
    VkSamplerCreateInfo sampler = {};
    sampler.sType = VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO;
    sampler.magFilter = VK_FILTER_LINEAR;
    sampler.minFilter = VK_FILTER_LINEAR;
    sampler.mipmapMode = VK_SAMPLER_MIPMAP_MODE_NEAREST;
    sampler.addressModeU = sampler.addressModeV = sampler.addressModeW = VK_SAMPLER_ADDRESS_MODE_REPEAT;
    // Textures here have a single mip level, so the level of detail is held at 0.
    sampler.maxLod = 0.0f;
    if (vk.vkCreateSampler(s.device, &sampler, nullptr, &o.sampler) != VK_SUCCESS)
        return false;
    VkDescriptorSetLayoutBinding bindings[3] = {};
    bindings[0].binding = 0;
    bindings[0].descriptorType = VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER;
    bindings[0].descriptorCount = 1;
    bindings[0].stageFlags = VK_SHADER_STAGE_FRAGMENT_BIT;
    bindings[1].binding = 1;
    bindings[1].descriptorType = VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER;
    bindings[1].descriptorCount = 1;
    bindings[1].stageFlags = VK_SHADER_STAGE_FRAGMENT_BIT;
    // Binding 2 is a second combined image sampler for the fragment stage, so it takes over
    // binding 0's type, count and stage and changes only the number.
    bindings[2] = bindings[0];
    bindings[2].binding = 2;
    VkDescriptorSetLayoutCreateInfo layout = {};
    layout.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO;
    // The array always describes three bindings and the count cuts it short: 1 for a texture
    // alone, 2 with uniforms, 3 with a second texture as well. Bindings past the count must not be
    // written to the sets below.
    layout.bindingCount = withSecond ? 3 : withUniforms ? 2 : 1;
    layout.pBindings = bindings;
    if (vk.vkCreateDescriptorSetLayout(s.device, &layout, nullptr, &o.setLayout) != VK_SUCCESS)
        return false;
    const uint32_t count = uint32_t(o.textures.size());
    // Sized to exactly what the sets take. Three textures with uniforms and a second texture need
    // 3 sets, 6 image samplers and 3 uniform buffers. Without uniforms the second entry is left
    // out through poolSizeCount.
    const VkDescriptorPoolSize sizes[2] = {{VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, withSecond ? 2 * count : count},
        {VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, count}};
    VkDescriptorPoolCreateInfo pool = {};
    pool.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO;
    pool.maxSets = count;
    pool.poolSizeCount = withUniforms ? 2 : 1;
    pool.pPoolSizes = sizes;
    if (vk.vkCreateDescriptorPool(s.device, &pool, nullptr, &o.pool) != VK_SUCCESS)
        return false;
    // Allocation wants one layout per set, so the same layout is repeated count times.
    const std::vector<VkDescriptorSetLayout> layouts(count, o.setLayout);
    VkDescriptorSetAllocateInfo allocate = {};
    allocate.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO;
    allocate.descriptorPool = o.pool;
    allocate.descriptorSetCount = count;
    allocate.pSetLayouts = layouts.data();
    o.sets.resize(count);
    if (vk.vkAllocateDescriptorSets(s.device, &allocate, o.sets.data()) != VK_SUCCESS)
        return false;
    for (uint32_t i = 0; i < count; ++i)
    {
        const VkDescriptorImageInfo image = {o.sampler, o.textures[i].view, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL};
        VkWriteDescriptorSet write = {};
        write.sType = VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET;
        write.dstSet = o.sets[i];
        write.dstBinding = 0;
        write.descriptorCount = 1;
        write.descriptorType = VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER;
        write.pImageInfo = &image;
        vk.vkUpdateDescriptorSets(s.device, 1, &write, 0, nullptr);
        // Without uniforms the layout has no binding 1, and o.uniforms holds no buffer to write
        // there.
        if (!withUniforms)
            continue;
        const VkDescriptorBufferInfo buffer = {o.uniforms.buffer, 0, VK_WHOLE_SIZE};
        VkWriteDescriptorSet uniforms = {};
        uniforms.sType = VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET;
        uniforms.dstSet = o.sets[i];
        uniforms.dstBinding = 1;
        uniforms.descriptorCount = 1;
        uniforms.descriptorType = VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER;
        uniforms.pBufferInfo = &buffer;
        vk.vkUpdateDescriptorSets(s.device, 1, &uniforms, 0, nullptr);
        if (!withSecond)
            continue;
        // The same second texture goes into all the sets, whichever texture is at binding 0. The
        // earlier write is reused: its set, count and type still hold, and only the binding and
        // the image change.
        const VkDescriptorImageInfo second = {o.sampler, o.textures[size_t(secondTexture)].view, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL};
        write.dstBinding = 2;
        write.pImageInfo = &second;
        vk.vkUpdateDescriptorSets(s.device, 1, &write, 0, nullptr);
    }
    return true;
}

// Pipeline for DrawTexturedMeshes. It starts from the shared triangle states and replaces the
// vertex input, the depth state and, for additive draws, the blending. The locals that info points
// to must all live until the create call at the end.
bool MakeTexturedPipeline(SceneVulkanReference::State& s, const SceneVulkanTexturedMeshes& draw, DrawObjects& o)
{
    const ReferenceFunctions& vk = s.vk;
    if (!MakeShaderModules(s, draw.vertexCode, draw.vertexBytes, draw.fragmentCode, draw.fragmentBytes, o))
        return false;
    // One range covers both values pushed for each draw: the colour at offset 0 and the receiver
    // right behind it. The fragment shader's push constant block must have the same order and
    // sizes.
    const VkPushConstantRange tint = {VK_SHADER_STAGE_FRAGMENT_BIT, 0, sizeof(SceneVulkanTexturedMeshes::Draw::color) +
        sizeof(SceneVulkanTexturedMeshes::Draw::receiver)};
    VkPipelineLayoutCreateInfo layout = {};
    layout.sType = VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO;
    layout.setLayoutCount = 1;
    layout.pSetLayouts = &o.setLayout;
    layout.pushConstantRangeCount = 1;
    layout.pPushConstantRanges = &tint;
    if (vk.vkCreatePipelineLayout(s.device, &layout, nullptr, &o.layout) != VK_SUCCESS)
        return false;

    // Each draw sets its own viewport and scissor.
    SceneVulkanTrianglePipeline states(1, nullptr, nullptr);
    VkGraphicsPipelineCreateInfo info = states.Info(o.vertex, o.fragment, o.layout, o.renderPass);
    // One interleaved buffer, where the stride is the whole vertex: 6 floats give 24 bytes.
    const VkVertexInputBindingDescription binding = {0, uint32_t(sizeof(float) * draw.vertexFloats), VK_VERTEX_INPUT_RATE_VERTEX};
    // The first four floats are location 0 in each layout. A vertex of just 4 floats has no other
    // attribute.
    std::vector<VkVertexInputAttributeDescription> attributes = {{0, 0, VK_FORMAT_R32G32B32A32_SFLOAT, 0}};
    if (draw.vertexFloats >= 6)
        attributes.push_back({1, 0, VK_FORMAT_R32G32_SFLOAT, sizeof(float) * 4});
    // After the first six floats, each further group of three becomes the next location. With 12
    // floats, first is 6 and then 9, giving location 2 at byte 24 and location 3 at byte 36.
    // DrawTexturedMeshes rejects counts that would leave a remainder, such as 7 or 8.
    for (uint32_t first = 6; first + 3 <= draw.vertexFloats; first += 3)
        attributes.push_back({uint32_t(attributes.size()), 0, VK_FORMAT_R32G32B32_SFLOAT, uint32_t(sizeof(float) * first)});
    VkPipelineVertexInputStateCreateInfo input = {};
    input.sType = VK_STRUCTURE_TYPE_PIPELINE_VERTEX_INPUT_STATE_CREATE_INFO;
    input.vertexBindingDescriptionCount = 1;
    input.pVertexBindingDescriptions = &binding;
    input.vertexAttributeDescriptionCount = uint32_t(attributes.size());
    input.pVertexAttributeDescriptions = attributes.data();
    VkPipelineDepthStencilStateCreateInfo depth = {};
    depth.sType = VK_STRUCTURE_TYPE_PIPELINE_DEPTH_STENCIL_STATE_CREATE_INFO;
    // Additive draws neither test nor write depth, so overlapping surfaces all contribute and none
    // hides another. Otherwise the nearer fragment wins, and of two at equal depth the first one
    // drawn stays.
    depth.depthTestEnable = draw.additive ? VK_FALSE : VK_TRUE;
    depth.depthWriteEnable = draw.additive ? VK_FALSE : VK_TRUE;
    depth.depthCompareOp = VK_COMPARE_OP_LESS;
    info.pVertexInputState = &input;
    info.pDepthStencilState = &depth;
    VkPipelineColorBlendAttachmentState add = {};
    add.blendEnable = VK_TRUE;
    // Source and destination are both taken in full and added: 0.25 over 0.5 gives 0.75. The UNORM
    // target clamps sums above 1.
    add.srcColorBlendFactor = add.dstColorBlendFactor = add.srcAlphaBlendFactor = add.dstAlphaBlendFactor = VK_BLEND_FACTOR_ONE;
    add.colorBlendOp = add.alphaBlendOp = VK_BLEND_OP_ADD;
    add.colorWriteMask = VK_COLOR_COMPONENT_R_BIT | VK_COLOR_COMPONENT_G_BIT | VK_COLOR_COMPONENT_B_BIT | VK_COLOR_COMPONENT_A_BIT;
    // A copy of the shared blend state, so that its attachment pointer can be changed while its
    // other fields keep their values. Opaque draws leave info pointing at the original.
    VkPipelineColorBlendStateCreateInfo blend = *info.pColorBlendState;
    if (draw.additive)
    {
        blend.pAttachments = &add;
        info.pColorBlendState = &blend;
    }
    return vk.vkCreateGraphicsPipelines(s.device, VK_NULL_HANDLE, 1, &info, nullptr, &o.pipeline) == VK_SUCCESS;
}
} // namespace

// Only allocates the state. The library, the instance and the device wait for Start, and a draw
// before that is refused with an error.
SceneVulkanReference::SceneVulkanReference() : m_State(std::make_unique<State>())
{
}

// Works after a Start that stopped partway, since each level is taken down only if it was made.
// The order is children first: command pool, device, messenger, instance. State itself is freed
// after this body, so the callback still has a valid object while vkDestroyInstance runs.
SceneVulkanReference::~SceneVulkanReference()
{
    State& s = *m_State;
    const ReferenceFunctions& vk = s.vk;
    if (s.device != VK_NULL_HANDLE)
    {
        // The pool and its command buffers may not be destroyed while the device is still working
        // on them.
        vk.vkDeviceWaitIdle(s.device);
        if (s.pool != VK_NULL_HANDLE)
            vk.vkDestroyCommandPool(s.device, s.pool, nullptr);
        vk.vkDestroyDevice(s.device, nullptr);
    }
    if (s.instance != VK_NULL_HANDLE)
    {
        if (s.messenger != VK_NULL_HANDLE)
            vk.vkDestroyDebugUtilsMessengerEXT(s.instance, s.messenger, nullptr);
        vk.vkDestroyInstance(s.instance, nullptr);
    }
    // The library stays open: the driver's own allocations that live until exit would otherwise
    // lose the library that made them.
}

// Each step needs the one before it: library, loader entry point, instance, function table,
// messenger, physical device, device, queue and pool. On failure it returns false with a text in
// error and leaves what was made in State for the destructor.
bool SceneVulkanReference::Start(std::string& error)
{
    State& s = *m_State;
    ReferenceFunctions& vk = s.vk;
    // RTLD_LOCAL keeps the library's symbols out of the global scope, so the entry points are
    // reached through this handle alone. RTLD_NOW resolves its symbols at once, and an unresolved
    // one fails here instead of in a later call.
    s.library = dlopen("libvulkan.so.1", RTLD_NOW | RTLD_LOCAL);
    if (s.library == nullptr)
    {
        error = "the reference cannot open libvulkan.so.1";
        return false;
    }
    vk.vkGetInstanceProcAddr = reinterpret_cast<PFN_vkGetInstanceProcAddr>(dlsym(s.library, "vkGetInstanceProcAddr"));
    if (vk.vkGetInstanceProcAddr == nullptr)
    {
        error = "the reference's Vulkan library has no vkGetInstanceProcAddr";
        return false;
    }
    // vkCreateInstance is one of the few functions that can be looked up without an instance. The
    // others are fetched further down, once there is one.
    vk.vkCreateInstance = reinterpret_cast<PFN_vkCreateInstance>(vk.vkGetInstanceProcAddr(VK_NULL_HANDLE, "vkCreateInstance"));

    VkApplicationInfo application = {};
    application.sType = VK_STRUCTURE_TYPE_APPLICATION_INFO;
    application.pApplicationName = "QueltGfxScene reference";
    application.apiVersion = VK_API_VERSION_1_0;
    const char* extensions[] = {VK_EXT_DEBUG_UTILS_EXTENSION_NAME};
    // The messenger is chained in too, so creation and destruction are heard.
    VkDebugUtilsMessengerCreateInfoEXT messenger = s.MessengerInfo();
    VkInstanceCreateInfo info = {};
    info.sType = VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO;
    info.pNext = &messenger;
    info.pApplicationInfo = &application;
    // The debug extension is required: if it is absent, vkCreateInstance fails and Start with it.
    // It must be enabled here for the messenger functions to be found in the fetch below.
    info.enabledExtensionCount = 1;
    info.ppEnabledExtensionNames = extensions;
    // The lookup's result is tested in the same condition, before the call, so a missing function
    // gives the same error as a failed creation.
    if (vk.vkCreateInstance == nullptr || vk.vkCreateInstance(&info, nullptr, &s.instance) != VK_SUCCESS)
    {
        error = "the reference's Vulkan instance could not be made";
        return false;
    }
#define QUELT_REFERENCE_FETCH(name) vk.name = reinterpret_cast<PFN_##name>(vk.vkGetInstanceProcAddr(s.instance, #name));
    // Fills the whole table first and checks it afterwards, so the first name in list order that
    // came back null is the one in the error text. Past the check, the draws and helpers call
    // through the table without testing pointers.
    QUELT_REFERENCE_VK_FUNCTIONS(QUELT_REFERENCE_FETCH)
#undef QUELT_REFERENCE_FETCH
#define QUELT_REFERENCE_CHECK(name)                                                                                    \
    if (vk.name == nullptr)                                                                                            \
    {                                                                                                                  \
        error = "the reference's Vulkan instance lacks " #name;                                                        \
        return false;                                                                                                  \
    }
    QUELT_REFERENCE_VK_FUNCTIONS(QUELT_REFERENCE_CHECK)
#undef QUELT_REFERENCE_CHECK
    if (vk.vkCreateDebugUtilsMessengerEXT(s.instance, &messenger, nullptr, &s.messenger) != VK_SUCCESS)
    {
        error = "the reference's debug messenger could not be made";
        return false;
    }

    // The usual two calls, first for the count and then for the handles. With no devices the
    // vector stays empty, the loop is skipped and the error below is reported.
    uint32_t count = 0;
    vk.vkEnumeratePhysicalDevices(s.instance, &count, nullptr);
    std::vector<VkPhysicalDevice> devices(count);
    if (count != 0)
        vk.vkEnumeratePhysicalDevices(s.instance, &count, devices.data());
    for (VkPhysicalDevice device : devices)
    {
        uint32_t familyCount = 0;
        vk.vkGetPhysicalDeviceQueueFamilyProperties(device, &familyCount, nullptr);
        std::vector<VkQueueFamilyProperties> families(familyCount);
        vk.vkGetPhysicalDeviceQueueFamilyProperties(device, &familyCount, families.data());
        // The null test in the condition stops the search at the first graphics family, so a later
        // family of the same device cannot replace it.
        for (uint32_t family = 0; family < familyCount && s.physicalDevice == VK_NULL_HANDLE; ++family)
        {
            if ((families[family].queueFlags & VK_QUEUE_GRAPHICS_BIT) != 0)
            {
                s.physicalDevice = device;
                s.queueFamily = family;
            }
        }
        // Takes the first device in the loader's order that has a graphics queue; its type and its
        // limits are not looked at.
        if (s.physicalDevice != VK_NULL_HANDLE)
            break;
    }
    if (s.physicalDevice == VK_NULL_HANDLE)
    {
        error = "the reference found no Vulkan device with a graphics queue";
        return false;
    }
    vk.vkGetPhysicalDeviceMemoryProperties(s.physicalDevice, &s.memory);
    const float priority = 1.0f;
    VkDeviceQueueCreateInfo queue = {};
    queue.sType = VK_STRUCTURE_TYPE_DEVICE_QUEUE_CREATE_INFO;
    queue.queueFamilyIndex = s.queueFamily;
    queue.queueCount = 1;
    queue.pQueuePriorities = &priority;
    // No device extension or optional feature is enabled, so the shaders and pipelines drawn here
    // have to manage with core Vulkan 1.0 behaviour.
    VkDeviceCreateInfo deviceInfo = {};
    deviceInfo.sType = VK_STRUCTURE_TYPE_DEVICE_CREATE_INFO;
    deviceInfo.queueCreateInfoCount = 1;
    deviceInfo.pQueueCreateInfos = &queue;
    if (vk.vkCreateDevice(s.physicalDevice, &deviceInfo, nullptr, &s.device) != VK_SUCCESS)
    {
        error = "the reference's Vulkan device could not be made";
        return false;
    }
    vk.vkGetDeviceQueue(s.device, s.queueFamily, 0, &s.queue);
    // No flags are set, so buffers from this pool cannot be reset one by one. Each draw allocates
    // a new one and records it once.
    VkCommandPoolCreateInfo pool = {};
    pool.sType = VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO;
    pool.queueFamilyIndex = s.queueFamily;
    if (vk.vkCreateCommandPool(s.device, &pool, nullptr, &s.pool) != VK_SUCCESS)
    {
        error = "the reference's command pool could not be made";
        return false;
    }
    return true;
}

// Draws triangles without vertex buffers: the shaders get only the vertex index. The picture is
// cleared, drawn at its own size and sample count, blitted to the shown size if one is given, and
// read back. It returns true only when image has been filled.
bool SceneVulkanReference::DrawTriangles(const SceneVulkanTriangles& draw, ComparedImage& image, std::string& error)
{
    State& s = *m_State;
    const ReferenceFunctions& vk = s.vk;
    if (s.device == VK_NULL_HANDLE)
    {
        error = "the reference was not started";
        return false;
    }
    // Only these sample counts can be turned into Vulkan's flag bits by the cast in MakeImage; 3,
    // for example, would mean the bits for 1 and 2 together. A size below 1 would make an invalid
    // image.
    if (draw.width < 1 || draw.height < 1 || (draw.samples != 1 && draw.samples != 2 && draw.samples != 4 && draw.samples != 8) ||
        draw.vertexCode == nullptr || draw.fragmentCode == nullptr)
    {
        error = "the reference was asked for an impossible picture";
        return false;
    }
    // Must come before the images and the render pass, since both read the format from State.
    s.format = draw.linearColorSpace ? kLinearReferenceFormat : kGammaReferenceFormat;
    const bool multisampled = draw.samples > 1;
    // Both shown sizes must be positive to count. If either is zero or less, the picture is read
    // back at the size it was drawn.
    const bool scaled = draw.shownWidth > 0 && draw.shownHeight > 0;
    const int32_t readWidth = scaled ? draw.shownWidth : draw.width;
    const int32_t readHeight = scaled ? draw.shownHeight : draw.height;

    DrawObjects o;
    // Once made turns false, the later steps are skipped and the first error text survives, until
    // the single clean-up ahead of the recording.
    bool made = true;
    if (multisampled)
        made = MakeImage(s, draw.width, draw.height, draw.samples, VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT, o.multisampled, error);
    // This image is both the single-sample target of the pass and the source of the copy or blit,
    // hence the two usages. The multisampled image needs neither transfer usage, as only the pass
    // touches it.
    made = made && MakeImage(s, draw.width, draw.height, 1,
                       VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | VK_IMAGE_USAGE_TRANSFER_SRC_BIT, o.rendered, error);
    if (scaled)
        made = made && MakeImage(s, readWidth, readHeight, 1, VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_TRANSFER_SRC_BIT,
                           o.shown, error);
    if (made && !MakeRenderPass(s, draw.samples, o.renderPass))
    {
        error = "the reference render pass could not be made";
        made = false;
    }
    if (made)
    {
        // With multisampling the pass has two attachments, the multisampled image and then the
        // single-sample one that is read afterwards. With one sample, the rendered image is
        // attachment 0 and the count of 1 hides the second entry.
        const VkImageView views[2] = {multisampled ? o.multisampled.view : o.rendered.view, o.rendered.view};
        VkFramebufferCreateInfo framebuffer = {};
        framebuffer.sType = VK_STRUCTURE_TYPE_FRAMEBUFFER_CREATE_INFO;
        framebuffer.renderPass = o.renderPass;
        framebuffer.attachmentCount = multisampled ? 2 : 1;
        framebuffer.pAttachments = views;
        framebuffer.width = uint32_t(draw.width);
        framebuffer.height = uint32_t(draw.height);
        framebuffer.layers = 1;
        if (vk.vkCreateFramebuffer(s.device, &framebuffer, nullptr, &o.framebuffer) != VK_SUCCESS)
        {
            error = "the reference framebuffer could not be made";
            made = false;
        }
    }
    if (made && !MakePipeline(s, draw, o))
    {
        error = "the reference pipeline could not be made from the scene's SPIR-V";
        made = false;
    }
    const VkDeviceSize readBytes = VkDeviceSize(readWidth) * VkDeviceSize(readHeight) * 4;
    if (made)
    {
        HostBuffer read;
        made = MakeHostBuffer(s, readBytes, VK_BUFFER_USAGE_TRANSFER_DST_BIT, nullptr, read);
        // Handed over before the result is tested, so a buffer whose memory could not be had is
        // still destroyed with the other objects.
        o.readBuffer = read.buffer;
        o.readMemory = read.memory;
        if (!made)
            error = "the reference read-back buffer could not be made";
    }
    if (made)
    {
        VkCommandBufferAllocateInfo allocate = {};
        allocate.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO;
        allocate.commandPool = s.pool;
        allocate.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
        allocate.commandBufferCount = 1;
        made = vk.vkAllocateCommandBuffers(s.device, &allocate, &o.commands) == VK_SUCCESS;
    }
    if (!made)
    {
        DestroyDrawObjects(s, o);
        return false;
    }

    VkCommandBufferBeginInfo begin = {};
    begin.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO;
    begin.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
    vk.vkBeginCommandBuffer(o.commands, &begin);
    VkClearValue clear = {};
    std::memcpy(clear.color.float32, draw.clear, sizeof(draw.clear));
    const VkRenderPassBeginInfo pass = SceneColorPassBegin(o.renderPass, o.framebuffer, uint32_t(draw.width), uint32_t(draw.height), clear);
    vk.vkCmdBeginRenderPass(o.commands, &pass, VK_SUBPASS_CONTENTS_INLINE);
    vk.vkCmdBindPipeline(o.commands, VK_PIPELINE_BIND_POINT_GRAPHICS, o.pipeline);
    // A count of zero draws nothing and gives a picture of the clear colour alone, since the pass
    // still runs.
    if (draw.vertexCount != 0)
        vk.vkCmdDraw(o.commands, draw.vertexCount, 1, 0, 0);
    vk.vkCmdEndRenderPass(o.commands);

    // The blit and the copy both name TRANSFER_SRC_OPTIMAL for the rendered image without a
    // barrier here, so the render pass must leave it in that layout.
    VkImage readImage = o.rendered.image;
    if (scaled)
    {
        // Starting from UNDEFINED discards the old contents, which costs nothing because the blit
        // writes the whole image.
        const VkImageMemoryBarrier toDestination = ColorImageBarrier(o.shown.image, 0, VK_ACCESS_TRANSFER_WRITE_BIT,
            VK_IMAGE_LAYOUT_UNDEFINED, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL);
        vk.vkCmdPipelineBarrier(o.commands, VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT, 0, 0, nullptr,
            0, nullptr, 1, &toDestination);
        // The first corner of each region stays at 0, 0, 0 from the initialisation, so the whole
        // picture is stretched or shrunk to the whole shown size. A 64 by 64 picture shown at 128
        // by 32 is doubled across and halved down, with linear filtering.
        VkImageBlit blit = {};
        blit.srcSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
        blit.srcOffsets[1] = {draw.width, draw.height, 1};
        blit.dstSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
        blit.dstOffsets[1] = {readWidth, readHeight, 1};
        vk.vkCmdBlitImage(o.commands, o.rendered.image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, o.shown.image,
            VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &blit, VK_FILTER_LINEAR);
        // The copy below reads what the blit wrote, so it has to wait for that write and needs the
        // image in the source layout.
        const VkImageMemoryBarrier toSource = ColorImageBarrier(o.shown.image, VK_ACCESS_TRANSFER_WRITE_BIT,
            VK_ACCESS_TRANSFER_READ_BIT, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL);
        vk.vkCmdPipelineBarrier(o.commands, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT, 0, 0, nullptr, 0,
            nullptr, 1, &toSource);
        readImage = o.shown.image;
    }
    // A row length and image height of zero mean tightly packed rows, which is the layout
    // ReadBackBGRA walks through.
    VkBufferImageCopy copy = {};
    copy.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
    copy.imageExtent = {uint32_t(readWidth), uint32_t(readHeight), 1};
    vk.vkCmdCopyImageToBuffer(o.commands, readImage, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, o.readBuffer, 1, &copy);
    // Waiting for the queue does not by itself make device writes visible to a host read; this
    // barrier does, and it must be recorded after the copy.
    const VkBufferMemoryBarrier toHost = SceneHostReadBarrier(o.readBuffer);
    vk.vkCmdPipelineBarrier(o.commands, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_HOST_BIT, 0, 0, nullptr, 1, &toHost, 0,
        nullptr);
    vk.vkEndCommandBuffer(o.commands);

    // The buffer is mapped only if the submit and the wait both succeeded, so a failed run never
    // hands out its contents.
    const bool read = SubmitAndWait(s, o.commands) && ReadBackBGRA(s, o.readMemory, readWidth, readHeight, image);
    if (!read)
        error = "the reference's commands did not run";
    DestroyDrawObjects(s, o);
    return read;
}

// Draws ranges of one vertex buffer, each with its own texture, viewport and push constants, into
// a colour and a depth image. All input is checked before the first Vulkan object is made. From
// there on, each failure goes through the fail lambda, which cleans up and returns false.
bool SceneVulkanReference::DrawTexturedMeshes(const SceneVulkanTexturedMeshes& draw, ComparedImage& image, std::string& error)
{
    State& s = *m_State;
    const ReferenceFunctions& vk = s.vk;
    if (s.device == VK_NULL_HANDLE)
    {
        error = "the reference was not started";
        return false;
    }
    // The counts that must not be zero size the buffers and the descriptor pool, which Vulkan does
    // not allow to be empty. A vertex has 4 floats, or 6 plus a multiple of 3: 6, 9 and 12 pass, 5
    // and 8 do not. The second texture is checked only against the upper end, as a negative index
    // means none.
    bool fits = draw.width >= 1 && draw.height >= 1 && draw.vertexCode != nullptr && draw.fragmentCode != nullptr &&
                draw.vertices != nullptr && draw.vertexCount != 0 && !draw.textures.empty() &&
                (draw.vertexFloats == 4 || (draw.vertexFloats >= 6 && (draw.vertexFloats - 6) % 3 == 0)) &&
                draw.secondTexture < int32_t(draw.textures.size());
    for (const SceneVulkanTexturedMeshes::Draw& d : draw.draws)
    {
        // The range is tested by subtraction because firstVertex + vertexCount could wrap around.
        // With 36 vertices and a first of 30, at most 6 may follow. The test before it makes sure
        // that the difference cannot itself go below zero.
        fits = fits && d.texture < draw.textures.size() && d.firstVertex <= draw.vertexCount && d.vertexCount <= draw.vertexCount - d.firstVertex;
        const int32_t* v = d.viewport;
        // A width of 0 stands for the whole target, and the other three values are then ignored.
        // Otherwise the rectangle must lie inside the target; the sums are made in 64 bits so that
        // large values cannot overflow and slip through.
        fits = fits && (v[2] == 0 || (v[0] >= 0 && v[1] >= 0 && v[2] >= 1 && v[3] >= 1 && int64_t(v[0]) + v[2] <= draw.width &&
                                         int64_t(v[1]) + v[3] <= draw.height));
    }
    // Summed even while fits is false, but used only once all the checks have passed. Textures of
    // 2 by 2 and 4 by 4 give 16 + 64 = 80 bytes.
    VkDeviceSize stagingBytes = 0;
    for (const SceneVulkanTexturedMeshes::Texture& texture : draw.textures)
    {
        fits = fits && texture.width >= 1 && texture.height >= 1 && texture.rgba != nullptr;
        stagingBytes += VkDeviceSize(texture.width) * VkDeviceSize(texture.height) * 4;
    }
    if (!fits)
    {
        error = "the reference was asked for an impossible picture";
        return false;
    }
    // Textured draws have no linear colour space option, so the target is the UNORM format
    // whatever the last DrawTriangles call set.
    s.format = kGammaReferenceFormat;

    DrawObjects o;
    // Takes the text by value, so that a caller may pass error itself: it is copied first and then
    // moved back. It always returns false, which lets the callers return its result.
    const auto fail = [&](std::string what) {
        error = std::move(what);
        DestroyDrawObjects(s, o);
        return false;
    };
    if (!MakeImage(s, draw.width, draw.height, 1, VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | VK_IMAGE_USAGE_TRANSFER_SRC_BIT, o.rendered,
            error) ||
        !MakeImage(s, draw.width, draw.height, 1, VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT, o.depth, error, kTexturedDepthFormat))
        return fail(error);
    // Sized before the images are made, so that if one fails, the slots after it hold null handles
    // and the clean-up passes over them.
    o.textures.resize(draw.textures.size());
    std::vector<uint8_t> staged;
    staged.reserve(size_t(stagingBytes));
    for (size_t i = 0; i < draw.textures.size(); ++i)
    {
        const SceneVulkanTexturedMeshes::Texture& texture = draw.textures[i];
        // The format is given because the source bytes are red first, unlike the blue-first colour
        // target that MakeImage would choose by itself.
        if (!MakeImage(s, texture.width, texture.height, 1, VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT, o.textures[i],
                error, VK_FORMAT_R8G8B8A8_UNORM))
            return fail(error);
        // Texels are packed one texture after the other in list order. The upload loop walks the
        // same order with the same sizes to find each texture's offset.
        staged.insert(staged.end(), texture.rgba, texture.rgba + size_t(texture.width) * size_t(texture.height) * 4);
    }
    const VkDeviceSize readBytes = VkDeviceSize(draw.width) * VkDeviceSize(draw.height) * 4;
    HostBuffer read;
    // No uniforms means no uniform buffer at all, since one of zero bytes could not be made, and
    // no binding 1 in the descriptor sets.
    const bool withUniforms = !draw.fragmentUniforms.empty();
    // The || chain stops at the first buffer that fails. The vertex size is count times floats
    // times 4 bytes: 36 vertices of 6 floats take 864.
    if (!MakeHostBuffer(s, VkDeviceSize(draw.vertexCount) * sizeof(float) * draw.vertexFloats, VK_BUFFER_USAGE_VERTEX_BUFFER_BIT,
            draw.vertices, o.vertices) ||
        (withUniforms && !MakeHostBuffer(s, VkDeviceSize(draw.fragmentUniforms.size() * sizeof(float)), VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT,
                             draw.fragmentUniforms.data(), o.uniforms)) ||
        !MakeHostBuffer(s, stagingBytes, VK_BUFFER_USAGE_TRANSFER_SRC_BIT, staged.data(), o.staging) ||
        !MakeHostBuffer(s, readBytes, VK_BUFFER_USAGE_TRANSFER_DST_BIT, nullptr, read))
    {
        // The read-back buffer is still in a local here, so its handles go into o before fail
        // destroys the draw's objects.
        o.readBuffer = read.buffer;
        o.readMemory = read.memory;
        return fail("the reference's buffers could not be made");
    }
    o.readBuffer = read.buffer;
    o.readMemory = read.memory;
    if (!MakeTexturedRenderPass(s, o.renderPass))
        return fail("the reference render pass could not be made");
    // The order matches the attachments of MakeTexturedRenderPass: colour is 0 and depth is 1.
    const VkImageView views[2] = {o.rendered.view, o.depth.view};
    VkFramebufferCreateInfo framebuffer = {};
    framebuffer.sType = VK_STRUCTURE_TYPE_FRAMEBUFFER_CREATE_INFO;
    framebuffer.renderPass = o.renderPass;
    framebuffer.attachmentCount = 2;
    framebuffer.pAttachments = views;
    framebuffer.width = uint32_t(draw.width);
    framebuffer.height = uint32_t(draw.height);
    framebuffer.layers = 1;
    if (vk.vkCreateFramebuffer(s.device, &framebuffer, nullptr, &o.framebuffer) != VK_SUCCESS)
        return fail("the reference framebuffer could not be made");
    // Comes after the textures and buffers, whose handles it writes into the sets, and before the
    // pipeline, whose layout is built on the set layout made here.
    if (!MakeTexturedDescriptors(s, o, withUniforms, draw.secondTexture))
        return fail("the reference's sampler and descriptor sets could not be made");
    if (!MakeTexturedPipeline(s, draw, o))
        return fail("the reference pipeline could not be made from the scene's SPIR-V");
    VkCommandBufferAllocateInfo allocate = {};
    allocate.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO;
    allocate.commandPool = s.pool;
    allocate.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
    allocate.commandBufferCount = 1;
    if (vk.vkAllocateCommandBuffers(s.device, &allocate, &o.commands) != VK_SUCCESS)
        return fail("the reference's command buffer could not be made");

    VkCommandBufferBeginInfo begin = {};
    begin.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO;
    begin.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
    vk.vkBeginCommandBuffer(o.commands, &begin);
    // The texels go up first, then the textures turn readable by the fragment stage.
    VkDeviceSize offset = 0;
    for (size_t i = 0; i < draw.textures.size(); ++i)
    {
        const SceneVulkanTexturedMeshes::Texture& texture = draw.textures[i];
        // The new image has no contents to keep, so it goes from UNDEFINED straight to the copy's
        // destination layout, with nothing earlier to wait for.
        const VkImageMemoryBarrier toDestination = ColorImageBarrier(o.textures[i].image, 0, VK_ACCESS_TRANSFER_WRITE_BIT,
            VK_IMAGE_LAYOUT_UNDEFINED, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL);
        vk.vkCmdPipelineBarrier(o.commands, VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT, 0, 0, nullptr, 0,
            nullptr, 1, &toDestination);
        VkBufferImageCopy copy = {};
        copy.bufferOffset = offset;
        copy.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
        copy.imageExtent = {uint32_t(texture.width), uint32_t(texture.height), 1};
        vk.vkCmdCopyBufferToImage(o.commands, o.staging.buffer, o.textures[i].image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &copy);
        // The layout reached here is the one the descriptor sets name for the texture. The barrier
        // also holds back fragment shading until the texels have arrived.
        const VkImageMemoryBarrier toShader = ColorImageBarrier(o.textures[i].image, VK_ACCESS_TRANSFER_WRITE_BIT, VK_ACCESS_SHADER_READ_BIT,
            VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
        vk.vkCmdPipelineBarrier(o.commands, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT, 0, 0, nullptr, 0,
            nullptr, 1, &toShader);
        // Must grow by the same number of bytes that the staging loop appended, or the later
        // textures would read their neighbours' texels. It stays a multiple of 4, as the copy
        // demands for this format.
        offset += VkDeviceSize(texture.width) * VkDeviceSize(texture.height) * 4;
    }
    VkClearValue clears[2] = {};
    std::memcpy(clears[0].color.float32, draw.clear, sizeof(draw.clear));
    // Depth starts at the far end, 1, so with the LESS test whatever lies nearer than that can be
    // drawn.
    clears[1].depthStencil = {1.0f, 0};
    // The helper is given the colour clear only. This pass clears two attachments, so the count
    // and the pointer are replaced with the full array, which is indexed by attachment.
    VkRenderPassBeginInfo pass = SceneColorPassBegin(o.renderPass, o.framebuffer, uint32_t(draw.width), uint32_t(draw.height), clears[0]);
    pass.clearValueCount = 2;
    pass.pClearValues = clears;
    vk.vkCmdBeginRenderPass(o.commands, &pass, VK_SUBPASS_CONTENTS_INLINE);
    vk.vkCmdBindPipeline(o.commands, VK_PIPELINE_BIND_POINT_GRAPHICS, o.pipeline);
    const VkDeviceSize vertexOffset = 0;
    vk.vkCmdBindVertexBuffers(o.commands, 0, 1, &o.vertices.buffer, &vertexOffset);
    for (const SceneVulkanTexturedMeshes::Draw& d : draw.draws)
    {
        // An empty draw is skipped before its state is set, so it leaves the picture as it is.
        if (d.vertexCount == 0)
            continue;
        // The draw's viewport is given from the bottom left, as GL's; Vulkan's rows run from the top.
        const int32_t* v = d.viewport;
        // The top row is the height less the bottom edge less the rectangle's own height. In a
        // target 100 high, a viewport at y 20 and 40 high starts at row 100 - 20 - 40 = 40 and
        // ends before row 80. The bounds check above keeps this from going negative.
        const VkRect2D scissor = v[2] == 0 ? VkRect2D {{0, 0}, {uint32_t(draw.width), uint32_t(draw.height)}}
                                           : VkRect2D {{v[0], draw.height - v[1] - v[3]}, {uint32_t(v[2]), uint32_t(v[3])}};
        // The viewport repeats the scissor rectangle, so the mesh is scaled to the same area it is
        // clipped to.
        const VkViewport viewport = {float(scissor.offset.x), float(scissor.offset.y), float(scissor.extent.width),
            float(scissor.extent.height), 0.0f, 1.0f};
        vk.vkCmdSetViewport(o.commands, 0, 1, &viewport);
        vk.vkCmdSetScissor(o.commands, 0, 1, &scissor);
        // Sets are numbered as the textures are, so the draw's texture index picks the set; it was
        // checked against the texture count above.
        vk.vkCmdBindDescriptorSets(o.commands, VK_PIPELINE_BIND_POINT_GRAPHICS, o.layout, 0, 1, &o.sets[d.texture], 0, nullptr);
        vk.vkCmdPushConstants(o.commands, o.layout, VK_SHADER_STAGE_FRAGMENT_BIT, 0, sizeof(d.color), d.color);
        // The offset is the size of the colour pushed just before, which keeps the two values side
        // by side as the pipeline layout's single range expects.
        vk.vkCmdPushConstants(o.commands, o.layout, VK_SHADER_STAGE_FRAGMENT_BIT, sizeof(d.color), sizeof(d.receiver), d.receiver);
        vk.vkCmdDraw(o.commands, d.vertexCount, 1, d.firstVertex, 0);
    }
    vk.vkCmdEndRenderPass(o.commands);
    VkBufferImageCopy copy = {};
    copy.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
    copy.imageExtent = {uint32_t(draw.width), uint32_t(draw.height), 1};
    // The colour image is already in the source layout, through the final layout of the textured
    // pass, and the pass's second dependency makes this copy wait for the drawing.
    vk.vkCmdCopyImageToBuffer(o.commands, o.rendered.image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, o.readBuffer, 1, &copy);
    const VkBufferMemoryBarrier toHost = SceneHostReadBarrier(o.readBuffer);
    vk.vkCmdPipelineBarrier(o.commands, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_HOST_BIT, 0, 0, nullptr, 1, &toHost, 0,
        nullptr);
    vk.vkEndCommandBuffer(o.commands);
    const bool done = SubmitAndWait(s, o.commands) && ReadBackBGRA(s, o.readMemory, draw.width, draw.height, image);
    if (!done)
        error = "the reference's commands did not run";
    DestroyDrawObjects(s, o);
    return done;
}

// Counts the warnings and errors since the instance was created, over all draws; nothing here sets
// it back to zero. A caller interested in one draw has to compare the counts before and after it.
int SceneVulkanReference::ValidationMessages() const
{
    std::lock_guard<std::mutex> lock(m_State->messagesMutex);
    return m_State->messages;
}

// The copy is made while the lock is held, so the caller's string cannot change under a message
// that arrives later.
std::string SceneVulkanReference::ValidationTexts() const
{
    std::lock_guard<std::mutex> lock(m_State->messagesMutex);
    return m_State->texts;
}

// Carries over size, samples, colour space and shown size from the context, and the clear colour
// from the caller. The shader code and the vertex count are not set here: the scene has to fill
// them in before it draws, as DrawTriangles turns down null code.
SceneVulkanTriangles SceneTrianglesFor(const GfxSceneContext& context, const float (&clear)[4])
{
    SceneVulkanTriangles draw;
    draw.width = context.width;
    draw.height = context.height;
    draw.samples = context.samples;
    for (int i = 0; i < 4; ++i)
        draw.clear[i] = clear[i];
    draw.linearColorSpace = context.linearColorSpace;
    draw.shownWidth = context.shownWidth;
    draw.shownHeight = context.shownHeight;
    return draw;
}

// Draws through the context's reference, which must exist and have been started. A failure is
// logged behind the scene's name and returned as false, so the caller need not handle the error
// text itself.
bool DrawSceneTriangles(GfxSceneContext& context, const SceneVulkanTriangles& draw, const char* scene, ComparedImage& image)
{
    std::string error;
    if (context.vulkanReference->DrawTriangles(draw, image, error))
        return true;
    context.Log("%s: %s\n", scene, error.c_str());
    return false;
}
