/*
 * Keeps a joint's two anchors and turns them into the points the solver joint is built from. The
 * stored anchors are unscaled and local to their bodies, except that without a connected body the
 * second one is a world point. ConfigureAnchors applies the Transform scales and may replace the
 * connected anchor so that both meet; MeasureAnchorDistance then takes such scaled anchors. The
 * setters repair and store their value, then rebuild the solver joint if there is one.
 */
#include "Runtime/2D/Physics/Joints/AnchoredJoint2D.h"

#include <cmath>
#include <type_traits>

#include "Runtime/2D/Physics/Bodies/Rigidbody2D.h"
#include "Runtime/2D/Solver/Dynamics/Body.h"
#include "Runtime/Objects/BaseLevels/ObjectTransferInstantiation.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Serialization/FieldTypes/Vector2Transfer.h"

QUELT_IMPLEMENT_MODULE_CATALOGUE_CLASS(AnchoredJoint2D, 229)

namespace
{
// Below this a connected scale component cannot be divided by: the anchor keeps that component.
constexpr float kAnchorSmallestScale = 1e-6f;
// Anchors further out than this overflow the solver's arithmetic (a stored 1e22 gave NaN poses).
constexpr float kAnchorLargestCoordinate = 1000000.0f;

bool AnchorIsFinite(const Vector2f& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y);
}

// A NaN fails both comparisons and would come back unchanged, so RepairAnchor tests for finite
// values first.
float ClampAnchorCoordinate(float value)
{
    return value < -kAnchorLargestCoordinate ? -kAnchorLargestCoordinate
           : value > kAnchorLargestCoordinate ? kAnchorLargestCoordinate
                                              : value;
}

// Not finite: (0, 0); otherwise each coordinate kept in [-1000000, 1000000].
Vector2f RepairAnchor(const Vector2f& anchor)
{
    // One bad coordinate discards both: (infinity, 3) becomes (0, 0), while (1e22, 3) becomes
    // (1000000, 3).
    if (!AnchorIsFinite(anchor))
        return Vector2f(0.0f, 0.0f);
    return Vector2f(ClampAnchorCoordinate(anchor.x), ClampAnchorCoordinate(anchor.y));
}

Vector3f AnchorLossyScaleOf(const Component& component)
{
    const GameObject* gameObject = component.GetGameObjectPtr();
    const Transform* transform = gameObject != nullptr ? gameObject->GetTransform() : nullptr;
    return transform != nullptr ? transform->GetLossyScale() : Vector3f(1.0f, 1.0f, 1.0f);
}

// The body's pose takes the local point to the world; without a body the point is taken to be in
// world space already.
solver2d::b2Vec2 AnchorWorldPoint(const solver2d::b2Body* body, const Vector2f& local)
{
    if (body == nullptr)
        return {local.x, local.y};
    return solver2d::Apply(body->m_Pose, solver2d::b2Vec2{local.x, local.y});
}
} // namespace

AnchoredJoint2D::AnchoredJoint2D(MemLabelIdentifier label, ObjectCreationMode mode)
    : Joint2D(label, mode), m_Anchor(0.0f, 0.0f), m_ConnectedAnchor(0.0f, 0.0f)
{
}

AnchoredJoint2D::~AnchoredJoint2D() = default;

void AnchoredJoint2D::Reset()
{
    Super::Reset();
    m_Anchor = Vector2f(0.0f, 0.0f);
    m_ConnectedAnchor = Vector2f(0.0f, 0.0f);
    m_AutoConfigureConnectedAnchor = true;
}

void AnchoredJoint2D::CheckConsistency()
{
    Super::CheckConsistency();
    // Values that did not come through the setters get the same repair here.
    m_Anchor = RepairAnchor(m_Anchor);
    m_ConnectedAnchor = RepairAnchor(m_ConnectedAnchor);
}

template<class TransferFunction>
void AnchoredJoint2D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // These fields hold no references to objects, so a pass that remaps references has nothing to
    // do here.
    if constexpr (TransferFunction::kKind != TransferKind::ReferenceRemap)
    {
        transfer.Transfer(m_AutoConfigureConnectedAnchor, "m_AutoConfigureConnectedAnchor");
        // Pads after the single bool so that the anchors that follow start on an aligned offset;
        // reading and writing must both keep this step.
        transfer.Align();
        transfer.Transfer(m_Anchor, "m_Anchor");
        transfer.Transfer(m_ConnectedAnchor, "m_ConnectedAnchor");
        // Older data placed its connected anchor itself.
        if constexpr (TransferFunction::kKind == TransferKind::TypeCheckedRead)
            if (transfer.IsVersionAtMost(3))
                m_AutoConfigureConnectedAnchor = false;
    }
}

QUELT_IMPLEMENT_OBJECT_TRANSFERS(AnchoredJoint2D)

void AnchoredJoint2D::SetAnchor(const Vector2f& anchor)
{
    m_Anchor = RepairAnchor(anchor);
    // Without a solver joint the stored value simply waits until one is built.
    if (GetSolverJoint() != nullptr)
        RecreateJoint(false);
}

void AnchoredJoint2D::SetConnectedAnchor(const Vector2f& anchor)
{
    m_ConnectedAnchor = RepairAnchor(anchor);
    if (GetSolverJoint() != nullptr)
        RecreateJoint(false);
}

void AnchoredJoint2D::SetAutoConfigureConnectedAnchor(bool autoConfigure)
{
    m_AutoConfigureConnectedAnchor = autoConfigure;
    if (GetSolverJoint() != nullptr)
        RecreateJoint(false);
}

// Scales each anchor by its own side's lossy scale: an anchor of (0.5, 0) under a scale of (2, 1)
// gives (1, 0). With no connected body the second anchor is a world point and stays unscaled.
void AnchoredJoint2D::ScaleAnchors(Vector2f& localAnchorA, Vector2f& localAnchorB) const
{
    const Vector3f scaleA = AnchorLossyScaleOf(*this);
    localAnchorA = Vector2f(m_Anchor.x * scaleA.x, m_Anchor.y * scaleA.y);
    const Rigidbody2D* connected = GetConnectedRigidbody();
    const Vector3f scaleB = connected != nullptr ? AnchorLossyScaleOf(*connected) : Vector3f(1.0f, 1.0f, 1.0f);
    localAnchorB = Vector2f(m_ConnectedAnchor.x * scaleB.x, m_ConnectedAnchor.y * scaleB.y);
}

void AnchoredJoint2D::ConfigureAnchors(Vector2f& localAnchorA, Vector2f& localAnchorB)
{
    ScaleAnchors(localAnchorA, localAnchorB);
    // A joint made during play keeps its connected anchor even with auto-configuration on, so both
    // outputs stay the scaled stored values.
    if (!m_AutoConfigureConnectedAnchor || WasCreatedWhilePlaying())
        return;
    Rigidbody2D* connected = GetConnectedRigidbody();
    const Vector3f scaleB = connected != nullptr ? AnchorLossyScaleOf(*connected) : Vector3f(1.0f, 1.0f, 1.0f);
    // Placed so that both anchors coincide now.
    const solver2d::b2Vec2 p = AnchorWorldPoint(GetOwnSolverBody(), localAnchorA);
    // With the own body unrotated at (3, 1) and a scaled anchor of (1, 0), p is (4, 1), which is
    // stored as it is because there is no scale to undo.
    if (connected == nullptr)
    {
        localAnchorB = Vector2f(p.x, p.y);
        m_ConnectedAnchor = localAnchorB;
        return;
    }
    const solver2d::b2Body* body = GetConnectedSolverBody();
    // For a connected body unrotated at (2, 1) with scale (2, 1), p = (4, 1) becomes (2, 0) in its
    // frame and is stored as (1, 0); ScaleAnchors later turns that back into (2, 0).
    const solver2d::b2Vec2 b = body != nullptr ? solver2d::InvApply(body->m_Pose, p) : p;
    localAnchorB = Vector2f(b.x, b.y);
    // A flattened connected Transform cannot take the anchor back into its unscaled frame: that
    // component keeps its stored value rather than becoming infinite.
    if (std::fabs(scaleB.x) >= kAnchorSmallestScale)
        m_ConnectedAnchor.x = b.x / scaleB.x;
    // Each axis is judged alone, and by magnitude, so a mirrored scale of -1 still divides. The
    // output anchor is already set and does not depend on this.
    if (std::fabs(scaleB.y) >= kAnchorSmallestScale)
        m_ConnectedAnchor.y = b.y / scaleB.y;
}

// Expects anchors that are already scaled, and compares them in world space at the bodies' present
// poses; right after auto-configuration the result is about 0.
float AnchoredJoint2D::MeasureAnchorDistance(const Vector2f& localAnchorA, const Vector2f& localAnchorB) const
{
    const solver2d::b2Vec2 a = AnchorWorldPoint(GetOwnSolverBody(), localAnchorA);
    const solver2d::b2Vec2 b = AnchorWorldPoint(GetConnectedSolverBody(), localAnchorB);
    return (a - b).Length();
}
