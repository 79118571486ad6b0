/*
 * Checks the sort of transform handles against small hand-written orders and against the standard
 * sort, then the variant that also drops repeats. Handles are built from made-up addresses and
 * turned into plain address and index pairs before each comparison. The random ranges come from a
 * fixed seed, so a failure repeats on the next run.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "Runtime/Particles/Manager/ParticleTransformHandleSort.h"

namespace
{
// Handles are only compared, never followed: any address serves.
TransformHandle Handle(uintptr_t address, uint32_t index)
{
    return TransformHandle{reinterpret_cast<TransformHierarchy*>(address), index};
}

// Pairs of integers have the equality that EXPECT_EQ needs, and a failure prints both numbers of
// each handle.
std::vector<std::pair<uintptr_t, uint32_t>> Keys(const std::vector<TransformHandle>& handles)
{
    std::vector<std::pair<uintptr_t, uint32_t>> keys;
    for (const TransformHandle& h : handles)
        keys.emplace_back(reinterpret_cast<uintptr_t>(h.hierarchy), h.index);
    return keys;
}
} // namespace

TEST(ParticleTransformHandleSort, OrdersByUnsignedAddressThenUnsignedIndex)
{
    struct Case
    {
        const char* what;
        std::vector<TransformHandle> input;
        std::vector<TransformHandle> sorted;
    };
    // The top bit alone, 1 << 63 with 64-bit addresses. Compared as signed numbers it would be
    // negative and sort before 0x10, which the last case rules out.
    const uintptr_t high = uintptr_t(1) << (sizeof(uintptr_t) * 8 - 1);
    const Case cases[] = {
        {"empty", {}, {}},
        {"one", {Handle(0x40, 9)}, {Handle(0x40, 9)}},
        {"indices of one hierarchy", {Handle(0x40, 7), Handle(0x40, 3), Handle(0x40, 5)}, {Handle(0x40, 3), Handle(0x40, 5), Handle(0x40, 7)}},
        {"a lower address first whatever its index", {Handle(0x80, 0), Handle(0x40, 100)}, {Handle(0x40, 100), Handle(0x80, 0)}},
        {"index 0x80000000 after 1", {Handle(0x40, 0x80000000u), Handle(0x40, 1)}, {Handle(0x40, 1), Handle(0x40, 0x80000000u)}},
        {"an address with its top bit after a low one", {Handle(high, 0), Handle(0x10, 0)}, {Handle(0x10, 0), Handle(high, 0)}},
    };
    for (const Case& c : cases)
    {
        std::vector<TransformHandle> handles = c.input;
        SortTransformHandles(handles.data(), handles.data() + handles.size(), int64_t(handles.size()));
        EXPECT_EQ(Keys(handles), Keys(c.sorted)) << c.what;
    }
}

// Around the insertion cutoff and the pivot's switch from three to nine elements, with the full
// budget and with one that runs out after one step (heap sort of the larger part): the same order
// as the standard sort, many repeats included.
TEST(ParticleTransformHandleSort, EveryRangeSizeAndBudgetGivesTheStandardOrder)
{
    // A xorshift generator: the state must not start at zero, or it would stay zero. It runs on
    // across the sizes, so each range gets different handles.
    uint32_t state = 2463534242u;
    auto next = [&state]() {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    };
    for (const size_t count : {2u, 31u, 32u, 65u, 66u, 200u, 1000u})
        for (const bool shortBudget : {false, true})
        {
            std::vector<TransformHandle> handles;
            // Five addresses times 23 indices give 115 different handles, so ranges of 200 and
            // 1000 are certain to hold repeats.
            for (size_t i = 0; i < count; ++i)
                handles.push_back(Handle(0x1000 + 0x40 * (next() % 5), next() % 23));
            std::vector<TransformHandle> expected = handles;
            std::sort(expected.begin(), expected.end(), TransformHandleBefore);
            SortTransformHandles(handles.data(), handles.data() + handles.size(), shortBudget ? 1 : int64_t(count));
            EXPECT_EQ(Keys(handles), Keys(expected)) << count << " elements, short budget " << shortBudget;
        }

    // With all elements equal, no pivot can split off a smaller or larger part.
    std::vector<TransformHandle> same(1000, Handle(0x40, 3));
    SortTransformHandles(same.data(), same.data() + same.size(), 1000);
    EXPECT_EQ(Keys(same), Keys(std::vector<TransformHandle>(1000, Handle(0x40, 3))));
}

TEST(ParticleTransformHandleSort, RepeatsAreDroppedSoEachTransformIsVisitedOnce)
{
    std::vector<TransformHandle> handles = {Handle(0x80, 2), Handle(0x40, 1), Handle(0x80, 2), Handle(0x40, 1), Handle(0x80, 1),
        Handle(0x40, 1)};
    // The kept handles stand at the front and the count is returned, so the resize cuts off what
    // lies behind them. Here six handles become three.
    const size_t kept = SortAndDropRepeatedTransformHandles(handles.data(), handles.data() + handles.size());
    handles.resize(kept);
    EXPECT_EQ(Keys(handles), Keys({Handle(0x40, 1), Handle(0x80, 1), Handle(0x80, 2)}));
    EXPECT_EQ(SortAndDropRepeatedTransformHandles(nullptr, nullptr), 0u);
}
