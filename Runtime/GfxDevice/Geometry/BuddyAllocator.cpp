#include "Runtime/GfxDevice/Geometry/BuddyAllocator.h"

#include <atomic>
#include <bit>
#include <new>

#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Memory/Text/FormatString.h"

// The counters and hints of a level are written by every thread that allocates or frees there, so
// each level keeps them on a cache line of its own.
struct alignas(64) BuddyAllocator::Level
{
    explicit Level(MemLabelIdentifier label) : words(label) {}

    /// Bit i of word i / 64: block i of this level is free.
    dynamic_array<uint64_t> words;
    uint32_t wordCount = 0;
    uint32_t blockCount = 0;
    /// Free blocks as the bits last said; may briefly disagree with them (even fall below 0) while
    /// another thread is between its bit change and its count change.
    std::atomic<int64_t> freeBlocks{0};
    /// The word most recently touched, searched first.
    std::atomic<uint32_t> hint{0};

    std::atomic_ref<uint64_t> Word(uint32_t index) { return std::atomic_ref<uint64_t>(words[index]); }
};

namespace
{
constexpr uint32_t kBuddyLevelShift = BuddyAllocator::kOffsetBits;

uint64_t NextPowerOfTwoAtLeastOne(uint64_t value)
{
    return std::bit_ceil(value < 1 ? uint64_t{1} : value);
}
} // namespace

BuddyAllocator* BuddyAllocator::Create(MemLabelIdentifier label, uint32_t minBlock, uint32_t maxBlock, uint32_t maxBlockCount)
{
    const uint64_t smallest = NextPowerOfTwoAtLeastOne(minBlock);
    const uint64_t largest = NextPowerOfTwoAtLeastOne(maxBlock > smallest ? maxBlock : smallest);
    const uint64_t count = maxBlockCount < 1 ? 1 : maxBlockCount;
    // Offsets live in the handles' low 26 bits: a larger region would hand out aliasing handles.
    const uint64_t spanned = largest * count;
    if (spanned > kMaxRegionSize)
    {
        ReportError(FormatString("BuddyAllocator: a region of %llu blocks of %llu bytes exceeds the %llu bytes its handles "
                                 "can address; no allocator was created.",
                        static_cast<unsigned long long>(count), static_cast<unsigned long long>(largest),
                        static_cast<unsigned long long>(kMaxRegionSize))
                        .c_str());
        return nullptr;
    }
    const uint64_t region = std::bit_ceil(spanned);

    void* holder = AllocateMemory(sizeof(BuddyAllocator), alignof(BuddyAllocator), label,
        kAllocateOptionReturnNullIfOutOfMemory, __FILE__, __LINE__);
    if (holder == nullptr)
        return nullptr;
    BuddyAllocator* allocator = new (holder) BuddyAllocator();
    allocator->m_Label = label;
    allocator->m_MinBlock = static_cast<uint32_t>(smallest);
    allocator->m_MaxBlock = static_cast<uint32_t>(largest);
    allocator->m_MaxBlockCount = static_cast<uint32_t>(count);
    allocator->m_MinShift = static_cast<uint8_t>(std::countr_zero(smallest));
    allocator->m_MaxShift = static_cast<uint8_t>(std::countr_zero(largest));
    allocator->m_Top = static_cast<uint8_t>(allocator->m_MaxShift - allocator->m_MinShift);

    const uint32_t levelCount = allocator->m_Top + 1u;
    void* levels = AllocateMemory(sizeof(Level) * levelCount, alignof(Level), label,
        kAllocateOptionReturnNullIfOutOfMemory, __FILE__, __LINE__);
    if (levels == nullptr)
    {
        Destroy(allocator);
        return nullptr;
    }
    allocator->m_Levels = static_cast<Level*>(levels);
    for (uint32_t i = 0; i < levelCount; ++i)
        new (&allocator->m_Levels[i]) Level(label);
    const uint64_t smallestBlocks = region / smallest;
    bool built = true;
    for (uint32_t i = 0; i < levelCount && built; ++i)
    {
        Level& level = allocator->m_Levels[i];
        level.blockCount = static_cast<uint32_t>(smallestBlocks >> i);
        level.wordCount = (level.blockCount + 63) / 64;
        built = level.words.resize_initialized(level.wordCount, 0);
    }
    if (!built)
    {
        Destroy(allocator);
        return nullptr;
    }
    Level& top = allocator->m_Levels[allocator->m_Top];
    for (uint32_t block = 0; block < count; ++block)
        top.words[block / 64] |= uint64_t{1} << (block % 64);
    top.freeBlocks.store(static_cast<int64_t>(count), std::memory_order_relaxed);
    return allocator;
}

void BuddyAllocator::Destroy(BuddyAllocator* allocator)
{
    if (allocator == nullptr)
        return;
    const MemLabelIdentifier label = allocator->m_Label;
    allocator->~BuddyAllocator();
    FreeMemory(allocator, label);
}

BuddyAllocator::~BuddyAllocator()
{
    if (m_Levels == nullptr)
        return;
    for (uint32_t i = 0; i <= m_Top; ++i)
        m_Levels[i].~Level();
    FreeMemory(m_Levels, m_Label);
}

uint32_t BuddyAllocator::Allocate(uint64_t size)
{
    const uint32_t level = size <= m_MinBlock ? 0 : static_cast<uint32_t>(std::bit_width(size - 1)) - m_MinShift;
    uint32_t block = 0;
    if (!AllocateAtLevel(level, block))
        return 0;
    return ((level + 1) << kBuddyLevelShift) | (block << (level + m_MinShift));
}

bool BuddyAllocator::AllocateAtLevel(uint32_t level, uint32_t& block)
{
    if (level > m_Top)
        return false;
    Level& here = m_Levels[level];
    if (here.freeBlocks.load(std::memory_order_relaxed) != 0)
    {
        // The hint first, then every word from the start.
        const uint32_t hint = here.hint.load(std::memory_order_relaxed);
        for (uint32_t step = 0; step <= here.wordCount; ++step)
        {
            const uint32_t index = step == 0 ? hint : step - 1;
            if (index >= here.wordCount)
                continue;
            std::atomic_ref<uint64_t> word = here.Word(index);
            uint64_t bits = word.load(std::memory_order_acquire);
            while (bits != 0)
            {
                const uint32_t bit = static_cast<uint32_t>(std::countr_zero(bits));
                if (word.compare_exchange_weak(bits, bits & ~(uint64_t{1} << bit), std::memory_order_acq_rel,
                        std::memory_order_acquire))
                {
                    here.freeBlocks.fetch_sub(1, std::memory_order_relaxed);
                    block = index * 64 + bit;
                    return true;
                }
            }
        }
    }
    // Nothing free here: split a block of the level above, keep its lower half and free the upper.
    uint32_t parent = 0;
    if (!AllocateAtLevel(level + 1, parent))
        return false;
    const uint32_t upper = parent * 2 + 1;
    here.Word(upper / 64).fetch_or(uint64_t{1} << (upper % 64), std::memory_order_acq_rel);
    here.freeBlocks.fetch_add(1, std::memory_order_relaxed);
    here.hint.store(upper / 64, std::memory_order_relaxed);
    block = parent * 2;
    return true;
}

void BuddyAllocator::Free(uint32_t handle)
{
    const uint32_t levelField = handle >> kBuddyLevelShift;
    if (levelField == 0 || levelField - 1 > m_Top)
        return;
    const uint32_t level = levelField - 1;
    const uint32_t shift = level + m_MinShift;
    const uint32_t offset = GetOffset(handle);
    // Only the start of a block inside the largest blocks names one: setting a bit for the
    // padding up to the power-of-two region, or for the block around a stray offset, would hand
    // out memory nobody owns or a block still in use.
    if ((offset & ((uint32_t{1} << shift) - 1)) != 0 ||
        offset + (uint64_t{1} << shift) > uint64_t{m_MaxBlock} * m_MaxBlockCount)
        return;
    FreeAtLevel(level, offset >> shift);
}

void BuddyAllocator::FreeAtLevel(uint32_t level, uint32_t block)
{
    for (;;)
    {
        Level& here = m_Levels[level];
        const uint32_t index = block / 64;
        const uint64_t own = uint64_t{1} << (block % 64);
        if (level == m_Top)
        {
            here.Word(index).fetch_or(own, std::memory_order_acq_rel);
            here.freeBlocks.fetch_add(1, std::memory_order_relaxed);
            here.hint.store(index, std::memory_order_relaxed);
            return;
        }
        // The buddy shares the word: when it is free, take it and free the pair one level up;
        // otherwise mark this block free.
        const uint64_t buddy = uint64_t{1} << ((block ^ 1) % 64);
        std::atomic_ref<uint64_t> word = here.Word(index);
        uint64_t bits = word.load(std::memory_order_acquire);
        bool merged = false;
        for (;;)
        {
            merged = (bits & buddy) != 0;
            const uint64_t next = merged ? bits & ~buddy : bits | own;
            if (word.compare_exchange_weak(bits, next, std::memory_order_acq_rel, std::memory_order_acquire))
                break;
        }
        if (!merged)
        {
            here.freeBlocks.fetch_add(1, std::memory_order_relaxed);
            return;
        }
        here.freeBlocks.fetch_sub(1, std::memory_order_relaxed);
        here.hint.store(index, std::memory_order_relaxed);
        ++level;
        block /= 2;
    }
}

uint32_t BuddyAllocator::GetBlockSize(uint32_t handle) const
{
    const uint32_t levelField = handle >> kBuddyLevelShift;
    if (levelField == 0 || levelField - 1 > m_Top)
        return 0;
    return m_MinBlock << (levelField - 1);
}

int64_t BuddyAllocator::GetFreeBlockCount(uint32_t level) const
{
    return level <= m_Top ? m_Levels[level].freeBlocks.load(std::memory_order_relaxed) : 0;
}
