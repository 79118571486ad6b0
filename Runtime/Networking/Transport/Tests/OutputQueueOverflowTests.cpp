#include <gtest/gtest.h>

#include "Runtime/Networking/Transport/Config/QosTable.h"
#include "Runtime/Networking/Transport/Host/NetworkHost.h"
#include "Runtime/Networking/Transport/Host/PacketProcessor.h"
#include "Runtime/Networking/Transport/Tests/TransportHostPair.h"

namespace
{
// System packets that find the output queue full are dropped (the timers send the next one); their
// buffers must go back to the pool, or a host that once overflowed its queue runs out of packets.
TEST(TransportOutputQueue, ConnectRequestsThatFindTheQueueFullGiveTheirBuffersBack)
{
    ManualTransportClock clock{1000};
    GlobalConfig global;
    global.m_ReactorMaximumSentMessages = 2;
    NetworkHost host(global, HostTopology(OneChannel(kQosTypeUnreliable), 4), clock.Get());
    ASSERT_TRUE(host.Init("127.0.0.1", 0));
    uint8_t error = 0;
    for (int i = 0; i < 4; ++i)
        ASSERT_NE(host.Connect("127.0.0.1", 9, 0, &error), 0) << i;
    for (int step = 0; step < 5; ++step)
    {
        clock.time += 1000;
        host.RunWorkerStep(clock.time);
    }
    EXPECT_EQ(host.Processor().GetQueuedCount(), 2u);
    EXPECT_EQ(host.GetPacketsInUse(), 2u) << "only the queued packets hold buffers";
}
}
