#pragma once
// One record of an archive reader's block cache: a decoded block (or, for a streamed block, the
// current window of it) with the decoder state that continues it. Records live as long as the
// reader's open file; the reader's cache mutex guards re-targeting them.
#include <atomic>
#include <cstdint>

#include "Runtime/Memory/Containers/DynamicArray.h"

struct ArchiveCachedBlock
{
    static constexpr uint32_t kNoBlock = 0xFFFFFFFF;

    /// Block held, kNoBlock for none.
    uint32_t blockIndex = kNoBlock;
    /// Offset inside the block of the first byte of decoded.
    uint32_t windowStart = 0xFFFFFFFF;
    /// A non-streamed block whole; a streamed block's current window.
    dynamic_array<uint8_t> decoded{kMemDynamicArray};
    /// Readers copying from the record.
    std::atomic<int32_t> users{0};
    /// 1 while one thread loads the record (a streamed record: while one reader uses it).
    std::atomic<int32_t> busy{0};
    /// Last use, from the reader's stamp counter.
    int32_t stamp = 0;
    /// Decoder state of a streamed compressed block, and the compression type that made it.
    void* streamContext = nullptr;
    int32_t streamContextType = 0;
    /// Compressed bytes read from the file but not yet all given to the decoder.
    dynamic_array<uint8_t> input{kMemDynamicArray};
    uint32_t inputPosition = 0;
    /// Compressed bytes of the block read from the file so far.
    uint32_t consumed = 0;

    /// Tries to take the busy flag.
    bool TryTakeBusy()
    {
        int32_t expected = 0;
        return busy.compare_exchange_strong(expected, 1, std::memory_order_acq_rel);
    }
    void ClearBusy() { busy.store(0, std::memory_order_release); }
};
