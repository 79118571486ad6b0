#pragma once
// A free stack and a retired list of objects the GPU may still use: command buffers and
// semaphores cycle free -> in use -> retired with the fence value of their last use -> free once
// that fence value has completed, and are never destroyed while the device lives.
//
//     VKRecyclingContainer<VkSemaphore> semaphores(8);
//     VkSemaphore semaphore;
//     if (!semaphores.TakeFree(semaphore)) semaphore = Create();
//     semaphores.Retire(fenceValue, semaphore);
//     semaphores.Recycle(VKFence::GetCompletedCount());
//
// Not locked: the owner serialises access (the core device's thread, or its own mutex).
#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

template <typename T>
class VKRecyclingContainer
{
public:
    struct Retired
    {
        uint64_t fenceValue;
        T object;
    };

    explicit VKRecyclingContainer(size_t initialCapacity = 0) { m_Free.reserve(initialCapacity); }

    /// The most recently freed object; false when the free stack is empty.
    bool TakeFree(T& out)
    {
        if (m_Free.empty())
            return false;
        out = m_Free.back();
        m_Free.pop_back();
        return true;
    }
    void PushFree(T object) { m_Free.push_back(object); }
    /// Entries are expected in growing fence order: Recycle stops at the first newer one.
    void Retire(uint64_t fenceValue, T object) { m_Retired.push_back({fenceValue, object}); }
    /// Moves every entry from the front whose fence value is at most `completed` onto the free
    /// stack, in order, stopping at the first newer entry. Returns how many moved.
    size_t Recycle(uint64_t completed)
    {
        size_t moved = 0;
        while (!m_Retired.empty() && m_Retired.front().fenceValue <= completed)
        {
            m_Free.push_back(m_Retired.front().object);
            m_Retired.pop_front();
            ++moved;
        }
        return moved;
    }
    /// Hands every free object to `destroy` and empties the free stack.
    template <typename Destroy>
    void DestroyFree(Destroy&& destroy)
    {
        for (T& object : m_Free)
            destroy(object);
        m_Free.clear();
    }

    size_t GetFreeCount() const { return m_Free.size(); }
    size_t GetRetiredCount() const { return m_Retired.size(); }
    const std::deque<Retired>& GetRetired() const { return m_Retired; }

private:
    std::vector<T> m_Free;
    std::deque<Retired> m_Retired;
};
