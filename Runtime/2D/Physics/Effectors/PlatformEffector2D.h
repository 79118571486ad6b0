#pragma once
// The platform effector (class 251): solid platform colliders that bodies may pass through. When
// a contact with one of its colliders begins it decides once, from the contact normal against the
// platform's up direction and surface arc, whether the contact is ignored for its whole life (a
// one-way platform lets bodies through from below and the sides and holds them on top), and it can
// take friction and bounce off contacts against the platform's sides. It applies no forces.
// Changing a setting destroys the current contacts so that the new rule judges them again.
// Main thread.
#include "Runtime/2D/Physics/Effectors/Effector2D.h"

class PlatformEffector2D : public Effector2D
{
    QUELT_DECLARE_OBJECT_CLASS(PlatformEffector2D, Effector2D)

public:
    PlatformEffector2D(MemLabelIdentifier label, ObjectCreationMode mode);
    ~PlatformEffector2D() override;

    /// The renames of older stored fields.
    static void InitializeClass();

    /// Effector2D's; one-way with a surface arc of 180, no grouping, side arc 1, no offset.
    void Reset() override;
    /// The arcs and the offset into their ranges; a value that is not finite becomes 0.
    void CheckConsistency() override;

    /// The Effector2D fields, "m_RotationalOffset", "m_UseOneWay", "m_UseOneWayGrouping"
    /// (aligned), "m_SurfaceArc", "m_UseSideFriction", "m_UseSideBounce" (aligned), "m_SideArc".
    QUELT_DECLARE_OBJECT_TRANSFERS

    /// The one-way and side rules, once per contact.
    void OnContactAdded(EffectorContact& record) override;
    void OnContactPreSolve(EffectorContact& record) override { (void)record; }
    void ApplyEffector(float step) override { (void)step; }
    bool GetDesignedForTrigger() const override { return false; }
    bool GetDesignedForNonTrigger() const override { return true; }
    /// Wakes the touched bodies, destroys every recorded contact (the broad phase makes them
    /// again at the next step) and refreshes as every effector does.
    void Refresh() override;

    // Setters store (arcs and offset clamped; a value that is not finite keeps the old one) and
    // refresh.

    bool GetUseOneWay() const { return m_UseOneWay; }
    void SetUseOneWay(bool useOneWay);
    bool GetUseOneWayGrouping() const { return m_UseOneWayGrouping; }
    void SetUseOneWayGrouping(bool useGrouping);
    bool GetUseSideFriction() const { return m_UseSideFriction; }
    void SetUseSideFriction(bool useSideFriction);
    bool GetUseSideBounce() const { return m_UseSideBounce; }
    void SetUseSideBounce(bool useSideBounce);
    float GetSurfaceArc() const { return m_SurfaceArc; }
    void SetSurfaceArc(float degrees);
    float GetSideArc() const { return m_SideArc; }
    void SetSideArc(float degrees);
    float GetRotationalOffset() const { return m_RotationalOffset; }
    void SetRotationalOffset(float degrees);

private:
    float m_RotationalOffset = 0.0f;
    bool m_UseOneWay = true;
    bool m_UseOneWayGrouping = false;
    float m_SurfaceArc = 180.0f;
    bool m_UseSideFriction = false;
    bool m_UseSideBounce = false;
    float m_SideArc = 1.0f;
};
