#pragma once
// A cache source for writing: blocks of one fixed size that a client pins one at a time and
// writes in place, created on first pin. BlockCacheWriter is the client the transfers embed.
// One thread at a time.
#include <cstdint>

#include "Runtime/Memory/Containers/StringFwd.h"

/// The interface of every target a BlockCacheWriter writes into.
class CacheWriterBase
{
public:
    virtual ~CacheWriterBase() = default;
    /// Called once when writing ends, with the final written size; true on success.
    virtual bool CompleteWriting(uint64_t size) = 0;
    /// Pins block `blockIndex` for writing, creating it when needed.
    virtual void LockCacheBlock(int32_t blockIndex, uint8_t** begin, uint8_t** end) = 0;
    /// Releases the pin of LockCacheBlock.
    virtual void UnlockCacheBlock(int32_t blockIndex) = 0;
    /// The block size in bytes, a multiple of 4.
    virtual uint64_t GetCacheSize() const = 0;
    /// The target's name for messages.
    virtual core::string GetPathName() const = 0;
    /// The whole contents for targets that hold them in one piece; the base reports that it is
    /// not supported and answers null.
    virtual void* GetAddressOfMemory();
};
