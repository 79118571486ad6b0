#pragma once
// The sound manager's lists: doubly linked, their nodes inside the listed objects, each node
// knowing the list it is on. Objects join at the front; walks go from the oldest entry to the
// newest and read the next step before handing an entry over, so the handler may unlink it.
#include <cstddef>

template<class T>
class SoundList;

template<class T>
struct SoundListNode
{
    explicit SoundListNode(T* object) : m_Object(object) {}
    SoundListNode(const SoundListNode&) = delete;
    SoundListNode& operator=(const SoundListNode&) = delete;
    ~SoundListNode() { Unlink(); }

    bool IsLinked() const { return m_Owner != nullptr; }
    SoundList<T>* GetList() const { return m_Owner; }
    void Unlink()
    {
        if (m_Owner != nullptr)
            m_Owner->Remove(*this);
    }

    SoundListNode* m_Previous = nullptr;
    SoundListNode* m_Next = nullptr;
    SoundList<T>* m_Owner = nullptr;
    T* m_Object;
};

template<class T>
class SoundList
{
public:
    SoundList() = default;
    SoundList(const SoundList&) = delete;
    SoundList& operator=(const SoundList&) = delete;
    ~SoundList() { UnlinkAll(); }

    /// Moves the node (from whatever list holds it) to the front of this one.
    void PushFront(SoundListNode<T>& node)
    {
        node.Unlink();
        node.m_Owner = this;
        node.m_Previous = nullptr;
        node.m_Next = m_First;
        if (m_First != nullptr)
            m_First->m_Previous = &node;
        else
            m_Last = &node;
        m_First = &node;
        ++m_Count;
    }

    void Remove(SoundListNode<T>& node)
    {
        if (node.m_Owner != this)
            return;
        (node.m_Previous != nullptr ? node.m_Previous->m_Next : m_First) = node.m_Next;
        (node.m_Next != nullptr ? node.m_Next->m_Previous : m_Last) = node.m_Previous;
        node.m_Previous = nullptr;
        node.m_Next = nullptr;
        node.m_Owner = nullptr;
        --m_Count;
    }

    /// Unlinks every node without touching the objects.
    void UnlinkAll()
    {
        while (m_First != nullptr)
            Remove(*m_First);
    }

    /// Calls `handler(T&)` for each entry, oldest first; the handler may unlink or free the entry
    /// it is given (not others).
    template<class Handler>
    void ForEachOldestFirst(Handler&& handler)
    {
        for (SoundListNode<T>* node = m_Last; node != nullptr;)
        {
            SoundListNode<T>* newer = node->m_Previous;
            handler(*node->m_Object);
            node = newer;
        }
    }

    bool Empty() const { return m_First == nullptr; }
    size_t Count() const { return m_Count; }
    T* Oldest() const { return m_Last != nullptr ? m_Last->m_Object : nullptr; }

private:
    SoundListNode<T>* m_First = nullptr;
    SoundListNode<T>* m_Last = nullptr;
    size_t m_Count = 0;
};
