/*
 * Pins the exact numbers of three parts of the transport's reliability code: the bit window that
 * carries acknowledgements, the window that spots duplicate and lost packets, and the byte budget
 * that paces sending. The steps of a test build on one another, since later expectations rest on
 * the bits, newest id or budget left by earlier calls, so inserting a call changes the results
 * after it. Time is passed in as plain milliseconds, so no test waits on a clock. Reports are
 * checked by their text, which makes the wording of those messages part of what is tested.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Core/Logging/Tests/ConsoleCapture.h"
#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Networking/Transport/Reliability/AckWindow.h"
#include "Runtime/Networking/Transport/Reliability/BandwidthControl.h"
#include "Runtime/Networking/Transport/Reliability/PacketReceiveWindow.h"

TEST(TransportAckWindow, BitZeroIsTheNewestAndTheOldestLeadsTheFirstWord)
{
    AckWindow window(2);
    EXPECT_EQ(window.SizeInBits(), 64u);
    for (uint32_t i = 0; i < 64; ++i)
        EXPECT_TRUE(window.Test(i)) << "a new window has every bit set";
    // A new window is all ones, so it is pushed out whole first. The shift itself sets bit 0,
    // which leaves just the two ends set once bit 63 is added.
    window.Shift(64);
    window.Set(63);
    uint8_t bytes[8];
    window.Write(bytes);
    // Big-endian with the oldest word first: bit 63 is the top bit of the first byte (0x80), bit 0
    // the lowest bit of the last (0x01).
    const uint8_t expected[8] = {0x80, 0, 0, 0, 0, 0, 0, 0x01};
    EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + 8), std::vector<uint8_t>(expected, expected + 8));
    const AckWindow read = AckWindow::FromBlock(bytes, 2);
    EXPECT_TRUE(read.Test(0));
    EXPECT_TRUE(read.Test(63));
    EXPECT_FALSE(read.Test(1));
    EXPECT_FALSE(read.Test(64)) << "past the window reads as clear";
}

TEST(TransportAckWindow, ShiftMovesBitsTowardsTheOlderEndAcrossWords)
{
    struct Row
    {
        uint32_t words;
        uint32_t setBit;
        uint32_t shift;
    };
    // The rows sit on the edges: 5 + 26 lands on bit 31, the last of a one-word window, while 5 +
    // 27 falls out. 30 + 3 crosses into the next word, 40 and 100 skip whole words, and 64 on two
    // words empties the window.
    const Row rows[] = {{1, 5, 1}, {1, 5, 26}, {1, 5, 27}, {2, 30, 3}, {2, 1, 40}, {4, 3, 100}, {4, 1, 127}, {3, 10, 0}, {2, 63, 64}};
    for (const Row& row : rows)
    {
        SCOPED_TRACE(testing::Message() << row.words << " words, bit " << row.setBit << " by " << row.shift);
        AckWindow window(row.words);
        const uint32_t size = window.SizeInBits();
        window.Shift(size); // only bit 0 left
        window.Set(row.setBit);
        window.Shift(row.shift);
        for (uint32_t i = 0; i < size; ++i)
        {
            // Bit 0 is set by the shift, the old bit 0 now sits at `shift`, and the chosen bit has
            // moved by as much. A sum at or past the size matches no index, so bits that fell out
            // need no case of their own.
            const bool expected = i == 0 || i == row.shift || i == row.setBit + row.shift;
            EXPECT_EQ(window.Test(i), expected) << i;
        }
    }
}

TEST(TransportAckWindow, LeavingBitsNotAllSetLooksAtTheOldestBitsOnly)
{
    AckWindow window(1);
    EXPECT_FALSE(window.LeavingBitsNotAllSet(31));
    window.Shift(1); // bits 1 to 31 were the old 0 to 30, all set; bit 0 set
    EXPECT_FALSE(window.LeavingBitsNotAllSet(32));
    AckWindow holes(1);
    holes.Shift(32); // only bit 0
    holes.Shift(1);  // bits 0 and 1
    EXPECT_TRUE(holes.LeavingBitsNotAllSet(1));
    EXPECT_FALSE(holes.LeavingBitsNotAllSet(0));
    EXPECT_FALSE(holes.LeavingBitsNotAllSet(0));
    // With bit 31 set, one leaving bit is no hole, but two also take in bit 30, which is clear.
    // Bits 31, 1 and 0 make the logged 80000003.
    holes.Set(31);
    EXPECT_FALSE(holes.LeavingBitsNotAllSet(1));
    EXPECT_TRUE(holes.LeavingBitsNotAllSet(2));
    ConsoleCapture console;
    holes.Log();
    EXPECT_TRUE((console.Text().find("acks: {0} {0} {0} {80000003}") != std::string::npos)) << console.Text();
}

TEST(TransportPacketReceiveWindow, CountsDuplicatesAndLossesOver512Ids)
{
    PacketReceiveWindow window;
    PacketWindowUpdate update = window.Update(5);
    EXPECT_FALSE(update.duplicate);
    EXPECT_EQ(update.lost, 0) << "not started: nothing counted";

    window.Start(100);
    EXPECT_TRUE(window.Update(100).duplicate);
    // Going from 100 to 103 leaves 101 and 102 as holes. A hole counts as lost only when it leaves
    // the window, so a late 101 can still fill its own.
    update = window.Update(103);
    EXPECT_EQ(update.lost, 0) << "the bits leaving were set at the start";
    EXPECT_FALSE(update.duplicate);
    EXPECT_FALSE(window.Update(101).duplicate) << "arrived late, once";
    EXPECT_TRUE(window.Update(101).duplicate);
    update = window.Update(uint16_t(103 + 512));
    EXPECT_EQ(update.lost, 1) << "102 never came; the others did or predate the start";
    EXPECT_EQ(window.GetNewest(), uint16_t(103 + 512));

    PacketReceiveWindow far;
    far.Start(0xFFF0);
    EXPECT_EQ(far.Update(uint16_t(0xFFF0 + 513)).lost, -1);
    EXPECT_EQ(far.GetNewest(), 0xFFF0) << "a jump beyond 512 changes nothing";
    EXPECT_EQ(far.Update(uint16_t(0xFFF0 + 2)).lost, 0); // 0xFFF1 (across the wrap: 0xFFF1) missing
    EXPECT_EQ(far.Update(uint16_t(0xFFF2 + 3)).lost, 0); // two more missing
    update = far.Update(uint16_t(0xFFF5 + 512));
    EXPECT_EQ(update.lost, 3) << "512 ahead: every still-clear bit is lost";
    const uint16_t newest = far.GetNewest();
    // This is 0xFFF5, which did arrive, but the window reaches back only 511 ids from the newest,
    // so its bit is gone.
    update = far.Update(uint16_t(newest - 512));
    EXPECT_FALSE(update.duplicate);
    EXPECT_EQ(update.lost, 0) << "exactly 512 older is neither duplicate nor lost";
    EXPECT_FALSE(far.Update(uint16_t(newest - 511)).duplicate);
    EXPECT_TRUE(far.Update(uint16_t(newest - 511)).duplicate);
}

TEST(TransportBandwidthControl, AFreshConnectionSendsItsBurstThenWaits)
{
    BandwidthControl bandwidth;
    bandwidth.Init(1000, 150000, true, 2.0f);
    EXPECT_EQ(bandwidth.GetBurstCap(), 300000u);
    EXPECT_EQ(bandwidth.Consume(1000, 300000), 0u);
    EXPECT_EQ(bandwidth.Consume(1000, 1500), 10u) << "1500 bytes at 150000 per second";
    // Ten milliseconds at 150 bytes each refill exactly the 1500 bytes asked for.
    EXPECT_EQ(bandwidth.Consume(1010, 1500), 0u);
    EXPECT_EQ(bandwidth.GetBudget(), 0);
    EXPECT_EQ(bandwidth.Consume(1000000, 1), 0u);
    EXPECT_EQ(bandwidth.GetBudget(), 300000 - 1) << "refills stop at the burst cap";

    bandwidth.ChargePacket();
    EXPECT_EQ(bandwidth.GetBudget(), 300000 - 1 - 48);
    // Leaves 10 bytes, fewer than the 48 a packet is charged.
    bandwidth.Consume(1000000, uint32_t(bandwidth.GetBudget() - 10));
    bandwidth.ChargePacket();
    EXPECT_EQ(bandwidth.GetBudget(), 0) << "not below 0";
    bandwidth.Refund(65535);
    EXPECT_EQ(bandwidth.GetBudget(), 65535);
}

TEST(TransportBandwidthControl, PingsRaiseAndLowerTheRateWithinTheMaximum)
{
    struct Row
    {
        uint32_t maximum;
        uint32_t allowed;
        uint8_t overflowLoss;
        uint32_t expected;
        PingRateResult result;
    };
    // A loss below the threshold of 5 multiplies the rate by 1.125, one at or above it by 0.875.
    // In the last row 1 × 0.875 truncates to 0: the result says so, and the stored rate stays 1.
    const Row rows[] = {
        {100, 7, 0, 14, kPingRateChanged},          // 7 × 1.125 truncates to 7: doubled
        {10, 7, 0, 10, kPingRateChanged},           // doubled, then held at the maximum
        {150000, 100000, 4, 112500, kPingRateChanged},
        {150000, 100000, 5, 87500, kPingRateChanged}, // at the threshold: lowered
        {150000, 1, 90, 1, kPingRateZero},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(testing::Message() << row.allowed << " loss " << int(row.overflowLoss));
        BandwidthControl bandwidth;
        bandwidth.Init(0, row.maximum, true, 2.0f);
        bandwidth.SetAllowedRate(row.allowed);
        ConsoleCapture console;
        EXPECT_EQ(AdaptRateToPing(bandwidth, row.overflowLoss, 5, 4), row.result);
        EXPECT_EQ(bandwidth.GetAllowedRate(), row.expected);
        EXPECT_EQ((console.Text().find("Warning: From ping, allowed bandwidth is zero; connection {4} will be closed") != std::string::npos), row.result == kPingRateZero);
    }
}

TEST(TransportBandwidthControl, AnExcessiveRateIsCappedWithItsWarning)
{
    BandwidthControl bandwidth;
    LogCapture capture;
    bandwidth.Init(0, 0x20000000u, true, 2.0f);
    EXPECT_TRUE(capture.Contains("initial bandwidth is to high {536870912} and will be set to 0xFFFFFFF bytes per sec"));
    EXPECT_EQ(bandwidth.GetMaxRate(), 0xFFFFFFFu);
    EXPECT_EQ(bandwidth.GetAllowedRate(), 0xFFFFFFFu);
    // Twice the capped rate is 0x1FFFFFFE; a float cannot hold 0xFFFFFFF and rounds it up to
    // 0x10000000, hence the round figure.
    EXPECT_EQ(bandwidth.GetBurstCap(), 0x20000000u);

    BandwidthControl quiet;
    quiet.Init(0, 1000, true, 0.5f);
    EXPECT_EQ(quiet.GetBurstCap(), 1000u) << "a peak factor below 1 counts as 1";
    quiet.Consume(0, 900);
    quiet.Init(0, 5000, false, 2.0f);
    EXPECT_EQ(quiet.GetBudget(), 100) << "without log the budget is kept up to the new rate";
    // Reset clears the allowed rate but keeps the maximum. No wait can be worked out from a rate
    // of 0, so the largest 32-bit value is returned.
    quiet.Reset();
    EXPECT_EQ(quiet.GetMaxRate(), 5000u);
    EXPECT_EQ(quiet.GetAllowedRate(), 0u);
    EXPECT_EQ(quiet.Consume(10, 1), 0xFFFFFFFFu) << "a zero rate never refills";

    BandwidthControl huge;
    // One below the rate cap, so only the burst overflows: 268435454 × 64 is about four times what
    // 32 bits hold.
    huge.Init(0, 0xFFFFFFFu - 1, true, 64.0f);
    EXPECT_EQ(huge.GetBurstCap(), 0xFFFFFFFFu) << "a burst beyond 32 bits is clamped";
}
