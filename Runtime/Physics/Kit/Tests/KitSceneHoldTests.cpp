// A scene holding its added actors out of Bullet's world: a world filled the way a loading scene
// fills it (every body first, the floor after them, each actor changed again while held) steps as
// one built actor by actor; held actors are in the scene but meet nothing until the hold ends, and
// whatever reads the world ends it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Physics/Kit/KitFixedJoint.h"
#include "Runtime/Physics/Kit/KitShape.h"
#include "Runtime/Physics/Kit/Tests/KitTestWorld.h"

namespace
{
constexpr float kHoldStep = 0.02f;
constexpr int kHoldStacks = 3;
constexpr int kHoldLevels = 4;

// Each actor's user data is its place in the build order.
int64_t BuildOrderKey(const KitActor& actor)
{
    return static_cast<int64_t>(reinterpret_cast<intptr_t>(actor.userData));
}

// Slightly turned and offset, so that each stack leans on its contacts in an order of its own.
KitTransform BoxPose(int stack, int level)
{
    KitTransform pose = KitTestPose(3.0f * float(stack) + 0.01f * float(level), 0.5f + float(level), 0.02f * float(level % 2));
    const float half = 0.02f * float(level + stack);
    pose.q = Quaternionf(0.0f, std::sin(half), 0.0f, std::cos(half));
    return pose;
}

class KitSceneHoldTest : public KitTestWorld
{
protected:
    void TearDown() override
    {
        KitTestWorld::TearDown();
        EXPECT_TRUE(m_Errors.messages.empty()) << m_Errors.messages.front();
    }

    KitScene& NewScene() { return *MakeScene(KitTestSceneDesc()); }

    template <class Actor>
    Actor& Keep(Actor* actor, int64_t order, const KitGeometry& geometry)
    {
        actor->userData = reinterpret_cast<void*>(static_cast<intptr_t>(order));
        KitShape* shape = m_Physics->CreateShape(geometry, *m_Material, 11);
        shape->SetContactOffset(0.01f);
        actor->AttachShape(*shape);
        m_Actors.push_back(actor);
        return *actor;
    }

    KitRigidStatic& Floor() { return Keep(m_Physics->CreateRigidStatic(KitTestPose(0.0f, -0.5f, 0.0f)), 0, KitGeometry::Box(Vector3f(20.0f, 0.5f, 20.0f))); }

    // Made at the origin, as a body is before its Transform reaches it.
    KitRigidDynamic& Box(int stack, int level)
    {
        KitRigidDynamic& box = Keep(m_Physics->CreateRigidDynamic(KitTransform()), 1 + stack * kHoldLevels + level,
            KitGeometry::Box(Vector3f(0.5f, 0.5f, 0.5f)));
        box.SetSolverIterationCounts(6, 1);
        return box;
    }

    std::vector<KitTransform> StepAndRead(KitScene& scene, const std::vector<KitRigidDynamic*>& boxes, int steps)
    {
        StepScene(scene, steps, kHoldStep);
        std::vector<KitTransform> poses;
        for (const KitRigidDynamic* box : boxes)
            poses.push_back(box->GetGlobalPose());
        return poses;
    }
};

TEST_F(KitSceneHoldTest, AWorldFilledWhileHeldStepsLikeOneBuiltActorByActor)
{
    // Built actor by actor: the floor, then each box placed before the next is made.
    KitScene& built = NewScene();
    built.AddActor(Floor());
    std::vector<KitRigidDynamic*> builtBoxes;
    for (int stack = 0; stack < kHoldStacks; ++stack)
        for (int level = 0; level < kHoldLevels; ++level)
        {
            KitRigidDynamic& box = Box(stack, level);
            built.AddActor(box);
            box.SetGlobalPose(BoxPose(stack, level));
            builtBoxes.push_back(&box);
        }

    // As a scene load fills it: every body first (at the origin), then the floor; then each body
    // is placed and its shape's filter written again, in the build's order.
    KitScene& loaded = NewScene();
    loaded.HoldInsertions(&BuildOrderKey);
    std::vector<KitRigidDynamic*> loadedBoxes;
    for (int stack = 0; stack < kHoldStacks; ++stack)
        for (int level = 0; level < kHoldLevels; ++level)
        {
            loadedBoxes.push_back(&Box(stack, level));
            loaded.AddActor(*loadedBoxes.back());
        }
    loaded.AddActor(Floor());
    for (size_t i = 0; i < loadedBoxes.size(); ++i)
    {
        loadedBoxes[i]->SetGlobalPose(BoxPose(int(i) / kHoldLevels, int(i) % kHoldLevels));
        loadedBoxes[i]->GetShape(0)->SetSimulationFilterData(loadedBoxes[i]->GetShape(0)->GetSimulationFilterData());
    }
    EXPECT_EQ(loaded.GetRefilterCount(), 0u);
    loaded.InsertHeldActors();

    // Stacked boxes settle by the order the solver meets their contacts: equal only in that order.
    const std::vector<KitTransform> expected = StepAndRead(built, builtBoxes, 200);
    const std::vector<KitTransform> seen = StepAndRead(loaded, loadedBoxes, 200);
    for (size_t i = 0; i < expected.size(); ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(std::memcmp(&expected[i], &seen[i], sizeof(KitTransform)), 0)
            << expected[i].p.x << " " << expected[i].p.y << " " << expected[i].p.z << " against " << seen[i].p.x << " "
            << seen[i].p.y << " " << seen[i].p.z;
    }
}

TEST_F(KitSceneHoldTest, AHeldActorIsInTheSceneButMeetsNothingUntilTheHoldEnds)
{
    KitScene& scene = NewScene();
    scene.AddActor(Floor());
    scene.HoldInsertions();
    EXPECT_TRUE(scene.IsHoldingInsertions());
    KitRigidDynamic& held = Box(0, 0);
    held.SetGlobalPose(KitTestPose(0.0f, 0.5f, 0.0f));
    scene.AddActor(held);
    KitRigidDynamic& dropped = Box(1, 0);
    scene.AddActor(dropped);
    EXPECT_EQ(held.GetScene(), &scene);
    EXPECT_FALSE(held.IsInWorld());
    EXPECT_EQ(scene.GetNbActors(kKitActorTypeRigidDynamic), 2u);
    // Taken out while held: it never enters.
    scene.RemoveActor(dropped);
    EXPECT_EQ(dropped.GetScene(), nullptr);
    EXPECT_EQ(scene.GetNbActors(kKitActorTypeRigidDynamic), 1u);
    EXPECT_EQ(scene.GetPairFlags(*m_Actors[0], held), 0);
    // A joint made meanwhile waits for its body to enter (Bullet may not solve a body it lacks).
    KitFixedJoint* joint = KitFixedJoint::Create(*m_Physics, &held, KitTransform(), nullptr, KitTestPose(0.0f, 3.0f, 0.0f));
    m_Joints.push_back(joint);

    KitTestClosestHit hits;
    ASSERT_TRUE(KitSceneRaycast(scene, Vector3f(0.0f, 10.0f, 0.0f), Vector3f(0.0f, -1.0f, 0.0f), 20.0f, hits, kKitHitDistance,
        KitQueryFilterData(), nullptr));
    // The query ended the hold and found the body.
    EXPECT_FALSE(scene.IsHoldingInsertions());
    EXPECT_TRUE(held.IsInWorld());
    ASSERT_TRUE(hits.hasBlock);
    EXPECT_EQ(hits.block.actor, &held);
    EXPECT_EQ(scene.GetPairFlags(*m_Actors[0], held), kKitPairContactDefault);

    // The joint entered with it: the body hangs where the joint holds it.
    for (int i = 0; i < 50; ++i)
    {
        ASSERT_TRUE(scene.Simulate(kHoldStep));
        ASSERT_TRUE(scene.FetchResults(true));
    }
    EXPECT_NEAR(held.GetGlobalPose().p.y, 3.0f, 0.05f);
}

TEST_F(KitSceneHoldTest, AStepEndsTheHoldAndTheActorsEnterInAddingOrderWithoutAKey)
{
    KitScene& scene = NewScene();
    scene.HoldInsertions();
    KitRigidDynamic& box = Box(0, 0);
    box.SetGlobalPose(KitTestPose(0.0f, 0.5f, 0.0f));
    scene.AddActor(box);
    scene.AddActor(Floor());
    ASSERT_TRUE(scene.Simulate(kHoldStep));
    ASSERT_TRUE(scene.FetchResults(true));
    EXPECT_FALSE(scene.IsHoldingInsertions());
    EXPECT_TRUE(m_Actors[1]->IsInWorld());
    for (int i = 0; i < 50; ++i)
    {
        ASSERT_TRUE(scene.Simulate(kHoldStep));
        ASSERT_TRUE(scene.FetchResults(true));
    }
    EXPECT_NEAR(box.GetGlobalPose().p.y, 0.5f, 0.02f);
    // A second end changes nothing; a released scene takes held actors out with it.
    scene.InsertHeldActors();
    scene.HoldInsertions();
    KitRigidDynamic& late = Box(1, 0);
    scene.AddActor(late);
}
} // namespace
