// The joints step inside the physics manager's step job: a ragdoll-like tangle of every joint
// kind falling onto a floor, a joint breaking on the way, and a character controller walking into
// it between the steps, step to the same bytes with 0, 1, 3 and 7 workers.
#include <gtest/gtest.h>

#include <vector>

#include "Runtime/Physics/Character/CharacterController.h"
#include "Runtime/Physics/Joints/CharacterJoint.h"
#include "Runtime/Physics/Joints/ConfigurableJoint.h"
#include "Runtime/Physics/Joints/HingeJoint.h"
#include "Runtime/Physics/Joints/SpringJoint.h"
#include "Runtime/Physics/Joints/Tests/JointTestScene.h"

namespace
{
// Runs on the shared joint scene; its one helper builds and steps the whole tangle and returns
// plain numbers, so two runs can be compared byte for byte.
class JointWorkersConcurrency : public JointTestScene
{
protected:
    // Returns 73 floats in a fixed order: the walker's position (3), then a position and rotation
    // for each of the ten links (7 each). Any difference in the simulation ends up in one of them.
    std::vector<float> StepTangle()
    {
        MakeGameObject("floor", {"BoxCollider"}, Vector3f(0.0f, -0.5f, 0.0f), Vector3f(40.0f, 1.0f, 40.0f));
        static const char* const kKinds[] = {"HingeJoint", "CharacterJoint", "ConfigurableJoint", "SpringJoint", "FixedJoint"};
        std::vector<GameObject*> bodies;
        for (int i = 0; i < 10; ++i)
        {
            // The height cycles over three levels and z creeps up by 0.1, so the chain starts out
            // of line: link 4 is at (4.8, 4.3, 0.4).
            GameObject& body = MakeBody("link", {}, Vector3f(1.2f * i, 4.0f + 0.3f * (i % 3), 0.1f * i));
            body.AddComponentByName(kKinds[i % 5], nullptr);
            Joint* joint = static_cast<Joint*>(FindComponentOfType(body, *Joint::GetClassTypeRecord()));
            joint->SetAnchor(Vector3f(-0.6f, 0.0f, 0.0f));
            // Link 4 takes the FixedJoint (4 % 5); link 9 has one too but gets no limit here.
            if (i == 4)
                joint->SetBreakForce(5.0f);
            // The first link hangs from the world, each later one from the link before it.
            if (!bodies.empty())
                joint->SetConnectedBody(Get<Rigidbody>(*bodies.back())->GetInstanceID());
            else
                joint->SetConnectedBody(0);
            bodies.push_back(&body);
        }
        GameObject& walker = MakeGameObject("walker", {"CharacterController"}, Vector3f(6.0f, 1.08f, 3.0f));
        CharacterController& controller = *Get<CharacterController>(walker);
        for (int i = 0; i < 150; ++i)
        {
            // Over 150 moves the walker asks for -4.5 in z, from 3 towards -1.5, which crosses the
            // links' starting range of 0 to 0.9.
            controller.Move(Vector3f(0.0f, -0.1f, -0.03f));
            Step(1);
        }
        std::vector<float> poses;
        const Vector3f walked = walker.GetTransform()->GetPosition();
        poses.insert(poses.end(), {walked.x, walked.y, walked.z});
        for (GameObject* body : bodies)
        {
            const KitTransform pose = Get<Rigidbody>(*body)->GetActor()->GetGlobalPose();
            poses.insert(poses.end(), {pose.p.x, pose.p.y, pose.p.z, pose.q.x, pose.q.y, pose.q.z, pose.q.w});
        }
        return poses;
    }
};

TEST_F(JointWorkersConcurrency, JointsStepToTheSameBytesOnAnyNumberOfWorkers)
{
    ExpectSameBytesOnEveryWorkerCount([&] { return StepTangle(); });
}
} // namespace
