#pragma once
// The intrusive lists of the 2D physics manager: each member embeds a node that names its owner;
// a list is a circular ring through a sentinel, so linking, unlinking and moving a member to the
// end never allocate and a member can leave whatever list holds it without knowing which one.
// Walks take the next node before they look at the current one, so a member may unlink itself
// from inside the walk. Main thread.

template<class T>
class Physics2DList;

template<class T>
class Physics2DListNode
{
public:
    explicit Physics2DListNode(T* owner) : m_Owner(owner) {}
    Physics2DListNode(const Physics2DListNode&) = delete;
    Physics2DListNode& operator=(const Physics2DListNode&) = delete;
    ~Physics2DListNode() { Unlink(); }

    bool IsInList() const { return m_Next != nullptr; }
    T* GetOwner() const { return m_Owner; }
    /// Nothing for a node in no list.
    void Unlink()
    {
        if (m_Next == nullptr)
            return;
        m_Previous->m_Next = m_Next;
        m_Next->m_Previous = m_Previous;
        m_Previous = nullptr;
        m_Next = nullptr;
    }

private:
    friend class Physics2DList<T>;
    Physics2DListNode* m_Previous = nullptr;
    Physics2DListNode* m_Next = nullptr;
    T* m_Owner;
};

template<class T>
class Physics2DList
{
public:
    using Node = Physics2DListNode<T>;

    Physics2DList() : m_Sentinel(nullptr) { m_Sentinel.m_Previous = m_Sentinel.m_Next = &m_Sentinel; }
    Physics2DList(const Physics2DList&) = delete;
    Physics2DList& operator=(const Physics2DList&) = delete;
    ~Physics2DList() { Clear(); }

    bool IsEmpty() const { return m_Sentinel.m_Next == &m_Sentinel; }
    /// Takes the node out of any list first, so a member already here moves to the end.
    void PushBack(Node& node)
    {
        node.Unlink();
        node.m_Previous = m_Sentinel.m_Previous;
        node.m_Next = &m_Sentinel;
        m_Sentinel.m_Previous->m_Next = &node;
        m_Sentinel.m_Previous = &node;
    }
    /// Unlinks every member.
    void Clear()
    {
        while (!IsEmpty())
            m_Sentinel.m_Next->Unlink();
    }
    /// Calls visit(T&) for every member in list order; the next member is taken before the call.
    template<class Visit>
    void ForEach(Visit&& visit)
    {
        for (Node* node = m_Sentinel.m_Next; node != &m_Sentinel;)
        {
            Node* next = node->m_Next;
            visit(*node->m_Owner);
            node = next;
        }
    }
    /// The first member, or null.
    T* Front() const { return IsEmpty() ? nullptr : m_Sentinel.m_Next->m_Owner; }

private:
    Node m_Sentinel;
};
