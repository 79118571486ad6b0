/*
 * Destroys objects once the completed count has reached their fence value: Release decides between
 * destroying now and queueing, and Collect or FlushAll later empties the queue from its front
 * under the mutex.
 */
#include "Runtime/GfxDevice/vulkan/Submission/VKReleaseQueue.h"

VkDevice VKReleasable::GetDevice() const
{
    return m_Queue != nullptr ? m_Queue->GetDevice() : VK_NULL_HANDLE;
}

void VKReleasable::Destroy(VKReleasable* object)
{
    if (object == nullptr)
        return;
    object->~VKReleasable();
    FreeMemory(object, kMemGfxDevice);
}

VKReleaseQueue::VKReleaseQueue(VkDevice device, CompletedCountFunction completedCount)
    : m_Device(device), m_CompletedCount(completedCount)
{
}

VKReleaseQueue::~VKReleaseQueue()
{
    FlushAll();
}

void VKReleaseQueue::Push(VKReleasable* object)
{
    MutexAutoLock lock(m_Mutex);
    m_Objects.push_back(object);
}

void VKReleaseQueue::Collect()
{
    MutexAutoLock lock(m_Mutex);
    // The first object still in use ends the pass. With 5 completed and queued values 4, 7, 5,
    // only the 4 goes; the 5 waits behind the 7.
    while (!m_Objects.empty())
    {
        VKReleasable* front = m_Objects.front();
        if (IsInUse(front->GetFenceValue()))
            break;
        m_Objects.pop_front();
        VKReleasable::Destroy(front);
    }
}

void VKReleaseQueue::FlushAll()
{
    MutexAutoLock lock(m_Mutex);
    if (m_Device != VK_NULL_HANDLE)
        vkDeviceWaitIdle(m_Device);
    while (!m_Objects.empty())
    {
        VKReleasable* front = m_Objects.front();
        m_Objects.pop_front();
        VKReleasable::Destroy(front);
    }
}

size_t VKReleaseQueue::GetQueuedCount()
{
    MutexAutoLock lock(m_Mutex);
    return m_Objects.size();
}

void Release(VKReleasable* object, bool force)
{
    if (object == nullptr)
        return;
    VKReleaseQueue* queue = object->GetQueue();
    // An object without a queue is destroyed at once even when `force` is set. Otherwise `force`
    // queues it even if its fence has completed.
    if (queue == nullptr || (!force && !queue->IsInUse(object->GetFenceValue())))
    {
        VKReleasable::Destroy(object);
        return;
    }
    queue->Push(object);
}
