/*
 * Gives the renderers below a sorting group consecutive orders, so that they sort together.
 * Refresh and RefreshRenderer mark the nearest active group and move it to the front of the
 * manager's update list. RunUpdate then climbs to the outermost active group, where
 * UpdateSortingOrders stamps renderer entries with the index of their nearest active group and
 * AssignOrders numbers them depth first, replacing that index by the root's. A group that is no
 * longer active leaves its members to an enclosing active group or clears their index.
 */
#include "Runtime/2D/Sorting/SortingGroup.h"

#include <algorithm>

#include "Runtime/2D/Sorting/SortingGroupsManager.h"
#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Memory/Text/FormatString.h"
#include "Runtime/Objects/BaseLevels/ObjectTransferInstantiation.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Tags/TagManager.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Objects/Transform/TransformHandle.h"
#include "Runtime/Objects/Transform/TransformHierarchy.h"
#include "Runtime/Objects/TransformDispatch/TransformHierarchyChangeDispatch.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Rendering/Renderers/Renderer.h"
#include "Runtime/Rendering/Renderers/RendererSortingGroupHook.h"

QUELT_IMPLEMENT_CATALOGUE_CLASS_WITH_CALLBACKS(SortingGroup, 210, &SortingGroup::InitializeClass, nullptr,
    &SortingGroup::CleanupClass)

namespace
{
/// The hierarchy-change events the groups follow (re-parenting), as the renderers do.
constexpr uint32_t kSortingGroupHierarchyEvents = 4;
int32_t s_HierarchySystem = -1;

SortingGroup* GroupOn(const GameObject* gameObject)
{
    return gameObject != nullptr
        ? static_cast<SortingGroup*>(FindComponentOfType(*gameObject, *SortingGroup::GetClassTypeRecord()))
        : nullptr;
}

void SetRendererGroupID(Renderer& renderer, uint32_t id)
{
    for (int32_t entry = 0; entry < renderer.GetSortingEntryCount(); ++entry)
        renderer.SetSortingGroupID(id, entry);
}

void SetGroupIDOfRenderersOn(GameObject& gameObject, uint32_t id)
{
    for (int32_t i = 0; i < gameObject.GetComponentCount(); ++i)
    {
        Component* component = gameObject.GetComponentPtrAtIndex(i);
        if (component != nullptr && component->IsDerivedFrom(*Renderer::GetClassTypeRecord()))
            SetRendererGroupID(static_cast<Renderer&>(*component), id);
    }
}

// Walks depth first, an object before its children, and goes on below nested groups, so the caller
// gets the whole subtree. Either array may be null to leave that kind out.
void CollectOn(GameObject& gameObject, dynamic_array<SortingGroup*>* groups, dynamic_array<Renderer*>* renderers)
{
    for (int32_t i = 0; i < gameObject.GetComponentCount(); ++i)
    {
        Component* component = gameObject.GetComponentPtrAtIndex(i);
        if (component == nullptr)
            continue;
        if (groups != nullptr && component->IsDerivedFrom(*SortingGroup::GetClassTypeRecord()))
            groups->push_back(static_cast<SortingGroup*>(component));
        else if (renderers != nullptr && component->IsDerivedFrom(*Renderer::GetClassTypeRecord()))
            renderers->push_back(static_cast<Renderer*>(component));
    }
    if (Transform* transform = gameObject.GetTransform())
        for (Transform* child : transform->GetChildrenInternal())
            if (child != nullptr && child->GetGameObjectPtr() != nullptr)
                CollectOn(*child->GetGameObjectPtr(), groups, renderers);
}

// Either a renderer with one of its sorting entries, or a nested group with a null renderer;
// AssignOrders tells them apart by `group`.
struct OrderEntry
{
    uint32_t key;
    Renderer* renderer;
    int32_t entry;
    SortingGroup* group;
};

// Numbers the members of `group` (renderer entries carrying its index, groups naming it as parent)
// by key from `first`, each active nested group followed by its own members; the next free order.
uint32_t AssignOrders(uint32_t first, uint32_t root, uint32_t group, const dynamic_array<Renderer*>& renderers,
    const dynamic_array<SortingGroup*>& groups)
{
    // The list is complete before the first order is written. Numbering replaces a nested entry's
    // index by the root's, so a search made later would take those entries for direct members of
    // the root and number them twice.
    dynamic_array<OrderEntry> entries(kMemTempAlloc);
    for (Renderer* renderer : renderers)
        for (int32_t entry = 0; entry < renderer->GetSortingEntryCount(); ++entry)
            if (renderer->GetSortingGroupID(entry) == group)
                entries.push_back({uint32_t(renderer->GetSortingData(entry)), renderer, entry, nullptr});
    for (SortingGroup* nested : groups)
        if (nested->GetParentGroupIndex() == group)
            entries.push_back({nested->GetSortKey(), nullptr, 0, nested});
    std::sort(entries.begin(), entries.end(), [](const OrderEntry& a, const OrderEntry& b) { return a.key < b.key; });
    // Example with first = 1 and, in key order, a renderer, a nested active group holding two
    // entries, and another renderer: they get 1, then 2 for the group, 3 and 4 for its entries,
    // and 5. The call returns 6.
    uint32_t order = first;
    for (const OrderEntry& entry : entries)
    {
        uint32_t next = order + 1;
        if (entry.group != nullptr)
        {
            SortingGroup& nested = *entry.group;
            nested.SetOrderInParent(order);
            if (nested.IsActiveGroup())
                next = AssignOrders(order + 1, root != kSortingGroupNone ? root : nested.GetIndex(), nested.GetIndex(),
                    renderers, groups);
            nested.SetNeedsUpdate(false);
        }
        else
        {
            entry.renderer->SetSortingGroupID(root, entry.entry);
            entry.renderer->SetSortingGroupOrder(order, entry.entry);
        }
        order = next;
    }
    return order;
}
} // namespace

void CollectSortingTree(GameObject& gameObject, dynamic_array<SortingGroup*>* groups, dynamic_array<Renderer*>* renderers)
{
    CollectOn(gameObject, groups, renderers);
}

// Starts at the children; the caller handles the object itself. An active group on a child only
// learns its parent's index, as everything below belongs to that group. An inactive one is passed
// through like a plain object, so its renderers fall to the group above.
void PushSortingGroupIndex(Transform& transform, uint32_t id)
{
    for (Transform* child : transform.GetChildrenInternal())
    {
        GameObject* gameObject = child != nullptr ? child->GetGameObjectPtr() : nullptr;
        if (gameObject == nullptr)
            continue;
        SortingGroup* group = GroupOn(gameObject);
        if (group != nullptr && group->IsActiveGroup())
        {
            group->SetParentGroupIndex(id);
            continue;
        }
        SetGroupIDOfRenderersOn(*gameObject, id);
        PushSortingGroupIndex(*child, id);
    }
}

SortingGroup::SortingGroup(MemLabelIdentifier label, ObjectCreationMode mode) : Behaviour(label, mode)
{
    m_UpdateLink.owner = this;
}

SortingGroup::~SortingGroup() = default;

void SortingGroup::InitializeClass()
{
    if (s_HierarchySystem < 0)
        if (TransformHierarchyChangeDispatch* dispatch = GetTransformHierarchyChangeDispatch())
            s_HierarchySystem = dispatch->RegisterSystem(kSortingGroupHierarchyEvents, &SortingGroup::OnHierarchyChanged);
    SetRendererSortingGroupHook(&SortingGroup::RefreshRenderer);
}

void SortingGroup::CleanupClass()
{
    SetRendererSortingGroupHook(nullptr);
    if (TransformHierarchyChangeDispatch* dispatch = GetTransformHierarchyChangeDispatch())
        dispatch->UnregisterSystem(s_HierarchySystem);
    s_HierarchySystem = -1;
}

void SortingGroup::ReleaseBeforeDestroy()
{
    // Unregistered and unlinked while the object is still whole, so that the manager keeps no
    // pointer to a destroyed group.
    if (SortingGroupsManager* manager = SortingGroupsManager::Get())
        manager->Unregister(*this);
    m_UpdateLink.Unlink();
    Super::ReleaseBeforeDestroy();
}

void SortingGroup::ApplyLoadedState(int32_t mode)
{
    Super::ApplyLoadedState(mode);
    if (mode == 0 || (mode & 0x14) != 0)
        Refresh();
}

void SortingGroup::PostReset()
{
    Super::PostReset();
    m_SortingLayerID = 0;
    m_SortingLayer = 0;
    m_SortingOrder = 0;
    Refresh();
}

void SortingGroup::OnGameObjectDestroying()
{
    // Disabled first, so that Refresh sees an inactive group and hands its members to an enclosing
    // group or clears their index.
    if (GetEnabled() && GetGameObjectPtr() != nullptr)
        SetEnabled(false);
    Refresh();
}

void SortingGroup::SetHierarchyInterest(bool interested)
{
    const GameObject* gameObject = GetGameObjectPtr();
    const Transform* transform = gameObject != nullptr ? gameObject->GetTransform() : nullptr;
    if (s_HierarchySystem < 0 || transform == nullptr || transform->GetHierarchy() == nullptr ||
        transform->GetHierarchyIndex() < 0)
        return;
    TransformHierarchyChangeDispatch::SetSystemInterested(transform->GetHierarchy(), uint32_t(transform->GetHierarchyIndex()),
        s_HierarchySystem, interested);
}

void SortingGroup::AddToManager()
{
    if (SortingGroupsManager* manager = SortingGroupsManager::Get())
        manager->Register(*this);
    Refresh();
    SetHierarchyInterest(true);
}

void SortingGroup::RemoveFromManager()
{
    SetHierarchyInterest(false);
    // Refresh runs before Unregister because it needs m_Index to recognise the nested groups that
    // name this one as parent.
    Refresh();
    if (SortingGroupsManager* manager = SortingGroupsManager::Get())
        manager->Unregister(*this);
    m_UpdateLink.Unlink();
}

void SortingGroup::OnHierarchyChanged(const TransformHandle* handles, int32_t count)
{
    for (int32_t i = 0; i < count; ++i)
    {
        const Transform* transform = handles[i].hierarchy->transformObjects[handles[i].index];
        if (SortingGroup* group = GroupOn(transform != nullptr ? transform->GetGameObjectPtr() : nullptr))
            group->Refresh();
    }
}

bool SortingGroup::IsActiveGroup() const
{
    return GetEnabled() && IsAddedToManager() && m_Index != kSortingGroupNone;
}

uint32_t SortingGroup::GetSortKey() const
{
    // The layer fills the high 16 bits and the order the low 16, so the layer decides first.
    // Adding 0x8000 brings signed values into unsigned order: layer 0 with order -1 gives
    // 0x80007FFF, just below the 0x80008000 of order 0.
    return (uint32_t(uint16_t(uint32_t(int32_t(m_SortingLayer)) + 0x8000u)) << 16) |
        uint16_t(uint32_t(int32_t(m_SortingOrder)) + 0x8000u);
}

int32_t SortingGroup::GetSortingLayerID() const
{
    const TagManager* tags = GetTagManager();
    return tags != nullptr ? int32_t(tags->SortingLayerValueToID(m_SortingLayer)) : 0;
}

void SortingGroup::SetSortingLayerID(int32_t uniqueID)
{
    const TagManager* tags = GetTagManager();
    // Id 0 passes even without a tag manager and then gives layer value 0; another id needs the
    // manager to confirm it. A refused id leaves the layer unchanged and triggers no refresh.
    const bool valid = uniqueID == 0 || (tags != nullptr && tags->IsValidSortingLayerID(uint32_t(uniqueID)));
    if (!valid)
    {
        ReportError("Invalid layer id. Please use the unique id of the layer (which is not the same as its index in the list).");
        return;
    }
    m_SortingLayer = int16_t(tags != nullptr ? tags->SortingLayerIDToValue(uint32_t(uniqueID)) : 0);
    Refresh();
}

core::string SortingGroup::GetSortingLayerName() const
{
    const TagManager* tags = GetTagManager();
    return tags != nullptr ? tags->SortingLayerValueToName(m_SortingLayer) : core::string("Default");
}

void SortingGroup::SetSortingLayerName(const core::string& name)
{
    const TagManager* tags = GetTagManager();
    SetSortingLayerID(tags != nullptr ? int32_t(tags->SortingLayerNameToID(name)) : 0);
}

void SortingGroup::SetSortingOrder(int32_t order)
{
    // Only the low 16 bits are kept, so 40000 is stored as -25536. The comparison uses the
    // narrowed value, and an unchanged order causes no update.
    const int16_t stored = int16_t(uint16_t(uint32_t(order)));
    if (stored == m_SortingOrder)
        return;
    m_SortingOrder = stored;
    Refresh();
}

void SortingGroup::SetNeedsUpdate(bool needsUpdate)
{
    m_NeedsUpdate = needsUpdate;
    SortingGroupsManager* manager = SortingGroupsManager::Get();
    // Clearing the flag leaves the group in the update list; RunUpdate takes it out. Without a
    // manager or an index, the flag is set but nothing is queued.
    if (!needsUpdate || manager == nullptr || m_Index == kSortingGroupNone)
        return;
    manager->MoveToFront(m_UpdateLink);
}

void SortingGroup::RunUpdate()
{
    // The flag may be clear by now, because a pass started from another group of the same tree has
    // covered this one; it then only leaves the list.
    if (m_NeedsUpdate)
        UpdateSortingOrders();
    m_UpdateLink.Unlink();
}

SortingGroup* SortingGroup::FindEnclosingGroup(GameObject* gameObject)
{
    while (gameObject != nullptr)
    {
        auto* group = static_cast<SortingGroup*>(FindComponentInParents(*gameObject, *GetClassTypeRecord()));
        if (group == nullptr)
            return nullptr;
        if (group->IsActiveGroup())
            return group;
        // The search takes in the object it starts from, so after an inactive group it has to go
        // on from the parent's object, or it would find the same group again.
        const Transform* transform = group->GetGameObjectPtr() != nullptr ? group->GetGameObjectPtr()->GetTransform() : nullptr;
        const Transform* parent = transform != nullptr ? transform->GetParent() : nullptr;
        gameObject = parent != nullptr ? parent->GetGameObjectPtr() : nullptr;
    }
    return nullptr;
}

void SortingGroup::RefreshRenderer(Renderer& renderer)
{
    // Only marks the group, so several renderer changes before the next update cost one numbering.
    // A renderer outside an active group loses its index at once.
    if (SortingGroup* group = FindEnclosingGroup(renderer.GetGameObjectPtr()))
        group->SetNeedsUpdate(true);
    else
        SetRendererGroupID(renderer, kSortingGroupNone);
}

void SortingGroup::PropagateOwnIndex()
{
    GameObject* gameObject = GetGameObjectPtr();
    if (gameObject == nullptr)
        return;
    const uint32_t id = GetEnabled() && IsAddedToManager() ? m_Index : kSortingGroupNone;
    SetGroupIDOfRenderersOn(*gameObject, id);
    if (Transform* transform = gameObject->GetTransform())
        PushSortingGroupIndex(*transform, id);
}

void SortingGroup::Refresh()
{
    // Cleared in either case: if the group is nested, the pass of the enclosing group writes the
    // index again through PushSortingGroupIndex.
    m_ParentGroupIndex = kSortingGroupNone;
    if (IsActiveGroup())
    {
        SetNeedsUpdate(true);
        return;
    }
    GameObject* gameObject = GetGameObjectPtr();
    if (gameObject == nullptr)
        return;
    if (SortingGroup* enclosing = FindEnclosingGroup(gameObject))
    {
        enclosing->SetNeedsUpdate(true);
        return;
    }
    dynamic_array<SortingGroup*> groups(kMemTempAlloc);
    CollectSortingTree(*gameObject, &groups, nullptr);
    // Has to run before PropagateOwnIndex, which resets the parent index of the active groups
    // directly below. The comparison would then find none, and these groups, now roots themselves,
    // would not be queued for their own numbering.
    for (SortingGroup* group : groups)
        if (group != this && m_Index != kSortingGroupNone && group->GetParentGroupIndex() == m_Index)
        {
            group->SetParentGroupIndex(kSortingGroupNone);
            group->SetNeedsUpdate(true);
        }
    PropagateOwnIndex();
}

void SortingGroup::UpdateSortingOrders()
{
    GameObject* gameObject = GetGameObjectPtr();
    if (gameObject == nullptr)
        return;
    const Transform* transform = gameObject->GetTransform();
    // Starts at the parent, since the own object would yield this group again and the recursion
    // would not end. The outermost active group does the numbering for the whole tree.
    if (transform != nullptr && transform->GetParent() != nullptr)
        if (SortingGroup* enclosing = FindEnclosingGroup(transform->GetParent()->GetGameObjectPtr()))
        {
            enclosing->UpdateSortingOrders();
            return;
        }
    dynamic_array<SortingGroup*> groups(kMemTempAlloc);
    dynamic_array<Renderer*> renderers(kMemTempAlloc);
    CollectSortingTree(*gameObject, &groups, &renderers);
    for (SortingGroup* group : groups)
        if (group->IsActiveGroup())
        {
            // Restores the nearest group's index in the renderer entries, which the last numbering
            // had replaced by the root's; AssignOrders selects by it. The flags are cleared before
            // the limit check, so a tree that is too large is reported once per change and not at
            // each update.
            group->PropagateOwnIndex();
            group->m_NeedsUpdate = false;
        }
    // Orders go to sorting entries, and a renderer may have several (a mask has two): the limit
    // counts entries, so that no order passes the 12 bits.
    uint64_t members = groups.size();
    for (const Renderer* renderer : renderers)
        members += uint64_t(std::max(renderer->GetSortingEntryCount(), 0));
    // This group is counted too, though it takes no order itself: with one nested group and three
    // entries there are 5 members, which use orders 1 to 4.
    if (members > kSortingGroupMaxMembers)
    {
        ReportError(FormatString("Number of renderers and sorting groups handled (%llu) is greater than the limit (%u), "
                                 "Sorting Group is disabled.",
            static_cast<unsigned long long>(members), kSortingGroupMaxMembers)
                        .c_str());
        return;
    }
    AssignOrders(1, GetEnabled() && IsAddedToManager() ? m_Index : kSortingGroupNone, m_Index, renderers, groups);
}

template<class TransferFunction>
void SortingGroup::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // The fields are plain numbers, so a pass that only remaps references has nothing to do here.
    if constexpr (TransferFunction::kKind != TransferKind::ReferenceRemap)
    {
        transfer.Transfer(m_SortingLayerID, "m_SortingLayerID");
        transfer.Transfer(m_SortingLayer, "m_SortingLayer");
        transfer.Transfer(m_SortingOrder, "m_SortingOrder");
        transfer.Align();
    }
}

QUELT_IMPLEMENT_OBJECT_TRANSFERS(SortingGroup)
