/*
 * Implements the fake hosts, slot table and peer socket that reactor tests run against. A host
 * reads through its packet processor, which hands each datagram back to the host's Route to be
 * counted and, if asked, held until the next flush. Outgoing datagrams take the other way, from a
 * separate pool through the processor's queue to the socket when flushed. The table publishes
 * hosts to the reactor through atomics, so the order of its stores matters.
 */
#include "Runtime/Networking/Transport/Tests/ReactorHosts.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

namespace
{
// Takes the port in host order. The address must be a valid dotted IPv4 string, as the result of
// the conversion is not looked at.
sockaddr_in Loopback(uint16_t port, const char* address = "127.0.0.1")
{
    sockaddr_in result = {};
    result.sin_family = AF_INET;
    result.sin_port = htons(port);
    inet_pton(AF_INET, address, &result.sin_addr);
    return result;
}

PacketProcessorSettings LoopbackSettings()
{
    PacketProcessorSettings settings;
    settings.address = "127.0.0.1";
    return settings;
}
}

CountingReactorHost::CountingReactorHost(ReceiveMonitor& monitor, TransportClock clock, uint32_t receiveLimit, bool keepUntilFlush)
    : m_KeepUntilFlush(keepUntilFlush), m_Pool(1500, receiveLimit), m_OutPool(1500, 64), m_Processor(LoopbackSettings(), m_Pool, monitor, clock)
{
}

CountingReactorHost::~CountingReactorHost()
{
    // Runs before the members are destroyed, so the held buffers go back while m_Pool still
    // exists.
    for (PacketBuffer* kept : m_Kept)
        kept->Release();
}

void CountingReactorHost::Flush()
{
    flushes.fetch_add(1, std::memory_order_relaxed);
    // Giving the held buffers back is what lets reading go on: with a limit of 4, a burst of 10 is
    // read as 4, 4 and 2, with a flush between.
    for (PacketBuffer* kept : m_Kept)
        kept->Release();
    m_Kept.clear();
    m_Processor.Flush();
}

void CountingReactorHost::RelayRegistrationTick(uint32_t now)
{
    lastRelayTick.store(now, std::memory_order_relaxed);
    relayTicks.fetch_add(1, std::memory_order_relaxed);
}

void CountingReactorHost::Route(PacketBuffer& datagram)
{
    if (m_KeepUntilFlush)
    {
        // The extra reference keeps the buffer out of the pool after Route returns; Flush or the
        // destructor drops it.
        datagram.AddReference();
        m_Kept.push_back(&datagram);
    }
    routed.fetch_add(1, std::memory_order_relaxed);
}

// `length` must not exceed the 1500 bytes of a pool buffer. Once Enqueue accepts the buffer it
// belongs to the processor; if the queue refuses it, it is released here.
bool CountingReactorHost::Queue(uint16_t port, uint32_t length)
{
    PacketBuffer* buffer = m_OutPool.Take();
    if (buffer == nullptr)
        return false;
    memset(buffer->Data(), 0x5A, length);
    buffer->m_Length = length;
    const sockaddr_in address = Loopback(port);
    memcpy(buffer->m_Address, &address, sizeof(address));
    buffer->m_AddressLength = sizeof(address);
    if (m_Processor.Enqueue(buffer))
        return true;
    buffer->Release();
    return false;
}

void ReactorTestTable::Fill(uint32_t index, ReactorHost* host)
{
    ReactorHostSlot& slot = slots[index];
    slot.host.store(host, std::memory_order_release);
    slot.inEpollSet.store(false, std::memory_order_release);
    std::atomic_thread_fence(std::memory_order_seq_cst);
    // The state is stored last, so a reactor that sees the slot active also sees the new host and
    // the cleared epoll flag. A flag left set would make a host in a reused slot look registered
    // already.
    slot.state.store(kHostSlotActive, std::memory_order_release);
    // The count only grows, covering the highest slot ever filled: filling slot 2 first gives 3.
    used.store(std::max(used.load(std::memory_order_relaxed), index + 1), std::memory_order_release);
    hasHosts.store(true, std::memory_order_release);
}

void ReactorTestTable::SetState(uint32_t index, HostSlotState state)
{
    if (state != kHostSlotActive)
        slots[index].inEpollSet.store(false, std::memory_order_release);
    slots[index].state.store(state, std::memory_order_release);
}

void ReactorTestTable::DropReactorHold(uint32_t index)
{
    slots[index].reactorHold.store(0, std::memory_order_release);
    holdsDropped.fetch_add(1, std::memory_order_relaxed);
}

LoopbackPeer::LoopbackPeer(const char* address, uint16_t port)
{
    m_Descriptor = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0);
    sockaddr_in bound = Loopback(port, address);
    // On failure the port stays 0, which is what tests check for.
    if (m_Descriptor == -1 || bind(m_Descriptor, reinterpret_cast<sockaddr*>(&bound), sizeof(bound)) != 0)
        return;
    socklen_t length = sizeof(bound);
    getsockname(m_Descriptor, reinterpret_cast<sockaddr*>(&bound), &length);
    m_Port = ntohs(bound.sin_port);
}

LoopbackPeer::~LoopbackPeer()
{
    if (m_Descriptor != -1)
        close(m_Descriptor);
}

void LoopbackPeer::Send(uint16_t port, uint32_t length, uint32_t count)
{
    uint8_t bytes[1500] = {};
    const sockaddr_in destination = Loopback(port);
    for (uint32_t i = 0; i < count; ++i)
        sendto(m_Descriptor, bytes, std::min<uint32_t>(length, sizeof(bytes)), 0, reinterpret_cast<const sockaddr*>(&destination), sizeof(destination));
}

uint32_t LoopbackPeer::Drain()
{
    uint8_t bytes[1500];
    uint32_t count = 0;
    // An empty datagram returns 0 and is counted; the loop ends at -1, when nothing is waiting.
    while (recv(m_Descriptor, bytes, sizeof(bytes), MSG_DONTWAIT) >= 0)
        ++count;
    return count;
}
