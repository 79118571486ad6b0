#pragma once
// A device with a release queue, a buffer allocator and a mode-0 command buffer that tests record
// into and run to completion. Completion is the test's own counter: RunAndWait submits, waits
// for the queue and marks the command buffer's fence value completed.
#include <memory>
#include "Runtime/GfxDevice/vulkan/TestSupport/Tests/VulkanValidationFixture.h"
#include "Runtime/GfxDevice/vulkan/Memory/VKBufferAllocator.h"
#include "Runtime/GfxDevice/vulkan/Submission/VKCommandBuffer.h"
#include "Runtime/GfxDevice/vulkan/Submission/VKReleaseQueue.h"

class VulkanBufferTest : public VulkanValidationTest
{
protected:
    void SetUp() override
    {
        VulkanValidationTest::SetUp();
        if (HasFatalFailure())
            return;
        s_Completed = 0;
        m_Queue = std::make_unique<VKReleaseQueue>(Device(), &CompletedCount);
        m_Allocator = std::make_unique<VKBufferAllocator>();
        m_Allocator->Initialize(Context().physicalDevice, Device(), m_Queue.get());
        m_Allocator->SetFinishRendering(&FinishRendering, this);
        m_CommandBuffer = std::make_unique<VKCommandBuffer>(Device(), Context().queueFamilyIndex);
        m_CommandBuffer->Reset(1);
        m_CommandBuffer->Begin(kVKCommandBufferPrimary, VK_NULL_HANDLE, VK_NULL_HANDLE, 0);
    }
    void TearDown() override
    {
        if (m_CommandBuffer != nullptr)
            RunAndWait();
        ReleaseAll();
        m_CommandBuffer.reset();
        if (m_Queue != nullptr)
            m_Queue->FlushAll();
        m_Allocator.reset();
        m_Queue.reset();
        VulkanValidationTest::TearDown();
    }
    /// Objects the test owns go before the queue and allocator; override to drop them.
    virtual void ReleaseAll() {}

    /// Submits what was recorded, waits, marks its fence completed and begins the next one.
    void RunAndWait()
    {
        if (m_CommandBuffer->GetCommandBuffer() != VK_NULL_HANDLE)
        {
            VkCommandBuffer handle = m_CommandBuffer->End();
            VkSubmitInfo submit = {};
            submit.sType = VK_STRUCTURE_TYPE_SUBMIT_INFO;
            submit.commandBufferCount = 1;
            submit.pCommandBuffers = &handle;
            vkQueueSubmit(Context().graphicsQueue, 1, &submit, VK_NULL_HANDLE);
            vkQueueWaitIdle(Context().graphicsQueue);
        }
        s_Completed = m_CommandBuffer->GetFenceValue();
        m_CommandBuffer->Reset(s_Completed + 1);
        m_CommandBuffer->Begin(kVKCommandBufferPrimary, VK_NULL_HANDLE, VK_NULL_HANDLE, 0);
        m_Queue->Collect();
    }

    static uint64_t CompletedCount() { return s_Completed; }
    static void FinishRendering(void* test) { static_cast<VulkanBufferTest*>(test)->RunAndWait(); }

    static inline uint64_t s_Completed = 0;
    std::unique_ptr<VKReleaseQueue> m_Queue;
    std::unique_ptr<VKBufferAllocator> m_Allocator;
    std::unique_ptr<VKCommandBuffer> m_CommandBuffer;
};
