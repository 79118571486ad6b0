#pragma once
// A skeleton mask: per masked node path its weight, as a blob of a 16-byte header and 8-byte
// elements made and freed through the caller's allocator.
#include <cstdint>

#include "Runtime/Animation/Blobs/BlobAllocator.h"
#include "Runtime/Animation/Blobs/OffsetPtr.h"

struct SkeletonMaskElement
{
    /// CRC-32 of the node's path.
    uint32_t m_PathHash = 0;
    float m_Weight = 0.0f;
};

struct SkeletonMask
{
    uint32_t m_Count = 0;
    OffsetPtr<SkeletonMaskElement> m_Data;
};

static_assert(sizeof(SkeletonMaskElement) == 8 && sizeof(SkeletonMask) == 16, "a mask is a 16-byte header of 8-byte elements");

/// A mask holding a byte copy of `count` elements of `source` (count 0: no element array). Null
/// (nothing kept) when the allocator runs out.
SkeletonMask* CreateSkeletonMask(uint32_t count, const SkeletonMaskElement* source, BlobAllocator& allocator);
/// Null does nothing.
void DestroySkeletonMask(SkeletonMask* mask, BlobAllocator& allocator);
