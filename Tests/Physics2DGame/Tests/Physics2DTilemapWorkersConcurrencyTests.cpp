// The 2D physics game's tilemap level built in process by the game's own writer and stepped with
// the job queue at 0, 1, 3 and 7 workers: every step leaves the same bodies and the same contacts,
// bit for bit, whatever the number of workers that collect the transform changes.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "Runtime/2D/Physics/Manager/Physics2DManager.h"
#include "Runtime/2D/Physics/Manager/Tests/Physics2DTestScope.h"
#include "Runtime/2D/Solver/Dynamics/Body.h"
#include "Runtime/2D/Solver/Dynamics/Fixture.h"
#include "Runtime/2D/Solver/Dynamics/PairContact.h"
#include "Runtime/2D/Solver/Dynamics/PhysicsWorld.h"
#include "Runtime/2D/Tilemaps/Collision/TilemapCollider2D.h"
#include "Runtime/2D/Tilemaps/TilemapModule.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Objects/Behaviours/BehaviourManager.h"
#include "Runtime/Objects/GameObject/ApplyLoadedStateQueue.h"
#include "Runtime/Objects/Object/WorldState.h"
#include "Tests/GameWriting/GameFileObjects.h"
#include "Tests/GameWriting/GameScripts.h"
#include "Tests/Physics2DGame/Physics2DGame.h"

namespace physics2dtilemapworkers
{
constexpr int kSteps = 300;

void Bits(std::ostringstream& out, float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    out << ' ' << std::hex << bits << std::dec;
}

// The solver's bodies and contacts in the world's own order: bodies by their place in the list,
// fixtures by their body and place on it.
std::string DumpWorld(const solver2d::b2PhysicsWorld& world)
{
    std::ostringstream out;
    std::vector<const solver2d::b2Body*> bodies;
    for (const solver2d::b2Body* body = world.GetBodyList(); body != nullptr; body = body->m_Next)
    {
        bodies.push_back(body);
        out << "body " << bodies.size() - 1;
        Bits(out, body->GetWorldCenter().x);
        Bits(out, body->GetWorldCenter().y);
        Bits(out, body->GetAngle());
        Bits(out, body->m_LinearVelocity.x);
        Bits(out, body->m_LinearVelocity.y);
        Bits(out, body->m_AngularVelocity);
        out << " awake=" << body->IsAwake() << "\n";
    }
    const auto name = [&](const solver2d::b2Fixture* fixture) {
        std::ostringstream text;
        for (size_t b = 0; b < bodies.size(); ++b)
        {
            int index = 0;
            for (const solver2d::b2Fixture* f = bodies[b]->m_FixtureList; f != nullptr; f = f->m_Next, ++index)
                if (f == fixture)
                    text << b << "." << index;
        }
        return text.str();
    };
    for (const solver2d::b2PairContact* contact = world.GetContactList(); contact != nullptr; contact = contact->m_Next)
    {
        const solver2d::b2ContactManifold& manifold = contact->GetManifold();
        out << "contact " << name(contact->GetFixtureA()) << " " << name(contact->GetFixtureB()) << " touching=" << contact->IsTouching()
            << " points=" << manifold.pointCount;
        for (int32_t i = 0; i < manifold.pointCount && i < 2; ++i)
        {
            Bits(out, manifold.points[i].localPoint.x);
            Bits(out, manifold.points[i].localPoint.y);
            Bits(out, manifold.points[i].normalImpulse);
            Bits(out, manifold.points[i].tangentImpulse);
        }
        out << "\n";
    }
    return out.str();
}

// One dump per step of the level built and stepped with `workers` job workers (0: no queue).
std::vector<std::string> StepLevel(int workers)
{
    if (workers > 0)
        CreateJobQueue("Physics2DTilemapWorkers", "Worker", workers);
    std::vector<std::string> dumps;
    {
        Physics2DTestScope scope([](MessageHandlerTable&) {
            InitializeTilemapClass();
            TilemapCollider2D::InitializeClass();
        });
        {
            SerializedFileFixture fixture = GameFileFixture();
            GameFileObjects objects(fixture);
            std::string error;
            EXPECT_TRUE(MakePhysics2DTilemapLevel(objects, &error)) << error;
            objects.AddToFile();
            // As a scene's load leaves them: every object's loaded state applied, by class, each
            // class in the order made (fathers before their children).
            ApplyLoadedStateQueue queue(kMemTempAlloc);
            for (Object* object : objects.Made())
                queue.Add(*object);
            queue.ApplyAllWithMode(ApplyLoadedStateQueue::kAfterLoadMode);
            // One frame a step, as the player's capture frame rate makes it: the step, then the
            // late updates in which the tilemap's collider builds its shapes.
            for (int n = 0; n < kSteps; ++n)
            {
                EXPECT_TRUE(scope.Step(1));
                GetLateUpdateBehaviourManager()->Update();
                dumps.push_back(DumpWorld(*scope.Manager().GetWorld()));
            }
            // The writer's objects go by plain destruction: their GameObjects leave the world first.
            for (Object* object : objects.Made())
                if (auto* gameObject = dynamic_cast<GameObject*>(object))
                    gameObject->Deactivate(2);
        }
        CleanupTilemapClass();
    }
    if (workers > 0)
        DestroyJobQueue();
    return dumps;
}

TEST(Physics2DTilemapWorkersConcurrency, EveryStepLeavesTheSameBodiesAndContactsOnZeroOneThreeAndSevenWorkers)
{
    const bool wasPlaying = IsWorldPlaying();
    SetWorldPlaying(true);
    const size_t physicsBytes = GetMemoryManager().GetLiveBytes(kMemPhysics2D);
    const size_t tilemapBytes = GetMemoryManager().GetLiveBytes(kMemTilemap);
    const std::vector<std::string> alone = StepLevel(0);
    ASSERT_EQ(alone.size(), size_t(kSteps));
    // The level moves: the bodies fall onto the row and the pendulum swings.
    EXPECT_NE(alone.front(), alone.back());
    EXPECT_NE(alone.back().find("touching=1 points=2"), std::string::npos) << alone.back();
    for (int workers : {1, 3, 7})
    {
        SCOPED_TRACE(workers);
        const std::vector<std::string> dumps = StepLevel(workers);
        ASSERT_EQ(dumps.size(), alone.size());
        for (int n = 0; n < kSteps; ++n)
            ASSERT_EQ(dumps[size_t(n)], alone[size_t(n)]) << "step " << n + 1;
    }
    SetWorldPlaying(wasPlaying);
    // Every run gave back what its world, its shapes and its tiles took.
    EXPECT_EQ(GetMemoryManager().GetLiveBytes(kMemPhysics2D), physicsBytes);
    EXPECT_EQ(GetMemoryManager().GetLiveBytes(kMemTilemap), tilemapBytes);
}
} // namespace physics2dtilemapworkers
