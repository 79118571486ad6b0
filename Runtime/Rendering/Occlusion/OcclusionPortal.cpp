#include "Runtime/Rendering/Occlusion/OcclusionPortal.h"

#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Rendering/Culling/RendererRegistry.h"

QUELT_IMPLEMENT_CATALOGUE_CLASS(OcclusionPortal, 41)

namespace
{
// Constant-initialised to the empty circle, so portals made by any static initialiser find it.
constinit OcclusionPortalListNode s_ActivePortalList{&s_ActivePortalList, &s_ActivePortalList, nullptr};
/// Every portal whose index is not -1, in or out of the active list: a portal that was bound and
/// then deactivated, or bound while inactive, is reached here when the occlusion data goes.
constinit OcclusionPortalListNode s_BoundPortalList{&s_BoundPortalList, &s_BoundPortalList, nullptr};

void OcclusionPortalListInsert(OcclusionPortalListNode& sentinel, OcclusionPortalListNode& node)
{
    node.next = sentinel.next;
    node.previous = &sentinel;
    sentinel.next->previous = &node;
    sentinel.next = &node;
}

void OcclusionPortalListRemove(OcclusionPortalListNode& node)
{
    if (!node.IsInList())
        return;
    node.previous->next = node.next;
    node.next->previous = node.previous;
    node.next = nullptr;
    node.previous = nullptr;
}

void OcclusionPortalListCut(OcclusionPortalListNode& sentinel)
{
    OcclusionPortalListNode* node = sentinel.next;
    while (node != nullptr && node != &sentinel)
    {
        OcclusionPortalListNode* next = node->next;
        node->next = nullptr;
        node->previous = nullptr;
        node = next;
    }
    sentinel.next = &sentinel;
    sentinel.previous = &sentinel;
}

/// Empties the lists at process exit: whatever is still linked is cut loose.
struct OcclusionPortalListExit
{
    ~OcclusionPortalListExit()
    {
        OcclusionPortalListCut(s_ActivePortalList);
        OcclusionPortalListCut(s_BoundPortalList);
    }
};
OcclusionPortalListExit s_OcclusionPortalListExit;
} // namespace

OcclusionPortalListNode& GetActivePortalList()
{
    return s_ActivePortalList;
}

void UnbindActivePortals()
{
    // Every bound portal is in the bound list, the active ones included; unbinding leaves it.
    while (s_BoundPortalList.next != &s_BoundPortalList)
        s_BoundPortalList.next->owner->SetPortalIndex(-1);
}

OcclusionPortal::OcclusionPortal(MemLabelIdentifier label, ObjectCreationMode mode) : Component(label, mode)
{
    m_ListNode.owner = this;
    m_BoundNode.owner = this;
}

OcclusionPortal::~OcclusionPortal()
{
    LeaveActiveList();
    OcclusionPortalListRemove(m_BoundNode);
}

void OcclusionPortal::SetPortalIndex(int32_t index)
{
    m_PortalIndex = index;
    if (index == -1)
        OcclusionPortalListRemove(m_BoundNode);
    else if (!m_BoundNode.IsInList())
        OcclusionPortalListInsert(s_BoundPortalList, m_BoundNode);
}

bool OcclusionPortal::IsEffectivelyOpen() const
{
    const GameObject* gameObject = GetGameObjectPtr();
    if (gameObject != nullptr && gameObject->IsActiveInHierarchy())
        return m_Open;
    return true;
}

void OcclusionPortal::PushStateToRegistry(bool open) const
{
    if (m_PortalIndex != -1 && HasRendererRegistry())
        GetRendererRegistry().SetPortalOpen(m_PortalIndex, open);
}

void OcclusionPortal::SetOpen(bool open)
{
    m_Open = open;
    PushStateToRegistry(IsEffectivelyOpen());
}

void OcclusionPortal::ApplyLoadedState(int32_t mode)
{
    Component::ApplyLoadedState(mode);
    const GameObject* gameObject = GetGameObjectPtr();
    if (!m_ListNode.IsInList() && gameObject != nullptr && gameObject->IsActiveInHierarchy())
        OcclusionPortalListInsert(s_ActivePortalList, m_ListNode);
    PushStateToRegistry(IsEffectivelyOpen());
}

void OcclusionPortal::Deactivate(int32_t deactivationMode)
{
    Component::Deactivate(deactivationMode);
    PushStateToRegistry(true);
    // The index stays: activated again, the portal pushes its own state. Clearing the occlusion
    // data still reaches it through the bound list.
    LeaveActiveList();
}

void OcclusionPortal::LeaveActiveList()
{
    OcclusionPortalListRemove(m_ListNode);
}
