#pragma once
// The two shared readers of float and unsigned-int blob arrays in type-checked data, for blobs
// whose field lists are not built on the animation blob records (controllers, avatars, audio
// mixers). Each looks up the current field's array: absent, nothing changes; otherwise the count
// takes the stored count and the pointer a fresh zero-filled block of it from the allocator (null
// for 0), which the stored elements then fill.
#include <cstdint>

#include "Runtime/Animation/Blobs/OffsetPtr.h"

class BlobAllocator;
class TypeCheckedReadTransfer;

template<typename T>
struct BlobArrayReference
{
    OffsetPtr<T>* data;
    uint32_t* count;
    BlobAllocator* allocator;
};

void TransferBlobArrayFloat(TypeCheckedReadTransfer& transfer, BlobArrayReference<float> array);
void TransferBlobArrayUInt32(TypeCheckedReadTransfer& transfer, BlobArrayReference<uint32_t> array);
