#pragma once
// The order in which the transform pass visits its changed transforms: by hierarchy address, then
// by index within the hierarchy, both compared unsigned, so that repeats of a handle lie together
// and are dropped before any system is refreshed twice.
#include <cstdint>

#include "Runtime/Objects/Transform/TransformHandle.h"

/// Whether `a` comes before `b`.
bool TransformHandleBefore(const TransformHandle& a, const TransformHandle& b);

/// Sorts [first, end) ascending in place with the render lists' introsort, `budget` its depth
/// budget (the element count for a whole list); allocates nothing.
void SortTransformHandles(TransformHandle* first, TransformHandle* end, int64_t budget);

/// Sorts [first, end) and moves each handle's first copy to the front; answers how many remain.
size_t SortAndDropRepeatedTransformHandles(TransformHandle* first, TransformHandle* end);
