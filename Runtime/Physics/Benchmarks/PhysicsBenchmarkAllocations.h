#pragma once
// Benchmark helper: the heap allocations a benchmark's timed loop makes on its thread, those under
// "Physics" (Bullet's own and the kit layer's) apart from the rest. Main thread.
#include <cstdint>

#include "Runtime/Memory/Allocation.h"

struct PhysicsAllocationCount
{
    uint64_t physics = 0;
    uint64_t other = 0;
};

inline thread_local PhysicsAllocationCount t_PhysicsBenchmarkAllocations;

inline void CountPhysicsBenchmarkAllocation(size_t, MemLabelIdentifier label)
{
    if (label == kMemPhysics)
        ++t_PhysicsBenchmarkAllocations.physics;
    else
        ++t_PhysicsBenchmarkAllocations.other;
}

/// Runs `run` with each allocation of this thread counted.
template<class Run>
PhysicsAllocationCount CountPhysicsAllocations(Run&& run)
{
    t_PhysicsBenchmarkAllocations = PhysicsAllocationCount();
    SetAllocationCountHook(&CountPhysicsBenchmarkAllocation);
    run();
    SetAllocationCountHook(nullptr);
    return t_PhysicsBenchmarkAllocations;
}
