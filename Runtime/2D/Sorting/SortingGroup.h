#pragma once
// The behaviour that makes every renderer on its GameObject and below it sort as one unit (class
// 210): the group has its own sorting layer and order, and its members are ordered among
// themselves, depth first, nested groups taking one place for themselves with their own members
// following. The root group of a tree writes its index into every member's sorting entries and
// each member's place into the entries' 12-bit order. The manager (SortingGroupsManager.h) keeps
// the registered groups, runs the pending re-orders once a frame and publishes the root groups'
// records. Main thread.
#include <cstdint>

#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Memory/Containers/StringFwd.h"
#include "Runtime/Objects/Behaviours/Behaviour.h"

class GameObject;
class Renderer;
class Transform;
struct TransformHandle;

/// "No group" for group indices, group IDs and parent indices (20 bits).
constexpr uint32_t kSortingGroupNone = 0xFFFFF;
/// Renderers' sorting entries plus groups one root group can order: orders are 12 bits, 0 unused.
constexpr uint32_t kSortingGroupMaxMembers = 4095;

class SortingGroup : public Behaviour
{
    QUELT_DECLARE_OBJECT_CLASS(SortingGroup, Behaviour)

public:
    SortingGroup(MemLabelIdentifier label, ObjectCreationMode mode);
    ~SortingGroup() override;

    /// The hierarchy-change system.
    static void InitializeClass();
    static void CleanupClass();

    /// Leaves the manager and the update list.
    void ReleaseBeforeDestroy() override;
    /// Behaviour's, then Refresh for a mode of 0 or with bit 2 or 4.
    void ApplyLoadedState(int32_t mode) override;
    /// Layer and order 0, then Refresh.
    void PostReset() override;
    /// Disabled first when enabled on a GameObject, then Refresh: the members join the enclosing group.
    void OnGameObjectDestroying() override;
    void AddToManager() override;
    void RemoveFromManager() override;

    /// "m_SortingLayerID", "m_SortingLayer", "m_SortingOrder".
    QUELT_DECLARE_OBJECT_TRANSFERS

    // Script operations.
    int32_t GetSortingLayerID() const;
    /// An ID no layer has reports "Invalid layer id. ..." and changes nothing.
    void SetSortingLayerID(int32_t uniqueID);
    core::string GetSortingLayerName() const;
    void SetSortingLayerName(const core::string& name);
    int16_t GetSortingOrder() const { return m_SortingOrder; }
    /// Stores the value truncated to 16 bits; an unchanged order does nothing.
    void SetSortingOrder(int32_t order);
    int16_t GetSortingLayer() const { return m_SortingLayer; }
    int32_t GetStoredSortingLayerID() const { return m_SortingLayerID; }
    uint32_t GetParentGroupIndex() const { return m_ParentGroupIndex; }
    uint32_t GetOrderInParent() const { return m_OrderInParent; }
    uint32_t GetIndex() const { return m_Index; }
    bool GetNeedsUpdate() const { return m_NeedsUpdate; }
    /// ((layer + 0x8000) << 16) | (order + 0x8000): compares directly with renderers' keys.
    uint32_t GetSortKey() const;

    /// Re-evaluates where the group stands among groups after a change that can move it.
    void Refresh();
    /// Sets the flag; a registered group moves to the front of the manager's update list.
    void SetNeedsUpdate(bool needsUpdate);
    /// The manager's per-frame hook: re-orders when needed, then leaves the update list.
    void RunUpdate();
    /// Re-orders the tree this group's root group heads.
    void UpdateSortingOrders();
    /// Enabled, added and registered.
    bool IsActiveGroup() const;

    /// The nearest active group on `gameObject` or above it; null for none.
    static SortingGroup* FindEnclosingGroup(GameObject* gameObject);
    /// A renderer whose key changed or whose Transform moved: its group re-orders, or it leaves groups.
    static void RefreshRenderer(Renderer& renderer);

    // The manager's bookkeeping.
    void SetIndex(uint32_t index) { m_Index = index; }
    void SetParentGroupIndex(uint32_t index) { m_ParentGroupIndex = index & kSortingGroupNone; }
    void SetOrderInParent(uint32_t order) { m_OrderInParent = uint16_t(order & 0xFFF); }
    /// The update-list link (the manager's list head is one too).
    struct UpdateLink
    {
        UpdateLink* previous = nullptr;
        UpdateLink* next = nullptr;
        SortingGroup* owner = nullptr;
        bool IsLinked() const { return next != nullptr; }
        void Unlink()
        {
            if (next == nullptr)
                return;
            previous->next = next;
            next->previous = previous;
            previous = next = nullptr;
        }
    };
    UpdateLink& GetUpdateLink() { return m_UpdateLink; }

private:
    void PropagateOwnIndex();
    void SetHierarchyInterest(bool interested);
    static void OnHierarchyChanged(const TransformHandle* handles, int32_t count);

    int32_t m_SortingLayerID = 0;
    int16_t m_SortingLayer = 0;
    int16_t m_SortingOrder = 0;
    bool m_NeedsUpdate = false;
    uint32_t m_ParentGroupIndex = kSortingGroupNone;
    uint16_t m_OrderInParent = 0;
    uint32_t m_Index = kSortingGroupNone;
    UpdateLink m_UpdateLink;
};

/// Writes `id` into the group ID of every sorting entry of the renderers on `transform`'s
/// descendants, stopping at (and naming the parent of) each active group below.
void PushSortingGroupIndex(Transform& transform, uint32_t id);
/// Every sorting group and every renderer on `gameObject` and below it, inactive ones included,
/// depth first.
void CollectSortingTree(GameObject& gameObject, dynamic_array<SortingGroup*>* groups, dynamic_array<Renderer*>* renderers);
