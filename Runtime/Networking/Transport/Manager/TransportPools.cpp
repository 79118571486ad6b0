#include "Runtime/Networking/Transport/Manager/TransportPools.h"

#include <new>

namespace
{
uint32_t PoolLimit(uint16_t count)
{
    return count != 0 ? count : 0xFFFFFFFFu;
}

// Each event carries the allocator's 16-byte header and the slack of its alignment, which the
// allocator raises to 16.
size_t WorkerEventsBlockSize(uint16_t sentMessages)
{
    const size_t events = sentMessages != 0 ? sentMessages : 65535u;
    return events * (sizeof(WorkerEvent) + 16 + 15);
}
}

TransportPools::TransportPools(const GlobalConfig& global)
    : received(global.m_MaxPacketSize, PoolLimit(global.m_ReactorMaximumReceivedMessages))
    , messages(global.m_MaxPacketSize, PoolLimit(global.m_ReactorMaximumSentMessages))
    , packets(global.m_MaxPacketSize, PoolLimit(global.m_ReactorMaximumSentMessages))
    // 17 bytes of websocket headroom and channel, 176 of record as the other pools' buffers carry.
    , webSocket(17 + size_t(global.m_MaxPacketSize) * 128 + 176, 32, "web socket allocator")
    , assembled(size_t(global.m_MaxPacketSize) * 128 + 176, 32, "Received fragmented message allocator")
    , workerEvents(WorkerEventsBlockSize(global.m_ReactorMaximumSentMessages), 16, "Worker events allocator")
    , largestMessageSize(uint32_t(global.m_MaxPacketSize) * 128u)
{
    // Filled now, so that the send and receive paths allocate nothing while the pools last; a
    // pool that cannot be filled still makes its buffers on demand.
    received.Prefill();
    messages.Prefill();
    packets.Prefill();
}

WorkerEvent* TransportPools::NewWorkerEvent()
{
    void* block = workerEvents.Allocate(sizeof(WorkerEvent), alignof(WorkerEvent));
    return block != nullptr ? new (block) WorkerEvent() : nullptr;
}

void TransportPools::DeleteWorkerEvent(WorkerEvent* event)
{
    if (event == nullptr)
        return;
    event->~WorkerEvent();
    workerEvents.Deallocate(event);
}
