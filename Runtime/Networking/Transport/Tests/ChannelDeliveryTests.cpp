/*
 * Feeds hand-built messages straight into channels, without sockets or a host, and checks which
 * are delivered, held back, released or refused as malformed. The fixture is itself the delivery
 * sink: DeliverToChannel takes over a message built by Message or Fragment, and the channel hands
 * it to the sink now, later or not at all. Delivered messages stay with the fixture until
 * TakeDelivered copies and releases them. The destructor releases what is still held and checks
 * that both pools are back at zero, so every test here is also a leak test.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Networking/Transport/Channels/Channel.h"
#include "Runtime/Networking/Transport/Channels/FragmentStore.h"
#include "Runtime/Networking/Transport/Config/QosTable.h"
#include "Runtime/Networking/Transport/Packets/LibraryVersion.h"
#include "Runtime/Networking/Transport/Packets/NetMessage.h"
#include "Runtime/Networking/Transport/Packets/PacketBuffer.h"

namespace
{
using Bytes = std::vector<uint8_t>;

// Pools sized small so that a leak shows as a count left over, and a sink that keeps what is
// delivered until the test takes it.
class TransportChannels : public testing::Test, public ChannelDeliverySink
{
protected:
    // The pools have to cover the largest case here: 128 fragments that may all be held at once,
    // each with 3 header bytes and 500 bytes of payload in a buffer of its own.
    TransportChannels() : m_Buffers(600, 300), m_Messages(300) {}
    // Messages can be left in two places, the delivered list and the channels, and both are
    // emptied before the counts are read. Only messages are released here, so the buffer count
    // also checks that a message gives up its buffer when it goes back.
    ~TransportChannels() override
    {
        for (NetMessage* message : delivered)
            m_Messages.Release(message);
        for (Channel& channel : m_Channels)
            ReleaseChannel(channel, *this);
        EXPECT_EQ(m_Messages.GetInUse(), 0u) << "every message record went back";
        EXPECT_EQ(m_Buffers.GetInUse(), 0u) << "every packet buffer went back";
    }

    // The channel id is the position in m_Channels: the first channel made is 0, the next 1. Tests
    // keep the returned reference while they add more channels, which works because a deque does
    // not move its elements when it grows at the end.
    Channel& MakeChannel(uint8_t qosType, uint32_t acksType = 1)
    {
        m_Channels.emplace_back();
        EXPECT_TRUE(SetUpChannel(m_Channels.back(), uint8_t(m_Channels.size() - 1), qosType, acksType));
        return m_Channels.back();
    }

    // A received message whose data is `header` then `payload`, in its own packet buffer.
    NetMessage* Message(const Bytes& header, const Bytes& payload, bool combined = false)
    {
        // The message points into its buffer and its length covers header and payload together:
        // {2} with Payload(2) is four bytes. The channel has to strip the header itself for
        // TakeDelivered to see the payload alone.
        PacketBuffer* buffer = m_Buffers.Take();
        NetMessage* message = m_Messages.Take();
        EXPECT_NE(buffer, nullptr);
        EXPECT_NE(message, nullptr);
        memcpy(buffer->Data(), header.data(), header.size());
        memcpy(buffer->Data() + header.size(), payload.data(), payload.size());
        buffer->m_Length = uint32_t(header.size() + payload.size());
        message->m_Buffer = buffer;
        message->m_Data = buffer->Data();
        message->m_Length = buffer->m_Length;
        message->m_Combined = combined ? 1 : 0;
        return message;
    }

    // The header is id, index, count, one byte each: {2, 1, 2} is the second and last fragment of
    // message 2.
    ChannelDeliverResult Fragment(Channel& channel, uint8_t id, uint8_t index, uint8_t count, const Bytes& payload,
        uint32_t revision = kProtocolRevision2)
    {
        return DeliverToChannel(channel, Message({id, index, count}, payload), revision, *this);
    }

    // Copies each payload before it releases the message, since the bytes belong to a pool.
    // Clearing the list keeps the destructor from releasing the same messages again.
    std::vector<Bytes> TakeDelivered()
    {
        std::vector<Bytes> payloads;
        for (NetMessage* message : delivered)
        {
            payloads.emplace_back(message->m_Data, message->m_Data + message->m_Length);
            m_Messages.Release(message);
        }
        delivered.clear();
        return payloads;
    }

    // The sink owns a message from here on, and it stays in use until TakeDelivered or the
    // destructor releases it.
    void Deliver(NetMessage* message) override { delivered.push_back(message); }
    // For a state update the sink gets a token in place of the message. The token names only the
    // channel, and the state is fetched later with TakeNewestReceivedState.
    void DeliverStateToken(Channel& channel) override { tokens.push_back(channel.m_ChannelId); }
    void Release(NetMessage* message) override { m_Messages.Release(message); }

    std::vector<NetMessage*> delivered;
    // Gathers payloads over many TakeDelivered calls. The test that uses it must clear it after
    // each row, or the next row would see them too.
    std::vector<Bytes> received;
    std::vector<uint8_t> tokens;
    PacketBufferPool m_Buffers;
    NetMessagePool m_Messages;
    std::deque<Channel> m_Channels;

    TransportChannels(const TransportChannels&) = delete;
};

// All bytes are equal, so a joined message shows the order of its parts: Payload(2) followed by
// Payload(3) reads 2, 2, 2, 3, 3, 3.
Bytes Payload(uint8_t value, size_t size = 3)
{
    return Bytes(size, value);
}
}

TEST_F(TransportChannels, PlainChannelsDeliverAndUnknownTypesActAsUnreliable)
{
    Channel& reliable = MakeChannel(kQosTypeReliable);
    LogCapture capture;
    // MakeChannel expects the set-up to succeed, so an unknown type has to be a logged fallback
    // and not a failure. The message sent to this channel later has no header and must arrive
    // unchanged.
    Channel& unknown = MakeChannel(11);
    EXPECT_TRUE(capture.Contains("Error: wrong qos type: {11} Unreliable will use instead"));
    EXPECT_EQ(DeliverToChannel(reliable, Message({}, Payload(1)), kProtocolRevision2, *this), kChannelKept);
    EXPECT_EQ(DeliverToChannel(unknown, Message({}, Payload(2)), kProtocolRevision2, *this), kChannelKept);
    EXPECT_EQ(TakeDelivered(), (std::vector<Bytes>{Payload(1), Payload(2)}));
}

TEST_F(TransportChannels, UnreliableSequencedKeepsOnlyNewerMessages)
{
    Channel& channel = MakeChannel(kQosTypeUnreliableSequenced, 0);
    struct Row
    {
        uint8_t sequence;
        ChannelDeliverResult result;
    };
    // Sequence numbers are compared modulo 256, and a message is newer when it is 1 to 127 ahead
    // of the last one kept. After 3, the value 131 is 128 ahead and counts as old, while 130 is
    // 127 ahead and is kept. A released message must not move the last number: had 131 done so,
    // 130 would be old.
    const Row rows[] = {{1, kChannelKept}, {3, kChannelKept}, {2, kChannelReleased}, {3, kChannelReleased}, {uint8_t(3 + 128), kChannelReleased},
        {uint8_t(3 + 127), kChannelKept}};
    for (const Row& row : rows)
        EXPECT_EQ(DeliverToChannel(channel, Message({row.sequence}, Payload(row.sequence)), kProtocolRevision2, *this), row.result)
            << int(row.sequence);
    EXPECT_EQ(TakeDelivered(), (std::vector<Bytes>{Payload(1), Payload(3), Payload(130)}));
    EXPECT_EQ(DeliverToChannel(channel, Message({}, {}), kProtocolRevision2, *this), kChannelBadMessage) << "no sequence byte";
}

TEST_F(TransportChannels, StateUpdatesKeepTheNewestUntilItIsTaken)
{
    Channel& channel = MakeChannel(kQosTypeStateUpdate, 0);
    EXPECT_EQ(DeliverToChannel(channel, Message({1}, Payload(1)), kProtocolRevision2, *this), kChannelKept);
    // Both calls report the message as kept, yet only one survives: state 2 replaces state 1,
    // which the channel must release or the pool count would not return to zero.
    EXPECT_EQ(DeliverToChannel(channel, Message({2}, Payload(2)), kProtocolRevision2, *this), kChannelKept);
    // An equal sequence number is not newer, so Payload(9) is dropped and Payload(2) stays the
    // current state.
    EXPECT_EQ(DeliverToChannel(channel, Message({2}, Payload(9)), kProtocolRevision2, *this), kChannelReleased);
    EXPECT_EQ(tokens.size(), 1u) << "the waiting token takes the newer state";
    NetMessage* newest = TakeNewestReceivedState(channel);
    ASSERT_NE(newest, nullptr);
    EXPECT_EQ(Bytes(newest->m_Data, newest->m_Data + newest->m_Length), Payload(2));
    // Taking the state hands its ownership to the caller. The channel then has nothing left and
    // returns null until another state arrives.
    m_Messages.Release(newest);
    EXPECT_EQ(TakeNewestReceivedState(channel), nullptr);
}

TEST_F(TransportChannels, ReliableSequencedHoldsMessagesAheadOfAGap)
{
    Channel& channel = MakeChannel(kQosTypeReliableSequenced);
    EXPECT_EQ(DeliverToChannel(channel, Message({2}, Payload(2)), kProtocolRevision2, *this), kChannelKept);
    EXPECT_EQ(DeliverToChannel(channel, Message({3}, Payload(3)), kProtocolRevision2, *this), kChannelKept);
    EXPECT_TRUE(delivered.empty()) << "1 is still missing";
    // A duplicate of a message that is waiting is released and does not replace it: the delivery
    // below still shows Payload(3), not Payload(7).
    EXPECT_EQ(DeliverToChannel(channel, Message({3}, Payload(7)), kProtocolRevision2, *this), kChannelReleased);
    // The missing 1 closes the gap, so this one call delivers 1, 2 and 3.
    EXPECT_EQ(DeliverToChannel(channel, Message({1}, Payload(1)), kProtocolRevision2, *this), kChannelKept);
    EXPECT_EQ(TakeDelivered(), (std::vector<Bytes>{Payload(1), Payload(2), Payload(3)}));
    // After 1 to 3 the next number due is 4. Number 38 is too far ahead to be held, but it is well
    // formed, so it is released and not reported as a bad message.
    EXPECT_EQ(DeliverToChannel(channel, Message({uint8_t(4 + 34)}, Payload(1)), kProtocolRevision2, *this), kChannelReleased)
        << "beyond the buffer";
}

TEST_F(TransportChannels, AMessageOf128FragmentsArrivesWholeInFragmentOrder)
{
    Channel& channel = MakeChannel(kQosTypeReliableFragmented, 4);
    Bytes expected;
    for (int i = 0; i < 128; ++i)
    {
        // Each fragment is filled with its own index, so a misplaced one shows at its offset:
        // bytes 1000 to 1499 of the whole must all be 2.
        const Bytes part = Payload(uint8_t(i), 500);
        expected.insert(expected.end(), part.begin(), part.end());
    }
    // Arrival order differs from fragment order.
    for (int i = 127; i >= 0; --i)
        ASSERT_EQ(Fragment(channel, 1, uint8_t(i), 128, Payload(uint8_t(i), 500)), kChannelKept) << i;
    // Fragment 0 arrives last and completes the set. Nothing may be delivered in parts, so the
    // list holds one message of 64000 bytes.
    const std::vector<Bytes> messages = TakeDelivered();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].size(), 128u * 500u);
    EXPECT_EQ(messages[0], expected);
}

TEST_F(TransportChannels, FragmentHeadersOutOfRangeAreBadMessages)
{
    struct Row
    {
        const char* name;
        uint8_t index;
        uint8_t count;
        bool heldFirst; // fragment 0 of 2 arrives before it
    };
    // A count must be 1 to 128 and the index must be below it. In the last two rows index and
    // count are valid by themselves and clash only with the fragment 0 of 2 that is already held
    // for the same id.
    const Row rows[] = {
        {"a count of 0", 0, 0, false},
        {"a count above 128", 0, 129, false},
        {"an index equal to the count", 2, 2, false},
        {"an index above the count", 200, 2, false},
        {"a duplicate index", 0, 2, true},
        {"a count that differs from the slot's", 1, 3, true},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        // A channel of its own for each row, so that id 1 starts with an empty slot and no row
        // depends on the one before.
        Channel& channel = MakeChannel(kQosTypeReliableFragmented);
        if (row.heldFirst)
        {
            ASSERT_EQ(Fragment(channel, 1, 0, 2, Payload(1)), kChannelKept);
        }
        EXPECT_EQ(Fragment(channel, 1, row.index, row.count, Payload(2)), kChannelBadMessage);
        EXPECT_TRUE(delivered.empty());
    }
    Channel& cut = MakeChannel(kQosTypeUnreliableFragmented);
    EXPECT_EQ(DeliverToChannel(cut, Message({1, 0}, {}), kProtocolRevision2, *this), kChannelBadMessage) << "a cut-off header";
}

TEST_F(TransportChannels, OnAnUnreliableFragmentedChannelALostFragmentLosesOnlyItsMessage)
{
    Channel& channel = MakeChannel(kQosTypeUnreliableFragmented, 1); // window of 34 ids
    EXPECT_EQ(Fragment(channel, 1, 0, 2, Payload(1)), kChannelKept); // fragment 1 of id 1 is lost
    EXPECT_EQ(Fragment(channel, 2, 0, 2, Payload(2)), kChannelKept);
    EXPECT_EQ(Fragment(channel, 2, 1, 2, Payload(3)), kChannelKept);
    EXPECT_EQ(TakeDelivered(), (std::vector<Bytes>{Bytes{2, 2, 2, 3, 3, 3}}));
    // Message 2 went out although message 1 is incomplete: an unordered channel does not wait, and
    // it keeps the one fragment of message 1 in case the other still comes.
    EXPECT_EQ(channel.m_Fragments->GetHeldCount(1), 1u);

    // An id past the window drops every incomplete older message.
    EXPECT_EQ(Fragment(channel, 40, 0, 1, Payload(4)), kChannelKept);
    // The window covered ids 1 to 34, so 40 does not fit and becomes the new base.
    EXPECT_EQ(channel.m_Fragments->GetBaseId(), 40);
    EXPECT_EQ(TakeDelivered(), (std::vector<Bytes>{Payload(4)}));
    // This fragment would have completed message 1, but its partner was dropped when the window
    // moved. Being late is no error: it is released quietly.
    EXPECT_EQ(Fragment(channel, 1, 1, 2, Payload(5)), kChannelReleased) << "behind the base now";
    EXPECT_TRUE(delivered.empty());
}

TEST_F(TransportChannels, OrderedFragmentedChannelsDeliverInIdOrder)
{
    Channel& channel = MakeChannel(kQosTypeReliableFragmentedSequenced, 1);
    EXPECT_EQ(Fragment(channel, 2, 0, 1, Payload(2)), kChannelKept);
    EXPECT_TRUE(delivered.empty()) << "1 comes first";
    EXPECT_EQ(Fragment(channel, 1, 1, 2, Payload(1)), kChannelKept);
    EXPECT_EQ(Fragment(channel, 1, 0, 2, Payload(0)), kChannelKept);
    // Message 1 became complete with its fragments in reverse order, and that also set free
    // message 2, which was waiting behind it.
    EXPECT_EQ(TakeDelivered(), (std::vector<Bytes>{Bytes{0, 0, 0, 1, 1, 1}, Payload(2)}));

    // The current revision's combined item carries only the id: fragment 0 of 1.
    Channel& combined = MakeChannel(kQosTypeUnreliableFragmentedSequenced, 0);
    // The header here is one byte, not three. Read as a full fragment header, the bytes 1, 6, 6
    // would mean index 6 of count 6 and be refused, so this passes only if the channel honours the
    // combined mark.
    EXPECT_EQ(DeliverToChannel(combined, Message({1}, Payload(6), true), kProtocolRevision2, *this), kChannelKept);
    EXPECT_EQ(TakeDelivered(), (std::vector<Bytes>{Payload(6)}));
}

// A sender's ids run 1 to 255 and start again at 1, whatever the revision: an unreliable fragmented
// channel keeps receiving past the wrap, and one lost fragment costs only its own message, also
// where a sequenced channel holds complete messages behind it when the window moves on.
TEST_F(TransportChannels, UnreliableFragmentedChannelsReceivePastTheIdWrapOnEveryRevision)
{
    struct Row
    {
        const char* name;
        uint8_t qosType;
        uint32_t revision;
        bool loseFragment; // the second fragment of id 250's message never arrives
    };
    const Row rows[] = {
        {"plain, older revision", kQosTypeUnreliableFragmented, kProtocolRevision0, false},
        {"plain, older revision, a fragment lost", kQosTypeUnreliableFragmented, kProtocolRevision0, true},
        {"plain, current revision, a fragment lost", kQosTypeUnreliableFragmented, kProtocolRevision2, true},
        {"sequenced, older revision", kQosTypeUnreliableFragmentedSequenced, kProtocolRevision0, false},
        {"sequenced, older revision, a fragment lost", kQosTypeUnreliableFragmentedSequenced, kProtocolRevision0, true},
        {"sequenced, current revision, a fragment lost", kQosTypeUnreliableFragmentedSequenced, kProtocolRevision2, true},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        Channel& channel = MakeChannel(row.qosType, 1); // window of 34 ids
        std::vector<Bytes> expected;
        // 300 messages: ids 1 to 255, then 1 to 45 again. Each is taken at once, as a host does.
        for (uint32_t n = 0; n < 300; ++n)
        {
            // Runs from 1 to 255 and never gives 0: n = 254 gives 255 and n = 255 gives 1. The
            // value below is n modulo 256, so it repeats out of step with the id, and n = 0 and n
            // = 256 send equal payloads under ids 1 and 2.
            const uint8_t id = uint8_t(n % 255 + 1);
            const uint8_t value = uint8_t(n);
            // Id 250 comes up once, at n = 249, so a row with a loss expects 299 messages instead
            // of 300.
            if (id == 250 && row.loseFragment)
            {
                ASSERT_EQ(Fragment(channel, id, 0, 2, Payload(value), row.revision), kChannelKept);
                continue;
            }
            expected.push_back(Payload(value));
            // Rules out only a refusal as malformed, which would mean the id or header was
            // misread. Whether each message came through is judged after the loop.
            ASSERT_NE(Fragment(channel, id, 0, 1, Payload(value), row.revision), kChannelBadMessage) << n;
            for (Bytes& message : TakeDelivered())
                received.push_back(std::move(message));
        }
        EXPECT_EQ(received.size(), expected.size());
        // A sequenced channel has to match in order. A plain one promises no order, so both lists
        // are sorted first, and messages with equal payloads are still counted one by one.
        if (row.qosType == kQosTypeUnreliableFragmentedSequenced)
        {
            EXPECT_EQ(received, expected) << "every complete message, in id order";
        }
        else
        {
            std::vector<Bytes> sortedReceived = received;
            std::sort(sortedReceived.begin(), sortedReceived.end());
            std::sort(expected.begin(), expected.end());
            EXPECT_EQ(sortedReceived, expected) << "every complete message";
        }
        received.clear();
    }
}

// Senders number fragmented messages 1 to 255, never 0: the window steps from 255 straight to 1.
TEST_F(TransportChannels, FragmentIdsWrapFrom255To1)
{
    Channel& channel = MakeChannel(kQosTypeUnreliableFragmented, 1); // window of 34 ids
    // Half the cycle ahead at most: the window gets to 250 in two moves.
    EXPECT_EQ(Fragment(channel, 120, 0, 1, Payload(9)), kChannelKept);
    // From 120 to 240 is 120 ids, less than half of the 255-id cycle, so it counts as ahead. A
    // single jump from the start to 250 would look like an old id.
    EXPECT_EQ(Fragment(channel, 240, 0, 1, Payload(9)), kChannelKept);
    EXPECT_EQ(channel.m_Fragments->GetBaseId(), 240);
    TakeDelivered();
    EXPECT_EQ(Fragment(channel, 250, 0, 1, Payload(1)), kChannelKept);
    // From 240 to 255 is 15 steps and on to 1 is one more. Counting an id 0 in between would give
    // 17 and put every id after the wrap one place off.
    EXPECT_EQ(Fragment(channel, 1, 0, 2, Payload(2)), kChannelKept) << "16 ids ahead of 240, inside the window";
    EXPECT_EQ(channel.m_Fragments->GetHeldCount(1), 1u);
    EXPECT_EQ(Fragment(channel, 0, 0, 1, Payload(3)), kChannelReleased) << "no sender uses id 0";
    EXPECT_EQ(Fragment(channel, 1, 1, 2, Payload(4)), kChannelKept);
    EXPECT_EQ(TakeDelivered(), (std::vector<Bytes>{Payload(1), Bytes{2, 2, 2, 4, 4, 4}}));

    // A message far past the window moves it across the wrap, and what it passed is behind.
    EXPECT_EQ(Fragment(channel, 60, 0, 1, Payload(5)), kChannelKept);
    // From 240 to 60 is 15 + 60 = 75 ids, far beyond the window of 34, so the base jumps to 60
    // itself.
    EXPECT_EQ(channel.m_Fragments->GetBaseId(), 60);
    // Id 250 is now 65 ids behind the base, although its number is larger: ahead and behind are
    // judged around the cycle, not by plain comparison.
    EXPECT_EQ(Fragment(channel, 250, 0, 1, Payload(6)), kChannelReleased) << "behind the base now";
    EXPECT_EQ(TakeDelivered(), (std::vector<Bytes>{Payload(5)}));

    // An ordered reliable channel delivers 255 and then 1, in that order.
    Channel& ordered = MakeChannel(kQosTypeReliableFragmentedSequenced, 1);
    // Delivers 1 to 254, which leaves 255 as the next id due. The id 1 sent after that belongs to
    // the next round and has to wait.
    for (uint32_t id = 1; id < 255; ++id)
        EXPECT_EQ(Fragment(ordered, uint8_t(id), 0, 1, Payload(0)), kChannelKept);
    TakeDelivered();
    EXPECT_EQ(Fragment(ordered, 1, 0, 1, Payload(8)), kChannelKept);
    EXPECT_TRUE(delivered.empty()) << "255 comes first";
    EXPECT_EQ(Fragment(ordered, 255, 0, 1, Payload(7)), kChannelKept);
    EXPECT_EQ(TakeDelivered(), (std::vector<Bytes>{Payload(7), Payload(8)}));
}
