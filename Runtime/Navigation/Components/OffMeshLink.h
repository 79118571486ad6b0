#pragma once
// The behaviour that joins two places of the navigation mesh the mesh itself does not join (a
// jump, a ladder, a door): while it is enabled on an active GameObject, the navigation manager
// holds a connection of the tile store between its two end Transforms, with the component's
// area, agent type, cost, direction and activation. The connection is made again when its ends
// have to move. Main thread.
//
//     link.SetStart(startTransform); link.SetEnd(endTransform);
//     link.UpdatePositions();                     // the connection now joins the two
#include <cstdint>

#include "Runtime/Math/Vector3.h"
#include "Runtime/Navigation/Tiles/NavStatus.h"
#include "Runtime/Objects/BaseLevels/StoredReference.h"
#include "Runtime/Objects/Behaviours/Behaviour.h"
#include "Runtime/Objects/Types/TypeRecord.h"

class Transform;

inline constexpr PersistentTypeID kOffMeshLinkClassID = 191;

class OffMeshLink final : public Behaviour
{
    QUELT_DECLARE_OBJECT_CLASS(OffMeshLink, Behaviour)

public:
    OffMeshLink(MemLabelIdentifier label, ObjectCreationMode mode);
    ~OffMeshLink() override;

    /// The behaviour's fields, then "m_AreaIndex" ("m_NavMeshLayer" in version 2), "m_AgentTypeID",
    /// "m_Start", "m_End", "m_CostOverride", aligned to 4, "m_BiDirectional", "m_Activated",
    /// "m_AutoUpdatePositions" (version 3).
    QUELT_DECLARE_OBJECT_TRANSFERS

    /// The behaviour's state; an active link then makes its connection at once.
    void ApplyLoadedState(int32_t mode) override;
    /// Registers with the navigation manager (which makes the navigation mesh when there is none);
    /// the connection follows at the next update.
    void AddToManager() override;
    /// Drops the connection, then the registration.
    void RemoveFromManager() override;

    /// While active and enabled: the connection made again between the ends' current positions.
    void UpdatePositions();
    /// UpdatePositions when there is no connection (the navigation mesh changed under the link).
    void AddConnectionIfMissing();
    /// The connection removed from the tile store (the navigation mesh is being torn down).
    void RemoveConnection();
    /// UpdatePositions when flagged as changed, or when the ends moved and auto-update is on.
    void UpdateChangedConnection();
    /// An end farther than the move threshold from where the connection put it (a NaN distance
    /// counts as moved); false while an end Transform is missing.
    bool HaveEndsMoved() const;

    /// The connection in the tile store, 0 for none.
    NavRef GetConnection() const { return m_Connection; }
    /// An agent is crossing the connection.
    bool IsOccupied() const;

    float GetCostOverride() const { return m_CostOverride; }
    /// Negative: the area's cost. Forwarded to the connection.
    void SetCostOverride(float cost);
    bool GetBiDirectional() const { return m_BiDirectional; }
    /// Applies when the connection is next made.
    void SetBiDirectional(bool value);
    bool GetActivated() const { return m_Activated; }
    void SetActivated(bool value);
    uint32_t GetArea() const { return m_AreaIndex; }
    /// A new area makes the connection again at once while active.
    void SetArea(uint32_t area);
    int32_t GetAgentTypeID() const { return m_AgentTypeID; }
    bool GetAutoUpdatePositions() const { return m_AutoUpdatePositions; }
    void SetAutoUpdatePositions(bool value) { m_AutoUpdatePositions = value; }
    /// The end Transforms (null for none or a destroyed one).
    Transform* GetStart() const;
    Transform* GetEnd() const;
    /// A different Transform (null: none) is stored; with auto-update the connection follows at
    /// the next update, without it at the next re-creation.
    void SetStart(Transform* transform);
    void SetEnd(Transform* transform);

    /// Where the connection's ends were put (the asked-for points when it could not be made).
    const Vector3f& GetConnectedStart() const { return m_ConnectedStart; }
    const Vector3f& GetConnectedEnd() const { return m_ConnectedEnd; }
    float GetMoveThreshold() const { return m_MoveThreshold; }
    /// The slot in the manager's link list, -1 while not registered.
    int32_t GetManagerIndex() const { return m_ManagerIndex; }
    void SetManagerIndex(int32_t index) { m_ManagerIndex = index; }

private:
    using TransformReference = StoredReference<TransformReferenceNames>;

    void CreateConnection();
    /// Removes the connection and makes it again, when active and enabled.
    void RecreateConnection();
    void SetEndReference(TransformReference& reference, Transform* transform);

    NavRef m_Connection = 0;
    TransformReference m_Start;
    TransformReference m_End;
    Vector3f m_ConnectedEnd;
    Vector3f m_ConnectedStart;
    float m_MoveThreshold = 0.5f;
    float m_CostOverride = -1.0f;
    uint32_t m_AreaIndex = 0;
    int32_t m_AgentTypeID = 0;
    int32_t m_ManagerIndex = -1;
    bool m_AutoUpdatePositions = false;
    bool m_Changed = false;
    bool m_BiDirectional = true;
    bool m_Activated = true;
};

/// Registers class 191 with its factory; the navigation module's registration calls it.
void RegisterOffMeshLinkClass();
