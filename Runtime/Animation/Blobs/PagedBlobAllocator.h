#pragma once
// A blob allocator of fixed-size pages that also numbers every byte it hands out in one running
// stream: a blob built through it can be measured (GetTotalSize), located (OffsetOf) and copied
// into one block (CopyTo) in allocation order. Blocks are never freed one by one; the pages go with
// the allocator. One thread at a time; no lock.
#include <cstddef>
#include <cstdint>

#include "Runtime/Animation/Blobs/BlobAllocator.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Memory/MemoryLabels.h"

class PagedBlobAllocator final : public BlobAllocator
{
public:
    struct Page
    {
        uint8_t* memory;
        /// The page's first byte in the running stream.
        uint64_t baseOffset;
        uint64_t used;
        uint64_t size;
    };

    PagedBlobAllocator() = default;
    ~PagedBlobAllocator() override;
    PagedBlobAllocator(const PagedBlobAllocator&) = delete;
    PagedBlobAllocator& operator=(const PagedBlobAllocator&) = delete;

    /// Frees what the allocator held, then starts over with one page of `pageSize` bytes at stream
    /// offset 0, its pages allocated under `label`.
    void Init(MemLabelIdentifier label, size_t pageSize);
    /// From the last page while the aligned request ends strictly inside it; else from a new
    /// zero-filled page of max(size, page size) rounded up to the page size, whose stream offset is
    /// the end of the stream rounded up to `alignment` (and to 16, the pages' own alignment, so
    /// that stream and memory agree on alignment). Null when that page cannot be had or
    /// `alignment` is no power of two.
    void* Allocate(size_t size, size_t alignment) override;
    /// Does nothing: the pages go with the allocator.
    void Deallocate(void* pointer) override;

    /// Used bytes of pages 0 to `pageIndex`; 0 for a negative index.
    uint64_t GetUsedSize(int64_t pageIndex) const;
    /// The stream's length: the last page's offset plus its used bytes.
    uint64_t GetTotalSize() const;
    /// `out` sized to the stream's length and filled with every page's used bytes in order.
    void CopyTo(dynamic_array<uint8_t>& out) const;
    /// The same into `out`, which holds at least GetTotalSize bytes.
    void CopyTo(uint8_t* out) const;
    /// The stream offset of `address`, searched from the last page down; 0 when no page holds it.
    uint32_t OffsetOf(const void* address) const;

    size_t GetPageCount() const { return m_Pages.size(); }
    const Page& GetPage(size_t index) const { return m_Pages[index]; }

private:
    /// Appends a zero-filled page of `bytes` at stream offset `baseOffset`, its memory aligned to
    /// `alignment`; false (nothing changed) when it cannot be allocated.
    bool AppendPage(uint64_t bytes, uint64_t baseOffset, size_t alignment);
    void FreePages();

    // The page list itself is charged to Animation.
    dynamic_array<Page> m_Pages{kMemAnimation};
    MemLabelIdentifier m_Label = kMemAnimation;
    uint64_t m_PageSize = 0;
};
