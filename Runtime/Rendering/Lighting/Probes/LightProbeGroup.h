#pragma once
// The light probe group (class 220, a Behaviour): no probe data of its own in the player (the
// baked probes are the scene's LightProbes); it only sits in one global list while it is enabled
// on an active GameObject, for the real-time GI runtime to read. The list runs from the group
// added last to the oldest. Stored form: the Behaviour's fields alone. Main thread; the list has
// no lock.
#include "Runtime/Objects/BaseLevels/ObjectTransfers.h"
#include "Runtime/Objects/Behaviours/Behaviour.h"

class LightProbeGroup;

/// A link of the circular group list; the head's owner is null, every other link's its group.
struct LightProbeGroupLink
{
    LightProbeGroupLink* next = nullptr;
    LightProbeGroupLink* previous = nullptr;
    LightProbeGroup* owner = nullptr;
};

class LightProbeGroup : public Behaviour
{
    QUELT_DECLARE_OBJECT_CLASS(LightProbeGroup, Behaviour)

public:
    /// Enabled, not listed.
    LightProbeGroup(MemLabelIdentifier label, ObjectCreationMode mode);
    /// Leaves the list when still in it.
    ~LightProbeGroup() override;

    /// The Behaviour's fields only.
    QUELT_DECLARE_OBJECT_TRANSFERS

    /// Puts the group at the front of the list (moving it there when already listed).
    void AddToManager() override;
    /// Takes the group out of the list; nothing when it is not in it.
    void RemoveFromManager() override;

    bool IsListed() const { return m_Link.next != nullptr; }

private:
    LightProbeGroupLink m_Link;
};

/// The list's head: walk from its next link until back at it, each link's owner a group.
const LightProbeGroupLink& GetLightProbeGroups();
