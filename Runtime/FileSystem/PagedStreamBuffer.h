#pragma once
// A growable buffer in pages, so a file being written grows page by page instead of reallocating
// one block; pages never written read as zeros. Every operation holds the buffer's recursive
// mutex; LockData keeps it until UnlockData. Any thread.
#include <cstdint>

#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/FileSystem/StreamBuffer.h"
#include "Runtime/Memory/Containers/DynamicArray.h"

class PagedStreamBuffer final : public StreamBuffer
{
public:
    /// Pages of pageSize bytes under the label. Use CreateRefCounted.
    PagedStreamBuffer(MemLabelIdentifier label, uint64_t pageSize);
    ~PagedStreamBuffer() override;

    /// The first page, or a contiguous copy when the bytes span pages. See: StreamBuffer.
    bool LockData(void*& data) override;
    /// Frees a contiguous copy. See: StreamBuffer.
    void UnlockData(void* data) override;
    uint64_t ReadAt(uint64_t position, uint64_t size, void* buffer) override;
    uint64_t WriteAt(uint64_t position, uint64_t size, const void* data) override;
    void SetSize(uint64_t size) override;
    uint64_t GetSize() override;
    StreamBuffer* Clone() override;
    const char* GetTypeName() const override { return "PagedStreamBuffer"; }

    /// The number of pages allocated now (absent pages not counted).
    uint64_t CountAllocatedPages();

private:
    uint8_t* GetOrAllocatePage(size_t index);
    void ResizePageTable(size_t count);

    MemLabelIdentifier m_PageLabel;
    uint64_t m_PageSize;
    dynamic_array<uint8_t*> m_Pages;
    uint64_t m_Size;
    Mutex m_Mutex;
};
