#pragma once
// Large pages under one memory label, all freed together: for data built during a frame (or a
// render context's life) and dropped at once. PageAllocatorCursor is the bump pointer its users
// write through. At most kPageAllocatorMaxPages pages exist at a time; the request past that is
// reported and refused, so users must expect null.
#include <atomic>
#include <cstdint>

#include "Runtime/Memory/MemoryLabels.h"

/// Size of a page from AllocatePage.
constexpr uint32_t kPageAllocatorPageSize = 32 * 1024;
/// Pages an allocator holds at most (256 MiB of default pages).
constexpr uint32_t kPageAllocatorMaxPages = 8192;

/// Hands out pages under one label and frees them all at once.
class PageAllocator
{
public:
    PageAllocator() = default;
    /// Frees the pages still held.
    ~PageAllocator();
    PageAllocator(const PageAllocator&) = delete;
    PageAllocator& operator=(const PageAllocator&) = delete;

    /// Names the allocator (the name is kept, not copied) and sets its label; holds no pages yet.
    /// Before any allocation.
    void Init(const char* name, MemLabelIdentifier label);
    /// A new 64-byte aligned page of kPageAllocatorPageSize bytes, or null at the limit. Any thread.
    [[nodiscard]] void* AllocatePage();
    /// A new 64-byte aligned page of `size` bytes, or null at the limit. Any thread.
    [[nodiscard]] void* AllocatePageOfSize(uint32_t size);
    /// Frees every page and returns how many there were. Not concurrently with allocation.
    uint32_t ReleaseAllPages();
    /// Keeps every page but makes them all free again: later requests take a held page large
    /// enough before allocating another, so a user that fills about the same pages each frame
    /// stops allocating after its first frame. Not concurrently with allocation.
    void RecycleAllPages();

    /// Pages held now.
    uint32_t GetPageCount() const { return m_PageCount.load(std::memory_order_acquire); }
    /// The name given to Init.
    const char* GetName() const { return m_Name; }
    /// The label the pages are allocated under.
    MemLabelIdentifier GetLabel() const { return m_Label; }

private:
    MemLabelIdentifier m_Label = kMemDefault;
    const char* m_Name = "";
    void* m_Pages[kPageAllocatorMaxPages];
    uint32_t m_PageSizes[kPageAllocatorMaxPages];
    std::atomic<uint32_t> m_PageCount{0};
    /// Pages [0, m_ReusableCount) were handed out before the last RecycleAllPages; m_NextReuse is
    /// the next of them to offer.
    uint32_t m_ReusableCount = 0;
    std::atomic<uint32_t> m_NextReuse{0};
};

/// A bump pointer over the current page of a PageAllocator; owned by one writer thread.
struct PageAllocatorCursor
{
    uint8_t* m_Page = nullptr;
    uint32_t m_Used = 0;
    uint32_t m_Capacity = 0;
    PageAllocator* m_Allocator = nullptr;

    /// No page, nothing used, no allocator.
    void Clear();
    /// Clears, then starts on a new default-sized page of `allocator`.
    void Init(PageAllocator& allocator);
    /// Starts on a new default-sized page of `allocator` (after its pages were released).
    void Reset(PageAllocator& allocator);
    /// Abandons the rest of the current page (it is freed with the others) for a new page of `size` bytes.
    void NewPage(uint32_t size);
    /// `size` bytes at the cursor, on a new page when the current one lacks room; null when the
    /// allocator refuses a page.
    [[nodiscard]] void* Allocate(uint32_t size);
};
