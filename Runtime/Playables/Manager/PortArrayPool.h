#pragma once
// The recycled port records of every playable, one free list per size class. A class that runs
// dry makes a record on demand and asks for a refill, which the manager performs once at the next
// frame start (doubling the class) so that later acquisitions do not allocate. Acquire and release
// from any thread; refill and teardown on the main thread.
#include <atomic>
#include <cstdint>

#include "Runtime/Core/Threads/AtomicStack.h"
#include "Runtime/Playables/Graph/PortArrays.h"

class PortArrayPool
{
public:
    PortArrayPool() = default;
    ~PortArrayPool() { FreeAll(); }
    PortArrayPool(const PortArrayPool&) = delete;
    PortArrayPool& operator=(const PortArrayPool&) = delete;

    /// A record of `sizeClass` with empty arrays.
    PortArrays* Acquire(int32_t sizeClass);
    void Release(PortArrays* record);
    /// Below class 4 a record of the next class holding copies of both arrays (the old one is
    /// released); in class 4 the same record with both capacities doubled.
    PortArrays* Grow(PortArrays* record);
    /// Refills the classes that ran dry since the last refill, if any did.
    void RefillIfRequested();
    /// Frees every pooled record.
    void FreeAll();

    int32_t GetCreatedCount(int32_t sizeClass) const { return m_Created[sizeClass].load(std::memory_order_relaxed); }
    int32_t GetInUseCount(int32_t sizeClass) const { return m_InUse[sizeClass].load(std::memory_order_relaxed); }
    bool IsRefillRequested() const { return m_RefillRequested.load(std::memory_order_relaxed) != 0; }

private:
    PortArrays* MakeRecord(int32_t sizeClass);

    float m_GrowthFactor = 1.0f;
    std::atomic<int32_t> m_RefillRequested{0};
    std::atomic<int32_t> m_Created[kPortArraySizeClassCount]{};
    std::atomic<int32_t> m_InUse[kPortArraySizeClassCount]{};
    AtomicStack m_FreeLists[kPortArraySizeClassCount];
};
