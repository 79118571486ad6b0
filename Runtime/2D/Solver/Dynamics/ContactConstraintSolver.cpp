/*
 * Solves the contacts of a set of bodies with sequential impulses: each row is corrected in turn
 * and its result written back at once, so later rows and passes see it. The constructor copies
 * contacts and body data into scratch rows. PrepareVelocityRows must follow, then ApplyWarmStart,
 * then passes of SolveVelocityRows, and SaveImpulses keeps the result in the manifolds.
 * SolvePositionRows and SolveImpactPositionRows work on positions instead and need only the
 * constructor's rows. Bodies are reached through their island index in the caller's position and
 * velocity arrays.
 */
#include "Runtime/2D/Solver/Dynamics/ContactConstraintSolver.h"

#include "Runtime/2D/Solver/Common/ScratchStack.h"
#include "Runtime/2D/Solver/Common/SolverSettings.h"
#include "Runtime/2D/Solver/Dynamics/Body.h"
#include "Runtime/2D/Solver/Dynamics/Fixture.h"
#include "Runtime/2D/Solver/Dynamics/PairContact.h"

namespace solver2d
{
namespace
{
// The block solver stands only while K is well conditioned.
constexpr float kMaxConditionNumber = 1000.0f;

// Solver positions are centres of mass; shapes and manifold points are relative to the body
// origin, so the rotated local centre is taken off.
b2Pose PoseOfPosition(const b2SolverPosition& position, const b2Vec2& localCenter)
{
    b2Pose pose;
    pose.rotation = b2Rotation::FromAngle(position.a);
    pose.position = position.c - Rotate(pose.rotation, localCenter);
    return pose;
}

// One contact point at the current solver positions. The normal points from A to B, and a negative
// separation means overlap.
struct PositionManifold
{
    b2Vec2 normal;
    b2Vec2 point;
    float separation;
};

// Rebuilds the point from the manifold's local data, so that separation follows the bodies as they
// are corrected, without running collision detection again. Circles have a single point and ignore
// the index.
void EvaluatePositionRow(PositionManifold* out, const b2ContactPositionRow& row, const b2Pose& poseA,
    const b2Pose& poseB, int32_t index)
{
    switch (row.type)
    {
    case kManifoldCircles:
    {
        b2Vec2 pointA = Apply(poseA, row.localPoint);
        b2Vec2 pointB = Apply(poseB, row.localPoints[0]);
        b2Vec2 normal = pointB - pointA;
        normal.Normalize();
        out->normal = normal;
        out->point = 0.5f * (pointA + pointB);
        // Distance along the normal less both radii: centres 1.5 apart with radii of 1 and 1 give
        // -0.5.
        out->separation = Dot(pointB - pointA, out->normal) - row.radiusA - row.radiusB;
        break;
    }
    case kManifoldFaceA:
    {
        out->normal = Rotate(poseA.rotation, row.localNormal);
        b2Vec2 planePoint = Apply(poseA, row.localPoint);
        b2Vec2 clipPoint = Apply(poseB, row.localPoints[index]);
        out->separation = Dot(clipPoint - planePoint, out->normal) - row.radiusA - row.radiusB;
        out->point = clipPoint;
        break;
    }
    case kManifoldFaceB:
    {
        out->normal = Rotate(poseB.rotation, row.localNormal);
        b2Vec2 planePoint = Apply(poseB, row.localPoint);
        b2Vec2 clipPoint = Apply(poseA, row.localPoints[index]);
        out->separation = Dot(clipPoint - planePoint, out->normal) - row.radiusA - row.radiusB;
        out->point = clipPoint;
        // The face belongs to B, so the separation is measured along B's outward normal. Only
        // afterwards is it flipped to keep the A to B direction that the callers' signs rely on.
        out->normal = -out->normal;
        break;
    }
    }
}

// Two bodies that cannot move give a sum of 0; returning 0 then yields no impulse where a division
// would give infinity.
float InvertPositive(float value)
{
    return value > 0.0f ? 1.0f / value : 0.0f;
}
} // namespace

// Fills both row arrays from the contacts. Each body's m_IslandIndex must already be its slot in
// the position and velocity arrays. Vectors and masses that depend on the pose are only zeroed
// here and are computed in PrepareVelocityRows.
b2ContactConstraintSolver::b2ContactConstraintSolver(const b2ConstraintSolverSetup& setup)
{
    m_Step = setup.step;
    m_Stack = setup.stack;
    m_Count = setup.count;
    m_Positions = setup.positions;
    m_Velocities = setup.velocities;
    m_Contacts = setup.contacts;
    // The destructor frees these two blocks in reverse order, as a stack allocator requires; keep
    // both places in step.
    m_PositionRows = static_cast<b2ContactPositionRow*>(
        m_Stack->Allocate(m_Count * static_cast<int32_t>(sizeof(b2ContactPositionRow))));
    m_VelocityRows = static_cast<b2ContactVelocityRow*>(
        m_Stack->Allocate(m_Count * static_cast<int32_t>(sizeof(b2ContactVelocityRow))));

    for (int32_t i = 0; i < m_Count; ++i)
    {
        b2PairContact* contact = m_Contacts[i];
        b2Body* bodyA = contact->GetBodyA();
        b2Body* bodyB = contact->GetBodyB();
        const b2ContactManifold& manifold = contact->m_Manifold;
        int32_t pointCount = manifold.pointCount;

        b2ContactVelocityRow& vc = m_VelocityRows[i];
        vc.friction = contact->m_Friction;
        vc.restitution = contact->m_Restitution;
        vc.surfaceSpeed = contact->m_SurfaceSpeed;
        vc.indexA = bodyA->m_IslandIndex;
        vc.indexB = bodyB->m_IslandIndex;
        vc.invMassA = bodyA->m_InvMass;
        vc.invMassB = bodyB->m_InvMass;
        vc.invIA = bodyA->m_InvInertia;
        vc.invIB = bodyB->m_InvInertia;
        vc.contactIndex = i;
        vc.pointCount = pointCount;
        vc.K = {{0.0f, 0.0f}, {0.0f, 0.0f}};
        vc.normalMass = {{0.0f, 0.0f}, {0.0f, 0.0f}};

        b2ContactPositionRow& pc = m_PositionRows[i];
        pc.indexA = bodyA->m_IslandIndex;
        pc.indexB = bodyB->m_IslandIndex;
        pc.invMassA = bodyA->m_InvMass;
        pc.invMassB = bodyB->m_InvMass;
        pc.localCenterA = bodyA->m_Sweep.centerInBody;
        pc.localCenterB = bodyB->m_Sweep.centerInBody;
        pc.invIA = bodyA->m_InvInertia;
        pc.invIB = bodyB->m_InvInertia;
        pc.localNormal = manifold.localNormal;
        pc.localPoint = manifold.localPoint;
        pc.pointCount = pointCount;
        pc.radiusA = contact->m_RadiusA;
        pc.radiusB = contact->m_RadiusB;
        pc.type = manifold.type;

        for (int32_t j = 0; j < pointCount; ++j)
        {
            const b2ManifoldPoint& mp = manifold.points[j];
            b2ContactVelocityPoint& vcp = vc.points[j];
            if (m_Step.useWarmStart)
            {
                // An impulse is force times time, so last step's value is scaled by the step
                // ratio: 4 at a ratio of 0.5 starts as 2.
                vcp.normalImpulse = m_Step.stepRatio * mp.normalImpulse;
                vcp.tangentImpulse = m_Step.stepRatio * mp.tangentImpulse;
            }
            else
            {
                vcp.normalImpulse = 0.0f;
                vcp.tangentImpulse = 0.0f;
            }
            vcp.rA = kVec2Zero;
            vcp.rB = kVec2Zero;
            vcp.normalMass = 0.0f;
            vcp.tangentMass = 0.0f;
            vcp.velocityBias = 0.0f;
            pc.localPoints[j] = mp.localPoint;
        }
    }
}

b2ContactConstraintSolver::~b2ContactConstraintSolver()
{
    m_Stack->Free(m_VelocityRows);
    m_Stack->Free(m_PositionRows);
}

// Computes, for the current positions, everything that stays fixed during the velocity passes:
// normal, lever arms, effective masses, bounce and the two-point matrix. It must run before
// ApplyWarmStart, so that the bounce is taken from velocities without the old impulses.
void b2ContactConstraintSolver::PrepareVelocityRows()
{
    const float velocityThreshold = gSolverSettings.velocityThreshold;
    for (int32_t i = 0; i < m_Count; ++i)
    {
        b2ContactVelocityRow& vc = m_VelocityRows[i];
        const b2ContactPositionRow& pc = m_PositionRows[i];
        const b2ContactManifold& manifold = m_Contacts[vc.contactIndex]->m_Manifold;

        int32_t indexA = vc.indexA;
        int32_t indexB = vc.indexB;
        float mA = vc.invMassA, mB = vc.invMassB;
        float iA = vc.invIA, iB = vc.invIB;

        b2Vec2 cA = m_Positions[indexA].c;
        b2Vec2 cB = m_Positions[indexB].c;
        b2Vec2 vA = m_Velocities[indexA].v;
        float wA = m_Velocities[indexA].w;
        b2Vec2 vB = m_Velocities[indexB].v;
        float wB = m_Velocities[indexB].w;

        b2Pose poseA = PoseOfPosition(m_Positions[indexA], pc.localCenterA);
        b2Pose poseB = PoseOfPosition(m_Positions[indexB], pc.localCenterB);
        b2WorldContactManifold worldManifold;
        b2BuildWorldManifold(&worldManifold, manifold, poseA, pc.radiusA, poseB, pc.radiusB);
        vc.normal = worldManifold.normal;
        b2Vec2 normal = vc.normal;
        // The normal turned by a quarter; ApplyWarmStart and SolveVelocityRows build it the same
        // way, and the stored tangent impulse has meaning only along this direction.
        b2Vec2 tangent = {normal.y, -normal.x};

        for (int32_t j = 0; j < vc.pointCount; ++j)
        {
            b2ContactVelocityPoint& vcp = vc.points[j];
            vcp.rA = worldManifold.points[j] - cA;
            vcp.rB = worldManifold.points[j] - cB;

            float rnA = Cross(vcp.rA, normal);
            float rnB = Cross(vcp.rB, normal);
            // The impulse that changes the relative normal velocity by one unit. Two bodies of
            // inverse mass 1 that cannot rotate give 1 / (1 + 1) = 0.5.
            vcp.normalMass = InvertPositive(mA + mB + iA * rnA * rnA + iB * rnB * rnB);

            float rtA = Cross(vcp.rA, tangent);
            float rtB = Cross(vcp.rB, tangent);
            vcp.tangentMass = InvertPositive(mA + mB + iA * rtA * rtA + iB * rtB * rtB);

            float vRel = Dot(normal, vB + Cross(wB, vcp.rB) - vA - Cross(wA, vcp.rA));
            // Negative relative velocity means approach. At a threshold of 1 and restitution 0.5,
            // approaching at 4 asks for a separating speed of 2, while approaching at 0.5 gives no
            // bounce, which lets resting contacts settle.
            vcp.velocityBias = vRel < -velocityThreshold ? -vc.restitution * vRel : 0.0f;
        }

        if (vc.pointCount == 2)
        {
            const b2ContactVelocityPoint& p1 = vc.points[0];
            const b2ContactVelocityPoint& p2 = vc.points[1];
            float rn1A = Cross(p1.rA, normal);
            float rn1B = Cross(p1.rB, normal);
            float rn2A = Cross(p2.rA, normal);
            float rn2B = Cross(p2.rB, normal);
            float k11 = mA + mB + iA * rn1A * rn1A + iB * rn1B * rn1B;
            float k22 = mA + mB + iA * rn2A * rn2A + iB * rn2B * rn2B;
            // The coupling term: how much an impulse at one point changes the normal velocity at
            // the other.
            float k12 = mA + mB + iA * rn1A * rn2A + iB * rn1B * rn2B;
            // Rejects a matrix close to singular, where the inverse would blow up rounding errors.
            // With k11 = k22 = 2, a k12 of 1 passes (4 < 3000), while a k12 of 2 leaves a
            // determinant of 0 and fails.
            if (k11 * k11 < kMaxConditionNumber * (k11 * k22 - k12 * k12))
            {
                vc.K.col1 = {k11, k12};
                vc.K.col2 = {k12, k22};
                float a = vc.K.col1.x, b = vc.K.col2.x, c = vc.K.col1.y, d = vc.K.col2.y;
                float det = a * d - b * c;
                if (det != 0.0f)
                    det = 1.0f / det;
                vc.normalMass.col1 = {det * d, -det * c};
                vc.normalMass.col2 = {-det * b, det * a};
            }
            else
            {
                // The points are nearly redundant, so the velocity passes go on with the first
                // alone. The manifold and the position row keep both.
                vc.pointCount = 1;
            }
        }
    }
}

// Applies the impulses loaded by the constructor, so that the passes start near last step's
// solution. Needs the normal and lever arms from PrepareVelocityRows; without warm starting the
// impulses are zero and nothing changes.
void b2ContactConstraintSolver::ApplyWarmStart()
{
    for (int32_t i = 0; i < m_Count; ++i)
    {
        const b2ContactVelocityRow& vc = m_VelocityRows[i];
        int32_t indexA = vc.indexA;
        int32_t indexB = vc.indexB;
        float mA = vc.invMassA, mB = vc.invMassB;
        float iA = vc.invIA, iB = vc.invIB;
        b2Vec2 vA = m_Velocities[indexA].v;
        float wA = m_Velocities[indexA].w;
        b2Vec2 vB = m_Velocities[indexB].v;
        float wB = m_Velocities[indexB].w;
        b2Vec2 normal = vc.normal;
        b2Vec2 tangent = {normal.y, -normal.x};
        for (int32_t j = 0; j < vc.pointCount; ++j)
        {
            const b2ContactVelocityPoint& vcp = vc.points[j];
            b2Vec2 P = vcp.normalImpulse * normal + vcp.tangentImpulse * tangent;
            wA -= iA * Cross(vcp.rA, P);
            vA -= mA * P;
            wB += iB * Cross(vcp.rB, P);
            vB += mB * P;
        }
        m_Velocities[indexA].v = vA;
        m_Velocities[indexA].w = wA;
        m_Velocities[indexB].v = vB;
        m_Velocities[indexB].w = wB;
    }
}

// One pass over all rows. The impulses kept in the points are running totals, and limits apply to
// the totals, not to a single pass, so a later pass can take back what an earlier one gave too
// much.
void b2ContactConstraintSolver::SolveVelocityRows()
{
    for (int32_t i = 0; i < m_Count; ++i)
    {
        b2ContactVelocityRow& vc = m_VelocityRows[i];
        int32_t indexA = vc.indexA;
        int32_t indexB = vc.indexB;
        float mA = vc.invMassA, mB = vc.invMassB;
        float iA = vc.invIA, iB = vc.invIB;
        int32_t pointCount = vc.pointCount;

        b2Vec2 vA = m_Velocities[indexA].v;
        float wA = m_Velocities[indexA].w;
        b2Vec2 vB = m_Velocities[indexB].v;
        float wB = m_Velocities[indexB].w;

        b2Vec2 normal = vc.normal;
        b2Vec2 tangent = {normal.y, -normal.x};
        float friction = vc.friction;

        // Friction first: its bound depends on the normal impulse of the previous pass.
        for (int32_t j = 0; j < pointCount; ++j)
        {
            b2ContactVelocityPoint& vcp = vc.points[j];
            b2Vec2 dv = vB + Cross(wB, vcp.rB) - vA - Cross(wA, vcp.rA);
            // The surface speed is subtracted, so friction drives the bodies towards that relative
            // speed along the tangent, not towards rest.
            float vt = Dot(dv, tangent) - vc.surfaceSpeed;
            float lambda = vcp.tangentMass * (-vt);
            float maxFriction = friction * vcp.normalImpulse;
            float newImpulse = vcp.tangentImpulse + lambda;
            // With friction 0.5 and a normal impulse of 10 the bound is 5: a total of 4 plus a
            // change of 3 is cut to 5, and only the difference of 1 is applied.
            newImpulse = newImpulse < -maxFriction ? -maxFriction : (newImpulse > maxFriction ? maxFriction : newImpulse);
            lambda = newImpulse - vcp.tangentImpulse;
            vcp.tangentImpulse = newImpulse;
            b2Vec2 P = lambda * tangent;
            vA -= mA * P;
            wA -= iA * Cross(vcp.rA, P);
            vB += mB * P;
            wB += iB * Cross(vcp.rB, P);
        }

        if (pointCount == 1)
        {
            b2ContactVelocityPoint& vcp = vc.points[0];
            b2Vec2 dv = vB + Cross(wB, vcp.rB) - vA - Cross(wA, vcp.rA);
            float vn = Dot(dv, normal);
            float lambda = -vcp.normalMass * (vn - vcp.velocityBias);
            float newImpulse = vcp.normalImpulse + lambda;
            // Contacts push and never pull, so the total stops at 0. From a total of 3, a change
            // of -5 applies only -3.
            if (newImpulse < 0.0f)
                newImpulse = 0.0f;
            lambda = newImpulse - vcp.normalImpulse;
            vcp.normalImpulse = newImpulse;
            b2Vec2 P = lambda * normal;
            vA -= mA * P;
            wA -= iA * Cross(vcp.rA, P);
            vB += mB * P;
            wB += iB * Cross(vcp.rB, P);
        }
        else if (pointCount == 2)
        {
            // The two points' impulses as one linear complementarity problem, tried case by case.
            b2ContactVelocityPoint& cp1 = vc.points[0];
            b2ContactVelocityPoint& cp2 = vc.points[1];
            b2Vec2 a = {cp1.normalImpulse, cp2.normalImpulse};

            b2Vec2 dv1 = vB + Cross(wB, cp1.rB) - vA - Cross(wA, cp1.rA);
            b2Vec2 dv2 = vB + Cross(wB, cp2.rB) - vA - Cross(wA, cp2.rA);
            float vn1 = Dot(dv1, normal);
            float vn2 = Dot(dv2, normal);
            b2Vec2 b = {vn1 - cp1.velocityBias, vn2 - cp2.velocityBias};
            // Takes the effect of the present totals out of the velocities. The unknown x is then
            // the new total, and the resulting normal velocities, less the bias, are K * x + b. A
            // valid answer has no negative impulse and no negative velocity, and at each point one
            // of the two is zero.
            b -= Mul(vc.K, a);

            b2Vec2 x;
            bool accepted = false;
            // Both points push and both velocities become zero. With K = (2, 1; 1, 2) and b = (-3,
            // -3) this gives x = (1, 1), which is accepted.
            x = -Mul(vc.normalMass, b);
            if (x.x >= 0.0f && x.y >= 0.0f)
                accepted = true;
            if (!accepted)
            {
                // Only the first point pushes, and the second must not be approaching. With the
                // same K and b = (-4, 1), the case above gives (3, -2) and fails; here x = (2, 0)
                // leaves the second velocity at 1 * 2 + 1 = 3, which is accepted.
                x = {-cp1.normalMass * b.x, 0.0f};
                if (x.x >= 0.0f && vc.K.col1.y * x.x + b.y >= 0.0f)
                    accepted = true;
            }
            if (!accepted)
            {
                // The mirror case: only the second point pushes, and the first one's velocity is
                // checked.
                x = {0.0f, -cp2.normalMass * b.y};
                if (x.y >= 0.0f && vc.K.col2.x * x.y + b.x >= 0.0f)
                    accepted = true;
            }
            if (!accepted)
            {
                // Neither point pushes, which holds only if both are already separating without
                // any impulse.
                x = {0.0f, 0.0f};
                if (b.x >= 0.0f && b.y >= 0.0f)
                    accepted = true;
            }
            // If rounding makes all four cases fail, totals and velocities stay as they were and
            // the next pass tries again.
            if (accepted)
            {
                // The velocities already contain the old totals, so only the change is applied.
                b2Vec2 d = x - a;
                b2Vec2 P1 = d.x * normal;
                b2Vec2 P2 = d.y * normal;
                vA -= mA * (P1 + P2);
                wA -= iA * (Cross(cp1.rA, P1) + Cross(cp2.rA, P2));
                vB += mB * (P1 + P2);
                wB += iB * (Cross(cp1.rB, P1) + Cross(cp2.rB, P2));
                cp1.normalImpulse = x.x;
                cp2.normalImpulse = x.y;
            }
        }

        m_Velocities[indexA].v = vA;
        m_Velocities[indexA].w = wA;
        m_Velocities[indexB].v = vB;
        m_Velocities[indexB].w = wB;
    }
}

// Stores the totals in the manifolds, where a later solver's constructor reads them for warm
// starting. Call it after the last velocity pass.
void b2ContactConstraintSolver::SaveImpulses()
{
    for (int32_t i = 0; i < m_Count; ++i)
    {
        const b2ContactVelocityRow& vc = m_VelocityRows[i];
        b2ContactManifold& manifold = m_Contacts[vc.contactIndex]->m_Manifold;
        // Runs over the manifold's own count: a second point dropped in PrepareVelocityRows gets
        // back the starting value from the constructor.
        for (int32_t j = 0; j < manifold.pointCount; ++j)
        {
            manifold.points[j].normalImpulse = vc.points[j].normalImpulse;
            manifold.points[j].tangentImpulse = vc.points[j].tangentImpulse;
        }
    }
}

namespace
{
// One pass that pushes overlapping bodies apart by changing positions directly, leaving velocities
// alone. In restricted mode only the bodies at onlyA and onlyB may move. Returns whether the
// deepest separation met during the pass is within the tolerance.
bool SolvePositionRowsWith(b2ContactPositionRow* rows, int32_t count, b2SolverPosition* positions, float baumgarte,
    float tolerance, int32_t onlyA, int32_t onlyB, bool restricted)
{
    const float maxCorrection = gSolverSettings.maxLinearCorrection;
    float minSeparation = 0.0f;
    for (int32_t i = 0; i < count; ++i)
    {
        const b2ContactPositionRow& pc = rows[i];
        int32_t indexA = pc.indexA;
        int32_t indexB = pc.indexB;
        // Zero inverse mass and inertia make a body immovable for this row, which is how bodies
        // outside the chosen pair are held in place.
        float mA = 0.0f, iA = 0.0f, mB = 0.0f, iB = 0.0f;
        if (!restricted || indexA == onlyA || indexA == onlyB)
        {
            mA = pc.invMassA;
            iA = pc.invIA;
        }
        if (!restricted || indexB == onlyA || indexB == onlyB)
        {
            mB = pc.invMassB;
            iB = pc.invIB;
        }

        b2Vec2 cA = positions[indexA].c;
        float aA = positions[indexA].a;
        b2Vec2 cB = positions[indexB].c;
        float aB = positions[indexB].a;

        for (int32_t j = 0; j < pc.pointCount; ++j)
        {
            // The poses are rebuilt for each point, because correcting the first point has already
            // moved the bodies the second is measured on.
            b2SolverPosition posA = {cA, aA};
            b2SolverPosition posB = {cB, aB};
            b2Pose poseA = PoseOfPosition(posA, pc.localCenterA);
            b2Pose poseB = PoseOfPosition(posB, pc.localCenterB);
            PositionManifold pm = {kVec2Zero, kVec2Zero, 0.0f};
            EvaluatePositionRow(&pm, pc, poseA, poseB, j);
            b2Vec2 normal = pm.normal;
            b2Vec2 rA = pm.point - cA;
            b2Vec2 rB = pm.point - cB;
            minSeparation = minSeparation < pm.separation ? minSeparation : pm.separation;

            float C = baumgarte * (pm.separation + kLinearSlop);
            // An overlap up to kLinearSlop is left alone, so touching bodies stay in contact and
            // do not jitter. Only a fraction of the rest is corrected per pass, and at most
            // maxCorrection: with factor 0.2 and limit 0.2, an excess of 2 gives -0.4, cut to
            // -0.2.
            C = C < -maxCorrection ? -maxCorrection : (C > 0.0f ? 0.0f : C);
            float rnA = Cross(rA, normal);
            float rnB = Cross(rB, normal);
            float K = mA + mB + iA * rnA * rnA + iB * rnB * rnB;
            // K is 0 when neither body may move, and the row is then passed over. Since C is never
            // positive, the impulse can only push apart.
            float impulse = K > 0.0f ? -C / K : 0.0f;
            b2Vec2 P = impulse * normal;
            cA -= mA * P;
            aA -= iA * Cross(rA, P);
            cB += mB * P;
            aB += iB * Cross(rB, P);
        }

        positions[indexA].c = cA;
        positions[indexA].a = aA;
        positions[indexB].c = cB;
        positions[indexB].a = aB;
    }
    // The separations were measured before each correction, so a pass that has just repaired a
    // deep overlap still returns false. The minimum starts at 0, so separated contacts cannot
    // raise it.
    return minSeparation >= tolerance;
}
} // namespace

// The tolerance is wider than the one slop the correction aims for, since the target is only
// approached gradually. The two indices of -1 are not looked at when unrestricted.
bool b2ContactConstraintSolver::SolvePositionRows()
{
    return SolvePositionRowsWith(m_PositionRows, m_Count, m_Positions, gSolverSettings.baumgarte, -3.0f * kLinearSlop,
        -1, -1, false);
}

// Used with the island indices of the two bodies of an impact: it corrects with the stronger
// baumgarteImpact factor and accepts only half the overlap that SolvePositionRows does.
bool b2ContactConstraintSolver::SolveImpactPositionRows(int32_t indexA, int32_t indexB)
{
    return SolvePositionRowsWith(m_PositionRows, m_Count, m_Positions, gSolverSettings.baumgarteImpact,
        -1.5f * kLinearSlop, indexA, indexB, true);
}
} // namespace solver2d
