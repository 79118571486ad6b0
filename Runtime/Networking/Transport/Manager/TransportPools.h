#pragma once
// The buffers every host of one manager draws on, sized once from the global configuration: the
// received datagrams, the messages queued for sending, the packets under construction and waiting
// to leave, and the websocket host's message data. Shared, they bound the whole transport's memory
// by the reactor's limits rather than each host's. Any thread.
#include <cstdint>

#include "Runtime/Memory/ThreadsafeLinearAllocator.h"
#include "Runtime/Networking/Transport/Config/GlobalConfig.h"
#include "Runtime/Networking/Transport/Packets/PacketBuffer.h"
#include "Runtime/Networking/Transport/Threads/WorkerPool.h"

struct TransportPools
{
    /// Buffers of MaxPacketSize bytes: ReactorMaximumReceivedMessages received datagrams and
    /// ReactorMaximumSentMessages each of queued messages and of packets (a limit of 0: none).
    explicit TransportPools(const GlobalConfig& global);
    TransportPools(const TransportPools&) = delete;
    TransportPools& operator=(const TransportPools&) = delete;

    PacketBufferPool received;
    PacketBufferPool messages;
    PacketBufferPool packets;
    /// Websocket message data: blocks of the largest message with its headroom.
    ThreadsafeLinearAllocator webSocket;
    /// Fragmented messages put back together: blocks of the largest message with its record.
    ThreadsafeLinearAllocator assembled;
    /// The requests posted to workers: a block holds ReactorMaximumSentMessages of them (65535
    /// for 0), so one block serves a burst of that many.
    ThreadsafeLinearAllocator workerEvents;
    /// MaxPacketSize x 128: the largest websocket message.
    uint32_t largestMessageSize;

    /// A worker event from workerEvents, or null when memory is short.
    WorkerEvent* NewWorkerEvent();
    void DeleteWorkerEvent(WorkerEvent* event);
};
