/*
 * Keeps pairs of an object and its dispose function in one process-wide list until the main thread
 * runs them. Queueing appends under the mutex and publishes the list's size in an atomic count.
 * The drain takes the whole list under the mutex, then runs the functions with it released. A
 * direct disposal on the main thread bypasses the list, so it can overtake objects queued earlier.
 */
#include "Runtime/Core/Threads/MainThreadDisposals.h"

#include <atomic>

#include "Runtime/Core/Threads/CurrentThread.h"
#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Memory/Containers/DynamicArray.h"

namespace
{
struct MainThreadDisposal
{
    MainThreadDisposeFunction dispose;
    void* object;
};

struct MainThreadDisposalQueue
{
    Mutex mutex;
    dynamic_array<MainThreadDisposal> entries{kMemThread};
    // Read without the lock by every drain, so that an empty queue costs one load.
    std::atomic<size_t> pending{0};
};

MainThreadDisposalQueue& MainThreadDisposals()
{
    // The first caller on whichever thread creates it; the language makes concurrent first calls
    // wait for that one initialisation.
    static MainThreadDisposalQueue* queue = new MainThreadDisposalQueue();
    return *queue;
}
} // namespace

void QueueMainThreadDisposal(MainThreadDisposeFunction dispose, void* object)
{
    if (object == nullptr)
        return;
    MainThreadDisposalQueue& queue = MainThreadDisposals();
    MutexAutoLock lock(queue.mutex);
    queue.entries.push_back(MainThreadDisposal{dispose, object});
    queue.pending.store(queue.entries.size(), std::memory_order_release);
}

void DisposeOnMainThread(MainThreadDisposeFunction dispose, void* object)
{
    if (object == nullptr)
        return;
    if (CurrentThread::IsMainThread())
        dispose(object);
    else
        QueueMainThreadDisposal(dispose, object);
}

void DisposeQueuedOnMainThread()
{
    MainThreadDisposalQueue& queue = MainThreadDisposals();
    if (queue.pending.load(std::memory_order_acquire) == 0)
        return;
    dynamic_array<MainThreadDisposal> entries(kMemThread);
    {
        MutexAutoLock lock(queue.mutex);
        // The swap empties the shared list, so a disposal that queues more appends there and not
        // to the array being walked below.
        entries.swap(queue.entries);
        queue.pending.store(0, std::memory_order_release);
    }
    for (const MainThreadDisposal& entry : entries)
        entry.dispose(entry.object);
}

size_t GetQueuedMainThreadDisposalCount(MainThreadDisposeFunction dispose)
{
    MainThreadDisposalQueue& queue = MainThreadDisposals();
    MutexAutoLock lock(queue.mutex);
    size_t count = 0;
    // Entries a running drain has already swapped out are not counted, even if their disposal is
    // still to come.
    for (const MainThreadDisposal& entry : queue.entries)
        count += entry.dispose == dispose ? 1 : 0;
    return count;
}
