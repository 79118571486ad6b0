// The collision and trigger modules on the real 3D physics: 1,000 seeded particles falling onto a
// static box and a sphere collider hit where an analytic sphere sweep in double precision says
// (the box exactly, the ball within the physics' own accuracy), their events name the colliders
// sorted by body, each bounces off the physics' answer with its speed kept, and a trigger box
// lists the particles inside it.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <utility>
#include <vector>

#include "Runtime/Math/Random.h"
#include "Runtime/Objects/Managers/GlobalManagerTable.h"
#include "Runtime/Objects/Object/WorldState.h"
#include "Runtime/Particles/Modules/Collision/ParticleCollisionRecords.h"
#include "Runtime/Particles/Modules/ParticleSystemModules.h"
#include "Runtime/Particles/Storage/ParticleSystemParticles.h"
#include "Runtime/Particles/System/ParticleSystem.h"
#include "Runtime/Particles/System/ParticleSystemReadOnlyState.h"
#include "Runtime/Particles/System/ParticleSystemUpdateContext.h"
#include "Runtime/Physics/Colliders/BoxCollider.h"
#include "Runtime/Physics/Colliders/SphereCollider.h"
#include "Runtime/Physics/Manager/PhysicsModuleService.h"
#include "Runtime/Physics/Manager/Tests/PhysicsModuleTest.h"
#include "Runtime/Player/Time/TimeManager.h"

namespace
{
struct Vec3d
{
    double x, y, z;
};

class ParticleWorldCollisionTest : public PhysicsModuleTest
{
protected:
    void SetUp() override
    {
        // The query service is the module's object, made before the fixture counts "Physics".
        CreatePhysicsModuleInterface();
        PhysicsModuleTest::SetUp();
        m_Time = static_cast<TimeManager*>(CreateObjectOfType(TimeManager::GetClassTypeRecord()));
        m_PreviousTime = GetGlobalManagerByIndex(kGlobalManagerTimeManager);
        SetGlobalManagerByIndex(kGlobalManagerTimeManager, m_Time);
        m_WasPlaying = IsWorldPlaying();
        SetWorldPlaying(false);
    }
    void TearDown() override
    {
        SetWorldPlaying(m_WasPlaying);
        SetGlobalManagerByIndex(kGlobalManagerTimeManager, m_PreviousTime);
        DestroyObjectInstance(m_Time);
        PhysicsModuleTest::TearDown();
        DestroyPhysicsModuleInterface();
    }

    // A world-space system, shape off, no gravity, particles of size 0.2 (radius 0.1).
    ParticleSystem& MakeSystem()
    {
        GameObject& emitter = MakeGameObject("emitter", {"ParticleSystem"});
        ParticleSystem& system = *Get<ParticleSystem>(emitter);
        ParticleSystemReadOnlyState& settings = system.GetReadOnlyState();
        settings.autoRandomSeed = false;
        settings.moveWithTransform = kParticleSimulationWorld;
        settings.looping = false;
        settings.lengthInSec = 100.0f;
        ParticleSystemModules& modules = system.GetModules();
        modules.emission.rateOverTime.Reset(kMinMaxCurveScalar, 0.0f);
        modules.shape.SetEnabled(false);
        modules.initial.startLifetime.Reset(kMinMaxCurveScalar, 100.0f);
        modules.initial.startSize.Reset(kMinMaxCurveScalar, 0.2f);
        modules.initial.startSpeed.Reset(kMinMaxCurveScalar, 0.0f);
        modules.initial.maxNumParticles = 5000;
        system.Play();
        return system;
    }

    TimeManager* m_Time = nullptr;
    GameManager* m_PreviousTime = nullptr;
    bool m_WasPlaying = false;
};

constexpr double kRadius = 0.1;
constexpr float kStep = 0.02f;
} // namespace

TEST_F(ParticleWorldCollisionTest, ParticlesFallingOntoABoxAndASphereHitWhereTheSweepMeetsThemAndBounceOffTheAnswer)
{
    // A unit box round the origin and a sphere of radius 0.5 at x = 3.
    MakeGameObject("box", {"BoxCollider"});
    GameObject& ball = MakeGameObject("ball", {"SphereCollider"}, Vector3f(3.0f, 0.0f, 0.0f));
    const int32_t boxID = Get<BoxCollider>(*m_GameObjects[0])->GetInstanceID();
    const int32_t ballID = Get<SphereCollider>(ball)->GetInstanceID();

    ParticleSystem& system = MakeSystem();
    CollisionModule& collision = system.GetModules().collision;
    collision.SetEnabled(true);
    collision.type = 1;
    collision.collisionMessages = true;
    collision.radiusScale = 1.0f;
    constexpr size_t kCount = 1000;
    system.Emit(int32_t(kCount));
    ParticleSystemParticles& p = system.GetParticles();
    ASSERT_EQ(p.GetParticleCount(), kCount);
    // Half above the box's top face (away from its edges), half above the ball; each falls at
    // 5 to 15 units a second and starts within one step of its contact.
    Rand random(42);
    std::vector<Vec3d> start(kCount);
    std::vector<Vec3d> velocity(kCount);
    for (size_t i = 0; i < kCount; ++i)
    {
        const bool onBall = i % 2 == 1;
        const double speed = 5.0 + 10.0 * random.GetFloat();
        const double ox = (random.GetFloat() * 2.0 - 1.0) * (onBall ? 0.3 : 0.35);
        const double oz = (random.GetFloat() * 2.0 - 1.0) * (onBall ? 0.3 : 0.35);
        const double contactY = onBall ? std::sqrt((0.5 + kRadius) * (0.5 + kRadius) - ox * ox - oz * oz) : 0.5 + kRadius;
        // Past the contact by a part of this step's fall: the step's segment crosses it.
        const double y = contactY - speed * kStep * (0.1 + 0.8 * random.GetFloat());
        start[i] = Vec3d{(onBall ? 3.0 : 0.0) + ox, y + speed * kStep, oz};
        velocity[i] = Vec3d{0.0, -speed, 0.0};
        p.position.x[i] = float(start[i].x);
        p.position.y[i] = float(start[i].y);
        p.position.z[i] = float(start[i].z);
        p.velocity.x[i] = 0.0f;
        p.velocity.y[i] = float(-speed);
        p.velocity.z[i] = 0.0f;
    }
    system.UpdateImmediate(false, false, 0, kStep);
    ASSERT_EQ(p.GetParticleCount(), kCount);
    ASSERT_EQ(p.collisionEvents.size(), kCount) << "every particle hits in its step";

    // The events are sorted by body; each names its particle by where it touched.
    size_t boxHits = 0;
    int32_t previousBody = INT32_MIN;
    std::map<std::pair<float, float>, ParticleCollisionEvent> byPlace;
    for (const ParticleCollisionEventRecord& record : p.collisionEvents)
    {
        const ParticleCollisionEvent event = FromCollisionRecord(record);
        EXPECT_LE(previousBody, event.bodyInstanceID);
        previousBody = event.bodyInstanceID;
        const bool onBall = event.colliderInstanceID == ballID;
        ASSERT_TRUE(onBall || event.colliderInstanceID == boxID);
        boxHits += onBall ? 0 : 1;
        // The analytic contact of a vertical fall at this x, z.
        const double ox = double(event.intersection.x) - (onBall ? 3.0 : 0.0);
        const double oz = double(event.intersection.z);
        Vec3d n{0.0, 1.0, 0.0};
        double y = 0.5 + kRadius;
        if (onBall)
        {
            const double R = 0.5 + kRadius;
            y = std::sqrt(R * R - ox * ox - oz * oz);
            n = Vec3d{ox / R, y / R, oz / R};
        }
        // Against the box's face the physics' contact and normal are exact. Against the ball off
        // its centre line its sweep stops up to a hundredth inside the exact contact and its normal
        // leans up to 1.2 % further from the vertical than the exact one (the physics' accuracy,
        // not this layer's; the response below is checked against what the physics answered).
        const double tolerance = onBall ? 2e-2 : 1e-4;
        EXPECT_NEAR(event.intersection.y, y, onBall ? 1e-2 : 1e-4);
        EXPECT_NEAR(event.normal.x, n.x, tolerance);
        EXPECT_NEAR(event.normal.y, n.y, tolerance);
        EXPECT_NEAR(event.normal.z, n.z, tolerance);
        byPlace[{event.intersection.x, event.intersection.z}] = event;
    }
    EXPECT_EQ(boxHits, kCount / 2);

    // Bounce 1, dampen 0: each velocity is its mirror about the surface normal the physics found,
    // and the position its mirror about the contact, computed here in double precision.
    ASSERT_EQ(byPlace.size(), kCount);
    for (size_t i = 0; i < kCount; ++i)
    {
        SCOPED_TRACE(i);
        const auto found = byPlace.find({float(start[i].x), float(start[i].z)});
        ASSERT_NE(found, byPlace.end());
        const ParticleCollisionEvent& event = found->second;
        const Vec3d n{event.normal.x, event.normal.y, event.normal.z};
        const Vec3d& v = velocity[i];
        EXPECT_NEAR(event.velocity.y, v.y, 1e-4);
        const double vn = v.x * n.x + v.y * n.y + v.z * n.z;
        EXPECT_NEAR(p.velocity.x[i], v.x - 2.0 * vn * n.x, 1e-4 * 15.0);
        EXPECT_NEAR(p.velocity.y[i], v.y - 2.0 * vn * n.y, 1e-4 * 15.0);
        EXPECT_NEAR(p.velocity.z[i], v.z - 2.0 * vn * n.z, 1e-4 * 15.0);
        const double speed = std::sqrt(double(p.velocity.x[i]) * p.velocity.x[i] + double(p.velocity.y[i]) * p.velocity.y[i] +
            double(p.velocity.z[i]) * p.velocity.z[i]);
        EXPECT_NEAR(speed, -v.y, 1e-4 * 15.0) << "the speed is kept";
        const Vec3d end{start[i].x, start[i].y + v.y * kStep, start[i].z};
        const Vec3d contact{event.intersection.x, event.intersection.y, event.intersection.z};
        const Vec3d d{end.x - contact.x, end.y - contact.y, end.z - contact.z};
        const double dn = d.x * n.x + d.y * n.y + d.z * n.z;
        EXPECT_NEAR(p.position.x[i], contact.x + d.x - 2.0 * dn * n.x, 1e-4);
        EXPECT_NEAR(p.position.y[i], contact.y + d.y - 2.0 * dn * n.y, 1e-4);
        EXPECT_NEAR(p.position.z[i], contact.z + d.z - 2.0 * dn * n.z, 1e-4);
    }
}

TEST_F(ParticleWorldCollisionTest, ATriggerBoxReportsTheParticlesInsideIt)
{
    GameObject& box = MakeGameObject("trigger", {"BoxCollider"});
    Get<BoxCollider>(box)->SetIsTrigger(true);
    ParticleSystem& system = MakeSystem();
    TriggerModule& trigger = system.GetModules().trigger;
    trigger.SetEnabled(true);
    trigger.colliders[0] = Get<BoxCollider>(box)->GetInstanceID();
    trigger.inside = TriggerModule::kActionCallback;
    trigger.outside = TriggerModule::kActionCallback;
    system.Emit(8);
    ParticleSystemParticles& p = system.GetParticles();
    // Every other particle at rest inside the box, the others far outside.
    for (size_t i = 0; i < 8; ++i)
    {
        p.position.x[i] = i % 2 == 0 ? 0.1f * float(i) - 0.35f : 5.0f + float(i);
        p.position.y[i] = 0.0f;
        p.position.z[i] = 0.0f;
        p.velocity.x[i] = p.velocity.y[i] = p.velocity.z[i] = 0.0f;
    }
    // The module's step as the update runs it, on the colliders the main thread gathers.
    ParticleSystemUpdateContext context;
    trigger.GatherColliders(context);
    ASSERT_EQ(context.triggerCollider3DCount, 1);
    trigger.Update(&context, system.GetReadOnlyState(), system.GetState(), p, 0, kStep);
    const std::vector<uint32_t> inside(p.triggerParticleIndices[kParticleTriggerInside].begin(),
        p.triggerParticleIndices[kParticleTriggerInside].end());
    const std::vector<uint32_t> outside(p.triggerParticleIndices[kParticleTriggerOutside].begin(),
        p.triggerParticleIndices[kParticleTriggerOutside].end());
    EXPECT_EQ(inside, (std::vector<uint32_t>{0, 2, 4, 6}));
    EXPECT_EQ(outside, (std::vector<uint32_t>{1, 3, 5, 7}));
}
