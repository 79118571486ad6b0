#include "Runtime/Networking/Transport/Simulator/NetworkSimulator.h"

#include <cmath>
#include <cstring>
#include <new>

#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Memory/Text/FormatString.h"

namespace
{
// Blocks per chunk of the pool, before the chunk is rounded to whole pages.
constexpr uint32_t kPoolSizeFactor = 64;

// A block holds the header and the largest datagram, rounded up so that every block of a chunk
// starts on the pool's 16-byte alignment.
uint32_t BlockSizeFor(uint32_t largestDatagram)
{
    return (uint32_t(sizeof(SimulatedDatagram)) + largestDatagram + 15u) & ~15u;
}

uint32_t ChunkSizeFor(uint32_t elementSize)
{
    const uint64_t wanted = uint64_t(kPoolSizeFactor) * elementSize;
    return uint32_t(wanted / 4096 * 4096 + 4096);
}
} // namespace

NetworkSimulator::NetworkSimulator(uint32_t tick, uint32_t largestDelay, uint32_t largestDatagram, uint32_t now, Random random, void* randomUser)
    : m_Tick(tick != 0 ? tick : 1)
    , m_LargestDelay(largestDelay)
    , m_LargestDatagram(largestDatagram)
    , m_SlotCount(largestDelay / (tick != 0 ? tick : 1) + 1)
    , m_Random(random)
    , m_RandomUser(randomUser)
    , m_Pool(kMemZnet, "SimPacketPool", BlockSizeFor(largestDatagram), ChunkSizeFor(BlockSizeFor(largestDatagram)), 16)
{
    for (Wheel& wheel : m_Wheels)
    {
        wheel.slots = new SimulatedDatagram*[m_SlotCount]();
        wheel.nextTick = now;
    }
}

NetworkSimulator::~NetworkSimulator()
{
    for (Wheel& wheel : m_Wheels)
    {
        for (uint32_t i = 0; i < m_SlotCount; ++i)
            ReturnSlot(wheel.slots[i]);
        delete[] wheel.slots;
    }
    m_Pool.Release();
}

void NetworkSimulator::ReturnSlot(SimulatedDatagram* head)
{
    while (head != nullptr)
    {
        SimulatedDatagram* next = head->next;
        head->~SimulatedDatagram();
        m_Pool.Deallocate(head);
        --m_Waiting;
        head = next;
    }
}

uint32_t NetworkSimulator::DrawDelay(const SimulatedConnection& connection, SimulatedDirection direction)
{
    const bool outgoing = direction == kSimulatedOutgoing;
    const double minimum = outgoing ? connection.config.m_OutMinDelay : connection.config.m_InMinDelay;
    const double average = outgoing ? connection.config.m_OutAvgDelay : connection.config.m_InAvgDelay;
    const double u = double(m_Random(m_RandomUser)) / 4294967295.0;
    // An exponential distribution that starts at the minimum and has the average as its mean; a
    // draw of 1 (an infinite delay) and anything beyond the largest delay wait the largest delay.
    const double delay = minimum - (average - minimum) * std::log(1.0 - u);
    if (!(delay >= 0.0))
        return 0;
    if (delay >= double(m_LargestDelay))
        return m_LargestDelay;
    return uint32_t(delay);
}

bool NetworkSimulator::Delay(SimulatedDirection direction, SimulatedConnection* connection, const void* address, uint32_t addressLength,
    const uint8_t* datagram, uint32_t length, uint32_t now)
{
    if (length > m_LargestDatagram)
    {
        ReportError(FormatString("packet length too big; packet length {%d}, max length {%zu}", int(length), size_t(m_LargestDatagram)).c_str());
        return false;
    }
    if (connection == nullptr)
        return false;
    const double lossDraw = double(m_Random(m_RandomUser)) / 4294967296.0 * 100.0;
    if (connection->config.m_PacketLossPercentage > lossDraw)
        return true;
    uint32_t delay = DrawDelay(*connection, direction);
    if (delay < m_Tick)
        return false;
    // A later datagram never overtakes an earlier one of the same direction.
    uint32_t& last = direction == kSimulatedOutgoing ? connection->lastOutgoing : connection->lastIncoming;
    if (last > now + delay)
        delay = last - now;
    last = now + delay != 0 ? now + delay : 1;

    void* block = m_Pool.Allocate();
    if (block == nullptr)
        return false;
    SimulatedDatagram* element = new (block) SimulatedDatagram();
    element->id = connection->id;
    element->addressLength = addressLength < sizeof(element->address) ? addressLength : uint32_t(sizeof(element->address));
    if (address != nullptr)
        memcpy(element->address, address, element->addressLength);
    element->length = length;
    if (length != 0)
        memcpy(element->Data(), datagram, length);

    // Incoming datagrams of odd and even connection ids wait on wheels of their own.
    Wheel& wheel = m_Wheels[direction == kSimulatedOutgoing ? 0 : 1 + (connection->id & 1)];
    // The slot is the first one handed on at or after the datagram's due time. Counting from the
    // wheel's next tick rather than from the delay alone keeps a datagram with a later due time
    // out of an earlier slot when it was sent later within the same tick.
    const int32_t ahead = int32_t(now + delay - wheel.nextTick);
    uint32_t ticks = ahead > 0 ? (uint32_t(ahead) + m_Tick - 1) / m_Tick : 1;
    if (ticks == 0)
        ticks = 1;
    const uint32_t slot = ticks < m_SlotCount ? (wheel.current + ticks) % m_SlotCount : (wheel.current + m_SlotCount - 1) % m_SlotCount;
    // Appended, so that a slot hands its datagrams on in the order they came.
    SimulatedDatagram** tail = &wheel.slots[slot];
    while (*tail != nullptr)
        tail = &(*tail)->next;
    *tail = element;
    ++m_Waiting;
    return true;
}

void NetworkSimulator::Advance(uint32_t now, Sink sink, void* user)
{
    for (int index = 0; index < kWheelCount; ++index)
    {
        Wheel& wheel = m_Wheels[index];
        const SimulatedDirection direction = index == 0 ? kSimulatedOutgoing : kSimulatedIncoming;
        while (int32_t(now - wheel.nextTick) > 0)
        {
            wheel.nextTick += m_Tick;
            SimulatedDatagram* due = wheel.slots[wheel.current];
            wheel.slots[wheel.current] = nullptr;
            wheel.current = (wheel.current + 1) % m_SlotCount;
            for (SimulatedDatagram* datagram = due; datagram != nullptr; datagram = datagram->next)
                sink(direction, *datagram, user);
            ReturnSlot(due);
        }
    }
}
