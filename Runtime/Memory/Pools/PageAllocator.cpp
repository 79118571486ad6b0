#include "Runtime/Memory/Pools/PageAllocator.h"

#include <algorithm>
#include <cstdio>

#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Memory/Text/NumberText.h"

namespace
{
constexpr size_t kPageAlignment = 64;

void ReportPageAllocatorOutOfMemory(const char* name)
{
    const core::string limit = FormatBytes(int64_t(kPageAllocatorMaxPages) * kPageAllocatorPageSize);
    char message[512];
    snprintf(message, sizeof(message), "%s Page Allocator out of memory. Maximum allowed memory: %s", name,
        limit.c_str());
    ReportFixedPlace(message, kLogModeInternalError);
}
} // namespace

PageAllocator::~PageAllocator()
{
    ReleaseAllPages();
}

void PageAllocator::Init(const char* name, MemLabelIdentifier label)
{
    m_Label = label;
    m_Name = name != nullptr ? name : "";
    m_PageCount.store(0, std::memory_order_release);
}

void* PageAllocator::AllocatePage()
{
    return AllocatePageOfSize(kPageAllocatorPageSize);
}

void* PageAllocator::AllocatePageOfSize(uint32_t size)
{
    // A recycled page that is large enough first; one too small stays held for a later round.
    for (uint32_t reuse = m_NextReuse.load(std::memory_order_relaxed); reuse < m_ReusableCount;
         reuse = m_NextReuse.load(std::memory_order_relaxed))
    {
        if (!m_NextReuse.compare_exchange_weak(reuse, reuse + 1, std::memory_order_acq_rel))
            continue;
        if (m_Pages[reuse] != nullptr && m_PageSizes[reuse] >= size)
            return m_Pages[reuse];
    }

    // Reserve a slot first; the thread that wins it is the only one to write it.
    uint32_t index = m_PageCount.load(std::memory_order_relaxed);
    do
    {
        if (index >= kPageAllocatorMaxPages)
        {
            ReportPageAllocatorOutOfMemory(m_Name);
            return nullptr;
        }
    } while (!m_PageCount.compare_exchange_weak(index, index + 1, std::memory_order_acq_rel));

    // A refusal by the manager is reported there; the null keeps its slot and frees as a no-op.
    void* page = AllocateMemory(size, kPageAlignment, m_Label, kAllocateOptionNone, __FILE__, __LINE__);
    m_Pages[index] = page;
    m_PageSizes[index] = page != nullptr ? size : 0;
    return page;
}

uint32_t PageAllocator::ReleaseAllPages()
{
    const uint32_t count = m_PageCount.load(std::memory_order_acquire);
    for (uint32_t i = 0; i < count; ++i)
        FreeMemory(m_Pages[i], m_Label);
    m_PageCount.store(0, std::memory_order_release);
    m_ReusableCount = 0;
    m_NextReuse.store(0, std::memory_order_release);
    return count;
}

void PageAllocator::RecycleAllPages()
{
    m_ReusableCount = m_PageCount.load(std::memory_order_acquire);
    m_NextReuse.store(0, std::memory_order_release);
}

void PageAllocatorCursor::Clear()
{
    m_Page = nullptr;
    m_Used = 0;
    m_Capacity = 0;
    m_Allocator = nullptr;
}

void PageAllocatorCursor::Init(PageAllocator& allocator)
{
    Clear();
    Reset(allocator);
}

void PageAllocatorCursor::Reset(PageAllocator& allocator)
{
    m_Allocator = &allocator;
    NewPage(kPageAllocatorPageSize);
}

void PageAllocatorCursor::NewPage(uint32_t size)
{
    m_Used = 0;
    m_Page = m_Allocator != nullptr ? static_cast<uint8_t*>(m_Allocator->AllocatePageOfSize(size)) : nullptr;
    // Without a page there is no room: the next request asks again instead of writing through null.
    m_Capacity = m_Page != nullptr ? size : 0;
}

void* PageAllocatorCursor::Allocate(uint32_t size)
{
    if (m_Page == nullptr || m_Capacity - m_Used < size)
        NewPage(std::max(size, kPageAllocatorPageSize));
    if (m_Page == nullptr)
        return nullptr;
    void* result = m_Page + m_Used;
    m_Used += size;
    return result;
}
