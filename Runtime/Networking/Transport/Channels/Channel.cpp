/*
 * Sorts each arriving message by its channel's kind bits and hands it on, holds it, or drops it.
 * SetUpChannel picks the row and allocates at most one helper, a FragmentStore or a
 * SequencingBuffer. DeliverToChannel then strips the QoS header and either decides itself or
 * passes the message to that helper. Whatever the outcome, the message leaves the caller's hands
 * through the sink, the helper or the newest-state slot. That slot is shared with the receiving
 * thread, so it changes only by atomic exchange.
 */
#include "Runtime/Networking/Transport/Channels/Channel.h"

#include <new>

#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/MemoryLabels.h"
#include "Runtime/Networking/Transport/Channels/FragmentStore.h"
#include "Runtime/Networking/Transport/Channels/SequencingBuffer.h"
#include "Runtime/Networking/Transport/Config/QosTable.h"
#include "Runtime/Networking/Transport/Packets/LibraryVersion.h"
#include "Runtime/Networking/Transport/Packets/NetMessage.h"
#include "Runtime/Networking/Transport/Packets/PacketBuffer.h"
#include "Runtime/Networking/Transport/Reliability/SerialNumbers.h"

namespace
{
template <typename T>
T* ChannelAllocate()
{
    void* block = AllocateMemory(sizeof(T), 16, kMemZnet, kAllocateOptionReturnNullIfOutOfMemory, __FILE__, __LINE__);
    return block != nullptr ? new (block) T() : nullptr;
}

// Takes the pointer by reference so the channel's field becomes null and a second release does
// nothing.
template <typename T>
void ChannelFree(T*& object)
{
    if (object == nullptr)
        return;
    object->~T();
    FreeMemory(object, kMemZnet);
    object = nullptr;
}

ChannelDeliverResult ChannelBad(NetMessage* message, ChannelDeliverySink& sink)
{
    sink.Release(message);
    return kChannelBadMessage;
}
}

bool SetUpChannel(Channel& channel, uint8_t channelId, uint8_t qosType, uint32_t acksType)
{
    channel.m_ChannelId = channelId;
    channel.m_Qos = &GetQosRow(qosType);
    const uint32_t window = GetAckWindowSize(acksType);
    // A window of 32 gives 34 slots and the largest, 128, gives 130, which is still within a byte
    // and the fragment store's limit.
    const uint8_t capacity = uint8_t(window != 0 ? window + 2 : 32);
    const uint8_t kind = channel.m_Qos->kind;
    // Tested before the sequenced bit: a kind with both bits gets only a fragment store, which
    // also does the ordering. If Init fails, the store stays on the channel for ReleaseChannel to
    // free.
    if (kind & kQosFragmented)
    {
        channel.m_Fragments = ChannelAllocate<FragmentStore>();
        return channel.m_Fragments != nullptr && channel.m_Fragments->Init(capacity);
    }
    if (kind & kQosSequenced)
    {
        channel.m_Sequencing = ChannelAllocate<SequencingBuffer>();
        return channel.m_Sequencing != nullptr && channel.m_Sequencing->Init(capacity);
    }
    return true;
}

void ResetChannel(Channel& channel, ChannelDeliverySink& sink)
{
    channel.m_OutgoingCounter = 0;
    channel.m_LastReceivedSequence = 0;
    if (NetMessage* state = channel.m_NewestReceivedState.exchange(nullptr))
        sink.Release(state);
    if (channel.m_Fragments != nullptr)
        channel.m_Fragments->Reset(sink);
    if (channel.m_Sequencing != nullptr)
        channel.m_Sequencing->Reset(sink);
}

void ReleaseChannel(Channel& channel, ChannelDeliverySink& sink)
{
    // Must come first, because the fragment store's destructor does not release the messages it
    // holds.
    ResetChannel(channel, sink);
    ChannelFree(channel.m_Fragments);
    ChannelFree(channel.m_Sequencing);
}

NetMessage* TakeNewestReceivedState(Channel& channel)
{
    return channel.m_NewestReceivedState.exchange(nullptr);
}

ChannelDeliverResult DeliverToChannel(Channel& channel, NetMessage* message, uint32_t revision, ChannelDeliverySink& sink)
{
    const uint8_t kind = channel.m_Qos != nullptr ? channel.m_Qos->kind : 0;
    const uint8_t* header = nullptr;
    message->m_ChannelId = channel.m_ChannelId;
    // If states 5 and 6 arrive before a take, 5 queues the token, then 6 replaces it and 5 is
    // released without a second token.
    if (kind & kQosStateUpdate)
    {
        if (!message->Take(1, &header))
            return ChannelBad(message, sink);
        if (!IsNewerSequence8(header[0], channel.m_LastReceivedSequence))
        {
            sink.Release(message);
            return kChannelReleased;
        }
        channel.m_LastReceivedSequence = header[0];
        // One waiting state is enough: the token already queued for the older one takes this one.
        if (NetMessage* older = channel.m_NewestReceivedState.exchange(message))
            sink.Release(older);
        else
            sink.DeliverStateToken(channel);
        return kChannelKept;
    }
    if ((kind & kQosSequenced) && !(kind & kQosFragmented))
    {
        if (!message->Take(1, &header))
            return ChannelBad(message, sink);
        // A reliable channel can't drop what arrives out of order, so the buffer takes it. The
        // unreliable rule below delivers 3 and 5, then releases a late 4.
        if (kind & kQosReliable)
            return channel.m_Sequencing != nullptr ? channel.m_Sequencing->Add(message, header[0], sink) : ChannelBad(message, sink);
        if (!IsNewerSequence8(header[0], channel.m_LastReceivedSequence))
        {
            sink.Release(message);
            return kChannelReleased;
        }
        channel.m_LastReceivedSequence = header[0];
        sink.Deliver(message);
        return kChannelKept;
    }
    if (!(kind & kQosFragmented))
    {
        sink.Deliver(message);
        return kChannelKept;
    }
    if (channel.m_Fragments == nullptr)
        return ChannelBad(message, sink);
    const bool revision0 = revision == kProtocolRevision0;
    // The short header carries only the id; filling in index 0 of 1 lets the store complete the
    // message at once.
    if (message->m_Combined && !revision0)
    {
        if (!message->Take(1, &header))
            return ChannelBad(message, sink);
        message->m_FragmentId = header[0];
        message->m_FragmentIndex = 0;
        message->m_FragmentCount = 1;
    }
    else
    {
        // Bytes 7, 2, 3 mean the last of three fragments of message 7. The store checks the
        // ranges, not this function.
        if (!message->Take(3, &header))
            return ChannelBad(message, sink);
        message->m_FragmentId = header[0];
        message->m_FragmentIndex = header[1];
        message->m_FragmentCount = header[2];
    }
    const bool ordered = (kind & kQosSequenced) != 0;
    if (kind & kQosReliable)
        return ordered ? channel.m_Fragments->AddOrdered(message, sink) : channel.m_Fragments->AddUnordered(message, sink);
    return channel.m_Fragments->AddUnreliable(message, ordered, sink);
}

PacketBuffer* ChannelDeliverySink::AllocateAssembled(uint32_t capacity)
{
    return PacketBuffer::AllocateAssembled(capacity);
}

// An unordered message that waits already holds all its fragments, so no later arrival would
// complete it; only this call does.
void RetryChannelAssembly(Channel& channel, ChannelDeliverySink& sink)
{
    if (channel.m_Fragments != nullptr && channel.m_Fragments->IsAssemblyWaiting())
        channel.m_Fragments->RetryAssembly((channel.m_Qos->kind & kQosSequenced) != 0, sink);
}
