// The culling's copy of the sorting groups' records: empty without an installed copy (a list
// left from an earlier culling included), the installed copy's records with one.
#include <gtest/gtest.h>

#include "Runtime/Rendering/Culling/SortingGroupRecords.h"

TEST(SortingGroupRecordsCopy, AnswersTheInstalledRecordsOrNone)
{
    static const auto copyTwo = [](dynamic_array<RenderSortingGroup>& destination) {
        destination.resize_initialized(2);
        destination[1].sortingKey = 0x80018002u;
    };
    dynamic_array<RenderSortingGroup> records(kMemTempAlloc);
    records.resize_initialized(3);
    SetSortingGroupRecordsCopy(nullptr);
    CopySortingGroupRecords(records);
    EXPECT_TRUE(records.empty()) << "a stale list must not survive a culling without groups";
    SetSortingGroupRecordsCopy(+copyTwo);
    CopySortingGroupRecords(records);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[1].sortingKey, 0x80018002u);
    SetSortingGroupRecordsCopy(nullptr);
    CopySortingGroupRecords(records);
    EXPECT_TRUE(records.empty());
}
