#pragma once
// Deferred release: an object the GPU may still use carries the fence value of its last use and
// goes to its release queue instead of being deleted; once per frame Collect deletes, from the
// front, every object whose fence value has completed, keeping release order.
//
//     resource->GetFenceValue() = commandBuffer.GetFenceValue();
//     Release(resource, false);   // deleted now if that fence has completed, else queued
//
// Push, Collect and FlushAll may run on any thread; the completed count is read without a lock.
#include <cstdint>
#include <deque>
#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/GfxDevice/vulkan/Context/VKFunctions.h"

class VKReleaseQueue;

/// Base of everything released through the queue; allocated under "GfxDevice", 16-byte aligned.
class VKReleasable
{
public:
    explicit VKReleasable(VKReleaseQueue* queue) : m_Queue(queue) {}
    virtual ~VKReleasable() = default;
    VKReleasable(const VKReleasable&) = delete;
    VKReleasable& operator=(const VKReleasable&) = delete;
    virtual uint64_t& GetFenceValue() { return m_FenceValue; }
    virtual const uint64_t& GetFenceValue() const { return m_FenceValue; }
    VKReleaseQueue* GetQueue() const { return m_Queue; }
    VkDevice GetDevice() const;
    /// Runs the destructor and frees the object under its label.
    static void Destroy(VKReleasable* object);
private:
    VKReleaseQueue* m_Queue;
    uint64_t m_FenceValue = 0;
};

/// Allocates and constructs a releasable object under "GfxDevice".
template<typename T, typename... Args>
T* NewReleasable(Args&&... args);

class VKReleaseQueue
{
public:
    /// Where the completed-fence count comes from: the fence pool's counter in the device.
    using CompletedCountFunction = uint64_t (*)();
    VKReleaseQueue(VkDevice device, CompletedCountFunction completedCount);
    /// FlushAll.
    ~VKReleaseQueue();
    VKReleaseQueue(const VKReleaseQueue&) = delete;
    VKReleaseQueue& operator=(const VKReleaseQueue&) = delete;

    VkDevice GetDevice() const { return m_Device; }
    /// True while the value is greater than the completed-fence count.
    bool IsInUse(uint64_t fenceValue) const { return fenceValue > m_CompletedCount(); }
    void Push(VKReleasable* object);
    void Collect();
    /// vkDeviceWaitIdle, then destroys every queued object whatever its fence value.
    void FlushAll();
    size_t GetQueuedCount();

private:
    VkDevice m_Device;
    CompletedCountFunction m_CompletedCount;
    std::deque<VKReleasable*> m_Objects;
    Mutex m_Mutex;
};

/// Destroys the object at once when `force` is off and its fence has completed; else queues it.
void Release(VKReleasable* object, bool force);
/// Stamps any record with a fence field.
inline void SetFenceValue(VKReleasable* object, uint64_t value)
{
    if (object != nullptr)
        object->GetFenceValue() = value;
}

#include "Runtime/GfxDevice/vulkan/Submission/VKReleaseQueue.inl"
