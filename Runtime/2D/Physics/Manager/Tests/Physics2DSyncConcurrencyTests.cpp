// The transform-change collectors of SyncTransforms on seven workers while the main thread changes
// Transforms between steps: every collection finds exactly the bodies and colliders that were
// moved, each written by one job into its own row, and the solver ends where the Transforms are.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <vector>

#include "Runtime/2D/Physics/Bodies/Rigidbody2D.h"
#include "Runtime/2D/Physics/Colliders/CircleCollider2D.h"
#include "Runtime/2D/Physics/Manager/Physics2DManager.h"
#include "Runtime/2D/Physics/Manager/Tests/Physics2DTestScope.h"
#include "Runtime/2D/Solver/Dynamics/Body.h"
#include "Runtime/2D/Solver/Dynamics/Fixture.h"
#include "Runtime/2D/Solver/Shapes/CircleShape.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Objects/TransformDispatch/TransformChangeDispatch.h"

namespace
{
// Each round moves some Transforms, runs one step and then compares all 400 bodies and all 400
// circles with their Transforms, so a change that was missed and a change written to the wrong
// object both show.
TEST(Physics2DSyncConcurrency, CollectorsOnSevenWorkersFindEveryMovedBodyAndCollider)
{
    // The queue is made before the scope and destroyed after the inner block closes, so the
    // workers exist for the world's whole life.
    CreateJobQueue("Physics2D Sync Concurrency", "Worker Thread", 7);
    // Every collection goes wide, however few Transforms a round moves.
    TransformChangeDispatch& dispatch = *GetTransformChangeDispatch();
    // The dispatch is obtained from a global accessor, so the old setting is kept here and put
    // back after the scope has gone.
    const int32_t minimumBlocksPerJob = dispatch.GetMinimumBlocksPerJob();
    dispatch.SetMinimumBlocksPerJob(1);
    {
        Physics2DTestScope scope;
        constexpr int32_t kBodies = 400;
        std::vector<Rigidbody2D*> bodies;
        std::vector<Transform*> staticColliders;
        std::vector<CircleCollider2D*> circles;
        for (int32_t i = 0; i < kBodies; ++i)
        {
            GameObject* node = scope.MakeNode("Body");
            node->GetTransform()->SetPosition(Vector3f(float(i), 0.0f, 0.0f));
            auto* body = scope.Add<Rigidbody2D>(*node);
            // A kinematic body takes no gravity and no push from contacts, so without a velocity
            // it stays where its Transform puts it.
            body->SetBodyType(Rigidbody2D::kKinematic, false);
            bodies.push_back(body);
            // Colliders without a body sit on the ground: a move rebuilds their shapes there.
            GameObject* loose = scope.MakeNode("Loose");
            loose->GetTransform()->SetPosition(Vector3f(float(i), 50.0f, 0.0f));
            circles.push_back(scope.Add<CircleCollider2D>(*loose));
            staticColliders.push_back(loose->GetTransform());
        }
        std::mt19937 random(1234);
        // Both bounds are inclusive, hence the minus one.
        std::uniform_int_distribution<int32_t> pick(0, kBodies - 1);
        for (int32_t round = 0; round < 20; ++round)
        {
            SCOPED_TRACE(round);
            // These are 40 picks with repeats allowed, so a round moves at most 40 bodies and 40
            // colliders.
            for (int32_t moved = 0; moved < kBodies / 10; ++moved)
            {
                const int32_t index = pick(random);
                // The offset differs in every round, from 0.5 in the first to 10 in the last, so a
                // picked object always leaves its old place. Body 7 picked in round 2 goes to
                // (8.5, 1.5).
                const float offset = float(round + 1) * 0.5f;
                bodies[size_t(index)]->GetGameObjectPtr()->GetTransform()->SetPosition(
                    Vector3f(float(index) + offset, offset, 0.0f));
                // The collider is a second, independent pick; only its x comes from the body's
                // index.
                staticColliders[size_t(pick(random))]->SetPosition(Vector3f(float(index), 50.0f + offset, 0.0f));
            }
            ASSERT_TRUE(scope.Step());
            // The unmoved objects are checked too, since a wrong row could disturb them.
            for (int32_t i = 0; i < kBodies; ++i)
            {
                const Vector3f position = bodies[size_t(i)]->GetGameObjectPtr()->GetTransform()->GetPosition();
                const solver2d::b2Vec2& placed = bodies[size_t(i)]->GetBody()->m_Pose.position;
                ASSERT_FLOAT_EQ(placed.x, position.x) << "body " << i;
                ASSERT_FLOAT_EQ(placed.y, position.y) << "body " << i;
                const Vector3f centre = staticColliders[size_t(i)]->GetPosition();
                // Exactly one shape means that a rebuild replaced the old circle instead of adding
                // to it.
                ASSERT_EQ(circles[size_t(i)]->GetShapes().size(), 1u);
                const auto* circle =
                    static_cast<const solver2d::b2CircleShape*>(circles[size_t(i)]->GetShapes()[0]->GetShape());
                ASSERT_FLOAT_EQ(circle->m_p.x, centre.x) << "collider " << i;
                ASSERT_FLOAT_EQ(circle->m_p.y, centre.y) << "collider " << i;
            }
        }
    }
    dispatch.SetMinimumBlocksPerJob(minimumBlocksPerJob);
    DestroyJobQueue();
}
} // namespace
