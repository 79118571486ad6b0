// The simulator with a scripted random source: loss, the exponential delay with its minimum and
// cap, the tick below which nothing waits, the order of one connection's datagrams, and the pool
// left empty whatever still waits.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/MemoryLabels.h"
#include "Runtime/Networking/Transport/Simulator/NetworkSimulator.h"

namespace
{
// Hands out the scripted numbers in turn, then the last one again.
struct ScriptedRandom
{
    std::vector<uint32_t> values;
    size_t next = 0;

    static uint32_t Draw(void* user)
    {
        ScriptedRandom& random = *static_cast<ScriptedRandom*>(user);
        const uint32_t value = random.values[random.next < random.values.size() ? random.next : random.values.size() - 1];
        ++random.next;
        return value;
    }
};

struct Delivered
{
    SimulatedDirection direction;
    uint32_t id;
    std::string bytes;
};

void Collect(SimulatedDirection direction, const SimulatedDatagram& datagram, void* user)
{
    static_cast<std::vector<Delivered>*>(user)->push_back(
        {direction, datagram.id, std::string(reinterpret_cast<const char*>(datagram.Data()), datagram.length)});
}

constexpr uint32_t kTick = 10;
constexpr uint32_t kLargestDelay = 200;
constexpr uint32_t kLargestDatagram = 100;
constexpr uint32_t kStart = 1000;

// A loss draw that never loses (the top of the range) and a delay draw of u = 0, which gives the
// minimum.
constexpr uint32_t kNoLoss = 0xFFFFFFFFu;
constexpr uint32_t kMinimumDelay = 0;

SimulatedConnection ConnectionWith(int32_t minimum, int32_t average, float loss, uint32_t id = 7)
{
    SimulatedConnection connection;
    connection.config = {minimum, average, minimum, average, loss};
    connection.id = id;
    return connection;
}

bool DelayText(NetworkSimulator& simulator, SimulatedDirection direction, SimulatedConnection* connection, const std::string& text, uint32_t now)
{
    return simulator.Delay(direction, connection, "peer", 4, reinterpret_cast<const uint8_t*>(text.data()), uint32_t(text.size()), now);
}
} // namespace

TEST(NetworkSimulator, LossOfNoneKeepsEveryDatagramAndLossOfAllDropsEvery)
{
    struct Case
    {
        float loss;
        size_t delivered;
    };
    for (const Case& row : {Case{0.0f, 5}, Case{100.0f, 0}})
    {
        SCOPED_TRACE(row.loss);
        // Loss draws from the bottom of the range: the lowest a 100 % loss must still drop, and
        // the one a 0 % loss must still keep.
        ScriptedRandom random{{0, kMinimumDelay}};
        NetworkSimulator simulator(kTick, kLargestDelay, kLargestDatagram, kStart, &ScriptedRandom::Draw, &random);
        SimulatedConnection connection = ConnectionWith(50, 50, row.loss);
        for (int i = 0; i < 5; ++i)
        {
            random.values = {i == 4 ? 0xFFFFFFFFu : 0u, kMinimumDelay};
            random.next = 0;
            EXPECT_TRUE(DelayText(simulator, kSimulatedOutgoing, &connection, "d" + std::to_string(i), kStart));
        }
        std::vector<Delivered> delivered;
        simulator.Advance(kStart + kLargestDelay + kTick, &Collect, &delivered);
        EXPECT_EQ(delivered.size(), row.delivered);
        EXPECT_EQ(simulator.GetWaitingCount(), 0u);
    }
}

TEST(NetworkSimulator, EqualMinimumAndAverageDelayEveryDatagramByTheMinimumCappedAtTheLargestDelay)
{
    struct Case
    {
        int32_t delay;
        uint32_t expected;
    };
    for (const Case& row : {Case{50, 50}, Case{120, 120}, Case{500, kLargestDelay}})
    {
        SCOPED_TRACE(row.delay);
        // Whatever the draw, a mean equal to the minimum leaves nothing above it.
        ScriptedRandom random{{kNoLoss, 0x80000000u}};
        NetworkSimulator simulator(kTick, kLargestDelay, kLargestDatagram, kStart, &ScriptedRandom::Draw, &random);
        SimulatedConnection connection = ConnectionWith(row.delay, row.delay, 0.0f);
        ASSERT_TRUE(DelayText(simulator, kSimulatedIncoming, &connection, "late", kStart));
        EXPECT_EQ(connection.lastIncoming, kStart + row.expected);
        std::vector<Delivered> delivered;
        simulator.Advance(kStart + row.expected, &Collect, &delivered);
        EXPECT_TRUE(delivered.empty()) << "handed on before its delay ran out";
        simulator.Advance(kStart + row.expected + 1, &Collect, &delivered);
        ASSERT_EQ(delivered.size(), 1u);
        EXPECT_EQ(delivered[0].direction, kSimulatedIncoming);
        EXPECT_EQ(delivered[0].id, 7u);
        EXPECT_EQ(delivered[0].bytes, "late");
    }
}

TEST(NetworkSimulator, TheExponentialDelayStartsAtTheMinimumAndAnEndlessDrawWaitsTheLargestDelay)
{
    struct Case
    {
        uint32_t draw;
        uint32_t expected;
    };
    // min 20, average 60: u = 0 gives 20; u = 1 - 1/e gives 20 + 40 = 60; u = 1 gives ln 0, the cap.
    for (const Case& row : {Case{0, 20}, Case{2714937127u, 60}, Case{0xFFFFFFFFu, kLargestDelay}})
    {
        SCOPED_TRACE(row.draw);
        ScriptedRandom random{{kNoLoss, row.draw}};
        NetworkSimulator simulator(kTick, kLargestDelay, kLargestDatagram, kStart, &ScriptedRandom::Draw, &random);
        SimulatedConnection connection = ConnectionWith(20, 60, 0.0f);
        ASSERT_TRUE(DelayText(simulator, kSimulatedOutgoing, &connection, "x", kStart));
        EXPECT_EQ(connection.lastOutgoing, kStart + row.expected);
    }
}

TEST(NetworkSimulator, WhatTheSimulatorDoesNotTakeIsLeftToTheCaller)
{
    ScriptedRandom random{{kNoLoss, kMinimumDelay}};
    NetworkSimulator simulator(kTick, kLargestDelay, kLargestDatagram, kStart, &ScriptedRandom::Draw, &random);
    // A delay under one tick goes at once.
    SimulatedConnection quick = ConnectionWith(kTick - 1, kTick - 1, 0.0f);
    EXPECT_FALSE(DelayText(simulator, kSimulatedOutgoing, &quick, "now", kStart));
    // A connection without a record.
    EXPECT_FALSE(DelayText(simulator, kSimulatedOutgoing, nullptr, "none", kStart));
    // A datagram longer than the largest is reported and goes its normal way.
    SimulatedConnection slow = ConnectionWith(50, 50, 100.0f);
    LogCapture log;
    EXPECT_FALSE(DelayText(simulator, kSimulatedOutgoing, &slow, std::string(kLargestDatagram + 1, 'x'), kStart));
    EXPECT_EQ(log.Messages(), std::vector<std::string>{"packet length too big; packet length {101}, max length {100}"});
    EXPECT_TRUE(DelayText(simulator, kSimulatedOutgoing, &slow, std::string(kLargestDatagram, 'x'), kStart));
    EXPECT_EQ(simulator.GetWaitingCount(), 0u);
}

TEST(NetworkSimulator, ADatagramThatDrawsAShorterDelayStillFollowsTheOneSentBeforeIt)
{
    // The first draws 150 ms past the minimum, the second the minimum alone.
    ScriptedRandom random{{kNoLoss, 0xFFFFFFFFu, kNoLoss, kMinimumDelay}};
    NetworkSimulator simulator(kTick, kLargestDelay, kLargestDatagram, kStart, &ScriptedRandom::Draw, &random);
    SimulatedConnection connection = ConnectionWith(20, 60, 0.0f);
    ASSERT_TRUE(DelayText(simulator, kSimulatedOutgoing, &connection, "first", kStart));
    ASSERT_TRUE(DelayText(simulator, kSimulatedOutgoing, &connection, "second", kStart + 5));
    EXPECT_EQ(connection.lastOutgoing, kStart + kLargestDelay);
    std::vector<Delivered> delivered;
    for (uint32_t now = kStart; now <= kStart + kLargestDelay + 2 * kTick; now += 3)
        simulator.Advance(now, &Collect, &delivered);
    ASSERT_EQ(delivered.size(), 2u);
    EXPECT_EQ(delivered[0].bytes, "first");
    EXPECT_EQ(delivered[1].bytes, "second");
}

TEST(NetworkSimulator, DestroyingItWithDatagramsWaitingLeavesNoMemory)
{
    const int64_t before = GetMemoryLabelLiveBytes(kMemZnet);
    {
        ScriptedRandom random{{kNoLoss, kMinimumDelay}};
        NetworkSimulator simulator(kTick, kLargestDelay, kLargestDatagram, kStart, &ScriptedRandom::Draw, &random);
        EXPECT_STREQ(simulator.GetPool().GetName(), "SimPacketPool");
        EXPECT_EQ(simulator.GetSlotCount(), kLargestDelay / kTick + 1);
        SimulatedConnection odd = ConnectionWith(50, 50, 0.0f, 1);
        SimulatedConnection even = ConnectionWith(50, 50, 0.0f, 2);
        for (int i = 0; i < 200; ++i)
        {
            EXPECT_TRUE(DelayText(simulator, kSimulatedOutgoing, &odd, "o", kStart));
            EXPECT_TRUE(DelayText(simulator, kSimulatedIncoming, &odd, "i", kStart));
            EXPECT_TRUE(DelayText(simulator, kSimulatedIncoming, &even, "e", kStart));
        }
        EXPECT_EQ(simulator.GetWaitingCount(), 600u);
        EXPECT_GT(GetMemoryLabelLiveBytes(kMemZnet), before);
    }
    EXPECT_EQ(GetMemoryLabelLiveBytes(kMemZnet), before);
}
