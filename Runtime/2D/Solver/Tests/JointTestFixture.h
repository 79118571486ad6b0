#pragma once
// The joint tests' world: two-body scenes in a line, and a solver context over two bodies so a test
// can drive one joint's solver operations directly and watch each iteration.
#include "Runtime/2D/Solver/Joints/Joint.h"
#include "Runtime/2D/Solver/Tests/SolverWorldFixture.h"

namespace solver2d
{
/// Bodies a and b as island bodies 0 and 1 with their current state.
struct TwoBodyContext
{
    TwoBodyContext(b2Body* a, b2Body* b, float stepTime, bool warmStart = true)
    {
        b2Body* bodies[2] = {a, b};
        for (int32_t i = 0; i < 2; ++i)
        {
            bodies[i]->m_IslandIndex = i;
            positions[i] = {bodies[i]->m_Sweep.endCenter, bodies[i]->m_Sweep.endAngle};
            velocities[i] = {bodies[i]->m_LinearVelocity, bodies[i]->m_AngularVelocity};
        }
        context.step = {stepTime, 1.0f / stepTime, 1.0f, 8, 3, warmStart};
        context.positions = positions;
        context.velocities = velocities;
    }

    b2SolverPosition positions[2];
    b2SolverVelocity velocities[2];
    b2SolverContext context;
};

class JointTest : public SolverWorldTest
{
protected:
    static constexpr float kDt = 0.02f;

    b2Body* Ground() { return AddBody(kStaticBody, {0, 0}); }
    b2Body* Box(b2Vec2 position, float half = 0.5f, float angle = 0.0f)
    {
        b2Body* body = AddBody(kDynamicBody, position, angle);
        AddBox(body, half, half);
        return body;
    }
    template <typename JointClass, typename DefClass>
    JointClass* Create(const DefClass& def)
    {
        return static_cast<JointClass*>(world->CreateJoint(&def));
    }
    /// The angle of b relative to a.
    static float RelativeAngle(const b2Body* a, const b2Body* b) { return b->GetAngle() - a->GetAngle(); }
};

constexpr float kDegree = 0.017453292f;
} // namespace solver2d
