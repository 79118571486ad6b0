/*
 * Drives the process-wide memory manager through labelled allocation calls, operator new and
 * delete and a container allocator, then checks addresses, routing, error reports and counters.
 * The tests share one live manager, so those that measure memory take a reading first and compare
 * later readings with it, which also means a block leaked in between shows up as a failed
 * comparison. One block is taken by a static constructor and handed over through a global to the
 * first test, which may free it only once per process. Refusals and reports are observed by
 * capturing the log or the console around the call. Expectations that depend on which allocator
 * serves a label are skipped or narrowed when the manager does not route normally.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/Core/Logging/Tests/ConsoleCapture.h"
#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/BaseAllocator.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Memory/STLAllocator.h"

namespace
{
// Taken by a static constructor, before main activates the manager.
struct PreMainAllocation
{
    void* block = nullptr;
    bool managerWasActive = true;
    bool servedByFallback = false;
    // Set once the test below has freed the block: a later run in the same process
    // (--gtest_repeat) has no allocation from before main left to check.
    bool freedByAnEarlierRun = false;

    // The state is read before the allocation, so the flag describes the manager as it was when
    // the block was requested. Ownership is asked for while the block is still live. Nothing can
    // be asserted here because no test is running yet, so the results are stored for later.
    PreMainAllocation()
    {
        managerWasActive = GetMemoryManager().IsActive();
        block = AllocateMemory(40, 16, kMemDefault);
        servedByFallback = GetMemoryManager().GetFallbackAllocator()->Contains(block);
    }
} g_PreMainAllocation;

uintptr_t AddressOf(const void* pointer)
{
    return reinterpret_cast<uintptr_t>(pointer);
}

// Gates the expectations that name a concrete allocator or remapped label. Either pass-through or
// debug-allocator mode is enough to make it false.
bool RoutesLikeTheRealManager()
{
    return !kMemoryPassThrough && !GetMemoryManager().IsDebugAllocatorMode();
}

// Serves a custom label from malloc and counts what it holds.
class CountingAllocator : public BaseAllocator
{
public:
    CountingAllocator() : BaseAllocator("COUNTING") {}
    void* Allocate(size_t size, size_t alignment) override
    {
        void* block = nullptr;
        // posix_memalign reports failure through its return value and needs a power-of-two
        // alignment that is a multiple of the pointer size; the 16 used below qualifies. The count
        // rises only after success, so a failed request leaves it unchanged.
        if (posix_memalign(&block, alignment, size) != 0)
            return nullptr;
        ++liveBlocks;
        return block;
    }
    // Resizing is not supported: the result is null and the old block stays as it was, so blocks
    // under this allocator's label can only be allocated and freed.
    void* Reallocate(void* pointer, size_t size, size_t alignment) override { return nullptr; }
    void Deallocate(void* pointer) override
    {
        // The count drops without a look at the pointer, so it stays true only if each successful
        // Allocate is matched by exactly one call here.
        --liveBlocks;
        free(pointer);
    }
    // The pointer is ignored: with one live block the answer is true for whatever address is
    // passed, and with none it is false.
    bool Contains(const void* pointer) const override { return liveBlocks > 0; }
    size_t GetPtrSize(const void* pointer) const override { return 0; }

    int liveBlocks = 0;
};
}

TEST(MemoryManager, AllocationBeforeMainIsServedByTheFallbackHeapAndFreedAfterActivation)
{
    if (g_PreMainAllocation.freedByAnEarlierRun)
        GTEST_SKIP() << "the allocation from before main was checked and freed by this test's first run";
    // A fatal check, so that a null block ends the test before the free below.
    ASSERT_NE(g_PreMainAllocation.block, nullptr);
    EXPECT_FALSE(g_PreMainAllocation.managerWasActive);
    EXPECT_TRUE(g_PreMainAllocation.servedByFallback);
    // The free must go through an active manager, since the point is that a block from the
    // inactive phase still finds its way back to the fallback heap.
    ASSERT_TRUE(GetMemoryManager().IsActive());

    BaseAllocator* fallback = GetMemoryManager().GetFallbackAllocator();
    // Read before the free; the strict comparison afterwards shows that the fallback heap itself
    // got the bytes back, without relying on its exact block overhead.
    const size_t allocatedBefore = fallback->GetAllocatedMemorySize();
    FreeMemory(g_PreMainAllocation.block, kMemDefault);
    EXPECT_LT(fallback->GetAllocatedMemorySize(), allocatedBefore);
    g_PreMainAllocation.block = nullptr;
    // The static constructor runs once per process, so without this flag a repeated run would find
    // a null block and fail instead of skipping.
    g_PreMainAllocation.freedByAnEarlierRun = true;
}

TEST(MemoryManager, BlocksHaveAtLeastSixteenByteAlignmentAndSizeZeroIsServed)
{
    struct Row
    {
        size_t size;
        size_t alignment;
        size_t expectedAlignment;
    };
    const Row rows[] = {
        {0, 16, 16},    // size 0 is served as one byte
        {1, 4, 16},     // small alignments are raised to 16
        {1, 8, 16},
        {24, 1, 16},
        {100, 64, 64},  // larger powers of two are kept
        {5000, 128, 128},
        {3 * 1024 * 1024, 256, 256},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(testing::Message() << "size " << row.size << " alignment " << row.alignment);
        void* block = AllocateMemory(row.size, row.alignment, kMemDefault);
        ASSERT_NE(block, nullptr);
        // The remainder is zero exactly when the address is a multiple of the expected alignment,
        // which is the larger of 16 and the requested one: 4 becomes 16, 64 stays 64.
        EXPECT_EQ(AddressOf(block) % row.expectedAlignment, 0u);
        // Writes the full requested length, so that the block has to be usable to its last byte.
        // Size 0 writes the single byte such a block is served with.
        memset(block, 0xAB, row.size == 0 ? 1 : row.size);
        FreeMemory(block, kMemDefault);
    }
}

TEST(MemoryManager, OversizedRequestsAreRefusedWithTheOverflowMessage)
{
    struct Row
    {
        size_t size;
        size_t alignment;
    };
    // The third row is smaller than the first, yet must be refused as well: with up to 15 bytes of
    // padding for alignment 16, SIZE_MAX - 65550 + 15 comes to SIZE_MAX - 65535, the size in the
    // first row.
    const Row rows[] = {
        {SIZE_MAX - 65535, 16},
        {SIZE_MAX, 16},
        {SIZE_MAX - 65536 - 14, 16},
        // The padding of an alignment this large alone exceeds every size; the effective
        // alignment must not wrap around to a small one.
        {16, SIZE_MAX},
        {16, SIZE_MAX - 3},
        {16, SIZE_MAX - 65536},
    };
    for (const Row& row : rows)
    {
        // Both options must give the same message: asking for null on out of memory does not
        // silence an overflow, although it does silence the out-of-memory report tested further
        // down.
        for (AllocateOptions options : {kAllocateOptionNone, kAllocateOptionReturnNullIfOutOfMemory})
        {
            SCOPED_TRACE(testing::Message() << "size " << row.size << " alignment " << row.alignment << " options "
                                            << options);
            // Created anew for each request, so the comparison below demands exactly one message
            // from this request and none carried over from the previous one.
            LogCapture capture;
            void* block = AllocateMemory(row.size, row.alignment, kMemDefault, options);
            EXPECT_EQ(block, nullptr);
            EXPECT_EQ(capture.Messages(), std::vector<std::string> {"Overflow in memory allocator."});
        }
    }
}

TEST(MemoryManager, ZeroedAllocationWhoseSizeWrapsIsRefused)
{
    {
        LogCapture capture;
        // SIZE_MAX / 8 is 2^61 - 1 with a 64-bit size_t, so the count is 2^61 + 1 and times 8 it
        // wraps to 8 bytes. An unchecked product would return a tiny block for an enormous
        // request.
        void* block = AllocateZeroedMemory(SIZE_MAX / 8 + 2, 8, 16, kMemDefault);
        EXPECT_EQ(block, nullptr);
        EXPECT_EQ(capture.Messages(), std::vector<std::string> {"Overflow in memory allocator."});
    }

    unsigned char* zeroed = static_cast<unsigned char*>(AllocateZeroedMemory(100, 3, 16, kMemDefault));
    ASSERT_NE(zeroed, nullptr);
    // 100 elements of 3 bytes make 300 bytes, and all of them must read as zero.
    for (int i = 0; i < 300; ++i)
        ASSERT_EQ(zeroed[i], 0) << i;
    FreeMemory(zeroed, kMemDefault);
}

TEST(MemoryManager, FailedRequestReportsOutOfMemoryWithTheAllocatorOverview)
{
    // 2^50 is 1125899906842624 bytes, the figure in the expected text. It is far below the sizes
    // refused as overflow, so the request gets past that check and fails for lack of memory.
    const size_t huge = size_t(1) << 50;
    BeginConsoleCapture();
    void* block = AllocateMemory(huge, 16, kMemDefault, kAllocateOptionNone, "Huge.cpp", 42);
    // The capture ends before the first expectation, so a failure message printed by the test
    // framework cannot end up in the text under test.
    const std::string output = EndConsoleCapture();
    EXPECT_EQ(block, nullptr);
    // Matched character for character, spelling and line breaks included, so a change to the
    // report's wording has to be made here too. The trailing bracket opens the first allocator's
    // line.
    const std::string expectedHead =
        "Could not allocate memory: System out of memory!\nTrying to allocate: 1125899906842624B with 16 alignment. "
        "MemoryLabel: Default\nAllocation happend at: Line:42 in Huge.cpp\nMemory overview\n\n[ ";
    EXPECT_NE(output.find(expectedHead), std::string::npos) << output;
    // The overview must have a line for each allocator the manager lists; their order and the
    // amounts used are not checked here.
    for (int i = 0; i < GetMemoryManager().GetAllocatorCount(); ++i)
    {
        const std::string line = std::string("[ ") + GetMemoryManager().GetAllocator(i)->GetName() + " ] used: ";
        EXPECT_NE(output.find(line), std::string::npos) << line;
    }
}

TEST(MemoryManager, RequestThatMayFailReturnsNullWithoutReport)
{
    BeginConsoleCapture();
    void* block = AllocateMemory(size_t(1) << 50, 16, kMemDefault, kAllocateOptionReturnNullIfOutOfMemory);
    const std::string output = EndConsoleCapture();
    EXPECT_EQ(block, nullptr);
    // Only the out-of-memory text is ruled out; other console output would not fail the test.
    EXPECT_EQ(output.find("Could not allocate memory"), std::string::npos) << output;
}

TEST(MemoryManager, OutOfMemoryReportNamesSizeAlignmentAndLabel)
{
    BeginConsoleCapture();
    // Calls the report directly, so no allocation has to fail and the size, 2^30 bytes, is merely
    // text to be printed.
    GetMemoryManager().ReportOutOfMemory(1073741824, 16, kMemDefault, "Site.cpp", 7);
    const std::string output = EndConsoleCapture();
    const std::string expected =
        "Could not allocate memory: System out of memory!\nTrying to allocate: 1073741824B with 16 alignment. "
        "MemoryLabel: Default\nAllocation happend at: Line:7 in Site.cpp\nMemory overview\n\n[ ";
    // A result of 0 means the output begins with the expected text. This is stricter than the
    // search in the failed-request test, which accepts it anywhere.
    EXPECT_EQ(output.compare(0, expected.size(), expected), 0) << output;
    const std::string firstLine = std::string("[ ") + GetMemoryManager().GetAllocator(0)->GetName() + " ] used: ";
    // The first bracket in the output must be the one that opens allocator 0's line, so the
    // overview starts with that allocator.
    EXPECT_EQ(output.find("[ "), output.find(firstLine));
    if (RoutesLikeTheRealManager())
    {
        EXPECT_EQ(std::string(GetMemoryManager().GetAllocator(0)->GetName()), "ALLOC_DEFAULT");
    }
}

TEST(MemoryManager, OutOfMemoryReportThatDoesNotFitFallsBackToThePlainText)
{
    // A site text longer than the whole message buffer cannot be formatted into it.
    const std::string longSite(40000, 'x');
    LogCapture capture;
    BeginConsoleCapture();
    GetMemoryManager().ReportOutOfMemory(64, 16, kMemDefault, longSite.c_str(), 3);
    const std::string output = EndConsoleCapture();
    // Printed to the console and logged.
    EXPECT_EQ(output.rfind("Could not allocate memory: System out of memory!\n", 0), 0u) << output;
    // Exactly one message is logged, newline included, and it carries no size, alignment or label.
    EXPECT_EQ(capture.Messages(), std::vector<std::string> {"Could not allocate memory: System out of memory!\n"});
}

TEST(MemoryLabels, NamesComeFromTheTableAndCustomLabelsAreCustom)
{
    struct Row
    {
        int32_t label;
        const char* name;
    };
    // 142 is the last index with a name of its own here. From 143 on the answer is "Custom", and
    // 100000 shows that a label far past the table must not be used to index it.
    const Row rows[] = {
        {0, "TempLabels"}, {1, "TempAlloc"}, {9, "NewDelete"}, {68, "String"}, {117, "Yaml"},
        {126, "Bootstrap"}, {142, "AssetReference"}, {143, "Custom"}, {100000, "Custom"},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.label);
        EXPECT_STREQ(GetLabelName(static_cast<MemLabelIdentifier>(row.label)), row.name);
    }
}

TEST(MemoryManager, RemapLabelGivesTheAlternativeLabel)
{
    if (!RoutesLikeTheRealManager())
        GTEST_SKIP() << "routing differs in debug-allocator mode";
    struct Row
    {
        int32_t label;
        int32_t remapped;
    };
    // Labels that already are alternatives, such as kMemTempJobAlloc and kMemGfxThread, map to
    // themselves, so remapping them twice changes nothing. 200 lies in the custom range and also
    // comes back unchanged.
    const Row rows[] = {
        {kMemTempAlloc, kMemTempJobAlloc}, {kMemDynamicGeometry, kMemGfxThread}, {kMemTexture, kMemGfxThread},
        {kMemDefault, kMemThread}, {kMemTempJobAlloc, kMemTempJobAlloc}, {kMemGfxThread, kMemGfxThread},
        {kMemTypeTree, kMemTypeTree}, {kMemBootstrap, kMemThread}, {200, 200},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.label);
        EXPECT_EQ(GetMemoryManager().RemapLabel(static_cast<MemLabelIdentifier>(row.label)), row.remapped);
    }
}

TEST(MemoryManager, LabelsRouteToTheirAllocators)
{
    if (!RoutesLikeTheRealManager())
        GTEST_SKIP() << "routing differs in debug-allocator mode";
    struct Row
    {
        MemLabelIdentifier label;
        const char* allocator;
    };
    // Several labels may share an allocator: kMemFile and kMemSerialization both lead to
    // ALLOC_CACHEOBJECTS, while kMemTempOverflow and kMemString both lead to ALLOC_DEFAULT.
    const Row rows[] = {
        {kMemTempAlloc, "ALLOC_TEMP_THREAD"}, {kMemTempJobAlloc, "ALLOC_TEMP_JOB"},
        {kMemTempBackgroundJobAlloc, "ALLOC_TEMP_BACKGROUND_JOB"}, {kMemTempOverflow, "ALLOC_DEFAULT"},
        {kMemVertexData, "ALLOC_GFX"}, {kMemGfxThread, "ALLOC_GFX_THREAD"}, {kMemFile, "ALLOC_CACHEOBJECTS"},
        {kMemSerialization, "ALLOC_CACHEOBJECTS"}, {kMemMemoryProfilerString, "ALLOC_PROFILER"},
        {kMemTypeTree, "ALLOC_TYPETREE"}, {kMemBootstrap, "ALLOC_FALLBACK"}, {kMemString, "ALLOC_DEFAULT"},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.label);
        BaseAllocator* allocator = GetMemoryManager().GetAllocatorForLabel(row.label);
        ASSERT_NE(allocator, nullptr);
        EXPECT_STREQ(allocator->GetName(), row.allocator);
    }
}

TEST(MemoryManager, ReallocationKeepsContentsWhenTheBlockMovesBetweenAllocators)
{
    struct Row
    {
        MemLabelIdentifier fromLabel;
        MemLabelIdentifier toLabel;
        size_t fromSize;
        size_t toSize;
    };
    // Covers growing and shrinking, both with the same label and with a change of label.
    const Row rows[] = {
        {kMemDefault, kMemDefault, 32, 4096},
        {kMemDefault, kMemSerialization, 200, 100},
        {kMemTempAlloc, kMemTempAlloc, 64, 300000},
        {kMemVertexData, kMemDefault, 5000, 9000},
        {kMemDefault, kMemDefault, 9000, 16},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(testing::Message() << row.fromLabel << " -> " << row.toLabel);
        unsigned char* block = static_cast<unsigned char*>(AllocateMemory(row.fromSize, 16, row.fromLabel));
        ASSERT_NE(block, nullptr);
        // The pattern runs through all 256 byte values before it repeats, because 7 is odd.
        // Contents shifted by a few bytes would therefore not match: index 36 holds 252 and index
        // 37 holds 3.
        for (size_t i = 0; i < row.fromSize; ++i)
            block[i] = static_cast<unsigned char>(i * 7);
        // Only the new label is passed, so the block's current owner has to be found without being
        // told the old label. Afterwards the block belongs to the new label and is freed under it.
        unsigned char* moved = static_cast<unsigned char*>(ReallocateMemory(block, row.toSize, 16, row.toLabel));
        ASSERT_NE(moved, nullptr);
        // Only the smaller of the two sizes is preserved: 200 to 100 compares 100 bytes, 32 to
        // 4096 compares 32. What lies beyond the old size is unspecified and is not read.
        const size_t kept = row.fromSize < row.toSize ? row.fromSize : row.toSize;
        for (size_t i = 0; i < kept; ++i)
            ASSERT_EQ(moved[i], static_cast<unsigned char>(i * 7)) << i;
        FreeMemory(moved, row.toLabel);
    }
}

TEST(MemoryManager, ReallocateOfNullAllocatesAndOfSizeZeroFrees)
{
    const size_t before = GetMemoryManager().GetTotalAllocatedMemory();
    void* block = ReallocateMemory(nullptr, 48, 16, kMemDefault);
    ASSERT_NE(block, nullptr);
    EXPECT_GT(GetMemoryManager().GetTotalAllocatedMemory(), before);
    // Null is the expected result of freeing through size zero, not a sign of failure, so the old
    // pointer must not be used or freed again.
    EXPECT_EQ(ReallocateMemory(block, 0, 16, kMemDefault), nullptr);
    EXPECT_EQ(GetMemoryManager().GetTotalAllocatedMemory(), before);
}

TEST(MemoryManager, ArrayNewFreedThroughTheNewDeleteLabelIsReleased)
{
    const size_t before = GetMemoryManager().GetTotalAllocatedMemory();
    char* block = new char[3000];
    memset(block, 1, 3000);
    EXPECT_GT(GetMemoryManager().GetTotalAllocatedMemory(), before);
    // A char array needs no stored element count, so the pointer from new[] is the start of the
    // block itself and can be given straight to FreeMemory.
    FreeMemory(block, kMemNewDelete);
    EXPECT_EQ(GetMemoryManager().GetTotalAllocatedMemory(), before);
}

TEST(MemoryManager, EveryFormOfNewAndDeleteRoundTrips)
{
    // An alignment of 64 is above what plain operator new usually guarantees, so from C++17 on
    // these expressions select the overloads that take an alignment.
    struct alignas(64) Wide
    {
        char bytes[64];
    };
    int* single = new int(5);
    delete single;
    int* array = new int[10];
    delete[] array;
    int* nothrowSingle = new (std::nothrow) int(6);
    ASSERT_NE(nothrowSingle, nullptr);
    delete nothrowSingle;
    Wide* aligned = new Wide;
    EXPECT_EQ(AddressOf(aligned) % 64, 0u);
    delete aligned;
    // Checking the first element is enough: the type is 64 bytes in size, so the following
    // elements sit on 64-byte boundaries as well.
    Wide* alignedArray = new Wide[3];
    EXPECT_EQ(AddressOf(alignedArray) % 64, 0u);
    delete[] alignedArray;
    // The standard requires a non-null pointer even for zero bytes, and that pointer still has to
    // be deleted.
    void* empty = operator new(0);
    ASSERT_NE(empty, nullptr);
    operator delete(empty);
    // The nothrow form must report an impossible size by returning null rather than by throwing.
    EXPECT_EQ(operator new(SIZE_MAX, std::nothrow), nullptr);
}

TEST(MemoryManager, ContainersWithALabelAllocateThroughTheManager)
{
    const size_t before = GetMemoryManager().GetTotalAllocatedMemory();
    {
        std::vector<int, stl_allocator<int, kMemDefault>> numbers;
        for (int i = 0; i < 10000; ++i)
            numbers.push_back(i);
        // A lower bound, because a vector's capacity may exceed its 10000 elements. The inner
        // scope destroys the vector before the final reading, which must match exactly.
        EXPECT_GE(GetMemoryManager().GetTotalAllocatedMemory(), before + 10000 * sizeof(int));
        EXPECT_EQ(numbers[9999], 9999);
    }
    EXPECT_EQ(GetMemoryManager().GetTotalAllocatedMemory(), before);
}

TEST(MemoryManager, ContainerAllocationWhoseSizeWrapsIsRefused)
{
    stl_allocator<uint64_t, kMemDefault> allocator;
    LogCapture capture;
    // Eight bytes per element: the product wraps around to 16 bytes.
    uint64_t* block = allocator.allocate(SIZE_MAX / 8 + 3);
    // The allocator reports refusal with null instead of throwing std::bad_alloc, as the standard
    // allocator would.
    EXPECT_EQ(block, nullptr);
    EXPECT_EQ(capture.Messages(), std::vector<std::string> {"Overflow in memory allocator."});
    allocator.deallocate(block, 0);
}

TEST(MemoryManager, CustomAllocatorsTakeTheFirstFreeLabel)
{
    // The manager is given pointers to these local objects, so every registration has to be
    // removed before the test returns.
    CountingAllocator first;
    CountingAllocator second;
    CountingAllocator third;
    MemoryManager& manager = GetMemoryManager();
    const MemLabelIdentifier firstLabel = manager.AddCustomAllocator(&first);
    // 143 is the first label after the built-in ones, so this holds only while no other custom
    // allocator is registered in the process.
    EXPECT_EQ(firstLabel, 143);
    const MemLabelIdentifier secondLabel = manager.AddCustomAllocator(&second);
    EXPECT_EQ(secondLabel, firstLabel + 1);
    EXPECT_STREQ(GetLabelName(firstLabel), "Custom");

    void* block = AllocateMemory(64, 16, secondLabel);
    ASSERT_NE(block, nullptr);
    // With pass-through the custom allocator is not expected to see the block, so its count is
    // checked only without it. The zero after the free holds in both cases.
    if (!kMemoryPassThrough)
    {
        EXPECT_EQ(second.liveBlocks, 1);
    }
    FreeMemory(block, secondLabel);
    EXPECT_EQ(second.liveBlocks, 0);

    EXPECT_EQ(manager.RemoveCustomAllocator(firstLabel), &first);
    EXPECT_EQ(manager.GetCustomAllocator(firstLabel), nullptr);
    // Label 143 has just been vacated and 144 is still taken, so the third allocator must get 143
    // again rather than a new label.
    EXPECT_EQ(manager.AddCustomAllocator(&third), firstLabel);
    EXPECT_EQ(manager.GetCustomAllocator(firstLabel), &third);
    // A removed slot goes to the head of the free list: removing the later label first leaves
    // the list as the test found it, so a run again in the same process starts at 143 too.
    manager.RemoveCustomAllocator(secondLabel);
    manager.RemoveCustomAllocator(firstLabel);
}

TEST(MemoryManager, TemporaryAllocatorSizeRequestsBelowOneMebibyteAreRefused)
{
    MemoryManager& manager = GetMemoryManager();
    const size_t before = manager.GetTempAllocatorSize();
    // 512 KiB is half the minimum. The refusal must also leave the current size untouched, which
    // the next check confirms.
    EXPECT_FALSE(manager.SetTempAllocatorRequestedSize(512 * 1024));
    EXPECT_EQ(manager.GetTempAllocatorSize(), before);
}

TEST(MemoryManager, EveryAllocationPathCountsOneCallOnTheCallingThreadAndFreesCountNone)
{
    // The lambdas capture nothing, so they convert to plain function pointers and the table itself
    // needs no wrapper objects. Each release has to match the way its block was obtained.
    struct Case
    {
        const char* path;
        void* (*allocate)();
        void (*release)(void*);
    };
    const Case cases[] = {
        {"bucket-sized AllocateMemory", [] { return AllocateMemory(24, 16, kMemDefault); },
            [](void* block) { FreeMemory(block, kMemDefault); }},
        {"large AllocateMemory", [] { return AllocateMemory(1 << 20, 16, kMemDefault); },
            [](void* block) { FreeMemory(block, kMemDefault); }},
        {"AllocateMemoryForLabel", [] { return AllocateMemoryForLabel(64, 16, kMemUtility); },
            [](void* block) { FreeMemory(block, kMemUtility); }},
        {"AllocateMemoryForLabelVR", [] { return AllocateMemoryForLabelVR(64, 16, kMemUtility); },
            [](void* block) { FreeMemory(block, kMemUtility); }},
        {"AllocateZeroedMemory", [] { return AllocateZeroedMemory(4, 8, 16, kMemDefault); },
            [](void* block) { FreeMemory(block, kMemDefault); }},
        {"ReallocateMemory of null", [] { return ReallocateMemory(nullptr, 48, 16, kMemDefault); },
            [](void* block) { FreeMemory(block, kMemDefault); }},
        {"operator new", [] { return static_cast<void*>(new int(3)); },
            [](void* block) { delete static_cast<int*>(block); }},
        {"operator new[]", [] { return static_cast<void*>(new char[300]); },
            [](void* block) { delete[] static_cast<char*>(block); }},
    };
    for (const Case& row : cases)
    {
        SCOPED_TRACE(row.path);
        // Read after the trace is set up, because building the trace text may itself allocate and
        // would be counted on this thread.
        const uint64_t before = GetThreadAllocationCount();
        void* block = row.allocate();
        ASSERT_NE(block, nullptr);
        // Exactly one, even for paths that could be built on top of another, such as zeroed
        // allocation or reallocation of null: an inner call must not be counted a second time.
        EXPECT_EQ(GetThreadAllocationCount(), before + 1);
        row.release(block);
        EXPECT_EQ(GetThreadAllocationCount(), before + 1);
    }

    // Another thread's calls stay on its own count (starting the thread allocates here, so the
    // reading is taken once it runs and before it allocates).
    std::atomic<bool> go{false};
    uint64_t otherThreadCalls = 0;
    std::thread other([&] {
        while (!go.load())
            std::this_thread::yield();
        const uint64_t start = GetThreadAllocationCount();
        for (int i = 0; i < 10; ++i)
            FreeMemory(AllocateMemory(32, 16, kMemDefault), kMemDefault);
        // A plain integer is enough: it is written before the thread ends and read only after
        // join, which orders the two.
        otherThreadCalls = GetThreadAllocationCount() - start;
    });
    // Taken after the thread object exists and before the other thread is let go, so neither the
    // start-up nor the ten allocations fall between this reading and the last one unless they are
    // wrongly counted here.
    const uint64_t before = GetThreadAllocationCount();
    go.store(true);
    other.join();
    EXPECT_EQ(otherThreadCalls, 10u);
    EXPECT_EQ(GetThreadAllocationCount(), before);
}

namespace
{
// Atomic because the hook runs on whichever thread allocates. Relaxed increments suffice, since
// the totals are read only after the other thread has been joined.
std::atomic<uint64_t> g_HookedUtilityCalls{0};
std::atomic<uint64_t> g_HookedUtilityBytes{0};

void CountUtilityCalls(size_t size, MemLabelIdentifier label)
{
    // The hook hears allocations under every label, including those made while starting a thread,
    // so only the label used by the test is counted.
    if (label != kMemUtility)
        return;
    g_HookedUtilityCalls.fetch_add(1, std::memory_order_relaxed);
    g_HookedUtilityBytes.fetch_add(size, std::memory_order_relaxed);
}
} // namespace

TEST(MemoryManagerConcurrency, TheAllocationCountHookHearsTheCallsOfEveryThreadUntilItIsRemoved)
{
    // Reset at the start, so a repeated run in the same process does not add to the earlier
    // totals.
    g_HookedUtilityCalls = 0;
    g_HookedUtilityBytes = 0;
    SetAllocationCountHook(&CountUtilityCalls);
    FreeMemory(AllocateMemory(40, 16, kMemUtility), kMemUtility);
    FreeMemory(AllocateZeroedMemory(3, 8, 16, kMemUtility), kMemUtility);
    std::thread other([] {
        for (int i = 0; i < 5; ++i)
            FreeMemory(AllocateMemory(16, 16, kMemUtility), kMemUtility);
    });
    other.join();
    // Removed only after the join, so that all five calls of the other thread are heard. The
    // allocation that follows must leave both totals alone.
    SetAllocationCountHook(nullptr);
    FreeMemory(AllocateMemory(40, 16, kMemUtility), kMemUtility);

    // Two calls on this thread and five on the other make seven.
    EXPECT_EQ(g_HookedUtilityCalls.load(), 7u) << "frees are not calls; nothing after removal";
    // The hook receives the requested sizes: 40, then 3 times 8 for the zeroed block, then five
    // times 16, which makes 144.
    EXPECT_EQ(g_HookedUtilityBytes.load(), 40u + 24u + 5u * 16u);
}

TEST(MemoryManager, LiveBytesOfALabelFollowEveryAllocationPathBackToWhereTheyStarted)
{
    // Texture's blocks come from the graphics split allocator: small ones from the bucket pages,
    // medium ones from the heap pools and its thread caches, large ones as separate mappings.
    struct Row
    {
        MemLabelIdentifier label;
        size_t size;
    };
    const Row rows[] = {
        {kMemTexture, 24}, {kMemTexture, 3000}, {kMemTexture, 5u << 20}, {kMemVertexData, 100},
        {kMemGeometry, 70000}, {kMemTempJobAlloc, 256}, {kMemTempJobAlloc, 3u << 20}, {kMemTextureCache, 512},
        {kMemSerialization, 40},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(std::string(GetLabelName(row.label)) + " " + std::to_string(row.size));
        // A baseline rather than an assumed zero, as other live blocks may already be counted
        // under the label.
        const int64_t before = GetMemoryLabelLiveBytes(row.label);
        void* block = AllocateMemory(row.size, 16, row.label);
        ASSERT_NE(block, nullptr);
        // At least the requested size, since the count may include rounding or overhead. The
        // difference is signed, so a count that fell would fail the check instead of wrapping to a
        // huge number.
        EXPECT_GE(GetMemoryLabelLiveBytes(row.label) - before, static_cast<int64_t>(row.size));
        void* grown = ReallocateMemory(block, row.size * 3, 16, row.label);
        ASSERT_NE(grown, nullptr);
        EXPECT_GE(GetMemoryLabelLiveBytes(row.label) - before, static_cast<int64_t>(row.size * 3));
        void* zeroed = AllocateZeroedMemory(4, row.size, 16, row.label);
        FreeMemory(grown, row.label);
        FreeMemory(zeroed, row.label);
        // For the 24-byte row, blocks of 24, then 72, then a further 96 bytes have been held. An
        // exact return to the baseline also catches an old block left counted by the reallocation,
        // which the lower bounds above would miss.
        EXPECT_EQ(GetMemoryLabelLiveBytes(row.label), before);
    }
}

TEST(MemoryManager, LiveBytesFreedOnAnotherThreadLeaveTheLabel)
{
    const int64_t before = GetMemoryLabelLiveBytes(kMemTexture);
    std::vector<void*> blocks;
    for (size_t size : {16u, 200u, 4000u, 40000u, 2000000u})
        blocks.push_back(AllocateMemory(size, 16, kMemTexture));
    EXPECT_GT(GetMemoryLabelLiveBytes(kMemTexture), before);
    std::thread freer([&blocks] {
        for (void* block : blocks)
            FreeMemory(block, kMemTexture);
    });
    freer.join();
    // The allocations were counted on one thread and the frees on another, so the reading must
    // balance both. It is taken after the join, when all frees are done.
    EXPECT_EQ(GetMemoryLabelLiveBytes(kMemTexture), before);
}

TEST(MemoryManager, TheGeneralPurposeLabelsAreNotCounted)
{
    for (MemLabelIdentifier label : {kMemDefault, kMemNewDelete, kMemTempAlloc, kMemSTL, kMemString, kMemDynamicArray})
    {
        SCOPED_TRACE(GetLabelName(label));
        void* block = AllocateMemory(100, 16, label);
        // Read while the 100-byte block is still live: for these labels the count stays at zero
        // throughout, so it says nothing about their real use.
        EXPECT_EQ(GetMemoryLabelLiveBytes(label), 0);
        FreeMemory(block, label);
    }
}

TEST(MemoryManager, AFailedReallocationKeepsTheOldBlockCounted)
{
    void* block = AllocateMemory(64, 16, kMemTexture);
    // Read after the allocation, so the value includes the block whose reallocation is about to
    // fail.
    const int64_t held = GetMemoryLabelLiveBytes(kMemTexture);
    LogCapture capture;
    // The size is in the range refused as overflow. As with realloc, null here means the old block
    // is still valid and still the caller's to free, so overwriting its only pointer with the
    // result would leak it.
    EXPECT_EQ(ReallocateMemory(block, SIZE_MAX - 8, 16, kMemTexture, kAllocateOptionReturnNullIfOutOfMemory), nullptr);
    EXPECT_EQ(GetMemoryLabelLiveBytes(kMemTexture), held);
    FreeMemory(block, kMemTexture);
}
