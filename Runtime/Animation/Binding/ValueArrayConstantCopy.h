#pragma once
// A new value layout holding the first entries of another, for a binding set whose trailing
// transform values were trimmed away. Made and freed through the caller's allocator.
#include <cstdint>

#include "Runtime/Animation/Blobs/BlobAllocator.h"
#include "Runtime/Animation/Blobs/Clip.h"

/// The first `count` entries of `source` (all of them when it has fewer), each entry as it was;
/// null when the allocator runs out. Freed with DestroyValueArrayConstant.
ValueArrayConstant* CopyValueArrayConstant(const ValueArrayConstant& source, uint32_t count, BlobAllocator& allocator);
