/*
 * Checks the sliding windows that decide which reliable packets are accepted, acknowledged,
 * released or resent. Receiving rings turn accepted sequence numbers into an ack block, and that
 * block, or a hand-written one, is fed to the sending side, which reports through a sink which
 * items were acknowledged and which were let go. Items are plain numbers disguised as pointers, so
 * a list in the sink reads directly as a list of sequence numbers. Many expectations depend on the
 * calls before them, because one ring or store carries its state through a whole test.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "Runtime/Core/Logging/Tests/ConsoleCapture.h"
#include "Runtime/Networking/Transport/Config/ConnectionConfig.h"
#include "Runtime/Networking/Transport/Reliability/AckWindow.h"
#include "Runtime/Networking/Transport/Reliability/ReceivedReliableRing.h"
#include "Runtime/Networking/Transport/Reliability/ReliableReceiveRevision0.h"
#include "Runtime/Networking/Transport/Reliability/ResendTimeout.h"
#include "Runtime/Networking/Transport/Reliability/SentItemSink.h"
#include "Runtime/Networking/Transport/Reliability/SentMessageStore.h"
#include "Runtime/Networking/Transport/Reliability/SentReliableRing.h"

namespace
{
// Items are the sequence numbers themselves, cast to pointers.
void* ReliableTestItem(uintptr_t sequence)
{
    // The result is a label to compare and must not be dereferenced. The tests number from 1, so
    // no item equals the nullptr that GetItem gives for an emptied entry.
    return reinterpret_cast<void*>(sequence);
}

// Keeps the two notifications in separate lists, in call order, because an item can be
// acknowledged well before it is released. Entries pile up over several calls, so a test that
// wants just the newest ones clears the list or uses a fresh sink.
class RecordingSink : public SentItemSink
{
public:
    void OnItemAcknowledged(void* item) override { acknowledged.push_back(reinterpret_cast<uintptr_t>(item)); }
    void OnItemReleased(void* item) override { released.push_back(reinterpret_cast<uintptr_t>(item)); }

    std::vector<uintptr_t> acknowledged;
    std::vector<uintptr_t> released;
};

// A substring match, so other console text around the expected line does not matter.
bool ConsoleHas(const ConsoleCapture& console, const std::string& text)
{
    return console.Text().find(text) != std::string::npos;
}
}

TEST(TransportReceivedReliableRing, AcceptsEachNumberOnceAndNeverSlidesPastAGap)
{
    // The base is the newest number of the window, so a new ring of 32 covers 1 to 32. The base
    // moves in steps of 8, and a step is allowed only if the eight numbers it drops have all
    // arrived.
    ReceivedReliableRing ring;
    ASSERT_TRUE(ring.Init(32));
    EXPECT_EQ(ring.GetBase(), 32);
    for (uint16_t s = 1; s <= 32; ++s)
        EXPECT_TRUE(ring.Accept(s)) << s;
    EXPECT_FALSE(ring.Accept(7)) << "duplicate";
    EXPECT_FALSE(ring.Accept(0)) << "32 behind the base: older than the window";
    EXPECT_FALSE(ring.Accept(32 + 33)) << "33 ahead is refused";
    // Going from base 32 to 64 drops 1 to 32, all received in the loop above, so the jump of four
    // bytes loses nothing.
    EXPECT_TRUE(ring.Accept(32 + 32)) << "32 ahead: all four bytes were full";
    EXPECT_EQ(ring.GetBase(), 64);
    EXPECT_FALSE(ring.Accept(64)) << "a resend of it is a duplicate";
    EXPECT_FALSE(ring.Accept(72)) << "the window would pass 33 to 63, still missing";
    // 40 lies inside the window 33 to 64, so it is recorded without moving the base. It is the
    // lone bit expected in the first byte of the block below.
    EXPECT_TRUE(ring.Accept(40));

    // Two bytes of base, most significant first, then one bit for each of the 32 window numbers: 2
    // + 32 / 8 = 6. In the same way a window of 64 gives 2 + 8 = 10.
    uint8_t block[6];
    ASSERT_EQ(ring.WriteAckBlock(block), 6u);
    EXPECT_EQ(block[0], 0);
    EXPECT_EQ(block[1], 64);
    EXPECT_EQ(block[2], 0x01) << "byte 0 covers 33 to 40, 40 in bit 0, 33 (the oldest) in bit 7";
    EXPECT_EQ(block[3], 0);
    EXPECT_EQ(block[5], 0x01) << "64, the newest, in bit 0 of the last byte";

    ReceivedReliableRing wide;
    ASSERT_TRUE(wide.Init(64));
    EXPECT_EQ(wide.GetAckBlockSize(), 10u);
    // A width of 40 is refused although it is a multiple of 8, so callers have to check the result
    // of Init.
    EXPECT_FALSE(wide.Init(40));
}

TEST(TransportSentReliableRing, AcknowledgedItemsLeaveAndTheLimitMovesByEight)
{
    SentReliableRing ring;
    ASSERT_TRUE(ring.Init(32));
    RecordingSink sink;
    for (uintptr_t s = 1; s <= 32; ++s)
    {
        // HasRoom is asked before each Store, as a sender would. After 32 items the limit of 32 is
        // reached and both calls refuse number 33.
        ASSERT_TRUE(ring.HasRoom(false));
        ASSERT_TRUE(ring.Store(ReliableTestItem(s)));
    }
    EXPECT_FALSE(ring.HasRoom(false));
    EXPECT_FALSE(ring.Store(ReliableTestItem(33)));
    EXPECT_EQ(ring.GetItem(32), ReliableTestItem(32));

    // The peer's ring with 1 to 8 and 10 received: byte 0 is 0xFF, byte 1 holds 10 (9 is bit 7).
    ReceivedReliableRing peer;
    peer.Init(32);
    for (uint16_t s : {1, 2, 3, 4, 5, 6, 7, 8, 10})
        peer.Accept(s);
    uint8_t block[6];
    peer.WriteAckBlock(block);
    EXPECT_EQ(ring.ApplyAckBlock(block, sizeof(block), sink), kAckBlockApplied);
    // The ring reports oldest first and also reports 10, beyond the gap at 9. Each acknowledged
    // item is released at once here, unlike in the message store, where release waits for older
    // items.
    EXPECT_EQ(sink.acknowledged, (std::vector<uintptr_t>{1, 2, 3, 4, 5, 6, 7, 8, 10}));
    EXPECT_EQ(sink.released, sink.acknowledged);
    // The limit is the newest number that may be sent. With 1 to 8 done it goes from 32 to 40,
    // while the missing 9 blocks the next step of eight.
    EXPECT_EQ(ring.GetLimit(), 40) << "the first 8 are all acknowledged";
    EXPECT_TRUE(ring.HasRoom(false));
    EXPECT_EQ(ring.GetItem(10), nullptr);
    EXPECT_EQ(ring.GetItem(9), ReliableTestItem(9));

    // Clearing the list lets the repeated block show on its own that duplicates of an ack cause no
    // second notification.
    sink.acknowledged.clear();
    EXPECT_EQ(ring.ApplyAckBlock(block, sizeof(block), sink), kAckBlockApplied);
    EXPECT_TRUE(sink.acknowledged.empty()) << "applying the same block again acknowledges nothing new";
    EXPECT_EQ(ring.ApplyAckBlock(block, 5, sink), kAckBlockFailConnection) << "too short a block";

    RecordingSink rest;
    ring.ReleaseAll(rest);
    // Nine of the 32 stored items were already released by the block, so 23 remain to be handed
    // back.
    EXPECT_EQ(rest.released.size(), 32u - 9u);
}

TEST(TransportSentReliableRing, ImpossibleBlocksFailTheConnectionOrAreDropped)
{
    SentReliableRing ring;
    ASSERT_TRUE(ring.Init(32));
    RecordingSink sink;
    for (uintptr_t s = 1; s <= 4; ++s)
        ring.Store(ReliableTestItem(s));

    // The base bytes 0, 40 name number 40, but with nothing acknowledged the limit is still 32,
    // and a correct peer could not have moved past it.
    uint8_t beyondLimit[6] = {0, 40, 0, 0, 0, 0};
    EXPECT_EQ(ring.ApplyAckBlock(beyondLimit, 6, sink), kAckBlockFailConnection) << "a base newer than the limit";

    // Bits for 1 to 8 while only 1 to 4 were sent: forged, nothing applied.
    uint8_t neverSent[6] = {0, 32, 0xFF, 0, 0, 0};
    EXPECT_EQ(ring.ApplyAckBlock(neverSent, 6, sink), kAckBlockForged);
    EXPECT_TRUE(sink.acknowledged.empty());
    EXPECT_EQ(ring.GetLimit(), 32) << "the window did not slide past items still in flight";

    // 0xF0 sets bits 7 to 4 of the byte covering 1 to 8, which are 1, 2, 3 and 4, exactly the
    // items sent. It still works after the two rejected blocks, so those left the ring unchanged.
    uint8_t fourOnly[6] = {0, 32, 0xF0, 0, 0, 0};
    EXPECT_EQ(ring.ApplyAckBlock(fourOnly, 6, sink), kAckBlockApplied);
    EXPECT_EQ(sink.acknowledged, (std::vector<uintptr_t>{1, 2, 3, 4}));

    // An all-cost message leaves the last entry of the window for the packet's block.
    SentReliableRing full;
    full.Init(32);
    for (uintptr_t s = 1; s <= 31; ++s)
        full.Store(ReliableTestItem(s));
    // With 31 of 32 entries used, one is left: an ordinary item may take it, an all-cost one may
    // not.
    EXPECT_TRUE(full.HasRoom(false));
    EXPECT_FALSE(full.HasRoom(true));
    RecordingSink fullSink;
    full.ReleaseAll(fullSink);
}

TEST(TransportSentMessageStore, RecordsLeaveOnlyWhenEveryOlderOneWasAcknowledged)
{
    // Acknowledgement and release are separate steps in this store. An acknowledged record stays
    // in place until the records older than it are acknowledged too.
    SentMessageStore store;
    ASSERT_TRUE(store.Init(32));
    RecordingSink sink;
    for (uintptr_t s = 1; s <= 5; ++s)
        ASSERT_TRUE(store.Store(ReliableTestItem(s)));
    // Counts backwards from the newest record, so 0 is number 5.
    EXPECT_EQ(store.GetItemBack(0), ReliableTestItem(5));

    // The peer received 3, 4 and 5 (last 5, bits 0 to 2), not 1 or 2.
    uint8_t block[6] = {0, 5, 0, 0, 0, 0x07};
    EXPECT_EQ(store.ApplyAckBlock(block, sizeof(block), 1, 5, 2, sink), kAckBlockApplied);
    // Acknowledgements are reported newest first, following the bits from 0 upwards, while the
    // releases checked below go oldest first.
    EXPECT_EQ(sink.acknowledged, (std::vector<uintptr_t>{5, 4, 3})) << "their resends stop at once";
    EXPECT_TRUE(sink.released.empty()) << "1 and 2 are still unacknowledged";
    // Still 5 although three are acknowledged: the count includes records that wait behind 1 and
    // 2.
    EXPECT_EQ(store.GetInFlight(), 5);

    // 0x1F adds bits 3 and 4, which are 2 and 1. That removes the hold-up at the old end, and all
    // five records leave together.
    uint8_t all[6] = {0, 5, 0, 0, 0, 0x1F};
    EXPECT_EQ(store.ApplyAckBlock(all, sizeof(all), 1, 5, 2, sink), kAckBlockApplied);
    EXPECT_EQ(sink.released, (std::vector<uintptr_t>{1, 2, 3, 4, 5}));
    EXPECT_EQ(store.GetInFlight(), 0);
}

TEST(TransportSentMessageStore, ShortOrOutOfWindowBlocksAreRefused)
{
    SentMessageStore store;
    ASSERT_TRUE(store.Init(64));
    RecordingSink sink;
    store.Store(ReliableTestItem(1));
    ConsoleCapture console;
    // A full block for a window of 64 takes 2 + 8 = 10 bytes, so a length of 9 closes the
    // connection. All bits are set although only number 1 was sent.
    const uint8_t block[10] = {0, 1, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    EXPECT_EQ(store.ApplyAckBlock(block, 9, 2, 1, 6, sink), kAckBlockFailConnection);
    EXPECT_TRUE(ConsoleHas(console, "Warning: received packet too short to hold regular acks, connection {6} will be closed\n"));
    const uint8_t ahead[10] = {0, 9, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    EXPECT_EQ(store.ApplyAckBlock(ahead, 10, 2, 1, 6, sink), kAckBlockIgnored) << "acknowledges 9, never sent";
    EXPECT_TRUE(ConsoleHas(console, "Warning: Incoming message has out of window acknowledged id; connection {6} ack Id {9} out Id {1}\n"));
    EXPECT_TRUE(sink.acknowledged.empty());
    // The same block passes at its full length. The bits for numbers before 1 match no record and
    // are ignored, so just number 1 is released, where the ring above would call bits for unsent
    // items forged.
    EXPECT_EQ(store.ApplyAckBlock(block, 10, 2, 1, 6, sink), kAckBlockApplied);
    EXPECT_EQ(sink.released, (std::vector<uintptr_t>{1}));
    EXPECT_FALSE(store.Init(16));
}

TEST(TransportReliableRevision0, TheWindowAcceptsNewNumbersAndWarnsOutsideIt)
{
    // Each row offers one number to a fresh window whose last received number is 1000, so the rows
    // do not influence one another.
    struct Row
    {
        int32_t offset; // from the last received sequence
        bool accepted;
        const char* warning;
    };
    const Row rows[] = {
        {31, true, nullptr},
        {32, false, "Warning: receive reliable message younger than window size last was {1000} incoming is {1032}\n"},
        {-32, false, "Warning: receive reliable message older then window size\n"},
        {-31, false, nullptr}, // inside the window and already received (a new window is all ones)
        {0, false, nullptr},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.offset);
        AckWindow window(1);
        uint16_t last = 1000;
        uint8_t countdown = 0;
        ConsoleCapture console;
        EXPECT_EQ(AcceptReliableRevision0(window, last, uint16_t(1000 + row.offset), countdown), row.accepted);
        if (row.warning != nullptr)
            EXPECT_TRUE(ConsoleHas(console, row.warning)) << console.Text();
        else
            EXPECT_TRUE(console.Text().empty()) << console.Text();
        // A number inside the window sets the countdown to 3 even when it is a duplicate. One
        // outside leaves the countdown at 0.
        EXPECT_EQ(countdown, row.warning == nullptr ? 3 : 0);
        // The last received number follows accepted packets only. A refused 1032 must leave it at
        // 1000, or the window would move without the packet.
        EXPECT_EQ(last, row.accepted ? uint16_t(1000 + row.offset) : 1000);
    }

    // A second window, kept across the calls below, shows how a gap limits later movement.
    AckWindow window(1);
    uint16_t last = 0;
    uint8_t countdown = 0;
    ASSERT_TRUE(AcceptReliableRevision0(window, last, 2, countdown)); // 1 missing
    EXPECT_TRUE(AcceptReliableRevision0(window, last, 1, countdown)) << "the gap filled late";
    EXPECT_FALSE(AcceptReliableRevision0(window, last, 1, countdown));
    ASSERT_TRUE(AcceptReliableRevision0(window, last, 4, countdown)); // 3 missing
    ConsoleCapture console;
    // Moving to 35 would make the window 4 to 35 and push out 3, which never came. The same step
    // of 31 succeeds in the table above, where a new window has no gaps.
    EXPECT_FALSE(AcceptReliableRevision0(window, last, uint16_t(4 + 31), countdown)) << "3 would leave unreceived";
    EXPECT_TRUE(ConsoleHas(console, "Warning: not all old messages was acknowledged\n"));
}

TEST(TransportResendTimeout, FollowsTheRoundTripUpToResendTimeout)
{
    ConnectionConfig config;
    // The round trip of 500 has no influence on an all-cost item.
    EXPECT_EQ(ComputeResendTimeout(true, config, 500, 1), 20u) << "all-cost items use AllCostTimeout";
    // 114 + 49.5 + 2 = 165.5, cut to 165. The last argument counts double: 1 adds 2 here, and 10
    // adds 20 in the next case, giving 69.
    EXPECT_EQ(ComputeResendTimeout(false, config, 100, 1), uint32_t(100 * 1.14 + 33 * 1.5 + 2));
    EXPECT_EQ(ComputeResendTimeout(false, config, 0, 10), uint32_t(33 * 1.5 + 20));
    // The formula would give more than 5700 for this round trip, so the result is held at 1200.
    EXPECT_EQ(ComputeResendTimeout(false, config, 5000, 1), 1200u);
}
