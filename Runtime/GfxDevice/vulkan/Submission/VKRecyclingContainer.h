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
// The retired list is a vector read from a moving front, not a deque: a deque that takes one entry
// a frame at the back and gives one back at the front allocates a new block every few dozen frames
// for ever, while the vector's storage stops growing at the most entries ever in flight.
//
// Not locked: the owner serialises access (the core device's thread, or its own mutex).
#include <cstddef>
#include <cstdint>
#include <span>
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
        while (m_RetiredFront < m_Retired.size() && m_Retired[m_RetiredFront].fenceValue <= completed)
        {
            m_Free.push_back(m_Retired[m_RetiredFront].object);
            ++m_RetiredFront;
            ++moved;
        }
        // The entries before the front go once they are at least half the list, so that the
        // list never outgrows twice what is in flight; both keep the storage.
        if (m_RetiredFront == m_Retired.size())
            m_Retired.clear();
        else if (m_RetiredFront * 2 >= m_Retired.size())
            m_Retired.erase(m_Retired.begin(), m_Retired.begin() + std::ptrdiff_t(m_RetiredFront));
        else
            return moved;
        m_RetiredFront = 0;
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
    size_t GetRetiredCount() const { return m_Retired.size() - m_RetiredFront; }
    /// The retired entries, oldest first.
    std::span<const Retired> GetRetired() const { return {m_Retired.data() + m_RetiredFront, GetRetiredCount()}; }

private:
    std::vector<T> m_Free;
    std::vector<Retired> m_Retired;
    /// The first entry not recycled yet.
    size_t m_RetiredFront = 0;
};
