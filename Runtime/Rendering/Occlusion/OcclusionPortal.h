#pragma once
// A portal baked into the occlusion data (class 41, "OcclusionPortal"): an opening such as a door
// that can be open or closed at run time; a closed portal blocks visibility through it. It takes
// part in culling only while bound: the renderer registry's rebuild gives it its index in the
// loaded data, and from then on it pushes its state into the registry's portal state. Portals
// applied while their GameObject is active stay in one global list until they are deactivated;
// bound portals are also kept in a second list, so that clearing the occlusion data unbinds every
// one of them, deactivated or never activated. Main thread.
#include <cstdint>

#include "Runtime/Math/Vector3.h"
#include "Runtime/Objects/BaseLevels/Component.h"

class OcclusionPortal;

/// A link of the active-portal list: circular and doubly linked around a sentinel; next and
/// previous are null while the portal is not in the list.
struct OcclusionPortalListNode
{
    OcclusionPortalListNode* next = nullptr;
    OcclusionPortalListNode* previous = nullptr;
    OcclusionPortal* owner = nullptr;

    bool IsInList() const { return next != nullptr; }
};

class OcclusionPortal : public Component
{
    QUELT_DECLARE_OBJECT_CLASS(OcclusionPortal, Component)

public:
    /// Open, unbound, centre (0, 0, 0), size (1, 1, 1), not in the list.
    OcclusionPortal(MemLabelIdentifier label, ObjectCreationMode mode);
    /// Leaves both lists.
    ~OcclusionPortal() override;

    /// Joins the list when the GameObject is active, then pushes the effective state when bound.
    void ApplyLoadedState(int32_t mode) override;
    /// Opens the portal's bit when bound, then leaves the active list: a deactivated portal never
    /// blocks visibility. It stays bound, so that activating it again pushes its state.
    void Deactivate(int32_t deactivationMode) override;

    /// "m_Open" ("bool", aligned), "m_Center" and "m_Size" ("Vector3f"), no version.
    QUELT_DECLARE_OBJECT_TRANSFERS

    /// The stored state while the GameObject is active in the hierarchy; open otherwise.
    bool IsEffectivelyOpen() const;
    /// Stores the state; a bound portal pushes its effective state into the registry.
    void SetOpen(bool open);
    /// The stored state (not the effective one).
    bool GetOpen() const { return m_Open; }
    /// The index in the loaded data, -1 while unbound.
    int32_t GetPortalIndex() const { return m_PortalIndex; }
    /// Binds (index >= 0) or unbinds (-1) the portal, joining or leaving the bound-portal list.
    void SetPortalIndex(int32_t index);
    const Vector3f& GetCenter() const { return m_Center; }
    void SetCenter(const Vector3f& center) { m_Center = center; }
    const Vector3f& GetSize() const { return m_Size; }
    void SetSize(const Vector3f& size) { m_Size = size; }
    bool IsInActiveList() const { return m_ListNode.IsInList(); }

private:
    void PushStateToRegistry(bool open) const;
    void LeaveActiveList();

    OcclusionPortalListNode m_ListNode;
    /// Membership in the list of bound portals.
    OcclusionPortalListNode m_BoundNode;
    Vector3f m_Center{0.0f, 0.0f, 0.0f};
    Vector3f m_Size{1.0f, 1.0f, 1.0f};
    int32_t m_PortalIndex = -1;
    bool m_Open = true;
};

/// The sentinel of the active-portal list.
OcclusionPortalListNode& GetActivePortalList();
/// Sets the index of every portal in the active-portal list, and of every other bound portal, to
/// -1 (the occlusion data goes).
void UnbindActivePortals();
