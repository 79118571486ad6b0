#include <gtest/gtest.h>

#include <cstdint>
#include <algorithm>
#include <cstring>
#include <utility>

#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Memory/Containers/Tests/RecordingAllocator.h"

namespace
{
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

    const size_t expectedCapacity[] = {1, 2, 4, 4, 8, 8, 8, 8, 16};
    size_t index = 0;
    for (size_t expected : expectedCapacity)
    {
        SCOPED_TRACE(index);
        array.push_back(static_cast<int32_t>(index * 3));
        EXPECT_EQ(array.capacity(), expected);
        EXPECT_EQ(array.size(), index + 1);
        EXPECT_EQ(m_Allocator.m_LastSize, expected * sizeof(int32_t));
        ++index;
    }
    EXPECT_EQ(m_Allocator.Requests(), 5);  // 1, 2, 4, 8, 16
    for (size_t i = 0; i < array.size(); ++i)
        EXPECT_EQ(array[i], static_cast<int32_t>(i * 3));
    EXPECT_EQ(m_Allocator.m_LastAlignment, 16u);  // the manager's minimum over the element's 4
}

TEST_F(DynamicArrayStorage, ReserveTakesExactlyWhatIsAskedAndNeverShrinks)
{
    struct Row
    {
        size_t capacity;
        size_t reserve;
        size_t capacityAfter;
        int requests;
    };
    const Row rows[] = {
        {16, 10, 16, 0},  // enough already
        {4, 10, 10, 1},   // exactly 10, no doubling
        {0, 3, 3, 1},     // the first block
        {7, 7, 7, 0},
        {0, 0, 0, 0},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(testing::Message() << row.capacity << " reserve " << row.reserve);
        dynamic_array<int32_t> array(m_Label);
        array.reserve(row.capacity);
        if (row.capacity != 0)
            array.resize_initialized(1, 11);
        const int requests = m_Allocator.Requests();

        array.reserve(row.reserve);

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

TEST_F(DynamicArrayStorage, AViewOfForeignMemoryIsCopiedOutOnGrowthAndNeverFreed)
{
    int32_t foreign[5] = {1, 2, 3, 4, 5};
    {
        dynamic_array<int32_t> array(m_Label);
        array.assign_external(foreign, 5);
        EXPECT_FALSE(array.owns_data());
        EXPECT_EQ(array.capacity(), 5u);
        EXPECT_EQ(array.data(), foreign);

        array.push_back(6);

        EXPECT_TRUE(array.owns_data());
        EXPECT_NE(array.data(), foreign);
        EXPECT_EQ(array.capacity(), 10u);
        EXPECT_EQ(m_Allocator.m_Allocations, 1);
        EXPECT_EQ(m_Allocator.m_Reallocations, 0);  // foreign memory is never reallocated
        EXPECT_EQ(m_Allocator.m_LastSize, 10 * sizeof(int32_t));
        for (int32_t i = 0; i < 6; ++i)
            EXPECT_EQ(array[static_cast<size_t>(i)], i + 1);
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
        array.assign_external(foreign, 3);
        EXPECT_EQ(m_Allocator.LiveBlocks(), 0);
        EXPECT_EQ(array.size(), 3u);
        EXPECT_EQ(array.back(), 9);

        array.shrink_to_fit();  // only for owned memory
        array.resize_uninitialized(2);
        EXPECT_EQ(array.data(), foreign);
        EXPECT_EQ(array.capacity(), 3u);
    }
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
    for (int i = 0; i < 5; ++i)
        array.push_back(ArrayTestKey16{float(i), 0, 0, 0});
    ASSERT_EQ(array.capacity(), 8u);
    array.shrink_to_fit();
    EXPECT_EQ(array.capacity(), 5u);
    EXPECT_EQ(m_Allocator.m_LastSize, 5 * sizeof(ArrayTestKey16));
    EXPECT_EQ(array[4].time, 4.0f);

    array.clear();
    EXPECT_EQ(array.capacity(), 5u);  // clearing keeps the block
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
    array.reserve(3);
    EXPECT_EQ(allocator.m_LastSize, 3 * sizeof(T));
    EXPECT_EQ(allocator.m_LastAlignment, std::max<size_t>(16, alignof(T)));
    EXPECT_EQ(reinterpret_cast<uintptr_t>(array.data()) % alignof(T), 0u);
    T element;
    std::memset(&element, 0x5A, sizeof(T));
    array.push_back(element);
    array.grow();
    EXPECT_EQ(array.capacity(), 6u);
    EXPECT_EQ(std::memcmp(&array[0], &element, sizeof(T)), 0);
}
}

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
    dynamic_array<int32_t> view(kMemTempAlloc);
    view.assign_external(foreign, 4);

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
    target = copy;
    EXPECT_EQ(target.size(), 4u);
    EXPECT_EQ(target[0], 10);
    EXPECT_EQ(target[3], 4);
    EXPECT_NE(target.data(), copy.data());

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
    source.push_back(1);
    source.push_back(2);
    const int32_t* block = source.data();

    dynamic_array<int32_t> moved(std::move(source));
    EXPECT_EQ(moved.data(), block);
    EXPECT_EQ(source.size(), 0u);
    EXPECT_EQ(source.data(), nullptr);

    dynamic_array<int32_t> sameLabel(m_Label);
    sameLabel = std::move(moved);
    EXPECT_EQ(sameLabel.data(), block);
    EXPECT_EQ(m_Allocator.m_Allocations + m_Allocator.m_Reallocations, 2);

    dynamic_array<int32_t> otherLabel(kMemDefault);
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
    testing::internal::CaptureStdout();
    array.push_back(2);
    array.resize_uninitialized(100);
    const std::string report = testing::internal::GetCapturedStdout();
    m_Allocator.m_FailRequests = false;

    EXPECT_EQ(array.size(), 1u);
    EXPECT_EQ(array.capacity(), 1u);
    EXPECT_EQ(array[0], 1);
    EXPECT_NE(report.find("Could not allocate memory"), std::string::npos);
}

TEST(DynamicArray, PushingAnElementOfTheArrayItselfSurvivesGrowth)
{
    dynamic_array<int64_t> array;
    array.push_back(41);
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

    const dynamic_array<int32_t> filled(2, 5);
    EXPECT_EQ(filled.size(), 2u);
    EXPECT_EQ(filled[1], 5);
}

TEST(DynamicArray, CountsTooLargeToAllocateAreRefusedAndLeaveTheArray)
{
    const size_t huge[] = {~size_t(0), ~size_t(0) / 4, (size_t(1) << 62) / sizeof(int64_t) + 1};
    for (size_t count : huge)
    {
        SCOPED_TRACE(count);
        dynamic_array<int64_t> array;
        array.push_back(3);
        array.reserve(count);
        array.resize_uninitialized(count);
        EXPECT_EQ(array.size(), 1u);
        EXPECT_EQ(array.capacity(), 1u);
        EXPECT_EQ(array[0], 3);
    }
}
