// The physics game's native step (no scripts) inside the physics manager's step job: every body's
// pose after the game's steps is the same to the byte on 0, 1, 3 and 7 workers.
#include <gtest/gtest.h>

#include <vector>

#include "Runtime/Physics/Bodies/Rigidbody.h"
#include "Runtime/Physics/Colliders/Tests/MeshColliderTestMeshes.h"
#include "Runtime/Physics/Kit/KitActor.h"
#include "Tests/PhysicsGame/PhysicsGameNativeScene.h"

namespace
{
class PhysicsGameWorkersConcurrency : public MeshColliderTestBase
{
protected:
    std::vector<float> StepGame()
    {
        const PhysicsGameScene& scene = GetPhysicsGameScene();
        PhysicsGameNativeScene native(scene, *m_Manager);
        for (int step = 0; step < scene.steps; ++step)
            native.Step();
        std::vector<float> poses;
        for (size_t i = 0; i < scene.bodies.size(); ++i)
        {
            const KitTransform pose = native.Body(i).GetActor()->GetGlobalPose();
            poses.insert(poses.end(), {pose.p.x, pose.p.y, pose.p.z, pose.q.x, pose.q.y, pose.q.z, pose.q.w});
        }
        return poses;
    }
};

TEST_F(PhysicsGameWorkersConcurrency, TheGamesStepGivesTheSameBytesOnEveryWorkerCount)
{
    ExpectSameBytesOnEveryWorkerCount([&] { return StepGame(); });
}
} // namespace
