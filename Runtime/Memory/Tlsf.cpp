#include "Runtime/Memory/Tlsf.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

// Block layout. A block is addressed by its size word; the usable memory (payload) follows it.
// While a block is free its payload starts with the two free-list links, and its last word holds
// the address of the block itself, read by the physical successor when it merges backwards
// ("previous physical" slot, only valid while the successor's free-predecessor bit is set).
//
//   size word: size | bit 0 free | bit 1 predecessor free | bit 2 last block of the pool
//
// The pool ends with its last block instead of a zero-sized sentinel, so a pool holding only the
// control structure and one minimum block is usable. The first block's size word is the last
// word of the control structure.
//
// Free blocks are kept in segregated lists: the first level is the power of two of the size,
// the second splits each power of two into 32 ranges. Sizes below 256 all fall into the first
// level, 8 bytes per list. Two bitmaps give the non-empty lists, so a fitting list is found with
// two bit scans.

namespace tlsf
{
namespace
{
constexpr int kAlignShift = 3;
constexpr size_t kAlignSize = size_t(1) << kAlignShift;
constexpr int kSecondLevelShift = 5;
constexpr int kSecondLevelCount = 1 << kSecondLevelShift;
constexpr int kFirstLevelShift = kSecondLevelShift + kAlignShift;
constexpr int kFirstLevelMax = 32;
constexpr int kFirstLevelCount = kFirstLevelMax - kFirstLevelShift + 1;
constexpr size_t kSmallBlockSize = size_t(1) << kFirstLevelShift;

constexpr size_t kFreeBit = 1;
constexpr size_t kPreviousFreeBit = 2;
constexpr size_t kLastBit = 4;
constexpr size_t kFlagMask = kFreeBit | kPreviousFreeBit | kLastBit;

// Size word before each payload; a split needs room for a minimum block and its size word.
constexpr size_t kBlockOverhead = sizeof(size_t);
constexpr size_t kSplitMinimum = kMinimumBlockSize + kBlockOverhead;
// A leading piece cut off for alignment must itself be a free block.
constexpr size_t kAlignmentGapMinimum = kSplitMinimum;

static_assert(kFirstLevelCount == 25, "the 64-bit configuration has 25 first-level classes");
static_assert(kSmallBlockSize == 256, "blocks below 256 bytes share the first class");
} // namespace

// The control structure holds pointers to blocks, so the block type has the namespace's linkage,
// not a file-local one.
// A used block's size word is also read without the heap's lock (a heap's thread caches take a
// block's size when it is freed), while the owner of the lock flips its predecessor-free bit:
// every access is a relaxed atomic one, which on the processors served is a plain move.
class SizeWord
{
public:
    operator size_t() const { return __atomic_load_n(&m_Value, __ATOMIC_RELAXED); }
    SizeWord& operator=(size_t value)
    {
        __atomic_store_n(&m_Value, value, __ATOMIC_RELAXED);
        return *this;
    }
    // Only the holder of the heap's lock writes, so a load and a store are enough.
    SizeWord& operator|=(size_t bits) { return *this = size_t(*this) | bits; }
    SizeWord& operator&=(size_t bits) { return *this = size_t(*this) & bits; }

private:
    size_t m_Value;
};

struct Block
{
    SizeWord sizeWord;
    // Valid only while the block is free; they overlay the payload.
    Block* nextFree;
    Block* previousFree;
};
static_assert(sizeof(Block) == kBlockOverhead + 2 * sizeof(void*));
static_assert(kMinimumBlockSize == 2 * sizeof(void*) + sizeof(void*),
    "a free block holds two links and the previous-physical slot of its successor");

struct Control
{
    Block* m_Blocks[kFirstLevelCount][kSecondLevelCount];
    uint32_t m_FirstLevelBitmap;
    uint32_t m_SecondLevelBitmaps[kFirstLevelCount];
    size_t m_PoolBytes;
    // Up to the first block's size word, which is the structure's last word; the word before it
    // is the first block's previous-physical slot, never used because nothing precedes it.
    unsigned char m_Reserved[kControlSize - kFirstLevelCount * kSecondLevelCount * sizeof(Block*) -
        sizeof(uint32_t) * (1 + kFirstLevelCount) - sizeof(size_t) - kBlockOverhead];
    unsigned char m_FirstBlockSizeWord[kBlockOverhead];
};
static_assert(sizeof(Control) == kControlSize, "the control structure has a fixed size");

namespace
{
int TlsfFindFirstSet(uint32_t word)
{
    return __builtin_ctz(word);
}

int TlsfFindLastSet(size_t word)
{
    return 63 - __builtin_clzll(word);
}

size_t TlsfBlockSize(const Block* block)
{
    return block->sizeWord & ~kFlagMask;
}

bool TlsfIsFree(const Block* block)
{
    return (block->sizeWord & kFreeBit) != 0;
}

bool TlsfIsPreviousFree(const Block* block)
{
    return (block->sizeWord & kPreviousFreeBit) != 0;
}

bool TlsfIsLast(const Block* block)
{
    return (block->sizeWord & kLastBit) != 0;
}

char* TlsfPayload(const Block* block)
{
    return const_cast<char*>(reinterpret_cast<const char*>(block)) + kBlockOverhead;
}

Block* TlsfFromPayload(const void* pointer)
{
    return reinterpret_cast<Block*>(const_cast<char*>(static_cast<const char*>(pointer)) - kBlockOverhead);
}

Block* TlsfNextPhysical(const Block* block)
{
    return reinterpret_cast<Block*>(TlsfPayload(block) + TlsfBlockSize(block));
}

Block** TlsfPreviousPhysicalSlot(const Block* block)
{
    return reinterpret_cast<Block**>(const_cast<char*>(reinterpret_cast<const char*>(block)) - sizeof(Block*));
}

Block* TlsfFirstBlock(const Control* control)
{
    return reinterpret_cast<Block*>(const_cast<unsigned char*>(control->m_FirstBlockSizeWord));
}

const char* TlsfPoolEnd(const Control* control)
{
    return reinterpret_cast<const char*>(control) + control->m_PoolBytes;
}

// Rounds up to the granularity; 0 when the request cannot be met at all.
size_t TlsfAdjustRequestSize(size_t size)
{
    if (size >= kMaximumBlockSize)
        return 0;
    const size_t aligned = (size + kAlignSize - 1) & ~(kAlignSize - 1);
    if (aligned >= kMaximumBlockSize)
        return 0;
    return aligned < kMinimumBlockSize ? kMinimumBlockSize : aligned;
}

void TlsfMappingInsert(size_t size, int& firstLevel, int& secondLevel)
{
    if (size < kSmallBlockSize)
    {
        firstLevel = 0;
        secondLevel = static_cast<int>(size / kAlignSize);
        return;
    }
    const int topBit = TlsfFindLastSet(size);
    secondLevel = static_cast<int>(size >> (topBit - kSecondLevelShift)) ^ kSecondLevelCount;
    firstLevel = topBit - (kFirstLevelShift - 1);
}

// Rounds the size up to the next list boundary so that any block of the found list fits.
void TlsfMappingSearch(size_t size, int& firstLevel, int& secondLevel)
{
    if (size >= kSmallBlockSize)
        size += (size_t(1) << (TlsfFindLastSet(size) - kSecondLevelShift)) - 1;
    TlsfMappingInsert(size, firstLevel, secondLevel);
}

void TlsfRemoveFree(Control* control, Block* block, int firstLevel, int secondLevel)
{
    Block* previous = block->previousFree;
    Block* next = block->nextFree;
    if (next != nullptr)
        next->previousFree = previous;
    if (previous != nullptr)
    {
        previous->nextFree = next;
        return;
    }
    control->m_Blocks[firstLevel][secondLevel] = next;
    if (next == nullptr)
    {
        control->m_SecondLevelBitmaps[firstLevel] &= ~(1u << secondLevel);
        if (control->m_SecondLevelBitmaps[firstLevel] == 0)
            control->m_FirstLevelBitmap &= ~(1u << firstLevel);
    }
}

void TlsfRemove(Control* control, Block* block)
{
    int firstLevel = 0;
    int secondLevel = 0;
    TlsfMappingInsert(TlsfBlockSize(block), firstLevel, secondLevel);
    TlsfRemoveFree(control, block, firstLevel, secondLevel);
}

void TlsfInsert(Control* control, Block* block)
{
    int firstLevel = 0;
    int secondLevel = 0;
    TlsfMappingInsert(TlsfBlockSize(block), firstLevel, secondLevel);
    Block* head = control->m_Blocks[firstLevel][secondLevel];
    block->nextFree = head;
    block->previousFree = nullptr;
    if (head != nullptr)
        head->previousFree = block;
    control->m_Blocks[firstLevel][secondLevel] = block;
    control->m_FirstLevelBitmap |= 1u << firstLevel;
    control->m_SecondLevelBitmaps[firstLevel] |= 1u << secondLevel;
}

// Takes a free block of at least `size` bytes off its list, or null.
Block* TlsfLocateFree(Control* control, size_t size)
{
    int firstLevel = 0;
    int secondLevel = 0;
    TlsfMappingSearch(size, firstLevel, secondLevel);
    if (firstLevel >= kFirstLevelCount)
        return nullptr;

    uint32_t secondMap = control->m_SecondLevelBitmaps[firstLevel] & (~0u << secondLevel);
    if (secondMap == 0)
    {
        const uint32_t firstMap = control->m_FirstLevelBitmap & (~0u << (firstLevel + 1));
        if (firstMap == 0)
            return nullptr;
        firstLevel = TlsfFindFirstSet(firstMap);
        secondMap = control->m_SecondLevelBitmaps[firstLevel];
    }
    secondLevel = TlsfFindFirstSet(secondMap);
    Block* block = control->m_Blocks[firstLevel][secondLevel];
    TlsfRemoveFree(control, block, firstLevel, secondLevel);
    return block;
}

// Marks the block free and tells its successor, which may then merge backwards.
void TlsfMarkFree(Block* block)
{
    block->sizeWord |= kFreeBit;
    if (TlsfIsLast(block))
        return;
    Block* next = TlsfNextPhysical(block);
    *TlsfPreviousPhysicalSlot(next) = block;
    next->sizeWord |= kPreviousFreeBit;
}

void TlsfMarkUsed(Block* block)
{
    block->sizeWord &= ~kFreeBit;
    if (!TlsfIsLast(block))
        TlsfNextPhysical(block)->sizeWord &= ~kPreviousFreeBit;
}

// Cuts the block after `size` bytes; the remainder gets no flags but the block's last-block bit.
// The caller guarantees room for a minimum block behind the cut.
Block* TlsfSplit(Block* block, size_t size)
{
    Block* remaining = reinterpret_cast<Block*>(TlsfPayload(block) + size);
    remaining->sizeWord = (TlsfBlockSize(block) - size - kBlockOverhead) | (block->sizeWord & kLastBit);
    block->sizeWord = size | (block->sizeWord & (kFreeBit | kPreviousFreeBit));
    return remaining;
}

// Joins `second`, the physical successor of `first`, into `first`.
void TlsfAbsorb(Block* first, const Block* second)
{
    first->sizeWord = (TlsfBlockSize(first) + TlsfBlockSize(second) + kBlockOverhead) |
        (first->sizeWord & (kFreeBit | kPreviousFreeBit)) | (second->sizeWord & kLastBit);
}

Block* TlsfMergePrevious(Control* control, Block* block)
{
    if (!TlsfIsPreviousFree(block))
        return block;
    Block* previous = *TlsfPreviousPhysicalSlot(block);
    TlsfRemove(control, previous);
    TlsfAbsorb(previous, block);
    return previous;
}

void TlsfMergeNext(Control* control, Block* block)
{
    if (TlsfIsLast(block))
        return;
    Block* next = TlsfNextPhysical(block);
    if (!TlsfIsFree(next))
        return;
    TlsfRemove(control, next);
    TlsfAbsorb(block, next);
}

// Gives the tail of a free block (already off its list) back to the heap.
void TlsfTrimFree(Control* control, Block* block, size_t size)
{
    if (TlsfBlockSize(block) < size + kSplitMinimum)
        return;
    Block* remaining = TlsfSplit(block, size);
    TlsfMarkFree(remaining);
    remaining->sizeWord |= kPreviousFreeBit;
    TlsfInsert(control, remaining);
}

// Gives the tail of a used block back to the heap, merged with a free successor.
void TlsfTrimUsed(Control* control, Block* block, size_t size)
{
    if (TlsfBlockSize(block) < size + kSplitMinimum)
        return;
    Block* remaining = TlsfSplit(block, size);
    TlsfMergeNext(control, remaining);
    TlsfMarkFree(remaining);
    TlsfInsert(control, remaining);
}

// Cuts `gap` bytes off the front of a free block (off its list) as a free block of their own.
Block* TlsfTrimFreeLeading(Control* control, Block* block, size_t gap)
{
    Block* remaining = TlsfSplit(block, gap - kBlockOverhead);
    TlsfMarkFree(block);
    TlsfInsert(control, block);
    return remaining;
}

void* TlsfPrepareUsed(Control* control, Block* block, size_t size)
{
    if (block == nullptr)
        return nullptr;
    TlsfTrimFree(control, block, size);
    TlsfMarkUsed(block);
    return TlsfPayload(block);
}

bool TlsfIsPowerOfTwo(size_t value)
{
    return value != 0 && (value & (value - 1)) == 0;
}

uintptr_t TlsfAlignUp(uintptr_t value, size_t alignment)
{
    return (value + alignment - 1) & ~(uintptr_t(alignment) - 1);
}

bool TlsfIsAligned(const void* pointer, size_t alignment)
{
    return alignment <= kAlignSize || (reinterpret_cast<uintptr_t>(pointer) & (alignment - 1)) == 0;
}
} // namespace

Control* CreateWithPool(void* memory, size_t bytes)
{
    if (bytes < kMinimumPoolSize)
    {
        printf("tlsf_create: Pool size must be at least %d bytes.\n", static_cast<int>(kMinimumPoolSize));
        return nullptr;
    }
    if ((reinterpret_cast<uintptr_t>(memory) & (kAlignSize - 1)) != 0)
    {
        printf("tlsf_create: Memory must be aligned to %d bytes.\n", static_cast<int>(kAlignSize));
        return nullptr;
    }

    // Beyond the largest block the mapping has no class; such memory is simply left unused.
    size_t blockSize = (bytes - kControlSize) & ~(kAlignSize - 1);
    if (blockSize >= kMaximumBlockSize)
        blockSize = kMaximumBlockSize - kAlignSize;

    Control* control = static_cast<Control*>(memory);
    memset(control, 0, sizeof(Control) - kBlockOverhead);
    control->m_PoolBytes = kControlSize + blockSize;

    Block* block = TlsfFirstBlock(control);
    block->sizeWord = blockSize | kFreeBit | kLastBit;
    TlsfInsert(control, block);
    return control;
}

void* AllocateAligned(Control* control, size_t alignment, size_t size)
{
    if (!TlsfIsPowerOfTwo(alignment) || alignment >= kMaximumBlockSize)
        return nullptr;
    const size_t adjusted = TlsfAdjustRequestSize(size);
    if (adjusted == 0)
        return nullptr;

    if (alignment <= kAlignSize)
        return TlsfPrepareUsed(control, TlsfLocateFree(control, adjusted), adjusted);

    // Room for the worst leading gap: up to the alignment plus a whole free block.
    const size_t withGap = TlsfAdjustRequestSize(adjusted + alignment + kAlignmentGapMinimum);
    if (withGap == 0)
        return nullptr;
    Block* block = TlsfLocateFree(control, withGap);
    if (block == nullptr)
        return nullptr;

    const uintptr_t payload = reinterpret_cast<uintptr_t>(TlsfPayload(block));
    uintptr_t aligned = TlsfAlignUp(payload, alignment);
    size_t gap = aligned - payload;
    if (gap != 0 && gap < kAlignmentGapMinimum)
    {
        const size_t missing = kAlignmentGapMinimum - gap;
        aligned = TlsfAlignUp(aligned + (missing > alignment ? missing : alignment), alignment);
        gap = aligned - payload;
    }
    if (gap != 0)
        block = TlsfTrimFreeLeading(control, block, gap);
    return TlsfPrepareUsed(control, block, adjusted);
}

void* ReallocateAligned(Control* control, void* pointer, size_t alignment, size_t size)
{
    if (pointer == nullptr)
        return AllocateAligned(control, alignment, size);
    if (size == 0)
    {
        Free(control, pointer);
        return nullptr;
    }

    Block* block = TlsfFromPayload(pointer);
    const size_t currentSize = TlsfBlockSize(block);
    const size_t adjusted = TlsfAdjustRequestSize(size);
    if (adjusted == 0 || !TlsfIsPowerOfTwo(alignment))
        return nullptr;

    if (TlsfIsAligned(pointer, alignment))
    {
        Block* next = TlsfIsLast(block) ? nullptr : TlsfNextPhysical(block);
        const bool nextFree = next != nullptr && TlsfIsFree(next);
        const size_t combined = currentSize + (nextFree ? TlsfBlockSize(next) + kBlockOverhead : 0);
        if (adjusted <= combined)
        {
            if (adjusted > currentSize)
            {
                TlsfMergeNext(control, block);
                TlsfMarkUsed(block);
            }
            TlsfTrimUsed(control, block, adjusted);
            return pointer;
        }
    }

    void* moved = AllocateAligned(control, alignment, size);
    if (moved == nullptr)
        return nullptr;
    memcpy(moved, pointer, currentSize < size ? currentSize : size);
    Free(control, pointer);
    return moved;
}

void Free(Control* control, void* pointer)
{
    if (pointer == nullptr)
        return;
    Block* block = TlsfFromPayload(pointer);
    // A second free of the same block would link it twice; it is dropped.
    if (TlsfIsFree(block))
        return;
    block->sizeWord |= kFreeBit;
    block = TlsfMergePrevious(control, block);
    TlsfMergeNext(control, block);
    TlsfMarkFree(block);
    TlsfInsert(control, block);
}

static_assert(kFlagMask == 7, "GetBlockSize masks the three flag bits");
static_assert(sizeof(SizeWord) == sizeof(size_t) && kBlockOverhead == sizeof(size_t),
    "GetBlockSize reads the size word just before the payload");

void WalkPool(const Control* control, PoolWalker walker, void* userData)
{
    const char* end = TlsfPoolEnd(control);
    const Block* block = TlsfFirstBlock(control);
    for (;;)
    {
        // A corrupt size must not lead the walk out of the pool.
        if (TlsfPayload(block) + TlsfBlockSize(block) > end)
            return;
        walker(TlsfPayload(block), TlsfBlockSize(block), !TlsfIsFree(block), userData);
        if (TlsfIsLast(block))
            return;
        block = TlsfNextPhysical(block);
        if (TlsfPayload(block) > end)
            return;
    }
}

int CheckHeap(const Control* control)
{
    int faults = 0;
    const char* begin = reinterpret_cast<const char*>(TlsfFirstBlock(control));
    const char* end = TlsfPoolEnd(control);
    auto insidePool = [begin, end](const Block* block) {
        const char* address = reinterpret_cast<const char*>(block);
        return address >= begin && address + sizeof(Block) <= end;
    };

    int listedFree = 0;
    for (int firstLevel = 0; firstLevel < kFirstLevelCount; ++firstLevel)
    {
        const uint32_t secondMap = control->m_SecondLevelBitmaps[firstLevel];
        const bool firstBit = (control->m_FirstLevelBitmap & (1u << firstLevel)) != 0;
        faults += firstBit != (secondMap != 0);
        for (int secondLevel = 0; secondLevel < kSecondLevelCount; ++secondLevel)
        {
            const Block* block = control->m_Blocks[firstLevel][secondLevel];
            const bool secondBit = (secondMap & (1u << secondLevel)) != 0;
            faults += secondBit != (block != nullptr);

            const Block* previous = nullptr;
            for (; block != nullptr; previous = block, block = block->nextFree)
            {
                if (!insidePool(block) || block->previousFree != previous)
                {
                    ++faults;
                    break;
                }
                ++listedFree;
                int blockFirst = 0;
                int blockSecond = 0;
                TlsfMappingInsert(TlsfBlockSize(block), blockFirst, blockSecond);
                faults += !TlsfIsFree(block);
                faults += TlsfIsPreviousFree(block);
                faults += blockFirst != firstLevel || blockSecond != secondLevel;
                faults += TlsfBlockSize(block) < kMinimumBlockSize;
                if (listedFree > static_cast<int>((end - begin) / kSplitMinimum))
                    return faults + 1; // a cycle in the list
            }
        }
    }

    // The physical chain: sizes tile the pool exactly, free blocks never touch, and every
    // free-predecessor bit and previous-physical slot agrees with the block before it.
    int chainedFree = 0;
    const Block* block = TlsfFirstBlock(control);
    const Block* previous = nullptr;
    for (;;)
    {
        const size_t size = TlsfBlockSize(block);
        if (size < kMinimumBlockSize || (size & (kAlignSize - 1)) != 0 || TlsfPayload(block) + size > end)
            return faults + 1;
        const bool previousFree = previous != nullptr && TlsfIsFree(previous);
        faults += TlsfIsPreviousFree(block) != previousFree;
        if (previousFree)
            faults += *TlsfPreviousPhysicalSlot(block) != previous;
        faults += previousFree && TlsfIsFree(block);
        chainedFree += TlsfIsFree(block);
        if (TlsfIsLast(block))
        {
            faults += TlsfPayload(block) + size != end;
            break;
        }
        previous = block;
        block = TlsfNextPhysical(block);
        if (reinterpret_cast<const char*>(block) + sizeof(Block) > end)
            return faults + 1;
    }
    faults += chainedFree != listedFree;
    return faults;
}
} // namespace tlsf
