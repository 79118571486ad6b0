/*
 * Checks the table of muscle binding names: the slot order, the lookup from a name's CRC-32 back
 * to its slot, and the life cycle of building and releasing. The table is shared by the whole
 * process, so the test that releases it has to build it again before it ends.
 */
#include <cstring>
#include <set>
#include <string>

#include <gtest/gtest.h>
#include <zlib.h>

#include "Runtime/Animation/Humanoid/MuscleBindingNames.h"

namespace
{
// Hashes with zlib itself, without the terminating zero, so the expected hash does not come from
// the code under test.
uint32_t ZlibCrcOf(const char* text)
{
    return uint32_t(crc32(0L, reinterpret_cast<const Bytef*>(text), uInt(std::strlen(text))));
}
} // namespace

TEST(MuscleBindingNames, EverySlotHasItsNameAndIsFoundByItsHash)
{
    ASSERT_EQ(GetMuscleBindingNameCount(), kMuscleBindingSlotCount) << "built at start-up";
    const struct
    {
        int32_t slot;
        const char* name;
    } named[] = {{0, "MotionT.x"}, {6, "MotionQ.w"}, {7, "RootT.x"}, {13, "RootQ.w"}, {14, "LeftFootT.x"},
        {20, "LeftFootQ.w"}, {21, "RightFootT.x"}, {35, "RightHandT.x"}, {41, "RightHandQ.w"}, {42, "Spine Front-Back"},
        {96, "Right Hand In-Out"}, {97, "LeftHand.Thumb.1 Stretched"}, {98, "LeftHand.Thumb.Spread"},
        {116, "LeftHand.Little.3 Stretched"}, {117, "RightHand.Thumb.1 Stretched"}, {136, "RightHand.Little.3 Stretched"},
        {137, "SpineTDOF.x"}, {143, "UpperChestTDOF.x"}, {151, "LeftUpperLegTDOF.z"}, {160, "RightShoulderTDOF.z"}};
    for (const auto& n : named)
    {
        EXPECT_EQ(std::string(GetMuscleBindingName(n.slot).c_str()), n.name) << "slot " << n.slot;
    }
    std::set<std::string> distinct;
    for (int32_t slot = 0; slot < kMuscleBindingSlotCount; ++slot)
    {
        const char* name = GetMuscleBindingName(slot).c_str();
        distinct.insert(name);
        EXPECT_EQ(FindMuscleBindingSlot(ZlibCrcOf(name)), slot) << name;
    }
    EXPECT_EQ(distinct.size(), size_t(kMuscleBindingSlotCount));
    EXPECT_EQ(ZlibCrcOf("MotionT.x"), 0x0934fea1u);
    EXPECT_EQ(FindMuscleBindingSlot(0x0934fea1u), 0);
    // A translation has only x, y and z, so this well-formed name has no slot.
    EXPECT_EQ(FindMuscleBindingSlot(ZlibCrcOf("MotionT.w")), -1);
    EXPECT_EQ(FindMuscleBindingSlot(0u), -1);

    // Slots 0 to 41 are six groups of seven components, three of translation and four of rotation,
    // so slot 20 is component 20 % 7 = 6. Slots from 42 on belong to no goal and give -1.
    const int32_t components[][2] = {{0, 0}, {3, 3}, {6, 6}, {7, 0}, {20, 6}, {41, 6}, {42, -1}, {160, -1}, {-1, -1}};
    for (const auto& c : components)
    {
        EXPECT_EQ(GetGoalComponent(c[0]), c[1]) << "slot " << c[0];
    }
}

TEST(MuscleBindingNames, RebuildingAndReleasingKeepTheTableWhole)
{
    BuildMuscleBindingNames();
    InitMuscleBindingTable();
    EXPECT_EQ(GetMuscleBindingNameCount(), kMuscleBindingSlotCount) << "building twice leaves 161";
    EXPECT_EQ(std::string(GetMuscleBindingName(97).c_str()), "LeftHand.Thumb.1 Stretched");
    ReleaseMuscleBindingNames();
    EXPECT_EQ(GetMuscleBindingNameCount(), 0);
    EXPECT_EQ(FindMuscleBindingSlot(0x0934fea1u), -1) << "nothing is found once released";
    ReleaseMuscleBindingNames();  // releasing an empty list does nothing
    // Leaves the table filled for tests that run later in the same process.
    InitMuscleBindingTable();
    EXPECT_EQ(FindMuscleBindingSlot(ZlibCrcOf("RightShoulderTDOF.z")), 160);
}
