#pragma once
// The joint base with an anchor on each body (class 229): "m_Anchor" on the own body in its
// Transform's unscaled local frame, "m_ConnectedAnchor" on the connected body in its local frame
// (world coordinates when connected to the ground). With "m_AutoConfigureConnectedAnchor" the
// connected anchor is placed where the own anchor is when the joint is built (unless it was built
// while playing). Main thread.
#include "Runtime/2D/Physics/Joints/Joint2D.h"

class AnchoredJoint2D : public Joint2D
{
    QUELT_DECLARE_OBJECT_CLASS(AnchoredJoint2D, Joint2D)

public:
    AnchoredJoint2D(MemLabelIdentifier label, ObjectCreationMode mode);
    ~AnchoredJoint2D() override;

    /// Joint2D's, then both anchors (0, 0) and auto configuration on.
    void Reset() override;
    /// Joint2D's; an anchor with a coordinate that is not finite becomes (0, 0), and coordinates are
    /// kept in [-1000000, 1000000].
    void CheckConsistency() override;

    /// Joint2D's fields, "m_AutoConfigureConnectedAnchor", "m_Anchor", "m_ConnectedAnchor"; data of
    /// version 3 or below loads with auto configuration off.
    QUELT_DECLARE_OBJECT_TRANSFERS

    const Vector2f& GetAnchor() const { return m_Anchor; }
    const Vector2f& GetConnectedAnchor() const { return m_ConnectedAnchor; }
    bool GetAutoConfigureConnectedAnchor() const { return m_AutoConfigureConnectedAnchor; }
    /// Each stores (anchors repaired as CheckConsistency does) and rebuilds an existing solver joint.
    virtual void SetAnchor(const Vector2f& anchor);
    virtual void SetConnectedAnchor(const Vector2f& anchor);
    void SetAutoConfigureConnectedAnchor(bool autoConfigure);

protected:
    /// The stored anchors as the solver takes them, each scaled by its body's lossy scale (the
    /// connected one by (1, 1) without a connected body); nothing is configured.
    void ScaleAnchors(Vector2f& localAnchorA, Vector2f& localAnchorB) const;
    /// The two local anchors for the solver joint: the own anchor scaled by the own lossy scale and
    /// the connected one by the connected body's. With auto configuration (and not built while
    /// playing) the connected anchor is first moved under the own anchor's world point; a connected
    /// scale component below 1e-6 keeps that component as it was.
    void ConfigureAnchors(Vector2f& localAnchorA, Vector2f& localAnchorB);
    /// The distance between the two anchors' world points on the two solver bodies.
    float MeasureAnchorDistance(const Vector2f& localAnchorA, const Vector2f& localAnchorB) const;

    Vector2f m_Anchor;
    Vector2f m_ConnectedAnchor;
    bool m_AutoConfigureConnectedAnchor = true;
};
