// The builder's names of single finger bones and muscles: a side's prefix and the finger's
// names, and the prefix alone for an index outside the hand.
#include <gtest/gtest.h>

#include <string>

#include "Runtime/Animation/Scripting/HumanBoneIds.h"

TEST(HumanBoneIds, FingerNamesCarryTheirSideAndAnIndexOutsideTheHandGivesThePrefixAlone)
{
    const struct
    {
        int32_t index;
        bool left;
        bool muscle;
        const char* name;
    } rows[] = {
        {0, true, false, "Left Thumb Proximal"},
        {14, false, false, "Right Little Distal"},
        {1, true, true, "Left Thumb Spread"},
        {19, false, true, "Right Little 3 Stretched"},
        {20, true, true, "Left "},
        {-1, false, true, "Right "},
        {15, true, false, "Left "},
        {-3, false, false, "Right "},
    };
    for (const auto& row : rows)
    {
        const core::string name = row.muscle ? HumanFingerMuscleName(row.index, row.left) : HumanFingerBoneName(row.index, row.left);
        EXPECT_EQ(std::string(name.c_str()), row.name) << row.index;
    }
    // The script numbering: the upper chest last, then back.
    EXPECT_EQ(HumanBoneIndexFromId(54), 9);
    EXPECT_EQ(HumanBoneIdFromIndex(9), 54);
    EXPECT_EQ(HumanBoneIndexFromId(9), 10);
    EXPECT_EQ(HumanBoneIndexFromId(55), -1);
    EXPECT_EQ(HumanBoneIdFromIndex(-1), -1);
}
