/*
 * Checks the host table's bookkeeping on one thread, with hosts that do nothing and a callback
 * that records which of them the table gives up. The tests play the reactor and the workers
 * themselves by dropping holds by hand, so the order of the drops is fixed. They follow a slot
 * from Add through RequestRemoval to the last drop and its reuse, then cover refused calls and the
 * texts logged for bad ids.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Networking/Transport/Manager/HostTable.h"

namespace
{
// The table tests tell hosts apart by address alone, so no socket is needed.
class StandInHost : public ReactorHost
{
public:
    int GetSocketDescriptor() const override { return -1; }
    bool ReceiveAll() override { return true; }
    void Flush() override {}
    void CloseSocket() override {}
    void RelayRegistrationTick(uint32_t) override {}
};

struct Destroyed
{
    // Kept in order and with repeats, so a host destroyed twice would fail the comparison with a
    // single entry.
    std::vector<ReactorHost*> hosts;
    static void Record(ReactorHost* host, void* user) { static_cast<Destroyed*>(user)->hosts.push_back(host); }
};
}

// A host arrives fully held; it is destroyed only when the reactor and every worker have let go,
// in either order, and its slot comes back free with the next generation and is reused first.
TEST(TransportHostTable, AHostGoesOnlyWhenTheReactorAndEveryWorkerLetGo)
{
    for (const bool reactorFirst : {true, false})
    {
        SCOPED_TRACE(reactorFirst);
        Destroyed destroyed;
        StandInHost a, b, c;
        // Three slots and two workers, so each host starts with three holds: one of the reactor
        // and one for each worker.
        HostTable table(3, 2, &Destroyed::Record, &destroyed);
        ASSERT_EQ(table.Add(&a), 0);
        ASSERT_EQ(table.Add(&b), 1);
        EXPECT_EQ(table.GetLiveHosts(), 2);
        EXPECT_EQ(table.GetSlot(1).reactorHold.load(), 1u);
        EXPECT_EQ(table.GetSlot(1).workerHolds[1].load(), 1u);
        EXPECT_EQ(table.GetCurrentHost(0, 0), &a);

        // Starts at 9 so that the 0 expected below proves RequestRemoval wrote it.
        uint8_t generation = 9;
        ASSERT_TRUE(table.RequestRemoval(0, &generation));
        EXPECT_EQ(generation, 0);
        EXPECT_EQ(table.GetCurrentHost(0, 0), nullptr) << "a host in removal takes no more work";
        if (reactorFirst)
            table.DropReactorHold(0);
        table.DropWorkerHold(0, 0);
        table.DropWorkerHold(0, 1);
        // With the reactor first, all three holds are gone by now and the list must be filled;
        // otherwise the reactor's hold remains and the list must still be empty.
        EXPECT_TRUE(destroyed.hosts.empty() != reactorFirst);
        if (!reactorFirst)
            table.DropReactorHold(0);
        EXPECT_EQ(destroyed.hosts, std::vector<ReactorHost*>{&a});
        EXPECT_EQ(table.GetSlot(0).state.load(), uint32_t(kHostSlotFree));
        EXPECT_EQ(table.GetSlot(0).generation.load(), 1);
        EXPECT_EQ(table.GetLiveHosts(), 1);

        ASSERT_EQ(table.Add(&c), 0) << "the freed slot first";
        EXPECT_EQ(table.GetCurrentHost(0, 0), nullptr) << "the old generation is stale";
        EXPECT_EQ(table.GetCurrentHost(0, 1), &c);
        // Still 2 after three Adds, since the third host took slot 0 again instead of opening slot
        // 2.
        EXPECT_EQ(table.GetUsedCount(), 2u);
    }
}

TEST(TransportHostTable, TheTableRefusesAHostBeyondItsSizeAndBadRemovals)
{
    // Declared before the table, so the record is still there for a callback made while the table
    // is destroyed.
    Destroyed destroyed;
    StandInHost hosts[3];
    HostTable table(2, 1, &Destroyed::Record, &destroyed);
    ASSERT_EQ(table.Add(&hosts[0]), 0);
    ASSERT_EQ(table.Add(&hosts[1]), 1);
    LogCapture capture;
    EXPECT_FALSE(table.HasRoomForHost());
    EXPECT_TRUE(capture.Contains("maximum hosts cannot exceed {2}"));
    EXPECT_EQ(table.Add(&hosts[2]), -1);
    EXPECT_TRUE(capture.Contains("maximum hosts {2} has been already reached"));

    uint8_t generation = 0;
    // One id below the range, the first one past a table of two, and one far beyond.
    for (const int32_t id : {-1, 2, 200})
    {
        EXPECT_FALSE(table.RequestRemoval(id, &generation));
        EXPECT_TRUE(capture.Contains("host id {" + std::to_string(id) + "} out of bound or host has been already removed")) << id;
    }
    ASSERT_TRUE(table.RequestRemoval(1, &generation));
    EXPECT_FALSE(table.RequestRemoval(1, &generation)) << "twice";
    // No hold was dropped, so the accepted removal of host 1 has not destroyed it.
    EXPECT_TRUE(destroyed.hosts.empty());
}

// The host id check of every operation, with its texts; a failed host is removed by the check.
TEST(TransportHostTable, TheHostIdCheckNamesWhatIsWrong)
{
    Destroyed destroyed;
    StandInHost hosts[3];
    HostTable table(4, 1, &Destroyed::Record, &destroyed);
    table.Add(&hosts[0]);
    table.Add(&hosts[1]);
    table.Add(&hosts[2]);
    uint8_t generation = 0;
    // Its holds are never dropped, so slot 1 stays in removal and does not become free.
    table.RequestRemoval(1, &generation);
    table.MarkFailed(2);
    EXPECT_EQ(table.GetSlot(2).state.load(), uint32_t(kHostSlotFailed));

    struct Case
    {
        int32_t id;
        bool webSocket;
        bool refuse;
        bool valid;
        const char* text;
    };
    // The order of the rows matters: the first check of id 2 finds it failed and starts its
    // removal, so the same call then reports it as already deleted. Id 3 is out of bounds although
    // the table has four slots, because the bound is the three slots used so far.
    const Case cases[] = {
        {0, false, false, true, nullptr},
        {3, false, false, false, "host id out of bound id {3} max id should be greater 0 and less than {3}"},
        {-1, false, false, false, "host id out of bound id {-1} max id should be greater 0 and less than {3}"},
        {1, false, false, false, "host id {1} has been already deleted"},
        {2, false, false, false, "host id {2} invoked wrong io operation and will be deleted"},
        {2, false, false, false, "host id {2} has been already deleted"},
        {kWebSocketHostId, false, false, false, "web socket host doesn't exist"},
        {kWebSocketHostId, true, true, false, "the function called has not been supported for web sockets communication"},
        {kWebSocketHostId, true, false, true, nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.id);
        // A new capture for each row, so a text logged by an earlier row cannot satisfy this one.
        LogCapture capture;
        EXPECT_EQ(table.CheckHost(c.id, c.webSocket, c.refuse), c.valid);
        if (c.text != nullptr)
            EXPECT_TRUE(capture.Contains(c.text)) << c.text;
        else
            EXPECT_TRUE(capture.Empty());
    }
    // The check moved the slot from failed to removing; it is not free yet, as its holds remain.
    EXPECT_EQ(table.GetSlot(2).state.load(), uint32_t(kHostSlotRemoving));
}
