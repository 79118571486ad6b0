/*
 * Turns a byte position into a page index and an offset, and keeps m_Pages as a table whose null
 * slots stand for pages of zeros. Reads fill in zeros for such slots without allocating, while
 * writes allocate the page first. m_Size is kept apart from the table, which may hold more slots
 * than the bytes need.
 */
#include "Runtime/FileSystem/PagedStreamBuffer.h"

#include <algorithm>
#include <cstring>

PagedStreamBuffer::PagedStreamBuffer(MemLabelIdentifier label, uint64_t pageSize)
    : StreamBuffer(label), m_PageLabel(static_cast<MemLabelIdentifier>(label)), m_PageSize(pageSize), m_Pages(m_PageLabel), m_Size(0)
{
    m_Pages.reserve(64);
}

PagedStreamBuffer::~PagedStreamBuffer()
{
    for (uint8_t* page : m_Pages)
        FreeMemory(page, m_PageLabel);
}

uint8_t* PagedStreamBuffer::GetOrAllocatePage(size_t index)
{
    if (m_Pages[index] == nullptr)
    {
        m_Pages[index] = static_cast<uint8_t*>(AllocateMemory(static_cast<size_t>(m_PageSize), 16, m_PageLabel, kAllocateOptionNone, __FILE__, __LINE__));
        // A new page holds heap garbage; bytes nobody wrote read as zeros, through LockData too.
        if (m_Pages[index] != nullptr)
            std::memset(m_Pages[index], 0, static_cast<size_t>(m_PageSize));
    }
    return m_Pages[index];
}

void PagedStreamBuffer::ResizePageTable(size_t count)
{
    // Pages past the new end are freed before the table drops their pointers. When the table
    // grows, this loop does not run and the added slots are null.
    for (size_t i = count; i < m_Pages.size(); ++i)
        FreeMemory(m_Pages[i], m_PageLabel);
    m_Pages.resize_initialized(count, nullptr);
}

bool PagedStreamBuffer::LockData(void*& data)
{
    // Locked by hand because the hold must outlast this call. Each return leaves the mutex held,
    // so UnlockData must follow.
    m_Mutex.Lock();
    data = nullptr;
    if (m_Size == 0)
        return true;
    // With pages of 8192 bytes, a size of 8192 still hands out the page itself, and 8193 makes a
    // copy. Changes made in a copy are gone after UnlockData.
    if (m_Size > m_PageSize)
    {
        uint8_t* copy = static_cast<uint8_t*>(AllocateMemory(static_cast<size_t>(m_Size), 16, m_PageLabel, kAllocateOptionNone, __FILE__, __LINE__));
        if (copy == nullptr)
            return false;
        // ReadAt takes the mutex again, which works only because it is recursive.
        ReadAt(0, m_Size, copy);
        data = copy;
        return true;
    }
    data = GetOrAllocatePage(0);
    return data != nullptr;
}

void PagedStreamBuffer::UnlockData(void* data)
{
    // A pointer other than the first page must be the copy from LockData.
    if (data != nullptr && (m_Pages.empty() || data != m_Pages[0]))
        FreeMemory(data, m_PageLabel);
    m_Mutex.Unlock();
}

uint64_t PagedStreamBuffer::ReadAt(uint64_t position, uint64_t size, void* buffer)
{
    MutexAutoLock lock(m_Mutex);
    if (position >= m_Size)
        return 0;
    // The test above keeps this subtraction from wrapping below zero.
    size = std::min(size, m_Size - position);
    uint8_t* out = static_cast<uint8_t*>(buffer);
    uint64_t copied = 0;
    // With pages of 8192 bytes, reading 10000 bytes at 10000 starts in page 1 at offset 1808,
    // takes 6384 bytes there and the other 3616 from the start of page 2.
    size_t index = static_cast<size_t>(position / m_PageSize);
    uint64_t offset = position % m_PageSize;
    while (copied < size && index < m_Pages.size())
    {
        const uint64_t count = std::min(size - copied, m_PageSize - offset);
        if (m_Pages[index] != nullptr)
            std::memcpy(out + copied, m_Pages[index] + offset, static_cast<size_t>(count));
        else
            std::memset(out + copied, 0, static_cast<size_t>(count));
        copied += count;
        offset = 0;
        ++index;
    }
    return copied;
}

uint64_t PagedStreamBuffer::WriteAt(uint64_t position, uint64_t size, const void* data)
{
    MutexAutoLock lock(m_Mutex);
    // The second test catches a sum that wraps past 64 bits.
    if (size == 0 || position + size < position)
        return 0;
    // An end exactly on a page boundary gets one spare slot: 8192 bytes give 2 slots, the second
    // left null.
    const size_t needed = static_cast<size_t>((position + size) / m_PageSize + 1);
    if (m_Pages.size() < needed)
        m_Pages.resize_initialized(needed, nullptr);
    const uint8_t* in = static_cast<const uint8_t*>(data);
    uint64_t written = 0;
    size_t index = static_cast<size_t>(position / m_PageSize);
    uint64_t offset = position % m_PageSize;
    while (written < size)
    {
        uint8_t* page = m_Pages[index];
        if (page == nullptr)
        {
            page = GetOrAllocatePage(index);
            // Out of memory ends the write early; the bytes copied so far count and set the size.
            if (page == nullptr)
                break;
        }
        const uint64_t count = std::min(size - written, m_PageSize - offset);
        std::memcpy(page + offset, in + written, static_cast<size_t>(count));
        written += count;
        offset = 0;
        ++index;
    }
    m_Size = std::max(m_Size, position + written);
    return written;
}

void PagedStreamBuffer::SetSize(uint64_t size)
{
    MutexAutoLock lock(m_Mutex);
    // At least one slot remains, even for size 0, so the index of the last page below is always
    // valid.
    ResizePageTable(static_cast<size_t>(size / m_PageSize + 1));
    // Bytes cut off the last kept page must read as zeros if the buffer grows over them again.
    const size_t last = static_cast<size_t>(size / m_PageSize);
    // Cutting to 10000 bytes with pages of 8192 keeps 1808 bytes of page 1 and clears the rest of
    // it.
    if (size < m_Size && m_Pages[last] != nullptr)
    {
        const uint64_t keep = size % m_PageSize;
        std::memset(m_Pages[last] + keep, 0, static_cast<size_t>(m_PageSize - keep));
    }
    m_Size = size;
}

uint64_t PagedStreamBuffer::GetSize()
{
    MutexAutoLock lock(m_Mutex);
    return m_Size;
}

StreamBuffer* PagedStreamBuffer::Clone()
{
    MutexAutoLock lock(m_Mutex);
    // The copy's mutex is not taken, since no other thread can know the copy yet.
    PagedStreamBuffer* copy = CreateRefCounted<PagedStreamBuffer>(kMemFile, m_PageSize);
    if (copy == nullptr)
        return nullptr;
    copy->m_Pages.resize_initialized(m_Pages.size(), nullptr);
    for (size_t i = 0; i < m_Pages.size(); ++i)
    {
        // Null slots stay null in the copy, so unwritten pages cost no memory there either.
        if (m_Pages[i] == nullptr)
            continue;
        uint8_t* page = copy->GetOrAllocatePage(i);
        if (page != nullptr)
            std::memcpy(page, m_Pages[i], static_cast<size_t>(m_PageSize));
    }
    copy->m_Size = m_Size;
    return copy;
}

uint64_t PagedStreamBuffer::CountAllocatedPages()
{
    MutexAutoLock lock(m_Mutex);
    uint64_t count = 0;
    for (uint8_t* page : m_Pages)
        count += page != nullptr ? 1 : 0;
    return count;
}
