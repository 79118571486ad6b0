// The collision module on the engine's 2D world: seeded particles falling onto a static box and a
// circle collider hit where an analytic circle sweep in double precision says (within the 2D
// solver's accuracy), and bounce off the surface the 2D queries answer.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "Runtime/2D/Physics/Colliders/BoxCollider2D.h"
#include "Runtime/2D/Physics/Colliders/CircleCollider2D.h"
#include "Runtime/2D/Physics/Manager/Tests/Physics2DTestScope.h"
#include "Runtime/2D/Physics/Physics2DSettings.h"
#include "Runtime/Math/Random.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Object/WorldState.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Particles/Modules/Collision/ParticleCollisionRecords.h"
#include "Runtime/Particles/Modules/ParticleSystemModules.h"
#include "Runtime/Particles/Storage/ParticleSystemParticles.h"
#include "Runtime/Particles/System/ParticleSystem.h"
#include "Runtime/Particles/System/ParticleSystemReadOnlyState.h"

namespace
{
constexpr double kRadius2D = 0.1;
constexpr float kStep2D = 0.02f;

TEST(ParticleWorldCollision2D, ParticlesFallingOntoABoxAndACircleHitWhereTheSweepMeetsThemAndBounce)
{
    const bool wasPlaying = IsWorldPlaying();
    SetWorldPlaying(true);
    {
        auto scope = std::make_unique<Physics2DTestScope>();
        scope->Settings().SetGravity(Vector2f(0.0f, 0.0f));
        GameObject* boxNode = scope->MakeNode("box");
        scope->Add<BoxCollider2D>(*boxNode)->SetSize(Vector2f(1.0f, 1.0f));
        GameObject* ballNode = scope->MakeNode("ball");
        ballNode->GetTransform()->SetPosition(Vector3f(3.0f, 0.0f, 0.0f));
        auto* circle = scope->Add<CircleCollider2D>(*ballNode);
        circle->SetRadius(0.5f);
        const int32_t ballID = circle->GetInstanceID();

        GameObject* emitter = scope->MakeNode("emitter");
        auto* system = scope->Add<ParticleSystem>(*emitter);
        ASSERT_NE(system, nullptr);
        ParticleSystemReadOnlyState& settings = system->GetReadOnlyState();
        settings.autoRandomSeed = false;
        settings.moveWithTransform = kParticleSimulationWorld;
        settings.looping = false;
        settings.lengthInSec = 100.0f;
        ParticleSystemModules& modules = system->GetModules();
        modules.emission.rateOverTime.Reset(kMinMaxCurveScalar, 0.0f);
        modules.shape.SetEnabled(false);
        modules.initial.startLifetime.Reset(kMinMaxCurveScalar, 100.0f);
        modules.initial.startSize.Reset(kMinMaxCurveScalar, 0.2f);
        modules.initial.startSpeed.Reset(kMinMaxCurveScalar, 0.0f);
        CollisionModule& collision = modules.collision;
        collision.SetEnabled(true);
        collision.type = 1;
        collision.collisionMode = 1;
        collision.collisionMessages = true;
        system->Play();
        constexpr size_t kCount = 200;
        system->Emit(int32_t(kCount));
        ParticleSystemParticles& p = system->GetParticles();
        ASSERT_EQ(p.GetParticleCount(), kCount);
        Rand random(7);
        std::vector<double> startX(kCount), startY(kCount), speed(kCount);
        for (size_t i = 0; i < kCount; ++i)
        {
            const bool onBall = i % 2 == 1;
            speed[i] = 5.0 + 10.0 * random.GetFloat();
            const double ox = (random.GetFloat() * 2.0 - 1.0) * (onBall ? 0.3 : 0.35);
            const double contactY = onBall ? std::sqrt((0.5 + kRadius2D) * (0.5 + kRadius2D) - ox * ox) : 0.5 + kRadius2D;
            startX[i] = (onBall ? 3.0 : 0.0) + ox;
            startY[i] = contactY - speed[i] * kStep2D * (0.1 + 0.8 * random.GetFloat()) + speed[i] * kStep2D;
            p.position.x[i] = float(startX[i]);
            p.position.y[i] = float(startY[i]);
            p.position.z[i] = 0.0f;
            p.velocity.x[i] = 0.0f;
            p.velocity.y[i] = float(-speed[i]);
            p.velocity.z[i] = 0.0f;
        }
        system->UpdateImmediate(false, false, 0, kStep2D);
        ASSERT_EQ(p.GetParticleCount(), kCount);
        ASSERT_EQ(p.collisionEvents.size(), kCount) << "every particle hits in its step";
        for (const ParticleCollisionEventRecord& record : p.collisionEvents)
        {
            const ParticleCollisionEvent event = FromCollisionRecord(record);
            const bool onBall = event.colliderInstanceID == ballID;
            const double ox = double(event.intersection.x) - (onBall ? 3.0 : 0.0);
            double y = 0.5 + kRadius2D;
            double nx = 0.0;
            double ny = 1.0;
            if (onBall)
            {
                const double R = 0.5 + kRadius2D;
                y = std::sqrt(R * R - ox * ox);
                nx = ox / R;
                ny = y / R;
            }
            // The 2D queries stop the circle 0.003 inside the box's face (with the exact normal),
            // and against the circle off its centre line up to a little over a hundredth inside,
            // with its normal within that (the 2D solver's accuracy, not this layer's).
            const double tolerance = onBall ? 2e-2 : 1e-4;
            EXPECT_NEAR(event.intersection.y, y, onBall ? 2e-2 : 4e-3);
            EXPECT_NEAR(event.normal.x, nx, tolerance);
            EXPECT_NEAR(event.normal.y, ny, tolerance);
        }
        // The 2D contacts lie a little off each particle's line of fall, so the particles are
        // checked against the exact surface: the speed kept (bounce 1, dampen 0), the normal part
        // of the velocity reversed, the tangential part kept, within the solver's accuracy.
        for (size_t i = 0; i < kCount; ++i)
        {
            SCOPED_TRACE(i);
            const bool onBall = i % 2 == 1;
            const double ox = startX[i] - (onBall ? 3.0 : 0.0);
            double nx = 0.0;
            double ny = 1.0;
            if (onBall)
            {
                const double R = 0.5 + kRadius2D;
                nx = ox / R;
                ny = std::sqrt(R * R - ox * ox) / R;
            }
            const double vx = p.velocity.x[i];
            const double vy = p.velocity.y[i];
            EXPECT_NEAR(std::sqrt(vx * vx + vy * vy), speed[i], 1e-4 * 15.0) << "the speed is kept";
            const double tolerance = onBall ? 4e-2 * speed[i] : 1e-4 * 15.0;
            EXPECT_NEAR(vx * nx + vy * ny, speed[i] * ny, tolerance) << "the normal part reversed";
            EXPECT_NEAR(vx * ny - vy * nx, speed[i] * nx, tolerance) << "the tangential part kept";
        }
    }
    SetWorldPlaying(wasPlaying);
}
} // namespace
