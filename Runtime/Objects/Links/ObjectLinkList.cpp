#include "Runtime/Objects/Links/ObjectLinkList.h"

#include "Runtime/Objects/GameObject/SendMessageToObject.h"
#include "Runtime/Objects/Messages/MessageData.h"
#include "Runtime/Objects/Messages/MessageDescriptor.h"
#include "Runtime/Objects/Messages/MessageHandlerTable.h"
#include "Runtime/Objects/Object/Object.h"

ObjectLinkList::ObjectLinkList(Object* owner, MemLabelIdentifier label)
    : ObjectLinkEnd{owner}
    , m_Links(label)
{
}

ObjectLinkList::~ObjectLinkList()
{
    Clear();
}

void ObjectLinkList::AddLink(ObjectLinkList& other)
{
    // A self-link would make one list hold both halves; removing one half would then move the
    // other under the walk that removes it.
    if (&other == this)
        return;
    const int32_t thisIndex = static_cast<int32_t>(m_Links.size());
    const int32_t otherIndex = static_cast<int32_t>(other.m_Links.size());
    m_Links.push_back(ObjectLinkEntry{&other, otherIndex});
    other.m_Links.push_back(ObjectLinkEntry{this, thisIndex});
}

void ObjectLinkList::RemoveLinkAt(size_t index)
{
    const size_t last = m_Links.size() - 1;
    if (index != last)
    {
        const ObjectLinkEntry moved = m_Links[last];
        m_Links[index] = moved;
        if (moved.m_PeerIndex == -1)
            static_cast<ObjectSingleLink*>(moved.m_Peer)->m_Index = static_cast<int32_t>(index);
        else
            static_cast<ObjectLinkList*>(moved.m_Peer)->m_Links[static_cast<size_t>(moved.m_PeerIndex)].m_PeerIndex =
                static_cast<int32_t>(index);
    }
    m_Links.pop_back();
}

void ObjectLinkList::Clear()
{
    // Removing a reverse half may repair an entry of this list not yet visited (when the peer's
    // last entry pointed back here), so each entry is read as the walk reaches it.
    for (size_t i = 0; i < m_Links.size(); ++i)
    {
        const ObjectLinkEntry entry = m_Links[i];
        if (entry.m_PeerIndex == -1)
        {
            ObjectSingleLink* single = static_cast<ObjectSingleLink*>(entry.m_Peer);
            single->m_List = nullptr;
            single->m_Index = -1;
        }
        else
        {
            static_cast<ObjectLinkList*>(entry.m_Peer)->RemoveLinkAt(static_cast<size_t>(entry.m_PeerIndex));
        }
    }
    // Releases owned storage; a viewed block is only forgotten.
    m_Links = dynamic_array<ObjectLinkEntry>(m_Links.GetMemoryLabel());
}

void ObjectLinkList::SendToAll(const MessageDescriptor& message)
{
    SendToAll(message, GetMessageHandlerTable());
}

void ObjectLinkList::SendToAll(const MessageDescriptor& message, const MessageHandlerTable& table)
{
    // From the last link down: a receiver that drops its own link moves the last entry, already
    // visited, into its place, and the next position is taken below the current size.
    size_t position = m_Links.size();
    while (position != 0)
    {
        --position;
        Object* receiver = m_Links[position].m_Peer->m_Owner;
        if (receiver != nullptr)
        {
            MessageData data;
            SendMessageToObject(*receiver, message, data, table);
        }
        if (position > m_Links.size())
            position = m_Links.size();
    }
}

ObjectSingleLink::ObjectSingleLink(Object* owner)
    : ObjectLinkEnd{owner}
{
}

ObjectSingleLink::~ObjectSingleLink()
{
    Unlink();
}

void ObjectSingleLink::LinkTo(ObjectLinkList& list)
{
    Unlink();
    m_List = &list;
    m_Index = static_cast<int32_t>(list.m_Links.size());
    list.m_Links.push_back(ObjectLinkEntry{this, -1});
}

ObjectLinkList* ObjectSingleLink::Unlink()
{
    ObjectLinkList* list = m_List;
    if (list == nullptr)
        return nullptr;
    list->RemoveLinkAt(static_cast<size_t>(m_Index));
    m_List = nullptr;
    m_Index = -1;
    return list;
}
