#include "Runtime/Objects/Events/EventManager.h"

#include <atomic>
#include <new>

#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Memory/Pools/FixedSizePool.h"
#include "Runtime/Memory/Startup/RuntimeInitializeAndCleanup.h"

struct EventCallbackEntry
{
    void* userData;
    EventCallbackEntry* next;
    ObjectEventCallback callback;
    std::atomic<int32_t> referenceCount;
};
static_assert(sizeof(EventCallbackEntry) <= 32, "an entry is one 32-byte block of the pool");

namespace
{
constexpr uint32_t kEventBlockSize = 32;
constexpr uint32_t kEventChunkSize = 4096;
constexpr uint32_t kEventAlignment = 16;

FixedSizePool* g_EventPool = nullptr;
std::atomic<size_t> g_LiveEntryCount{0};

void Retain(EventCallbackEntry& entry)
{
    entry.referenceCount.fetch_add(1, std::memory_order_relaxed);
}

void Release(EventCallbackEntry& entry)
{
    if (entry.referenceCount.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    entry.~EventCallbackEntry();
    g_EventPool->Deallocate(&entry);
    g_LiveEntryCount.fetch_sub(1, std::memory_order_relaxed);
}

bool Matches(const EventCallbackEntry& entry, ObjectEventCallback callback, void* userData)
{
    return entry.callback == callback && entry.userData == userData;
}

void CreateEventManager(void*)
{
    EventManager::Create();
}

void DestroyEventManager(void*)
{
    EventManager::Destroy();
}

RegisterRuntimeInitializeAndCleanup g_EventManagerRegistration(&CreateEventManager, &DestroyEventManager, 0);
} // namespace

namespace EventManager
{
EventCallbackEntry* AddCallback(ObjectEventCallback callback, void* userData, EventCallbackEntry* head)
{
    if (g_EventPool == nullptr)
        Create();
    void* block = g_EventPool->Allocate(sizeof(EventCallbackEntry));
    if (block == nullptr)
        return head;
    EventCallbackEntry* entry = new (block) EventCallbackEntry{userData, head, callback, {1}};
    g_LiveEntryCount.fetch_add(1, std::memory_order_relaxed);
    return entry;
}

EventCallbackEntry* RemoveCallback(EventCallbackEntry* head, ObjectEventCallback callback, void* userData)
{
    EventCallbackEntry** link = &head;
    while (*link != nullptr && !Matches(**link, callback, userData))
        link = &(*link)->next;
    if (*link == nullptr)
        return head;
    EventCallbackEntry* removed = *link;
    *link = removed->next;
    Release(*removed);
    return head;
}

bool HasCallback(const EventCallbackEntry* head, ObjectEventCallback callback, void* userData)
{
    for (const EventCallbackEntry* entry = head; entry != nullptr; entry = entry->next)
    {
        if (Matches(*entry, callback, userData))
            return true;
    }
    return false;
}

void InvokeCallbacks(EventCallbackEntry* head, Object* object, int32_t eventCode)
{
    if (head == nullptr)
        return;
    // The entries are held and remembered before any callback runs: a callback may unlink any of
    // them (the link of an earlier entry then skips it), and every held entry must still be
    // released exactly once.
    constexpr size_t kInlineEntries = 16;
    EventCallbackEntry* inlineEntries[kInlineEntries];
    dynamic_array<EventCallbackEntry*> moreEntries(kMemTempAlloc);
    size_t count = 0;
    for (EventCallbackEntry* entry = head; entry != nullptr; entry = entry->next, ++count)
    {
        Retain(*entry);
        if (count < kInlineEntries)
            inlineEntries[count] = entry;
        else
            moreEntries.push_back(entry);
    }
    for (size_t i = 0; i < count; ++i)
    {
        EventCallbackEntry* entry = i < kInlineEntries ? inlineEntries[i] : moreEntries[i - kInlineEntries];
        // Above 1: still in a list, not removed by an earlier callback of this invocation.
        if (entry->referenceCount.load(std::memory_order_acquire) > 1)
            entry->callback(entry->userData, object, eventCode);
        Release(*entry);
    }
}

void RemoveAllCallbacks(EventCallbackEntry* head)
{
    while (head != nullptr)
    {
        EventCallbackEntry* next = head->next;
        Release(*head);
        head = next;
    }
}

const FixedSizePool* GetPool()
{
    return g_EventPool;
}

size_t GetLiveEntryCount()
{
    return g_LiveEntryCount.load(std::memory_order_relaxed);
}

void Create()
{
    if (g_EventPool != nullptr)
        return;
    void* block = AllocateMemory(sizeof(FixedSizePool), 16, kMemManager);
    g_EventPool = new (block) FixedSizePool(kMemManager, "EventManager", kEventBlockSize, kEventChunkSize, kEventAlignment);
}

void Destroy()
{
    if (g_EventPool == nullptr)
        return;
    g_EventPool->~FixedSizePool();
    FreeMemory(g_EventPool, kMemManager);
    g_EventPool = nullptr;
    g_LiveEntryCount.store(0, std::memory_order_relaxed);
}
} // namespace EventManager
