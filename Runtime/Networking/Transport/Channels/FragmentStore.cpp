#include "Runtime/Networking/Transport/Channels/FragmentStore.h"

#include <cstring>

#include "Runtime/Networking/Transport/Packets/NetMessage.h"
#include "Runtime/Networking/Transport/Packets/PacketBuffer.h"

bool FragmentStore::Init(uint8_t capacity)
{
    if (capacity < 2 || capacity > kMaxFragmentStoreSlots)
        return false;
    m_Capacity = capacity;
    memset(m_Slots, 0, sizeof(m_Slots));
    m_BasePosition = 0;
    m_BaseId = 1;
    m_AssemblyWaiting = false;
    return true;
}

void FragmentStore::Reset(ChannelDeliverySink& sink)
{
    for (uint32_t i = 0; i < m_Capacity; ++i)
        Empty(m_Slots[i], sink);
    m_BasePosition = 0;
    m_BaseId = 1;
    m_AssemblyWaiting = false;
}

uint32_t FragmentStore::OffsetOf(uint8_t id) const
{
    // Senders number fragmented messages 1 to 255 and never use 0, so the window steps through
    // that cycle of 255 ids; 0 lies outside every window.
    if (id == 0)
        return kFragmentIdCycle;
    return (uint32_t(id) + kFragmentIdCycle - m_BaseId) % kFragmentIdCycle;
}

uint32_t FragmentStore::GetHeldCount(uint8_t id) const
{
    const uint32_t offset = OffsetOf(id);
    if (offset >= m_Capacity)
        return 0;
    return m_Slots[(m_BasePosition + offset) % m_Capacity].received;
}

FragmentStore::Slot* FragmentStore::SlotOf(uint8_t id)
{
    const uint32_t offset = OffsetOf(id);
    if (m_Capacity == 0 || offset >= m_Capacity)
        return nullptr;
    return &m_Slots[(m_BasePosition + offset) % m_Capacity];
}

void FragmentStore::Empty(Slot& slot, ChannelDeliverySink& sink)
{
    NetMessage* fragment = slot.head;
    while (fragment != nullptr)
    {
        NetMessage* next = fragment->m_Next;
        fragment->m_Next = nullptr;
        sink.Release(fragment);
        fragment = next;
    }
    slot = Slot{};
}

void FragmentStore::AdvanceBase()
{
    m_BaseId = m_BaseId == 255 ? 1 : uint8_t(m_BaseId + 1);
    m_BasePosition = uint8_t((m_BasePosition + 1) % m_Capacity);
}

bool FragmentStore::Append(Slot& slot, NetMessage* fragment, ChannelDeliverySink& sink)
{
    const uint8_t count = fragment->m_FragmentCount;
    const uint8_t index = fragment->m_FragmentIndex;
    bool bad = count == 0 || count > kMaxMessageFragments || index >= count || (slot.total != 0 && slot.total != count);
    for (NetMessage* held = slot.head; held != nullptr && !bad; held = held->m_Next)
        bad = held->m_FragmentIndex == index;
    if (bad)
    {
        sink.Release(fragment);
        return false;
    }
    fragment->UnpinDatagramWhenBuffersShort();
    fragment->m_Next = nullptr;
    if (slot.tail != nullptr)
        slot.tail->m_Next = fragment;
    else
        slot.head = fragment;
    slot.tail = fragment;
    slot.total = count;
    ++slot.received;
    return true;
}

bool FragmentStore::Assemble(Slot& slot, ChannelDeliverySink& sink)
{
    NetMessage* byIndex[kMaxMessageFragments] = {};
    uint64_t total = 0;
    for (NetMessage* fragment = slot.head; fragment != nullptr; fragment = fragment->m_Next)
    {
        byIndex[fragment->m_FragmentIndex] = fragment;
        total += fragment->m_Length;
    }
    const uint8_t count = slot.total;
    NetMessage* first = byIndex[0];
    if (first == nullptr)
    {
        Empty(slot, sink);
        return true;
    }
    PacketBuffer* assembled = sink.AllocateAssembled(uint32_t(total));
    if (assembled == nullptr)
        return false;
    uint8_t* out = assembled->Data();
    for (uint8_t i = 0; i < count; ++i)
    {
        memcpy(out, byIndex[i]->m_Data, byIndex[i]->m_Length);
        out += byIndex[i]->m_Length;
    }
    assembled->m_Length = uint32_t(total);
    for (uint8_t i = 1; i < count; ++i)
    {
        byIndex[i]->m_Next = nullptr;
        sink.Release(byIndex[i]);
    }
    if (first->m_Buffer != nullptr)
        first->m_Buffer->Release();
    first->m_Buffer = assembled;
    first->m_Data = assembled->Data();
    first->m_Length = uint32_t(total);
    first->m_Next = nullptr;
    first->m_FragmentIndex = 0;
    first->m_FragmentCount = 1;
    slot = Slot{};
    sink.Deliver(first);
    return true;
}

bool FragmentStore::CompleteUnordered(uint8_t id, bool keep, ChannelDeliverySink& sink)
{
    const uint32_t offset = OffsetOf(id);
    Slot& slot = *SlotOf(id);
    if (!Assemble(slot, sink))
    {
        // A reliable channel acknowledged every fragment: dropping them would lose the message.
        if (keep)
            return false;
        Empty(slot, sink);
    }
    slot.delivered = 1;
    // The base stays on a delivered slot until a later message completes, then moves over the run
    // of delivered slots, never further than that message lay ahead.
    for (uint32_t step = 0; step < offset && m_Slots[m_BasePosition].delivered; ++step)
    {
        m_Slots[m_BasePosition].delivered = 0;
        AdvanceBase();
    }
    return true;
}

void FragmentStore::CompleteOrdered(bool keep, ChannelDeliverySink& sink)
{
    for (uint32_t turn = 0; turn < m_Capacity; ++turn)
    {
        Slot& base = m_Slots[m_BasePosition];
        if (base.head == nullptr || base.received != base.total)
            break;
        if (!Assemble(base, sink))
        {
            if (keep)
            {
                m_AssemblyWaiting = true;
                return;
            }
            Empty(base, sink);
        }
        AdvanceBase();
    }
}

void FragmentStore::RetryAssembly(bool ordered, ChannelDeliverySink& sink)
{
    if (!m_AssemblyWaiting)
        return;
    m_AssemblyWaiting = false;
    if (ordered)
    {
        CompleteOrdered(true, sink);
        return;
    }
    // Delivering moves the base only over slots behind the delivered one, so the ids taken from
    // the window as it was stay inside it.
    uint8_t waiting[kMaxFragmentStoreSlots];
    uint32_t count = 0;
    for (uint32_t offset = 0; offset < m_Capacity; ++offset)
    {
        const Slot& slot = m_Slots[(m_BasePosition + offset) % m_Capacity];
        if (slot.head != nullptr && slot.received == slot.total && !slot.delivered)
            waiting[count++] = uint8_t((uint32_t(m_BaseId) - 1 + offset) % kFragmentIdCycle + 1);
    }
    for (uint32_t i = 0; i < count; ++i)
    {
        if (!CompleteUnordered(waiting[i], true, sink))
        {
            m_AssemblyWaiting = true;
            return;
        }
    }
}

ChannelDeliverResult FragmentStore::Add(NetMessage* fragment, bool ordered, bool keep, ChannelDeliverySink& sink)
{
    const uint8_t id = fragment->m_FragmentId;
    Slot* slot = SlotOf(id);
    if (slot == nullptr || (!ordered && slot->delivered))
    {
        sink.Release(fragment);
        return kChannelReleased;
    }
    if (!Append(*slot, fragment, sink))
        return kChannelBadMessage;
    if (ordered)
    {
        CompleteOrdered(keep, sink);
        return kChannelKept;
    }
    if (slot->received == slot->total && !CompleteUnordered(id, keep, sink))
        m_AssemblyWaiting = true;
    return kChannelKept;
}

ChannelDeliverResult FragmentStore::AddUnordered(NetMessage* fragment, ChannelDeliverySink& sink)
{
    return Add(fragment, false, true, sink);
}

ChannelDeliverResult FragmentStore::AddOrdered(NetMessage* fragment, ChannelDeliverySink& sink)
{
    return Add(fragment, true, true, sink);
}

ChannelDeliverResult FragmentStore::AddUnreliable(NetMessage* fragment, bool ordered, ChannelDeliverySink& sink)
{
    const uint8_t id = fragment->m_FragmentId;
    // Half the id cycle ahead is new, the other half is behind. Older peers' ids wrap from 255 to
    // 1 as well, so a plain comparison of the bytes would take every id after the wrap for an old
    // one and the channel would never deliver again.
    const bool behind = id == 0 || OffsetOf(id) > kFragmentIdCycle / 2;
    if (behind)
    {
        sink.Release(fragment);
        return kChannelReleased;
    }
    if (OffsetOf(id) >= m_Capacity)
    {
        // An unreliable channel gives up the incomplete messages the window passes; a complete one
        // an ordered channel held back behind them is delivered, in its place in the order.
        while (m_BaseId != id)
        {
            Slot& base = m_Slots[m_BasePosition];
            if (!(ordered && base.head != nullptr && base.received == base.total && Assemble(base, sink)))
                Empty(base, sink);
            AdvanceBase();
        }
    }
    return Add(fragment, ordered, false, sink);
}
