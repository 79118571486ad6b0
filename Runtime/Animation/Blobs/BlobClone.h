#pragma once
// Cloning a scattered blob into one block of its owner's allocator: the blob is laid out once to
// measure it, the byte array reserved once, written, and copied into a block of that size at 16.
// The block's size is what the owner stores beside it (the avatar's m_AvatarSize and its kin).
#include <cstdint>
#include <cstring>

#include "Runtime/Animation/Blobs/BlobAllocator.h"
#include "Runtime/Animation/Blobs/BlobTransfer.h"
#include "Runtime/Animation/Blobs/BlobWriteTransfer.h"
#include "Runtime/Memory/Containers/DynamicArray.h"

/// `root` and everything it reaches as one block from `owner`, its root at `rootAlignment` (0:
/// the root's own; 16 for avatars and avatar memories). `outSize` gets the block's size even when
/// the owner has no room for it, and then the answer is null.
template<class T>
T* CloneBlob(T& root, BlobAllocator& owner, uint64_t& outSize, uint64_t rootAlignment = 0)
{
    dynamic_array<uint8_t> bytes(kMemDynamicArray);
    BlobWriteTransfer writer;
    writer.Init(bytes, 0, -2);
    writer.SetMeasureOnly(true);
    writer.WriteRoot(root, rootAlignment);
    outSize = writer.GetOutputSize();
    bytes.reserve(size_t(outSize));
    // Init ends the measuring: this pass writes, into the array reserved once.
    writer.Init(bytes, 0, -2);
    writer.WriteRoot(root, rootAlignment);
    void* block = owner.Allocate(size_t(outSize), 16);
    if (block == nullptr)
        return nullptr;
    std::memcpy(block, bytes.data(), size_t(outSize));
    return static_cast<T*>(block);
}
