#include "Runtime/Memory/DebugAllocator.h"

#include <cstring>
#include <sys/mman.h>
#include <unistd.h>

#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Core/Logging/ReportError.h"

// Each block gets a mapping of its own:
//
//   mapping start                                              guard page
//   | ... padding ... | header (16 bytes) | block (size bytes) | pad < alignment | guard |
//
// The block ends as close to the guard page as its alignment allows, so the first byte written
// past an aligned size lands in the guard page. Mappings are requested at an address hint that
// only grows, so a freed block's addresses are never handed out again and stay unmapped.
struct DebugAllocator::BlockHeader
{
    uint64_t size;
    // From the mapping's start to the block.
    uint16_t offset;
    // Mapping size minus the requested size.
    uint16_t extraSize;
    uint32_t tag;
};

namespace
{
constexpr uint32_t kDebugBlockTag = 0x0D09F00D;
constexpr int kDebugMapAttempts = 33;

static_assert(sizeof(DebugAllocator::GuardMode) == 4, "the guard mode is a 32-bit value");

uintptr_t DebugRoundUp(uintptr_t value, uintptr_t multiple)
{
    return (value + multiple - 1) / multiple * multiple;
}
}

DebugAllocator::DebugAllocator(const char* name)
    : BaseAllocator(name)
    , m_PageSize(static_cast<size_t>(getpagesize()))
    , m_Granularity(m_PageSize)
    , m_GuardMode(kGuardNoAccess)
    , m_NextAddress(0)
    , m_LowestMapped(UINTPTR_MAX)
    , m_HighestMapped(0)
{
    static_assert(sizeof(BlockHeader) == 16, "the header is 16 bytes before each block");
    // Start just above wherever the system puts a fresh mapping now; from there addresses grow.
    void* probe = mmap(nullptr, m_PageSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (probe == MAP_FAILED)
    {
        // Without a starting point the system chooses every address; blocks still work.
        ReportFixedPlace("DebugAllocator: could not map a probe page.", kLogModeError);
        return;
    }
    munmap(probe, m_PageSize);
    m_NextAddress.store(reinterpret_cast<uintptr_t>(probe) + m_PageSize, std::memory_order_relaxed);
}

void DebugAllocator::NoteMappedRange(uintptr_t begin, uintptr_t end)
{
    uintptr_t lowest = m_LowestMapped.load(std::memory_order_relaxed);
    while (begin < lowest && !m_LowestMapped.compare_exchange_weak(lowest, begin, std::memory_order_relaxed))
    {
    }
    uintptr_t highest = m_HighestMapped.load(std::memory_order_relaxed);
    while (end > highest && !m_HighestMapped.compare_exchange_weak(highest, end, std::memory_order_relaxed))
    {
    }
}

void* DebugAllocator::MapPages(size_t bytes)
{
    for (int attempt = 0; attempt < kDebugMapAttempts; ++attempt)
    {
        // Each failure skips a wider gap, to get past whatever occupies the wanted range.
        const uintptr_t gapPages = (uintptr_t(1) << attempt) - 1;
        const uintptr_t advance = DebugRoundUp(bytes + gapPages * m_PageSize, m_Granularity);
        const uintptr_t wanted = m_NextAddress.fetch_add(advance, std::memory_order_relaxed);

        void* mapping = mmap(reinterpret_cast<void*>(wanted), bytes, PROT_READ | PROT_WRITE,
            MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (mapping == MAP_FAILED)
        {
            // The system has no room for the request anywhere, so the skipped range was never the
            // obstacle. Give it back (unless another thread has advanced the hint since): a
            // request that can never be served must not push the hint out of the address space
            // and starve every later request.
            uintptr_t expected = wanted + advance;
            m_NextAddress.compare_exchange_strong(expected, wanted, std::memory_order_relaxed);
            continue;
        }

        // A mapping far below the hint could reuse the addresses of a freed block.
        const uintptr_t address = reinterpret_cast<uintptr_t>(mapping);
        const bool placed = wanted < m_PageSize || address >= wanted - m_PageSize;
        if (placed)
        {
            void* guard = static_cast<char*>(mapping) + bytes - m_PageSize;
            bool guarded = true;
            if (m_GuardMode == kGuardReadOnly)
                guarded = mprotect(guard, m_PageSize, PROT_READ) == 0;
            else if (m_GuardMode == kGuardNoAccess)
                guarded = mprotect(guard, m_PageSize, PROT_NONE) == 0 &&
                    madvise(guard, m_PageSize, MADV_DONTNEED) == 0;
            if (guarded)
            {
                NoteMappedRange(address, address + bytes);
                return mapping;
            }
        }
        munmap(mapping, bytes);
    }
    return nullptr;
}

void* DebugAllocator::Allocate(size_t size, size_t alignment)
{
    if (alignment == 0)
        alignment = 1;
    const size_t slack = 2 * m_PageSize + alignment + 15;
    if (size > SIZE_MAX - slack - m_PageSize)
        return nullptr;
    const size_t mappingSize = DebugRoundUp(size + slack, m_PageSize);
    const size_t extraSize = mappingSize - size;
    if (extraSize > UINT16_MAX)
    {
        ReportFixedPlace("DebugAllocator::Allocate: the alignment is too large for a debug block.", kLogModeError);
        return nullptr;
    }

    char* mapping = static_cast<char*>(MapPages(mappingSize));
    if (mapping == nullptr)
        return nullptr;

    const uintptr_t mappingEnd = reinterpret_cast<uintptr_t>(mapping) + mappingSize;
    const uintptr_t guardStart = mappingEnd / m_PageSize * m_PageSize - m_PageSize;
    uintptr_t block = guardStart - size;
    block -= block % alignment;

    BlockHeader header;
    header.size = size;
    header.offset = static_cast<uint16_t>(block - reinterpret_cast<uintptr_t>(mapping));
    header.extraSize = static_cast<uint16_t>(extraSize);
    header.tag = kDebugBlockTag;
    memcpy(reinterpret_cast<void*>(block - sizeof(BlockHeader)), &header, sizeof(header));

    {
        MutexAutoLock lock(m_Mutex);
        RegisterAllocation(size, extraSize);
        AddReserved(mappingSize);
    }
    return reinterpret_cast<void*>(block);
}

void* DebugAllocator::Reallocate(void* pointer, size_t size, size_t alignment)
{
    if (pointer == nullptr)
        return Allocate(size, alignment);
    if (!Contains(pointer))
    {
        ReportFixedPlace("DebugAllocator::Reallocate: the block was not allocated by this allocator.",
            kLogModeInternalError);
        return nullptr;
    }
    return MoveBlock(*this, *this, pointer, GetPtrSize(pointer), size, alignment);
}

void DebugAllocator::Deallocate(void* pointer)
{
    if (pointer == nullptr)
        return;
    if (!Contains(pointer))
    {
        // Unmapping from a header that is not ours would tear down unrelated memory.
        ReportFixedPlace("DebugAllocator::Deallocate: the block was not allocated by this allocator.",
            kLogModeInternalError);
        return;
    }
    BlockHeader header;
    memcpy(&header, static_cast<const char*>(pointer) - sizeof(BlockHeader), sizeof(header));
    const size_t mappingSize = static_cast<size_t>(header.size) + header.extraSize;
    {
        MutexAutoLock lock(m_Mutex);
        RegisterDeallocation(static_cast<size_t>(header.size), header.extraSize);
        SubtractReserved(mappingSize);
    }
    munmap(static_cast<char*>(pointer) - header.offset, mappingSize);
}

bool DebugAllocator::Contains(const void* pointer) const
{
    if (pointer == nullptr)
        return false;
    const uintptr_t address = reinterpret_cast<uintptr_t>(pointer);
    const uintptr_t lowest = m_LowestMapped.load(std::memory_order_relaxed);
    const uintptr_t highest = m_HighestMapped.load(std::memory_order_relaxed);
    if (lowest > highest || address < lowest + sizeof(BlockHeader) || address >= highest)
        return false;
    uint32_t tag;
    memcpy(&tag, static_cast<const char*>(pointer) - sizeof(tag), sizeof(tag));
    return tag == kDebugBlockTag;
}

size_t DebugAllocator::GetPtrSize(const void* pointer) const
{
    if (!Contains(pointer))
        return 0;
    BlockHeader header;
    memcpy(&header, static_cast<const char*>(pointer) - sizeof(BlockHeader), sizeof(header));
    return static_cast<size_t>(header.size);
}
