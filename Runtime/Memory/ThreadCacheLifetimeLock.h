#pragma once
// Serialises a thread leaving its allocator caches against the destruction of those allocators,
// so that a cache record is freed exactly once: by the allocator when no thread holds it, else by
// the thread when it leaves it. One process-wide spin lock, taken only at those two rare moments;
// it needs no construction, because threads may end at any point of the process's life.
class ThreadCacheLifetimeLock
{
public:
    ThreadCacheLifetimeLock();
    ~ThreadCacheLifetimeLock();
    ThreadCacheLifetimeLock(const ThreadCacheLifetimeLock&) = delete;
    ThreadCacheLifetimeLock& operator=(const ThreadCacheLifetimeLock&) = delete;
};
