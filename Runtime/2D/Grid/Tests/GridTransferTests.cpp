/*
 * Pins the stored bytes of a Grid and the slot its module registers in. The transfer test writes a
 * grid, compares the raw bytes at fixed offsets, reads them into a second grid and writes that one
 * again, so a lost or reordered field shows up.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Runtime/2D/Grid/Grid.h"
#include "Runtime/2D/Grid/GridModule.h"
#include "Runtime/2D/Grid/Tests/GridTestSupport.h"
#include "Runtime/Core/Callbacks/ModuleRegistration.h"
#include "Runtime/Serialization/Binary/BinaryStreamReadTransfer.h"
#include "Runtime/Serialization/Binary/BinaryStreamWriteTransfer.h"
#include "Runtime/Serialization/Tests/TransferTestSupport.h"

namespace
{
using GridTransferTest = GridTest;

// The behaviour's part: m_GameObject (file ID, path ID), m_Enabled, aligned to 4.
constexpr size_t kBehaviourBytes = 4 + 8 + 4;
} // namespace

TEST_F(GridTransferTest, TheFourLayoutValuesFollowTheBehaviourPacked)
{
    auto* grid = static_cast<Grid*>(MakeObject(Grid::GetClassTypeRecord()));
    grid->SetCellSize(Vector3f(0.5f, 2.0f, 1.0f));
    grid->SetCellGap(Vector3f(0.25f, 0.0f, -1.0f));
    grid->SetCellLayout(3);
    grid->SetCellSwizzle(4);
    const std::vector<uint8_t> stored = WriteStoredBytes<BinaryStreamWriteTransfer>(*grid);
    // Two vectors of 12 bytes and two integers of 4 make 32, with no padding between them.
    ASSERT_EQ(stored.size(), kBehaviourBytes + 32);
    const float floats[6] = {0.5f, 2.0f, 1.0f, 0.25f, 0.0f, -1.0f};
    const int32_t ints[2] = {3, 4};
    EXPECT_EQ(std::memcmp(stored.data() + kBehaviourBytes, floats, sizeof(floats)), 0);
    // The integers start after six floats, 6 * 4 = 24 bytes.
    EXPECT_EQ(std::memcmp(stored.data() + kBehaviourBytes + 24, ints, sizeof(ints)), 0);

    auto* read = static_cast<Grid*>(MakeObject(Grid::GetClassTypeRecord()));
    const StoredReadResult result = ReadStoredBytes<BinaryStreamReadTransfer>(stored, *read);
    EXPECT_FALSE(result.outOfRange);
    // Comparing rewritten bytes covers the behaviour's fields as well as the four layout values.
    EXPECT_EQ(WriteStoredBytes<BinaryStreamWriteTransfer>(*read), stored);
}

TEST(GridModule, FillsTheFirstGridSlot)
{
    // The test itself registers nothing; the slot was filled during static initialisation.
    EXPECT_EQ(GetModuleRegistrationHook(kModuleSlotGrid1), &RegisterGridModule);
}
