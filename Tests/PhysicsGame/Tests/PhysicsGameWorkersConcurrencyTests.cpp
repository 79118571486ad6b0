// The physics game's native step (no scripts) inside the physics manager's step job: every body's
// pose, the walker's position and the car's wheels after the game's steps are the same to the
// byte on 0, 1, 3 and 7 workers.
#include <gtest/gtest.h>

#include <vector>

#include "Runtime/Physics/Bodies/Rigidbody.h"
#include "Runtime/Physics/Character/CharacterController.h"
#include "Runtime/Physics/Kit/KitActor.h"
#include "Runtime/Physics/Vehicles/WheelCollider.h"
#include "Tests/PhysicsGame/PhysicsGameNativeScene.h"
#include "Tests/PhysicsGame/Tests/PhysicsGameTest.h"

namespace
{
class PhysicsGameWorkersConcurrency : public PhysicsGameTest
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
        const Vector3f walked = native.Walker()->GetGameObjectPtr()->GetTransform()->GetPosition();
        poses.insert(poses.end(), {walked.x, walked.y, walked.z});
        for (const WheelCollider* wheel : native.CarWheels())
        {
            Vector3f position;
            Quaternionf rotation;
            wheel->GetWorldPose(position, rotation);
            poses.insert(poses.end(), {position.x, position.y, position.z, rotation.x, rotation.y, rotation.z, rotation.w,
                wheel->GetSuspensionCompression(), wheel->GetRpm()});
        }
        return poses;
    }
};

TEST_F(PhysicsGameWorkersConcurrency, TheGamesStepGivesTheSameBytesOnEveryWorkerCount)
{
    ExpectSameBytesOnEveryWorkerCount([&] { return StepGame(); });
}
} // namespace
