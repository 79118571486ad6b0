/*
 * Loads the added bodies' state into the parallel arrays m_Positions and m_Velocities, lets the
 * solvers work on those arrays alone, and writes the result back to the bodies. A body's island
 * index is its slot in both arrays, so joints and contacts that touch the same body see each
 * other's changes at once. The owner adds bodies, contacts and joints first, then runs either
 * SolveStep for a full step or SolveImpactStep for a time-of-impact sub-step. Both finish with the
 * same clamped integration, write-back and impulse report, but only SolveStep applies forces, runs
 * joints and considers sleep.
 */
#include "Runtime/2D/Solver/Dynamics/SolverIsland.h"

#include <cmath>

#include "Runtime/2D/Solver/Common/ScratchStack.h"
#include "Runtime/2D/Solver/Common/SolverSettings.h"
#include "Runtime/2D/Solver/Dynamics/Body.h"
#include "Runtime/2D/Solver/Dynamics/ContactConstraintSolver.h"
#include "Runtime/2D/Solver/Dynamics/ContactEvents.h"
#include "Runtime/2D/Solver/Joints/Joint.h"
#include "Runtime/2D/Solver/Dynamics/PairContact.h"

namespace solver2d
{
// The capacities fix the array sizes for the island's lifetime. The arrays start unfilled and the
// counts at 0, so Clear can empty the island for the next group without new allocations.
b2SolverIsland::b2SolverIsland(int32_t bodyCapacity, int32_t contactCapacity, int32_t jointCapacity,
    b2ScratchStack* stack, b2ContactEvents* events)
    : m_Stack(stack), m_Events(events), m_BodyCapacity(bodyCapacity), m_ContactCapacity(contactCapacity),
      m_JointCapacity(jointCapacity)
{
    m_Bodies = static_cast<b2Body**>(stack->Allocate(bodyCapacity * static_cast<int32_t>(sizeof(b2Body*))));
    m_Contacts = static_cast<b2PairContact**>(
        stack->Allocate(contactCapacity * static_cast<int32_t>(sizeof(b2PairContact*))));
    m_Joints = static_cast<b2Joint**>(stack->Allocate(jointCapacity * static_cast<int32_t>(sizeof(b2Joint*))));
    m_Velocities = static_cast<b2SolverVelocity*>(
        stack->Allocate(bodyCapacity * static_cast<int32_t>(sizeof(b2SolverVelocity))));
    m_Positions = static_cast<b2SolverPosition*>(
        stack->Allocate(bodyCapacity * static_cast<int32_t>(sizeof(b2SolverPosition))));
}

b2SolverIsland::~b2SolverIsland()
{
    m_Stack->Free(m_Positions);
    m_Stack->Free(m_Velocities);
    m_Stack->Free(m_Joints);
    m_Stack->Free(m_Contacts);
    m_Stack->Free(m_Bodies);
}

// Joints copy this index in PrepareVelocitySolve and use it for both state arrays. Adding the body
// to another island overwrites it, so a copy is good only for the island being solved.
void b2SolverIsland::AddBody(b2Body* body)
{
    body->m_IslandIndex = m_BodyCount;
    m_Bodies[m_BodyCount++] = body;
}

// Moves by the velocities as they stand after the velocity solve, first cutting those that would
// carry a body too far in one step.
void b2SolverIsland::IntegratePositions(float h)
{
    const b2SolverSettings& settings = gSolverSettings;
    for (int32_t i = 0; i < m_BodyCount; ++i)
    {
        b2Vec2 c = m_Positions[i].c;
        float a = m_Positions[i].a;
        b2Vec2 v = m_Velocities[i].v;
        float w = m_Velocities[i].w;

        b2Vec2 translation = h * v;
        if (Dot(translation, translation) > settings.maxTranslationSquared)
        {
            // Translation is linear in v, so scaling v by this ratio brings the move to exactly
            // the maximum and keeps its direction. With a maximum of 2, a step of 0.02 and a speed
            // of 200, the move would be 4, the ratio is 0.5 and the speed becomes 100. The reduced
            // velocity is stored below, so the body keeps it after the step.
            float ratio = settings.maxTranslation / translation.Length();
            v *= ratio;
        }
        float rotation = h * w;
        if (rotation * rotation > settings.maxRotationSquared)
        {
            // The absolute value keeps the ratio positive, so the spin keeps its sign.
            float ratio = settings.maxRotation / std::fabs(rotation);
            w *= ratio;
        }

        c += h * v;
        a += h * w;
        m_Positions[i].c = c;
        m_Positions[i].a = a;
        m_Velocities[i].v = v;
        m_Velocities[i].w = w;
    }
}

// The solver was set up with m_Contacts, so row i belongs to contact i. The report is a local
// reused for one call, and only its first count entries are filled here, so a receiver must copy
// what it wants to keep.
void b2SolverIsland::ReportImpulses(const b2ContactVelocityRow* rows)
{
    if (m_Events == nullptr)
        return;
    for (int32_t i = 0; i < m_ContactCount; ++i)
    {
        const b2ContactVelocityRow& row = rows[i];
        b2PairImpulseReport report;
        report.count = row.pointCount;
        for (int32_t j = 0; j < row.pointCount; ++j)
        {
            report.normalImpulses[j] = row.points[j].normalImpulse;
            report.tangentImpulses[j] = row.points[j].tangentImpulse;
        }
        m_Events->AfterSolve(m_Contacts[i], &report);
    }
}

void b2SolverIsland::SolveStep(const b2StepParams& step, const b2Vec2& gravity, bool allowSleep)
{
    const float h = step.stepTime;
    for (int32_t i = 0; i < m_BodyCount; ++i)
    {
        b2Body* body = m_Bodies[i];
        b2Vec2 c = body->m_Sweep.endCenter;
        float a = body->m_Sweep.endAngle;
        b2Vec2 v = body->m_LinearVelocity;
        float w = body->m_AngularVelocity;
        // The sweep's start takes the pose from before this step, and the write-back later sets
        // its end, so afterwards it spans the step's motion. A static body is skipped there and
        // ends with equal start and end.
        body->m_Sweep.startCenter = body->m_Sweep.endCenter;
        body->m_Sweep.startAngle = body->m_Sweep.endAngle;
        // Kinematic and static bodies skip forces, gravity and damping. A kinematic body still
        // moves, because its given velocity goes into the arrays and is integrated.
        if (body->m_Type == kDynamicBody)
        {
            v += h * (body->m_GravityScale * gravity + body->m_InvMass * body->m_Force);
            // Dividing by 1 + h * damping cannot reverse the velocity for a damping of 0 or more,
            // however long the step. With h = 0.02 and damping 5 the factor is 1 / 1.1, about
            // 0.91.
            v *= 1.0f / (1.0f + h * body->m_LinearDamping);
            w += h * body->m_InvInertia * body->m_Torque;
            w *= 1.0f / (1.0f + h * body->m_AngularDamping);
        }
        m_Positions[i].c = c;
        m_Positions[i].a = a;
        m_Velocities[i].v = v;
        m_Velocities[i].w = w;
    }

    b2SolverContext context = {step, m_Positions, m_Velocities};
    b2ConstraintSolverSetup setup = {step, m_Contacts, m_ContactCount, m_Positions, m_Velocities, m_Stack};
    b2ContactConstraintSolver solver(setup);
    // Contact rows are prepared before any warm-start impulse changes the velocities. Joints come
    // after, since their preparation may add their own warm start to the same array.
    solver.PrepareVelocityRows();
    if (step.useWarmStart)
        solver.ApplyWarmStart();
    for (int32_t i = 0; i < m_JointCount; ++i)
        m_Joints[i]->PrepareVelocitySolve(context);

    // Contacts are solved after the joints in each pass, so when the two disagree the contacts
    // have the last word.
    for (int32_t pass = 0; pass < step.velocityPasses; ++pass)
    {
        for (int32_t j = 0; j < m_JointCount; ++j)
            m_Joints[j]->SolveVelocity(context);
        solver.SolveVelocityRows();
    }
    solver.SaveImpulses();

    IntegratePositions(h);

    // Stays false when the passes run out, or when there are none, and then the island cannot fall
    // asleep in this step.
    bool positionSolved = false;
    for (int32_t pass = 0; pass < step.positionPasses; ++pass)
    {
        bool contactsOk = solver.SolvePositionRows();
        bool jointsOk = true;
        for (int32_t j = 0; j < m_JointCount; ++j)
        {
            // The call stands apart from the && below, so a joint still gets its correction after
            // an earlier one has reported failure.
            bool jointOk = m_Joints[j]->SolvePosition(context);
            jointsOk = jointsOk && jointOk;
        }
        if (contactsOk && jointsOk)
        {
            positionSolved = true;
            break;
        }
    }

    for (int32_t i = 0; i < m_BodyCount; ++i)
    {
        b2Body* body = m_Bodies[i];
        if (body->IsStatic())
            continue;
        body->m_Sweep.endCenter = m_Positions[i].c;
        body->m_Sweep.endAngle = m_Positions[i].a;
        body->m_LinearVelocity = m_Velocities[i].v;
        body->m_AngularVelocity = m_Velocities[i].w;
        body->SyncPose();
    }

    // Reported after the write-back, so the receiver finds this step's result in the bodies, and
    // before the sleep test, which reads the velocities from the bodies again.
    ReportImpulses(solver.GetVelocityRows());

    if (allowSleep)
    {
        const b2SolverSettings& settings = gSolverSettings;
        // The shortest rest time among the non-static bodies decides for the whole island. With
        // times of 0.7 and 0.3 and a limit of 0.5 the minimum is 0.3, so both bodies stay awake.
        float minSleepTime = kSolverMaxFloat;
        const float linearToleranceSquared = settings.linearSleepTolerance * settings.linearSleepTolerance;
        const float angularToleranceSquared = settings.angularSleepTolerance * settings.angularSleepTolerance;
        for (int32_t i = 0; i < m_BodyCount; ++i)
        {
            b2Body* body = m_Bodies[i];
            if (body->IsStatic())
                continue;
            // A body that may not sleep, or that moves too fast, restarts its own clock and holds
            // the whole island awake.
            if ((body->m_Flags & b2Body::kSleepAllowed) == 0
                || body->m_AngularVelocity * body->m_AngularVelocity > angularToleranceSquared
                || Dot(body->m_LinearVelocity, body->m_LinearVelocity) > linearToleranceSquared)
            {
                body->m_SleepTime = 0.0f;
                minSleepTime = 0.0f;
            }
            else
            {
                body->m_SleepTime += h;
                minSleepTime = minSleepTime < body->m_SleepTime ? minSleepTime : body->m_SleepTime;
            }
        }
        if (minSleepTime >= settings.timeToSleep && positionSolved)
        {
            for (int32_t i = 0; i < m_BodyCount; ++i)
                m_Bodies[i]->PutToSleep();
        }
    }
}

// Starts from the bodies' present sweep ends and velocities, without forces, damping, joints or
// warm start. Both indices are island indices.
void b2SolverIsland::SolveImpactStep(const b2StepParams& subStep, int32_t indexA, int32_t indexB)
{
    for (int32_t i = 0; i < m_BodyCount; ++i)
    {
        b2Body* body = m_Bodies[i];
        m_Positions[i].c = body->m_Sweep.endCenter;
        m_Positions[i].a = body->m_Sweep.endAngle;
        m_Velocities[i].v = body->m_LinearVelocity;
        m_Velocities[i].w = body->m_AngularVelocity;
    }

    b2ConstraintSolverSetup setup = {subStep, m_Contacts, m_ContactCount, m_Positions, m_Velocities, m_Stack};
    b2ContactConstraintSolver solver(setup);
    for (int32_t pass = 0; pass < subStep.positionPasses; ++pass)
    {
        if (solver.SolveImpactPositionRows(indexA, indexB))
            break;
    }

    // The corrected poses of the two impact bodies become their sweep starts, so a later sweep
    // begins where the overlap was resolved. This must come before IntegratePositions moves the
    // arrays on.
    m_Bodies[indexA]->m_Sweep.startCenter = m_Positions[indexA].c;
    m_Bodies[indexA]->m_Sweep.startAngle = m_Positions[indexA].a;
    m_Bodies[indexB]->m_Sweep.startCenter = m_Positions[indexB].c;
    m_Bodies[indexB]->m_Sweep.startAngle = m_Positions[indexB].a;

    // Velocity rows are prepared only now, so that they are built from the corrected positions.
    solver.PrepareVelocityRows();
    for (int32_t pass = 0; pass < subStep.velocityPasses; ++pass)
        solver.SolveVelocityRows();

    IntegratePositions(subStep.stepTime);
    for (int32_t i = 0; i < m_BodyCount; ++i)
    {
        b2Body* body = m_Bodies[i];
        body->m_Sweep.endCenter = m_Positions[i].c;
        body->m_Sweep.endAngle = m_Positions[i].a;
        body->m_LinearVelocity = m_Velocities[i].v;
        body->m_AngularVelocity = m_Velocities[i].w;
        body->SyncPose();
    }

    ReportImpulses(solver.GetVelocityRows());
}
} // namespace solver2d
