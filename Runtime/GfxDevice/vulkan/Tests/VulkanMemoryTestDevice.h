#pragma once
// A logical device on the first physical device, under the validation layer with a messenger
// that counts warnings and errors, for the memory, buffer and scratch tests. HOME and
// XDG_CACHE_HOME point at a scratch folder, since the layer writes its cache there.
#include <string>
#include "Runtime/GfxDevice/vulkan/VKFunctions.h"

class VulkanMemoryTestDevice
{
public:
    /// False (and a reason in GetError) when no device could be made.
    bool Create();
    void Destroy();
    ~VulkanMemoryTestDevice() { Destroy(); }

    VkInstance instance = VK_NULL_HANDLE;
    VkPhysicalDevice physicalDevice = VK_NULL_HANDLE;
    VkDevice device = VK_NULL_HANDLE;
    VkQueue queue = VK_NULL_HANDLE;
    uint32_t queueFamily = 0;
    VkPhysicalDeviceMemoryProperties memoryProperties = {};
    VkPhysicalDeviceProperties properties = {};

    /// Warnings and errors heard since Create, with their texts.
    static int GetMessageCount();
    static const std::string& GetMessages();
    const std::string& GetError() const { return m_Error; }

    /// Runs `record` in a one-time primary command buffer, submits it and waits.
    template<typename Record>
    void RunCommands(Record record);
    VkCommandBuffer BeginOneTime();
    void SubmitAndWait(VkCommandBuffer commandBuffer);

private:
    VkDebugUtilsMessengerEXT m_Messenger = VK_NULL_HANDLE;
    VkCommandPool m_Pool = VK_NULL_HANDLE;
    std::string m_Error;
};

template<typename Record>
void VulkanMemoryTestDevice::RunCommands(Record record)
{
    VkCommandBuffer commandBuffer = BeginOneTime();
    record(commandBuffer);
    SubmitAndWait(commandBuffer);
}
