/*
 * Pins the storage rules of dynamic_array: when it allocates, how much, under which label, and who
 * frees the block. The fixture supplies a label backed by a recording allocator, so tests compare
 * request counts, the last size and alignment, and the number of live blocks, and can make
 * requests fail on demand. Growth by appending doubles the capacity while explicit reserves and
 * resizes are exact, and much of the arithmetic below rests on that difference. The later tests
 * nest arrays and strings inside arrays, where construction, relocation and destruction of
 * elements show up as inner blocks.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <algorithm>
#include <cstring>
#include <utility>

#include "Runtime/Core/Logging/Tests/ConsoleCapture.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Memory/Tests/RecordingAllocator.h"

namespace
{
// Eight bytes at alignment 4: the number in the name is not the size.
struct ArrayTestPair4
{
    float x, y;
};
struct ArrayTestKey16
{
    float time, value, inSlope, outSlope;
};
struct ArrayTestKey40
{
    float values[10];
};
// At 52 bytes the size is no multiple of 8 or 16, so three elements must come to exactly 156
// bytes, with no rounding.
struct ArrayTestKey52
{
    float values[13];
};
struct ArrayTestRecord16
{
    void* pointer;
    uint64_t value;
};
struct ArrayTestRecord64
{
    uint64_t values[8];
};
// The one layout whose alignment exceeds the minimum of 16; sizeof is padded from 4 to 64 bytes.
struct alignas(64) ArrayTestCacheLine
{
    int32_t value;
};
}

using DynamicArrayStorage = RecordingLabelTest;

TEST_F(DynamicArrayStorage, PushBackDoublesTheCapacityFromOne)
{
    dynamic_array<int32_t> array(m_Label);
    EXPECT_EQ(array.data(), nullptr);
    EXPECT_EQ(array.capacity(), 0u);

    // The capacity after each push. It changes only when the array was full, at sizes 0, 1, 2, 4
    // and 8.
    const size_t expectedCapacity[] = {1, 2, 4, 4, 8, 8, 8, 8, 16};
    size_t index = 0;
    for (size_t expected : expectedCapacity)
    {
        SCOPED_TRACE(index);
        array.push_back(static_cast<int32_t>(index * 3));
        EXPECT_EQ(array.capacity(), expected);
        EXPECT_EQ(array.size(), index + 1);
        // Holds for pushes without growth too: the last request is then the one that made the
        // current capacity.
        EXPECT_EQ(m_Allocator.m_LastSize, expected * sizeof(int32_t));
        ++index;
    }
    EXPECT_EQ(m_Allocator.Requests(), 5);  // 1, 2, 4, 8, 16
    for (size_t i = 0; i < array.size(); ++i)
        EXPECT_EQ(array[i], static_cast<int32_t>(i * 3));
    EXPECT_EQ(m_Allocator.m_LastAlignment, 16u);  // the manager's minimum over the element's 4
}

TEST_F(DynamicArrayStorage, ReserveTakesExactlyWhatIsAskedReserveForAppendDoublesAndNeitherShrinks)
{
    struct Row
    {
        size_t capacity;
        size_t reserve;
        bool forAppend;
        size_t capacityAfter;
        int requests;
    };
    // In the reserve_for_append rows the result is the larger of twice the capacity and the
    // request: from 4, asking for 5 gives 8, while asking for 20 gives 20 because 8 is too small.
    const Row rows[] = {
        {16, 10, false, 16, 0},  // enough already
        {4, 10, false, 10, 1},   // exactly 10, no doubling
        {0, 3, false, 3, 1},     // the first block
        {7, 7, false, 7, 0},
        {0, 0, false, 0, 0},
        // reserve_for_append doubles as appending does, but never takes less than asked
        {16, 10, true, 16, 0},
        {4, 5, true, 8, 1},
        {4, 20, true, 20, 1},
        {0, 1, true, 1, 1},
        {0, 0, true, 0, 0},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(testing::Message() << row.capacity << (row.forAppend ? " reserve_for_append " : " reserve ") << row.reserve);
        dynamic_array<int32_t> array(m_Label);
        array.reserve(row.capacity);
        // A marker element, placed within the reserved capacity, shows afterwards that growth
        // carried the content over.
        if (row.capacity != 0)
            array.resize_initialized(1, 11);
        // The allocator is shared by all rows, so only the difference from here on counts.
        const int requests = m_Allocator.Requests();

        EXPECT_TRUE(row.forAppend ? array.reserve_for_append(row.reserve) : array.reserve(row.reserve));

        EXPECT_EQ(array.capacity(), row.capacityAfter);
        EXPECT_EQ(m_Allocator.Requests() - requests, row.requests);
        if (row.requests != 0)
        {
            EXPECT_EQ(m_Allocator.m_LastSize, row.capacityAfter * sizeof(int32_t));
        }
        if (row.capacity != 0)
        {
            EXPECT_EQ(array[0], 11);
        }
    }
}

// resize alone grows to the exact size, which would mean a new request for every added element.
// Reserving with doubling first leaves the resize room to work in.
TEST_F(DynamicArrayStorage, AppendingThroughResizeAfterReserveForAppendTakesLogarithmicallyManyBlocks)
{
    dynamic_array<int32_t> grown(m_Label);
    const int requests = m_Allocator.Requests();
    for (size_t n = 1; n <= 1000; ++n)
    {
        ASSERT_TRUE(grown.reserve_for_append(n));
        // Adds one element with the value n, so the element at index 999 holds 1000.
        grown.resize_initialized(n, static_cast<int32_t>(n));
    }
    EXPECT_EQ(m_Allocator.Requests() - requests, 11);  // 1, 2, 4 ... 1024
    EXPECT_EQ(grown[999], 1000);
}

TEST_F(DynamicArrayStorage, AViewOfForeignMemoryIsCopiedOutOnGrowthAndNeverFreed)
{
    int32_t foreign[5] = {1, 2, 3, 4, 5};
    {
        dynamic_array<int32_t> array(m_Label);
        // The array takes the size and capacity from the count but not the ownership, so the
        // foreign block must outlive the view.
        array.assign_external(foreign, 5);
        EXPECT_FALSE(array.owns_data());
        EXPECT_EQ(array.capacity(), 5u);
        EXPECT_EQ(array.data(), foreign);

        // The view is full at 5 of 5, so this push doubles to 10 and needs a block of its own.
        array.push_back(6);

        EXPECT_TRUE(array.owns_data());
        EXPECT_NE(array.data(), foreign);
        EXPECT_EQ(array.capacity(), 10u);
        EXPECT_EQ(m_Allocator.m_Allocations, 1);
        EXPECT_EQ(m_Allocator.m_Reallocations, 0);  // foreign memory is never reallocated
        EXPECT_EQ(m_Allocator.m_LastSize, 10 * sizeof(int32_t));
        for (int32_t i = 0; i < 6; ++i)
            EXPECT_EQ(array[static_cast<size_t>(i)], i + 1);
        // Writes to the owned copy; the comparison below proves the foreign values untouched.
        array[0] = 100;
    }
    const int32_t unchanged[5] = {1, 2, 3, 4, 5};
    EXPECT_EQ(std::memcmp(foreign, unchanged, sizeof(foreign)), 0);
    EXPECT_EQ(m_Allocator.m_Frees, 1);  // only the owned copy
}

TEST_F(DynamicArrayStorage, AViewIsNotFreedAtDestructionAndAssigningOneFreesTheOwnedBlock)
{
    int32_t foreign[3] = {7, 8, 9};
    {
        dynamic_array<int32_t> array(m_Label);
        array.resize_uninitialized(4);
        ASSERT_EQ(m_Allocator.LiveBlocks(), 1);
        // The owned block has to go here, since the array keeps just one data pointer and would
        // lose it.
        array.assign_external(foreign, 3);
        EXPECT_EQ(m_Allocator.LiveBlocks(), 0);
        EXPECT_EQ(array.size(), 3u);
        EXPECT_EQ(array.back(), 9);

        array.shrink_to_fit();  // only for owned memory
        // Shrinking changes the size alone, so the array remains a view of all 3 foreign elements.
        array.resize_uninitialized(2);
        EXPECT_EQ(array.data(), foreign);
        EXPECT_EQ(array.capacity(), 3u);
    }
    // The single free is that of the 4-element block; destroying the view added none.
    EXPECT_EQ(m_Allocator.m_Frees, 1);
    EXPECT_EQ(foreign[0], 7);
}

TEST_F(DynamicArrayStorage, ResizeUninitializedGrowsExactlyAndShrinksOnlyTheSize)
{
    struct Row
    {
        size_t size;
        size_t resize;
        size_t capacityAfter;
        int requests;
    };
    const Row rows[] = {
        {8, 3, 8, 0},   // the block and the capacity stay
        {8, 8, 8, 0},
        {8, 13, 13, 1}, // exactly 13, no doubling
        {0, 5, 5, 1},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(testing::Message() << row.size << " -> " << row.resize);
        dynamic_array<int64_t> array(m_Label);
        array.resize_uninitialized(row.size);
        // Kept to show that a resize within the capacity does not move the data, so pointers to
        // elements stay valid.
        const int64_t* block = array.data();
        const int requests = m_Allocator.Requests();

        array.resize_uninitialized(row.resize);

        EXPECT_EQ(array.size(), row.resize);
        EXPECT_EQ(array.capacity(), row.capacityAfter);
        EXPECT_EQ(m_Allocator.Requests() - requests, row.requests);
        if (row.requests == 0)
        {
            EXPECT_EQ(array.data(), block);
        }
        else
        {
            EXPECT_EQ(m_Allocator.m_LastSize, row.capacityAfter * sizeof(int64_t));
        }
    }
}

TEST_F(DynamicArrayStorage, ShrinkToFitReallocatesToExactlyTheSize)
{
    dynamic_array<ArrayTestKey16> array(m_Label);
    // Five pushes double the capacity past the size to 8, which leaves three slots to give back.
    for (int i = 0; i < 5; ++i)
        array.push_back(ArrayTestKey16{float(i), 0, 0, 0});
    ASSERT_EQ(array.capacity(), 8u);
    array.shrink_to_fit();
    EXPECT_EQ(array.capacity(), 5u);
    EXPECT_EQ(m_Allocator.m_LastSize, 5 * sizeof(ArrayTestKey16));
    EXPECT_EQ(array[4].time, 4.0f);

    array.clear();
    EXPECT_EQ(array.capacity(), 5u);  // clearing keeps the block
    // With nothing left to hold, shrinking frees the block altogether instead of reallocating it
    // to zero bytes.
    array.shrink_to_fit();
    EXPECT_EQ(array.capacity(), 0u);
    EXPECT_EQ(m_Allocator.LiveBlocks(), 0);
}

namespace
{
// Reserves a layout under the label and checks the block's size and alignment.
template<typename T>
void ArrayTestReserveLayout(MemLabelIdentifier label, RecordingAllocator& allocator)
{
    SCOPED_TRACE(testing::Message() << "element " << sizeof(T) << " bytes, alignment " << alignof(T));
    dynamic_array<T> array(label);
    // The first request must be exactly three elements, at the element's alignment or 16,
    // whichever is larger.
    array.reserve(3);
    EXPECT_EQ(allocator.m_LastSize, 3 * sizeof(T));
    EXPECT_EQ(allocator.m_LastAlignment, std::max<size_t>(16, alignof(T)));
    EXPECT_EQ(reinterpret_cast<uintptr_t>(array.data()) % alignof(T), 0u);
    T element;
    std::memset(&element, 0x5A, sizeof(T));
    array.push_back(element);
    // Doubles 3 to 6 although just one slot is used: grow does not ask whether the array is full.
    // The pattern bytes must survive the move.
    array.grow();
    EXPECT_EQ(array.capacity(), 6u);
    EXPECT_EQ(std::memcmp(&array[0], &element, sizeof(T)), 0);
}
}

// Covers sizes from 4 to 64 bytes and alignments of 4, 8 and 64, so a size or alignment fixed for
// some element types would show up.
TEST_F(DynamicArrayStorage, EveryElementLayoutTakesSizeTimesCountAtItsAlignment)
{
    ArrayTestReserveLayout<int32_t>(m_Label, m_Allocator);
    ArrayTestReserveLayout<ArrayTestPair4>(m_Label, m_Allocator);
    ArrayTestReserveLayout<uint64_t>(m_Label, m_Allocator);
    ArrayTestReserveLayout<ArrayTestKey16>(m_Label, m_Allocator);
    ArrayTestReserveLayout<ArrayTestRecord16>(m_Label, m_Allocator);
    ArrayTestReserveLayout<ArrayTestKey40>(m_Label, m_Allocator);
    ArrayTestReserveLayout<ArrayTestKey52>(m_Label, m_Allocator);
    ArrayTestReserveLayout<ArrayTestRecord64>(m_Label, m_Allocator);
    ArrayTestReserveLayout<ArrayTestCacheLine>(m_Label, m_Allocator);
}

TEST_F(DynamicArrayStorage, CopiesAreDeepAndOwnedUnderTheDestinationLabel)
{
    int32_t foreign[4] = {1, 2, 3, 4};
    // The view's own label is never allocated from, so a copy that picked up the source's label
    // would be missing from the recording allocator's count.
    dynamic_array<int32_t> view(kMemTempAlloc);
    view.assign_external(foreign, 4);

    // The label argument decides where the copy lives, and copying a view yields an owned block of
    // exactly 4 elements.
    dynamic_array<int32_t> copy(view, m_Label);
    EXPECT_TRUE(copy.owns_data());
    EXPECT_NE(copy.data(), foreign);
    EXPECT_EQ(copy.GetMemoryLabel(), m_Label);
    EXPECT_EQ(copy.capacity(), 4u);
    EXPECT_EQ(m_Allocator.m_Allocations, 1);
    copy[0] = 10;
    EXPECT_EQ(foreign[0], 1);

    dynamic_array<int32_t> target(m_Label);
    target.push_back(0);
    // The target holds one element and must grow to 4. Values arrive by copy, so both arrays keep
    // separate blocks.
    target = copy;
    EXPECT_EQ(target.size(), 4u);
    EXPECT_EQ(target[0], 10);
    EXPECT_EQ(target[3], 4);
    EXPECT_NE(target.data(), copy.data());

    // Without a label argument the copy takes over the label of its source.
    const dynamic_array<int32_t> sameLabel(copy);
    EXPECT_EQ(sameLabel.GetMemoryLabel(), m_Label);
    EXPECT_EQ(sameLabel[1], 2);

    dynamic_array<int32_t> empty(m_Label);
    target = empty;
    EXPECT_TRUE(target.empty());
}

TEST_F(DynamicArrayStorage, MovingTakesTheBlockUnderTheSameLabelAndCopiesOtherwise)
{
    dynamic_array<int32_t> source(m_Label);
    // Two pushes make two requests, for capacities 1 and 2. The later check for a total of 2 shows
    // that neither move made another.
    source.push_back(1);
    source.push_back(2);
    const int32_t* block = source.data();

    // The block changes hands and the source is left empty with a null pointer, so its destructor
    // has nothing to free.
    dynamic_array<int32_t> moved(std::move(source));
    EXPECT_EQ(moved.data(), block);
    EXPECT_EQ(source.size(), 0u);
    EXPECT_EQ(source.data(), nullptr);

    dynamic_array<int32_t> sameLabel(m_Label);
    sameLabel = std::move(moved);
    EXPECT_EQ(sameLabel.data(), block);
    EXPECT_EQ(m_Allocator.m_Allocations + m_Allocator.m_Reallocations, 2);

    dynamic_array<int32_t> otherLabel(kMemDefault);
    // A block belongs to the label it was allocated under, so between different labels the
    // elements are copied into a new block.
    otherLabel = std::move(sameLabel);
    EXPECT_NE(otherLabel.data(), block);
    EXPECT_EQ(otherLabel.GetMemoryLabel(), kMemDefault);
    EXPECT_EQ(otherLabel.size(), 2u);
    EXPECT_EQ(otherLabel[1], 2);
}

TEST_F(DynamicArrayStorage, AFailedGrowthLeavesTheArrayAsItWas)
{
    dynamic_array<int32_t> array(m_Label);
    array.push_back(1);
    m_Allocator.m_FailRequests = true;
    // A refused request is reported on the console; capturing it keeps the test output clear and
    // lets the text be checked.
    BeginConsoleCapture();
    // The array is full at capacity 1, so this push needs a block and is refused. Size, capacity
    // and content must stay as they were.
    array.push_back(2);
    array.resize_uninitialized(100);
    const std::string report = EndConsoleCapture();
    m_Allocator.m_FailRequests = false;

    EXPECT_EQ(array.size(), 1u);
    EXPECT_EQ(array.capacity(), 1u);
    EXPECT_EQ(array[0], 1);
    EXPECT_NE(report.find("Could not allocate memory"), std::string::npos);
}

TEST_F(DynamicArrayStorage, EveryGrowingOperationTellsWhetherItGrew)
{
    // Callers index what they just added; a refused growth must be visible to them.
    struct Row
    {
        const char* name;
        // A plain function pointer is enough, since the lambdas in the rows capture nothing.
        bool (*grow)(dynamic_array<int32_t>&);
    };
    // Each operation must need more than the capacity of 1 set up below, or it would succeed
    // without a request and the row would prove nothing.
    const Row rows[] = {
        {"push_back of a copy", [](dynamic_array<int32_t>& a) { const int32_t v = 2; return a.push_back(v); }},
        {"push_back of a temporary", [](dynamic_array<int32_t>& a) { return a.push_back(2); }},
        {"reserve", [](dynamic_array<int32_t>& a) { return a.reserve(8); }},
        {"resize_uninitialized", [](dynamic_array<int32_t>& a) { return a.resize_uninitialized(8); }},
        {"resize_initialized", [](dynamic_array<int32_t>& a) { return a.resize_initialized(8, 3); }},
        {"reserve_for_append", [](dynamic_array<int32_t>& a) { return a.reserve_for_append(2); }},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        dynamic_array<int32_t> array(m_Label);
        ASSERT_TRUE(array.push_back(1));
        m_Allocator.m_FailRequests = true;
        // Swallows the failure report, which this test does not look at.
        testing::internal::CaptureStdout();
        const bool grewWhileFailing = row.grow(array);
        testing::internal::GetCapturedStdout();
        m_Allocator.m_FailRequests = false;
        EXPECT_FALSE(grewWhileFailing);
        EXPECT_EQ(array.size(), 1u);
        // The same operation succeeds once requests are served again, so the refusal left the
        // array usable.
        EXPECT_TRUE(row.grow(array));
        EXPECT_GE(array.capacity(), 2u);
    }
}

TEST(DynamicArray, PushingAnElementOfTheArrayItselfSurvivesGrowth)
{
    dynamic_array<int64_t> array;
    array.push_back(41);
    // The argument refers into the array's own block. Growth falls at sizes 1, 2, 4 and 8, and
    // there the reference would dangle if the value were read after the old block was gone.
    for (int i = 0; i < 10; ++i)
        array.push_back(array[0]);  // each full array moves before the copy is stored
    ASSERT_EQ(array.size(), 11u);
    for (int64_t value : array)
        EXPECT_EQ(value, 41);
}

TEST(DynamicArray, ElementAccessAndIteration)
{
    dynamic_array<int32_t> array;
    EXPECT_TRUE(array.empty());
    EXPECT_EQ(array.begin(), array.end());
    EXPECT_EQ(array.GetMemoryLabel(), kMemDynamicArray);

    // emplace_back returns a pointer to the new element, so the 9 becomes 10 in place and the sum
    // is 3 * 7 + 10 = 31.
    array.resize_initialized(3, 7);
    *array.emplace_back(9) += 1;
    EXPECT_EQ(array.front(), 7);
    EXPECT_EQ(array.back(), 10);
    int32_t sum = 0;
    for (int32_t value : array)
        sum += value;
    EXPECT_EQ(sum, 31);
    array.pop_back();
    EXPECT_EQ(array.size(), 3u);
    array.clear();
    EXPECT_TRUE(array.empty());
    EXPECT_EQ(array.capacity(), 6u);  // 3 exactly, then doubled by the emplace

    // The constructor takes count and value: two elements of 5, not the elements 2 and 5.
    const dynamic_array<int32_t> filled(2, 5);
    EXPECT_EQ(filled.size(), 2u);
    EXPECT_EQ(filled[1], 5);
}

TEST(DynamicArray, CountsTooLargeToAllocateAreRefusedAndLeaveTheArray)
{
    // Multiplied by 8 bytes, the first two counts overflow 64 bits and could wrap to a wrong size.
    // The third comes to 2^62 + 8 bytes, which still fits in a size_t but is refused all the same.
    const size_t huge[] = {~size_t(0), ~size_t(0) / 4, (size_t(1) << 62) / sizeof(int64_t) + 1};
    for (size_t count : huge)
    {
        SCOPED_TRACE(count);
        dynamic_array<int64_t> array;
        array.push_back(3);
        array.reserve(count);
        array.resize_uninitialized(count);
        // One element at capacity 1 shows that both calls were turned down before anything
        // changed.
        EXPECT_EQ(array.size(), 1u);
        EXPECT_EQ(array.capacity(), 1u);
        EXPECT_EQ(array[0], 3);
    }
}

TEST_F(DynamicArrayStorage, AppendingAnElementOfTheArrayItselfSurvivesGrowth)
{
    // The recording allocator moves every reallocated block and scribbles over the old one, so a
    // value read from the old block after growth comes out wrong.
    enum class Append
    {
        kPushBackCopy,
        kPushBackMove,
        kEmplaceBack,
    };
    struct Row
    {
        const char* name;
        Append append;
    };
    const Row rows[] = {
        {"push_back of a copy", Append::kPushBackCopy},
        {"push_back of a moved element", Append::kPushBackMove},
        {"emplace_back from an element", Append::kEmplaceBack},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        dynamic_array<int64_t> array(m_Label);
        array.push_back(41);
        for (int i = 0; i < 10; ++i)
        {
            if (row.append == Append::kPushBackCopy)
                array.push_back(array[0]);
            else if (row.append == Append::kPushBackMove)
                array.push_back(std::move(array[0]));
            else
                array.emplace_back(array[0]);
        }
        ASSERT_EQ(array.size(), 11u);
        for (int64_t value : array)
            EXPECT_EQ(value, 41);
    }
}

namespace
{
using ArrayTestPath = dynamic_array<int32_t>;

// An inner array of `count` elements, each `value`, with its own block under the label.
ArrayTestPath ArrayTestFilledInner(MemLabelIdentifier label, size_t count, int32_t value)
{
    ArrayTestPath inner(label);
    inner.resize_initialized(count, value);
    // Whether the return is elided or moves, the block stays the same one, because the label does
    // not change. The live block counts below rely on this.
    return inner;
}
}

TEST_F(DynamicArrayStorage, ArraysOfArraysGrowByRelocationAndKeepTheirInnerBlocks)
{
    dynamic_array<ArrayTestPath> outer(m_Label);
    // Each temporary hands its block to the new element, so an inner array costs one block and no
    // copy.
    for (int32_t i = 0; i < 5; ++i)
        outer.push_back(ArrayTestFilledInner(m_Label, 3, i));
    EXPECT_EQ(outer.capacity(), 8u);  // 1, 2, 4, 8 as for plain elements
    EXPECT_EQ(m_Allocator.LiveBlocks(), 6);  // the outer block and one per inner array
    // The fifth inner array is built before the push, so the last request is the outer growth from
    // 4 to 8.
    EXPECT_EQ(m_Allocator.m_LastSize, 8 * sizeof(ArrayTestPath));
    for (int32_t i = 0; i < 5; ++i)
    {
        ASSERT_EQ(outer[size_t(i)].size(), 3u);
        EXPECT_EQ(outer[size_t(i)][2], i);
        EXPECT_EQ(outer[size_t(i)].GetMemoryLabel(), m_Label);
    }
    // Reallocations are counted separately, so the outer growth to 20 leaves this number alone,
    // while a copied inner array would raise it.
    const int innerAllocations = m_Allocator.m_Allocations;
    outer.reserve(20);  // the inner arrays are relocated with their block pointers, not copied
    EXPECT_EQ(m_Allocator.m_Allocations, innerAllocations);
    EXPECT_EQ(outer[4][0], 4);
}

TEST_F(DynamicArrayStorage, RemovingArraysOfArraysElementsFreesTheirBlocks)
{
    enum class Removal
    {
        kPopBack,
        kEraseAt,
        kResizeSmaller,
        kClear,
        kCopyAssignSmaller,
        kMoveAssign,
    };
    struct Row
    {
        const char* name;
        Removal removal;
        int liveBlocksAfter;
    };
    // Before the removal: the outer array's block and 4 inner blocks, plus the other array's 2.
    const Row rows[] = {
        {"pop_back frees the last inner block", Removal::kPopBack, 4 + 2},
        {"erase_at moves the later elements down in order and frees one inner block", Removal::kEraseAt, 4 + 2},
        {"a shrinking resize frees the removed inner blocks", Removal::kResizeSmaller, 2 + 2},
        {"clear frees every inner block and keeps the outer one", Removal::kClear, 1 + 2},
        {"copy assignment frees the surplus elements and copies into the one kept", Removal::kCopyAssignSmaller, 2 + 2},
        {"move assignment frees the old elements and takes the other blocks", Removal::kMoveAssign, 2},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        {
            dynamic_array<ArrayTestPath> outer(m_Label);
            // Room for all four elements up front, so the outer block stays the same one and its
            // capacity is known to be 4.
            outer.reserve(4);
            for (int32_t i = 0; i < 4; ++i)
                outer.push_back(ArrayTestFilledInner(m_Label, 2, i));
            ASSERT_EQ(m_Allocator.LiveBlocks(), 5);
            dynamic_array<ArrayTestPath> other(m_Label);
            other.push_back(ArrayTestFilledInner(m_Label, 1, 7));

            switch (row.removal)
            {
                case Removal::kPopBack:
                    outer.pop_back();
                    EXPECT_EQ(outer.size(), 3u);
                    break;
                case Removal::kEraseAt:
                    // Inner arrays hold 0, 1, 2, 3; removing index 1 must leave 0, 2, 3 in that
                    // order.
                    outer.erase_at(1);
                    ASSERT_EQ(outer.size(), 3u);
                    EXPECT_EQ(outer[0][0], 0);
                    EXPECT_EQ(outer[1][0], 2);
                    EXPECT_EQ(outer[2][0], 3);
                    break;
                case Removal::kResizeSmaller:
                    // The fill value goes unused when shrinking. An empty inner array has no
                    // block, so it does not disturb the count.
                    outer.resize_initialized(1, ArrayTestPath(m_Label));
                    EXPECT_EQ(outer.capacity(), 4u);
                    break;
                case Removal::kClear:
                    outer.clear();
                    break;
                case Removal::kCopyAssignSmaller:
                    // One of the four elements is kept and three are destroyed, leaving the outer
                    // block, one inner block and the 2 of other.
                    outer = other;  // outer block kept, one deep copy of the inner array
                    ASSERT_EQ(outer.size(), 1u);
                    EXPECT_NE(outer[0].data(), other[0].data());
                    EXPECT_EQ(outer[0][0], 7);
                    break;
                case Removal::kMoveAssign:
                    outer = std::move(other);
                    ASSERT_EQ(outer.size(), 1u);
                    EXPECT_EQ(outer[0][0], 7);
                    break;
            }
            // Checked while both arrays are alive, as leaving the scope frees the rest.
            EXPECT_EQ(m_Allocator.LiveBlocks(), row.liveBlocksAfter);
        }
        EXPECT_EQ(m_Allocator.LiveBlocks(), 0);  // destruction frees the inner blocks that remain
    }
}

TEST_F(DynamicArrayStorage, CopyAssigningArraysOfArraysReusesTheBlocksTheDestinationHolds)
{
    struct Row
    {
        const char* name;
        size_t destinationCount;
        size_t destinationInner;
        size_t sourceCount;
        size_t sourceInner;
        int requests;  // allocations and reallocations the assignment makes
    };
    // Existing elements are assigned to, which needs a request only if the inner block is too
    // small; missing elements are constructed with blocks of their own. From 1 to 3 elements that
    // makes one outer growth plus two new inner blocks, as the first element's 4 values fit where
    // they are.
    const Row rows[] = {
        {"the same shape again allocates nothing", 3, 4, 3, 4, 0},
        {"shorter inner arrays fit the blocks held", 3, 4, 3, 1, 0},
        {"fewer elements fit and free the rest", 3, 4, 1, 4, 0},
        {"longer inner arrays grow their own blocks only", 2, 1, 2, 5, 2},
        {"more elements grow the outer block and copy the new ones", 1, 4, 3, 4, 1 + 2},
        {"into an empty array every block is new", 0, 0, 2, 3, 1 + 2},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        {
            dynamic_array<ArrayTestPath> destination(m_Label);
            for (size_t i = 0; i < row.destinationCount; ++i)
                destination.push_back(ArrayTestFilledInner(m_Label, row.destinationInner, -1));
            dynamic_array<ArrayTestPath> source(m_Label);
            for (size_t i = 0; i < row.sourceCount; ++i)
                source.push_back(ArrayTestFilledInner(m_Label, row.sourceInner, int32_t(i)));

            // Taken after both arrays are built, so the difference covers the assignment alone.
            const int requestsBefore = m_Allocator.Requests();
            destination = source;
            EXPECT_EQ(m_Allocator.Requests() - requestsBefore, row.requests);
            ASSERT_EQ(destination.size(), row.sourceCount);
            for (size_t i = 0; i < row.sourceCount; ++i)
            {
                ASSERT_EQ(destination[i].size(), row.sourceInner);
                // Different pointers prove the inner arrays were copied, not shared; a shared
                // block would be freed twice.
                EXPECT_NE(destination[i].data(), source[i].data());
                for (int32_t value : destination[i])
                    EXPECT_EQ(value, int32_t(i));
            }
        }
        EXPECT_EQ(m_Allocator.LiveBlocks(), 0);
    }
}

TEST_F(DynamicArrayStorage, ArraysOfStringsCopyDeeplyAndFreeEveryText)
{
    // Both texts are too long for the string's inline area, so each string owns a block that the
    // counts can see.
    const char* const kLongTexts[] = {"a text longer than fifteen", "another text past the inline area"};
    {
        dynamic_array<core::string> texts(m_Label);
        for (const char* text : kLongTexts)
            texts.emplace_back(text, m_Label);
        texts.push_back(texts[0]);  // grows from 2 to 4 while copying its own element
        ASSERT_EQ(texts.size(), 3u);
        EXPECT_EQ(texts[2], texts[0]);
        EXPECT_NE(texts[2].c_str(), texts[0].c_str());
        // The outer block and three texts, since the pushed copy has a text block of its own.
        EXPECT_EQ(m_Allocator.LiveBlocks(), 4);

        const dynamic_array<core::string> copy(texts);
        // The copy doubles everything: another outer block and three more texts.
        EXPECT_EQ(m_Allocator.LiveBlocks(), 8);
        EXPECT_TRUE(StringEqualsCString(copy[1], kLongTexts[1]));
        EXPECT_EQ(copy[1].GetMemoryLabel(), m_Label);

        // Grows past the capacity of 4 and fills the two new slots with a text that fits inline.
        texts.resize_initialized(5, core::string("short", m_Label));
        EXPECT_EQ(texts.size(), 5u);
        EXPECT_TRUE(StringEqualsCString(texts[4], "short"));
        // Destroys four strings. What remains is one outer block and one text here, plus the
        // copy's four blocks.
        texts.resize_initialized(1);
        EXPECT_EQ(m_Allocator.LiveBlocks(), 1 + 1 + 4);
    }
    EXPECT_EQ(m_Allocator.LiveBlocks(), 0);
}

TEST(DynamicArray, ArraysOfStringsAndArraysKeepTheirContentThroughCopiesAndGrowth)
{
    // Runs in every build, so the sanitizer sees each element destroyed exactly once.
    dynamic_array<core::string> texts;
    // The base text is 32 characters and i more are appended, so element 2 has 34 and element 7
    // has 39.
    for (int i = 0; i < 9; ++i)
        texts.push_back(core::string("a text well past the inline area") + core::string(size_t(i), 'x'));
    // Copies to another label and back again, so assignment runs over nine existing strings.
    dynamic_array<core::string> copy(texts, kMemDefault);
    texts = copy;
    texts.resize_initialized(3);
    copy.pop_back();
    ASSERT_EQ(texts.size(), 3u);
    ASSERT_EQ(copy.size(), 8u);
    EXPECT_EQ(texts[2].size(), 34u);
    EXPECT_EQ(copy[7].size(), 39u);

    dynamic_array<dynamic_array<int32_t>> nested;
    // Each element is built in place from count and value: element i holds i + 1 copies of i, so
    // element 4 is five 4s.
    for (int32_t i = 0; i < 5; ++i)
        nested.emplace_back(size_t(i + 1), i);
    dynamic_array<dynamic_array<int32_t>> other(nested);
    nested = std::move(other);
    // Appends a copy of the array's own first element, here one that owns a block, so the new
    // element must get its own.
    nested.push_back(nested[0]);
    ASSERT_EQ(nested.size(), 6u);
    EXPECT_EQ(nested[4].size(), 5u);
    EXPECT_EQ(nested[4][4], 4);
    EXPECT_EQ(nested[5].size(), 1u);
    nested.clear();
    EXPECT_TRUE(nested.empty());
}
