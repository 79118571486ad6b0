/*
 * Turns the part of each touching shape below a horizontal surface line into forces on its body.
 * ApplyEffector works out gravity, flow and surface height once, then goes through the contact
 * records the Effector2D base keeps and asks ComputeSubmergedPart2D for the wet area and its
 * centroid. Buoyancy, flow and linear drag are summed into one force at that centroid, and angular
 * drag is added as a torque. Work is done per fixture, not per body, so a body with several shapes
 * in the fluid collects a share from each. The setters and CheckConsistency keep the inputs finite
 * and in range, which this arithmetic relies on.
 */
#include "Runtime/2D/Physics/Effectors/BuoyancyEffector2D.h"

#include <algorithm>
#include <cmath>

#include "Runtime/2D/Physics/Bodies/Rigidbody2D.h"
#include "Runtime/2D/Physics/Effectors/SubmergedShapePart2D.h"
#include "Runtime/2D/Physics/Joints/JointValueRange2D.h"
#include "Runtime/2D/Physics/Physics2DSettings.h"
#include "Runtime/2D/Solver/Common/SolverSettings.h"
#include "Runtime/2D/Solver/Dynamics/Body.h"
#include "Runtime/2D/Solver/Dynamics/Fixture.h"
#include "Runtime/Objects/BaseLevels/ObjectTransferInstantiation.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Objects/Types/ClassRegistration.h"

QUELT_IMPLEMENT_MODULE_CATALOGUE_CLASS(BuoyancyEffector2D, 253)

using solver2d::b2Vec2;

namespace
{
constexpr float kBuoyancyLargest = 1000000.0f;
constexpr float kBuoyancyAngleLimit = 359.9999f;

// Velocity of the material point of the body at a world position: the linear velocity plus the
// spin about the centre of mass. A body moving at (1,0) and turning at 2 radians per second has
// velocity (1,2) at a point one unit to the right of its centre.
b2Vec2 BuoyancyVelocityAt(const solver2d::b2Body& body, const b2Vec2& point)
{
    return body.m_LinearVelocity + solver2d::Cross(body.m_AngularVelocity, point - body.GetWorldCenter());
}
} // namespace

BuoyancyEffector2D::BuoyancyEffector2D(MemLabelIdentifier label, ObjectCreationMode mode) : Effector2D(label, mode) {}

BuoyancyEffector2D::~BuoyancyEffector2D() = default;

void BuoyancyEffector2D::Reset()
{
    Super::Reset();
    m_SurfaceLevel = 0.0f;
    m_Density = 2.0f;
    m_LinearDrag = 5.0f;
    m_AngularDrag = 5.0f;
    m_FlowAngle = 0.0f;
    m_FlowMagnitude = 0.0f;
    m_FlowVariation = 0.0f;
}

void BuoyancyEffector2D::CheckConsistency()
{
    Super::CheckConsistency();
    m_SurfaceLevel = JointValueInRange(m_SurfaceLevel, -kBuoyancyLargest, kBuoyancyLargest, 0.0f);
    // Density and both drags have a lower limit of 0, since a negative drag would speed bodies up.
    // The fallbacks repeat the values Reset assigns, so change both together.
    m_Density = JointValueInRange(m_Density, 0.0f, kBuoyancyLargest, 2.0f);
    m_LinearDrag = JointValueInRange(m_LinearDrag, 0.0f, kBuoyancyLargest, 5.0f);
    m_AngularDrag = JointValueInRange(m_AngularDrag, 0.0f, kBuoyancyLargest, 5.0f);
    m_FlowAngle = JointValueInRange(m_FlowAngle, -kBuoyancyAngleLimit, kBuoyancyAngleLimit, 0.0f);
    m_FlowMagnitude = JointValueInRange(m_FlowMagnitude, -kBuoyancyLargest, kBuoyancyLargest, 0.0f);
    m_FlowVariation = JointValueInRange(m_FlowVariation, -kBuoyancyLargest, kBuoyancyLargest, 0.0f);
}

template<class TransferFunction>
void BuoyancyEffector2D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // These fields are plain floats with no references to remap. Their order is the stored order,
    // so it must not be changed freely.
    if constexpr (TransferFunction::kKind != TransferKind::ReferenceRemap)
    {
        transfer.Transfer(m_SurfaceLevel, "m_SurfaceLevel");
        transfer.Transfer(m_Density, "m_Density");
        transfer.Transfer(m_LinearDrag, "m_LinearDrag");
        transfer.Transfer(m_AngularDrag, "m_AngularDrag");
        transfer.Transfer(m_FlowAngle, "m_FlowAngle");
        transfer.Transfer(m_FlowMagnitude, "m_FlowMagnitude");
        transfer.Transfer(m_FlowVariation, "m_FlowVariation");
    }
}

QUELT_IMPLEMENT_OBJECT_TRANSFERS(BuoyancyEffector2D)

void BuoyancyEffector2D::SetSurfaceLevel(float level)
{
    m_SurfaceLevel = JointValueInRange(level, -kBuoyancyLargest, kBuoyancyLargest, m_SurfaceLevel);
}

void BuoyancyEffector2D::SetDensity(float density)
{
    m_Density = JointValueInRange(density, 0.0f, kBuoyancyLargest, m_Density);
    WakeContactBodies();
}

void BuoyancyEffector2D::SetLinearDrag(float drag)
{
    m_LinearDrag = JointValueInRange(drag, 0.0f, kBuoyancyLargest, m_LinearDrag);
}

void BuoyancyEffector2D::SetAngularDrag(float drag)
{
    m_AngularDrag = JointValueInRange(drag, 0.0f, kBuoyancyLargest, m_AngularDrag);
}

void BuoyancyEffector2D::SetFlowAngle(float degrees)
{
    m_FlowAngle = JointValueInRange(degrees, -kBuoyancyAngleLimit, kBuoyancyAngleLimit, m_FlowAngle);
}

void BuoyancyEffector2D::SetFlowMagnitude(float magnitude)
{
    m_FlowMagnitude = JointValueInRange(magnitude, -kBuoyancyLargest, kBuoyancyLargest, m_FlowMagnitude);
}

void BuoyancyEffector2D::SetFlowVariation(float variation)
{
    m_FlowVariation = JointValueInRange(variation, -kBuoyancyLargest, kBuoyancyLargest, m_FlowVariation);
}

float BuoyancyEffector2D::GetSurfaceHeight() const
{
    const Transform* transform = GetTransformOfObject(this);
    // Without a Transform the surface lies at world height 0. Otherwise, a position y of 3, a y
    // scale of 2 and a level of 0.5 put it at 4.
    if (transform == nullptr)
        return 0.0f;
    return transform->GetPosition().y + transform->GetLossyScale().y * m_SurfaceLevel;
}

void BuoyancyEffector2D::ApplyEffector(float step)
{
    // With no settings object gravity is zero, which removes buoyancy but leaves flow and drag
    // working.
    const Physics2DSettings* settings = GetPhysics2DSettings();
    const Vector2f gravity = settings != nullptr ? settings->GetGravity() : Vector2f(0.0f, 0.0f);
    // One draw per step, whether or not any record is wet, keeps the sequence independent of
    // what happens to be in the fluid.
    const float flow = m_FlowMagnitude + m_FlowVariation * m_Random.NextUnit();
    // The flow angle is measured in world space; the effector's own rotation is not added. The
    // resulting vector is a force per unit of area, scaled by each fixture's wet area further
    // down.
    const float flowRadians = m_FlowAngle * 0.017453292f;
    const b2Vec2 flowPerArea = {flow * std::cos(flowRadians), flow * std::sin(flowRadians)};
    const float surface = GetSurfaceHeight();
    const float linearTolerance = solver2d::gSolverSettings.linearSleepTolerance;
    const float angularTolerance = solver2d::gSolverSettings.angularSleepTolerance;

    for (const EffectorContact& record : GetContactRecords())
    {
        solver2d::b2Body* body = record.otherBody;
        const solver2d::b2Fixture* fixture = record.otherFixture;
        // Sensors do not float, and a shape without area, such as an edge, displaces nothing.
        if (body == nullptr || fixture == nullptr || body->m_Type != solver2d::kDynamicBody || fixture->IsSensor()
            || fixture->m_MassCache.area == 0.0f)
            continue;
        // The owner pointer is untyped here, so the cast relies on solver bodies being owned by a
        // Rigidbody2D. A body without an owner is still handled, with a gravity scale of 1.
        const Rigidbody2D* rigidbody = body->m_Owner != nullptr ? static_cast<const Rigidbody2D*>(body->m_Owner) : nullptr;
        // On a dynamic body with automatic mass, a fixture of density 0 is left out of the fluid
        // forces altogether.
        if (rigidbody != nullptr && rigidbody->GetUseAutoMass() && rigidbody->GetBodyType() == Rigidbody2D::kDynamic
            && fixture->m_Density == 0.0f)
            continue;

        float area = 0.0f;
        b2Vec2 centroid = {0.0f, 0.0f};
        if (!ComputeSubmergedPart2D(*fixture->GetShape(), fixture->m_MassCache, body->m_Pose, surface, area, centroid))
            continue;
        // A sliver this thin would add next to nothing, so it is dropped before any force is
        // worked out.
        if (area < solver2d::kSolverEpsilon)
            continue;

        const float gravityScale = rigidbody != nullptr ? rigidbody->GetGravityScale() : 1.0f;
        // The minus sign turns the force against gravity. Density 2, area 0.5 and scale 1 give -1,
        // and gravity (0,-9.81) then yields an upward 9.81. Using the body's gravity scale keeps
        // buoyancy in proportion to its weight, so scale 0 means no buoyancy either.
        const float buoyancy = -m_Density * area * gravityScale;
        const b2Vec2 buoyancyForce = {buoyancy * gravity.x, buoyancy * gravity.y};
        const b2Vec2 flowForce = area * flowPerArea;
        // Drag acts on the motion relative to the fluid, so the velocity of a moving effector body
        // at the same point is taken off.
        b2Vec2 relative = BuoyancyVelocityAt(*body, centroid);
        if (record.effectorBody != nullptr)
            relative -= BuoyancyVelocityAt(*record.effectorBody, centroid);
        // Capped at the mass per step: a larger drag would reverse the motion in one step.
        const float linearDrag = std::min(body->m_Mass / step, m_LinearDrag * area);
        // With mass 2 and a step of 0.02 the drag cap is 100; drag 5 on area 0.5 gives 2.5 and
        // stays under it. At the cap, the drag force over one step equals the body's mass times
        // its relative velocity.
        const b2Vec2 force = buoyancyForce + flowForce + (-linearDrag) * relative;
        // ApplyForceAtPoint wakes the body, so a total no larger than the tolerance is dropped
        // instead. Squared lengths are compared to avoid a root.
        if (force.LengthSquared() > linearTolerance * linearTolerance)
            ApplyForceAtPoint(*body, Vector2f(force.x, force.y), Vector2f(centroid.x, centroid.y));

        // The same cap with inertia in place of mass; a body with zero inertia therefore gets no
        // torque. Unlike linear drag, this uses the body's own spin, not its spin relative to the
        // effector.
        const float angularDrag = std::min(body->m_Inertia / step, m_AngularDrag * area);
        const float torque = -body->m_AngularVelocity * angularDrag;
        if (torque * torque > angularTolerance * angularTolerance)
        {
            // The torque is written straight into the accumulator, so the wake that
            // ApplyForceAtPoint would do has to be done here.
            body->Wake();
            body->m_Torque += torque;
        }
    }
}
