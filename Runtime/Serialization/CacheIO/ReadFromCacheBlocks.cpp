/*
 * Walks the blocks that the range touches, pinning one at a time, copying the overlap and
 * unpinning it before the next. Bytes past a block's valid end, or in a null block, are left
 * unwritten in the destination.
 */
#include "Runtime/Serialization/CacheIO/ReadFromCacheBlocks.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Serialization/CacheIO/CacheReaderBase.h"

void ReadFromCacheBlocks(CacheReaderBase& source, void* destination, uint64_t position, uint64_t size)
{
    if (size == 0)
        return;
    const uint64_t blockSize = source.GetCacheSize();
    const uint64_t end = position + size;
    const int32_t firstBlock = static_cast<int32_t>(position / blockSize);
    // Using end - 1 keeps a range that stops on a boundary out of the next block: position 0 with
    // size 256 touches block 0 only.
    const int32_t lastBlock = static_cast<int32_t>((end - 1) / blockSize);
    uint8_t* target = static_cast<uint8_t*>(destination);
    for (int32_t block = firstBlock; block <= lastBlock; ++block)
    {
        uint8_t* begin = nullptr;
        uint8_t* blockEnd = nullptr;
        source.LockCacheBlock(block, &begin, &blockEnd);
        const uint64_t blockStart = static_cast<uint64_t>(block) * blockSize;
        const uint64_t from = std::max(position, blockStart);
        const uint64_t to = std::min(end, blockStart + static_cast<uint64_t>(blockEnd - begin));
        if (begin != nullptr && to > from)
            std::memcpy(target + (from - position), begin + (from - blockStart), to - from);
        source.UnlockCacheBlock(block);
    }
}
