/*
 * Puts the messages of a sequenced channel back in order with a ring of pointers. m_Head is the
 * slot of m_NextExpected, so the two advance together. A stored message belongs to the buffer
 * until it goes to the sink.
 */
#include "Runtime/Networking/Transport/Channels/SequencingBuffer.h"

#include "Runtime/Networking/Transport/Packets/NetMessage.h"

bool SequencingBuffer::Init(uint8_t capacity)
{
    if (capacity < 2 || capacity > kMaxSequencingEntries)
        return false;
    m_Capacity = capacity;
    m_Head = 0;
    m_NextExpected = 1;
    for (NetMessage*& entry : m_Entries)
        entry = nullptr;
    return true;
}

void SequencingBuffer::Reset(ChannelDeliverySink& sink)
{
    for (uint32_t i = 0; i < m_Capacity; ++i)
    {
        if (m_Entries[i] != nullptr)
            sink.Release(m_Entries[i]);
        m_Entries[i] = nullptr;
    }
    m_Head = 0;
    m_NextExpected = 1;
}

ChannelDeliverResult SequencingBuffer::Add(NetMessage* message, uint8_t sequence, ChannelDeliverySink& sink)
{
    // The subtraction wraps in eight bits: with 254 expected, sequence 1 gives offset 3, three
    // slots ahead, while the late 253 gives 255, beyond the largest capacity of 130.
    const uint8_t offset = uint8_t(sequence - m_NextExpected);
    if (m_Capacity == 0 || offset >= m_Capacity || m_Entries[(offset + m_Head) % m_Capacity] != nullptr)
    {
        sink.Release(message);
        return kChannelReleased;
    }
    if (offset != 0)
        message->UnpinDatagramWhenBuffersShort();
    m_Entries[(offset + m_Head) % m_Capacity] = message;
    while (m_Entries[m_Head] != nullptr)
    {
        NetMessage* ready = m_Entries[m_Head];
        m_Entries[m_Head] = nullptr;
        m_NextExpected = uint8_t(m_NextExpected + 1);
        m_Head = uint8_t((m_Head + 1) % m_Capacity);
        sink.Deliver(ready);
    }
    return kChannelKept;
}
