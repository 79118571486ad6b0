#pragma once
// A set of bodies, contacts and joints solved together: velocities integrated, the contact and
// joint solvers run, positions integrated with per-step clamps and corrected, the state written
// back, impulses reported and the island put to sleep once everything rested. Its arrays come from
// the world's scratch stack and go back in reverse order. Main thread, inside a step.
#include <cstdint>

#include "Runtime/2D/Solver/Dynamics/StepParams.h"

namespace solver2d
{
class b2Body;
class b2ContactEvents;
class b2Joint;
class b2PairContact;
class b2ScratchStack;

class b2SolverIsland
{
public:
    b2SolverIsland(int32_t bodyCapacity, int32_t contactCapacity, int32_t jointCapacity, b2ScratchStack* stack,
        b2ContactEvents* events);
    ~b2SolverIsland();
    b2SolverIsland(const b2SolverIsland&) = delete;
    b2SolverIsland& operator=(const b2SolverIsland&) = delete;

    void Clear()
    {
        m_BodyCount = 0;
        m_ContactCount = 0;
        m_JointCount = 0;
    }
    /// Appends (the world never passes the capacities it gave); sets the body's island index.
    void AddBody(b2Body* body);
    void AddContact(b2PairContact* contact) { m_Contacts[m_ContactCount++] = contact; }
    void AddJoint(b2Joint* joint) { m_Joints[m_JointCount++] = joint; }

    void SolveStep(const b2StepParams& step, const b2Vec2& gravity, bool allowSleep);
    /// The small island of one time-of-impact event; only the two impact bodies are corrected.
    void SolveImpactStep(const b2StepParams& subStep, int32_t indexA, int32_t indexB);

    b2ScratchStack* m_Stack;
    b2ContactEvents* m_Events;
    b2Body** m_Bodies;
    b2PairContact** m_Contacts;
    b2Joint** m_Joints;
    b2SolverPosition* m_Positions;
    b2SolverVelocity* m_Velocities;
    int32_t m_BodyCount = 0;
    int32_t m_JointCount = 0;
    int32_t m_ContactCount = 0;
    int32_t m_BodyCapacity;
    int32_t m_ContactCapacity;
    int32_t m_JointCapacity;

private:
    void IntegratePositions(float h);
    void ReportImpulses(const struct b2ContactVelocityRow* rows);
};
} // namespace solver2d
