/*
 * Turns the stored anchor, axis and connected body into one kit joint between two actors and keeps
 * it in step with later changes. EnsureKitJoint makes a joint with identity frames; FinalizeCreate
 * then pushes the settings, settles which slot holds the own body and has UpdateLocalFrames write
 * the real frames. Setters for single values store first and reach the kit joint only while it is
 * live. DestroyJoint releases the joint and marks the frames as pending, so that the next joint
 * gets its frames written.
 */
#include "Runtime/Physics/Joints/Joint.h"

#include <cmath>

#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Math/VectorUtilities.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Physics/Bodies/Rigidbody.h"
#include "Runtime/Physics/Kit/KitActor.h"
#include "Runtime/Physics/Kit/KitD6Joint.h"
#include "Runtime/Physics/Kit/KitDistanceJoint.h"
#include "Runtime/Physics/Kit/KitFixedJoint.h"
#include "Runtime/Physics/Kit/KitJoint.h"
#include "Runtime/Physics/Manager/PhysicsModule.h"
#include "Runtime/Rendering/Renderers/Renderer.h"

QUELT_IMPLEMENT_CATALOGUE_CLASS(Joint, 57)

namespace
{
// Compared with a squared length, so the shortest axis accepted is about 0.0032 long.
constexpr float kShortestAxis = 9.99999975e-6f;
/// The largest frame offset the kit joint takes (NaN is past it too).
constexpr float kLargestFrameOffset = 1e12f;

const Transform* TransformOf(const Component* component)
{
    const GameObject* gameObject = component != nullptr ? component->GetGameObjectPtr() : nullptr;
    return gameObject != nullptr ? gameObject->GetTransform() : nullptr;
}

float ClampMassScale(float scale)
{
    // NaN needs its own test because it fails every comparison below. So -2 and NaN give 0, 0.5
    // stays, and +infinity becomes the largest float.
    if (std::isnan(scale) || scale < 0.0f)
        return 0.0f;
    return scale > Joint::kLargestLimit ? Joint::kLargestLimit : scale;
}

// Maps the default limit of +infinity to the largest finite float; any lower value passes
// unchanged.
float KitLimit(float limit)
{
    return limit > Joint::kLargestLimit ? Joint::kLargestLimit : limit;
}

void WakeActor(KitActor* actor)
{
    // The type is tested before the downcast because only a dynamic actor can sleep; a null actor
    // or one of another type is skipped.
    if (actor != nullptr && actor->GetType() == kKitActorRigidDynamic)
    {
        auto* body = static_cast<KitRigidDynamic*>(actor);
        if (body->IsSleeping())
            body->WakeUp();
    }
}
} // namespace

// Converts the matrix with columns a, n, a × n into a quaternion, dividing by its largest
// component where the trace is negative to keep precision. For a = (1, 0, 0), n = (0, 1, 0) the
// trace is 3, s is 2 and the result is the identity (0, 0, 0, 1).
Quaternionf JointFrameRotation(const Vector3f& a, const Vector3f& n)
{
    const Vector3f c = Cross(a, n);
    // Columns a, n, c: m(row, column).
    const float m00 = a.x, m10 = a.y, m20 = a.z;
    const float m01 = n.x, m11 = n.y, m21 = n.z;
    const float m02 = c.x, m12 = c.y, m22 = c.z;
    const float trace = m00 + m11 + m22;
    Quaternionf q;
    if (trace >= 0.0f)
    {
        const float s = std::sqrt(trace + 1.0f);
        const float r = 0.5f / s;
        q = Quaternionf((m21 - m12) * r, (m02 - m20) * r, (m10 - m01) * r, s * 0.5f);
    }
    else
    {
        // Picks the largest diagonal entry, so the root below is taken of a number well above 0.
        // For a = (-1, 0, 0), n = (0, 1, 0) the diagonal is (-1, 1, -1): i is 1, s is 2 and the
        // result is (0, 1, 0, 0), a half turn about y.
        int i = m11 > m00 ? 1 : 0;
        const float largest = i == 1 ? m11 : m00;
        if (m22 > largest)
            i = 2;
        if (i == 0)
        {
            const float s = std::sqrt(m00 - m11 - m22 + 1.0f);
            const float r = 0.5f / s;
            q = Quaternionf(s * 0.5f, (m01 + m10) * r, (m02 + m20) * r, (m21 - m12) * r);
        }
        else if (i == 1)
        {
            const float s = std::sqrt(m11 - m22 - m00 + 1.0f);
            const float r = 0.5f / s;
            q = Quaternionf((m01 + m10) * r, s * 0.5f, (m12 + m21) * r, (m02 - m20) * r);
        }
        else
        {
            const float s = std::sqrt(m22 - m00 - m11 + 1.0f);
            const float r = 0.5f / s;
            q = Quaternionf((m02 + m20) * r, (m12 + m21) * r, s * 0.5f, (m10 - m01) * r);
        }
    }
    // Removes rounding drift from the unit length; a zero or non-finite length gives the identity
    // instead of a division that would spread NaN.
    const float length = Magnitude(q);
    return length > 0.0f && std::isfinite(length) ? q / length : Quaternionf::kIdentity;
}

Joint::Joint(MemLabelIdentifier label, ObjectCreationMode mode) : Component(label, mode) {}

Joint::~Joint() = default;

// The destructor does not release the kit joint, so this has to run before the object is deleted.
// DestroyJoint looks up the own body through the GameObject, hence its place ahead of the base's
// release.
void Joint::ReleaseBeforeDestroy()
{
    DestroyJoint();
    Super::ReleaseBeforeDestroy();
}

void Joint::ApplyLoadedState(int32_t mode)
{
    Super::ApplyLoadedState(mode);
    if (IsActiveInHierarchy())
        Create();
    else
        DestroyJoint();
}

void Joint::CheckConsistency()
{
    Super::CheckConsistency();
    // Compares instance IDs only, so a connected body that is not loaded yet is not loaded by this
    // check.
    const Rigidbody* own = GetOwnBody();
    if (own != nullptr && m_ConnectedBody == own->GetInstanceID())
        m_ConnectedBody = 0;
    m_MassScale = ClampMassScale(m_MassScale);
    m_ConnectedMassScale = ClampMassScale(m_ConnectedMassScale);
}

void Joint::Reset()
{
    Super::Reset();
    m_AutoConfigureConnectedAnchor = true;
    m_MassScale = 1.0f;
    m_ConnectedMassScale = 1.0f;
    m_ConnectedAnchor = Vector3f();
    m_Axis = Vector3f(1.0f, 0.0f, 0.0f);
    m_Anchor = Vector3f();
    // The renderer shares the GameObject's space: its local bounds are the joint's. Bounds
    // without extent are none.
    GameObject* gameObject = GetGameObjectPtr();
    // Only the height of the bounds is used: centre y 0.5 and extent y 1 give the anchor (0, 1.5,
    // 0), whatever the centre's x and z. A non-finite top leaves the anchor at 0.
    auto* renderer = gameObject != nullptr ? static_cast<Renderer*>(FindComponentOfType(*gameObject, *Renderer::GetClassTypeRecord())) : nullptr;
    const AABB* found = renderer != nullptr ? &renderer->GetLocalAABB() : nullptr;
    if (found != nullptr && (found->m_Extent.x != 0.0f || found->m_Extent.y != 0.0f || found->m_Extent.z != 0.0f))
    {
        const AABB& bounds = *found;
        const float top = bounds.m_Center.y + bounds.m_Extent.y;
        if (std::isfinite(top))
            m_Anchor = Vector3f(0.0f, top, 0.0f);
    }
}

void Joint::Deactivate(int32_t deactivationMode)
{
    Super::Deactivate(deactivationMode);
    DestroyJoint();
}

bool Joint::IsActiveInHierarchy() const
{
    const GameObject* gameObject = GetGameObjectPtr();
    return gameObject != nullptr && gameObject->IsActiveInHierarchy();
}

// A broken kit joint is still owned and its pointer is not null, so code that changes settings
// asks this rather than testing m_KitJoint.
bool Joint::HasLiveKitJoint() const
{
    return m_KitJoint != nullptr && (m_KitJoint->GetConstraintFlags() & kKitConstraintBroken) == 0;
}

Rigidbody* Joint::ResolveConnectedBody() const
{
    if (m_ConnectedBody == 0)
        return nullptr;
    Object* object = FindRegisteredObject(m_ConnectedBody);
    if (object == nullptr)
        object = LoadObjectForInstanceID(m_ConnectedBody);
    // The stored ID may name an object of any class, so the type is tested before the static cast;
    // a mismatch counts as no body.
    if (object == nullptr || !object->GetTypeRecord()->IsDerivedFrom(*Rigidbody::GetClassTypeRecord()))
        return nullptr;
    return static_cast<Rigidbody*>(object);
}

Rigidbody* Joint::GetOwnBody() const
{
    GameObject* gameObject = GetGameObjectPtr();
    return gameObject != nullptr ? static_cast<Rigidbody*>(FindComponentOfType(*gameObject, *Rigidbody::GetClassTypeRecord())) : nullptr;
}

// The axis is returned without being normalised; ComputeWorldFrame does that. (0.003, 0, 0) has
// the squared length 0.000009 and gives way to (1, 0, 0), while (0.004, 0, 0) is kept. Components
// so large that their squares overflow also fall back.
Vector3f Joint::GetUsableAxis() const
{
    const float length2 = SqrMagnitude(m_Axis);
    return length2 >= kShortestAxis && std::isfinite(length2) ? m_Axis : Vector3f(1.0f, 0.0f, 0.0f);
}

void Joint::ComputeWorldFrame(Vector3f a, Vector3f secondary, bool worldSpace, Vector3f& anchor, Vector3f& axis, Vector3f& normal) const
{
    OrthoNormalize(a, secondary);
    const Transform* transform = TransformOf(this);
    // The anchor goes through the Transform even when worldSpace is set; that switch concerns the
    // two directions only.
    anchor = transform != nullptr ? transform->TransformPoint(m_Anchor) : m_Anchor;
    const bool turned = transform != nullptr && !worldSpace;
    axis = turned ? transform->TransformDirection(a) : a;
    normal = turned ? transform->TransformDirection(secondary) : secondary;
}

void Joint::GetWorldFrame(Vector3f& anchor, Vector3f& axis, Vector3f& normal) const
{
    const Vector3f a = GetUsableAxis();
    // The cross product yields a normal at right angles to both the anchor arm and the axis:
    // anchor (0, 1, 0) with axis (1, 0, 0) gives (0, 0, 1). For an anchor that is zero or parallel
    // to the axis the product is zero, and the normal then depends on OrthoNormalize.
    ComputeWorldFrame(a, Cross(-m_Anchor, a), false, anchor, axis, normal);
}

// The automatic mode overwrites m_ConnectedAnchor, so a value set by hand is lost. With the world
// anchor at (2, 0, 0) and an unrotated, unscaled connected body at (5, 0, 0), it stores (-3, 0, 0)
// and returns (2, 0, 0). Without a connected body the stored anchor is itself in world space.
Vector3f Joint::ComputeConnectedAnchorWorld(bool autoConfigure)
{
    const Rigidbody* connected = ResolveConnectedBody();
    const Transform* connectedTransform = TransformOf(connected);
    if (autoConfigure)
    {
        const Transform* own = TransformOf(this);
        const Vector3f world = own != nullptr ? own->TransformPoint(m_Anchor) : m_Anchor;
        m_ConnectedAnchor = connectedTransform != nullptr ? connectedTransform->InverseTransformPoint(world) : world;
    }
    return connectedTransform != nullptr ? connectedTransform->TransformPoint(m_ConnectedAnchor) : m_ConnectedAnchor;
}

// Each frame starts from the pose the kit joint already has, so a half that flags leave out, or
// whose new value is rejected, survives. Callers must have m_OwnSlot right beforehand, since it
// decides which body's space each slot is written in.
void Joint::UpdateLocalFrames(int32_t flags)
{
    if (m_KitJoint == nullptr)
        return;
    Vector3f anchor, axis, normal;
    GetWorldFrame(anchor, axis, normal);
    const Vector3f connected = ComputeConnectedAnchorWorld(m_AutoConfigureConnectedAnchor);
    const Transform* own = TransformOf(this);
    const Transform* other = TransformOf(ResolveConnectedBody());
    // What is not finite keeps the frame the kit joint has; so does a position past the offsets the
    // kit takes, which would otherwise refuse the whole frame, its new rotation with it.
    const auto finite = [](const Vector3f& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); };
    const auto inReach = [](const Vector3f& v) {
        // Written as "within" tests so that NaN, which fails every comparison, is turned away
        // along with infinity.
        return std::fabs(v.x) <= kLargestFrameOffset && std::fabs(v.y) <= kLargestFrameOffset && std::fabs(v.z) <= kLargestFrameOffset;
    };

    // The own body's frame goes to the slot its actor holds (1 for swapped bodies).
    const uint32_t ownSlot = m_OwnSlot;
    KitTransform frame0 = m_KitJoint->GetLocalPose(ownSlot);
    if (own != nullptr)
    {
        // The body's position is subtracted by hand because a direction conversion carries no
        // translation.
        const Vector3f position = own->InverseTransformDirection(anchor - own->GetPosition());
        if ((flags & 2) != 0 && inReach(position))
            frame0.p = position;
        const Vector3f a = own->InverseTransformDirection(axis);
        const Vector3f n = own->InverseTransformDirection(normal);
        if ((flags & 1) != 0 && finite(a) && finite(n))
            frame0.q = JointFrameRotation(a, n);
    }
    m_KitJoint->SetLocalPose(ownSlot, frame0);

    KitTransform frame1 = m_KitJoint->GetLocalPose(1 - ownSlot);
    // Without a connected body the second frame belongs to the world, so the world values are used
    // unconverted.
    Vector3f position = connected;
    Vector3f a = axis;
    Vector3f n = normal;
    if (other != nullptr)
    {
        position = other->InverseTransformDirection(connected - other->GetPosition());
        a = other->InverseTransformDirection(axis);
        n = other->InverseTransformDirection(normal);
    }
    if ((flags & 2) != 0 && inReach(position))
        frame1.p = position;
    if ((flags & 1) != 0 && finite(a) && finite(n))
        frame1.q = JointFrameRotation(a, n);
    m_KitJoint->SetLocalPose(1 - ownSlot, frame1);
}

void Joint::ApplyFrameChange(int32_t flags)
{
    if (IsActiveInHierarchy() && HasLiveKitJoint())
        UpdateLocalFrames(flags);
}

// Although const, this changes the body: its actor is made if needed and moved to the Transform's
// pose. The move keeps the actor in line with the Transforms from which the local frames are
// computed.
KitActor* Joint::PrepareOwnActor() const
{
    Rigidbody* body = GetOwnBody();
    if (body == nullptr)
        return nullptr;
    body->EnsureActor(true);
    body->TeleportToTransform();
    return body->GetActor();
}

// Null stands for the world in the kit joint, so a body on an inactive GameObject is treated like
// no body until a later Create finds it active.
KitActor* Joint::PrepareConnectedActor() const
{
    Rigidbody* body = ResolveConnectedBody();
    if (body == nullptr || body->GetGameObjectPtr() == nullptr || !body->GetGameObjectPtr()->IsActiveInHierarchy())
        return nullptr;
    body->EnsureActor(true);
    body->TeleportToTransform();
    return body->GetActor();
}

void Joint::FinalizeCreate(bool swapBodies)
{
    if (!HasLiveKitJoint())
        return;
    m_KitJoint->SetBreakForce(KitLimit(m_BreakForce), KitLimit(m_BreakTorque));
    m_KitJoint->userData = this;
    SetEnablePreprocessing(m_EnablePreprocessing);
    m_KitJoint->SetInvMassScale0(m_MassScale);
    m_KitJoint->SetInvInertiaScale0(m_MassScale);
    m_KitJoint->SetInvMassScale1(m_ConnectedMassScale);
    m_KitJoint->SetInvInertiaScale1(m_ConnectedMassScale);
    m_KitJoint->SetConstraintFlag(kKitConstraintCollisionEnabled, m_EnableCollision);
    m_KitJoint->SetConstraintFlag(kKitConstraintVisualization, true);

    KitActor* actors[2];
    m_KitJoint->GetActors(actors[0], actors[1]);
    // m_OwnSlot has to be stored before either UpdateLocalFrames call below. With swapBodies, a
    // joint made as (own, connected) gets wanted = (connected, own), which differs and leads to
    // SetActors.
    const int own = swapBodies ? 1 : 0;
    m_OwnSlot = static_cast<uint8_t>(own);
    KitActor* wanted[2];
    wanted[own] = PrepareOwnActor();
    wanted[1 - own] = PrepareConnectedActor();
    if (wanted[0] != actors[0] || wanted[1] != actors[1])
    {
        m_KitJoint->SetActors(wanted[0], wanted[1]);
        // The old local frames were relative to the former actors, so both halves are recomputed.
        UpdateLocalFrames(3);
    }
    // Set for a first joint and after each DestroyJoint. When Create runs again on a live joint
    // with unchanged actors, the frames are left alone, so the pose the bodies were joined in is
    // not redefined.
    if (m_FramesPending)
    {
        UpdateLocalFrames(3);
        m_FramesPending = false;
    }
}

void Joint::DestroyJoint()
{
    if (m_KitJoint == nullptr)
        return;
    m_KitJoint->Release();
    m_KitJoint = nullptr;
    // The next kit joint starts with identity frames, so FinalizeCreate must write them.
    m_FramesPending = true;
    // A sleeping body would not react to the lost constraint and could hang where the joint held
    // it. The bodies are found through the components because the released joint can no longer be
    // asked for its actors.
    if (Rigidbody* connected = ResolveConnectedBody())
        WakeActor(connected->GetActor());
    if (Rigidbody* own = GetOwnBody())
        WakeActor(own->GetActor());
}

void Joint::WakeBodies() const
{
    if (m_KitJoint == nullptr)
        return;
    KitActor* actors[2];
    m_KitJoint->GetActors(actors[0], actors[1]);
    WakeActor(actors[0]);
    WakeActor(actors[1]);
}

void Joint::SetAxis(const Vector3f& axis)
{
    m_Axis = axis;
    ApplyFrameChange(1);
}

void Joint::SetAnchor(const Vector3f& anchor)
{
    m_Anchor = anchor;
    ApplyFrameChange(2);
}

// While the automatic anchor is on and the kit joint is live, the frame update derives
// m_ConnectedAnchor again and replaces the value given here.
void Joint::SetConnectedAnchor(const Vector3f& anchor)
{
    m_ConnectedAnchor = anchor;
    ApplyFrameChange(2);
}

void Joint::SetAutoConfigureConnectedAnchor(bool on)
{
    m_AutoConfigureConnectedAnchor = on;
    ApplyFrameChange(3);
}

void Joint::SetConnectedBody(int32_t instanceID)
{
    if (instanceID != m_ConnectedBody)
    {
        const Rigidbody* own = GetOwnBody();
        // A registry lookup is enough, as the own body it is compared with is already loaded. A
        // refused ID leaves the former connection in place.
        const Object* named = instanceID != 0 ? FindRegisteredObject(instanceID) : nullptr;
        if (own != nullptr && named == own)
            ReportLogEntry("A joint can't connect the body to itself.", 0, "", 0, kLogModeError);
        else
            m_ConnectedBody = instanceID;
    }
    // Runs for an unchanged ID too, which lets Create replace a broken joint or pick up a
    // connected body whose GameObject has become active.
    if (IsActiveInHierarchy())
        Create();
}

void Joint::SetBreakForce(float force)
{
    m_BreakForce = force;
    // The kit takes both limits in one call, so the stored torque limit is sent along unchanged.
    if (HasLiveKitJoint())
        m_KitJoint->SetBreakForce(KitLimit(m_BreakForce), KitLimit(m_BreakTorque));
}

void Joint::SetBreakTorque(float torque)
{
    m_BreakTorque = torque;
    if (HasLiveKitJoint())
        m_KitJoint->SetBreakForce(KitLimit(m_BreakForce), KitLimit(m_BreakTorque));
}

void Joint::SetEnableCollision(bool on)
{
    m_EnableCollision = on;
    if (HasLiveKitJoint())
        m_KitJoint->SetConstraintFlag(kKitConstraintCollisionEnabled, on);
}

void Joint::SetEnablePreprocessing(bool on)
{
    m_EnablePreprocessing = on;
    if (!HasLiveKitJoint())
        return;
    // The kit's flag has the opposite sense, hence the negation; the response threshold is nonzero
    // only while preprocessing is off.
    m_KitJoint->SetConstraintFlag(kKitConstraintDisablePreprocessing, !on);
    m_KitJoint->SetMinResponseThreshold(on ? 0.0f : 1e-8f);
}

void Joint::SetMassScale(float scale)
{
    m_MassScale = scale;
    if (!HasLiveKitJoint())
        return;
    m_KitJoint->SetInvMassScale0(scale);
    m_KitJoint->SetInvInertiaScale0(scale);
}

void Joint::SetConnectedMassScale(float scale)
{
    m_ConnectedMassScale = scale;
    if (!HasLiveKitJoint())
        return;
    m_KitJoint->SetInvMassScale1(scale);
    m_KitJoint->SetInvInertiaScale1(scale);
}

void Joint::GetCurrentForces(Vector3f& linear, Vector3f& angular) const
{
    // Tests the pointer only, so a broken joint that has not been released is still asked for its
    // forces.
    if (m_KitJoint != nullptr)
    {
        m_KitJoint->GetConstraintForce(linear, angular);
        return;
    }
    linear = Vector3f();
    angular = Vector3f();
}

// A live joint is kept whatever its kind, so a caller that wants another kind must destroy the old
// one first. A null made on success tells the caller that no new joint needs its first setup.
template<class KitJointKind>
bool Joint::EnsureKitJoint(KitJointKind** made)
{
    if (made != nullptr)
        *made = nullptr;
    if (m_KitJoint != nullptr && !HasLiveKitJoint())
        DestroyJoint();
    if (m_KitJoint != nullptr)
        return true;
    KitPhysics* physics = GetKitPhysics();
    KitActor* own = PrepareOwnActor();
    if (physics == nullptr || own == nullptr)
        return false;
    KitJointKind* joint = KitJointKind::Create(*physics, own, KitTransform(), PrepareConnectedActor(), KitTransform());
    m_KitJoint = joint;
    if (made != nullptr)
        *made = joint;
    return true;
}

// The template's body is visible only in this source, so each kit joint kind that other sources
// ask for needs an instantiation here, or linking fails.
template bool Joint::EnsureKitJoint<KitFixedJoint>(KitFixedJoint** made);
template bool Joint::EnsureKitJoint<KitDistanceJoint>(KitDistanceJoint** made);
template bool Joint::EnsureKitJoint<KitD6Joint>(KitD6Joint** made);
