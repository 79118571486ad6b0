#pragma once
// Test support for the graphics-jobs tests: a Vulkan core device on the validation fixture's
// context (no window, so no swap chain surface), made the main thread's device, with the
// processor count the job-device pool sees faked for its construction; and the render-job items
// the tests hand it.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "Runtime/Core/Threads/AtomicNode.h"
#include "Runtime/Core/Threads/AtomicStack.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/RenderNodes/RenderJobContext.h"
#include "Runtime/GfxDevice/Textures/TextureIdMap.h"
#include "Runtime/GfxDevice/vulkan/Device/GfxDeviceVK.h"
#include "Runtime/GfxDevice/vulkan/TestSupport/Tests/VulkanValidationFixture.h"
#include "Runtime/GfxDevice/vulkan/Pipelines/VKPipelineTable.h"
#include "Runtime/GfxDevice/vulkan/Context/VulkanCoreDevice.h"

class GraphicsJobsDeviceTest : public VulkanValidationTest
{
protected:
    void SetUp() override
    {
        VulkanValidationTest::SetUp();
        if (HasFatalFailure())
            return;
        DestroyTextureIdMap();
        CreateTextureIdMap();
    }
    void TearDown() override
    {
        DestroyCoreDevice();
        DestroyTextureIdMap();
        VulkanValidationTest::TearDown();
    }

    VulkanCoreDevice& MakeCoreDevice(bool graphicsJobs, int32_t processors)
    {
        s_Processors = processors;
        SetVulkanProcessorCountQuery(&FakedProcessorCount);
        m_Core = new VulkanCoreDevice(kMemGfxDevice, Context(), graphicsJobs);
        SetVulkanProcessorCountQuery(nullptr);
        SetVulkanDeviceHandle(Device());
        m_Core->SetAsThreadDevice();
        return *m_Core;
    }
    void DestroyCoreDevice()
    {
        if (m_Core == nullptr)
            return;
        SetThreadGfxDevice(nullptr);
        delete m_Core;
        m_Core = nullptr;
        SetVulkanDeviceHandle(VK_NULL_HANDLE);
    }

    /// The devices in the pool now (taken off and put back in one step each).
    static size_t CountPooledJobDevices(VulkanCoreDevice& core)
    {
        AtomicNode* first = core.GetJobDevicePool()->PopAll();
        size_t count = 0;
        AtomicNode* last = nullptr;
        for (AtomicNode* node = first; node != nullptr; node = node->m_Next)
        {
            last = node;
            ++count;
        }
        if (first != nullptr)
            core.GetJobDevicePool()->PushAll(first, last);
        return count;
    }

    VulkanCoreDevice* m_Core = nullptr;

private:
    static int32_t FakedProcessorCount() { return s_Processors; }
    static inline int32_t s_Processors = 1;
};

/// One item of a graphics-jobs batch: remembers the device and command buffer it ran with and
/// counts its releases.
struct RecordingJobItem final : RenderJobContext
{
    void Release() override { releases.fetch_add(1); }

    GfxDevice* ranOn = nullptr;
    VKCommandBuffer* commandBuffer = nullptr;
    bool wasJobDevice = false;
    std::atomic<int> releases{0};
};

/// The job function of the tests: records nothing, notes where it ran.
inline void NoteWhereTheJobRan(RenderJobContext* context, void* userData)
{
    RecordingJobItem& item = static_cast<RecordingJobItem&>(*context);
    item.ranOn = context->m_Device;
    GfxDeviceVK* device = static_cast<GfxDeviceVK*>(context->m_Device);
    item.wasJobDevice = device != nullptr && device->IsJobDevice() && GetGfxDevice() == device;
    item.commandBuffer = device != nullptr ? device->GetCurrentCommandBuffer() : nullptr;
    if (userData != nullptr)
        static_cast<std::atomic<int>*>(userData)->fetch_add(1);
}
