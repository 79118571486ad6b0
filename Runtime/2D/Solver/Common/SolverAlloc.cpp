/*
 * Forwards the solver's allocations and releases to the engine's memory manager under one shared
 * physics label.
 */
#include "Runtime/2D/Solver/Common/SolverAlloc.h"

#include "Runtime/Memory/Allocation.h"

namespace solver2d
{
void* b2Alloc(int32_t size)
{
    return AllocateMemory(static_cast<size_t>(size), 16, kMemPhysics2D, kAllocateOptionNone, __FILE__, __LINE__);
}

void b2Free(void* pointer)
{
    FreeMemory(pointer, kMemPhysics2D);
}
} // namespace solver2d
