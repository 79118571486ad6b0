#pragma once
// A UDP host's socket: it reads every waiting datagram into pooled buffers and hands each on to
// the host's routing, and it writes the datagrams the connections queued. Only the thread that
// serves the sockets calls ReceiveAll and Flush; Enqueue may be called from any thread (the
// output queue is lock-free and bounded).
#include <atomic>
#include <cstdint>

#include "Runtime/Networking/Transport/Host/TransportClock.h"

class AtomicQueue;
class AtomicStack;
class PacketBufferPool;
class ReceiveMonitor;
class UdpSocket;
struct PacketBuffer;

/// Takes each received datagram of at least a header's size.
class DatagramRouter
{
public:
    virtual ~DatagramRouter() = default;
    /// The buffer is lent for the call; a router that keeps it adds a reference.
    virtual void Route(PacketBuffer& datagram) = 0;
    /// After the datagrams of one ReceiveAll.
    virtual void EndBatch() {}
};

/// Told each time a datagram joins an output queue, on the queueing thread, so that the thread
/// that writes the queues can do so now rather than at the end of its period.
class OutputSignal
{
public:
    virtual ~OutputSignal() = default;
    virtual void OnOutputQueued() = 0;
};

struct PacketProcessorSettings
{
    int32_t hostId = 0;
    /// Null: any address.
    const char* address = nullptr;
    uint16_t port = 0;
    /// SO_RCVBUF; 0 keeps the system's.
    uint32_t receiveBufferSize = 0;
    /// The output queue's capacity; 0 = unbounded.
    uint32_t outputCapacity = 1024;
};

class PacketProcessor
{
public:
    /// Opens the socket; a failure is reported and leaves the processor without one.
    PacketProcessor(const PacketProcessorSettings& settings, PacketBufferPool& receivePool, ReceiveMonitor& monitor, TransportClock clock);
    ~PacketProcessor();
    PacketProcessor(const PacketProcessor&) = delete;
    PacketProcessor& operator=(const PacketProcessor&) = delete;

    bool IsSocketOpen() const;
    /// The socket's descriptor, -1 without an open socket.
    int GetSocketDescriptor() const;
    /// Closes the socket of a host being removed; nothing is read or written after.
    void CloseSocket();
    /// A hard receive error closed the host: it is no longer read or flushed.
    bool HasFailed() const { return m_Failed; }
    /// The id stamped on received datagrams: the manager gives it once the host has a slot.
    void SetHostId(int32_t hostId) { m_HostId = hostId; }
    /// The bound port (host order), 0 without a socket.
    uint16_t GetPort() const;
    int GetFamily() const;

    /// Reads until the socket has nothing more, or the pool has no buffer left: false in that
    /// case only, when datagrams may still wait that no new readiness edge will announce.
    bool ReceiveAll(DatagramRouter& router);
    /// Takes the caller's reference on success; false when the queue is full (the caller keeps it).
    bool Enqueue(PacketBuffer* datagram);
    /// Set before any other thread can reach the processor; null (the default) tells no one.
    void SetOutputSignal(OutputSignal* signal) { m_Signal = signal; }
    /// Writes every queued datagram to its address; a failed write is dropped.
    void Flush();

    /// Datagrams queued and not yet written to the socket (or dropped by a failed write).
    uint32_t GetQueuedCount() const { return m_Queued.load(std::memory_order_acquire); }
    uint32_t GetShortDatagramCount() const { return m_ShortDatagrams; }

private:
    int32_t m_HostId;
    PacketBufferPool& m_ReceivePool;
    ReceiveMonitor& m_Monitor;
    TransportClock m_Clock;
    UdpSocket* m_Socket = nullptr;
    AtomicQueue* m_Output = nullptr;
    AtomicStack* m_FreeNodes = nullptr;
    OutputSignal* m_Signal = nullptr;
    uint32_t m_OutputCapacity;
    std::atomic<uint32_t> m_Queued{0};
    uint32_t m_ShortDatagrams = 0;
    bool m_Failed = false;
};
