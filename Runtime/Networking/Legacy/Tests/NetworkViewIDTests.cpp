/*
 * Checks the bit form, the text and the ordering of network view identifiers. Identifiers are
 * written to a kit bit stream and read back, with the bit count compared at the edge of each
 * form's range; fixed bit patterns then pin the layout, and hand-made bytes exercise reads that
 * run short or meet the reserved form. An identifier that fits no compact form writes no bits,
 * while a read that runs short leaves the unassigned identifier behind.
 */
#include <gtest/gtest.h>

#include <string>

#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Networking/Kit/KitBitStream.h"
#include "Runtime/Networking/Kit/Tests/BitText.h"
#include "Runtime/Networking/Legacy/NetworkViewID.h"

namespace
{
NetworkViewID Scene(uint32_t id, uint32_t prefix)
{
    NetworkViewID identifier = NetworkViewID::MakeSceneID(id);
    identifier.SetLevelPrefix(prefix);
    return identifier;
}

}

TEST(NetworkViewID, CompactFormsRoundTripInTheirBitCounts)
{
    struct Row
    {
        // Zero bits in a row means the identifier fits no compact form.
        NetworkViewID identifier;
        uint32_t bits;
    };
    // The rows sit on both sides of each limit. Allocated: 2 tag bits and 14 of ID reach 16383, 3
    // and 29 reach 536870911. Scene: 2 tag bits, 4 of prefix and 10 of ID reach (1023, 15); 3, 15
    // and 14 reach (16383, 32767). One more in either part moves to the longer form or to none.
    const Row rows[] = {
        {NetworkViewID::MakeAllocatedID(0), 16},
        {NetworkViewID::MakeAllocatedID(300), 16},
        {NetworkViewID::MakeAllocatedID(16383), 16},
        {NetworkViewID::MakeAllocatedID(16384), 32},
        {NetworkViewID::MakeAllocatedID(536870911), 32},
        {NetworkViewID::MakeAllocatedID(536870912), 0},
        {Scene(1023, 15), 16},
        {Scene(1023, 16), 32},
        {Scene(1024, 0), 32},
        {Scene(16383, 32767), 32},
        {Scene(16384, 0), 0},
        {Scene(5, 32768), 0},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(std::string(row.identifier.ToString().c_str()));
        NetKit::BitStream stream;
        row.identifier.Write(stream);
        EXPECT_EQ(stream.GetNumberOfBitsUsed(), row.bits);
        EXPECT_EQ(row.identifier.CompactBitCount(), row.bits);
        // A marker after the identifier shows the read stops at its end.
        stream.Write(static_cast<uint16_t>(0xBEEF));
        // Starts as a value that is in no row, so a Read that left it untouched would fail the
        // comparison.
        NetworkViewID back = Scene(99, 9);
        if (row.bits == 0)
        {
            EXPECT_FALSE(row.identifier.CanWriteCompact());
            continue;
        }
        ASSERT_TRUE(back.Read(stream));
        EXPECT_EQ(back, row.identifier);
        uint16_t marker = 0;
        ASSERT_TRUE(stream.Read(marker));
        EXPECT_EQ(marker, 0xBEEF);
    }
}

TEST(NetworkViewID, FieldsGoLowByteFirstThenTheirHighBits)
{
    NetKit::BitStream allocated;
    NetworkViewID::MakeAllocatedID(300).Write(allocated);
    // 300 is 0x12C: the low byte 0x2C comes first, then the remaining six bits, 000001.
    EXPECT_EQ(BitText(allocated), "01" "00101100" "000001");

    NetKit::BitStream scene;
    Scene(0x3FF, 0xA).Write(scene);
    EXPECT_EQ(BitText(scene), "00" "1010" "11111111" "11");

    NetKit::BitStream longScene;
    Scene(0x1234, 0x4321).Write(longScene);
    // Each field is split the same way: 0x4321 gives 0x21 and then seven bits of 0x43, 0x1234
    // gives 0x34 and then six bits of 0x12.
    EXPECT_EQ(BitText(longScene), "100" "00100001" "1000011" "00110100" "010010");
}

TEST(NetworkViewID, ShortAndReservedReads)
{
    // Fifteen bits are too few for any form.
    const uint8_t bytes[] = {0x40, 0x01};
    NetKit::BitStream full(bytes, sizeof(bytes));
    full.SetReadOffset(1);
    // Not the unassigned value beforehand, so the check below shows that a failed read resets it.
    NetworkViewID identifier = Scene(7, 2);
    EXPECT_FALSE(identifier.Read(full));
    EXPECT_EQ(identifier, NetworkViewID::Unassigned());

    // A 32-bit form announced with only 16 bits behind it.
    const uint8_t longCut[] = {0x80, 0x00};
    NetKit::BitStream cut(longCut, sizeof(longCut));
    identifier = Scene(7, 2);
    EXPECT_FALSE(identifier.Read(cut));
    EXPECT_EQ(identifier, NetworkViewID::Unassigned());

    // The reserved wide form: 1, 1, then the kind bit, and nothing this side reads.
    const uint8_t reserved[8] = {0xE0};
    NetKit::BitStream wide(reserved, sizeof(reserved));
    identifier = Scene(7, 2);
    ASSERT_TRUE(identifier.Read(wide));
    EXPECT_EQ(identifier.id, 0u);
    EXPECT_EQ(identifier.levelPrefix, 0u);
    EXPECT_EQ(identifier.type, static_cast<uint32_t>(NetworkViewID::kAllocated));
    // Only the three leading bits are consumed, yet the read needs more behind them: eight bytes
    // succeed here, four bytes fail below.
    EXPECT_EQ(wide.GetReadOffset(), 3u);
    const uint8_t reservedCut[4] = {0xC0};
    NetKit::BitStream wideCut(reservedCut, sizeof(reservedCut));
    EXPECT_FALSE(identifier.Read(wideCut));
}

TEST(NetworkViewID, TextsComparisonsAndOrder)
{
    EXPECT_STREQ(NetworkViewID::Unassigned().ToString().c_str(), "AllocatedID: 0");
    EXPECT_STREQ(Scene(12, 3).ToString().c_str(), "SceneID: 12 Level Prefix: 3");
    EXPECT_STREQ(NetworkViewID::MakeAllocatedID(4000000000u).ToString().c_str(), "AllocatedID: 4000000000");
    // Same ID and same prefix; only the type differs, and that alone makes them unequal.
    EXPECT_NE(Scene(7, 2), [] {
        NetworkViewID allocated = NetworkViewID::MakeAllocatedID(7);
        allocated.SetLevelPrefix(2);
        return allocated;
    }());
    // The ID decides before the prefix: 5 sorts before 6 although its prefix 9 is larger than 0.
    EXPECT_TRUE(Scene(5, 9) < Scene(6, 0));
    EXPECT_FALSE(Scene(6, 0) < Scene(5, 9));
    EXPECT_TRUE(Scene(5, 1) < Scene(5, 2));
    EXPECT_TRUE(NetworkViewID::MakeAllocatedID(5) < Scene(5, 0));
}
