/*
 * Keeps the world's bodies and joints in linked lists backed by a block pool and advances them
 * step by step. RunStep locks the world, refreshes contacts, solves groups of connected awake
 * bodies, sub-steps bullets from impact to impact and finally refreshes sensor contacts. While the
 * lock is held, the calls that create or remove bodies and joints do nothing. The continuous phase
 * can stop early and leave m_StepComplete false, in which case the next RunStep skips the islands
 * and carries on with the impacts. Both phases share the kInIsland flags, so each must leave or
 * reset them in the state the other expects.
 */
#include "Runtime/2D/Solver/Dynamics/PhysicsWorld.h"

#include <new>

#include "Runtime/2D/Solver/Collision/TimeOfImpact.h"
#include "Runtime/2D/Solver/Dynamics/ContactEvents.h"
#include "Runtime/2D/Solver/Dynamics/Fixture.h"
#include "Runtime/2D/Solver/Joints/Joint.h"
#include "Runtime/2D/Solver/Dynamics/PairContact.h"
#include "Runtime/2D/Solver/Dynamics/SolverIsland.h"

namespace solver2d
{
// With kClearForces set from the start, RunStep zeroes forces and torques after each step, so a
// lasting force has to be applied again before every step.
b2PhysicsWorld::b2PhysicsWorld(const b2Vec2& gravity) : m_Flags(kClearForces), m_PairManager(&m_Pool), m_Gravity(gravity)
{
}

b2PhysicsWorld::~b2PhysicsWorld()
{
    // No events: the world's owner is going away with it. The pool returns every block at once;
    // only what lives outside it (chain points, oversized child arrays) is released one by one.
    for (b2Body* body = m_BodyList; body != nullptr; body = body->m_Next)
    {
        for (b2Fixture* fixture = body->m_FixtureList; fixture != nullptr; fixture = fixture->m_Next)
        {
            // Unlike RemoveBody, this does not take the proxies out of the broad phase; the count
            // is zeroed so that the fixture enters Release with none on record.
            fixture->m_ProxyCount = 0;
            fixture->Release(&m_Pool);
        }
    }
}

// Returns null while the world is locked, so a caller inside a contact callback must be ready for
// that. New bodies go to the head, which makes the list run from newest to oldest.
b2Body* b2PhysicsWorld::CreateBody(const b2BodyDef& def)
{
    if (IsLocked())
        return nullptr;
    // Placement new into a pool block, so the body must never be deleted: RemoveBody calls the
    // destructor itself and frees the block with the same size.
    b2Body* body = new (m_Pool.Allocate(sizeof(b2Body))) b2Body(def, this);
    body->m_Prev = nullptr;
    body->m_Next = m_BodyList;
    if (m_BodyList != nullptr)
        m_BodyList->m_Prev = body;
    m_BodyList = body;
    ++m_BodyCount;
    return body;
}

// The order is joints, contacts, fixtures, then the body. RemoveJoint may ask fixtures for a
// refilter and RemoveContact finds its bodies through the fixtures, so the fixtures must outlive
// both.
void b2PhysicsWorld::RemoveBody(b2Body* body)
{
    if (body == nullptr || IsLocked())
        return;

    b2JointLink* jointLink = body->m_JointList;
    while (jointLink != nullptr)
    {
        // The link is part of the joint, so the next pointer must be read before RemoveJoint
        // destroys it. The contact loop below follows the same rule.
        b2JointLink* next = jointLink->next;
        RemoveJoint(jointLink->joint);
        jointLink = next;
    }
    body->m_JointList = nullptr;

    b2ContactLink* contactLink = body->m_ContactList;
    while (contactLink != nullptr)
    {
        b2ContactLink* next = contactLink->next;
        m_PairManager.RemoveContact(contactLink->contact);
        contactLink = next;
    }
    body->m_ContactList = nullptr;

    b2Fixture* fixture = body->m_FixtureList;
    while (fixture != nullptr)
    {
        b2Fixture* next = fixture->m_Next;
        // This count gates the sensor pass at the end of RunStep, which is skipped when it reaches
        // zero.
        m_SensorFixtureCount -= fixture->m_IsSensor ? 1 : 0;
        // The proxies carry pointers to the fixture's child entries, so they have to leave the
        // broad phase before those entries are released.
        fixture->RemoveProxies(&m_PairManager.m_BroadPhase);
        fixture->Release(&m_Pool);
        fixture->~b2Fixture();
        m_Pool.Free(fixture, sizeof(b2Fixture));
        --body->m_FixtureCount;
        fixture = next;
    }
    body->m_FixtureList = nullptr;
    body->m_FixtureCount = 0;

    if (body->m_Prev != nullptr)
        body->m_Prev->m_Next = body->m_Next;
    if (body->m_Next != nullptr)
        body->m_Next->m_Prev = body->m_Prev;
    if (body == m_BodyList)
        m_BodyList = body->m_Next;
    --m_BodyCount;
    body->~b2Body();
    m_Pool.Free(body, sizeof(b2Body));
}

// Only marks the contacts; the next UpdateContacts asks the filters and removes those refused. One
// body's list is enough, since a contact between the two is in both.
void b2PhysicsWorld::FlagContactsForFiltering(b2Body* bodyA, b2Body* bodyB)
{
    for (b2ContactLink* link = bodyB->m_ContactList; link != nullptr; link = link->next)
    {
        if (link->other == bodyA)
            link->contact->m_Flags |= b2PairContact::kNeedsFiltering;
    }
}

b2Joint* b2PhysicsWorld::CreateJoint(const b2JointDefBase* def)
{
    if (IsLocked())
        return nullptr;
    b2Joint* joint = b2Joint::CreateFromDef(def, &m_Pool);
    // Nothing has been linked or counted yet, so a failed creation leaves the world as it was.
    if (joint == nullptr)
        return nullptr;

    joint->m_Prev = nullptr;
    joint->m_Next = m_JointList;
    if (m_JointList != nullptr)
        m_JointList->m_Prev = joint;
    m_JointList = joint;
    ++m_JointCount;

    b2Body* bodyA = joint->m_BodyA;
    b2Body* bodyB = joint->m_BodyB;
    // The joint's two links go to the heads of the two bodies' lists, each naming the body at the
    // other end, which is how the island search crosses a joint.
    joint->m_LinkA = {bodyB, joint, nullptr, bodyA->m_JointList};
    if (bodyA->m_JointList != nullptr)
        bodyA->m_JointList->prev = &joint->m_LinkA;
    bodyA->m_JointList = &joint->m_LinkA;
    joint->m_LinkB = {bodyA, joint, nullptr, bodyB->m_JointList};
    if (bodyB->m_JointList != nullptr)
        bodyB->m_JointList->prev = &joint->m_LinkB;
    bodyB->m_JointList = &joint->m_LinkB;

    // The bodies may already have contacts from before the joint, and those are not filtered again
    // unless flagged.
    if (!def->collideConnected)
        FlagContactsForFiltering(bodyA, bodyB);
    return joint;
}

void b2PhysicsWorld::RemoveJoint(b2Joint* joint)
{
    if (joint == nullptr || IsLocked())
        return;
    // Copied now, because the joint is gone by the time the value is needed.
    bool collideConnected = joint->m_CollideConnected;

    if (joint->m_Prev != nullptr)
        joint->m_Prev->m_Next = joint->m_Next;
    if (joint->m_Next != nullptr)
        joint->m_Next->m_Prev = joint->m_Prev;
    if (joint == m_JointList)
        m_JointList = joint->m_Next;

    b2Body* bodyA = joint->m_BodyA;
    b2Body* bodyB = joint->m_BodyB;
    // Islands start only from awake bodies, so a sleeping pair would otherwise stay frozen in the
    // pose the joint had held.
    bodyA->Wake();
    bodyB->Wake();

    // Run for both bodies before the joint is destroyed, because the links live inside it. A link
    // at the head of a list also moves that body's m_JointList.
    auto unlink = [](b2Body* body, b2JointLink* link) {
        if (link->prev != nullptr)
            link->prev->next = link->next;
        if (link->next != nullptr)
            link->next->prev = link->prev;
        if (link == body->m_JointList)
            body->m_JointList = link->next;
    };
    unlink(bodyA, &joint->m_LinkA);
    unlink(bodyB, &joint->m_LinkB);

    b2Joint::DestroyWithPool(joint, &m_Pool);
    --m_JointCount;
    if (!collideConnected)
    {
        // The joint kept the pair from touching, so no contact is left to flag: bodyB's proxies go
        // back to the broad phase, whose next pair search finds the two bodies again.
        FlagContactsForFiltering(bodyA, bodyB);
        for (b2Fixture* fixture = bodyB->m_FixtureList; fixture != nullptr; fixture = fixture->m_Next)
            fixture->RequestRefilter();
    }
}

void b2PhysicsWorld::RunStep(float stepTime, int32_t velocityPasses, int32_t positionPasses)
{
    // Pairs of fixtures added since the last step are collected before UpdateContacts, so their
    // contacts already count in this step.
    if ((m_Flags & kNewFixture) != 0)
    {
        m_PairManager.CollectNewPairs();
        m_Flags &= ~kNewFixture;
    }
    // Held until the last line, so that callbacks raised during the step cannot add or remove
    // bodies and joints while the lists are being walked.
    m_Flags |= kLocked;

    b2StepParams step;
    step.stepTime = stepTime;
    step.inverseStepTime = stepTime > 0.0f ? 1.0f / stepTime : 0.0f;
    // Compares this step with the previous one: 1/30 s after a step of 1/60 s gives 60 * 1/30 = 2.
    // A step of zero gives a ratio and an inverse of 0; contacts are still refreshed, but neither
    // solving phase runs.
    step.stepRatio = m_PreviousInverseStepTime * stepTime;
    step.velocityPasses = velocityPasses;
    step.positionPasses = positionPasses;
    step.useWarmStart = kWarmStarting;

    m_PairManager.UpdateContacts();

    // The island phase notes whether any body is a bullet; without it, the continuous phase looks.
    bool islandsRan = m_StepComplete && step.stepTime > 0.0f;
    // If the last continuous phase stopped early, the islands are left out and this step only
    // works through the remaining impacts.
    bool anyBullet = islandsRan && SolveIslands(step);
    if (kContinuous && step.stepTime > 0.0f)
    {
        for (b2Body* body = islandsRan ? nullptr : m_BodyList; body != nullptr && !anyBullet; body = body->m_Next)
            anyBullet = body->IsBullet();
        SolveContinuous(step, anyBullet);
    }
    // A zero step leaves the stored value alone, so the next ratio still refers to the last step
    // that advanced time.
    if (step.stepTime > 0.0f)
        m_PreviousInverseStepTime = step.inverseStepTime;

    if ((m_Flags & kClearForces) != 0)
    {
        for (b2Body* body = m_BodyList; body != nullptr; body = body->m_Next)
        {
            body->m_Force = kVec2Zero;
            body->m_Torque = 0.0f;
        }
    }

    // Sensors report against the end-of-step poses within this same step.
    for (b2PairContact* contact = m_SensorFixtureCount > 0 ? m_PairManager.m_ContactList : nullptr;
         contact != nullptr; contact = contact->m_Next)
    {
        if (!contact->IsEnabled())
            continue;
        b2Fixture* fixtureA = contact->m_FixtureA;
        b2Fixture* fixtureB = contact->m_FixtureB;
        if (!fixtureA->m_IsSensor && !fixtureB->m_IsSensor)
            continue;
        // With neither body moving the overlap cannot have changed, so the earlier result stands.
        if (!fixtureA->m_Body->IsMoving() && !fixtureB->m_Body->IsMoving())
            continue;
        contact->Refresh(m_PairManager.m_Events);
    }

    // Unlocked last, because the sensor refresh above can raise events as well.
    m_Flags &= ~kLocked;
}

// Gathers bodies connected by touching contacts or joints with a flood fill, solves each group by
// itself, then updates the proxies and looks for new pairs. The result says whether any body in
// the world, asleep or awake, is a bullet; it comes from the same pass that clears the island
// flags.
bool b2PhysicsWorld::SolveIslands(const b2StepParams& step)
{
    b2SolverIsland island(m_BodyCount, m_PairManager.m_ContactCount, m_JointCount, &m_Stack, m_PairManager.m_Events);

    uint16_t flagsSeen = 0;
    for (b2Body* body = m_BodyList; body != nullptr; body = body->m_Next)
    {
        flagsSeen |= body->m_Flags;
        body->m_Flags &= ~static_cast<uint16_t>(b2Body::kInIsland);
    }
    for (b2PairContact* contact = m_PairManager.m_ContactList; contact != nullptr; contact = contact->m_Next)
        contact->m_Flags &= ~static_cast<uint32_t>(b2PairContact::kInIsland);
    for (b2Joint* joint = m_JointList; joint != nullptr; joint = joint->m_Next)
        joint->m_IslandFlag = false;

    // One slot per body is enough: a body is flagged as it is pushed, so it enters the stack at
    // most once per island.
    int32_t stackSize = m_BodyCount;
    auto** stack = static_cast<b2Body**>(m_Stack.Allocate(stackSize * static_cast<int32_t>(sizeof(b2Body*))));
    for (b2Body* seed = m_BodyList; seed != nullptr; seed = seed->m_Next)
    {
        // A sleeping body does not start an island, but it can still be pulled into one by an
        // awake neighbour.
        if ((seed->m_Flags & b2Body::kInIsland) != 0 || !seed->IsAwake() || !seed->IsActive() || seed->IsStatic())
            continue;

        island.Clear();
        int32_t stackCount = 0;
        stack[stackCount++] = seed;
        seed->m_Flags |= b2Body::kInIsland;

        // Depth first; static bodies join the island but are not passed through.
        while (stackCount > 0)
        {
            b2Body* body = stack[--stackCount];
            island.AddBody(body);
            // Wakes sleepers reached through a contact or joint, since the whole group is solved
            // together.
            body->Wake();
            // Stopping here keeps two stacks that share only a floor in separate islands.
            if (body->IsStatic())
                continue;

            for (b2ContactLink* link = body->m_ContactList; link != nullptr; link = link->next)
            {
                b2PairContact* contact = link->contact;
                if ((contact->m_Flags & b2PairContact::kInIsland) != 0 || !contact->IsEnabled()
                    || !contact->IsTouching())
                    continue;
                if (contact->m_FixtureA->m_IsSensor || contact->m_FixtureB->m_IsSensor)
                    continue;
                if (contact->GetBodyA()->m_Type != kDynamicBody && contact->GetBodyB()->m_Type != kDynamicBody)
                    continue;
                island.AddContact(contact);
                // The same contact is met again from the other body's list, and the flag keeps it
                // from being added twice. Joints use m_IslandFlag in the same way.
                contact->m_Flags |= b2PairContact::kInIsland;
                b2Body* other = link->other;
                if ((other->m_Flags & b2Body::kInIsland) != 0)
                    continue;
                stack[stackCount++] = other;
                other->m_Flags |= b2Body::kInIsland;
            }

            for (b2JointLink* link = body->m_JointList; link != nullptr; link = link->next)
            {
                if (link->joint->m_IslandFlag || !link->other->IsActive())
                    continue;
                island.AddJoint(link->joint);
                link->joint->m_IslandFlag = true;
                b2Body* other = link->other;
                if ((other->m_Flags & b2Body::kInIsland) != 0)
                    continue;
                stack[stackCount++] = other;
                other->m_Flags |= b2Body::kInIsland;
            }
        }

        island.SolveStep(step, m_Gravity, kAllowSleep);

        for (int32_t i = 0; i < island.m_BodyCount; ++i)
        {
            b2Body* body = island.m_Bodies[i];
            // A static body can belong to several islands, so its flag is dropped for the next
            // one: a floor under two separate boxes is added to both. Other bodies keep the flag,
            // which stops them from seeding again and selects them for the proxy refresh below.
            if (body->IsStatic())
                body->m_Flags &= ~static_cast<uint16_t>(b2Body::kInIsland);
        }
    }
    m_Stack.Free(stack);

    for (b2Body* body = m_BodyList; body != nullptr; body = body->m_Next)
    {
        if ((body->m_Flags & b2Body::kInIsland) == 0 || body->IsStatic())
            continue;
        body->RefreshProxies();
    }
    // Runs once all proxies have moved, so pairs are searched against the new positions.
    m_PairManager.CollectNewPairs();
    return (flagsSeen & b2Body::kBullet) != 0;
}

// Finds the earliest impact, moves its two bodies there, solves a small island for the rest of the
// step, and repeats until no impact remains before the end. Impact fractions are cached in the
// contacts, so a new round recomputes only those whose bodies have moved.
void b2PhysicsWorld::SolveContinuous(const b2StepParams& step, bool anyBullet)
{
    // Only pairs with a bullet and an awake, non-static body are considered, and the phase's resets
    // matter only within it: a world without bullets, or at rest, skips it with the same results.
    bool anyMoving = false;
    for (b2Body* body = anyBullet ? m_BodyList : nullptr; body != nullptr && !anyMoving; body = body->m_Next)
        anyMoving = body->IsMoving();
    if (!anyMoving)
    {
        m_StepComplete = true;
        return;
    }

    // The contact limit is the one that is met first: an island starts with two bodies and one
    // contact, and each of the 31 further contacts adds at most one body, giving 33 at most.
    b2SolverIsland island(64, 32, 0, &m_Stack, m_PairManager.m_Events);

    // Only a fresh step resets this state. When an interrupted phase resumes, the sweep starts,
    // cached fractions and impact counts must carry over.
    if (m_StepComplete)
    {
        for (b2Body* body = m_BodyList; body != nullptr; body = body->m_Next)
        {
            body->m_Flags &= ~static_cast<uint16_t>(b2Body::kInIsland);
            body->m_Sweep.startFraction = 0.0f;
        }
        for (b2PairContact* contact = m_PairManager.m_ContactList; contact != nullptr; contact = contact->m_Next)
        {
            contact->m_Flags &= ~static_cast<uint32_t>(b2PairContact::kInIsland | b2PairContact::kImpactValid);
            contact->m_ImpactCount = 0;
            contact->m_ImpactFraction = 1.0f;
        }
    }

    const int32_t maxImpactSubSteps = 8;
    for (;;)
    {
        b2PairContact* earliest = nullptr;
        float earliestFraction = 1.0f;
        for (b2PairContact* contact = m_PairManager.m_ContactList; contact != nullptr; contact = contact->m_Next)
        {
            // The comparison lets counts 0 to 8 through, so a contact is handled at most nine
            // times per step. Without a limit, a pair that keeps colliding could hold the loop.
            if (!contact->IsEnabled() || contact->m_ImpactCount > maxImpactSubSteps)
                continue;
            float fraction;
            if ((contact->m_Flags & b2PairContact::kImpactValid) != 0)
            {
                fraction = contact->m_ImpactFraction;
            }
            else
            {
                b2Fixture* fixtureA = contact->m_FixtureA;
                b2Fixture* fixtureB = contact->m_FixtureB;
                if (fixtureA->m_IsSensor || fixtureB->m_IsSensor)
                    continue;
                b2Body* bodyA = fixtureA->m_Body;
                b2Body* bodyB = fixtureB->m_Body;
                if (!bodyA->IsMoving() && !bodyB->IsMoving())
                    continue;
                if (!bodyA->IsBullet() && !bodyB->IsBullet())
                    continue;

                // Earlier impacts may have left the two bodies at different times. The one behind
                // is advanced so both sweeps start together: with A at 0.25 and B at 0, B moves up
                // to 0.25.
                float start = bodyA->m_Sweep.startFraction;
                if (bodyA->m_Sweep.startFraction < bodyB->m_Sweep.startFraction)
                {
                    start = bodyB->m_Sweep.startFraction;
                    bodyA->m_Sweep.Advance(start);
                }
                else if (bodyB->m_Sweep.startFraction < bodyA->m_Sweep.startFraction)
                {
                    start = bodyA->m_Sweep.startFraction;
                    bodyB->m_Sweep.Advance(start);
                }

                b2ImpactRequest request;
                request.proxyA.Set(fixtureA->m_Shape, contact->m_ChildA);
                request.proxyA.radius = contact->m_RadiusA;
                request.proxyB.Set(fixtureB->m_Shape, contact->m_ChildB);
                request.proxyB.radius = contact->m_RadiusB;
                request.motionA = bodyA->m_Sweep;
                request.motionB = bodyB->m_Sweep;
                request.tLimit = 1.0f;
                b2ImpactResult result;
                b2ComputeTimeOfImpact(&result, request);
                if (result.state == kImpactTouching)
                {
                    // result.t covers only what remains after start, so it is mapped back to the
                    // whole step: start 0.5 and t 0.4 give 0.5 + 0.5 * 0.4 = 0.7.
                    fraction = start + (1.0f - start) * result.t;
                    if (fraction > 1.0f)
                        fraction = 1.0f;
                }
                else
                {
                    // Any other outcome counts as the end of the step, and it is cached too, so
                    // the pair is not computed again until one of its bodies moves.
                    fraction = 1.0f;
                }
                contact->m_ImpactFraction = fraction;
                contact->m_Flags |= b2PairContact::kImpactValid;
            }
            if (fraction < earliestFraction)
            {
                earliest = contact;
                earliestFraction = fraction;
            }
        }

        // An impact this close to the end is ignored, which also keeps the remaining time above
        // zero for the division in the sub-step.
        if (earliest == nullptr || earliestFraction > 0.9999988f)
        {
            m_StepComplete = true;
            break;
        }

        b2Body* bodyA = earliest->GetBodyA();
        b2Body* bodyB = earliest->GetBodyB();
        // Kept so that the move can be undone if the refresh finds no contact to solve.
        b2MotionSweep savedA = bodyA->m_Sweep;
        b2MotionSweep savedB = bodyB->m_Sweep;
        bodyA->SweepTo(earliestFraction);
        bodyB->SweepTo(earliestFraction);

        earliest->Refresh(m_PairManager.m_Events);
        earliest->m_Flags &= ~static_cast<uint32_t>(b2PairContact::kImpactValid);
        ++earliest->m_ImpactCount;

        if (!earliest->IsEnabled() || !earliest->IsTouching())
        {
            // Disabled so the next scan passes over it; with the old sweeps restored, the same
            // impact would be found again. SyncPose brings the poses back in line with those
            // sweeps.
            earliest->SetEnabled(false);
            bodyA->m_Sweep = savedA;
            bodyB->m_Sweep = savedB;
            bodyA->SyncPose();
            bodyB->SyncPose();
            continue;
        }

        bodyA->Wake();
        bodyB->Wake();
        island.Clear();
        island.AddBody(bodyA);
        island.AddBody(bodyB);
        island.AddContact(earliest);
        bodyA->m_Flags |= b2Body::kInIsland;
        bodyB->m_Flags |= b2Body::kInIsland;
        earliest->m_Flags |= b2PairContact::kInIsland;

        b2Body* impactBodies[2] = {bodyA, bodyB};
        // Adds the direct neighbours of the two bodies, one level deep; the neighbours' own
        // contacts are not followed.
        for (b2Body* body : impactBodies)
        {
            if (body->m_Type != kDynamicBody)
                continue;
            for (b2ContactLink* link = body->m_ContactList; link != nullptr; link = link->next)
            {
                if (island.m_BodyCount == island.m_BodyCapacity || island.m_ContactCount == island.m_ContactCapacity)
                    break;
                b2PairContact* contact = link->contact;
                if ((contact->m_Flags & b2PairContact::kInIsland) != 0)
                    continue;
                b2Body* other = link->other;
                // Between two dynamic bodies at least one must be a bullet, while static and
                // kinematic neighbours are considered either way.
                if (other->m_Type == kDynamicBody && !body->IsBullet() && !other->IsBullet())
                    continue;
                if (contact->m_FixtureA->m_IsSensor || contact->m_FixtureB->m_IsSensor)
                    continue;

                // A neighbour outside the island has not been moved to the moment of impact yet.
                // Its sweep is saved first, so it can be put back if the two turn out not to
                // touch.
                b2MotionSweep savedOther = other->m_Sweep;
                if ((other->m_Flags & b2Body::kInIsland) == 0)
                    other->SweepTo(earliestFraction);
                contact->Refresh(m_PairManager.m_Events);
                if (!contact->IsEnabled() || !contact->IsTouching())
                {
                    other->m_Sweep = savedOther;
                    other->SyncPose();
                    continue;
                }
                contact->m_Flags |= b2PairContact::kInIsland;
                island.AddContact(contact);
                if ((other->m_Flags & b2Body::kInIsland) != 0)
                    continue;
                other->m_Flags |= b2Body::kInIsland;
                if (!other->IsStatic())
                {
                    other->m_Flags |= b2Body::kAwake;
                    other->m_SleepTime = 0.0f;
                }
                island.AddBody(other);
            }
        }

        b2StepParams subStep;
        // Only the time after the impact is simulated: with a step of 1/60 s and an impact at
        // 0.25, that is 0.75 / 60 = 0.0125 s, with an inverse of 80.
        subStep.stepTime = (1.0f - earliestFraction) * step.stepTime;
        subStep.inverseStepTime = 1.0f / subStep.stepTime;
        subStep.stepRatio = 1.0f;
        subStep.positionPasses = 20;
        subStep.velocityPasses = step.velocityPasses;
        subStep.useWarmStart = false;
        // The two indices tell the solver which of the island's bodies made the impact.
        island.SolveImpactStep(subStep, bodyA->m_IslandIndex, bodyB->m_IslandIndex);

        for (int32_t i = 0; i < island.m_BodyCount; ++i)
        {
            b2Body* body = island.m_Bodies[i];
            body->m_Flags &= ~static_cast<uint16_t>(b2Body::kInIsland);
            if (body->m_Type != kDynamicBody)
                continue;
            body->RefreshProxies();
            // The body has moved, so cached fractions of its contacts no longer hold and are
            // computed anew in the next scan. Clearing kInIsland lets these contacts join a later
            // sub-step.
            for (b2ContactLink* link = body->m_ContactList; link != nullptr; link = link->next)
                link->contact->m_Flags &= ~static_cast<uint32_t>(b2PairContact::kInIsland | b2PairContact::kImpactValid);
        }

        // Contacts made here go to the head of the list, so the next scan already considers them.
        m_PairManager.CollectNewPairs();
        if (kStopAfterFirstImpact)
        {
            // Leaves the remaining impacts to the next RunStep, which keeps the state reached here
            // instead of resetting it.
            m_StepComplete = false;
            break;
        }
    }
}
} // namespace solver2d
