/*
 * Checks what a sending and a receiving host deliver over real loopback sockets, for each kind of
 * channel, when datagrams are lost, pools run dry, packets are forged or calls come in the wrong
 * order. Most tests queue numbered payloads on A, step the pair under a hand-driven clock and
 * compare the numbers B hands out, so a loss, a repeat or a wrong order shows as a differing list.
 * Scope guards starve a pool and restore it even when an assertion leaves the test early. Counters
 * are checked beside the payloads to prove that the intended shortage or loss really happened.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <numeric>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <vector>

#include "Runtime/Core/Logging/Tests/ConsoleCapture.h"
#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Networking/Sockets/Socket.h"
#include "Runtime/Networking/Sockets/SocketAddress.h"
#include "Runtime/Networking/Sockets/UdpSocket.h"
#include "Runtime/Networking/Transport/Config/QosTable.h"
#include "Runtime/Networking/Transport/Host/Connection.h"
#include "Runtime/Networking/Transport/Host/NetworkHost.h"
#include "Runtime/Networking/Transport/Host/TransportErrors.h"
#include "Runtime/Networking/Transport/Packets/PacketBuffer.h"
#include "Runtime/Networking/Transport/Packets/SystemPackets.h"
#include "Runtime/Networking/Transport/Packets/UserPacketFormat.h"
#include "Runtime/Networking/Transport/Tests/HandshakeHosts.h"
#include "Runtime/Networking/Transport/Tests/LossyUdpRelay.h"
#include "Runtime/Networking/Transport/Tests/TransportHostPair.h"

namespace
{
using Bytes = TransportTestBytes;

// Refuses assembled buffers while it lives, so a failed check leaves later tests their memory.
struct AssembledBuffersRefused
{
    // The switch is static and so shared by all hosts in the process. Guards do not nest: when an
    // inner one goes, it lifts the outer one's refusal too.
    AssembledBuffersRefused() { PacketBuffer::SetAssembledMayAllocate(false); }
    ~AssembledBuffersRefused() { PacketBuffer::SetAssembledMayAllocate(true); }
    AssembledBuffersRefused(const AssembledBuffersRefused&) = delete;
    AssembledBuffersRefused& operator=(const AssembledBuffersRefused&) = delete;
};

// Takes every record `pool` has made (making `atLeast` first) and lets it make no more while it
// lives; when it goes, or at GiveBack, the records go back and the pool may grow again, so a
// failed check leaves the rest of the test a working pool. `beyondLimit` takes past the pool's
// count limit too, as the receive path may.
class RecordsHeld
{
public:
    // Works in two phases: it first takes atLeast records while the pool may still make them, then
    // stops growth and takes whatever lies idle. A test that wants n records left must pass an
    // atLeast of n or more, since a pool that has made none yet has none to hand back.
    RecordsHeld(NetMessagePool& pool, bool beyondLimit, size_t atLeast = 0)
        : m_Pool(pool)
    {
        const auto take = [&] { return beyondLimit ? pool.TakeBeyondLimit() : pool.Take(); };
        // A null record ends the loop early, so Count can be lower than atLeast; the tests check
        // it before they call Return.
        while (m_Taken.size() < atLeast)
            if (NetMessage* record = take())
                m_Taken.push_back(record);
            else
                break;
        // Growth stops before the second loop, which would otherwise keep taking freshly made
        // records instead of only the idle ones.
        pool.SetMayGrow(false);
        while (NetMessage* record = take())
            m_Taken.push_back(record);
    }
    // Runs GiveBack again after an explicit call; by then the list is empty and only the growth
    // switch is set once more.
    ~RecordsHeld() { GiveBack(); }
    RecordsHeld(const RecordsHeld&) = delete;
    RecordsHeld& operator=(const RecordsHeld&) = delete;

    // Records handed back through Return no longer count.
    size_t Count() const { return m_Taken.size(); }
    /// Leaves the pool `count` of its records; it still makes none.
    void Return(size_t count)
    {
        // Asking for more than is held returns what there is, so the loop never reads the back of
        // an empty list.
        for (; count != 0 && !m_Taken.empty(); --count)
        {
            NetMessagePool::ReleaseToOwner(m_Taken.back());
            m_Taken.pop_back();
        }
    }
    void GiveBack()
    {
        Return(m_Taken.size());
        m_Pool.SetMayGrow(true);
    }

private:
    // The pool must outlive this object, whose destructor uses it. The tests declare the holder
    // after the hosts, so it is destroyed before them.
    NetMessagePool& m_Pool;
    std::vector<NetMessage*> m_Taken;
};

// 0, 1, ... count - 1: the numbers of every message once, in order.
std::vector<uint32_t> NumbersBelow(uint32_t count)
{
    // Comparing against this list checks three things at once: nothing missing, nothing twice and,
    // unless the caller sorted first, nothing out of order.
    std::vector<uint32_t> numbers(count);
    std::iota(numbers.begin(), numbers.end(), 0u);
    return numbers;
}

// Sends numbered payloads of `size` bytes from A while A takes them, up to `total` in all.
void SendWhileAccepted(TransportHostPair& hosts, uint32_t& queued, uint32_t total, size_t size)
{
    // queued is both input and output. A refused message does not advance it, so the next call
    // offers the same number again and no number is skipped. Any result other than kTransportOk
    // ends the round.
    while (queued < total)
    {
        const Bytes payload = NumberedPayload(queued, size);
        if (hosts.a.Send(hosts.idA, 0, payload.data(), uint32_t(payload.size())) != kTransportOk)
            break;
        ++queued;
    }
}

// What B received since the last call, each a numbered payload of `size` bytes, appended to
// `numbers` by its number.
void TakeNumberedByB(TransportHostPair& hosts, size_t size, std::vector<uint32_t>& numbers)
{
    // The expected payload is rebuilt from the number the message carries, so a damaged byte or a
    // wrong length fails here. The size must be the one the sender used.
    for (const Bytes& message : hosts.TakeReceivedByB())
    {
        EXPECT_EQ(message, NumberedPayload(PayloadNumber(message), size));
        numbers.push_back(PayloadNumber(message));
    }
}

// Steps the pair until `numbers` holds `count` messages or `steps` steps have passed, with both
// hosts connected after every step.
void StepUntilArrived(TransportHostPair& hosts, size_t size, size_t count, uint32_t steps, std::vector<uint32_t>& numbers)
{
    // Running out of steps is not a failure here; the caller's comparison of the numbers reports
    // it. A failed assertion returns from this helper only, which is why callers wrap it in
    // ASSERT_NO_FATAL_FAILURE.
    for (uint32_t step = 0; step < steps && numbers.size() < count; ++step)
    {
        hosts.Step();
        TakeNumberedByB(hosts, size, numbers);
        ASSERT_TRUE(hosts.A().IsConnected());
        ASSERT_TRUE(hosts.B().IsConnected());
    }
}
}

namespace
{
// 10,000 reliable sequenced messages through 5 % loss, 5 % reordering and 1 % duplication.
void TransportReliableThroughLoss(uint32_t revision, uint32_t kMessages)
{
    LossyUdpRelaySchedule schedule;
    schedule.seed = 208;
    schedule.dropPercent = 5;
    schedule.reorderPercent = 5;
    schedule.duplicatePercent = 1;
    ConnectionConfig config = OneChannel(kQosTypeReliableSequenced);
    config.m_InitialBandwidth = 100000000;
    TransportHostPair hosts(config, &schedule, revision);
    // Both digests are fed in order, one as messages are accepted and one as they arrive, so they
    // match only if the bytes came through unchanged and in sequence.
    PayloadDigest sent;
    PayloadDigest received;
    uint32_t queued = 0;
    uint32_t next = 0;
    bool inOrder = true;
    // The step limit turns a stalled channel into a failed count below instead of an endless loop.
    for (uint32_t step = 0; step < 200000 && next < kMessages; ++step)
    {
        while (queued < kMessages)
        {
            // Sizes run from 40 to 99 bytes and repeat: message 0 has 40, message 59 has 99,
            // message 60 has 40 again. Messages therefore do not line up the same way in each
            // packet.
            const Bytes payload = NumberedPayload(queued, 40 + queued % 60);
            if (hosts.a.Send(hosts.idA, 0, payload.data(), uint32_t(payload.size())) != kTransportOk)
                break;
            // Added only after the host accepted it; a refused payload is built again on the next
            // step and must not enter the digest twice.
            sent.Add(payload.data(), payload.size());
            ++queued;
        }
        hosts.Step();
        for (const Bytes& message : hosts.TakeReceivedByB())
        {
            inOrder = inOrder && PayloadNumber(message) == next;
            received.Add(message.data(), message.size());
            ++next;
        }
        ASSERT_TRUE(hosts.A().IsConnected());
        ASSERT_TRUE(hosts.B().IsConnected());
    }
    ASSERT_EQ(next, kMessages) << "every message arrived, once";
    EXPECT_TRUE(inOrder);
    EXPECT_EQ(received.Finish(), sent.Finish());

    // Let the last acknowledgements and duplicates settle, then compare with the relay's log.
    for (int i = 0; i < 300; ++i)
        hosts.Step();
    // Stopping joins the relay's thread, which flushes what it held, so its counts are final. The
    // five steps after it let B read those last datagrams before the two sides are compared.
    hosts.relay->Stop();
    for (int i = 0; i < 5; ++i)
        hosts.Step();
    const LossyUdpRelayCounts toB = hosts.relay->GetCounts(true);
    const ConnectionCounters& sender = hosts.A().GetCounters();
    const ConnectionCounters& receiver = hosts.B().GetCounters();
    EXPECT_GT(toB.dropped, 0u);
    EXPECT_GT(toB.reordered, 0u);
    EXPECT_GT(toB.duplicated, 0u);
    EXPECT_EQ(toB.received, sender.packetsSent) << "every packet A sent reached the relay";
    // For example, if the relay takes 100 packets, drops 5 and copies 1, it forwards 96, and B
    // must count 95 received and 1 duplicate.
    EXPECT_EQ(receiver.packetsReceived + receiver.duplicatePackets, toB.forwarded) << "every forwarded packet was counted by B";
    EXPECT_EQ(receiver.duplicatePackets, toB.duplicated) << "only the relay's copies are duplicates";
    // An upper bound only: a dropped id that has not yet left B's window is not counted as lost.
    EXPECT_LE(receiver.lostPackets, toB.dropped) << "ids that left B's window unreceived were dropped by the relay";
    EXPECT_GE(sender.resends, 1u);
    EXPECT_EQ(hosts.a.GetRecordsInUse(), 0u) << "every sent item was acknowledged and released";
}
}

TEST(TransportHostDelivery, ReliableMessagesSurviveLossReorderingAndDuplicationInOrder)
{
    // Revision 2 here and revision 0 in the next test go through the same body, so both must meet
    // the same checks against the relay's log.
    TransportReliableThroughLoss(2, 10000);
}

TEST(TransportHostDelivery, OlderRevisionReliableMessagesSurviveLossReorderingAndDuplicationInOrder)
{
    TransportReliableThroughLoss(0, 3000);
}

// A receiver of a few records whose application reads only now and then: the packets that find no room
// must go unacknowledged and come again, never be acknowledged and dropped; ordered channels
// holding messages behind a gap must still take the gap's resend.
TEST(TransportHostDelivery, AReceiverOutOfRecordsLosesNoReliableMessage)
{
    struct Row
    {
        const char* name;
        uint32_t revision;
        uint8_t qos;
        size_t size;
        // False means the numbers are sorted before the comparison, so only loss and repeats fail
        // the row, not order.
        bool ordered;
        uint32_t messages;
        uint16_t pool;
    };
    const Row rows[] = {
        {"sequenced", 2, kQosTypeReliableSequenced, 30, true, 300, 5},
        {"plain, combined", 2, kQosTypeReliable, 20, false, 300, 5},
        {"older revision, sequenced", 0, kQosTypeReliableSequenced, 30, true, 300, 5},
        {"older revision, plain", 0, kQosTypeReliable, 20, false, 300, 5},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        const uint32_t kMessages = row.messages;
        ConnectionConfig config = OneChannel(row.qos);
        config.m_InitialBandwidth = 100000000;
        TransportHostPair hosts(config, nullptr, row.revision, row.pool);
        uint32_t queued = 0;
        std::vector<uint32_t> numbers;
        for (uint32_t step = 0; step < 20000 && numbers.size() < kMessages; ++step)
        {
            SendWhileAccepted(hosts, queued, kMessages, row.size);
            hosts.Step();
            // B's application reads on steps 0, 7, 14 and so on. In between, arrived messages keep
            // their records, and a pool of 5 soon has none left for the next packet.
            if (step % 7 == 0)
                TakeNumberedByB(hosts, row.size, numbers);
            // Refusing packets for want of records must not bring the connection down.
            ASSERT_TRUE(hosts.B().IsConnected());
        }
        // Without this the row could pass with a pool that never ran short and would prove
        // nothing.
        EXPECT_GT(hosts.B().GetCounters().droppedForOverflow, 0u) << "the records really ran out";
        if (!row.ordered)
            std::sort(numbers.begin(), numbers.end());
        EXPECT_EQ(numbers, NumbersBelow(kMessages)) << "every message once" << (row.ordered ? ", in order" : "");
        uint32_t unacknowledged = 0;
        EXPECT_TRUE(hosts.A().GetUnacknowledgedCount(&unacknowledged));
        // The last acknowledgements may still be on their way when the last message is read, so
        // the pair runs on until none are missing, for at most 200 steps.
        for (int i = 0; i < 200 && unacknowledged != 0; ++i)
        {
            hosts.Step();
            hosts.A().GetUnacknowledgedCount(&unacknowledged);
        }
        EXPECT_EQ(unacknowledged, 0u);
        // A resend that arrives after its message was delivered must not be handed out a second
        // time.
        EXPECT_TRUE(hosts.TakeReceivedByB().empty());
        EXPECT_EQ(hosts.b.GetReceivedRecordsInUse(), 0u) << "nothing left held back";
    }
}

// Memory running out while reliable messages come in: a receiver whose record pool can make no
// more records must refuse the packets unacknowledged, so that every message comes again once
// memory is back, never acknowledge a block and then find no record for its messages.
TEST(TransportHostDelivery, AReceiverOutOfMemoryForRecordsLosesNoReliableMessage)
{
    struct Row
    {
        const char* name;
        uint32_t revision;
        uint8_t qos;
    };
    const Row rows[] = {
        {"sequenced", 2, kQosTypeReliableSequenced},
        {"plain", 2, kQosTypeReliable},
        {"older revision, sequenced", 0, kQosTypeReliableSequenced},
    };
    constexpr uint32_t kMessages = 60;
    constexpr size_t kSize = 200;
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        ConnectionConfig config = OneChannel(row.qos);
        config.m_InitialBandwidth = 100000000;
        TransportHostPair hosts(config, nullptr, row.revision);
        // Takes past the count limit as well, because B's receive path may do so and would
        // otherwise still find records. It is declared after the hosts, so it gives its records
        // back before they go.
        RecordsHeld held(hosts.b.ReceivedRecords(), true);
        for (uint32_t i = 0; i < kMessages; ++i)
        {
            const Bytes payload = NumberedPayload(i, kSize);
            // All 60 messages are queued before the first step, so they all set out while B has no
            // records.
            ASSERT_EQ(hosts.a.Send(hosts.idA, 0, payload.data(), uint32_t(payload.size())), kTransportOk);
        }
        for (int step = 0; step < 20; ++step)
            hosts.Step();
        // Nothing delivered and a rising overflow count together show that packets reached B and
        // were refused, not that they were still on the way.
        EXPECT_TRUE(hosts.TakeReceivedByB().empty());
        EXPECT_GT(hosts.B().GetCounters().droppedForOverflow, 0u) << "packets came while memory was out";
        // From here on only A's resends can bring the messages, since what B refused was not kept.
        held.GiveBack();

        std::vector<uint32_t> numbers;
        ASSERT_NO_FATAL_FAILURE(StepUntilArrived(hosts, kSize, kMessages, 5000, numbers));
        // Only the plain reliable row is sorted; the sequenced rows must arrive in order as they
        // are.
        if (row.qos == kQosTypeReliable)
            std::sort(numbers.begin(), numbers.end());
        EXPECT_EQ(numbers, NumbersBelow(kMessages)) << "every message once";
        EXPECT_EQ(hosts.b.GetReceivedRecordsInUse(), 0u);
    }
}

// Memory running out between a combined reliable message and its parts: the message was
// acknowledged with the record it came in, and its parts, finding no records of their own, must
// still reach the application, in order and whole.
TEST(TransportHostDelivery, CombinedReliablePartsArriveWhenMemoryRunsOutAfterTheirMessage)
{
    for (const uint32_t revision : {2u, 0u})
    {
        SCOPED_TRACE(revision);
        constexpr uint32_t kMessages = 5;
        constexpr size_t kSize = 20;
        ConnectionConfig config = OneChannel(kQosTypeReliable);
        config.m_InitialBandwidth = 100000000;
        TransportHostPair hosts(config, nullptr, revision);
        // One record left: the combined message gets it, its parts none.
        RecordsHeld held(hosts.b.ReceivedRecords(), true, 1);
        // With no record held, Return would hand back nothing and the combined message itself
        // would find no room, which is a different case from the one meant here.
        ASSERT_GE(held.Count(), 1u);
        held.Return(1);
        for (uint32_t i = 0; i < kMessages; ++i)
        {
            const Bytes payload = NumberedPayload(i, kSize);
            ASSERT_EQ(hosts.a.Send(hosts.idA, 0, payload.data(), uint32_t(payload.size())), kTransportOk);
        }
        std::vector<uint32_t> numbers;
        // One entry more than there are messages, because the refused first read is recorded as
        // well.
        for (uint32_t step = 0; step < 200 && numbers.size() < kMessages + 1; ++step)
        {
            hosts.Step();
            // Through the application's call, which hands out a combined record one message at
            // a time; a first buffer too small is refused without losing that message.
            for (;;)
            {
                uint16_t connection = 0;
                uint8_t channel = 0;
                uint8_t error = kTransportOk;
                uint32_t size = 0;
                // While nothing has been recorded, the buffer is 19 bytes for a 20-byte message,
                // so the first data event must fail. Later reads get 1500 bytes.
                Bytes buffer(numbers.empty() ? kSize - 1 : 1500);
                const uint8_t event = hosts.b.Receive(&connection, &channel, buffer.data(), uint32_t(buffer.size()), &size, &error);
                if (event == kTransportEventNothing)
                    break;
                if (event != kTransportEventData)
                    continue;
                // The size reported is that of the whole message although it was not copied out,
                // so a caller can learn from it how large a buffer to bring.
                if (error == kTransportMessageTooLong)
                {
                    EXPECT_EQ(size, kSize);
                    // This value marks the refused read and cannot be mistaken for a message
                    // number, which runs from 0 to 4 here.
                    numbers.push_back(~0u);
                    continue;
                }
                // Cut to the received length first, since the comparison covers the whole vector.
                buffer.resize(size);
                EXPECT_EQ(buffer, NumberedPayload(PayloadNumber(buffer), kSize));
                numbers.push_back(PayloadNumber(buffer));
            }
        }
        // Message 0 follows the marker, which shows that the refused read left it at the front of
        // the queue and did not use it up.
        EXPECT_EQ(numbers, (std::vector<uint32_t>{~0u, 0, 1, 2, 3, 4})) << "every part once, in order";
        held.GiveBack();
        EXPECT_EQ(hosts.b.GetReceivedRecordsInUse(), 0u);
    }
}

// Memory running out when a reliable fragmented message is put back together: its fragments were
// all acknowledged, so the sender never sends them again and the receiver must keep them until
// the message's buffer can be had.
TEST(TransportHostDelivery, AReliableFragmentedMessageWaitsForMemoryToBePutTogether)
{
    struct Row
    {
        const char* name;
        uint32_t revision;
        uint8_t qos;
    };
    const Row rows[] = {
        {"fragmented", 2, kQosTypeReliableFragmented},
        {"fragmented sequenced", 2, kQosTypeReliableFragmentedSequenced},
        {"older revision, fragmented", 0, kQosTypeReliableFragmented},
        {"older revision, fragmented sequenced", 0, kQosTypeReliableFragmentedSequenced},
    };
    constexpr uint32_t kMessages = 4;
    constexpr size_t kSize = 1400;
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        ConnectionConfig config = OneChannel(row.qos);
        config.m_InitialBandwidth = 100000000;
        TransportHostPair hosts(config, nullptr, row.revision);
        {
            // The inner block limits the refusal: it ends at the closing brace, before the fifth
            // message is sent and the waiting ones are expected.
            AssembledBuffersRefused refused;
            for (uint32_t i = 0; i < kMessages; ++i)
            {
                const Bytes payload = NumberedPayload(i, kSize);
                // 1400 bytes split into 500, 500 and 400, so the four messages make twelve
                // fragments.
                ASSERT_EQ(hosts.a.Send(hosts.idA, 0, payload.data(), uint32_t(payload.size())), kTransportOk) << "3 fragments of 500";
            }
            for (int step = 0; step < 200; ++step)
                hosts.Step();
            // Starts at 1, so the check for zero cannot pass on a value that the call never wrote.
            uint32_t unacknowledged = 1;
            EXPECT_TRUE(hosts.A().GetUnacknowledgedCount(&unacknowledged));
            EXPECT_EQ(unacknowledged, 0u) << "every fragment acknowledged";
            // Counts whole messages, 4 here, and not their twelve fragments.
            EXPECT_EQ(hosts.A().GetCounters().messagesSent, kMessages);
            // All fragments are acknowledged, yet nothing comes out: the messages are waiting in
            // B, and A will not send them again.
            EXPECT_TRUE(hosts.TakeReceivedByB().empty());
        }

        // Sent once memory is back: a sequenced channel still hands it out after the waiting ones.
        const Bytes last = NumberedPayload(kMessages, kSize);
        ASSERT_EQ(hosts.a.Send(hosts.idA, 0, last.data(), uint32_t(last.size())), kTransportOk);
        std::vector<uint32_t> numbers;
        // Five messages are awaited, the four that were waiting and the one sent after them,
        // numbered 0 to 4.
        ASSERT_NO_FATAL_FAILURE(StepUntilArrived(hosts, kSize, kMessages + 1, 3000, numbers));
        // The plain fragmented rows may finish in another order once buffers are available, so
        // only they are sorted.
        if (row.qos == kQosTypeReliableFragmented)
            std::sort(numbers.begin(), numbers.end());
        EXPECT_EQ(numbers, NumbersBelow(kMessages + 1)) << "every message once";
        EXPECT_EQ(hosts.b.GetReceivedRecordsInUse(), 0u);
    }
}

// With nothing more coming from the peer, a waiting message is still tried again by the receiver's
// own ping timer.
TEST(TransportHostDelivery, AFragmentedMessageWaitingForMemoryArrivesWithoutFurtherTraffic)
{
    ConnectionConfig config = OneChannel(kQosTypeReliableFragmentedSequenced);
    config.m_InitialBandwidth = 100000000;
    HandshakeHosts hosts(config, config);
    uint8_t error = 0xFF;
    const uint16_t clientId = hosts.client.Connect("127.0.0.1", hosts.server.GetPort(), 0, &error);
    ASSERT_NE(clientId, 0);
    hosts.Step(5);
    // Takes the connect event out of the queue, so that whatever TakeEvents returns later comes
    // from the message.
    ASSERT_EQ(TakeEvents(hosts.server).size(), 1u) << "connected";
    const Bytes payload = NumberedPayload(7, 1400);
    {
        AssembledBuffersRefused refused;
        ASSERT_EQ(hosts.client.Send(clientId, 0, payload.data(), uint32_t(payload.size())), kTransportOk);
        hosts.Step(200);
        uint32_t unacknowledged = 1;
        ASSERT_TRUE(hosts.client.GetConnection(clientId)->GetUnacknowledgedCount(&unacknowledged));
        ASSERT_EQ(unacknowledged, 0u);
        ASSERT_EQ(hosts.client.GetConnection(clientId)->GetCounters().messagesSent, 1u);
        // The state the test needs: the client has no fragment left to resend, and the server has
        // them all but has produced no event.
        ASSERT_TRUE(TakeEvents(hosts.server).empty());
    }
    // The client stops: only the server runs from here, within its disconnect timeout.
    std::vector<ReceivedEvent> events;
    // Only the server is updated and the shared clock is moved by hand, one unit a step. The loop
    // stops at the first event of whatever kind, so a disconnect would also end it and then fail
    // the type check.
    for (int step = 0; step < 1500 && events.empty(); ++step)
    {
        ++hosts.clock.time;
        hosts.server.Update();
        events = TakeEvents(hosts.server);
    }
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].type, kTransportEventData);
    EXPECT_EQ(events[0].data, payload);
}

// A receiver of few datagram buffers loses the first datagram: everything behind the gap is held
// for ordering, and held messages must leave room to read the gap's resend.
TEST(TransportHostDelivery, HeldMessagesLeaveBuffersForTheResendOfALostDatagram)
{
    struct Row
    {
        const char* name;
        uint32_t revision;
        uint8_t qos;
        size_t size;
    };
    const Row rows[] = {
        {"sequenced, a datagram each", 2, kQosTypeReliableSequenced, 1200},
        {"fragmented sequenced, 5 fragments", 2, kQosTypeReliableFragmentedSequenced, 2400},
        {"older revision, sequenced, a datagram each", 0, kQosTypeReliableSequenced, 1200},
        {"older revision, fragmented sequenced", 0, kQosTypeReliableFragmentedSequenced, 2400},
    };
    constexpr uint32_t kMessages = 200;
    constexpr uint16_t kPool = 5;
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        ConnectionConfig config = OneChannel(row.qos);
        config.m_InitialBandwidth = 100000000;
        TransportHostPair hosts(config, nullptr, row.revision, kPool);
        uint32_t queued = 0;
        // Turns true once one datagram has been taken from B's socket. Until then B is not run, so
        // that it cannot read the datagram first.
        bool lost = false;
        std::vector<uint32_t> numbers;
        for (uint32_t step = 0; step < 20000 && numbers.size() < kMessages; ++step)
        {
            SendWhileAccepted(hosts, queued, kMessages, row.size);
            hosts.Step(lost);
            if (!lost)
            {
                uint8_t datagram[2048];
                // Reading straight from B's descriptor removes the datagram before the host sees
                // it, which is the loss. MSG_DONTWAIT returns an error when nothing has arrived
                // yet, and the next step tries again.
                lost = recv(hosts.b.GetSocketDescriptor(), datagram, sizeof(datagram), MSG_DONTWAIT) > 0;
            }
            TakeNumberedByB(hosts, row.size, numbers);
            ASSERT_TRUE(hosts.B().IsConnected());
        }
        // If no datagram was ever taken, there was no gap and the row would show nothing.
        ASSERT_TRUE(lost);
        EXPECT_EQ(numbers, NumbersBelow(kMessages)) << "every message once, in order";
        // Buffers may still be in use for the last packets and acknowledgements, so the pair runs
        // on until they are back or 200 steps have passed.
        for (int i = 0; i < 200 && hosts.b.GetPacketsInUse() != 0; ++i)
            hosts.Step();
        EXPECT_EQ(hosts.b.GetReceivedRecordsInUse(), 0u) << "nothing left held back";
        EXPECT_EQ(hosts.b.GetPacketsInUse(), 0u) << "every datagram buffer back in its pool";
    }
}

// Fragmented-message ids wrap from 255 to 1: the receiver's window must follow the sender past the
// wrap, more than once, or the first message after it never completes.
TEST(TransportHostDelivery, FragmentedMessagesKeepArrivingPastTheIdWrap)
{
    // Ids 1 to 255 give 255 messages a round, so 600 messages cross the wrap twice.
    constexpr uint32_t kMessages = 600;
    // 1200 bytes make three fragments, of 500, 500 and 200, so each message really takes a
    // fragmented-message id.
    constexpr size_t kSize = 1200;
    ConnectionConfig config = OneChannel(kQosTypeReliableFragmentedSequenced);
    config.m_InitialBandwidth = 100000000;
    TransportHostPair hosts(config);
    uint32_t queued = 0;
    std::vector<uint32_t> numbers;
    for (uint32_t step = 0; step < 20000 && numbers.size() < kMessages; ++step)
    {
        SendWhileAccepted(hosts, queued, kMessages, kSize);
        hosts.Step();
        TakeNumberedByB(hosts, kSize, numbers);
        ASSERT_TRUE(hosts.B().IsConnected());
    }
    EXPECT_EQ(numbers, NumbersBelow(kMessages)) << "every message once, in order";
    EXPECT_EQ(hosts.b.GetReceivedRecordsInUse(), 0u) << "nothing left held back";
}

TEST(TransportHostDelivery, UnreliableSequencedMessagesArriveInIncreasingOrderWithTheDroppedMissing)
{
    LossyUdpRelaySchedule schedule;
    schedule.seed = 7;
    schedule.dropPercent = 10;
    schedule.reorderPercent = 10;
    ConnectionConfig config = OneChannel(kQosTypeUnreliableSequenced);
    TransportHostPair hosts(config, &schedule);
    constexpr uint32_t kMessages = 500;
    std::vector<uint32_t> numbers;
    for (uint32_t i = 0; i < kMessages; ++i)
    {
        // One message per packet, so that the relay's drops are message drops.
        const Bytes payload = NumberedPayload(i, 16);
        ASSERT_EQ(hosts.a.Send(hosts.idA, 0, payload.data(), uint32_t(payload.size())), kTransportOk);
        // Two steps after each send let the message leave before the next is queued.
        for (int s = 0; s < 2; ++s)
            hosts.Step();
        for (const Bytes& message : hosts.TakeReceivedByB())
            numbers.push_back(PayloadNumber(message));
    }
    // Long enough for the relay's idle flush to send on a reordered datagram that nothing
    // followed.
    for (int s = 0; s < 50; ++s)
        hosts.Step();
    for (const Bytes& message : hosts.TakeReceivedByB())
        numbers.push_back(PayloadNumber(message));
    hosts.relay->Stop();
    // Strictly rising numbers rule out repeats as well as late arrivals. Gaps are allowed, since
    // nothing is resent on this channel.
    for (size_t i = 1; i < numbers.size(); ++i)
        EXPECT_LT(numbers[i - 1], numbers[i]);
    const LossyUdpRelayCounts toB = hosts.relay->GetCounts(true);
    EXPECT_GT(toB.dropped, 0u);
    // With 50 dropped, for example, at most 450 of the 500 can arrive. Messages that came after a
    // newer one lower the number further.
    EXPECT_LE(numbers.size(), kMessages - toB.dropped) << "dropped ones are missing, reordered late ones too";
    // A lower bound, so that a channel which discards nearly everything does not pass on order
    // alone.
    EXPECT_GT(numbers.size(), kMessages / 2);
}

TEST(TransportHostDelivery, ALongMessageOnAReliableFragmentedChannelArrivesWhole)
{
    ConnectionConfig config = OneChannel(kQosTypeReliableFragmented);
    config.m_InitialBandwidth = 100000000;
    TransportHostPair hosts(config);
    const Bytes message = NumberedPayload(1, 64000);
    ASSERT_EQ(hosts.a.Send(hosts.idA, 0, message.data(), uint32_t(message.size())), kTransportOk) << "128 fragments of 500";
    std::vector<Bytes> received;
    for (int s = 0; s < 2000 && received.empty(); ++s)
    {
        hosts.Step();
        received = hosts.TakeReceivedByB();
    }
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0], message);
    EXPECT_EQ(hosts.A().GetCounters().messagesSent, 1u) << "one message of 128 fragments";
    // Counts the application's bytes once, without anything added per fragment.
    EXPECT_EQ(hosts.A().GetCounters().userBytes, 64000u);

    // 65500 bytes need 131 fragments of 500, against the 128 of the message that went through, and
    // the whole message is refused with a log line.
    const Bytes tooMany(65500, 1);
    LogCapture capture;
    EXPECT_EQ(hosts.a.Send(hosts.idA, 0, tooMany.data(), uint32_t(tooMany.size())), kTransportNoResources) << "131 fragments";
    EXPECT_TRUE(capture.Contains("no free events for long message in the event queue"));
    // 1463 bytes is one too many for a channel that does not split messages. The second send
    // passes one byte less, 1462, and is accepted, which pins the limit from both sides.
    const Bytes plain(1500 - 38 + 1, 1);
    TransportHostPair plainHosts(OneChannel(kQosTypeReliable));
    EXPECT_EQ(plainHosts.a.Send(plainHosts.idA, 0, plain.data(), uint32_t(plain.size())), kTransportMessageTooLong);
    EXPECT_EQ(plainHosts.a.Send(plainHosts.idA, 0, plain.data(), uint32_t(plain.size() - 1)), kTransportOk);
}

// The record pool is checked before a fragmented message's pieces are taken, but other hosts'
// workers share it: when it runs dry halfway the message must be refused whole. Queued in part it
// would hold a message id the receiver can never complete, and the channel would stall behind it.
TEST(TransportHostDelivery, AFragmentedMessageThatRunsOutOfRecordsHalfwayIsRefusedWholeAndTheChannelGoesOn)
{
    const struct Row
    {
        const char* name;
        uint8_t qos;
    } rows[] = {
        {"reliable fragmented", kQosTypeReliableFragmented},
        {"reliable fragmented sequenced", kQosTypeReliableFragmentedSequenced},
    };
    constexpr size_t kSize = 3000; // 6 fragments of 500
    constexpr uint32_t kAfter = 40;  // more message ids than the receiver's window holds
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        ConnectionConfig config = OneChannel(row.qos);
        config.m_InitialBandwidth = 100000000;
        TransportHostPair hosts(config);
        // Leave the pool room by its count but only two records it can make.
        NetMessagePool& records = hosts.a.SentRecords();
        // Keeps to the pool's count limit, as sending does, and makes eight records first so that
        // there are some to hand back.
        RecordsHeld held(records, false, 8);
        ASSERT_GE(held.Count(), 2u);
        held.Return(2);
        // Proves that the count alone would allow six more records, so a check made before the
        // pieces are taken passes. The refusal must then come when the third piece finds no
        // record.
        ASSERT_LE(records.GetInUse() + 6, records.GetLimit());
        const Bytes refused = NumberedPayload(0, kSize);
        EXPECT_EQ(hosts.a.Send(hosts.idA, 0, refused.data(), uint32_t(refused.size())), kTransportNoResources);
        // Only the holder's records are still in use, so the two taken for the first pieces were
        // released.
        EXPECT_EQ(records.GetInUse(), held.Count()) << "the pieces taken went back";
        // The pool can grow again, and the channel has to carry on as if message 0 had never been
        // offered.
        held.GiveBack();

        std::vector<uint32_t> numbers;
        // Starts at 1 because number 0 was used for the refused message and must never arrive.
        for (uint32_t i = 1; i <= kAfter; ++i)
        {
            const Bytes payload = NumberedPayload(i, kSize);
            ASSERT_EQ(hosts.a.Send(hosts.idA, 0, payload.data(), uint32_t(payload.size())), kTransportOk) << i;
            for (int step = 0; step < 3; ++step)
                hosts.Step();
            for (const Bytes& message : hosts.TakeReceivedByB())
                numbers.push_back(PayloadNumber(message));
        }
        // Collects what was still on its way after the last send, within a step limit in case the
        // channel has stalled.
        for (uint32_t step = 0; step < 2000 && numbers.size() < kAfter; ++step)
        {
            hosts.Step();
            for (const Bytes& message : hosts.TakeReceivedByB())
                numbers.push_back(PayloadNumber(message));
        }
        ASSERT_EQ(numbers.size(), kAfter);
        // Sorted for both rows, so this test checks that each message came and leaves order to
        // others.
        std::sort(numbers.begin(), numbers.end());
        for (uint32_t i = 0; i < kAfter; ++i)
            EXPECT_EQ(numbers[i], i + 1);
    }
}

// The script thread refills the shared send pool the moment a send pass returns the messages it
// placed: reliable items must keep their messages' own buffers and records, for a block that has to
// take new ones leaves unsent and its messages are lost, and an item on the wire but not kept is
// never resent when its datagram is lost.
TEST(TransportHostDelivery, ReliableItemsSentWhileTheSendPoolIsEmptyAreKeptAndArrive)
{
    const struct Row
    {
        const char* name;
        uint32_t revision;
        uint8_t qos;
    } rows[] = {
        {"reliable sequenced", 2, kQosTypeReliableSequenced},
        {"all-cost", 2, kQosTypeAllCostDelivery},
        {"older revision, reliable sequenced", 0, kQosTypeReliableSequenced},
    };
    constexpr uint32_t kMessages = 30;
    constexpr size_t kSize = 100;
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        ConnectionConfig config = OneChannel(row.qos);
        config.m_InitialBandwidth = 100000000;
        TransportHostPair hosts(config, nullptr, row.revision);
        for (uint32_t i = 0; i < kMessages; ++i)
        {
            const Bytes payload = NumberedPayload(i, kSize);
            // Queued while the pool still works, so that each message already has its buffer and
            // record when takes are refused.
            ASSERT_EQ(hosts.a.Send(hosts.idA, 0, payload.data(), uint32_t(payload.size())), kTransportOk) << i;
        }
        PacketBufferPool& pool = hosts.a.SendPool();
        // Stands in for other threads having emptied the pool: from here the send pass cannot get
        // a new buffer and has to make do with those the messages own.
        pool.SetTakeRefused(true);
        // B stays silent, so nothing is acknowledged yet.
        for (int step = 0; step < 5; ++step)
            hosts.Step(false);
        uint32_t unacknowledged = 0;
        EXPECT_TRUE(hosts.A().GetUnacknowledgedCount(&unacknowledged));
        // Packets went out and their items are still counted as unacknowledged. Had they been sent
        // without being kept, a lost datagram could not be resent.
        EXPECT_GT(unacknowledged, 0u) << "what left is kept until acknowledged";
        EXPECT_GT(hosts.A().GetCounters().packetsSent, 0u);
        // The pool works again before B starts to answer, so the rest of the exchange runs
        // normally.
        pool.SetTakeRefused(false);

        std::vector<uint32_t> numbers;
        ASSERT_NO_FATAL_FAILURE(StepUntilArrived(hosts, kSize, kMessages, 3000, numbers));
        if (row.qos == kQosTypeAllCostDelivery)
            std::sort(numbers.begin(), numbers.end());
        EXPECT_EQ(numbers, NumbersBelow(kMessages)) << "every message once";
        // Gives the last acknowledgements time to reach A, which only then releases its records
        // and buffers.
        for (int step = 0; step < 100; ++step)
            hosts.Step();
        EXPECT_TRUE(hosts.A().GetUnacknowledgedCount(&unacknowledged));
        EXPECT_EQ(unacknowledged, 0u);
        EXPECT_EQ(hosts.a.GetSentRecordsInUse(), 0u) << "every item released once acknowledged";
        EXPECT_EQ(pool.GetInUse(), 0u);
    }
}

TEST(TransportHostDelivery, OnAnUnreliableFragmentedChannelADroppedFragmentLosesOnlyItsMessage)
{
    LossyUdpRelaySchedule schedule;
    schedule.seed = 99;
    schedule.dropPercent = 15;
    ConnectionConfig config = OneChannel(kQosTypeUnreliableFragmented);
    config.m_InitialBandwidth = 100000000;
    TransportHostPair hosts(config, &schedule);
    std::vector<Bytes> sent;
    std::vector<Bytes> received;
    for (uint32_t i = 0; i < 40; ++i)
    {
        sent.push_back(NumberedPayload(i, 2400)); // 5 fragments, 3 packets
        ASSERT_EQ(hosts.a.Send(hosts.idA, 0, sent.back().data(), uint32_t(sent.back().size())), kTransportOk);
        for (int s = 0; s < 3; ++s)
            hosts.Step();
        for (Bytes& message : hosts.TakeReceivedByB())
            received.push_back(std::move(message));
    }
    for (int s = 0; s < 50; ++s)
        hosts.Step();
    // Collects messages completed by datagrams that the relay delivered late.
    for (Bytes& message : hosts.TakeReceivedByB())
        received.push_back(std::move(message));
    hosts.relay->Stop();
    EXPECT_GT(hosts.relay->GetCounts(true).dropped, 0u);
    // A message needs all three of its packets. With 15 percent dropped, about 0.85 cubed, or 61
    // percent, get through, which is roughly 25 of 40. Both bounds, fewer than all and more than
    // none, therefore leave wide room.
    EXPECT_LT(received.size(), sent.size());
    EXPECT_GT(received.size(), 0u);
    for (const Bytes& message : received)
    {
        const uint32_t number = PayloadNumber(message);
        // Checked before the number is used as an index, so a damaged number fails the test
        // instead of reading outside the vector.
        ASSERT_LT(number, sent.size());
        EXPECT_EQ(message, sent[number]) << "what arrives arrives whole";
    }
}

TEST(TransportHostDelivery, AllCostMessagesAreResentEveryAllCostTimeoutUntilAcknowledged)
{
    ConnectionConfig config = OneChannel(kQosTypeAllCostDelivery);
    TransportHostPair hosts(config);
    const Bytes payload = NumberedPayload(5, 20);
    ASSERT_EQ(hosts.a.Send(hosts.idA, 0, payload.data(), uint32_t(payload.size())), kTransportOk);
    // 101 updates of A alone, with B's acknowledgement withheld. Resends every 20 ms fall five
    // times in that span, or four if the first sending itself went out a little later.
    for (int s = 0; s < 101; ++s)
        hosts.Step(false); // B does not answer
    const uint32_t resends = hosts.A().GetCounters().resends;
    EXPECT_GE(resends, 4u) << "20 ms apart over 100 ms";
    EXPECT_LE(resends, 5u);
    // B now reads the original and its resends in one go and must recognise them as the same
    // message.
    for (int s = 0; s < 100; ++s)
        hosts.Step();
    EXPECT_EQ(hosts.TakeReceivedByB().size(), 1u) << "delivered once, however often it came";
    // Taken after B has answered; another hundred steps cover five resend intervals, so one that
    // wrongly went on would show.
    const uint32_t settled = hosts.A().GetCounters().resends;
    for (int s = 0; s < 100; ++s)
        hosts.Step();
    EXPECT_EQ(hosts.A().GetCounters().resends, settled) << "acknowledged: no more resends";
}

TEST(TransportHostDelivery, APacketFromAnotherSourceIsDroppedAndABadFragmentClosesTheConnection)
{
    TransportHostPair hosts(OneChannel(kQosTypeReliableFragmented));
    UdpSocket forger;
    ASSERT_TRUE(forger.Bind("127.0.0.1", 0));
    const HostAddress toB(hosts.b.GetPort());
    // A well-formed packet as A would send it, with A's ids and session, from another port.
    uint8_t packet[64];
    // Uses A's next packet id and its session, so the sending port is the only thing that differs
    // from a packet A would send.
    WriteUserPacketHeader(packet, {hosts.idB, uint16_t(hosts.A().GetPacketCounter() + 1), hosts.A().GetSession()});
    uint8_t* ack = packet + kUserPacketHeaderSize;
    WriteEmptyAckBlock(ack);
    // Message id 1, index 0 of a count of 1: a complete message, which would be delivered if the
    // packet were accepted.
    const uint8_t fragment[3] = {1, 0, 1};
    const uint8_t data[4] = {1, 2, 3, 4};
    // The item starts after the header and the six bytes of the empty acknowledgement block.
    size_t used = kUserPacketHeaderSize + 6;
    used += WriteMessageItem(packet + used, sizeof(packet) - used, 0, {fragment, 3}, {data, 4});
    forger.SendTo(packet, used, toB.bytes, toB.length);
    // The hosts' clock is stepped by hand but the datagram travels in real time, so the short
    // sleep gives it a chance to arrive before the steps run out.
    for (int s = 0; s < 200 && hosts.b.GetCounters().wrongSource == 0; ++s)
    {
        hosts.Step();
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    EXPECT_EQ(hosts.b.GetCounters().wrongSource, 1u);
    EXPECT_TRUE(hosts.TakeReceivedByB().empty());
    // A packet from a foreign address must cost the real connection nothing.
    EXPECT_TRUE(hosts.B().IsConnected());

    // The same forger as B's peer: a fragment index not below its count closes with error 5.
    const int port = GetSocketPort(forger.GetDescriptor());
    const HostAddress forgerAddress{uint16_t(port)};
    // Points B's connection at the forger's address, so its next packet passes the source check
    // and the fragment itself gets examined.
    hosts.B().Attach(forgerAddress.bytes, forgerAddress.length, hosts.idA, hosts.A().GetSession(), hosts.A().GetPacketCounter());
    uint8_t bad[64];
    WriteUserPacketHeader(bad, {hosts.idB, uint16_t(hosts.A().GetPacketCounter() + 1), hosts.A().GetSession()});
    WriteEmptyAckBlock(bad + kUserPacketHeaderSize);
    // With a count of 2 only indexes 0 and 1 exist, so an index equal to the count is the smallest
    // wrong one.
    const uint8_t badFragment[3] = {1, 2, 2}; // index 2 of 2
    uint8_t inner[16];
    const size_t innerUsed = WriteMessageItem(inner, sizeof(inner), 0, {badFragment, 3}, {data, 4});
    // The item is wrapped in a reliable block this time. The room passed is what remains of the
    // buffer after the header and the acknowledgement block.
    const size_t blockUsed =
        WriteReliableBlock(bad + kUserPacketHeaderSize + 6, sizeof(bad) - kUserPacketHeaderSize - 6, 1, {inner, uint16_t(innerUsed)});
    forger.SendTo(bad, kUserPacketHeaderSize + 6 + blockUsed, toB.bytes, toB.length);
    for (int s = 0; s < 200 && hosts.B().IsConnected(); ++s)
    {
        hosts.Step();
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    EXPECT_FALSE(hosts.B().IsConnected());
    // The close must carry the error for a malformed message, which tells it apart from a timeout
    // or an ordinary disconnect.
    EXPECT_EQ(hosts.B().GetCloseError(), kTransportBadMessage);
    EXPECT_TRUE(hosts.TakeReceivedByB().empty());
}

TEST(TransportHostDelivery, SmallPoolsRefuseSendsAndDropReceiptsWithoutLeaking)
{
    ConnectionConfig config = OneChannel(kQosTypeUnreliable);
    ManualTransportClock clock{1000};
    GlobalConfig global;
    HostTopology topology(config, 1);
    // The pool sizes must be set before the hosts are constructed from this topology.
    topology.m_SentMessagePoolSize = 4;
    topology.m_ReceivedPoolSize = 5;
    NetworkHost a(global, topology, clock.Get());
    NetworkHost b(global, topology, clock.Get());
    ASSERT_TRUE(a.Init("127.0.0.1", 0));
    ASSERT_TRUE(b.Init("127.0.0.1", 0));
    const uint16_t idA = a.ClaimConnection();
    const uint16_t idB = b.ClaimConnection();
    // Connection id 0 is never handed out, so it serves as the answer for none free.
    EXPECT_EQ(a.ClaimConnection(), 0) << "one ordinary slot";
    const HostAddress toB(b.GetPort());
    const HostAddress toA(a.GetPort());
    // Attach stands in for the handshake: each side gets the other's address, connection id,
    // session and packet counter. Both connections must be claimed first, because each call needs
    // the other's id.
    a.GetConnection(idA)->Attach(toB.bytes, toB.length, idB, b.GetConnection(idB)->GetSession(), b.GetConnection(idB)->GetPacketCounter());
    b.GetConnection(idB)->Attach(toA.bytes, toA.length, idA, a.GetConnection(idA)->GetSession(), a.GetConnection(idA)->GetPacketCounter());

    const uint8_t data[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    uint32_t accepted = 0;
    LogCapture capture;
    // Nothing is updated between the sends, so no record returns and exactly the first four of
    // eight succeed.
    for (int i = 0; i < 8; ++i)
        accepted += a.Send(idA, 0, data, sizeof(data)) == kTransportOk ? 1 : 0;
    EXPECT_EQ(accepted, 4u) << "the send pool holds 4 messages";
    EXPECT_EQ(a.GetSentRecordsInUse(), 4u);
    EXPECT_EQ(a.GetReceivedRecordsInUse(), 0u);
    EXPECT_EQ(a.Send(idA, 0, data, sizeof(data)), kTransportNoResources);
    EXPECT_TRUE(capture.Contains("No free outgoing events for connectionId {1}, channelId {0}"));
    // Lets A send its four messages and get their records back, so the rounds below can queue
    // again.
    for (int s = 0; s < 20; ++s)
    {
        ++clock.time;
        a.Update();
        b.Update();
    }
    // B's 5 received records hold what arrived; nothing is taken, so later packets overflow. Its
    // sent records, idle, lend none of theirs.
    uint32_t delivered = 0;
    // Up to 20 more messages follow the first four, for a receiver with 5 records whose
    // application takes none. Send results are ignored, since only the overflow matters.
    for (int round = 0; round < 5; ++round)
    {
        for (int i = 0; i < 4; ++i)
            a.Send(idA, 0, data, sizeof(data));
        for (int s = 0; s < 20; ++s)
        {
            ++clock.time;
            a.Update();
            b.Update();
        }
    }
    EXPECT_GT(b.GetConnection(idB)->GetCounters().droppedForOverflow, 0u);
    const uint32_t held = b.GetReceivedRecordsInUse();
    EXPECT_GT(held, 0u);
    EXPECT_LE(held, 5u);
    EXPECT_EQ(b.GetSentRecordsInUse(), 0u);
    while (NetMessage* message = b.PopReceived())
    {
        ++delivered;
        // Each popped message must be released by its taker, or its record would stay in use and
        // fail the checks below.
        b.ReleaseReceived(message);
    }
    // Every record in use held a message that could be taken; none was left behind by a packet
    // that was refused.
    EXPECT_EQ(delivered, held);
    EXPECT_EQ(b.GetRecordsInUse(), 0u);
    EXPECT_EQ(a.GetRecordsInUse(), 0u);
    EXPECT_EQ(a.GetPacketsInUse() + b.GetPacketsInUse(), 0u);
}

TEST(TransportHostDelivery, ConnectionIdsFollowTheTopologyAndExceptionsAreClaimedByTheirId)
{
    ConnectionConfig config = OneChannel(kQosTypeUnreliable);
    ManualTransportClock clock{1000};
    GlobalConfig global;
    HostTopology topology(config, 3);
    // The two special configs take ids 1 and 2 and the three ordinary connections follow as 3 to
    // 5, which makes six slots with the unused slot 0.
    topology.AddSpecialConnectionConfig(config);
    topology.AddSpecialConnectionConfig(config);
    NetworkHost host(global, topology, clock.Get());
    ASSERT_TRUE(host.Init("127.0.0.1", 0));
    EXPECT_EQ(host.GetConnectionCount(), 6) << "ids 1 to 5 and slot 0";
    EXPECT_EQ(host.ClaimConnection(), 3);
    EXPECT_EQ(host.ClaimConnection(), 4);
    EXPECT_EQ(host.ClaimConnection(), 5);
    LogCapture capture;
    EXPECT_EQ(host.ClaimConnection(), 0);
    EXPECT_TRUE(capture.Contains("No free connection"));
    // A special connection is claimed only by naming its id; the calls without an id above went
    // past 1 and 2 to the ordinary ones.
    EXPECT_EQ(host.ClaimConnection(2), 2);
    EXPECT_EQ(host.ClaimConnection(2), 0);
    EXPECT_TRUE(capture.Contains(" Connection {2} has been already in use"));
    // Id 3 exists but is an ordinary connection, and only the special ids 1 and 2 may be asked for
    // by number.
    EXPECT_EQ(host.ClaimConnection(3), 0);
    EXPECT_TRUE(capture.Contains("connection Id {3} greater then registered amount of connection exceptions"));
    // Slot 0 is counted but has no connection, and 6 is one past the last id.
    EXPECT_EQ(host.GetConnection(0), nullptr);
    EXPECT_EQ(host.GetConnection(6), nullptr);
    const uint8_t data[1] = {1};
    // An id outside the table and an id that is claimed but not connected give different errors.
    EXPECT_EQ(host.Send(6, 0, data, 1), kTransportWrongChannel);
    EXPECT_EQ(host.Send(3, 0, data, 1), kTransportWrongConnection) << "claimed, not connected";
}

TEST(TransportHostDelivery, AMulticastMessageIsQueuedToEachConnection)
{
    ConnectionConfig config;
    // Three channels give the ids 0 to 2. Channel 2, the reliable one, carries the message, and 3
    // is the first that does not exist.
    config.AddChannel(kQosTypeUnreliable);
    config.AddChannel(kQosTypeUnreliable);
    config.AddChannel(kQosTypeReliable);
    config.m_SendDelay = 0;
    ManualTransportClock clock{1000};
    GlobalConfig global;
    HostTopology topology(config, 2);
    NetworkHost a(global, topology, clock.Get());
    NetworkHost b(global, topology, clock.Get());
    ASSERT_TRUE(a.Init("127.0.0.1", 0));
    ASSERT_TRUE(b.Init("127.0.0.1", 0));
    const HostAddress toB(b.GetPort());
    const HostAddress toA(a.GetPort());
    uint16_t ids[2];
    // Both of A's connections lead to the same host B, so B can tell them apart only by the ids
    // exchanged here.
    for (uint16_t& id : ids)
    {
        id = a.ClaimConnection();
        const uint16_t peer = b.ClaimConnection();
        a.GetConnection(id)->Attach(toB.bytes, toB.length, peer, b.GetConnection(peer)->GetSession(), b.GetConnection(peer)->GetPacketCounter());
        b.GetConnection(peer)->Attach(toA.bytes, toA.length, id, a.GetConnection(id)->GetSession(), a.GetConnection(id)->GetPacketCounter());
    }
    LogCapture capture;
    // The required order is StartSendMulticast, SendMulticast for each connection, then
    // FinishSendMulticast. Sending or finishing without a start is refused.
    EXPECT_EQ(a.SendMulticast(ids[0]), kTransportWrongOperation);
    EXPECT_TRUE(capture.Contains("No multicast messages were initialized"));
    EXPECT_EQ(a.FinishSendMulticast(), kTransportWrongOperation);
    EXPECT_TRUE(capture.Contains("No Multicast operation was invoked"));
    const Bytes message = NumberedPayload(3, 300);
    // A start that fails opens nothing: the valid start right after it succeeds without a finish
    // in between.
    EXPECT_EQ(a.StartSendMulticast(3, message.data(), 300), kTransportWrongChannel);
    EXPECT_TRUE(capture.Contains("Channel not exist"));
    ASSERT_EQ(a.StartSendMulticast(2, message.data(), 300), kTransportOk);
    // Only one multicast can be open at a time; the refused second start leaves the first usable,
    // as the sends below show.
    EXPECT_EQ(a.StartSendMulticast(2, message.data(), 300), kTransportWrongOperation);
    EXPECT_TRUE(capture.Contains("Previous multicast sending has not finished yet"));
    for (uint16_t id : ids)
        EXPECT_EQ(a.SendMulticast(id), kTransportOk);
    EXPECT_EQ(a.FinishSendMulticast(), kTransportOk);
    std::vector<Bytes> received;
    // One message is expected for each of the two connections, both with the same bytes.
    for (int s = 0; s < 200 && received.size() < 2; ++s)
    {
        ++clock.time;
        a.Update();
        b.Update();
        while (NetMessage* got = b.PopReceived())
        {
            EXPECT_EQ(got->m_ChannelId, 2);
            received.emplace_back(got->m_Data, got->m_Data + got->m_Length);
            b.ReleaseReceived(got);
        }
    }
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[0], message);
    EXPECT_EQ(received[1], message);
}

namespace
{
struct ReadyForSendCall
{
    int32_t hostId;
    uint16_t connectionId;
    int32_t flag;
    int32_t value;
};
// The hook is a plain function and cannot carry a test's own state, so calls are collected in a
// global that the test clears before use.
std::vector<ReadyForSendCall> g_ReadyForSendCalls;
void RecordReadyForSend(int32_t hostId, uint16_t connectionId, int32_t flag, int32_t value)
{
    g_ReadyForSendCalls.push_back({hostId, connectionId, flag, value});
}
}

TEST(TransportHostDelivery, AConnectionAskedToTellWhenSendableCallsTheHookOnceAfterItsNextPacket)
{
    ConnectionConfig config = OneChannel(kQosTypeUnreliable);
    config.m_SendDelay = 50;
    // The pair only supplies a socket to send to. It is never stepped here, and A's behaviour is
    // watched on the separate host made below.
    TransportHostPair hosts(config);
    g_ReadyForSendCalls.clear();
    GlobalConfig global;
    // The hook is set before the host is constructed from this configuration.
    global.m_ReadyForSend = &RecordReadyForSend;
    HostTopology topology(config, 1);
    ManualTransportClock clock{1000};
    NetworkHost a(global, topology, clock.Get());
    ASSERT_TRUE(a.Init("127.0.0.1", 0));
    const uint16_t id = a.ClaimConnection();
    EXPECT_EQ(a.NotifyConnectionSendable(id), kTransportWrongConnection) << "not connected yet";
    EXPECT_EQ(a.SendQueuedMessages(id), kTransportWrongConnection);
    const HostAddress toB(hosts.b.GetPort());
    a.GetConnection(id)->Attach(toB.bytes, toB.length, 1, 0x1235, 0);
    // The request itself calls nothing; the hook has to wait until the connection has sent its
    // next packet.
    ASSERT_EQ(a.NotifyConnectionSendable(id), kTransportOk);
    const uint8_t data[4] = {1, 2, 3, 4};
    ASSERT_EQ(a.Send(id, 0, data, 4), kTransportOk);
    ASSERT_EQ(a.SendQueuedMessages(id), kTransportOk) << "at once, not after SendDelay";
    // Three units of time are far less than the delay of 50, so a packet seen here must have left
    // because of SendQueuedMessages.
    for (int s = 0; s < 3; ++s)
    {
        ++clock.time;
        a.Update();
    }
    ASSERT_EQ(g_ReadyForSendCalls.size(), 1u);
    EXPECT_EQ(g_ReadyForSendCalls[0].connectionId, id);
    EXPECT_EQ(g_ReadyForSendCalls[0].value, 1);
    ASSERT_EQ(a.Send(id, 0, data, 4), kTransportOk);
    // Sixty updates cover the delay of 50, so the second message leaves without being pushed. No
    // new request was made, so the hook stays silent.
    for (int s = 0; s < 60; ++s)
    {
        ++clock.time;
        a.Update();
    }
    EXPECT_EQ(g_ReadyForSendCalls.size(), 1u) << "once per request";
    EXPECT_EQ(a.GetConnection(id)->GetCounters().packetsSent, 2u) << "the second waited for SendDelay";
}

TEST(TransportHostDelivery, TwoStateUpdatesQueuedBeforeASendPassSendOnlyTheSecond)
{
    ConnectionConfig config = OneChannel(kQosTypeStateUpdate);
    // The delay keeps the first update queued long enough for the second to replace it.
    config.m_SendDelay = 5;
    TransportHostPair hosts(config);
    const Bytes first = NumberedPayload(1, 12);
    const Bytes second = NumberedPayload(2, 8);
    ASSERT_EQ(hosts.a.Send(hosts.idA, 0, first.data(), uint32_t(first.size())), kTransportOk);
    ASSERT_EQ(hosts.a.Send(hosts.idA, 0, second.data(), uint32_t(second.size())), kTransportOk);
    std::vector<Bytes> received;
    for (int s = 0; s < 50; ++s)
    {
        hosts.Step();
        for (Bytes& message : hosts.TakeReceivedByB())
            received.push_back(std::move(message));
    }
    // The newer state takes the place of the older one, so B never sees the 12-byte payload.
    EXPECT_EQ(received, (std::vector<Bytes>{second}));
    EXPECT_EQ(hosts.A().GetCounters().packetsSent, 1u);
}

TEST(TransportHostDelivery, OlderRevisionCombinesSmallReliableMessagesAndTheyArriveAsParts)
{
    ConnectionConfig config = OneChannel(kQosTypeReliable);
    // Six small messages therefore make one block of four and one of two, and the large message
    // adds a third.
    config.m_MaxCombinedReliableMessageCount = 4;
    TransportHostPair hosts(config, nullptr, 0);
    std::vector<Bytes> sent;
    for (uint32_t i = 0; i < 6; ++i)
    {
        // Sizes of 10 to 15 bytes make each part different, so a wrong split inside a combined
        // block shows.
        sent.push_back(NumberedPayload(i, 10 + i));
        ASSERT_EQ(hosts.a.Send(hosts.idA, 0, sent.back().data(), uint32_t(sent.back().size())), kTransportOk);
    }
    const Bytes large = NumberedPayload(9, 200); // above MaxCombinedReliableMessageSize: a block of its own
    sent.push_back(large);
    ASSERT_EQ(hosts.a.Send(hosts.idA, 0, large.data(), uint32_t(large.size())), kTransportOk);
    std::vector<Bytes> received;
    for (int s = 0; s < 50; ++s)
    {
        hosts.Step();
        for (Bytes& message : hosts.TakeReceivedByB())
            received.push_back(std::move(message));
    }
    EXPECT_EQ(received, sent) << "four combined, two combined, one alone: every part in order";
    EXPECT_EQ(hosts.A().GetReliableCounter(), 3) << "three numbered blocks";
    const ConnectionCounters& counters = hosts.A().GetCounters();
    EXPECT_EQ(counters.messagesSent, 7u);
    // Seven messages of 75 and 200 bytes in all: combining does not change what is counted as the
    // application's messages and bytes.
    EXPECT_EQ(counters.userBytes, 10u + 11 + 12 + 13 + 14 + 15 + 200);
    // 20 bytes of IPv4 header and 8 of UDP header for each packet.
    EXPECT_EQ(counters.fullBytes, counters.packetBytes + 28 * counters.packetsSent) << "IPv4 and UDP headers";
}

TEST(TransportHostDelivery, PacketSizesAboveMaxPacketSizeAreLoweredWhenTheHostIsMade)
{
    ConnectionConfig big = OneChannel(kQosTypeUnreliable);
    big.SetPacketSize(3000);
    ConnectionConfig small = OneChannel(kQosTypeUnreliable);
    GlobalConfig global;
    HostTopology topology(big, 1);
    // Exceptions are numbered from 0 in the log, so this small one is 0 and draws no warning,
    // while the big one added next is 1.
    topology.AddSpecialConnectionConfig(small);
    topology.AddSpecialConnectionConfig(big);
    ManualTransportClock clock{1000};
    // Must exist before the host, because the sizes are lowered and the warnings logged in its
    // constructor.
    LogCapture capture;
    NetworkHost host(global, topology, clock.Get());
    EXPECT_TRUE(capture.Contains("Topology default config PacketSize {3000} is greater than global config MaxPacketSize {2000} and will be decreased to {2000}"));
    EXPECT_TRUE(capture.Contains("Topology exception config {1} PacketSize {3000} is greater than global config MaxPacketSize {2000} and will be decreased to {2000}"));
    EXPECT_FALSE(capture.Contains("exception config {0}"));
    // Lowering a size is reported but is not an error, and nothing else may be logged on the way.
    for (const CapturedLogEntry& entry : capture.Entries())
    {
        EXPECT_EQ(entry.mode, static_cast<uint32_t>(kLogModeWarning)) << entry.message;
    }
    ASSERT_TRUE(host.Init("127.0.0.1", 0));
    const uint16_t id = host.ClaimConnection();
    const HostAddress self(host.GetPort());
    // The host is attached to itself as peer, which is enough for Send to accept messages. The
    // connection is an ordinary one and so uses the lowered default config.
    host.GetConnection(id)->Attach(self.bytes, self.length, id, host.GetConnection(id)->GetSession(), 0);
    // 1962 bytes is the most that a packet size of 2000 takes, and one byte more is refused. This
    // shows that the lowered size is the one in force, not the 3000 asked for.
    const Bytes fits(2000 - 38, 1);
    EXPECT_EQ(host.Send(id, 0, fits.data(), uint32_t(fits.size())), kTransportOk);
    EXPECT_EQ(host.Send(id, 0, fits.data(), uint32_t(fits.size() + 1)), kTransportMessageTooLong);
}

// Without SendDelay a message leaves on the sender's next update even when the clock has not
// moved, as do messages sent by SendQueuedMessages; with a SendDelay it waits for it.
TEST(TransportHostDelivery, AMessageWithoutSendDelayLeavesOnTheNextUpdateWithoutWaitingForATimerSlot)
{
    for (const uint32_t sendDelay : {0u, 10u})
    {
        SCOPED_TRACE(sendDelay);
        ConnectionConfig config = OneChannel(kQosTypeUnreliable);
        config.m_SendDelay = sendDelay;
        TransportHostPair hosts(config);
        const Bytes payload = NumberedPayload(5, 32);
        ASSERT_EQ(hosts.a.Send(hosts.idA, 0, payload.data(), uint32_t(payload.size())), kTransportOk);
        // Calls the updates directly instead of Step, so the clock stands still and no delay can
        // run out.
        hosts.a.Update();
        hosts.b.Update();
        std::vector<Bytes> received = hosts.TakeReceivedByB();
        if (sendDelay != 0)
        {
            // Shows that the delay really holds the message back; SendQueuedMessages then releases
            // it at the very same clock time.
            EXPECT_TRUE(received.empty());
            ASSERT_EQ(hosts.a.SendQueuedMessages(hosts.idA), kTransportOk);
            hosts.a.Update();
            hosts.b.Update();
            received = hosts.TakeReceivedByB();
        }
        ASSERT_EQ(received.size(), 1u);
        EXPECT_EQ(received[0], payload);
    }
}

// A sender whose reliable window is full waits for an acknowledgement, not for a guess of when
// one comes: the acknowledgement on the peer's next packet lets the rest go on the next update,
// long before RTT / 2 + AckDelay (500 ms here) has passed.
TEST(TransportHostDelivery, ASendHeldByAFullReliableWindowGoesOnTheAcknowledgementThatOpensIt)
{
    ConnectionConfig config = OneChannel(kQosTypeReliable);
    config.m_AcksType = 1;
    config.m_AckDelay = 500;
    config.m_InitialBandwidth = 100000000;
    TransportHostPair hosts(config);
    constexpr uint32_t kMessages = 40;
    // All 40 are accepted at once, but only 32 can be on the wire unacknowledged. The other 8 wait
    // in A.
    for (uint32_t i = 0; i < kMessages; ++i)
    {
        // One message a packet, so each takes a place in the window of 32.
        const Bytes payload = NumberedPayload(i, 1000);
        ASSERT_EQ(hosts.a.Send(hosts.idA, 0, payload.data(), uint32_t(payload.size())), kTransportOk);
    }
    std::vector<Bytes> received;
    for (int s = 0; s < 3; ++s)
    {
        hosts.Step();
        for (Bytes& message : hosts.TakeReceivedByB())
            received.push_back(message);
    }
    ASSERT_EQ(received.size(), 32u) << "the window holds 32 unacknowledged blocks";
    // B's own message gives the acknowledgements a packet to travel in; otherwise they could wait
    // for the delay of 500.
    const Bytes reply = NumberedPayload(99, 8);
    ASSERT_EQ(hosts.b.Send(hosts.idB, 0, reply.data(), uint32_t(reply.size())), kTransportOk);
    // Five steps are far fewer than 500, so the last 8 messages can only have been let go by the
    // acknowledgement in the reply.
    for (int s = 0; s < 5; ++s)
    {
        hosts.Step();
        for (Bytes& message : hosts.TakeReceivedByB())
            received.push_back(message);
    }
    ASSERT_EQ(received.size(), kMessages);
    // Messages held back by the window must still leave in the order in which they were queued.
    for (uint32_t i = 0; i < kMessages; ++i)
        EXPECT_EQ(PayloadNumber(received[i]), i);
}
