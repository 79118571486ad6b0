/*
 * Carries one peer's traffic in both directions. QueueMessage copies application data into pooled
 * records on a queue; a send timer runs SendPass, which packs the queue into the pending m_Packet,
 * and SendPacket adds headers and acknowledgements and hands it to the processor. Reliable bytes
 * stay stored with a resend timer until acknowledged. ReceiveUserPacket checks a datagram, applies
 * its acknowledgements and parses the body, whose callbacks pass messages through the channels to
 * Deliver. Init must succeed and Attach must supply the peer before messages flow, and Reset drops
 * whatever is still held.
 */
#include "Runtime/Networking/Transport/Host/Connection.h"

#include <cstring>
#include <new>
#include <sys/socket.h>

#include "Runtime/Core/Logging/PrintConsole.h"
#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Memory/MemoryLabels.h"
#include "Runtime/Memory/Text/FormatString.h"
#include "Runtime/Networking/Transport/Channels/Channel.h"
#include "Runtime/Networking/Transport/Config/CompiledConnectionConfig.h"
#include "Runtime/Networking/Transport/Config/QosTable.h"
#include "Runtime/Networking/Transport/Host/NetworkHost.h"
#include "Runtime/Networking/Transport/Host/OutgoingCounters.h"
#include "Runtime/Networking/Transport/Host/PacketProcessor.h"
#include "Runtime/Networking/Transport/Host/TransportErrors.h"
#include "Runtime/Networking/Transport/Packets/LibraryVersion.h"
#include "Runtime/Networking/Transport/Packets/NetMessage.h"
#include "Runtime/Networking/Transport/Packets/PacketBuffer.h"
#include "Runtime/Networking/Transport/Packets/SystemPackets.h"
#include "Runtime/Networking/Transport/Packets/WireBytes.h"
#include "Runtime/Networking/Transport/Reliability/ReliableReceiveRevision0.h"
#include "Runtime/Networking/Transport/Reliability/ResendTimeout.h"

namespace
{
// What a message costs in a packet besides its data, in the builder's estimate.
constexpr uint32_t kMessageEstimate = 38;
// The reliable block's own bytes: marker, a two-byte length and the sequence.
constexpr uint32_t kReliableBlockHeader = 5;
// A newly arrived reliable block sets the countdown to this and SendPacket takes one off per
// packet, so its acknowledgement is repeated in up to three packets. Losing one of them then need
// not cause a resend.
constexpr uint8_t kReliableAckCountdown = 3;
}

Connection::Connection(NetworkHost& host, uint16_t connectionId, const CompiledConnectionConfig& config)
    : m_Host(host), m_Wheel(&host.Wheel()), m_Config(config), m_Id(connectionId)
{
}

// Reset comes first because it still works on the channels. They were built with placement new, so
// their destructors are called by hand, and the one FreeMemory also frees the pending-state and
// fragment-id arrays, which lie behind them in the same block.
Connection::~Connection()
{
    Reset();
    if (m_Channels != nullptr)
    {
        for (uint8_t i = 0; i < m_Config.m_Config.m_ChannelCount; ++i)
        {
            ReleaseChannel(m_Channels[i], *this);
            m_Channels[i].~Channel();
        }
        FreeMemory(m_Channels, kMemZnet);
    }
}

uint8_t Connection::GetChannelCount() const
{
    return m_Config.m_Config.m_ChannelCount;
}

bool Connection::Init()
{
    const ConnectionConfig& config = m_Config.m_Config;
    const uint8_t count = config.m_ChannelCount;
    if (count != 0)
    {
        // One block holds three arrays of `count` elements: the channels, then the pending-state
        // pointers, then one fragment-id byte per channel. That order, from the strictest
        // alignment to the loosest, lets each array start right where the one before it ends.
        void* block = AllocateMemory((sizeof(Channel) + sizeof(NetMessage*) + 1) * count, 16, kMemZnet, kAllocateOptionReturnNullIfOutOfMemory,
            __FILE__, __LINE__);
        if (block == nullptr)
            return false;
        m_Channels = static_cast<Channel*>(block);
        // Constructs the whole array before any channel is set up: when SetUpChannel fails
        // halfway, the destructor still runs ~Channel on `count` elements, and they must exist.
        for (uint8_t i = 0; i < count; ++i)
            new (&m_Channels[i]) Channel();
        m_PendingStates = reinterpret_cast<NetMessage**>(m_Channels + count);
        memset(m_PendingStates, 0, sizeof(NetMessage*) * count);
        m_FragmentIds = reinterpret_cast<uint8_t*>(m_PendingStates + count);
        memset(m_FragmentIds, 0, count);
        for (uint8_t i = 0; i < count; ++i)
        {
            if (!SetUpChannel(m_Channels[i], i, config.m_Channels[i], config.m_AcksType))
                return false;
        }
    }
    // AcksType 2, for example, gives a window of 64 packets and two acknowledgement words, and the
    // user header grows by the acknowledgement block. With a window of 0 the stores stay
    // uninitialised, m_HeaderSize keeps its value and packets carry no such block.
    const uint32_t window = GetAckWindowSize(config.m_AcksType);
    if (window != 0)
    {
        if (!m_Sent.Init(uint16_t(window)) || !m_Received.Init(uint16_t(window)) || !m_Store.Init(uint8_t(window)))
            return false;
        m_AckWords = config.m_AcksType;
        m_AckWindow = AckWindow(m_AckWords);
        m_HeaderSize = uint16_t(kUserPacketHeaderSize + m_Received.GetAckBlockSize());
    }
    m_Bandwidth.Init(m_Host.Now(), config.m_InitialBandwidth, true, config.m_BandwidthPeakFactor);
    m_Session = m_Host.NewSession();
    m_PacketCounter = uint16_t(m_Host.NewSession());
    return true;
}

bool Connection::GetUnacknowledgedCount(uint32_t* count) const
{
    *count = 0;
    if (m_AckWords == 0)
        return false;
    // Each revision keeps its sent reliable messages in its own store.
    *count = m_Revision == kProtocolRevision0 ? m_Store.GetInFlight() : m_Sent.GetInFlight();
    return true;
}

void Connection::Attach(const void* peerAddress, uint32_t peerAddressLength, uint16_t peerConnectionId, uint16_t peerSession, uint16_t peerPacketId,
    uint32_t revision)
{
    m_Revision = revision;
    // An address longer than the field is stored with length 0, so the copy below cannot run past
    // m_PeerAddress.
    m_PeerAddressLength = peerAddressLength <= sizeof(m_PeerAddress) ? peerAddressLength : 0;
    memcpy(m_PeerAddress, peerAddress, m_PeerAddressLength);
    m_PeerConnectionId = peerConnectionId;
    m_PeerSession = peerSession;
    // The peer's packet id is the starting point for the duplicate and loss checks in
    // ReceiveUserPacket, so it has to be set before the first user packet is taken.
    m_Window.Start(peerPacketId);
    m_Connected = true;
    m_CloseError = 0;
    SetState(kConnectionConnected);
}

// Unlinks the timers first, so that none can fire on state that is being taken apart, then gives
// back the queue, reserved records, stored items and the pending packet. The channel memory, the
// configuration and m_Session stay; the destructor is what frees the channels.
void Connection::Reset()
{
    m_PingTimer.Unlink();
    m_SendTimer.Unlink();
    m_AckTimer.Unlink();
    while (NetMessage* message = m_QueueHead)
    {
        m_QueueHead = message->m_Next;
        NetMessagePool::ReleaseToOwner(message);
    }
    m_QueueTail = nullptr;
    m_QueueCount = 0;
    ReleaseBlockRecords();
    // These pointers refer to records of the queue released above. Left in place, the next state
    // update on such a channel would be written into a record that has gone back to its pool.
    if (m_PendingStates != nullptr)
        memset(m_PendingStates, 0, sizeof(NetMessage*) * GetChannelCount());
    m_Sent.ReleaseAll(*this);
    m_Sent.Reset();
    m_Store.ReleaseAll(*this);
    m_AckWindow.Reset();
    m_LastReceivedReliable = 0;
    m_Received.Reset();
    if (m_Packet != nullptr)
        m_Packet->Release();
    m_Packet = nullptr;
    if (m_Channels != nullptr)
    {
        for (uint8_t i = 0; i < m_Config.m_Config.m_ChannelCount; ++i)
            ResetChannel(m_Channels[i], *this);
    }
    m_Window.Invalidate();
    m_Connected = false;
    m_ReliableCounter = 0;
    m_AckCountdown = 0;
    m_WaitingForWindow = false;
    ResetRelayLink();
}

// Does nothing on a connection that is not connected, so a second call cannot replace the first
// error. Queued messages and stored items are not freed here but in Reset. Resend timers may still
// fire until then: ResendItem sees m_Connected false and returns without arming them again.
void Connection::Close(uint8_t error)
{
    if (!m_Connected)
        return;
    Fail(error);
    // A connection outside the state machine's states still stops.
    m_CloseError = error;
    m_Connected = false;
    m_SendTimer.Unlink();
    m_AckTimer.Unlink();
}

// Copies the data into the outgoing queue and schedules a send. The checks and the taking of
// resources come before any change to the queue, so a refused message leaves no piece queued and
// uses up no fragment id. The caller may reuse `data` as soon as the call returns.
uint8_t Connection::QueueMessage(uint8_t channelId, const uint8_t* data, uint32_t length)
{
    if (!m_Connected)
    {
        ReportWarning(FormatString("Attempt to send to not connected connection {%d}", m_Id).c_str());
        return kTransportWrongConnection;
    }
    const ConnectionConfig& config = m_Config.m_Config;
    if (data == nullptr)
    {
        ReportError("Data buffer is not initialized");
        return kTransportWrongOperation;
    }
    if (channelId >= config.m_ChannelCount)
    {
        ReportError(FormatString("Wrong channelId {%d} for connectionId {%d}", channelId, m_Id).c_str());
        return kTransportWrongChannel;
    }
    const uint8_t kind = m_Channels[channelId].m_Qos->kind;
    // The most one unfragmented message may carry: 1500 - 38 = 1462 bytes with the default packet
    // size. Messages of 32768 bytes or more are treated as too long as well, even if the packet
    // size would allow them.
    const uint32_t largest = config.m_PacketSize - kMinTransportPacketSize;
    // The comparison guards the unsigned subtraction: a queue at its maximum gives 0 and not a
    // huge number.
    const uint32_t room = config.m_MaxSentMessageQueueSize > m_QueueCount ? config.m_MaxSentMessageQueueSize - m_QueueCount : 0;
    const bool fragmented = (kind & kQosFragmented) != 0 && (length > largest || length >= 32768);
    if (!(kind & kQosFragmented) && (length > largest || length >= 32768))
    {
        ReportWarning(FormatString("Channel {%d} for connection {%d} does not support fragmented messages; MTU: {%d}, message length: {%d}, max "
                                   "length {%d} ",
            channelId, m_Id, config.m_PacketSize, length, largest)
                          .c_str());
        return kTransportMessageTooLong;
    }
    const uint32_t pieceSize = fragmented ? config.m_FragmentSize : length;
    // Rounds up: 1501 bytes in fragments of 500 give (1501 + 499) / 500 = 4 pieces, the last of
    // one byte. A fragment size of 0 skips the division and is refused just below.
    const uint32_t pieces = fragmented ? (pieceSize != 0 ? (length + pieceSize - 1) / pieceSize : 0) : 1;
    if (fragmented)
    {
        // More pieces than the queue's maximum cannot fit even when it is empty, so the message
        // counts as too long. The checks that follow compare with what is free now and answer with
        // no resources instead.
        if (pieceSize == 0 || pieces > config.m_MaxSentMessageQueueSize)
        {
            ReportWarning(FormatString("Number of fragments {%u} is greater than maximum allowed {%d}", pieces, config.m_MaxSentMessageQueueSize).c_str());
            return kTransportMessageTooLong;
        }
        // 128 is also the size of pieceRecords below, so the loops over the pieces stay inside
        // that array.
        if (pieces > room || pieces > 128)
        {
            ReportMessage("no free events for long message in the event queue");
            return kTransportNoResources;
        }
        if (m_Host.SentRecords().GetInUse() + pieces > m_Host.SentRecords().GetLimit() || m_Host.SendPool().GetInUse() + pieces > m_Host.SendPool().GetLimit())
        {
            ReportMessage("no free events for long message in the pool");
            return kTransportNoResources;
        }
    }
    else if (room < 1)
    {
        ReportMessage("no free events for message in the queue");
        return kTransportNoResources;
    }
    if ((kind & kQosStateUpdate) && m_PendingStates[channelId] != nullptr)
    {
        // Only the newest state counts: it takes the older one's place in the queue.
        NetMessage* pending = m_PendingStates[channelId];
        // The queued record keeps its place, and its m_Data already points into this buffer, so
        // copying the bytes and setting both lengths is enough. The queue count does not change
        // and no second send is scheduled.
        memcpy(pending->m_Buffer->Data(), data, length);
        pending->m_Buffer->m_Length = length;
        pending->m_Length = length;
        return kTransportOk;
    }
    // Every piece's buffer and record first: a message queued in part would hold a fragment id
    // whose message the receiver can never complete, and a reliable channel would wait for it for
    // good. The pools are shared with other hosts' workers, so the count checked above may be gone
    // by now.
    NetMessage* pieceRecords[128] = {};
    for (uint32_t piece = 0; piece < pieces; ++piece)
    {
        PacketBuffer* buffer = m_Host.SendPool().Take();
        NetMessage* message = buffer != nullptr ? m_Host.SentRecords().Take() : nullptr;
        if (message == nullptr)
        {
            // The current piece may have a buffer but no record, so that buffer is released on its
            // own. Pieces before it are complete and go back through their records.
            if (buffer != nullptr)
                buffer->Release();
            for (uint32_t taken = 0; taken < piece; ++taken)
                NetMessagePool::ReleaseToOwner(pieceRecords[taken]);
            if (!fragmented)
            {
                ReportMessage(FormatString("No free outgoing events for connectionId {%d}, channelId {%d}", m_Id, channelId).c_str());
                return kTransportNoResources;
            }
            // A pool that reached its limit since the check above is the same refusal as the check's,
            // one to try again; a pool below it that gave nothing is short of memory.
            if (buffer == nullptr && m_Host.SendPool().GetInUse() < m_Host.SendPool().GetLimit())
            {
                ReportWarning("no free memory for long message");
                return kTransportMessageTooLong;
            }
            ReportMessage("no free events for long message in the pool");
            return kTransportNoResources;
        }
        message->m_Buffer = buffer;
        pieceRecords[piece] = message;
    }
    uint8_t fragmentId = 0;
    // A short message on a fragmented channel gets an id too and travels as piece 0 of 1, because
    // the send pass writes the three fragment bytes for every message of such a channel. After id
    // 255 the byte wraps to 0 and is moved on to 1.
    if (fragmented || (kind & kQosFragmented))
    {
        // The wire id of a fragmented message; 0 stays free to mean "not a fragment".
        fragmentId = uint8_t(m_FragmentIds[channelId] + 1);
        if (fragmentId == 0)
            fragmentId = 1;
        m_FragmentIds[channelId] = fragmentId;
    }
    for (uint32_t piece = 0; piece < pieces; ++piece)
    {
        const uint32_t offset = piece * pieceSize;
        // The last piece takes what is left: 1201 bytes in fragments of 500 are cut into 500, 500
        // and 201. Appending the pieces in one run keeps them in index order in the queue.
        const uint32_t size = length - offset < pieceSize ? length - offset : pieceSize;
        NetMessage* message = pieceRecords[piece];
        PacketBuffer* buffer = message->m_Buffer;
        memcpy(buffer->Data(), data + offset, size);
        buffer->m_Length = size;
        message->m_Data = buffer->Data();
        message->m_Length = size;
        message->m_ChannelId = channelId;
        message->m_ConnectionId = m_Id;
        message->m_FragmentId = fragmentId;
        message->m_FragmentIndex = uint8_t(piece);
        message->m_FragmentCount = uint8_t(pieces);
        if (m_QueueTail != nullptr)
            m_QueueTail->m_Next = message;
        else
            m_QueueHead = message;
        m_QueueTail = message;
        ++m_QueueCount;
        // Remembers the queued state so that a newer one can overwrite it. The send pass clears
        // the pointer when it takes the message off the queue.
        if (kind & kQosStateUpdate)
            m_PendingStates[channelId] = message;
    }
    if (config.m_SendDelay == 0)
        ScheduleSendNow();
    else
        ScheduleSend(config.m_SendDelay);
    return kTransportOk;
}

// The first request wins: while a send is pending, later calls change nothing, even with a shorter
// delay. A burst of messages is therefore gathered into the pass that the first of them scheduled.
void Connection::ScheduleSend(uint32_t delay)
{
    if (!m_SendTimer.IsLinked())
        Wheel().AddSend(m_SendTimer, delay, nullptr);
}

void Connection::ScheduleSendNow()
{
    // A connection already waiting for its send (a bandwidth or window delay) keeps that wait.
    if (!m_SendTimer.IsLinked())
        Wheel().AddSendNow(m_SendTimer);
}

uint32_t Connection::BlockResendTimeout() const
{
    return ComputeResendTimeout(false, m_Config.m_Config, m_RoundTripTime, m_Host.Global().m_MinTimerTimeout);
}

// One unsent packet is kept across calls and shared by the send passes and ResendItem, so resent
// items and new messages can leave together. A fresh packet starts with its length past the header
// area, which SendPacket fills in at the end.
bool Connection::TakePacket()
{
    if (m_Packet != nullptr)
        return true;
    m_Packet = m_Host.PacketPool().Take();
    if (m_Packet == nullptr)
    {
        PrintConsole("Error: Cannot allocate new packet for sending\n");
        return false;
    }
    m_Packet->m_Length = UserHeaderEnd();
    return true;
}

void Connection::CountPlaced(const NetMessage& message)
{
    // A fragmented message counts as one sent message, at its last piece: of three pieces the one
    // with index 2 matches 2 + 1 == 3. The byte counters take every piece.
    const bool complete = message.m_FragmentId == 0 || uint32_t(message.m_FragmentIndex) + 1 == message.m_FragmentCount;
    m_Counters.userBytes += message.m_Length;
    if (complete)
        ++m_Counters.messagesSent;
    if (OutgoingCounters* shared = m_Host.SharedOutgoingCounters())
        shared->CountMessage(message.m_Length, complete);
}

// Makes sure a packet exists and that the bandwidth allows it to start; a true result means the
// caller may fill it. Otherwise the next pass has been scheduled or the connection closed, and a
// packet already taken stays in m_Packet with its contents for later.
bool Connection::StartPacket(uint32_t now, uint32_t retryWithoutPacket)
{
    if (!TakePacket())
    {
        ScheduleSend(retryWithoutPacket);
        return false;
    }
    const uint32_t delay = m_Bandwidth.Consume(now, m_Packet->m_Length);
    if (delay == 0)
        return true;
    // A wait longer than the disconnect time-out would outlast the connection's own limit for
    // silence, so it ends the connection instead of being scheduled.
    if (delay > m_Config.m_Config.m_DisconnectTimeout)
        Close(kTransportTimeout);
    else
        ScheduleSend(delay);
    return false;
}

// Completes the pending packet and hands it to the processor. The header and acknowledgements are
// written here and not when the packet is begun, so they show what has been received up to this
// moment. On true m_Packet is null and the buffer must no longer be touched.
bool Connection::SendPacket(uint32_t now)
{
    PacketBuffer* packet = m_Packet;
    if (m_AckCountdown > 0)
        --m_AckCountdown;
    uint8_t* header = packet->Data() + m_HeaderOffset;
    // A relayed connection has a prefix in front of the user header; m_HeaderOffset is its room
    // and is 0 without a relay.
    if (m_HeaderOffset != 0)
        WriteRelayPrefix(packet->Data(), m_OwnRelaySlot, m_PeerRelaySlot);
    // Writes the next packet id, but the counter moves on after a successful enqueue. A packet the
    // full queue turned away is sent later under the same id, so the peer does not count a loss.
    WriteUserPacketHeader(header, {m_PeerConnectionId, uint16_t(m_PacketCounter + 1), m_Session});
    if (m_HeaderSize > kUserPacketHeaderSize && m_Revision == kProtocolRevision0)
    {
        // The older revision acknowledges with the last received reliable number in two bytes,
        // followed by the window's bits; the current one leaves the layout to m_Received.
        StoreBigEndian16(header + kUserPacketHeaderSize, m_LastReceivedReliable);
        m_AckWindow.Write(header + kUserPacketHeaderSize + 2);
    }
    else if (m_HeaderSize > kUserPacketHeaderSize)
    {
        m_Received.WriteAckBlock(header + kUserPacketHeaderSize);
    }
    memcpy(packet->m_Address, m_PeerAddress, m_PeerAddressLength);
    packet->m_AddressLength = m_PeerAddressLength;
    // Once queued the packet is the reactor's: it may be sent, freed and handed to another host's
    // worker before this line's next statement.
    const uint32_t length = packet->m_Length;
    if (!m_Host.Processor().Enqueue(packet))
    {
        PrintConsole("Error: Socket output queue is full\n");
        ScheduleSend(0);
        return false;
    }
    ++m_PacketCounter;
    m_Bandwidth.ChargePacket();
    // Bytes the network adds to the datagram: 40 for an IPv6 header or 20 for IPv4, plus 8 for
    // UDP.
    const uint32_t overhead = m_Host.Processor().GetFamily() == AF_INET6 ? 48u : 28u;
    ++m_Counters.packetsSent;
    m_Counters.packetBytes += length;
    m_Counters.fullBytes += length + overhead;
    if (OutgoingCounters* shared = m_Host.SharedOutgoingCounters())
        shared->CountPacket(length, overhead);
    m_Packet = nullptr;
    // The exchange reads and clears the request in one step, so one request leads to one call of
    // the hook, and a request made meanwhile from another thread is not wiped out unseen.
    if (const int32_t asked = m_Sendable.exchange(0))
        m_Host.Global().m_ReadyForSend(m_Host.GetHostId(), m_Id, 1, asked);
    // While repeats of an acknowledgement are due, a timer at half the acknowledgement delay (33 /
    // 2 = 16 by default) forces another packet in case no message causes one sooner.
    if (m_AckCountdown > 0 && !m_AckTimer.IsLinked())
        Wheel().AddAckDelay(m_AckTimer, m_Config.m_Config.m_AckDelay / 2);
    (void)now;
    return true;
}

// Keeps a copy of the exact wire bytes in `item` and starts its resend timer. The item is taken
// over in either outcome: on success it belongs to the sent store, on false it has been released,
// so the caller must not use it afterwards.
bool Connection::StoreSent(NetMessage* item, const uint8_t* bytes, uint32_t length, uint32_t resendTimeout, uint8_t channelId)
{
    // The item keeps the record and buffer its message was queued in. Fresh ones taken here would
    // race the script thread, which fills the shared pools again the moment the pass returns the
    // placed messages: a block that found none would leave unsent and unkept, its messages lost
    // and a sequenced channel's receiver waiting for their numbers for good.
    PacketBuffer* buffer = item->m_Buffer;
    // The item's own buffer can be overwritten when it is large enough and this is its sole
    // reference; with a second holder the copy would change bytes that are still being read.
    // Otherwise a new buffer replaces it.
    if (buffer == nullptr || buffer->m_Capacity < length || buffer->m_References.load(std::memory_order_acquire) != 1)
    {
        PacketBuffer* own = m_Host.SendPool().Take();
        if (own == nullptr)
        {
            NetMessagePool::ReleaseToOwner(item);
            return false;
        }
        if (buffer != nullptr)
            buffer->Release();
        item->m_Buffer = own;
        buffer = own;
    }
    memcpy(buffer->Data(), bytes, length);
    buffer->m_Length = length;
    item->m_Next = nullptr;
    item->m_Data = buffer->Data();
    item->m_Length = length;
    item->m_ConnectionId = m_Id;
    // A worker's wheel holds the resends of several hosts: the id finds this one again.
    item->m_HostId = m_Host.GetHostId();
    // ResendItem looks at this id to choose between the all-cost time-out and the computed one.
    // The fragment and combined fields are cleared because the record now holds finished wire
    // bytes and not an application message.
    item->m_ChannelId = channelId;
    item->m_Combined = 0;
    item->m_FragmentId = 0;
    item->m_FragmentIndex = 0;
    item->m_FragmentCount = 0;
    if (!(m_Revision == kProtocolRevision0 ? m_Store.Store(item) : m_Sent.Store(item)))
    {
        NetMessagePool::ReleaseToOwner(item);
        return false;
    }
    Wheel().AddResend(item->m_Timer, resendTimeout);
    return true;
}

namespace
{
// One item of a current-revision packet being built: a message, or several of one channel that
// leave as one combined item with one QoS header.
struct PassEntry
{
    // The messages of the entry, chained through m_Next in queue order; a message that joins is
    // linked behind `tail`.
    NetMessage* head;
    NetMessage* tail;
    uint32_t parts;
    uint8_t channelId;
    // The fragment id, index and count, or one sequence number, or nothing; qosLength tells how
    // many bytes are in use.
    uint8_t qos[3];
    uint8_t qosLength;
    bool reliable;
};

constexpr uint32_t kMaxPassEntries = 512;

// Writes an entry (combined when it holds several messages) and returns its bytes.
size_t WritePassEntry(uint8_t* out, size_t capacity, const PassEntry& entry)
{
    if (entry.parts == 1)
        return WriteMessageItem(out, capacity, entry.channelId, {entry.qos, entry.qosLength},
            {entry.head->m_Data, uint16_t(entry.head->m_Length)});
    ByteRun parts[kMaxPassEntries];
    uint32_t count = 0;
    for (NetMessage* message = entry.head; message != nullptr && count < kMaxPassEntries; message = message->m_Next)
        parts[count++] = {message->m_Data, uint16_t(message->m_Length)};
    return WriteCombinedItem(out, capacity, entry.channelId, {entry.qos, entry.qosLength}, parts, count);
}
}

// Sends what the window and bandwidth allow, packet by packet. A first loop takes messages off the
// queue and plans entries; a second writes them. Planning comes first because a later message may
// join an earlier entry of its channel and because reliable entries are gathered into one block.
// All-cost items are the exception and are written at once. `forced` sends one packet even without
// content, for the sake of its acknowledgements.
void Connection::SendPass(uint32_t now, bool forced)
{
    if (m_Revision == kProtocolRevision0)
    {
        SendPassRevision0(now, forced);
        return;
    }
    if (m_Revision != kProtocolRevision2)
        return;
    const ConnectionConfig& config = m_Config.m_Config;
    bool sentOne = false;
    for (int round = 0; m_Connected; ++round)
    {
        if (!StartPacket(now, config.m_MinUpdateTimeout))
            return;
        uint8_t* packet = m_Packet->Data();
        // This may already lie past the header: ResendItem copies due items into the same packet,
        // and new ones go behind them.
        uint32_t used = m_Packet->m_Length;
        const uint32_t capacity = config.m_PacketSize < m_Packet->m_Capacity ? config.m_PacketSize : m_Packet->m_Capacity;
        PassEntry entries[kMaxPassEntries];
        uint32_t entryCount = 0;
        // The index of the entry that later messages of a channel can join, or -1. It is reset per
        // packet, since an entry cannot span two.
        int16_t channelEntry[256];
        for (int16_t& index : channelEntry)
            index = -1;
        // Bytes the entries will take, counted high: a combined item's lengths may grow by a byte.
        uint32_t planned = 0;
        bool anyReliable = false;
        bool full = false;
        while (NetMessage* message = m_QueueHead)
        {
            Channel& channel = m_Channels[message->m_ChannelId];
            const uint8_t kind = channel.m_Qos->kind;
            const bool allCost = (kind & kQosAllCost) != 0;
            const bool reliable = (kind & kQosReliable) != 0 && !allCost;
            // Plain and sequenced messages of one channel share an item; one sequence byte per
            // packet also keeps a reliable sequenced channel within the receiver's ordering buffer.
            const bool combinable = !(kind & (kQosFragmented | kQosStateUpdate | kQosAllCost));
            const bool joins = combinable && channelEntry[message->m_ChannelId] >= 0;
            uint32_t cost = 0;
            // Upper bounds for an item: up to 3 bytes of channel and length, then 2 of sequence
            // for all-cost or up to 3 of QoS otherwise. A first reliable message of 100 bytes is
            // counted as 6 + 100 + 5 = 111, one that joins an entry as 104.
            if (allCost)
                cost = 1 + 2 + 2 + message->m_Length;
            else if (joins)
                cost = message->m_Length + 4;
            else
                cost = 1 + 2 + 3 + message->m_Length + (reliable && !anyReliable ? kReliableBlockHeader : 0);
            // Reliable entries of a packet share one block and one number, so just the first of
            // them needs a free place in the window, while each all-cost item needs its own. The
            // message stays at the head of the queue, and those behind it wait as well.
            if ((allCost && !m_Sent.HasRoom(true)) || (reliable && !anyReliable && !m_Sent.HasRoom(false)))
            {
                m_WaitingForWindow = true;
                // With a round trip of 80 and the default acknowledgement delay the wait is 40 +
                // 33 = 73. The flag set above lets ReceiveUserPacket end it early.
                ScheduleSend(m_RoundTripTime / 2 + config.m_AckDelay);
                break;
            }
            if (used + planned + cost > capacity || (!joins && !allCost && entryCount == kMaxPassEntries))
            {
                full = true;
                break;
            }
            // Stopping here does not discard the packet: the entries planned so far are still
            // written and sent below.
            if (m_Bandwidth.Consume(now, message->m_Length + kMessageEstimate) != 0)
            {
                ScheduleSend(config.m_MinUpdateTimeout);
                break;
            }
            m_QueueHead = message->m_Next;
            if (m_QueueHead == nullptr)
                m_QueueTail = nullptr;
            --m_QueueCount;
            // The link is cut because m_Next now chains the messages of an entry; left in place,
            // it would pull the rest of the queue into it.
            message->m_Next = nullptr;
            if (m_PendingStates[message->m_ChannelId] == message)
                m_PendingStates[message->m_ChannelId] = nullptr;
            CountPlaced(*message);
            if (allCost)
            {
                const uint32_t start = used;
                // The item is written behind the bytes already final. Planned entries are not in
                // the packet yet, so `planned` remains room to be kept free, not an offset.
                const uint32_t size = uint32_t(WriteAllCostItem(packet + used, capacity - used, message->m_ChannelId, uint16_t(m_ReliableCounter + 1),
                    {message->m_Data, uint16_t(message->m_Length)}));
                ++m_ReliableCounter;
                used += size;
                StoreSent(message, packet + start, size, config.m_AllCostTimeout, message->m_ChannelId);
                continue;
            }
            planned += cost;
            if (joins)
            {
                PassEntry& entry = entries[channelEntry[message->m_ChannelId]];
                entry.tail->m_Next = message;
                entry.tail = message;
                ++entry.parts;
                continue;
            }
            PassEntry& entry = entries[entryCount];
            entry = PassEntry{message, message, 1, message->m_ChannelId, {}, 0, reliable};
            if (kind & kQosFragmented)
            {
                entry.qos[0] = message->m_FragmentId;
                entry.qos[1] = message->m_FragmentIndex;
                entry.qos[2] = message->m_FragmentCount;
                entry.qosLength = 3;
            }
            else if (kind & (kQosSequenced | kQosStateUpdate))
            {
                // The number advances once per entry, not once per message: the messages that join
                // share it and reach the receiver's ordering as one item.
                channel.m_OutgoingCounter = uint8_t(channel.m_OutgoingCounter + 1);
                entry.qos[0] = channel.m_OutgoingCounter;
                entry.qosLength = 1;
            }
            if (combinable)
                channelEntry[message->m_ChannelId] = int16_t(entryCount);
            anyReliable = anyReliable || reliable;
            ++entryCount;
        }
        // Unreliable items first, then the reliable block, always last.
        uint8_t inner[kMaxLengthFieldValue];
        uint32_t innerUsed = 0;
        // The first reliable entry's message is kept to hold the block until it is acknowledged.
        NetMessage* container = nullptr;
        for (uint32_t i = 0; i < entryCount; ++i)
        {
            // The entry is written before its messages are released, because the writer reads the
            // data out of their buffers.
            const PassEntry& entry = entries[i];
            if (entry.reliable)
                innerUsed += uint32_t(WritePassEntry(inner + innerUsed, sizeof(inner) - innerUsed, entry));
            else
                used += uint32_t(WritePassEntry(packet + used, capacity - used, entry));
            NetMessage* message = entry.head;
            if (entry.reliable && container == nullptr)
            {
                // The first reliable message is split from its chain and the rest is released. Its
                // own bytes are already in `inner`, so StoreSent is free to overwrite its buffer
                // with the finished block.
                container = message;
                message = message->m_Next;
                container->m_Next = nullptr;
            }
            while (message != nullptr)
            {
                NetMessage* next = message->m_Next;
                NetMessagePool::ReleaseToOwner(message);
                message = next;
            }
        }
        if (container != nullptr)
        {
            uint8_t* block = packet + used;
            const size_t written = WriteReliableBlock(block, capacity - used, uint16_t(m_ReliableCounter + 1), {inner, uint16_t(innerUsed)});
            if (written == 0)
                NetMessagePool::ReleaseToOwner(container);
            else if (StoreSent(container, block, uint32_t(written), BlockResendTimeout(), kReliableBlockMarker))
            {
                ++m_ReliableCounter;
                used += uint32_t(written);
            }
        }
        m_Packet->m_Length = used;
        // True when something follows the header, or for the first packet of a forced pass. An
        // empty packet is otherwise kept in m_Packet for the next pass.
        if (used > UserHeaderEnd() || (forced && !sentOne))
        {
            if (!SendPacket(now))
                return;
            sentOne = true;
        }
        // Stops for the window or the bandwidth have scheduled their next pass and leave `full`
        // false, as does an empty queue. Another round is for a packet that ran out of space.
        if (!full || round > 64)
            return;
    }
}

// The older format writes straight into the packet in queue order. Each reliable message is a
// block with its own number and its own place in m_Store, and messages are combined only with
// direct followers of the same channel, so no planning step is needed.
void Connection::SendPassRevision0(uint32_t now, bool forced)
{
    const ConnectionConfig& config = m_Config.m_Config;
    bool sentOne = false;
    while (m_Connected)
    {
        // The older revision retries at once when no packet can be had.
        if (!StartPacket(now, 0))
            return;
        const uint32_t capacity = config.m_PacketSize < m_Packet->m_Capacity ? config.m_PacketSize : m_Packet->m_Capacity;
        bool full = false;
        while (NetMessage* message = m_QueueHead)
        {
            Channel& channel = m_Channels[message->m_ChannelId];
            const uint8_t kind = channel.m_Qos->kind;
            const bool reliable = (kind & kQosReliable) != 0;
            uint8_t qos[3];
            uint16_t qosLength = 0;
            if (kind & kQosFragmented)
            {
                qos[0] = message->m_FragmentId;
                qos[1] = message->m_FragmentIndex;
                qos[2] = message->m_FragmentCount;
                qosLength = 3;
            }
            else if (kind & (kQosSequenced | kQosStateUpdate))
            {
                // A tentative number: the channel's counter takes it over after the block is
                // written. A message that has to stay queued therefore does not use one up.
                qos[0] = uint8_t(channel.m_OutgoingCounter + 1);
                qosLength = 1;
            }
            if (reliable && !m_Store.HasRoom())
            {
                ScheduleSend(m_RoundTripTime / 2 + config.m_AckDelay);
                break;
            }
            // A reliable unfragmented message of 100 bytes needs 3 + 2 + 0 + 100 = 105, a reliable
            // fragment of that size 108.
            const uint32_t size = 3 + (reliable ? 2 : 0) + qosLength + message->m_Length;
            if (m_Packet->m_Length + size > capacity)
            {
                full = true;
                break;
            }
            if (m_Bandwidth.Consume(now, message->m_Length) != 0)
            {
                ScheduleSend(config.m_MinUpdateTimeout);
                break;
            }
            uint8_t* block = m_Packet->Data() + m_Packet->m_Length;
            const uint16_t sequence = uint16_t(m_ReliableCounter + 1);
            // Small messages of a plain reliable channel that follow in the queue share the block:
            // each behind its own length (one byte, or two when combined messages may reach 256).
            uint8_t combined[kMaxLengthFieldValue];
            uint32_t combinedLength = 0;
            uint32_t combinedCount = 0;
            const bool wide = config.m_MaxCombinedReliableMessageSize >= 256;
            const uint32_t lengthSize = wide ? 2 : 1;
            // Tests whether the block still fits with one more part. While nothing is appended
            // yet, the first message's own length field and data are added too: two messages of 50
            // bytes need 5 + 51 + 51 = 107 bytes.
            const auto fitsCombined = [&](const NetMessage* candidate) {
                return candidate != nullptr && candidate->m_ChannelId == message->m_ChannelId && candidate->m_FragmentId == 0 &&
                    candidate->m_Length <= config.m_MaxCombinedReliableMessageSize && combinedCount < config.m_MaxCombinedReliableMessageCount &&
                    m_Packet->m_Length + 5 + combinedLength + (combinedCount == 0 ? lengthSize + message->m_Length : 0) + lengthSize +
                            candidate->m_Length <=
                        capacity;
            };
            // The exact comparison leaves out sequenced, fragmented and state-update channels,
            // whose messages need a QoS header each. Without a follower that fits, the message is
            // written plainly.
            if (kind == kQosReliable && message->m_Length <= config.m_MaxCombinedReliableMessageSize && fitsCombined(message->m_Next))
            {
                const auto append = [&](const NetMessage* part) {
                    if (wide)
                        StoreBigEndian16(combined + combinedLength, uint16_t(part->m_Length));
                    else
                        combined[combinedLength] = uint8_t(part->m_Length);
                    memcpy(combined + combinedLength + lengthSize, part->m_Data, part->m_Length);
                    combinedLength += lengthSize + part->m_Length;
                    ++combinedCount;
                };
                append(message);
                // The bandwidth is asked last, because a successful Consume takes its share. A
                // follower that would not fit must not be charged for.
                while (fitsCombined(message->m_Next) && m_Bandwidth.Consume(now, message->m_Next->m_Length) == 0)
                {
                    NetMessage* next = message->m_Next;
                    append(next);
                    CountPlaced(*next);
                    // The follower is unlinked from behind the head, which itself stays queued
                    // until the block is written. If it was the last one, the tail has to move
                    // back to the head, or the next queued message would be linked to a released
                    // record.
                    message->m_Next = next->m_Next;
                    if (m_QueueTail == next)
                        m_QueueTail = message;
                    --m_QueueCount;
                    NetMessagePool::ReleaseToOwner(next);
                }
            }
            // The bandwidth may refuse the very first follower, leaving a single part in
            // `combined`. The message then goes out as a plain block from its own buffer.
            const bool isCombined = combinedCount > 1;
            const ByteRun payload = isCombined ? ByteRun{combined, uint16_t(combinedLength)} : ByteRun{message->m_Data, uint16_t(message->m_Length)};
            const size_t written =
                WriteRevision0Block(block, capacity - m_Packet->m_Length, message->m_ChannelId, isCombined, reliable, sequence, {qos, qosLength}, payload);
            m_Packet->m_Length += uint32_t(written);
            if (qosLength == 1)
                channel.m_OutgoingCounter = qos[0];
            // Copied now because the record is given away below, and StoreSent rewrites its
            // fields.
            const uint8_t channelId = message->m_ChannelId;
            m_QueueHead = message->m_Next;
            if (m_QueueHead == nullptr)
                m_QueueTail = nullptr;
            --m_QueueCount;
            if (m_PendingStates[channelId] == message)
                m_PendingStates[channelId] = nullptr;
            CountPlaced(*message);
            if (reliable)
            {
                // The sequence is used up once the block is in the packet. StoreSent copies the
                // block from there, so the stored bytes are the ones that were sent.
                m_ReliableCounter = sequence;
                StoreSent(message, block, uint32_t(written), (kind & kQosAllCost) ? config.m_AllCostTimeout : BlockResendTimeout(), channelId);
            }
            else
            {
                NetMessagePool::ReleaseToOwner(message);
            }
        }
        if (m_Packet->m_Length > UserHeaderEnd() || (forced && !sentOne))
        {
            if (!SendPacket(now))
                return;
            sentOne = true;
        }
        if (!full)
            return;
    }
}

// Copies a stored item into the pending packet and arms its timer again. The fired timer is no
// longer on the wheel, so each path on a live connection adds it back; without that the item would
// not be tried again. After a close it is left off on purpose.
void Connection::ResendItem(NetMessage& item, uint32_t now)
{
    if (!m_Connected)
        return;
    if (!TakePacket())
    {
        Wheel().AddResend(item.m_Timer, m_Config.m_Config.m_MinUpdateTimeout);
        return;
    }
    const uint32_t capacity = m_Config.m_Config.m_PacketSize < m_Packet->m_Capacity ? m_Config.m_Config.m_PacketSize : m_Packet->m_Capacity;
    // The pending packet has no room left. The item tries again after MinUpdateTimeout, and a send
    // is requested so that the packet is emptied.
    if (capacity - m_Packet->m_Length < item.m_Length)
    {
        Wheel().AddResend(item.m_Timer, m_Config.m_Config.m_MinUpdateTimeout);
        ScheduleSend(m_Host.Global().m_MinTimerTimeout + m_Config.m_Config.m_MinUpdateTimeout);
        return;
    }
    // The item goes out again byte for byte: same sequence number, same contents.
    memcpy(m_Packet->Data() + m_Packet->m_Length, item.m_Data, item.m_Length);
    m_Packet->m_Length += item.m_Length;
    ++m_Counters.resends;
    const bool allCost = item.m_ChannelId < GetChannelCount() && (m_Channels[item.m_ChannelId].m_Qos->kind & kQosAllCost) != 0;
    Wheel().AddResend(item.m_Timer, allCost ? m_Config.m_Config.m_AllCostTimeout : BlockResendTimeout());
    // The short delay lets other items that fall due at about the same time join this packet
    // before it leaves. A send that is already pending keeps its own time.
    ScheduleSend(m_Host.Global().m_MinTimerTimeout);
    (void)now;
}

void Connection::OnTimer(TimerListKind kind, TimerLink& link, uint32_t now)
{
    switch (kind)
    {
        // A resend link is part of a stored item and not of the connection, so its owner is read
        // back as the message.
        case kTimerResend:
            ResendItem(*static_cast<NetMessage*>(link.owner), now);
            break;
        case kTimerSend:
            SendPass(now, false);
            break;
        // Forced, so the packet leaves even with an empty queue: its acknowledgement block is the
        // reason for sending it.
        case kTimerAckDelay:
            SendPass(now, true);
            break;
        case kTimerConnect:
            // The relay case has to be tested first: a connection reaching its peer through a
            // relay is also in the connecting state and would otherwise make a direct attempt.
            if (GetState() == kConnectionConnecting && m_RelayState == kConnectionRelayReaching)
                RelayConnectAttempt();
            else if (GetState() == kConnectionConnecting)
                ConnectAttempt(now);
            break;
        case kTimerPing:
            OnPingTimer(now);
            break;
        default:
            break;
    }
}

// Takes one datagram through its checks in a fixed order: session, packet id, acknowledgements,
// body. A packet that fails one of them goes no further, so a duplicate or one of another session
// cannot acknowledge anything or deliver messages. Wrong sessions, duplicates and forged
// acknowledgements are counted and dropped, while broken content closes the connection.
void Connection::ReceiveUserPacket(PacketBuffer& datagram, uint32_t now)
{
    if (!m_Connected)
        return;
    RetryFragmentAssembly();
    UserPacketHeader header;
    if (!ReadUserPacketHeader(datagram.Data(), datagram.m_Length, &header))
        return;
    if (header.senderSession != m_PeerSession)
    {
        PrintConsole("Warning: received user packet belongs to wrong session\n");
        ++m_Counters.wrongSessionPackets;
        return;
    }
    const PacketWindowUpdate update = m_Window.Update(header.packetId);
    if (update.duplicate)
    {
        PrintConsole("Log: Packet has been already received, connection {%d}\n", m_Id);
        ++m_Counters.duplicatePackets;
        return;
    }
    // A negative count reports a gap too large for the window to follow, after which duplicates
    // could no longer be told from new packets.
    if (update.lost < 0)
    {
        PrintConsole("Warning: lost enormous amount of packet, connection {%d} will be closed\n", m_Id);
        Close(kTransportBadMessage);
        return;
    }
    m_Counters.lostPackets += uint32_t(update.lost);
    ++m_Counters.packetsReceived;
    const uint8_t* body = datagram.Data() + kUserPacketHeaderSize;
    size_t length = datagram.m_Length - kUserPacketHeaderSize;
    if (m_HeaderSize > kUserPacketHeaderSize)
    {
        const AckBlockResult acks = m_Revision == kProtocolRevision0
            ? m_Store.ApplyAckBlock(body, length, m_AckWords, m_ReliableCounter, m_Id, *this)
            : m_Sent.ApplyAckBlock(body, length, *this);
        if (acks == kAckBlockFailConnection)
        {
            Close(kTransportBadMessage);
            return;
        }
        // The body of such a packet is not parsed either, but the connection stays open.
        if (acks == kAckBlockForged)
        {
            ++m_Counters.forgedAcks;
            return;
        }
        // The wait after a full window is only a guess of when its acknowledgement comes: the
        // one that opens the window lets the held send go on the worker's next turn.
        if (m_WaitingForWindow && m_Sent.HasRoom(false))
        {
            m_WaitingForWindow = false;
            m_SendTimer.Unlink();
            ScheduleSendNow();
        }
        body += m_Received.GetAckBlockSize();
        length -= m_Received.GetAckBlockSize();
    }
    // The parse raises the countdown when it takes in something reliable. Comparing with the value
    // from before finds that case, and a timer already running is left alone.
    const uint8_t countdownBefore = m_AckCountdown;
    // OnMessage has no parameter for the datagram, so it is passed through this member for the
    // length of the parse. m_ParseClosed is how the callbacks ask for the connection to be closed.
    m_Parsing = &datagram;
    m_ParseClosed = false;
    const uint8_t highestChannel = uint8_t(GetChannelCount() - 1);
    const UserPacketParseResult result = m_Revision == kProtocolRevision0 ? ParseUserPacketBodyRevision0(body, length, highestChannel, *this)
                                                                          : ParseUserPacketBodyRevision2(body, length, highestChannel, *this);
    m_Parsing = nullptr;
    // A parse stopped inside an accepted block leaves records it did not use.
    ReleaseBlockRecords();
    if (result == kUserPacketMalformed || result == kUserPacketUnknownChannel || m_ParseClosed)
    {
        Close(kTransportBadMessage);
        return;
    }
    if (m_AckCountdown > countdownBefore && !m_AckTimer.IsLinked())
        Wheel().AddAckDelay(m_AckTimer, m_Config.m_Config.m_AckDelay / 2);
    (void)now;
}

// Asks the reliable channels alone: their fragments are acknowledged when taken and will not be
// sent again, so an assembly that could not finish has to be tried from here.
void Connection::RetryFragmentAssembly()
{
    if (m_Channels == nullptr)
        return;
    for (uint8_t i = 0; i < GetChannelCount(); ++i)
    {
        if (m_Channels[i].m_Qos->kind & kQosReliable)
            RetryChannelAssembly(m_Channels[i], *this);
    }
}

// Decides whether the messages of a block may be taken. False leaves the contents unused; true
// means it is marked as received and one record per item waits in m_BlockRecords for the OnMessage
// calls that follow.
bool Connection::OnReliableBlock(uint16_t sequence, const uint8_t* items, size_t length)
{
    // Set before the checks, so a repeated block also starts new acknowledgements: its arrival
    // suggests that the earlier ones did not get through.
    m_AckCountdown = kReliableAckCountdown;
    // Accepting the block acknowledges it, so a block whose messages could not all be kept would
    // lose them for good: it is refused unacknowledged and taken when it comes again.
    ReliableBlockItems walk(items, length);
    ReliableBlockItem item;
    uint16_t messages = 0;
    // Counts items, so a combined item is one here; Deliver takes the records for its parts.
    while (walk.Next(&item))
        ++messages;
    if (m_Host.DropForOverflow(messages))
    {
        ++m_Counters.droppedForOverflow;
        return false;
    }
    // Room in the queue is not memory: the records are taken now, while the block can still be
    // refused unacknowledged.
    if (!ReserveBlockRecords(messages))
    {
        ++m_Counters.droppedForOverflow;
        return false;
    }
    // Not accepted means the number is not new or lies outside the window. The records reserved
    // above go back, and the messages are not delivered a second time.
    if (!m_Received.Accept(sequence))
    {
        ReleaseBlockRecords();
        return false;
    }
    return true;
}

// Takes `count` records or none: when one is missing, those already chained are released. Whatever
// an earlier block left over is returned first, so the list holds records of the current block
// alone.
bool Connection::ReserveBlockRecords(uint16_t count)
{
    ReleaseBlockRecords();
    for (uint16_t i = 0; i < count; ++i)
    {
        NetMessage* record = m_Host.ReceivedRecords().TakeBeyondLimit();
        if (record == nullptr)
        {
            ReleaseBlockRecords();
            return false;
        }
        record->m_Next = m_BlockRecords;
        m_BlockRecords = record;
    }
    return true;
}

void Connection::ReleaseBlockRecords()
{
    while (NetMessage* record = m_BlockRecords)
    {
        m_BlockRecords = record->m_Next;
        record->m_Next = nullptr;
        NetMessagePool::ReleaseToOwner(record);
    }
}

// Wraps a parsed item in a record and passes it to its channel. m_ParseClosed is set where the
// content is bad and the connection has to close; a message dropped for lack of room or memory
// returns false without it.
bool Connection::OnMessage(uint8_t channelId, bool combined, const uint8_t* data, uint16_t length)
{
    // The messages of an accepted reliable block had their room and records before it was acknowledged.
    NetMessage* message = m_BlockRecords;
    if (message != nullptr)
    {
        m_BlockRecords = message->m_Next;
        message->m_Next = nullptr;
    }
    else
    {
        if (m_Host.DropForOverflow(1))
        {
            ++m_Counters.droppedForOverflow;
            return false;
        }
        message = m_Host.ReceivedRecords().TakeBeyondLimit();
        if (message == nullptr)
        {
            ++m_Counters.droppedForOverflow;
            return false;
        }
    }
    // The message points into the datagram and does not copy it. Its own reference keeps the
    // buffer alive after ReceiveUserPacket returns, until the record is released.
    m_Parsing->AddReference();
    message->m_Buffer = m_Parsing;
    message->m_Data = data;
    message->m_Length = length;
    message->m_Combined = combined ? 1 : 0;
    message->m_ConnectionId = m_Id;
    message->m_HostId = m_Parsing->m_HostId;
    Channel& channel = m_Channels[channelId];
    if (m_Revision == kProtocolRevision0 && (channel.m_Qos->kind & kQosReliable))
    {
        const uint8_t* sequence = nullptr;
        // In the older format each reliable message begins with its two-byte number. Take moves
        // the message past it, so the channel sees the bytes that follow.
        if (!message->Take(2, &sequence))
        {
            NetMessagePool::ReleaseToOwner(message);
            m_ParseClosed = true;
            return false;
        }
        if (!AcceptReliableRevision0(m_AckWindow, m_LastReceivedReliable, LoadBigEndian16(sequence), m_AckCountdown))
        {
            NetMessagePool::ReleaseToOwner(message);
            // A repeated message is dropped but returns true, because the items behind it in the
            // packet may be new and the parse should go on.
            return true;
        }
    }
    else if (channel.m_Qos->kind == (kQosAllCost | kQosReliable))
    {
        // All-cost items travel outside the reliable block, so their number is read and accepted
        // here. This is also where they start the acknowledgement countdown.
        const uint8_t* sequence = nullptr;
        if (!message->Take(2, &sequence))
        {
            NetMessagePool::ReleaseToOwner(message);
            m_ParseClosed = true;
            return false;
        }
        if (!m_Received.Accept(LoadBigEndian16(sequence)))
        {
            NetMessagePool::ReleaseToOwner(message);
            return true;
        }
        m_AckCountdown = kReliableAckCountdown;
    }
    if (DeliverToChannel(channel, message, m_Revision, *this) == kChannelBadMessage)
    {
        m_ParseClosed = true;
        return false;
    }
    return true;
}

namespace
{
// The bytes of a combined part's length field, as ForEachCombinedPart reads them.
size_t CombinedPartFieldSize(uint16_t length, bool revision0, bool wide)
{
    if (revision0)
        return wide ? 2 : 1;
    return LengthFieldSize(length);
}
}

// Hands out the next part of a combined record that Deliver had to leave whole. A part longer than
// `limit` is reported with its length but not removed: with parts of 10 and 20 bytes and a limit
// of 16, the first call removes the 10, and later ones return 20 until the limit is raised. False
// means no part is left.
bool Connection::TakeCombinedPart(NetMessage& message, const uint8_t** data, uint16_t* length, uint32_t limit)
{
    const bool revision0 = m_Revision == kProtocolRevision0;
    const bool wide = m_Config.m_Config.m_MaxCombinedReliableMessageSize >= 256;
    const uint8_t* first = nullptr;
    uint16_t firstLength = 0;
    bool taken = false;
    // The record was checked whole when it arrived; only its first part is read.
    ForEachCombinedPart(message.m_Data, message.m_Length, revision0, wide, [&](const uint8_t* part, uint16_t partLength) {
        // The walk continues over the remaining parts; this test keeps the values of the first.
        if (taken)
            return;
        first = part;
        firstLength = partLength;
        taken = true;
    });
    if (!taken)
        return false;
    *data = first;
    *length = firstLength;
    if (firstLength <= limit)
    {
        const uint8_t* rest = first + firstLength;
        message.m_Length -= uint32_t(rest - message.m_Data);
        message.m_Data = rest;
    }
    return true;
}

// Hands a message to the host's received queue, splitting a combined one into separate records
// that share its buffer. The record passed in is used up: it is queued itself or released here.
void Connection::Deliver(NetMessage* message)
{
    // The session of the delivery: a message still queued when the slot gets a new one is stale.
    message->m_Session = m_Session;
    if (!message->m_Combined)
    {
        m_Host.PushReceived(message);
        return;
    }
    // The application receives the combined messages one by one; each holds its own buffer reference.
    const bool revision0 = m_Revision == kProtocolRevision0;
    const bool wide = m_Config.m_Config.m_MaxCombinedReliableMessageSize >= 256;
    // A reliable combined message was acknowledged, so each of its parts is kept; an unreliable
    // one's parts may be dropped like any unreliable message.
    const bool kept = message->m_ChannelId < GetChannelCount() && (m_Channels[message->m_ChannelId].m_Qos->kind & kQosReliable) != 0;
    // A first walk with an empty callback checks the lengths of the whole message, so a malformed
    // one is refused before any of its parts reaches the application.
    const bool valid = ForEachCombinedPart(message->m_Data, message->m_Length, revision0, wide, [](const uint8_t*, uint16_t) {});
    bool keepRest = false;
    if (valid)
    {
        ForEachCombinedPart(message->m_Data, message->m_Length, revision0, wide, [&](const uint8_t* data, uint16_t length) {
            if (keepRest)
                return;
            NetMessage* part = kept || m_Host.HasRoomForReceived(1) ? m_Host.ReceivedRecords().TakeBeyondLimit() : nullptr;
            if (part == nullptr && kept)
            {
                // Memory ran out after the combined message was acknowledged: the rest, from this
                // message's length field on, stays in the combined record, which the application
                // is then handed one message at a time.
                const uint8_t* rest = data - CombinedPartFieldSize(length, revision0, wide);
                message->m_Length -= uint32_t(rest - message->m_Data);
                message->m_Data = rest;
                keepRest = true;
                return;
            }
            if (part == nullptr)
            {
                // Reached for unreliable messages alone: this part is lost, and the parts after it
                // are still tried.
                ++m_Counters.droppedForOverflow;
                return;
            }
            message->m_Buffer->AddReference();
            part->m_Buffer = message->m_Buffer;
            part->m_Data = data;
            part->m_Length = length;
            part->m_ConnectionId = message->m_ConnectionId;
            part->m_HostId = message->m_HostId;
            part->m_Session = m_Session;
            part->m_ChannelId = message->m_ChannelId;
            m_Host.PushReceived(part);
        });
    }
    else
    {
        PrintConsole("Warning: this packet is not well formed. Possible hack attack, connection will be closed. \n");
        m_ParseClosed = true;
    }
    if (keepRest)
    {
        m_Host.PushReceived(message);
        return;
    }
    // The parts hold references of their own, so releasing the combined record does not take the
    // data from under them.
    NetMessagePool::ReleaseToOwner(message);
}

void Connection::DeliverStateToken(Channel& channel)
{
    // Fetches the channel's newest state at this moment; null means there is nothing to hand over.
    // The session is stamped here because this path does not go through Deliver.
    if (NetMessage* state = TakeNewestReceivedState(channel))
    {
        state->m_Session = m_Session;
        m_Host.PushReceived(state);
    }
}

void Connection::Release(NetMessage* message)
{
    NetMessagePool::ReleaseToOwner(message);
}

PacketBuffer* Connection::AllocateAssembled(uint32_t capacity)
{
    return PacketBuffer::AllocateAssembled(capacity, m_Host.AssembledAllocator());
}

// `item` is the record StoreSent put into the store. Taking its timer off the wheel stops further
// resends; giving back the record is left to OnItemReleased.
void Connection::OnItemAcknowledged(void* item)
{
    static_cast<NetMessage*>(item)->m_Timer.Unlink();
}

void Connection::OnItemReleased(void* item)
{
    NetMessagePool::ReleaseToOwner(static_cast<NetMessage*>(item));
}
