#include "Runtime/Rendering/Occlusion/OcclusionPortal.h"

#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Rendering/Culling/RendererRegistry.h"

QUELT_IMPLEMENT_CATALOGUE_CLASS(OcclusionPortal, 41)

namespace
{
// Constant-initialised to the empty circle, so portals made by any static initialiser find it.
constinit OcclusionPortalListNode s_ActivePortalList{&s_ActivePortalList, &s_ActivePortalList, nullptr};

/// Empties the list at process exit: whatever is still linked is cut loose.
struct OcclusionPortalListExit
{
    ~OcclusionPortalListExit()
    {
        OcclusionPortalListNode* node = s_ActivePortalList.next;
        while (node != nullptr && node != &s_ActivePortalList)
        {
            OcclusionPortalListNode* next = node->next;
            node->next = nullptr;
            node->previous = nullptr;
            node = next;
        }
        s_ActivePortalList.next = &s_ActivePortalList;
        s_ActivePortalList.previous = &s_ActivePortalList;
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
    for (OcclusionPortalListNode* node = s_ActivePortalList.next; node != &s_ActivePortalList; node = node->next)
        node->owner->SetPortalIndex(-1);
}

OcclusionPortal::OcclusionPortal(MemLabelIdentifier label, ObjectCreationMode mode) : Component(label, mode)
{
    m_ListNode.owner = this;
}

OcclusionPortal::~OcclusionPortal()
{
    LeaveActiveList();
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
    {
        m_ListNode.next = s_ActivePortalList.next;
        m_ListNode.previous = &s_ActivePortalList;
        s_ActivePortalList.next->previous = &m_ListNode;
        s_ActivePortalList.next = &m_ListNode;
    }
    PushStateToRegistry(IsEffectivelyOpen());
}

void OcclusionPortal::Deactivate(int32_t deactivationMode)
{
    Component::Deactivate(deactivationMode);
    PushStateToRegistry(true);
    LeaveActiveList();
    // Out of the list, clearing the occlusion data cannot reach the portal any more: an index kept
    // now would name a portal of whatever data is loaded next.
    m_PortalIndex = -1;
}

void OcclusionPortal::LeaveActiveList()
{
    if (!m_ListNode.IsInList())
        return;
    m_ListNode.previous->next = m_ListNode.next;
    m_ListNode.next->previous = m_ListNode.previous;
    m_ListNode.next = nullptr;
    m_ListNode.previous = nullptr;
}
