#pragma once
// Test support for every Vulkan test that runs on the real driver: brings up the context on
// lavapipe with the Khronos validation layer and fails the test on any warning or error the layer
// reports, synchronisation hazards included, from instance creation to the leak reports of the
// device's and the instance's destruction. HOME and XDG_CACHE_HOME point at a scratch folder (the
// layer writes its cache there). Also: the capability overrides for the paths lavapipe never
// takes; single function-table entries are counted and failed through ScopedVulkanEntry.
//
//     class MyTest : public VulkanValidationTest {};
//     TEST_F(MyTest, X) { VkDevice device = Context().device; ... }  // TearDown checks the messages
#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <type_traits>

#include "Runtime/Core/Plugins/DynamicLibrary.h"
#include "Runtime/GfxDevice/Caps/GraphicsCaps.h"
#include "Runtime/GfxDevice/vulkan/Context/VKContext.h"
#include "Runtime/GfxDevice/vulkan/Context/VKDeviceDescription.h"
#include "Runtime/GfxDevice/vulkan/TestSupport/Tests/ScopedVulkanEntry.h"
#include "Runtime/GfxDevice/vulkan/TestSupport/Tests/VulkanValidationMessages.h"

/// Forces capability facts for the object's lifetime; the record's own values come back with it.
class ScopedVulkanCapabilityOverrides
{
public:
    explicit ScopedVulkanCapabilityOverrides(const VKCapabilityOverrides& overrides)
    {
        const VKCapabilities& vk = GetVulkanCapabilities();
        m_SeparateDeviceMemory = vk.hasSeparateDeviceMemory;
        m_HostCachedMemory = vk.hasHostCachedMemory;
        m_NonCoherentMemory = vk.forceNonCoherentMemory;
        m_RecreateCommandPools = vk.recreateCommandPools;
        m_ARM = vk.isARM;
        m_Qualcomm = vk.isQualcomm;
        SetVulkanCapabilityOverrides(overrides);
    }
    ~ScopedVulkanCapabilityOverrides()
    {
        SetVulkanCapabilityOverrides(VKCapabilityOverrides());
        VKCapabilities& vk = GetVulkanCapabilities();
        vk.hasSeparateDeviceMemory = m_SeparateDeviceMemory;
        vk.hasHostCachedMemory = m_HostCachedMemory;
        vk.forceNonCoherentMemory = m_NonCoherentMemory;
        vk.recreateCommandPools = m_RecreateCommandPools;
        vk.isARM = m_ARM;
        vk.isQualcomm = m_Qualcomm;
    }
    ScopedVulkanCapabilityOverrides(const ScopedVulkanCapabilityOverrides&) = delete;
    ScopedVulkanCapabilityOverrides& operator=(const ScopedVulkanCapabilityOverrides&) = delete;

private:
    bool m_SeparateDeviceMemory;
    bool m_HostCachedMemory;
    bool m_NonCoherentMemory;
    bool m_RecreateCommandPools;
    bool m_ARM;
    bool m_Qualcomm;
};

/// Brings up the context with validation in SetUp; TearDown destroys it and expects no message.
class VulkanValidationTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetVulkanValidationEnvironment();
        VulkanValidationMessages::Clear();
        BringUp();
    }

    void TearDown() override
    {
        ShutDown();
        EXPECT_EQ(VulkanValidationMessages::Count(), 0) << VulkanValidationMessages::Texts();
    }

    /// Creates the context watched by the messenger and describes the device.
    void BringUp()
    {
        ASSERT_TRUE(LoadVulkanLibrary());
        VKContext::AddInstanceExtension(VK_EXT_DEBUG_UTILS_EXTENSION_NAME);
        {
            ScopedWatchedVulkanInstances watched;
            m_Context = CreateVulkanContext();
        }
        ASSERT_NE(m_Context, nullptr) << "no Vulkan device (lavapipe) here";
        ASSERT_TRUE(VKContext::IsInstanceExtensionEnabled(VK_EXT_DEBUG_UTILS_EXTENSION_NAME));
        auto create = reinterpret_cast<PFN_vkCreateDebugUtilsMessengerEXT>(
            vkGetInstanceProcAddr(m_Context->instance, "vkCreateDebugUtilsMessengerEXT"));
        ASSERT_NE(create, nullptr);
        const VkDebugUtilsMessengerCreateInfoEXT info = VulkanValidationMessages::MessengerInfo();
        ASSERT_EQ(create(m_Context->instance, &info, nullptr, &m_Messenger), VK_SUCCESS);
        LogVulkanPhysicalDevice(GetGpuCapabilities(), *m_Context);
        // The loader closes the driver and the layer with the last instance; a sanitizer's leak
        // report at exit could then not name the library a block came from.
        KeepGraphicsDriverLibrariesLoaded();
    }

    /// Destroys the device (its leak reports still heard), the messenger and the context.
    void ShutDown()
    {
        if (m_Context == nullptr)
            return;
        if (m_Context->device != VK_NULL_HANDLE)
        {
            vkDeviceWaitIdle(m_Context->device);
            vkDestroyDevice(m_Context->device, nullptr);
            m_Context->device = VK_NULL_HANDLE;
        }
        auto destroy = reinterpret_cast<PFN_vkDestroyDebugUtilsMessengerEXT>(
            vkGetInstanceProcAddr(m_Context->instance, "vkDestroyDebugUtilsMessengerEXT"));
        if (destroy != nullptr && m_Messenger != VK_NULL_HANDLE)
            destroy(m_Context->instance, m_Messenger, nullptr);
        m_Messenger = VK_NULL_HANDLE;
        DestroyVulkanContext();
        m_Context = nullptr;
    }

    VKContext& Context() { return *m_Context; }
    VkDevice Device() const { return m_Context->device; }

private:
    VKContext* m_Context = nullptr;
    VkDebugUtilsMessengerEXT m_Messenger = VK_NULL_HANDLE;
};
