#pragma once
// The operations of the intrusive circular lists that GameObjects and behaviours sit in: a head
// is a link pair pointing at itself when the list is empty; a node's links are both null while it
// is in no list. `Links` is any type with `prev` and `next` pointers to its own kind.
namespace CircularListLinks
{
template <class Links>
void MakeEmpty(Links& head)
{
    head.prev = &head;
    head.next = &head;
}

template <class Links>
bool IsEmpty(const Links& head)
{
    return head.next == &head;
}

/// Appends the unlinked `node` at the end of the list around `head`.
template <class Links>
void Append(Links& head, Links& node)
{
    Links* last = head.prev;
    node.prev = last;
    node.next = &head;
    last->next = &node;
    head.prev = &node;
}

/// Unlinks `node` when it is linked and clears both links.
template <class Links>
void Unlink(Links& node)
{
    if (node.next == nullptr)
        return;
    node.prev->next = node.next;
    node.next->prev = node.prev;
    node.prev = nullptr;
    node.next = nullptr;
}

/// Moves every node of `from`, in order, to the end of `to`; `from` is left empty.
template <class Links>
void Splice(Links& to, Links& from)
{
    if (IsEmpty(from))
        return;
    Links* first = from.next;
    Links* last = from.prev;
    Links* toLast = to.prev;
    toLast->next = first;
    first->prev = toLast;
    last->next = &to;
    to.prev = last;
    MakeEmpty(from);
}

/// Clears the links of every node and of the head, so that no node later unlinks itself into a
/// head that is about to be freed.
template <class Links>
void CutLoose(Links& head)
{
    Links* link = head.next;
    while (link != &head)
    {
        Links* following = link->next;
        link->prev = nullptr;
        link->next = nullptr;
        link = following;
    }
    head.prev = nullptr;
    head.next = nullptr;
}
}
