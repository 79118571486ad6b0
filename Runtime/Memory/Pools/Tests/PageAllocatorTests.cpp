/*
 * Exercises a page allocator with a limit on its page count and a cursor that carves items out of
 * its pages. The allocator keeps track of the pages it has handed out: ReleaseAllPages frees them
 * and returns their number, while RecycleAllPages keeps them for later requests. A cursor holds
 * one current page, moves its used mark forward and asks the allocator for another page when an
 * item does not fit. Its page belongs to the allocator, so a cursor has to be reset after a
 * release before it is used again.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <thread>
#include <vector>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Memory/Text/NumberText.h"
#include "Runtime/Memory/Pools/PageAllocator.h"

namespace
{
// Most of the limit is filled with small pages, so reaching it stays quick.
constexpr uint32_t kSmallTestPage = 64;

// The limit counts pages whatever their size, so 64-byte pages use it up as well as default ones.
// Starting with one default page keeps both ways of allocating in the count.
void FillPageAllocatorToTheLimit(PageAllocator& allocator)
{
    ASSERT_NE(allocator.AllocatePage(), nullptr);
    for (uint32_t i = 1; i < kPageAllocatorMaxPages; ++i)
        ASSERT_NE(allocator.AllocatePageOfSize(kSmallTestPage), nullptr);
}
} // namespace

// Ties the two constants to the text expected in the out-of-memory message below, so changing
// either constant shows up here first.
TEST(PageAllocator, TheLimitIsWordedAs256MB)
{
    EXPECT_EQ(FormatBytes(int64_t(kPageAllocatorMaxPages) * kPageAllocatorPageSize), core::string("256.0 MB"));
}

TEST(PageAllocator, ThePageBeyondTheLimitIsReportedWithTheAllocatorsNameAndRefused)
{
    PageAllocator allocator;
    allocator.Init("RenderNodeQueue", kMemDefault);
    FillPageAllocatorToTheLimit(allocator);

    LogCapture capture;
    EXPECT_EQ(allocator.AllocatePage(), nullptr);
    // Even 64 bytes are refused, as the number of pages is what has run out. The two refused calls
    // log one entry each.
    EXPECT_EQ(allocator.AllocatePageOfSize(kSmallTestPage), nullptr);
    std::vector<CapturedLogEntry> entries = capture.Entries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].message, "RenderNodeQueue Page Allocator out of memory. Maximum allowed memory: 256.0 MB");
    EXPECT_EQ(entries[0].mode, uint32_t(kLogModeInternalError));
    EXPECT_EQ(allocator.GetPageCount(), kPageAllocatorMaxPages);

    EXPECT_EQ(allocator.ReleaseAllPages(), kPageAllocatorMaxPages);
    EXPECT_EQ(allocator.GetPageCount(), 0u);
    // The allocator is usable again after the release.
    EXPECT_NE(allocator.AllocatePage(), nullptr);
    EXPECT_EQ(allocator.ReleaseAllPages(), 1u);
}

TEST(PageAllocator, PagesAreAlignedWritableAndOfTheAskedSize)
{
    PageAllocator allocator;
    allocator.Init("ScriptableRenderContext", kMemDefault);
    // One default page, one far smaller and one of a larger size. Writing the full size into each
    // shows that the whole of it is usable.
    const uint32_t sizes[] = {kPageAllocatorPageSize, 100, 100 * 1024};
    for (uint32_t size : sizes)
    {
        SCOPED_TRACE(size);
        uint8_t* page = static_cast<uint8_t*>(
            size == kPageAllocatorPageSize ? allocator.AllocatePage() : allocator.AllocatePageOfSize(size));
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(page) % 64, 0u);
        memset(page, 0xcd, size);
    }
    EXPECT_EQ(allocator.ReleaseAllPages(), 3u);
    // The first release emptied the list of pages, so a repeat finds nothing to free and returns
    // 0.
    EXPECT_EQ(allocator.ReleaseAllPages(), 0u);
}

TEST(PageAllocator, RecycledPagesAreHandedOutAgainBeforeNewOnes)
{
    PageAllocator allocator;
    allocator.Init("RenderNodeQueue", kMemDefault);
    void* small = allocator.AllocatePage();
    void* large = allocator.AllocatePageOfSize(4 * kPageAllocatorPageSize);
    ASSERT_NE(small, nullptr);
    ASSERT_NE(large, nullptr);

    allocator.RecycleAllPages();
    EXPECT_EQ(allocator.GetPageCount(), 2u) << "recycling keeps the pages";
    EXPECT_EQ(allocator.AllocatePage(), small);
    EXPECT_EQ(allocator.AllocatePageOfSize(2 * kPageAllocatorPageSize), large) << "a larger page serves a smaller request";
    EXPECT_EQ(allocator.GetPageCount(), 2u);
    // Both recycled pages are in use again by now, so this request must take a new page and the
    // count goes up.
    void* fresh = allocator.AllocatePage();
    EXPECT_NE(fresh, small);
    EXPECT_NE(fresh, large);
    EXPECT_EQ(allocator.GetPageCount(), 3u);

    // A request no recycled page can hold skips the small ones (they stay held) and allocates.
    allocator.RecycleAllPages();
    // The largest page held is 4 default pages in size and cannot serve a request for 8.
    void* huge = allocator.AllocatePageOfSize(8 * kPageAllocatorPageSize);
    EXPECT_NE(huge, large);
    EXPECT_EQ(allocator.GetPageCount(), 4u);
    EXPECT_EQ(allocator.ReleaseAllPages(), 4u);
    EXPECT_EQ(allocator.AllocatePage() != nullptr, true) << "after a release nothing is recycled";
    EXPECT_EQ(allocator.GetPageCount(), 1u);
}

TEST(PageAllocatorCursor, NewPageGivesTheAskedCapacityAndStartsEmpty)
{
    PageAllocator allocator;
    allocator.Init("RenderNodeQueue", kMemDefault);
    PageAllocatorCursor cursor;
    // Init already takes a page of the default size, which is why the count reaches 2 after the
    // NewPage call below.
    cursor.Init(allocator);
    EXPECT_EQ(cursor.m_Capacity, kPageAllocatorPageSize);
    EXPECT_EQ(cursor.m_Allocator, &allocator);
    // Pretends that part of the page is in use, to show that NewPage sets the mark back to 0.
    cursor.m_Used = 500;

    cursor.NewPage(100 * 1024);
    EXPECT_EQ(cursor.m_Capacity, 102400u);
    EXPECT_EQ(cursor.m_Used, 0u);
    EXPECT_NE(cursor.m_Page, nullptr);
    EXPECT_EQ(allocator.GetPageCount(), 2u);

    cursor.Clear();
    EXPECT_EQ(cursor.m_Page, nullptr);
    EXPECT_EQ(cursor.m_Capacity, 0u);
    EXPECT_EQ(cursor.m_Allocator, nullptr);
}

// Items are placed back to back, so the second starts 100 bytes after the first and the mark
// stands at 300.
TEST(PageAllocatorCursor, AllocationsBumpWithinAPageAndMoveOnWhenItIsFull)
{
    PageAllocator allocator;
    allocator.Init("RenderNodeQueue", kMemDefault);
    PageAllocatorCursor cursor;
    cursor.Init(allocator);

    uint8_t* first = static_cast<uint8_t*>(cursor.Allocate(100));
    uint8_t* second = static_cast<uint8_t*>(cursor.Allocate(200));
    EXPECT_EQ(first, cursor.m_Page);
    EXPECT_EQ(second, first + 100);
    EXPECT_EQ(cursor.m_Used, 300u);

    // Larger than what is left: a page of the item's size.
    uint8_t* large = static_cast<uint8_t*>(cursor.Allocate(40000));
    EXPECT_EQ(large, cursor.m_Page);
    EXPECT_EQ(cursor.m_Capacity, 40000u);
    EXPECT_EQ(cursor.m_Used, 40000u);
    // Full again: a small item takes a default page.
    EXPECT_NE(cursor.Allocate(8), nullptr);
    EXPECT_EQ(cursor.m_Capacity, kPageAllocatorPageSize);
    EXPECT_EQ(allocator.GetPageCount(), 3u);

    allocator.ReleaseAllPages();
    // The release freed the page the cursor still points to. Reset gives it a new first page, the
    // single page counted below.
    cursor.Reset(allocator);
    EXPECT_EQ(cursor.m_Used, 0u);
    EXPECT_EQ(allocator.GetPageCount(), 1u);
}

// With no page to be had, Init leaves the capacity at 0, so an item cannot appear to fit. Allocate
// then asks the allocator again and passes its null on to the caller.
TEST(PageAllocatorCursor, ACursorOnAFullAllocatorReturnsNullAndOffersNoRoom)
{
    PageAllocator allocator;
    allocator.Init("RenderNodeQueue", kMemDefault);
    FillPageAllocatorToTheLimit(allocator);
    LogCapture capture;
    PageAllocatorCursor cursor;
    cursor.Init(allocator);
    EXPECT_EQ(cursor.m_Page, nullptr);
    EXPECT_EQ(cursor.m_Capacity, 0u);
    EXPECT_EQ(cursor.Allocate(16), nullptr);
    EXPECT_TRUE(capture.Contains("RenderNodeQueue Page Allocator out of memory."));
}

TEST(PageAllocatorConcurrency, PagesTakenOnManyThreadsAreAllDistinctAndAllFreed)
{
    constexpr int kThreads = 4;
    constexpr int kPagesPerThread = 500;
    PageAllocator allocator;
    allocator.Init("RenderNodeQueue", kMemDefault);
    // The outer vector gets its full size before the threads start, and each thread appends to its
    // own inner vector, so the allocator is the one object they change together.
    std::vector<std::vector<void*>> pages(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&allocator, &pages, t] {
            for (int i = 0; i < kPagesPerThread; ++i)
                pages[t].push_back(allocator.AllocatePageOfSize(kSmallTestPage));
        });
    // The page lists may be read once all threads have been joined.
    for (std::thread& thread : threads)
        thread.join();

    std::vector<void*> all;
    for (const std::vector<void*>& list : pages)
        all.insert(all.end(), list.begin(), list.end());
    std::sort(all.begin(), all.end());
    // Sorting puts equal addresses side by side, so finding no equal neighbours means that no page
    // was handed out twice.
    EXPECT_EQ(std::adjacent_find(all.begin(), all.end()), all.end());
    EXPECT_EQ(std::count(all.begin(), all.end(), nullptr), 0);
    // 4 * 500 = 2000 pages must be counted; a page lost between threads would make the number
    // smaller.
    EXPECT_EQ(allocator.ReleaseAllPages(), uint32_t(kThreads * kPagesPerThread));
}
