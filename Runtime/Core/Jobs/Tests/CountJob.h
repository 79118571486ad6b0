#pragma once
// Test helper: the job body that only counts how often it ran.
#include <atomic>
#include <cstdint>

/// Adds one to the std::atomic<int32_t> it is given.
inline void CountJob(void* counter)
{
    static_cast<std::atomic<int32_t>*>(counter)->fetch_add(1);
}
