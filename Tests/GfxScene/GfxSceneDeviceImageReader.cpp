#include "Tests/GfxScene/GfxSceneDeviceImageReader.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstring>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/vulkan/VKContext.h"
#include "Runtime/GfxDevice/vulkan/VKImage.h"
#include "Runtime/GfxDevice/vulkan/VKTexture.h"
#include "Runtime/GfxDevice/vulkan/VKTextureTable.h"

namespace
{
// The reader's own entry points, fetched through the device's handles from the library it opened.
#define QUELT_READER_VK_INSTANCE_FUNCTIONS(X)                                                                          \
    X(vkGetDeviceProcAddr)                                                                                             \
    X(vkGetPhysicalDeviceMemoryProperties)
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
    X(vkDeviceWaitIdle)

struct ReaderFunctions
{
    PFN_vkGetInstanceProcAddr vkGetInstanceProcAddr = nullptr;
#define QUELT_READER_MEMBER(name) PFN_##name name = nullptr;
    QUELT_READER_VK_INSTANCE_FUNCTIONS(QUELT_READER_MEMBER)
    QUELT_READER_VK_DEVICE_FUNCTIONS(QUELT_READER_MEMBER)
#undef QUELT_READER_MEMBER
};

// Texel (or block) geometry of the formats the scenes' images take.
struct ReaderFormat
{
    int32_t blockSide;
    int32_t blockBytes;
};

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
        case VK_FORMAT_BC1_RGB_UNORM_BLOCK:
        case VK_FORMAT_BC1_RGB_SRGB_BLOCK:
        case VK_FORMAT_BC1_RGBA_UNORM_BLOCK:
        case VK_FORMAT_BC1_RGBA_SRGB_BLOCK: return {4, 8};
        case VK_FORMAT_BC2_UNORM_BLOCK:
        case VK_FORMAT_BC2_SRGB_BLOCK:
        case VK_FORMAT_BC3_UNORM_BLOCK:
        case VK_FORMAT_BC3_SRGB_BLOCK: return {4, 16};
        default: return {0, 0};
    }
}

const VKImage* FindDeviceImage(uint32_t textureID)
{
    const TextureVK* texture = FindTexture<TextureVK>(textureID);
    return texture != nullptr ? texture->PeekImage() : nullptr;
}
} // namespace

struct DeviceImageReader::State
{
    void* library = nullptr;
    ReaderFunctions vk;
    VkDevice device = VK_NULL_HANDLE;
    VkQueue queue = VK_NULL_HANDLE;
    VkPhysicalDeviceMemoryProperties memory = {};
    VkCommandPool pool = VK_NULL_HANDLE;
    VkCommandBuffer commands = VK_NULL_HANDLE;
    /// Why the reader cannot read at all (empty when it can).
    std::string startError;
};

size_t DeviceImageLevelBytes(int32_t format, int32_t width, int32_t height)
{
    const ReaderFormat geometry = ReaderFormatOf(format);
    if (geometry.blockSide == 0 || width <= 0 || height <= 0)
        return 0;
    const size_t columns = size_t((width + geometry.blockSide - 1) / geometry.blockSide);
    const size_t rows = size_t((height + geometry.blockSide - 1) / geometry.blockSide);
    return columns * rows * size_t(geometry.blockBytes);
}

DeviceImageReader::DeviceImageReader(GfxDevice& device) : m_Device(device), m_State(new State())
{
    m_Device.FinishRendering();
    m_Device.AcquireThreadOwnership();
    State& s = *m_State;
    const VKContext& context = GetVulkanContext();
    if (context.instance == VK_NULL_HANDLE || context.device == VK_NULL_HANDLE || context.graphicsQueue == VK_NULL_HANDLE)
    {
        s.startError = "the Vulkan device has no instance, device or queue";
        return;
    }
    s.library = dlopen("libvulkan.so.1", RTLD_NOW | RTLD_LOCAL);
    if (s.library != nullptr)
        s.vk.vkGetInstanceProcAddr = reinterpret_cast<PFN_vkGetInstanceProcAddr>(dlsym(s.library, "vkGetInstanceProcAddr"));
    if (s.vk.vkGetInstanceProcAddr == nullptr)
    {
        s.startError = "the reader cannot open the Vulkan library";
        return;
    }
    ReaderFunctions& vk = s.vk;
#define QUELT_READER_FETCH_INSTANCE(name)                                                                              \
    vk.name = reinterpret_cast<PFN_##name>(vk.vkGetInstanceProcAddr(context.instance, #name));                         \
    if (vk.name == nullptr)                                                                                            \
        s.startError = "the device's instance lacks " #name;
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
    s.device = context.device;
    s.queue = context.graphicsQueue;
    vk.vkGetPhysicalDeviceMemoryProperties(context.physicalDevice, &s.memory);
    // The device's earlier submissions are done before the reader's copies read what they wrote.
    vk.vkDeviceWaitIdle(s.device);

    VkCommandPoolCreateInfo pool = {};
    pool.sType = VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO;
    pool.queueFamilyIndex = context.queueFamilyIndex;
    VkCommandBufferAllocateInfo allocate = {};
    allocate.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO;
    allocate.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
    allocate.commandBufferCount = 1;
    if (vk.vkCreateCommandPool(s.device, &pool, nullptr, &s.pool) != VK_SUCCESS)
    {
        s.pool = VK_NULL_HANDLE;
        s.startError = "the reader's command pool could not be made";
        return;
    }
    allocate.commandPool = s.pool;
    if (vk.vkAllocateCommandBuffers(s.device, &allocate, &s.commands) != VK_SUCCESS)
        s.startError = "the reader's command buffer could not be made";
}

DeviceImageReader::~DeviceImageReader()
{
    State& s = *m_State;
    if (s.pool != VK_NULL_HANDLE)
        s.vk.vkDestroyCommandPool(s.device, s.pool, nullptr);
    if (s.library != nullptr)
        dlclose(s.library);
    m_Device.ReleaseThreadOwnership();
}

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

bool DeviceImageReader::Read(uint32_t textureID, int32_t mip, int32_t layer, std::vector<uint8_t>& bytes, std::string& error)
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
    const int32_t layerCount = !levelInside ? 0 : volume ? std::max(int32_t(image->m_Extent.depth) >> mip, 1) : image->m_LayerCount;
    if (!levelInside || layer < 0 || layer >= layerCount)
    {
        error = "the level or layer lies outside the image";
        return false;
    }
    if (image->m_Samples != VK_SAMPLE_COUNT_1_BIT || image->m_AspectMask != VK_IMAGE_ASPECT_COLOR_BIT)
    {
        error = "the image is multisampled or not a colour image";
        return false;
    }
    // An image never written has no contents to read and no layout to go back to.
    if (image->m_Layout == VK_IMAGE_LAYOUT_UNDEFINED)
    {
        error = "the image was never written";
        return false;
    }
    const int32_t width = std::max(int32_t(image->m_Extent.width) >> mip, 1);
    const int32_t height = std::max(int32_t(image->m_Extent.height) >> mip, 1);
    const size_t size = DeviceImageLevelBytes(int32_t(image->m_Format), width, height);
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
    bool read = vk.vkCreateBuffer(s.device, &bufferInfo, nullptr, &buffer) == VK_SUCCESS;
    if (read)
    {
        VkMemoryRequirements needs = {};
        vk.vkGetBufferMemoryRequirements(s.device, buffer, &needs);
        const VkMemoryPropertyFlags wanted = VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT;
        uint32_t type = s.memory.memoryTypeCount;
        for (uint32_t index = 0; index < s.memory.memoryTypeCount && type == s.memory.memoryTypeCount; ++index)
            if ((needs.memoryTypeBits & (1u << index)) != 0 && (s.memory.memoryTypes[index].propertyFlags & wanted) == wanted)
                type = index;
        VkMemoryAllocateInfo allocate = {};
        allocate.sType = VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO;
        allocate.allocationSize = needs.size;
        allocate.memoryTypeIndex = type;
        read = type != s.memory.memoryTypeCount && vk.vkAllocateMemory(s.device, &allocate, nullptr, &memory) == VK_SUCCESS &&
               vk.vkBindBufferMemory(s.device, buffer, memory, 0) == VK_SUCCESS;
    }
    if (!read)
        error = "the reader's buffer could not be made";

    if (read)
    {
        VkImageMemoryBarrier toSource = {};
        toSource.sType = VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER;
        toSource.srcAccessMask = image->m_AccessMask | VK_ACCESS_MEMORY_WRITE_BIT;
        toSource.dstAccessMask = VK_ACCESS_TRANSFER_READ_BIT;
        toSource.oldLayout = image->m_Layout;
        toSource.newLayout = VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL;
        toSource.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
        toSource.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
        toSource.image = image->m_Image;
        toSource.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, uint32_t(mip), 1, volume ? 0u : uint32_t(layer), 1};
        // Back into the layout the device tracks, as its next use expects.
        VkImageMemoryBarrier back = toSource;
        back.srcAccessMask = VK_ACCESS_TRANSFER_READ_BIT;
        back.dstAccessMask = image->m_AccessMask;
        back.oldLayout = VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL;
        back.newLayout = image->m_Layout;
        VkBufferMemoryBarrier toHost = {};
        toHost.sType = VK_STRUCTURE_TYPE_BUFFER_MEMORY_BARRIER;
        toHost.srcAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
        toHost.dstAccessMask = VK_ACCESS_HOST_READ_BIT;
        toHost.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
        toHost.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
        toHost.buffer = buffer;
        toHost.size = VK_WHOLE_SIZE;
        VkBufferImageCopy region = {};
        region.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, uint32_t(mip), volume ? 0u : uint32_t(layer), 1};
        region.imageOffset = {0, 0, volume ? layer : 0};
        region.imageExtent = {uint32_t(width), uint32_t(height), 1};

        VkCommandBufferBeginInfo begin = {};
        begin.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO;
        begin.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
        vk.vkResetCommandPool(s.device, s.pool, 0);
        vk.vkBeginCommandBuffer(s.commands, &begin);
        vk.vkCmdPipelineBarrier(s.commands, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT, 0, 0, nullptr,
            0, nullptr, 1, &toSource);
        vk.vkCmdCopyImageToBuffer(s.commands, image->m_Image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, buffer, 1, &region);
        vk.vkCmdPipelineBarrier(s.commands, VK_PIPELINE_STAGE_TRANSFER_BIT,
            VK_PIPELINE_STAGE_ALL_COMMANDS_BIT | VK_PIPELINE_STAGE_HOST_BIT, 0, 0, nullptr, 1, &toHost, 1, &back);
        vk.vkEndCommandBuffer(s.commands);
        VkSubmitInfo submit = {};
        submit.sType = VK_STRUCTURE_TYPE_SUBMIT_INFO;
        submit.commandBufferCount = 1;
        submit.pCommandBuffers = &s.commands;
        read = vk.vkQueueSubmit(s.queue, 1, &submit, VK_NULL_HANDLE) == VK_SUCCESS && vk.vkQueueWaitIdle(s.queue) == VK_SUCCESS;
        void* mapped = nullptr;
        read = read && vk.vkMapMemory(s.device, memory, 0, size, 0, &mapped) == VK_SUCCESS;
        if (read)
        {
            bytes.assign(static_cast<const uint8_t*>(mapped), static_cast<const uint8_t*>(mapped) + size);
            vk.vkUnmapMemory(s.device, memory);
        }
        else
            error = "the reader's copy did not complete";
    }
    if (buffer != VK_NULL_HANDLE)
        vk.vkDestroyBuffer(s.device, buffer, nullptr);
    if (memory != VK_NULL_HANDLE)
        vk.vkFreeMemory(s.device, memory, nullptr);
    return read;
}
