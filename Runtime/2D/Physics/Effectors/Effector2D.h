#pragma once
// The base of the effector components (class 248, abstract). An effector has no shape of its own:
// it acts through the colliders of its GameObject whose "m_UsedByEffector" is set. While another
// collider touches one of them it keeps one EffectorContact per touching fixture pair, in the
// order the contacts began; after every simulation step the manager lets it act on those records
// (ApplyEffector), and a kind may change or disable a contact when it begins. Its own collider
// mask can replace the layer collision matrix for its colliders.
//
// The manager's contact events and pair filter call the static hooks below first, before their
// own bookkeeping. A disabled effector is out of the manager's list and applies nothing, but its
// records are still kept, so enabling it again acts on the contacts that already touch.
// Main thread (inside the solver step or the pair filter).
#include <cstdint>

#include "Runtime/2D/Physics/Effectors/EffectorContact.h"
#include "Runtime/2D/Physics/Effectors/XorShift128Random.h"
#include "Runtime/2D/Physics/Manager/Physics2DEffector.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Objects/Behaviours/Behaviour.h"
#include "Runtime/Objects/Tags/BitField.h"

class Collider2D;

class Effector2D : public Behaviour, public Physics2DEffector
{
    QUELT_DECLARE_OBJECT_CLASS(Effector2D, Behaviour)

public:
    Effector2D(MemLabelIdentifier label, ObjectCreationMode mode);
    ~Effector2D() override;

    /// Leaves the manager's list.
    void ReleaseBeforeDestroy() override;
    /// Mask on, every layer. A kind's Reset calls this first.
    void Reset() override;
    /// Joins or leaves the manager; then refreshes for mode 0 and for bits 0x4 and 0x10.
    void ApplyLoadedState(int32_t mode) override;
    /// The Behaviour fields, "m_UseColliderMask" (aligned), "m_ColliderMask".
    QUELT_DECLARE_OBJECT_TRANSFERS

    /// Into the manager's effector list at its tail (when the kind tracks contacts), or out.
    void AddToManager() override;
    void RemoveFromManager() override;

    int32_t GetContactRecordCount() const override { return int32_t(m_Contacts.size()); }

    // What a kind fills, in this order (ApplyEffector comes from Physics2DEffector).

    /// A contact began; the record is already stored. Only while enabled.
    virtual void OnContactAdded(EffectorContact& record) = 0;
    /// Before the solver resolves a touching, non-sensor contact; the record is not stored.
    virtual void OnContactPreSolve(EffectorContact& record) = 0;
    /// Whether the kind keeps records and joins the manager's list.
    virtual bool GetTracksContacts() const { return true; }
    virtual bool GetRequiresCollider() const { return true; }
    virtual bool GetDesignedForTrigger() const = 0;
    virtual bool GetDesignedForNonTrigger() const = 0;
    /// While enabled: the served colliders with fixtures re-filter and wake their bodies, then
    /// every recorded other body wakes.
    virtual void Refresh();

    // The hooks of the manager's contact events and pair filter.

    /// For each side whose collider is served: a record oriented to that side, stored, and
    /// OnContactAdded when the effector is enabled.
    static void HandleBeginContact(solver2d::b2PairContact& contact);
    /// For each served side of an enabled effector: OnContactPreSolve with a record built for it.
    static void HandlePreSolve(solver2d::b2PairContact& contact);
    /// For each side whose collider links an effector (used or not): that effector's first record
    /// of the contact is removed, the last record taking its place.
    static void HandleEndContact(solver2d::b2PairContact& contact);
    /// True when the collider is used by an effector whose mask is on: the filter then asks
    /// ShouldCollideMasked instead of the layer matrix.
    static bool IsMaskedByEffector(const Collider2D& collider);
    /// The mask test of two colliders; the effectors' own enabled state does not matter.
    static bool ShouldCollideMasked(const Collider2D& colliderA, const Collider2D& colliderB);
    /// The effector serving `collider`: its link when "m_UsedByEffector" is set, else null.
    static Effector2D* GetServingEffector(const Collider2D& collider);

    /// Each recorded other body: a non-static one wakes, a static one is put to sleep.
    void WakeContactBodies();

    // Script-facing fields.

    bool GetUseColliderMask() const { return m_UseColliderMask; }
    /// Stored, then Refresh.
    void SetUseColliderMask(bool useColliderMask);
    int32_t GetColliderMask() const { return int32_t(m_ColliderMask.m_Bits); }
    /// All 32 bits stored, then Refresh.
    void SetColliderMask(int32_t mask);

    const dynamic_array<EffectorContact>& GetContacts() const { return m_Contacts; }

    // The force rules the kinds share, all on one solver body.

    /// Only on a dynamic body: wakes it, adds the force and its torque about the centre of mass.
    static void ApplyForceAtPoint(solver2d::b2Body& body, const Vector2f& force, const Vector2f& point);
    /// Velocity times 1 / (1 + drag * step), for drag > 0 on a body that is not static; wakes the
    /// body when the new velocity is not zero.
    static void ApplyLinearDrag(solver2d::b2Body& body, float drag, float step);
    /// The same on the angular velocity, also skipped for a body with fixed rotation.
    static void ApplyAngularDrag(solver2d::b2Body& body, float drag, float step);

protected:
    dynamic_array<EffectorContact>& GetContactRecords() { return m_Contacts; }
    /// Records of one other body made adjacent (by its Rigidbody2D's instance ID, then the other
    /// collider's; stable), so a kind acts on each body once per step, the same in every run.
    void SortContactsByOtherBody();
    /// The record of `contact` for the side whose fixture is `effectorFixtureIsA`'s.
    static EffectorContact MakeContactRecord(solver2d::b2PairContact& contact, bool effectorIsA);
    /// Removes record `index`, the last record taking its place.
    void RemoveContactAt(size_t index);

    /// The generator of the kinds that draw variation values; every instance starts from seed 0.
    XorShift128Random m_Random;

private:
    bool m_UseColliderMask = true;
    BitField m_ColliderMask;
    dynamic_array<EffectorContact> m_Contacts;
};
