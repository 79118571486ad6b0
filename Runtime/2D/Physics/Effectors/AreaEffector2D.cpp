/*
 * Pushes the dynamic bodies recorded by the Effector2D base with one shared force, then damps
 * their motion. Transfer writes the fields directly and CheckConsistency brings them into range;
 * the float setters use the same limits but fall back to the current value. ApplyEffector settles
 * the force for the whole step first, then sorts the inherited contact records and handles each
 * run of records with the same body once. The sort has to come before that loop, or a body
 * touching with several shapes could be pushed several times in one step.
 */
#include "Runtime/2D/Physics/Effectors/AreaEffector2D.h"

#include <cmath>
#include <type_traits>

#include "Runtime/2D/Physics/Joints/JointValueRange2D.h"
#include "Runtime/2D/Solver/Dynamics/Body.h"
#include "Runtime/2D/Solver/Dynamics/Fixture.h"
#include "Runtime/2D/Solver/Shapes/Shape.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Objects/BaseLevels/ObjectTransferInstantiation.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Serialization/TypeChecked/FieldRenameRegistry.h"

QUELT_IMPLEMENT_MODULE_CATALOGUE_CLASS(AreaEffector2D, 249)

namespace
{
constexpr int16_t kAreaEffectorVersion = 2;
constexpr float kAreaDefaultMagnitude = 10.0f;
} // namespace

AreaEffector2D::AreaEffector2D(MemLabelIdentifier label, ObjectCreationMode mode) : Effector2D(label, mode) {}

AreaEffector2D::~AreaEffector2D() = default;

void AreaEffector2D::InitializeClass()
{
    // Lets data stored under the old field name reach m_ForceAngle; without the entry that angle
    // would not be picked up.
    RegisterFieldRename("AreaEffector2D", "m_ForceDirection", "m_ForceAngle");
}

void AreaEffector2D::CleanupClass() {}

void AreaEffector2D::Reset()
{
    Super::Reset();
    m_UseGlobalAngle = false;
    m_ForceAngle = 0.0f;
    m_ForceMagnitude = kAreaDefaultMagnitude;
    m_ForceVariation = 0.0f;
    m_ForceTarget = 0;
    m_Drag = 0.0f;
    m_AngularDrag = 0.0f;
}

void AreaEffector2D::CheckConsistency()
{
    Super::CheckConsistency();
    // Angles are clamped, not wrapped: 400 becomes 359.9999 rather than 40.
    m_ForceAngle = JointValueInRange(m_ForceAngle, -kMaxAngle, kMaxAngle, 0.0f);
    m_ForceMagnitude = JointValueInRange(m_ForceMagnitude, -kMaxMagnitude, kMaxMagnitude, kAreaDefaultMagnitude);
    m_ForceVariation = JointValueInRange(m_ForceVariation, -kMaxMagnitude, kMaxMagnitude, 0.0f);
    if (m_ForceTarget > 1)
        m_ForceTarget = 0;
    m_Drag = JointValueInRange(m_Drag, 0.0f, kMaxMagnitude, 0.0f);
    m_AngularDrag = JointValueInRange(m_AngularDrag, 0.0f, kMaxMagnitude, 0.0f);
}

template<class TransferFunction>
void AreaEffector2D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // The fields below hold no object references, so a remap pass needs nothing beyond the base
    // call.
    if constexpr (TransferFunction::kKind != TransferKind::ReferenceRemap)
    {
        transfer.SetVersion(kAreaEffectorVersion);
        transfer.Transfer(m_UseGlobalAngle, "m_UseGlobalAngle");
        // The bool is followed by four-byte values, so the stream is padded here; dropping the
        // call would shift every later field in stored data.
        transfer.Align();
        transfer.Transfer(m_ForceAngle, "m_ForceAngle");
        transfer.Transfer(m_ForceMagnitude, "m_ForceMagnitude");
        transfer.Transfer(m_ForceVariation, "m_ForceVariation");
        transfer.Transfer(m_ForceTarget, "m_ForceTarget");
        transfer.Transfer(m_Drag, "m_Drag");
        transfer.Transfer(m_AngularDrag, "m_AngularDrag");
    }
}

QUELT_IMPLEMENT_OBJECT_TRANSFERS(AreaEffector2D)

void AreaEffector2D::SetForceAngle(float degrees)
{
    m_ForceAngle = JointValueInRange(degrees, -kMaxAngle, kMaxAngle, m_ForceAngle);
}

void AreaEffector2D::SetForceMagnitude(float magnitude)
{
    m_ForceMagnitude = JointValueInRange(magnitude, -kMaxMagnitude, kMaxMagnitude, m_ForceMagnitude);
}

void AreaEffector2D::SetForceVariation(float variation)
{
    m_ForceVariation = JointValueInRange(variation, -kMaxMagnitude, kMaxMagnitude, m_ForceVariation);
}

void AreaEffector2D::SetDrag(float drag)
{
    m_Drag = JointValueInRange(drag, 0.0f, kMaxMagnitude, m_Drag);
}

void AreaEffector2D::SetAngularDrag(float drag)
{
    m_AngularDrag = JointValueInRange(drag, 0.0f, kMaxMagnitude, m_AngularDrag);
}

void AreaEffector2D::ApplyEffector(float step)
{
    // The variation scales the draw and is added to the set magnitude, without a second clamp.
    // With magnitude 10, variation 4 and a draw of 0.5 the force is 12.
    const float magnitude = m_ForceMagnitude + m_ForceVariation * m_Random.NextUnit();
    float angle = m_ForceAngle * kJointDegreesToRadians;
    if (!m_UseGlobalAngle)
        if (const Transform* transform = GetGameObjectPtr() != nullptr ? GetGameObjectPtr()->GetTransform() : nullptr)
        {
            Quaternionf rotation = transform->GetRotation();
            // A quaternion and its negation are the same rotation. Making w non-negative keeps the
            // angle below within half a turn either way: z = w = -0.7071 becomes z = w = 0.7071,
            // and 2 * atan2 gives a quarter turn instead of minus three quarters.
            if (rotation.w < 0.0f)
            {
                rotation.z = -rotation.z;
                rotation.w = -rotation.w;
            }
            angle += 2.0f * std::atan2(rotation.z, rotation.w);
        }
    const Vector2f force(magnitude * std::cos(angle), magnitude * std::sin(angle));

    SortContactsByOtherBody();
    const dynamic_array<EffectorContact>& records = GetContacts();
    for (size_t first = 0; first < records.size();)
    {
        solver2d::b2Body* body = records[first].otherBody;
        // Finds the end of the run of records that share this body; the range from first up to,
        // but not including, end is one body's touching shapes.
        size_t end = first + 1;
        while (end < records.size() && records[end].otherBody == body)
            ++end;
        if (body != nullptr && body->m_Type == solver2d::kDynamicBody)
        {
            Vector2f point;
            if (m_ForceTarget == 0)
                point = Vector2f(body->GetWorldCenter().x, body->GetWorldCenter().y);
            else
            {
                // The box starts from the first shape's bounds, because a zero box would pull the
                // world origin into the union. Bounds (0,0)-(2,1) and (3,0)-(4,3) unite to
                // (0,0)-(4,3), so the force acts at (2,1.5), which can lie outside every shape.
                solver2d::b2Bounds united = {};
                records[first].otherFixture->GetShape()->ComputeBounds(
                    &united, body->m_Pose, records[first].otherChild, true);
                for (size_t i = first + 1; i < end; ++i)
                {
                    solver2d::b2Bounds bounds = {};
                    records[i].otherFixture->GetShape()->ComputeBounds(&bounds, body->m_Pose, records[i].otherChild, true);
                    united.lowerBound = solver2d::Min(united.lowerBound, bounds.lowerBound);
                    united.upperBound = solver2d::Max(united.upperBound, bounds.upperBound);
                }
                const solver2d::b2Vec2 center = united.Center();
                point = Vector2f(center.x, center.y);
            }
            // The force goes into the body's accumulators and so takes no step, while the two
            // drags change the velocities at once and need it.
            ApplyForceAtPoint(*body, force, point);
            ApplyLinearDrag(*body, m_Drag, step);
            ApplyAngularDrag(*body, m_AngularDrag, step);
        }
        // Runs for skipped groups too, so a null or non-dynamic body cannot stall the loop.
        first = end;
    }
}
