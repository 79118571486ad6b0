#pragma once
// An intrusive, circular, doubly linked list of root Transforms. The list owns a sentinel node;
// every linked node has non-null links, so a node is unlinked exactly while its previous link is
// null. Main thread.

class Transform;

struct TransformListNode
{
    TransformListNode* previous = nullptr;
    TransformListNode* next = nullptr;
    /// The Transform that carries the node; null for a list's sentinel.
    Transform* owner = nullptr;

    bool IsLinked() const { return previous != nullptr; }
};

class SceneRootList
{
public:
    SceneRootList() { m_Sentinel.previous = m_Sentinel.next = &m_Sentinel; }
    SceneRootList(const SceneRootList&) = delete;
    SceneRootList& operator=(const SceneRootList&) = delete;

    bool IsEmpty() const { return m_Sentinel.next == &m_Sentinel; }
    /// Links an unlinked node at the end.
    void PushBack(TransformListNode& node);
    /// Unlinks a linked node and clears its links.
    static void Unlink(TransformListNode& node);

    /// The first node, or the end marker when empty; walk with node->next until End().
    TransformListNode* Begin() { return m_Sentinel.next; }
    TransformListNode* End() { return &m_Sentinel; }

private:
    TransformListNode m_Sentinel;
};
