/*
 * Exercises a batch allocator in its two phases: AllocateField, Allocate and AlignTo64 describe a
 * layout, then Commit takes one block for it and writes the array pointers to their destinations.
 * A root array gives its destination as an address, while a child gives a byte offset into its
 * parent's array and names the parent by its index in the order of description. The tests measure
 * the resulting block to check offsets, alignment and nesting, then provoke refusals to see that
 * destinations stay as they were. The arrays share one block, so a single FreeMemory with the
 * label used for Commit releases them together.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "Runtime/Core/Logging/Tests/ConsoleCapture.h"
#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/Pools/BatchAllocator.h"
#include "Runtime/Memory/Tests/RecordingAllocator.h"

namespace
{
// Gives the integer form that AllocateField takes for a root destination, and lets the tests
// subtract addresses and take remainders of them.
uintptr_t BatchAddress(const void* pointer)
{
    return reinterpret_cast<uintptr_t>(pointer);
}

// The tests with a recording label need a suite name of their own, because GoogleTest does not let
// TEST and TEST_F share one and BatchAllocator is already used with TEST.
class BatchAllocatorLabel : public RecordingLabelTest
{
};
}

TEST(BatchAllocator, AChildPointerInsideItsParentIsWrittenOnCommit)
{
    void* root = nullptr;
    BatchAllocator batch;
    batch.AllocateField(BatchAddress(&root), BatchAllocator::kNoParent, 16, 1, 8);
    // Destination 0 with parent 0 means the first bytes of entry 0's array, so this pointer ends
    // up inside the block itself. The array follows the 16 bytes of its parent: 16 + 32 * 5 = 176.
    batch.AllocateField(0, 0, 32, 5, 8);
    EXPECT_EQ(batch.GetTotalSize(), 176u);

    void* block = batch.Commit(kMemDefault);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(root, block);
    void* child = nullptr;
    // The parent is raw bytes without a type, so its stored pointer is copied out with memcpy.
    memcpy(&child, block, sizeof(child));
    EXPECT_EQ(BatchAddress(child), BatchAddress(block) + 16);
    FreeMemory(block, kMemDefault);
}

// Each row lists arrays in order of description with the offsets they must get. An offset is the
// running size rounded up to the array's alignment, and the total ends right after the last array
// without padding at the tail.
TEST(BatchAllocator, ArraysStartAtTheirAlignmentAndTheBlockTakesTheLargest)
{
    struct Field
    {
        size_t size;
        size_t count;
        size_t alignment;
        // Calls AlignTo64 before this array is described, which pads the running size and also
        // raises the block's alignment to 64.
        bool alignTo64Before;
    };
    struct Row
    {
        const char* name;
        Field fields[4];
        int fieldCount;
        size_t offsets[4];
        size_t total;
        size_t largestAlignment;
    };
    // In the padding row, 3 bytes are followed by a 4-byte alignment, so the second array starts
    // at 4 and ends at 12; the third needs 8, starts at 16 and ends at 24. The first row shows
    // that the block's alignment begins at 4 even with nothing described. The zero-length row
    // shows that an empty array still counts towards the alignment (8) while its pointer equals
    // that of the next array.
    const Row rows[] = {
        {"no arrays", {}, 0, {}, 0, 4},
        {"one byte array keeps the initial alignment", {{1, 3, 1, false}}, 1, {0}, 3, 4},
        {"padding to the next array's alignment", {{1, 3, 1, false}, {4, 2, 4, false}, {8, 1, 8, false}}, 3,
            {0, 4, 16}, 24, 8},
        {"already aligned arrays are not padded", {{16, 1, 16, false}, {8, 2, 8, false}}, 2, {0, 16}, 32, 16},
        {"AlignTo64 after 40 bytes moves the next array to 64", {{40, 1, 8, false}, {4, 1, 4, true}}, 2, {0, 64}, 68,
            64},
        {"a zero-length array takes no room", {{8, 0, 8, false}, {2, 3, 2, false}}, 2, {0, 0}, 6, 8},
        {"a larger alignment later raises the block's", {{1, 1, 1, false}, {1, 1, 128, false}}, 2, {0, 128}, 129,
            128},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        void* pointers[4] = {};
        BatchAllocator batch;
        for (int i = 0; i < row.fieldCount; ++i)
        {
            const Field& field = row.fields[i];
            if (field.alignTo64Before)
                batch.AlignTo64();
            batch.AllocateField(BatchAddress(&pointers[i]), BatchAllocator::kNoParent, field.size, field.count,
                field.alignment);
        }
        EXPECT_EQ(batch.GetTotalSize(), row.total);
        EXPECT_EQ(batch.GetLargestAlignment(), row.largestAlignment);

        // Commit must return a block even for the row with no arrays, whose total is 0.
        void* block = batch.Commit(kMemDefault);
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(BatchAddress(block) % row.largestAlignment, 0u);
        for (int i = 0; i < row.fieldCount; ++i)
        {
            SCOPED_TRACE(i);
            // The pointers were written by Commit through the addresses given above, so their
            // distance from the block is the offset chosen for each array.
            EXPECT_EQ(BatchAddress(pointers[i]) - BatchAddress(block), row.offsets[i]);
        }
        FreeMemory(block, kMemDefault);
    }
}

// Nests three levels, so that a destination lies in an array that is itself placed by the batch.
// The arrays must be described from the outside in, because a child refers to its parent by an
// index that already exists.
TEST(BatchAllocator, GrandchildrenAreWrittenIntoTheirParentsArrays)
{
    struct Leaf
    {
        uint32_t values[3];
    };
    struct Node
    {
        uint32_t tag;
        Leaf* leaves;
    };
    struct Root
    {
        uint64_t count;
        Node* nodes;
    };

    Root* root = nullptr;
    BatchAllocator batch;
    // This becomes entry 0, the parent index that the nodes use below; the nodes are entry 1, the
    // parent of the leaves.
    batch.Allocate(root, 1);
    batch.AllocateField(offsetof(Root, nodes), 0, sizeof(Node), 2, alignof(Node));
    // The offset counts from the start of the parent's array, so the pointer goes into nodes[0],
    // and one array of four leaves is made rather than one for each node.
    batch.AllocateField(offsetof(Node, leaves), 1, sizeof(Leaf), 4, alignof(Leaf));
    void* block = batch.Commit(kMemDefault);
    ASSERT_NE(block, nullptr);
    ASSERT_EQ(static_cast<void*>(root), block);
    EXPECT_EQ(BatchAddress(root->nodes), BatchAddress(block) + sizeof(Root));
    EXPECT_EQ(BatchAddress(root->nodes[0].leaves), BatchAddress(root->nodes) + 2 * sizeof(Node));
    // The whole batch is writable memory of the expected size.
    memset(root->nodes[0].leaves, 0xAB, 4 * sizeof(Leaf));
    FreeMemory(block, kMemDefault);
}

// Each row adds one entry that must be refused after a valid one. The refusal sticks to the whole
// batch: the first message is the one reported, and Commit returns null without writing the valid
// entry's pointer either.
TEST(BatchAllocator, RefusedBatchesReportOnceAndCommitNothing)
{
    struct Row
    {
        const char* name;
        size_t elementSize;
        size_t elementCount;
        size_t alignment;
        int32_t parentIndex;
        // Count of entries to have in place before the refused one, including the first; 0 adds
        // none beyond that first entry.
        int extraEntries;
        const char* message;
    };
    // The two overflow rows reach different sums. SIZE_MAX / 2 * 3 wraps in the multiplication,
    // while SIZE_MAX - 8 is a valid size alone and wraps when added to the 16 bytes already
    // described. Parent 1 is refused because entry 0 is the one entry described so far.
    const Row rows[] = {
        {"alignment 0", 4, 1, 0, BatchAllocator::kNoParent, 0,
            "BatchAllocator::AllocateField: alignment is not a power of two."},
        {"alignment 12", 4, 1, 12, BatchAllocator::kNoParent, 0,
            "BatchAllocator::AllocateField: alignment is not a power of two."},
        {"parent not yet described", 4, 1, 4, 1, 0,
            "BatchAllocator::AllocateField: the parent array must be described before its children."},
        {"negative parent other than none", 4, 1, 4, -2, 0,
            "BatchAllocator::AllocateField: the parent array must be described before its children."},
        {"element size times count wraps", SIZE_MAX / 2, 3, 4, BatchAllocator::kNoParent, 0,
            "BatchAllocator::AllocateField: the batch size overflows."},
        {"offset plus size wraps", SIZE_MAX - 8, 1, 4, BatchAllocator::kNoParent, 0,
            "BatchAllocator::AllocateField: the batch size overflows."},
        {"more arrays than the table holds", 4, 1, 4, BatchAllocator::kNoParent, BatchAllocator::kMaxEntries,
            "BatchAllocator::AllocateField: too many arrays in one batch (at most 16)."},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        void* first = nullptr;
        void* extra = nullptr;
        BatchAllocator batch;
        batch.AllocateField(BatchAddress(&first), BatchAllocator::kNoParent, 16, 1, 16);
        // Starts at 1 because the entry above already fills one place: with kMaxEntries the table
        // is exactly full, and the next entry is the one too many.
        for (int i = 1; i < row.extraEntries; ++i)
            batch.AllocateField(BatchAddress(&extra), BatchAllocator::kNoParent, 4, 1, 4);

        LogCapture capture;
        batch.AllocateField(BatchAddress(&extra), row.parentIndex, row.elementSize, row.elementCount, row.alignment);
        // A second fault in the same batch adds no report.
        batch.AllocateField(BatchAddress(&extra), BatchAllocator::kNoParent, 4, 1, 3);
        void* block = batch.Commit(kMemDefault);

        // Comparing the full list also proves that neither the second refusal nor Commit adds a
        // message.
        EXPECT_EQ(capture.Messages(), std::vector<std::string> {row.message});
        EXPECT_EQ(block, nullptr);
        EXPECT_EQ(first, nullptr);
        EXPECT_EQ(extra, nullptr);
    }
}

TEST_F(BatchAllocatorLabel, TheBatchIsOneAllocationUnderTheLabelAndOneFree)
{
    void* root = nullptr;
    BatchAllocator batch;
    batch.AllocateField(BatchAddress(&root), BatchAllocator::kNoParent, 16, 1, 8);
    batch.AllocateField(0, 0, 32, 5, 8);
    // No array follows, yet the padding counts: the 176 bytes described so far become 192, and the
    // alignment rises from 8 to 64.
    batch.AlignTo64();
    void* block = batch.Commit(m_Label);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(m_Allocator.m_Allocations, 1);
    EXPECT_EQ(m_Allocator.m_LastSize, 192u);
    EXPECT_EQ(m_Allocator.m_LastAlignment, 64u);

    // The root array sits at offset 0, so root equals the block and can be used to free it.
    FreeMemory(root, m_Label);
    EXPECT_EQ(m_Allocator.m_Frees, 1);
    EXPECT_EQ(m_Allocator.LiveBlocks(), 0);
}

TEST_F(BatchAllocatorLabel, AFailedAllocationLeavesTheDestinationsUnwritten)
{
    m_Allocator.m_FailRequests = true;
    // Pointing root at itself gives it a known value other than null, so the check below can tell
    // an untouched destination from one that was set to null.
    void* root = &root;
    BatchAllocator batch;
    batch.AllocateField(BatchAddress(&root), BatchAllocator::kNoParent, 16, 1, 8);
    BeginConsoleCapture();
    void* block = batch.Commit(m_Label);
    EndConsoleCapture();
    EXPECT_EQ(block, nullptr);
    EXPECT_EQ(root, &root);
    m_Allocator.m_FailRequests = false;
}

// The whole 8-byte pointer has to fit, not just its first byte: in 24 bytes, offset 16 ends
// exactly at 24 and is accepted, while 17 would end at 25.
TEST(BatchAllocator, AChildPointerMustLieInsideItsParentsArray)
{
    struct Row
    {
        const char* name;
        uintptr_t destination;
        bool accepted;
    };
    // The parent is one array of 24 bytes; Commit writes an 8-byte pointer at the destination.
    const Row rows[] = {
        {"at the start", 0, true},
        {"the last whole pointer", 16, true},
        {"one byte past the end", 17, false},
        {"just past the array", 24, false},
        {"far outside the block", uintptr_t(1) << 40, false},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        void* root = nullptr;
        BatchAllocator batch;
        batch.AllocateField(BatchAddress(&root), BatchAllocator::kNoParent, 8, 3, 8);
        LogCapture capture;
        // The child's 16 bytes come right after the parent's 24, as 24 already meets the alignment
        // of 4.
        batch.AllocateField(row.destination, 0, 4, 4, 4);
        void* block = batch.Commit(kMemDefault);
        if (row.accepted)
        {
            ASSERT_NE(block, nullptr);
            EXPECT_TRUE(capture.Empty());
            void* child = nullptr;
            memcpy(&child, static_cast<char*>(block) + row.destination, sizeof(child));
            EXPECT_EQ(BatchAddress(child), BatchAddress(block) + 24);
            FreeMemory(block, kMemDefault);
        }
        else
        {
            EXPECT_EQ(block, nullptr);
            EXPECT_EQ(root, nullptr);
            EXPECT_EQ(capture.Messages(),
                std::vector<std::string> {"BatchAllocator::AllocateField: the pointer does not lie inside its parent's array."});
        }
    }
}
