#pragma once
// The intrusive circular list that graphs keep their playables and outputs in, and the manager its
// graphs. A head is a link whose owner is null; an unlinked link points at itself. Main thread.

struct PlayableListLink
{
    PlayableListLink* m_Previous = this;
    PlayableListLink* m_Next = this;
    /// The element holding the link; null for a list head.
    void* m_Owner = nullptr;

    PlayableListLink() = default;
    explicit PlayableListLink(void* owner) : m_Owner(owner) {}
    PlayableListLink(const PlayableListLink&) = delete;
    PlayableListLink& operator=(const PlayableListLink&) = delete;
    ~PlayableListLink() { Unlink(); }

    bool IsLinked() const { return m_Next != this; }
    bool IsEmpty() const { return m_Next == this; }

    void Unlink()
    {
        m_Previous->m_Next = m_Next;
        m_Next->m_Previous = m_Previous;
        m_Previous = this;
        m_Next = this;
    }

    /// Unlinks `link` from any list and appends it before this head (at the tail).
    void PushBack(PlayableListLink& link)
    {
        link.Unlink();
        link.m_Previous = m_Previous;
        link.m_Next = this;
        m_Previous->m_Next = &link;
        m_Previous = &link;
    }
};
