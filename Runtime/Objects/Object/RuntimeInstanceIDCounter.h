#pragma once
// The source of run-time instance IDs: a 64-bit counter that starts at -10; each call subtracts 2
// atomically and answers the low 32 bits of the result, so IDs run -12, -14, -16 ... and are never
// reused within a run (nor 0, -1 or -2, the map's markers, until about a billion have been handed
// out). The process-wide one is behind NextRuntimeInstanceID. Any thread, no lock.
#include <atomic>
#include <cstdint>

class RuntimeInstanceIDCounter
{
public:
    static constexpr int64_t kStart = -10;

    int32_t Next()
    {
        return static_cast<int32_t>(m_Counter.fetch_sub(2, std::memory_order_relaxed) - 2);
    }

private:
    std::atomic<int64_t> m_Counter{kStart};
};
