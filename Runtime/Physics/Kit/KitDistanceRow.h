#pragma once
// Private to the kit layer's sources (and tests that drive Bullet directly): the distance joint's
// Bullet constraint.
#include <cmath>
#include <limits>

#include <btBulletDynamicsCommon.h>

#include "Runtime/Physics/Kit/KitDistanceJoint.h"

// One row along the anchor line. Hard ends are limits the solver keeps; a spring end is an
// impulse computed here, implicit in position and velocity with the step's outside forces
// counted, so that a body hanging at rest stretches the spring by exactly its weight over the
// stiffness.
ATTRIBUTE_ALIGNED16(class)
KitDistanceRow final : public btTypedConstraint
{
public:
    BT_DECLARE_ALIGNED_ALLOCATOR();

    KitDistanceRow(btRigidBody& bodyA, btRigidBody& bodyB, const btVector3& pivotA, const btVector3& pivotB)
        : btTypedConstraint(POINT2POINT_CONSTRAINT_TYPE, bodyA, bodyB), m_PivotA(pivotA), m_PivotB(pivotB)
    {
    }

    KitDistanceJoint::Settings settings;
    btVector3 m_PivotA;
    btVector3 m_PivotB;

    void getInfo1(btConstraintInfo1* info) override
    {
        Measure();
        info->m_numConstraintRows = m_Side != 0 ? 1 : 0;
        info->nub = m_Side != 0 ? 5 : 6;
    }

    void getInfo2(btConstraintInfo2* info) override
    {
        if (m_Side == 0)
            return;
        const btVector3& n = m_Normal;
        const btVector3 armA = m_WorldA - m_rbA.getCenterOfMassPosition();
        const btVector3 armB = m_WorldB - m_rbB.getCenterOfMassPosition();
        const btVector3 angularA = armA.cross(n);
        const btVector3 angularB = armB.cross(n);
        for (int i = 0; i < 3; ++i)
        {
            info->m_J1linearAxis[i] = n[i];
            info->m_J1angularAxis[i] = angularA[i];
            info->m_J2linearAxis[i] = -n[i];
            info->m_J2angularAxis[i] = -angularB[i];
        }
        const btScalar infinity = std::numeric_limits<btScalar>::infinity();
        if ((settings.flags & kKitDistanceSpringEnabled) == 0)
        {
            info->m_constraintError[0] = info->fps * info->erp * m_Error;
            info->m_lowerLimit[0] = m_Side > 0 ? 0.0f : -infinity;
            info->m_upperLimit[0] = m_Side > 0 ? infinity : 0.0f;
            if (m_Side == 2)
            {
                info->m_lowerLimit[0] = -infinity;
                info->m_upperLimit[0] = infinity;
            }
            return;
        }
        // How fast A closes on B along the line, with this step's outside forces.
        const btScalar h = info->fps > 0.0f ? 1.0f / info->fps : 0.0f;
        const btVector3 velocityA = m_rbA.getLinearVelocity() + m_rbA.getTotalForce() * m_rbA.getInvMass() * h;
        const btVector3 velocityB = m_rbB.getLinearVelocity() + m_rbB.getTotalForce() * m_rbB.getInvMass() * h;
        const btVector3 spinA = m_rbA.getAngularVelocity() + m_rbA.getInvInertiaTensorWorld() * m_rbA.getTotalTorque() * h;
        const btVector3 spinB = m_rbB.getAngularVelocity() + m_rbB.getInvInertiaTensorWorld() * m_rbB.getTotalTorque() * h;
        const btScalar closing = n.dot(velocityA) + angularA.dot(spinA) - n.dot(velocityB) - angularB.dot(spinB);
        const btScalar inverseMass = m_rbA.getInvMass() + m_rbB.getInvMass() +
                                     angularA.dot(m_rbA.getInvInertiaTensorWorld() * angularA) +
                                     angularB.dot(m_rbB.getInvInertiaTensorWorld() * angularB);
        // In double precision: the stiffness and damping may be near the largest float, whose
        // products overflow a float and would leave no impulse at all.
        const double k = settings.stiffness;
        const double c = settings.damping + h * k;
        const double wanted = h * (k * m_Error - c * closing) / (1.0 + h * c * inverseMass);
        btScalar impulse = std::fabs(wanted) <= std::numeric_limits<btScalar>::max() ? static_cast<btScalar>(wanted) : 0.0f;
        // A spring end pulls back into the range, never out of it.
        if ((m_Side > 0 && impulse < 0.0f) || (m_Side < 0 && impulse > 0.0f) || !std::isfinite(impulse))
            impulse = 0.0f;
        info->m_constraintError[0] = 0.0f;
        info->m_lowerLimit[0] = impulse;
        info->m_upperLimit[0] = impulse;
    }

    void setParam(int, btScalar, int) override {}
    btScalar getParam(int, int) const override { return 0.0f; }

    btScalar Distance() const
    {
        return (m_rbB.getCenterOfMassTransform() * m_PivotB - m_rbA.getCenterOfMassTransform() * m_PivotA).length();
    }

private:
    // Which end is passed: +1 beyond the maximum, -1 within the minimum, 2 both ends equal (held
    // at that distance), 0 inside the range.
    void Measure()
    {
        m_WorldA = m_rbA.getCenterOfMassTransform() * m_PivotA;
        m_WorldB = m_rbB.getCenterOfMassTransform() * m_PivotB;
        const btVector3 line = m_WorldB - m_WorldA;
        const btScalar distance = line.length();
        m_Normal = distance > 1e-6f ? line / distance : btVector3(0.0f, 1.0f, 0.0f);
        m_Side = 0;
        const bool maxOn = (settings.flags & kKitDistanceMaxEnabled) != 0;
        const bool minOn = (settings.flags & kKitDistanceMinEnabled) != 0;
        const bool spring = (settings.flags & kKitDistanceSpringEnabled) != 0;
        if (maxOn && minOn && !spring && settings.minDistance >= settings.maxDistance)
        {
            m_Side = 2;
            m_Error = distance - settings.maxDistance;
        }
        else if (maxOn && distance > settings.maxDistance)
        {
            m_Side = 1;
            m_Error = distance - settings.maxDistance;
        }
        else if (minOn && distance < settings.minDistance)
        {
            m_Side = -1;
            m_Error = distance - settings.minDistance;
        }
    }

    btVector3 m_WorldA;
    btVector3 m_WorldB;
    btVector3 m_Normal;
    btScalar m_Error = 0.0f;
    int m_Side = 0;
};
