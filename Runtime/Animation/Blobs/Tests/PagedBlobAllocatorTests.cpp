/*
 * Checks where PagedBlobAllocator puts its blocks: in pages of a chosen size, with the bytes of
 * those pages numbered as one stream. A table of request lists drives the first test, which
 * compares each block's page, stream offset and memory alignment, and then the page sizes and
 * totals. The other tests write through the returned blocks and compare the copied stream, and
 * watch the live bytes of the memory label across refusal, a second Init and destruction.
 */
#include <cstdint>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "Runtime/Animation/Blobs/PagedBlobAllocator.h"
#include "Runtime/Memory/Allocation.h"

namespace
{
struct PagedRequest
{
    size_t size;
    size_t alignment;
    // Where it should land: page index and stream offset.
    size_t page;
    uint64_t offset;
};

struct PagedCase
{
    const char* name;
    size_t pageSize;
    // The requests run in order on one allocator, so each expected place depends on the ones
    // before it.
    std::vector<PagedRequest> requests;
    // Page sizes after the requests, and the stream's length.
    std::vector<uint64_t> pageSizes;
    // Gaps count in this length: requests of 60, 32 and 8 bytes end at 104, not 100, because the
    // second page starts at 64.
    uint64_t total;
};
} // namespace

TEST(PagedBlobAllocator, NumbersItsBytesInOneStreamAcrossPages)
{
    // A request stays in the page only if its aligned end is below the page size. With 32-byte
    // pages and 20 bytes used, 8 bytes aligned to 16 would start at 32 and end at 40, so a page
    // opens, although 20 + 8 alone would fit.
    const PagedCase cases[] = {
        {"requests share a page at their alignment", 64, {{4, 4, 0, 0}, {16, 16, 0, 16}, {1, 1, 0, 32}, {8, 8, 0, 40}},
            {64}, 48},
        {"a size equal to the free space opens a new page", 64, {{48, 4, 0, 0}, {16, 4, 1, 48}}, {64, 64}, 64},
        {"one byte less stays in the page", 64, {{48, 4, 0, 0}, {15, 1, 0, 48}}, {64}, 63},
        {"a new page starts its stream offset at the request's alignment", 64, {{60, 4, 0, 0}, {32, 16, 1, 64}, {8, 8, 1, 96}},
            {64, 64}, 104},
        {"a request larger than a page gets whole pages of its own", 64, {{8, 8, 0, 0}, {130, 8, 1, 16}, {4, 4, 1, 148}},
            {64, 192}, 152},
        {"a page starts at a multiple of 16, so a 16-aligned request in it is aligned in memory", 32,
            {{20, 4, 0, 0}, {12, 4, 1, 32}, {8, 16, 1, 48}, {4, 64, 2, 64}, {8, 16, 2, 80}}, {32, 32, 32}, 88},
        {"the padding inside a page counts against its room", 32, {{20, 4, 0, 0}, {8, 16, 1, 32}}, {32, 32}, 40},
    };
    for (const PagedCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        PagedBlobAllocator paged;
        paged.Init(kMemAnimation, c.pageSize);
        ASSERT_EQ(paged.GetPageCount(), 1u);
        std::vector<const void*> given;
        for (const PagedRequest& r : c.requests)
        {
            void* block = paged.Allocate(r.size, r.alignment);
            ASSERT_NE(block, nullptr);
            // GetPage takes an index that must exist, so the count is asserted first.
            ASSERT_LT(r.page, paged.GetPageCount());
            const PagedBlobAllocator::Page& page = paged.GetPage(r.page);
            EXPECT_GE(static_cast<const uint8_t*>(block), page.memory);
            EXPECT_EQ(paged.OffsetOf(block), r.offset);
            EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % r.alignment, 0u) << "misaligned in memory";
            given.push_back(block);
        }
        ASSERT_EQ(paged.GetPageCount(), c.pageSizes.size());
        for (size_t i = 0; i < c.pageSizes.size(); ++i)
        {
            EXPECT_EQ(paged.GetPage(i).size, c.pageSizes[i]) << "page " << i;
            EXPECT_EQ(reinterpret_cast<uintptr_t>(paged.GetPage(i).memory) % 16, 0u);
        }
        EXPECT_EQ(paged.GetTotalSize(), c.total);
        // The argument is the last page to include, so -1 means no pages and count - 1 means the
        // whole sum.
        EXPECT_EQ(paged.GetUsedSize(-1), 0u);
        uint64_t used = 0;
        for (size_t i = 0; i < paged.GetPageCount(); ++i)
            used += paged.GetPage(i).used;
        EXPECT_EQ(paged.GetUsedSize(int64_t(paged.GetPageCount()) - 1), used);
        EXPECT_EQ(paged.GetUsedSize(0), paged.GetPage(0).used);
    }
}

TEST(PagedBlobAllocator, CopiesItsStreamAndFindsOffsetsFromTheLastPage)
{
    PagedBlobAllocator paged;
    paged.Init(kMemAnimation, 32);
    // 20 bytes fill offsets 0 to 19. The next block aligns to 32, the end of the page, and so
    // opens a second page there. The third follows at 32 + 24 = 56, since 24 + 4 is still below
    // 32.
    uint8_t* first = static_cast<uint8_t*>(paged.Allocate(20, 4));
    uint8_t* second = static_cast<uint8_t*>(paged.Allocate(24, 16));
    uint8_t* third = static_cast<uint8_t*>(paged.Allocate(4, 4));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    ASSERT_NE(third, nullptr);
    // New memory is zero-filled.
    for (size_t i = 0; i < 20; ++i)
    {
        EXPECT_EQ(first[i], 0);
    }
    std::memset(first, 0x11, 20);
    std::memset(second, 0x22, 24);
    std::memset(third, 0x33, 4);

    dynamic_array<uint8_t> copied(kMemTempAlloc);
    paged.CopyTo(copied);
    // 20 bytes, padding up to the second page's offset 32, 24 bytes, then 4 at 56.
    ASSERT_EQ(copied.size(), 60u);
    // Starting from zeros also checks that the padding, bytes 20 to 31, is copied as zero.
    std::vector<uint8_t> expected(60, 0);
    std::memset(expected.data(), 0x11, 20);
    std::memset(expected.data() + 32, 0x22, 24);
    std::memset(expected.data() + 56, 0x33, 4);
    EXPECT_EQ(std::vector<uint8_t>(copied.begin(), copied.end()), expected);

    EXPECT_EQ(paged.OffsetOf(first + 5), 5u);
    EXPECT_EQ(paged.OffsetOf(second + 3), 35u);
    EXPECT_EQ(paged.OffsetOf(third), 56u);
    // The end of a page's used bytes still belongs to it; anything outside every page is 0.
    EXPECT_EQ(paged.OffsetOf(third + 4), 60u);
    // The first byte of the stream has offset 0 too, so the result alone does not tell an outside
    // pointer from the first block.
    const uint8_t outside = 0;
    EXPECT_EQ(paged.OffsetOf(&outside), 0u);
}

TEST(PagedBlobAllocator, PagesGoWithTheAllocatorAndAnImpossibleRequestIsRefused)
{
    // The inner scope destroys the allocator before the label's live bytes are compared with this
    // starting value.
    const int64_t before = GetMemoryLabelLiveBytes(kMemAnimation);
    {
        PagedBlobAllocator paged;
        paged.Init(kMemAnimation, 4096);
        // Two blocks of 3000 exceed 4096, so each block has a page to itself, the first in the
        // page that Init made.
        for (int i = 0; i < 10; ++i)
            EXPECT_NE(paged.Allocate(3000, 8), nullptr);
        EXPECT_EQ(paged.GetPageCount(), 10u);
        EXPECT_GT(GetMemoryLabelLiveBytes(kMemAnimation), before);
        const uint64_t total = paged.GetTotalSize();
        // Added to the 3000 bytes in use, this size wraps around to 2991, which would seem to fit
        // in 4096. The refusal must also leave the pages and the total as they were.
        EXPECT_EQ(paged.Allocate(SIZE_MAX - 8, 8), nullptr);
        EXPECT_EQ(paged.GetPageCount(), 10u);
        EXPECT_EQ(paged.GetTotalSize(), total);
        // A second Init starts over.
        paged.Init(kMemAnimation, 64);
        EXPECT_EQ(paged.GetPageCount(), 1u);
        EXPECT_EQ(paged.GetTotalSize(), 0u);
    }
    EXPECT_EQ(GetMemoryLabelLiveBytes(kMemAnimation), before);
}
