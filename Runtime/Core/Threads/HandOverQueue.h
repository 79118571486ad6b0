#pragma once
// Pointers that any thread (a script object's finaliser, typically) hands over to the main thread,
// which deals with them at its next safe point. Only the append happens off the main thread; an
// empty queue costs the main thread one atomic load.
#include <atomic>
#include <cstddef>

#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Memory/Containers/DynamicArray.h"

template<class T>
class HandOverQueue
{
public:
    explicit HandOverQueue(MemLabelIdentifier label) : m_Items(label), m_Label(label) {}
    HandOverQueue(const HandOverQueue&) = delete;
    HandOverQueue& operator=(const HandOverQueue&) = delete;

    /// Any thread; null is ignored.
    void Push(T* item)
    {
        if (item == nullptr)
            return;
        MutexAutoLock lock(m_Mutex);
        m_Items.push_back(item);
        m_Pending.store(m_Items.size(), std::memory_order_release);
    }

    /// Main thread: takes everything queued so far and hands each to `handle` outside the lock, so
    /// that `handle` may itself queue (what it queues waits for the next drain).
    template<class Handle>
    void Drain(Handle&& handle)
    {
        if (m_Pending.load(std::memory_order_acquire) == 0)
            return;
        dynamic_array<T*> items(m_Label);
        {
            MutexAutoLock lock(m_Mutex);
            items.swap(m_Items);
            m_Pending.store(0, std::memory_order_release);
        }
        for (T* item : items)
            handle(item);
    }

    size_t GetPendingCount() const { return m_Pending.load(std::memory_order_acquire); }

private:
    Mutex m_Mutex;
    dynamic_array<T*> m_Items;
    std::atomic<size_t> m_Pending{0};
    MemLabelIdentifier m_Label;
};
