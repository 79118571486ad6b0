// The physics manager's step runs as a job on the job system: a pile of bodies steps to the same
// bytes with 0, 1, 3 and 7 workers, and interpolating bodies keep their previous poses in jobs of
// their own.
#include <gtest/gtest.h>

#include <vector>

#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Physics/Bodies/Rigidbody.h"
#include "Runtime/Physics/Kit/KitActor.h"
#include "Runtime/Physics/Manager/Tests/PhysicsModuleTest.h"

namespace
{
class RigidbodyWorkersConcurrency : public PhysicsModuleTest
{
protected:
    std::vector<float> StepPile()
    {
        MakeGameObject("floor", {"BoxCollider"}, Vector3f(0.0f, -0.5f, 0.0f), Vector3f(40.0f, 1.0f, 40.0f));
        std::vector<GameObject*> bodies;
        for (int i = 0; i < 20; ++i)
            bodies.push_back(&MakeGameObject("body", {"Rigidbody", i % 2 == 0 ? "BoxCollider" : "SphereCollider"},
                Vector3f(0.2f * (i % 3), 0.6f + 1.1f * i, 0.1f * (i % 2))));
        for (int step = 0; step < 120; ++step)
            m_Manager->Simulate(0.02f);
        std::vector<float> poses;
        for (GameObject* body : bodies)
        {
            const Vector3f p = body->GetTransform()->GetPosition();
            const Quaternionf q = body->GetTransform()->GetRotation();
            poses.insert(poses.end(), {p.x, p.y, p.z, q.x, q.y, q.z, q.w});
        }
        return poses;
    }
};

// Enough interpolating bodies for several jobs: each is drawn halfway between the pose it had
// before the step and the one after, whichever job kept it.
TEST_F(RigidbodyWorkersConcurrency, InterpolatingBodiesKeepTheirPreviousPosesInJobs)
{
    for (const int32_t workers : {0, 3})
    {
        SCOPED_TRACE(workers);
        TearDown();
        if (workers > 0)
            CreateJobQueue("Physics Test Jobs", "Physics Worker", workers);
        SetUp();
        std::vector<Rigidbody*> bodies;
        for (int i = 0; i < 600; ++i)
        {
            GameObject& ball = MakeGameObject("ball", {"SphereCollider", "Rigidbody"}, Vector3f(2.0f * (i % 30), 10.0f, 2.0f * (i / 30)));
            bodies.push_back(Get<Rigidbody>(ball));
            bodies.back()->SetInterpolation(1);
        }
        m_Manager->Simulate(0.02f);
        std::vector<float> before;
        for (Rigidbody* body : bodies)
            before.push_back(body->GetActor()->GetGlobalPose().p.y);
        m_Manager->Simulate(0.02f);
        m_Manager->PostUpdateAt(m_Manager->GetLastSimulationTime() + 0.01);
        for (size_t i = 0; i < bodies.size(); ++i)
        {
            const float after = bodies[i]->GetActor()->GetGlobalPose().p.y;
            ASSERT_NEAR(bodies[i]->GetGameObjectPtr()->GetTransform()->GetPosition().y, 0.5f * (before[i] + after), 1e-5f) << i;
        }
        TearDown();
        if (workers > 0)
            DestroyJobQueue();
        SetUp();
    }
}

TEST_F(RigidbodyWorkersConcurrency, APileStepsToTheSameBytesOnAnyNumberOfWorkers)
{
    ExpectSameBytesOnEveryWorkerCount([&] { return StepPile(); });
}
} // namespace
