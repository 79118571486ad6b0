#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <sys/socket.h>
#include <vector>

#include "Runtime/Core/Logging/Tests/ConsoleCapture.h"
#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Core/Threads/Tests/PollUntil.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Networking/Sockets/SocketAddress.h"
#include "Runtime/Networking/Sockets/UdpSocket.h"
#include "Runtime/Networking/Transport/Host/PacketProcessor.h"
#include "Runtime/Networking/Transport/Host/ReceiveMonitor.h"
#include "Runtime/Networking/Transport/Host/TransportClock.h"
#include "Runtime/Networking/Transport/Packets/PacketBuffer.h"
#include "Runtime/Networking/Transport/Tests/LossyUdpRelay.h"

namespace
{
// Copies the bytes out and takes no reference, so the processor can reuse the buffer as soon as
// Route returns. A router that kept the buffers would empty the pool of 4 used in the burst test.
class RecordingRouter : public DatagramRouter
{
public:
    void Route(PacketBuffer& datagram) override
    {
        datagrams.emplace_back(datagram.Data(), datagram.Data() + datagram.m_Length);
        hostIds.push_back(datagram.m_HostId);
    }
    std::vector<std::vector<uint8_t>> datagrams;
    std::vector<int32_t> hostIds;
};

// The default initializers of the two arrays and lengths run before the constructor body, so the
// parsed address is not zeroed again afterwards.
struct LoopbackAddress
{
    explicit LoopbackAddress(uint16_t port) { length = uint32_t(ParseSocketAddress("127.0.0.1", port, bytes, sizeof(bytes), AF_INET)); }
    uint8_t bytes[kSocketAddressBufferSize] = {};
    uint32_t length = 0;
};

PacketBuffer* TransportDatagram(PacketBufferPool& pool, uint16_t port, const std::vector<uint8_t>& bytes)
{
    PacketBuffer* buffer = pool.Take();
    memcpy(buffer->Data(), bytes.data(), bytes.size());
    buffer->m_Length = uint32_t(bytes.size());
    const LoopbackAddress address(port);
    memcpy(buffer->m_Address, address.bytes, address.length);
    buffer->m_AddressLength = address.length;
    return buffer;
}

// Reads until `count` datagrams were routed or the bound is reached.
void ReceiveUntil(PacketProcessor& processor, RecordingRouter& router, size_t count)
{
    // The outcome of the poll is dropped, so callers check the router's count themselves. The
    // router keeps what earlier calls recorded, which makes `count` a total and not an increment.
    PollUntil([&] {
        processor.ReceiveAll(router);
        return router.datagrams.size() >= count;
    });
}
}

TEST(TransportPacketProcessor, APortInUseLeavesTheHostWithoutASocket)
{
    PacketBufferPool pool(2000, 4);
    ReceiveMonitor monitor;
    ManualTransportClock clock;
    PacketProcessorSettings settings;
    settings.address = "127.0.0.1";
    PacketProcessor first(settings, pool, monitor, clock.Get());
    ASSERT_TRUE(first.IsSocketOpen());
    // The port the first processor really got goes into the shared settings, so the second asks
    // for one that is known to be taken.
    settings.port = first.GetPort();
    LogCapture capture;
    PacketProcessor second(settings, pool, monitor, clock.Get());
    EXPECT_FALSE(second.IsSocketOpen());
    EXPECT_TRUE(capture.Contains("Cannot open socket on ip {127.0.0.1} and port {" + std::to_string(settings.port) + "}"));
}

TEST(TransportPacketProcessor, ReadsABurstRoutesLongDatagramsAndWarnsOfShortOnes)
{
    PacketBufferPool pool(2000, 4);
    ReceiveMonitor monitor;
    ManualTransportClock clock;
    clock.time = 5000;
    PacketProcessorSettings settings;
    settings.hostId = 3;
    settings.address = "127.0.0.1";
    // Nothing is read until all 21 datagrams are sent, so the socket's own buffer has to hold the
    // whole burst; 1 << 18 asks for 262144 bytes.
    settings.receiveBufferSize = 1 << 18;
    PacketProcessor processor(settings, pool, monitor, clock.Get());
    ASSERT_TRUE(processor.IsSocketOpen());
    UdpSocket sender;
    ASSERT_TRUE(sender.Bind("127.0.0.1", 0));
    const LoopbackAddress target(processor.GetPort());
    const uint8_t bytes[8] = {0, 1, 2, 3, 4, 5, 6, 7};
    ConsoleCapture console;
    // Five bytes is one less than the shortest datagram that is routed. It is sent first, so it
    // has been read and counted by the time the 20 longer ones of 6, 7 and 8 bytes have arrived.
    sender.SendTo(bytes, 5, target.bytes, target.length);
    for (int i = 0; i < 20; ++i)
        sender.SendTo(bytes, 6 + i % 3, target.bytes, target.length);
    RecordingRouter router;
    ReceiveUntil(processor, router, 20);
    EXPECT_EQ(router.datagrams.size(), 20u) << "the pool of 4 is reused for every datagram";
    EXPECT_EQ(router.hostIds[0], 3);
    EXPECT_EQ(processor.GetShortDatagramCount(), 1u);
    EXPECT_NE(console.Text().find("Warning: Received packet has size less than Packet header, possible hack attack\n"), std::string::npos);
    EXPECT_EQ(pool.GetInUse(), 0u);
}

TEST(TransportPacketProcessor, TheOutputQueueHoldsItsCapacityUntilAFlush)
{
    struct Row
    {
        uint32_t capacity;
        uint32_t accepted; // of 5 queued before a flush
    };
    // Capacity 2 takes the first 2 datagrams and refuses the other 3; capacity 0 means no bound,
    // so all 5 are taken.
    const Row rows[] = {{2, 2}, {0, 5}};
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.capacity);
        PacketBufferPool receive(2000, 8);
        // The send pool is separate from the receive pool, so its count in use shows the queued
        // datagrams alone. Both pools are declared before the processors and therefore outlive
        // them, which lets a processor return queued buffers while it is destroyed.
        PacketBufferPool send(2000, 8);
        ReceiveMonitor monitor;
        ManualTransportClock clock;
        PacketProcessorSettings settings;
        settings.address = "127.0.0.1";
        settings.outputCapacity = row.capacity;
        PacketProcessor processor(settings, receive, monitor, clock.Get());
        PacketProcessor peer(settings, receive, monitor, clock.Get());
        uint32_t accepted = 0;
        uint64_t allocations = 0;
        for (uint8_t i = 0; i < 5; ++i)
        {
            // The third byte carries the position in the queue, which is how the receiving side
            // checks the order later.
            PacketBuffer* datagram = TransportDatagram(send, peer.GetPort(), {0, 9, i, 0, 0, 0});
            // The counter is read right around Enqueue, so the allocations made while building the
            // datagram are not charged to the queue.
            const uint64_t before = GetThreadAllocationCount();
            const bool queued = processor.Enqueue(datagram);
            allocations += GetThreadAllocationCount() - before;
            // A refused datagram still belongs to the caller. Without the release below, the row
            // with capacity 2 would end with 3 buffers in use after the flush.
            if (queued)
                ++accepted;
            else
                datagram->Release();
        }
        EXPECT_EQ(accepted, row.accepted);
        if (row.capacity != 0)
        {
            EXPECT_EQ(allocations, 0u) << "a bounded queue's nodes are made with it";
        }
        EXPECT_EQ(processor.GetQueuedCount(), row.accepted);
        processor.Flush();
        EXPECT_EQ(processor.GetQueuedCount(), 0u);
        EXPECT_EQ(send.GetInUse(), 0u) << "flushed buffers went back";
        RecordingRouter router;
        ReceiveUntil(peer, router, row.accepted);
        ASSERT_EQ(router.datagrams.size(), row.accepted);
        EXPECT_EQ(router.datagrams[1][2], 1) << "in queue order";
        PacketBuffer* again = TransportDatagram(send, peer.GetPort(), {0, 9, 9, 0, 0, 0});
        EXPECT_TRUE(processor.Enqueue(again)) << "room again after the flush";
        // A processor torn down with datagrams still queued gives them back.
    }
}

TEST(TransportReceiveMonitor, OverflowPercentageCoversTheLastCompletedWindow)
{
    ReceiveMonitor monitor;
    monitor.Reset(0);
    for (uint32_t i = 0; i < 1000; ++i)
    {
        // Of 1000 values, i = 0, 20, ... 980 meet this, which gives 50 drops. The two calls lie on
        // either side of the limit: 100 + 1 goes over 100 and counts as a drop, 99 + 1 just fits
        // and does not.
        if (i % 20 == 0)
        {
            EXPECT_TRUE(monitor.CountDrop(100, 1, 100));
        }
        EXPECT_FALSE(monitor.CountDrop(99, 1, 100));
        monitor.OnDatagram(i);
    }
    EXPECT_EQ(monitor.OverflowPercentage(), 0u) << "the window is still open";
    // This datagram closes the window opened at 0 and is itself counted in it: 50 of 1001
    // truncates to 4, where 50 of 1000 would have given 5.
    monitor.OnDatagram(1001);
    EXPECT_EQ(monitor.OverflowPercentage(), 4u) << "50 of 1001: 4.99 % truncated";
    for (uint32_t i = 0; i < 10; ++i)
        monitor.OnDatagram(1500 + i);
    // Time 2002 is 1001 after the last window closed, so this one closes too, and its result
    // replaces the 4 instead of being averaged with it.
    monitor.OnDatagram(2002);
    EXPECT_EQ(monitor.OverflowPercentage(), 0u) << "a new window without drops";
}

// Sends 300 numbered datagrams from A through the relay to B, then compares what B got with the
// relay's own counts and its list of dropped ordinals. A second relay with the same schedule must
// drop the same ordinals.
TEST(TransportLossyUdpRelay, ForwardsBothWaysAndLogsWhatItDid)
{
    UdpSocket a;
    UdpSocket b;
    ASSERT_TRUE(a.Bind("127.0.0.1", 0));
    ASSERT_TRUE(b.Bind("127.0.0.1", 0));
    LossyUdpRelaySchedule schedule;
    schedule.seed = 42;
    schedule.dropPercent = 10;
    schedule.reorderPercent = 10;
    schedule.duplicatePercent = 5;
    LossyUdpRelay relay(uint16_t(GetSocketPort(a.GetDescriptor())), uint16_t(GetSocketPort(b.GetDescriptor())), schedule);
    ASSERT_TRUE(relay.IsRunning());
    const LoopbackAddress toRelay(relay.GetPortForA());
    constexpr uint32_t kCount = 300;
    std::vector<uint32_t> received;
    const auto drain = [&] {
        uint8_t bytes[16];
        uint8_t from[kSocketAddressBufferSize];
        uint32_t fromLength = sizeof(from);
        // Datagrams sent here are 4 bytes long, so any other result, such as nothing waiting, ends
        // the loop. The address length is both input and output, hence its reset after each
        // receive.
        while (b.ReceiveFrom(bytes, sizeof(bytes), from, &fromLength) == 4)
        {
            received.push_back(uint32_t(bytes[0] << 8 | bytes[1]));
            fromLength = sizeof(from);
        }
    };
    // Paced in small batches: the loss must be the relay's, never the sockets' buffers'.
    for (uint32_t i = 0; i < kCount; ++i)
    {
        // The ordinal goes high byte first: 299 is sent as 1 and 43, and the drain rebuilds it as
        // 1 * 256 + 43.
        const uint8_t bytes[4] = {uint8_t(i >> 8), uint8_t(i), 0, 0};
        a.SendTo(bytes, sizeof(bytes), toRelay.bytes, toRelay.length);
        // After every 20th datagram the sender waits until the relay has received all so far, for
        // example 20 at i = 19. Draining B during the wait keeps its socket buffer from filling
        // up.
        if (i % 20 == 19)
            PollUntil([&] {
                drain();
                return relay.GetCounts(true).received == i + 1;
            });
    }
    // The relay having received everything is not enough, as forwarded datagrams may still be on
    // their way to B; both conditions have to hold before the relay is stopped.
    PollUntil([&] {
        drain();
        const LossyUdpRelayCounts counts = relay.GetCounts(true);
        return counts.received == kCount && received.size() == counts.forwarded;
    });
    relay.Stop();
    // The flag picks the direction: true is from A to B, false is from B to A.
    const LossyUdpRelayCounts counts = relay.GetCounts(true);
    EXPECT_EQ(counts.received, kCount);
    EXPECT_GT(counts.dropped, 0u);
    EXPECT_GT(counts.reordered, 0u);
    EXPECT_GT(counts.duplicated, 0u);
    // A dropped datagram is forwarded zero times and a duplicated one twice, so 30 drops and 15
    // duplicates would leave 285 of the 300.
    EXPECT_EQ(counts.forwarded, kCount - counts.dropped + counts.duplicated);
    EXPECT_EQ(received.size(), counts.forwarded);
    // The relay counts its ordinals from 0 in order of arrival, which matches the payload because
    // A sends from one socket in order.
    for (uint32_t ordinal : relay.GetDroppedOrdinals(true))
        EXPECT_EQ(std::count(received.begin(), received.end(), ordinal), 0) << ordinal;
    bool outOfOrder = false;
    // The comparison is strict, so a duplicate right behind its original does not pass for
    // reordering.
    for (size_t i = 1; i < received.size(); ++i)
        outOfOrder = outOfOrder || received[i] < received[i - 1];
    EXPECT_TRUE(outOfOrder);

    // The same seed makes the same decisions.
    LossyUdpRelay again(uint16_t(GetSocketPort(a.GetDescriptor())), uint16_t(GetSocketPort(b.GetDescriptor())), schedule);
    const LoopbackAddress toAgain(again.GetPortForA());
    for (uint32_t i = 0; i < kCount; ++i)
    {
        // The same 300 datagrams are sent in the same order, since the lists of dropped ordinals
        // can only be compared if both relays decide about the same sequence.
        const uint8_t bytes[4] = {uint8_t(i >> 8), uint8_t(i), 0, 0};
        a.SendTo(bytes, sizeof(bytes), toAgain.bytes, toAgain.length);
        if (i % 20 == 19)
            PollUntil([&] {
                drain();
                return again.GetCounts(true).received == i + 1;
            });
    }
    PollUntil([&] { return again.GetCounts(true).received == kCount; });
    again.Stop();
    EXPECT_EQ(again.GetDroppedOrdinals(true), relay.GetDroppedOrdinals(true));
}

TEST(TransportLossyUdpRelay, LearnsAPeerAOfPortZeroFromItsFirstDatagram)
{
    UdpSocket a;
    UdpSocket b;
    ASSERT_TRUE(a.Bind("127.0.0.1", 0));
    ASSERT_TRUE(b.Bind("127.0.0.1", 0));
    LossyUdpRelay relay(0, uint16_t(GetSocketPort(b.GetDescriptor())), LossyUdpRelaySchedule());
    ASSERT_TRUE(relay.IsRunning());
    // Polls for a single byte, setting the address length anew for each attempt, and checks its
    // value so that an empty or wrong delivery fails.
    const auto receive = [](UdpSocket& socket, uint8_t expected) {
        uint8_t byte = 0;
        uint8_t from[kSocketAddressBufferSize];
        bool got = false;
        PollUntil([&] {
            uint32_t fromLength = sizeof(from);
            got = socket.ReceiveFrom(&byte, 1, from, &fromLength) == 1;
            return got;
        });
        EXPECT_TRUE(got);
        EXPECT_EQ(byte, expected);
    };
    const uint8_t fromA = 1;
    const LoopbackAddress toRelayA(relay.GetPortForA());
    // A has to speak first: with port 0 the relay has no address to send B's answers to until this
    // datagram arrives.
    a.SendTo(&fromA, 1, toRelayA.bytes, toRelayA.length);
    receive(b, fromA);
    // B's answer goes back to where A's datagram came from.
    const uint8_t fromB = 2;
    const LoopbackAddress toRelayB(relay.GetPortForB());
    b.SendTo(&fromB, 1, toRelayB.bytes, toRelayB.length);
    receive(a, fromB);
    relay.Stop();
    EXPECT_EQ(relay.GetCounts(false).forwarded, 1u);
}
