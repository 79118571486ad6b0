#pragma once
// The sequential-impulse contact solver of one island: velocity rows with friction and a 2-point
// block solver, warm starting from the manifolds' impulses, and position rows that push
// overlapping bodies apart. Rows come from the scratch stack. Main thread, inside a step.
#include <cstdint>

#include "Runtime/2D/Solver/Collision/Manifold.h"
#include "Runtime/2D/Solver/Dynamics/StepParams.h"

namespace solver2d
{
class b2PairContact;
class b2ScratchStack;

struct b2ConstraintSolverSetup
{
    b2StepParams step;
    b2PairContact** contacts;
    int32_t count;
    b2SolverPosition* positions;
    b2SolverVelocity* velocities;
    b2ScratchStack* stack;
};

struct b2ContactVelocityPoint
{
    b2Vec2 rA;
    b2Vec2 rB;
    float normalImpulse;
    float tangentImpulse;
    float normalMass;
    float tangentMass;
    float velocityBias;
};

struct b2ContactVelocityRow
{
    b2ContactVelocityPoint points[2];
    b2Vec2 normal;
    b2Matrix22 normalMass;
    b2Matrix22 K;
    int32_t indexA;
    int32_t indexB;
    float invMassA, invMassB;
    float invIA, invIB;
    float friction;
    float restitution;
    float surfaceSpeed;
    int32_t pointCount;
    int32_t contactIndex;
};

struct b2ContactPositionRow
{
    b2Vec2 localPoints[2];
    b2Vec2 localNormal;
    b2Vec2 localPoint;
    int32_t indexA;
    int32_t indexB;
    float invMassA, invMassB;
    b2Vec2 localCenterA, localCenterB;
    float invIA, invIB;
    b2ManifoldType type;
    float radiusA, radiusB;
    int32_t pointCount;
};

class b2ContactConstraintSolver
{
public:
    explicit b2ContactConstraintSolver(const b2ConstraintSolverSetup& setup);
    ~b2ContactConstraintSolver();
    b2ContactConstraintSolver(const b2ContactConstraintSolver&) = delete;
    b2ContactConstraintSolver& operator=(const b2ContactConstraintSolver&) = delete;

    void PrepareVelocityRows();
    void ApplyWarmStart();
    void SolveVelocityRows();
    void SaveImpulses();
    /// One pass; true once the deepest overlap is within three slops.
    bool SolvePositionRows();
    /// One pass moving only the two impact bodies; true within one and a half slops.
    bool SolveImpactPositionRows(int32_t indexA, int32_t indexB);

    const b2ContactVelocityRow* GetVelocityRows() const { return m_VelocityRows; }

    b2StepParams m_Step;
    b2SolverPosition* m_Positions;
    b2SolverVelocity* m_Velocities;
    b2ScratchStack* m_Stack;
    b2ContactPositionRow* m_PositionRows;
    b2ContactVelocityRow* m_VelocityRows;
    b2PairContact** m_Contacts;
    int32_t m_Count;
};

/// The penetration the position solver leaves alone.
constexpr float kLinearSlop = 0.005f;
} // namespace solver2d
