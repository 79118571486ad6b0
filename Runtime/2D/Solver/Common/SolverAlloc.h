#pragma once
// The two hooks every heap block of the 2D solver passes through: the memory manager under the
// label "Physics2D", alignment 16, so that the label's live-byte counter shows leaks. Running out
// of memory is reported by the memory manager; the solver never sees null.
#include <cstdint>

namespace solver2d
{
/// A block of at least size bytes, aligned to 16. Any thread.
void* b2Alloc(int32_t size);
/// Returns a block that b2Alloc made; null is ignored. Any thread.
void b2Free(void* pointer);
} // namespace solver2d
