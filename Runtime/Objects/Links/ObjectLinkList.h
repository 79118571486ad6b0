#pragma once
// Two-sided links between an object that uses others and the objects it uses. Each side embeds
// one end; a link is entered on both ends at once, and each half records where the other half
// sits, so either side drops the link in constant time without a search:
//
//     class Clip : public NamedObject { ObjectLinkList m_Users{this, kMemAnimation}; };
//     class Player : public Behaviour { ObjectSingleLink m_ClipLink{this}; };
//
//     player.m_ClipLink.LinkTo(clip.m_Users);  // the player now depends on the clip
//     clip.m_Users.SendToAll(kDidModifyMotion); // every dependant hears of the change
//     clip.m_Users.Clear();                     // the clip goes: every link is undone on both sides
//
// An end that goes away undoes its links first (the destructors call Clear and Unlink). Removing
// an entry moves the last entry into its place, so the order of a list's links is not kept.
// Main thread, like the objects that embed the ends.
#include <cstdint>

#include "Runtime/Memory/Containers/DynamicArray.h"

class Object;
class ObjectLinkList;
class ObjectSingleLink;
class MessageHandlerTable;
struct MessageDescriptor;

/// The start both ends share: whoever holds a link can read the owner of its peer end without
/// knowing the end's kind.
struct ObjectLinkEnd
{
    /// The object that embeds the end.
    Object* m_Owner;
};

/// One half of a link, kept in an ObjectLinkList.
struct ObjectLinkEntry
{
    /// The other end: an ObjectLinkList, or an ObjectSingleLink when m_PeerIndex is -1.
    ObjectLinkEnd* m_Peer;
    /// Where the reverse entry sits in the peer list's links; -1 when the peer is a single link,
    /// whose own index then points back here.
    int32_t m_PeerIndex;
};

/// An end that may hold any number of links.
class ObjectLinkList : public ObjectLinkEnd
{
public:
    /// An empty list of `owner`'s; its links array grows under `label`.
    ObjectLinkList(Object* owner, MemLabelIdentifier label);
    /// Clear.
    ~ObjectLinkList();
    ObjectLinkList(const ObjectLinkList&) = delete;
    ObjectLinkList& operator=(const ObjectLinkList&) = delete;

    /// Links this list and `other` both ways; the same pair linked twice has two links. A list is
    /// never linked to itself (nothing happens).
    void AddLink(ObjectLinkList& other);
    /// Undoes every link on its other end, then releases the array (capacity 0).
    void Clear();
    /// Sends `message` with empty message data to the owner of every peer that answers it, from
    /// the last link to the first; a receiver that removes its own link during the call neither
    /// makes the walk skip another receiver nor reach one twice.
    void SendToAll(const MessageDescriptor& message);
    /// The same through `table` instead of the process-wide handler table.
    void SendToAll(const MessageDescriptor& message, const MessageHandlerTable& table);

    /// Number of links.
    size_t GetLinkCount() const { return m_Links.size(); }
    /// The link at `index` (below GetLinkCount).
    const ObjectLinkEntry& GetLink(size_t index) const { return m_Links[index]; }
    /// The array's capacity (0 after Clear).
    size_t GetLinkCapacity() const { return m_Links.capacity(); }

private:
    friend class ObjectSingleLink;

    // Takes out the entry at `index`, moving the last one into its place and telling that one's
    // peer where its half now is.
    void RemoveLinkAt(size_t index);

    dynamic_array<ObjectLinkEntry> m_Links;
};

/// An end that holds at most one link.
class ObjectSingleLink : public ObjectLinkEnd
{
public:
    /// An unlinked end of `owner`'s.
    explicit ObjectSingleLink(Object* owner);
    /// Unlink.
    ~ObjectSingleLink();
    ObjectSingleLink(const ObjectSingleLink&) = delete;
    ObjectSingleLink& operator=(const ObjectSingleLink&) = delete;

    /// Leaves the current list, then links into `list`.
    void LinkTo(ObjectLinkList& list);
    /// Leaves the current list; answers it, or null when not linked.
    ObjectLinkList* Unlink();

    /// The list linked into, or null.
    ObjectLinkList* GetList() const { return m_List; }
    /// The position of this link's entry in that list; -1 when unlinked.
    int32_t GetIndex() const { return m_Index; }

private:
    friend class ObjectLinkList;

    ObjectLinkList* m_List = nullptr;
    int32_t m_Index = -1;
};
