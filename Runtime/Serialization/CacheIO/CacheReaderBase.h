#pragma once
// A cache source for reading: a byte store divided into blocks of one fixed size that a client
// pins one at a time and reads in place. BlockCacheReader is the client the transfers embed.
// A source and its client are used by one thread at a time.
#include <cstdint>

#include "Runtime/Memory/Containers/StringFwd.h"

/// The interface of every source a BlockCacheReader reads from.
class CacheReaderBase
{
public:
    virtual ~CacheReaderBase() = default;
    /// Copies `size` bytes from absolute `position` into `destination`, bypassing the block cache.
    virtual void Read(void* destination, uint64_t position, uint64_t size) = 0;
    /// Pins block `blockIndex`: its first byte and one past its last valid byte (null past the end).
    virtual void LockCacheBlock(int32_t blockIndex, uint8_t** begin, uint8_t** end) = 0;
    /// Releases the pin of LockCacheBlock.
    virtual void UnlockCacheBlock(int32_t blockIndex) = 0;
    /// The block size in bytes, a multiple of 4.
    virtual uint64_t GetCacheSize() const = 0;
    /// The source's name for messages.
    virtual core::string GetPathName() const = 0;
    /// The total length of the source in bytes.
    virtual uint64_t GetFileLength() const = 0;
    /// The whole contents for sources that hold them in one piece; the base reports that it is
    /// not supported and answers null.
    virtual void* GetAddressOfMemory();
};
