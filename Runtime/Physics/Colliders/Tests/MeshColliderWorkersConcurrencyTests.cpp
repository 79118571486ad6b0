// A stack of capsules and boxes on a mesh collider floor, stepped with the step as a job: the
// poses, the rays cast at it and the particles collided with it come out the same bytes with 0, 1,
// 3 and 7 workers.
#include <gtest/gtest.h>

#include <vector>

#include "Runtime/Core/Services/ModuleInterfaceBases.h"
#include "Runtime/Core/Services/ModuleInterfaces.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Physics/Colliders/CapsuleCollider.h"
#include "Runtime/Physics/Colliders/MeshCollider.h"
#include "Runtime/Physics/Colliders/Tests/MeshColliderTestMeshes.h"
#include "Runtime/Physics/Queries/PhysicsQuery.h"

namespace
{
// Holds only the scene and its recording. StepStack asserts nothing itself; a difference shows up
// when the test compares the returned floats.
class MeshColliderWorkersConcurrency : public MeshColliderTestBase
{
protected:
    // Returns one flat list: four samples of ray results followed by particle contacts, then seven
    // floats for each body. The scene is built inside the call, so the test's lambda can run it
    // again from the start.
    std::vector<float> StepStack()
    {
        Mesh& floorMesh = Floor(16, 1.0f);
        GameObject& floor = MakeGameObject("floor", {"MeshCollider"});
        Get<MeshCollider>(floor)->SetSharedMesh(floorMesh.GetInstanceID());
        std::vector<GameObject*> bodies;
        for (int i = 0; i < 12; ++i)
        {
            // Even bodies are capsules and odd ones boxes, starting 1.1 apart in height from 0.6
            // up to 12.7. The small offsets, x of 0, 0.1 or 0.2 and z of 0 or 0.05, keep the
            // column from lining up exactly.
            GameObject& body = MakeGameObject("body", {"Rigidbody", i % 2 == 0 ? "CapsuleCollider" : "BoxCollider"},
                Vector3f(0.1f * (i % 3), 0.6f + 1.1f * i, 0.05f * (i % 2)));
            if (i % 2 == 0)
                Get<CapsuleCollider>(body)->SetDirection(0);
            bodies.push_back(&body);
        }
        std::vector<float> out;
        for (int step = 0; step < 120; ++step)
        {
            // Runs before the sampling check, so samples are taken after steps 0, 30, 60 and 90.
            // The 29 steps after the last sample show only in the final poses.
            m_Manager->Simulate(0.02f);
            if (step % 30 != 0)
                continue;
            // Between steps: a fan of rays and a block of falling particles.
            for (int r = 0; r < 8; ++r)
            {
                PhysicsRay ray;
                ray.origin = Vector3f(-3.0f + r, 8.0f, 0.3f * r);
                ray.direction = Normalize(Vector3f(0.4f, -1.0f, 0.05f * r));
                RaycastHit hit;
                // A miss is stored as -1, so the rays add eight floats to each sample whatever
                // they hit.
                out.push_back(m_Manager->GetQuery().Raycast(ray, hit, 50.0f, 0xFFFFFFFFu, 0) ? hit.distance : -1.0f);
            }
            PhysicsParticleBlock block = {};
            for (int lane = 0; lane < 4; ++lane)
            {
                block.index[lane] = lane;
                // The lanes fall straight down at x -0.4, -0.1, 0.2 and 0.5.
                block.startX[lane] = block.endX[lane] = 0.3f * lane - 0.4f;
                block.startY[lane] = 4.0f;
                block.endY[lane] = -1.0f;
                block.radius[lane] = 0.05f;
            }
            PhysicsParticleCollisionParameters parameters;
            parameters.maxCollisionShapes = 32;
            const float dt4[4] = {0.02f, 0.02f, 0.02f, 0.02f};
            dynamic_array<PhysicsParticleCollisionEvent> events(kMemTempAlloc);
            dynamic_array<PhysicsParticleForce> forces(kMemTempAlloc);
            GetPhysicsQueryInterface().CollideParticlesWithWorld(dt4, &block, 1, 4, parameters, events, forces);
            // Events are appended in the order returned, so a changed order or count alters the
            // result as a changed contact does.
            for (const PhysicsParticleCollisionEvent& event : events)
                out.insert(out.end(), {event.contact[0], event.contact[1], event.contact[2], event.normal[1]});
        }
        for (GameObject* body : bodies)
        {
            const Vector3f p = body->GetTransform()->GetPosition();
            const Quaternionf q = body->GetTransform()->GetRotation();
            out.insert(out.end(), {p.x, p.y, p.z, q.x, q.y, q.z, q.w});
        }
        return out;
    }
};

TEST_F(MeshColliderWorkersConcurrency, AStackOnAMeshFloorStepsAndAnswersQueriesAlikeOnAnyNumberOfWorkers)
{
    ExpectSameBytesOnEveryWorkerCount([&] { return StepStack(); });
}
} // namespace
