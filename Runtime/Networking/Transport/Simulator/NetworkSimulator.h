#pragma once
// Delays and drops a connection's datagrams at random, so that a development build can try a game
// under bad network conditions. Three wheels of delay slots, one for outgoing datagrams and two
// for incoming ones, advance once per tick; a delayed datagram waits in a block of the
// "SimPacketPool" until its slot comes round, then goes to the sink. The player build has no
// caller: connecting with a simulator is refused there. One worker's: no lock.
#include <cstdint>

#include "Runtime/Memory/Pools/FixedSizePool.h"
#include "Runtime/Networking/Transport/Simulator/ConnectionSimulatorConfig.h"

/// A connection under simulation: its record and the times its last delayed datagram of each
/// direction is due (transport milliseconds, 0 for none).
struct SimulatedConnection
{
    ConnectionSimulatorConfig config;
    uint32_t id = 0;
    uint32_t lastOutgoing = 0;
    uint32_t lastIncoming = 0;
};

/// What precedes a delayed datagram in its block.
struct SimulatedDatagram
{
    uint32_t id = 0;
    uint32_t addressLength = 0;
    uint32_t length = 0;
    uint32_t reserved = 0;
    uint8_t address[128] = {};
    SimulatedDatagram* next = nullptr;
    uint64_t padding = 0;

    uint8_t* Data() { return reinterpret_cast<uint8_t*>(this + 1); }
    const uint8_t* Data() const { return reinterpret_cast<const uint8_t*>(this + 1); }
};
static_assert(sizeof(SimulatedDatagram) == 160, "a delayed datagram's header takes 160 bytes");

enum SimulatedDirection : uint8_t
{
    kSimulatedOutgoing = 0,
    kSimulatedIncoming = 1,
};

class NetworkSimulator
{
public:
    /// Receives each datagram whose delay ran out, to send or to process; the block goes back to
    /// the pool once the call returns.
    using Sink = void (*)(SimulatedDirection direction, const SimulatedDatagram& datagram, void* user);
    /// A 32-bit random number; `user` is the generator's own state.
    using Random = uint32_t (*)(void* user);

    /// `tick` and `largestDelay` in milliseconds (a tick of 0 counts as 1); datagrams of up to
    /// `largestDatagram` bytes; the wheels' first tick is due at `now`.
    NetworkSimulator(uint32_t tick, uint32_t largestDelay, uint32_t largestDatagram, uint32_t now, Random random, void* randomUser);
    /// Returns every waiting datagram to the pool, then frees the pool.
    ~NetworkSimulator();
    NetworkSimulator(const NetworkSimulator&) = delete;
    NetworkSimulator& operator=(const NetworkSimulator&) = delete;

    /// True when the simulator took the datagram: lost, or delayed until its slot comes round.
    /// False leaves it to the caller (no record, too long, a delay under one tick, no memory).
    bool Delay(SimulatedDirection direction, SimulatedConnection* connection, const void* address, uint32_t addressLength,
        const uint8_t* datagram, uint32_t length, uint32_t now);
    /// Moves every wheel on by the ticks that passed before `now`, handing each slot left behind
    /// to the sink.
    void Advance(uint32_t now, Sink sink, void* user);

    uint32_t GetSlotCount() const { return m_SlotCount; }
    uint32_t GetWaitingCount() const { return m_Waiting; }
    const FixedSizePool& GetPool() const { return m_Pool; }

private:
    struct Wheel
    {
        SimulatedDatagram** slots = nullptr;
        uint32_t current = 0;
        uint32_t nextTick = 0;
    };
    static constexpr int kWheelCount = 3;

    uint32_t DrawDelay(const SimulatedConnection& connection, SimulatedDirection direction);
    void ReturnSlot(SimulatedDatagram* head);

    uint32_t m_Tick;
    uint32_t m_LargestDelay;
    uint32_t m_LargestDatagram;
    uint32_t m_SlotCount;
    Random m_Random;
    void* m_RandomUser;
    FixedSizePool m_Pool;
    Wheel m_Wheels[kWheelCount];
    uint32_t m_Waiting = 0;
};
