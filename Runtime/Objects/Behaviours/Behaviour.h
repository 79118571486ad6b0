#pragma once
// The component level that can be switched on and off. A behaviour is in its update lists exactly
// when it has a GameObject, that GameObject is active in the hierarchy and "m_Enabled" is set; the
// added-to-manager flag records whether it is, and is changed before the call, so a class's
// AddToManager and RemoveFromManager run only on a real change and always alternate.
//
// Abstract: each concrete class says which lists it joins (AddToManager / RemoveFromManager). The
// class's initialisation makes the three update managers, its clean-up destroys them.
// Main thread only.
#include <cstdint>

#include "Runtime/Objects/BaseLevels/Component.h"
#include "Runtime/Objects/BaseLevels/ObjectTransfers.h"

class Behaviour : public Component
{
    QUELT_DECLARE_OBJECT_CLASS(Behaviour, Component)

public:
    /// Enabled, not in any list: the lists are joined when its loaded state is applied on an
    /// active GameObject.
    Behaviour(MemLabelIdentifier label, ObjectCreationMode mode);
    ~Behaviour() override;

    /// The component body, then joins or leaves its lists to match the state.
    void ApplyLoadedState(int32_t mode) override;

    /// The Component fields, then "m_Enabled" ("UInt8", meta flags 0x101), aligned to 4.
    QUELT_DECLARE_OBJECT_TRANSFERS

    /// Leaves the lists when in them.
    void Deactivate(int32_t deactivationMode) override;
    bool HasEnabledFlag() const override { return true; }
    bool GetEnabled() const override { return m_Enabled; }
    /// Stores the flag and joins or leaves; an unchanged value does nothing.
    void SetEnabled(bool value) override;

    // Appended after the component operations, in this order.

    virtual void Update() {}
    virtual void FixedUpdate() {}
    virtual void LateUpdate() {}
    /// Joins the class's lists.
    virtual void AddToManager() = 0;
    /// Leaves the class's lists.
    virtual void RemoveFromManager() = 0;

    /// Joins or leaves for the given activity of the GameObject: should be in = active and enabled.
    void UpdateEnabledState(bool active);
    /// "isActiveAndEnabled": the added-to-manager flag.
    bool IsAddedToManager() const { return m_AddedToManager; }

    /// Makes the three update managers (the class's initialisation).
    static void InitializeClass();
    /// Destroys them (the class's clean-up).
    static void CleanupClass();

private:
    /// Stores `shouldBeAdded` in the flag and joins or leaves when it changed.
    void ApplyMembership(bool shouldBeAdded);

    bool m_Enabled;
    bool m_AddedToManager;
};
