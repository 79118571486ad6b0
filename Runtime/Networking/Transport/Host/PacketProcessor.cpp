/*
 * Moves UDP datagrams between one socket and the rest of the host. ReceiveAll reads into buffers
 * from the receive pool, stamps them and lends each to the router, while Enqueue and Flush form
 * the two ends of the output path. A queued datagram travels in an AtomicNode, which returns to a
 * free stack once Flush has emptied it. m_Queued ties the two ends together: Enqueue tests and
 * raises it, Flush lowers it after the write. Once m_Failed is set, reading stops and queued
 * datagrams are released unsent.
 */
#include "Runtime/Networking/Transport/Host/PacketProcessor.h"

#include <new>

#include "Runtime/Core/Logging/PrintConsole.h"
#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/Core/Threads/AtomicNode.h"
#include "Runtime/Core/Threads/AtomicQueue.h"
#include "Runtime/Core/Threads/AtomicStack.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Memory/MemoryLabels.h"
#include "Runtime/Memory/Text/FormatString.h"
#include "Runtime/Networking/Sockets/Socket.h"
#include "Runtime/Networking/Sockets/SocketAddress.h"
#include "Runtime/Networking/Sockets/SocketErrors.h"
#include "Runtime/Networking/Sockets/UdpSocket.h"
#include "Runtime/Networking/Transport/Host/ReceiveMonitor.h"
#include "Runtime/Networking/Transport/Packets/PacketBuffer.h"
#include "Runtime/Networking/Transport/Packets/SystemPackets.h"

// Each step that fails leaves its member null, and the other methods test for that instead of
// relying on a complete object.
PacketProcessor::PacketProcessor(const PacketProcessorSettings& settings, PacketBufferPool& receivePool, ReceiveMonitor& monitor,
    TransportClock clock)
    : m_HostId(settings.hostId), m_ReceivePool(receivePool), m_Monitor(monitor), m_Clock(clock), m_OutputCapacity(settings.outputCapacity)
{
    m_Output = CreateAtomicQueue(kMemZnet);
    m_FreeNodes = CreateAtomicStack();
    // A bounded queue never holds more nodes than its capacity: made now, steady traffic takes
    // them without allocating. An unbounded one grows on demand.
    for (uint32_t i = 0; m_FreeNodes != nullptr && i < m_OutputCapacity; ++i)
    {
        void* node = AllocateMemory(sizeof(AtomicNode), 16, kMemZnet, kAllocateOptionReturnNullIfOutOfMemory, __FILE__, __LINE__);
        // Running out of memory only shortens the reserve, because Enqueue allocates a node when
        // the stack is empty.
        if (node == nullptr)
            break;
        m_FreeNodes->Push(static_cast<AtomicNode*>(node));
    }
    int family = 0;
    const int descriptor = CreateBoundUdpSocket(settings.address, settings.port, &family);
    if (descriptor == -1)
    {
        ReportError(FormatString("Cannot open socket on ip {%s} and port {%d}; check please your network, most probably port has been already "
                                 "occupied",
            settings.address != nullptr ? settings.address : "*", settings.port)
                        .c_str());
        // The queue stays usable without a socket: Enqueue still takes datagrams, and Flush
        // releases them unsent.
        return;
    }
    void* block = AllocateMemory(sizeof(UdpSocket), 16, kMemZnet, kAllocateOptionReturnNullIfOutOfMemory, __FILE__, __LINE__);
    if (block == nullptr)
    {
        ::CloseSocket(descriptor);
        // No UdpSocket exists yet to own the descriptor, so it is closed by hand before leaving.
        return;
    }
    m_Socket = new (block) UdpSocket(descriptor);
    m_Socket->SetFamily(family);
    // A refused size is only reported; the socket stays in use with the buffer it has.
    if (settings.receiveBufferSize != 0 && !m_Socket->SetReceiveBufferSize(int(settings.receiveBufferSize)))
        ReportError("Cannot increase udp recv buffer");
}

PacketProcessor::~PacketProcessor()
{
    if (m_Socket != nullptr)
    {
        // The object was built with placement new in labelled memory, so its destructor and the
        // free are separate steps.
        m_Socket->~UdpSocket();
        FreeMemory(m_Socket, kMemZnet);
    }
    if (m_Output != nullptr)
    {
        // Datagrams never flushed still hold the reference Enqueue took over. It is released here,
        // before the node that points to the buffer is freed.
        while (AtomicNode* node = m_Output->Dequeue())
        {
            static_cast<PacketBuffer*>(node->m_Data[0])->Release();
            FreeMemory(node, kMemZnet);
        }
        DestroyAtomicQueue(m_Output, kMemZnet);
    }
    if (m_FreeNodes != nullptr)
    {
        while (AtomicNode* node = m_FreeNodes->Pop())
            FreeMemory(node, kMemZnet);
        DestroyAtomicStack(m_FreeNodes);
    }
}

bool PacketProcessor::IsSocketOpen() const
{
    return m_Socket != nullptr && m_Socket->IsOpen();
}

int PacketProcessor::GetSocketDescriptor() const
{
    return IsSocketOpen() ? m_Socket->GetDescriptor() : -1;
}

void PacketProcessor::CloseSocket()
{
    if (m_Socket != nullptr)
        m_Socket->Close();
}

// The port is asked of the descriptor, not copied from the settings, so a setting of 0 gives the
// port the system chose.
uint16_t PacketProcessor::GetPort() const
{
    return IsSocketOpen() ? uint16_t(GetSocketPort(m_Socket->GetDescriptor())) : 0;
}

// Unlike GetPort, this still answers after CloseSocket, since the UdpSocket object lives until the
// destructor.
int PacketProcessor::GetFamily() const
{
    return m_Socket != nullptr ? m_Socket->GetFamily() : 0;
}

bool PacketProcessor::ReceiveAll(DatagramRouter& router)
{
    // True means no retry is needed, which also holds for a closed or failed socket.
    if (!IsSocketOpen() || m_Failed)
        return true;
    // Every read needs a buffer first, even the last one that finds nothing. That buffer goes
    // straight back through Release.
    while (PacketBuffer* buffer = m_ReceivePool.Take())
    {
        // The length is passed by pointer and buffers are reused, so it is set to the full address
        // size before each read.
        buffer->m_AddressLength = sizeof(buffer->m_Address);
        const int received = m_Socket->ReceiveFrom(buffer->Data(), buffer->m_Capacity, buffer->m_Address, &buffer->m_AddressLength);
        if (received <= 0)
        {
            // The error is examined before Release, so that no other call can come between the
            // failed read and its error code.
            const bool transient = received == 0 || IsTransientSocketError();
            buffer->Release();
            if (!transient)
            {
                PrintConsole("io: socket error, host {%d} will be closed\n", m_HostId);
                // Nothing here clears the flag again: later ReceiveAll calls return at once and
                // Flush stops sending.
                m_Failed = true;
            }
            return true;
        }
        buffer->m_Length = uint32_t(received);
        buffer->m_HostId = m_HostId;
        buffer->m_ReceiveTime = m_Clock.Now();
        if (buffer->m_Length < kUserPacketHeaderSize)
        {
            PrintConsole("Warning: Received packet has size less than Packet header, possible hack attack\n");
            ++m_ShortDatagrams;
        }
        else
        {
            // Short datagrams never reach the monitor, so they do not dilute the share of drops it
            // computes.
            m_Monitor.OnDatagram(buffer->m_ReceiveTime);
            router.Route(*buffer);
        }
        // Gives up the loop's own reference; a router that kept the buffer has added one, so it
        // survives this.
        buffer->Release();
    }
    return false;
}

// Callable from any thread. On every false return the datagram is untouched and its reference
// still belongs to the caller.
bool PacketProcessor::Enqueue(PacketBuffer* datagram)
{
    if (m_Output == nullptr || m_FreeNodes == nullptr)
        return false;
    // With a capacity of 1024, a datagram is accepted while 1023 are queued and refused at 1024. A
    // capacity of 0 skips the test.
    if (m_OutputCapacity != 0 && m_Queued.load(std::memory_order_relaxed) + 1 > m_OutputCapacity)
        return false;
    AtomicNode* node = m_FreeNodes->Pop();
    if (node == nullptr)
        node = static_cast<AtomicNode*>(AllocateMemory(sizeof(AtomicNode), 16, kMemZnet, kAllocateOptionReturnNullIfOutOfMemory, __FILE__, __LINE__));
    if (node == nullptr)
        return false;
    node->m_Data[0] = datagram;
    // Raised before the node becomes visible; otherwise Flush could take it and subtract first,
    // wrapping the unsigned count below 0.
    m_Queued.fetch_add(1, std::memory_order_relaxed);
    m_Output->Enqueue(node);
    // Signalled only after the node is in the queue, so that a writer woken by it finds the
    // datagram.
    if (m_Signal != nullptr)
        m_Signal->OnOutputQueued();
    return true;
}

void PacketProcessor::Flush()
{
    if (m_Output == nullptr)
        return;
    while (AtomicNode* node = m_Output->Dequeue())
    {
        PacketBuffer* datagram = static_cast<PacketBuffer*>(node->m_Data[0]);
        // The datagram pointer was copied out first, because another thread's Enqueue may pop this
        // node and overwrite it as soon as it is pushed.
        m_FreeNodes->Push(node);
        if (IsSocketOpen() && !m_Failed)
            m_Socket->SendTo(datagram->Data(), datagram->m_Length, datagram->m_Address, datagram->m_AddressLength);
        datagram->Release();
        // Counted out only once written: a count of 0 tells another thread that all has left.
        m_Queued.fetch_sub(1, std::memory_order_release);
    }
}
