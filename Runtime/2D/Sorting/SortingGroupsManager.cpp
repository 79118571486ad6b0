/*
 * Keeps the registered groups in a dense array, where a group's position is its index, and the
 * groups waiting for a re-order in a circular linked list. Once a frame the pending re-orders run
 * first and the root groups' records are written after them, so the records see the parents those
 * re-orders have set. Culling pulls a copy of the records through an installed function. Both
 * hooks reach the manager through one file-level pointer, which initialisation sets and clean-up
 * clears.
 */
#include "Runtime/2D/Sorting/SortingGroupsManager.h"

#include "Runtime/Memory/Startup/RuntimeInitializeAndCleanup.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Player/Loop/PlayerLoopSlots.h"

namespace
{
/// Player-loop entry of the per-frame update: after the scripts' late update, before rendering.
constexpr int32_t kSortingGroupsPlayerLoopEntry = 91;

SortingGroupsManager* s_Manager = nullptr;

void UpdateSortingGroups()
{
    if (s_Manager != nullptr)
        s_Manager->Update();
}

void CopyRecordsForCulling(dynamic_array<RenderSortingGroup>& destination)
{
    if (s_Manager != nullptr)
        s_Manager->CopyRecords(destination);
    else
        destination.clear();
}

void InitializeSortingGroupsManager(void*)
{
    SortingGroupsManager::Create();
}

void CleanupSortingGroupsManager(void*)
{
    SortingGroupsManager::Destroy();
}

RegisterRuntimeInitializeAndCleanup s_SortingGroupsManagerRegistration(&InitializeSortingGroupsManager,
    &CleanupSortingGroupsManager);
} // namespace

SortingGroupsManager::SortingGroupsManager() : m_Groups(kMemDynamicArray), m_Records(kMemDynamicArray)
{
    // An empty list is the head linked to itself, so linking and unlinking need no null checks.
    // The head has no owner, so every walk must stop on reaching it.
    m_UpdateList.previous = m_UpdateList.next = &m_UpdateList;
}

SortingGroupsManager::~SortingGroupsManager()
{
    // The groups outlive the manager only at process end: their links are forgotten with it.
    for (SortingGroup::UpdateLink* link = m_UpdateList.next; link != &m_UpdateList;)
    {
        SortingGroup::UpdateLink* next = link->next;
        link->previous = link->next = nullptr;
        link = next;
    }
}

SortingGroupsManager* SortingGroupsManager::Get()
{
    return s_Manager;
}

void SortingGroupsManager::Create()
{
    if (s_Manager != nullptr)
        return;
    s_Manager = new SortingGroupsManager();
    SetPlayerLoopEntry(kSortingGroupsPlayerLoopEntry, &UpdateSortingGroups);
    SetSortingGroupRecordsCopy(&CopyRecordsForCulling);
}

void SortingGroupsManager::Destroy()
{
    if (s_Manager == nullptr)
        return;
    // Both hooks are withdrawn before the manager they lead to is deleted.
    SetPlayerLoopEntry(kSortingGroupsPlayerLoopEntry, nullptr);
    SetSortingGroupRecordsCopy(nullptr);
    delete s_Manager;
    s_Manager = nullptr;
}

void SortingGroupsManager::Register(SortingGroup& group)
{
    group.SetIndex(uint32_t(m_Groups.size()));
    m_Groups.push_back(&group);
}

void SortingGroupsManager::Unregister(SortingGroup& group)
{
    const uint32_t index = group.GetIndex();
    if (index == kSortingGroupNone || index >= m_Groups.size())
        return;
    // Removal fills the gap with the last group: with A, B, C at 0, 1, 2, removing A puts C at 0
    // and leaves B alone. When the group is itself the last, only the pop has an effect.
    SortingGroup* moved = m_Groups.back();
    m_Groups[index] = moved;
    m_Groups.pop_back();
    if (moved != &group)
    {
        moved->SetIndex(index);
        // Its members carry the old index: the tree re-orders under the new one.
        if (moved->IsActiveGroup())
            moved->SetNeedsUpdate(true);
    }
    group.SetIndex(kSortingGroupNone);
}

void SortingGroupsManager::MoveToFront(SortingGroup::UpdateLink& link)
{
    if (m_UpdateList.next == &link)
        return;
    link.Unlink();
    link.previous = &m_UpdateList;
    link.next = m_UpdateList.next;
    m_UpdateList.next->previous = &link;
    m_UpdateList.next = &link;
}

void SortingGroupsManager::Update()
{
    if (m_Groups.empty())
        return;
    for (SortingGroup::UpdateLink* link = m_UpdateList.next; link != &m_UpdateList;)
    {
        // RunUpdate takes the group off the list, which nulls its next pointer, so the successor
        // is read first.
        SortingGroup::UpdateLink* next = link->next;
        link->owner->RunUpdate();
        link = next;
    }
    m_Records.resize_initialized(m_Groups.size());
    for (size_t i = 0; i < m_Groups.size(); ++i)
    {
        const SortingGroup& group = *m_Groups[i];
        // A nested group's slot is skipped but kept, so that a record's position still equals its
        // group's index.
        if (group.GetParentGroupIndex() != kSortingGroupNone)
            continue;
        SortingGroupRecord& record = m_Records[i];
        const GameObject* gameObject = group.GetGameObjectPtr();
        const Transform* transform = gameObject != nullptr ? gameObject->GetTransform() : nullptr;
        record.bounds.m_Center = transform != nullptr ? transform->GetPosition() : Vector3f(0.0f, 0.0f, 0.0f);
        record.bounds.m_Extent = Vector3f(1.0f, 1.0f, 1.0f);
        record.sortingKey = group.GetSortKey();
    }
}

void SortingGroupsManager::CopyRecords(dynamic_array<SortingGroupRecord>& destination) const
{
    destination.resize_initialized(m_Groups.size());
    // Groups registered since the last Update have no record yet, and after removals there can be
    // more records than groups, hence both bounds.
    for (size_t i = 0; i < m_Groups.size() && i < m_Records.size(); ++i)
        destination[i] = m_Records[i];
}
