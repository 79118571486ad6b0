/*
 * Turns the contact records into one averaged force per dynamic body in each step. ApplyEffector
 * draws the magnitude, sorts the records so that those of one body are adjacent, then walks them
 * run by run, summing forces and target points before it applies the average and the drags. The
 * setters only change numbers that the next ApplyEffector reads, so no contact has to be rebuilt.
 */
#include "Runtime/2D/Physics/Effectors/PointEffector2D.h"

#include <cmath>
#include <type_traits>

#include "Runtime/2D/Physics/Colliders/Collider2D.h"
#include "Runtime/2D/Physics/Joints/JointValueRange2D.h"
#include "Runtime/2D/Solver/Dynamics/Body.h"
#include "Runtime/2D/Solver/Dynamics/Fixture.h"
#include "Runtime/2D/Solver/Shapes/Shape.h"
#include "Runtime/Objects/BaseLevels/ObjectTransferInstantiation.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Objects/Types/ClassRegistration.h"

QUELT_IMPLEMENT_MODULE_CATALOGUE_CLASS(PointEffector2D, 250)

namespace
{
constexpr float kPointDefaultMagnitude = -10.0f;

Vector2f PointBoundsCenter(const solver2d::b2Fixture& fixture, const solver2d::b2Body& body, int32_t child)
{
    solver2d::b2Bounds bounds;
    // The centre of the bounds at the body's current pose is not the centroid of an uneven shape:
    // a triangle with corners (0, 0), (4, 0) and (0, 4) gives (2, 2), not about (1.33, 1.33).
    fixture.GetShape()->ComputeBounds(&bounds, body.m_Pose, child, true);
    const solver2d::b2Vec2 center = bounds.Center();
    return Vector2f(center.x, center.y);
}
} // namespace

PointEffector2D::PointEffector2D(MemLabelIdentifier label, ObjectCreationMode mode) : Effector2D(label, mode) {}

PointEffector2D::~PointEffector2D() = default;

void PointEffector2D::Reset()
{
    Super::Reset();
    m_ForceMagnitude = kPointDefaultMagnitude;
    m_ForceVariation = 0.0f;
    m_DistanceScale = 1.0f;
    m_ForceSource = 0;
    m_ForceTarget = 0;
    m_ForceMode = kForceModeConstant;
    m_Drag = 0.0f;
    m_AngularDrag = 0.0f;
}

void PointEffector2D::CheckConsistency()
{
    Super::CheckConsistency();
    // A magnitude that is not finite falls back to the default pull of 10, not to no force.
    m_ForceMagnitude = JointValueInRange(m_ForceMagnitude, -kMaxMagnitude, kMaxMagnitude, kPointDefaultMagnitude);
    m_ForceVariation = JointValueInRange(m_ForceVariation, -kMaxMagnitude, kMaxMagnitude, 0.0f);
    // The scale stays above zero. At its minimum of 0.0001 the scaled distance does not exceed 1
    // until 10000 units away, so up to there both falloff modes act like the constant one.
    m_DistanceScale = JointValueInRange(m_DistanceScale, kMinDistanceScale, kMaxMagnitude, 1.0f);
    if (m_ForceSource > 1)
        m_ForceSource = 0;
    if (m_ForceTarget > 1)
        m_ForceTarget = 0;
    if (m_ForceMode > kForceModeInverseSquared)
        m_ForceMode = kForceModeInverseSquared;
    m_Drag = JointValueInRange(m_Drag, 0.0f, kMaxMagnitude, 0.0f);
    m_AngularDrag = JointValueInRange(m_AngularDrag, 0.0f, kMaxMagnitude, 0.0f);
}

template<class TransferFunction>
void PointEffector2D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // These are plain numbers without object references, so a remap skips them.
    if constexpr (TransferFunction::kKind != TransferKind::ReferenceRemap)
    {
        transfer.Transfer(m_ForceMagnitude, "m_ForceMagnitude");
        transfer.Transfer(m_ForceVariation, "m_ForceVariation");
        transfer.Transfer(m_DistanceScale, "m_DistanceScale");
        transfer.Transfer(m_ForceSource, "m_ForceSource");
        transfer.Transfer(m_ForceTarget, "m_ForceTarget");
        transfer.Transfer(m_ForceMode, "m_ForceMode");
        transfer.Transfer(m_Drag, "m_Drag");
        transfer.Transfer(m_AngularDrag, "m_AngularDrag");
    }
}

QUELT_IMPLEMENT_OBJECT_TRANSFERS(PointEffector2D)

void PointEffector2D::SetForceMagnitude(float magnitude)
{
    m_ForceMagnitude = JointValueInRange(magnitude, -kMaxMagnitude, kMaxMagnitude, m_ForceMagnitude);
}

void PointEffector2D::SetForceVariation(float variation)
{
    m_ForceVariation = JointValueInRange(variation, -kMaxMagnitude, kMaxMagnitude, m_ForceVariation);
}

void PointEffector2D::SetDistanceScale(float scale)
{
    m_DistanceScale = JointValueInRange(scale, kMinDistanceScale, kMaxMagnitude, m_DistanceScale);
}

void PointEffector2D::SetDrag(float drag)
{
    m_Drag = JointValueInRange(drag, 0.0f, kMaxMagnitude, m_Drag);
}

void PointEffector2D::SetAngularDrag(float drag)
{
    m_AngularDrag = JointValueInRange(drag, 0.0f, kMaxMagnitude, m_AngularDrag);
}

void PointEffector2D::ApplyEffector(float step)
{
    // The draw comes before the empty check, so the generator advances once per step even when
    // nothing touches; moving it would change the later sequence. With magnitude -10, variation 4
    // and a draw of 0.5 the step uses -8.
    const float magnitude = m_ForceMagnitude + m_ForceVariation * m_Random.NextUnit();
    SortContactsByOtherBody();
    const dynamic_array<EffectorContact>& records = GetContacts();
    if (records.empty())
        return;

    Vector2f source(0.0f, 0.0f);
    // With source 0 the first record after sorting fixes one source for all bodies. With any other
    // value the source is found per record in the loop below.
    if (m_ForceSource == 0)
    {
        // The body's origin, not its centre of mass; a collider without a rigid body sits on the
        // ground body, so its Transform stands in.
        const EffectorContact& first = records[0];
        if (first.effectorBody != nullptr && first.effectorBody->m_Owner != nullptr)
            source = Vector2f(first.effectorBody->m_Pose.position.x, first.effectorBody->m_Pose.position.y);
        else if (const GameObject* gameObject =
                     first.effectorCollider != nullptr ? first.effectorCollider->GetGameObjectPtr() : nullptr)
        {
            const Vector3f position = gameObject->GetTransform()->GetPosition();
            source = Vector2f(position.x, position.y);
        }
    }

    // Each pass handles one run of equal other bodies: records for bodies P, P, Q give the ranges
    // 0 to 2 and 2 to 3. This relies on the sort above; unsorted, a body could form several runs
    // and be pushed several times.
    for (size_t first = 0; first < records.size();)
    {
        solver2d::b2Body* body = records[first].otherBody;
        size_t end = first + 1;
        while (end < records.size() && records[end].otherBody == body)
            ++end;
        // Static and kinematic bodies get neither force nor drag, but their run is still stepped
        // over.
        if (body != nullptr && body->m_Type == solver2d::kDynamicBody)
        {
            Vector2f forceSum(0.0f, 0.0f);
            Vector2f targetSum(0.0f, 0.0f);
            for (size_t i = first; i < end; ++i)
            {
                const EffectorContact& record = records[i];
                if (m_ForceSource != 0 && record.effectorBody != nullptr)
                    source = PointBoundsCenter(*record.effectorFixture, *record.effectorBody, record.effectorChild);
                const Vector2f target = m_ForceTarget == 0
                                            ? Vector2f(body->GetWorldCenter().x, body->GetWorldCenter().y)
                                            : PointBoundsCenter(*record.otherFixture, *body, record.otherChild);
                Vector2f direction(target.x - source.x, target.y - source.y);
                float length = std::sqrt(direction.x * direction.x + direction.y * direction.y);
                // Source and target coincide, so there is no direction to normalise. Skipping the
                // division avoids dividing by zero, and the tiny vector left in direction yields
                // almost no force.
                if (length < 1.1920929e-7f)
                    length = 0.0f;
                else
                    direction = Vector2f(direction.x / length, direction.y / length);
                float scaled = length * m_DistanceScale;
                // The floor of 1 keeps the falloff modes from exceeding the full magnitude near
                // the source. With magnitude -10 and scale 0.5, a distance of 4 scales to 2 and
                // pulls with 5 (linear) or 2.5 (squared); a distance of 1 scales to 0.5, is raised
                // to 1 and pulls with 10.
                if (scaled < 1.0f)
                    scaled = 1.0f;
                Vector2f force;
                switch (m_ForceMode)
                {
                case kForceModeConstant: force = Vector2f(direction.x * magnitude, direction.y * magnitude); break;
                case kForceModeInverseLinear:
                    force = Vector2f(direction.x * magnitude / scaled, direction.y * magnitude / scaled);
                    break;
                case kForceModeInverseSquared:
                    force = Vector2f(direction.x * magnitude / (scaled * scaled),
                        direction.y * magnitude / (scaled * scaled));
                    break;
                // The mode setter does not check its value, so an unknown mode can arrive here: it
                // gives a push of length 1 that ignores the magnitude.
                default: force = direction; break;
                }
                forceSum = Vector2f(forceSum.x + force.x, forceSum.y + force.y);
                targetSum = Vector2f(targetSum.x + target.x, targetSum.y + target.y);
            }
            // Averaging keeps a body with many touching shapes from being pushed harder than one
            // with a single shape. Forces (-10, 0) and (-6, 0) at targets (2, 0) and (2, 2) become
            // (-8, 0) at (2, 1). Averaged shape centres can lie off the centre of mass and so also
            // turn the body; with target 0 the point is the centre of mass itself.
            const float count = float(end - first);
            ApplyForceAtPoint(*body, Vector2f(forceSum.x / count, forceSum.y / count),
                Vector2f(targetSum.x / count, targetSum.y / count));
            // Drag runs once per body, not per record, so more contacts do not slow it more. With
            // drag 5 and a step of 0.02 a speed of 10 becomes 10 / 1.1, about 9.09.
            ApplyLinearDrag(*body, m_Drag, step);
            ApplyAngularDrag(*body, m_AngularDrag, step);
        }
        first = end;
    }
}
