#include "Runtime/Animation/Blobs/PagedBlobAllocator.h"

#include <cstring>

#include "Runtime/Memory/Allocation.h"

namespace
{
constexpr size_t kPageAlignment = 16;

/// `value` rounded up to `alignment` (a power of two); false when that passes 64 bits.
bool RoundUp(uint64_t value, uint64_t alignment, uint64_t& out)
{
    if (alignment == 0)
        alignment = 1;
    const uint64_t mask = alignment - 1;
    if (value > UINT64_MAX - mask)
        return false;
    out = (value + mask) & ~mask;
    return true;
}
} // namespace

PagedBlobAllocator::~PagedBlobAllocator()
{
    FreePages();
}

void PagedBlobAllocator::FreePages()
{
    for (Page& page : m_Pages)
        FreeMemory(page.memory, m_Label);
    m_Pages.clear();
    m_Pages.shrink_to_fit();
}

void PagedBlobAllocator::Init(MemLabelIdentifier label, size_t pageSize)
{
    FreePages();
    m_Label = label;
    m_PageSize = pageSize != 0 ? pageSize : 1;
    AppendPage(m_PageSize, 0, kPageAlignment);
}

bool PagedBlobAllocator::AppendPage(uint64_t bytes, uint64_t baseOffset, size_t alignment)
{
    if (bytes > SIZE_MAX)
        return false;
    void* memory = AllocateMemory(size_t(bytes), alignment, m_Label, kAllocateOptionReturnNullIfOutOfMemory,
        __FILE__, __LINE__);
    if (memory == nullptr)
        return false;
    std::memset(memory, 0, size_t(bytes));
    // The list doubles from one entry, as a dynamic array grows.
    m_Pages.push_back(Page{static_cast<uint8_t*>(memory), baseOffset, 0, bytes});
    return true;
}

void* PagedBlobAllocator::Allocate(size_t size, size_t alignment)
{
    if (alignment == 0 || (alignment & (alignment - 1)) != 0)
        return nullptr;
    // Pages start at stream offsets that are multiples of their memory's alignment, so that an
    // offset aligned in the stream is aligned in memory too.
    const uint64_t pageAlignment = alignment > kPageAlignment ? alignment : kPageAlignment;
    uint64_t streamEnd = 0;
    if (!m_Pages.empty())
    {
        Page& last = m_Pages.back();
        streamEnd = last.baseOffset + last.used;
        uint64_t alignedEnd = 0;
        const bool alignedInMemory = reinterpret_cast<uintptr_t>(last.memory) % alignment == 0;
        if (alignedInMemory && RoundUp(streamEnd, alignment, alignedEnd))
        {
            const uint64_t offsetInPage = last.used + (alignedEnd - streamEnd);
            // Strictly inside: a request that would fill the page exactly opens the next one.
            if (offsetInPage < last.size && uint64_t(size) < last.size - offsetInPage)
            {
                last.used = offsetInPage + size;
                return last.memory + offsetInPage;
            }
        }
    }
    uint64_t baseOffset = 0;
    if (m_PageSize == 0 || !RoundUp(streamEnd, pageAlignment, baseOffset))
        return nullptr;
    // A page is a whole number of page sizes.
    const uint64_t wanted = uint64_t(size) > m_PageSize ? uint64_t(size) : m_PageSize;
    const uint64_t pages = wanted / m_PageSize + (wanted % m_PageSize != 0 ? 1 : 0);
    if (pages > UINT64_MAX / m_PageSize)
        return nullptr;
    if (!AppendPage(pages * m_PageSize, baseOffset, size_t(pageAlignment)))
        return nullptr;
    m_Pages.back().used = size;
    return m_Pages.back().memory;
}

void PagedBlobAllocator::Deallocate(void*)
{
}

uint64_t PagedBlobAllocator::GetUsedSize(int64_t pageIndex) const
{
    uint64_t used = 0;
    for (int64_t i = 0; i <= pageIndex && uint64_t(i) < m_Pages.size(); ++i)
        used += m_Pages[size_t(i)].used;
    return used;
}

uint64_t PagedBlobAllocator::GetTotalSize() const
{
    return m_Pages.empty() ? 0 : m_Pages.back().baseOffset + m_Pages.back().used;
}

void PagedBlobAllocator::CopyTo(dynamic_array<uint8_t>& out) const
{
    out.resize_initialized(size_t(GetTotalSize()), 0);
    CopyTo(out.data());
}

void PagedBlobAllocator::CopyTo(uint8_t* out) const
{
    // Each page's bytes go to its stream offset; the alignment gaps between pages stay as they are.
    for (const Page& page : m_Pages)
        if (page.used != 0)
            std::memcpy(out + page.baseOffset, page.memory, size_t(page.used));
}

uint32_t PagedBlobAllocator::OffsetOf(const void* address) const
{
    const uint8_t* byte = static_cast<const uint8_t*>(address);
    for (size_t i = m_Pages.size(); i-- > 0;)
    {
        const Page& page = m_Pages[i];
        if (byte >= page.memory && byte <= page.memory + page.used)
            return uint32_t(page.baseOffset + uint64_t(byte - page.memory));
    }
    return 0;
}
