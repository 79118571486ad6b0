/*
 * Runs the particle transform pass on real scene objects and checks which systems take over a new
 * Transform position. The tests move or reparent objects, call the pass by hand where one is
 * needed, and compare the position cached in the system's state. The second test covers a change
 * of parent, where a playing system passes its play-on-awake setting down the tree. Objects that
 * become children leave the fixture's list, since their parent then destroys them.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Particles/Manager/ParticleSystemManager.h"
#include "Runtime/Particles/System/ParticleSystemReadOnlyState.h"
#include "Runtime/Particles/System/ParticleSystemState.h"
#include "Runtime/Particles/System/Tests/ParticleSystemSceneTest.h"

namespace
{
// Every helper works through the scene fixture, so its SetUp must run before the checks and the
// draining pass here.
class ParticleTransformPassTest : public ParticleSystemSceneTest
{
protected:
    void SetUp() override
    {
        ParticleSystemSceneTest::SetUp();
        ASSERT_NE(GetParticleTransformChangeSystem(), -1) << "the module registers with the transform-change dispatch";
        ASSERT_NE(GetParticleHierarchyChangeSystem(), -1);
        // Changes of earlier tests are not this test's.
        UpdateParticleTransformPass();
    }
    ParticleSystem& Played(const char* name)
    {
        ParticleSystem& system = SystemOf(Node(name, true));
        system.Play();
        return system;
    }
    static void MoveTo(ParticleSystem& system, float x)
    {
        system.GetGameObjectPtr()->GetTransform()->SetPosition(Vector3f(x, 0.0f, 0.0f));
    }
    // Reads the cached matrix and not the Transform, so a move shows up here after a pass has
    // refreshed the system.
    static float SnapshotX(const ParticleSystem& system) { return system.GetState().localToWorld.GetPosition().x; }
};
} // namespace

TEST_F(ParticleTransformPassTest, OnlySystemsWhoseTransformsChangedOrThatAskAreRefreshedEachOnce)
{
    ParticleSystem& moved = Played("moved");
    ParticleSystem& still = Played("still");
    ParticleSystem& dirty = Played("dirty");
    ParticleSystem& unwatched = Played("unwatched");
    ParticleSystem& custom = Played("custom");
    // These two stop watching before they are moved. The custom one is still followed because of
    // its simulation space, while the other keeps its old snapshot.
    unwatched.SetTransformChangeInterest(false);
    custom.SetTransformChangeInterest(false);
    custom.GetReadOnlyState().moveWithTransform = kParticleSimulationCustom;
    for (ParticleSystem* system : {&moved, &dirty, &unwatched, &custom})
        MoveTo(*system, 1.0f);
    // A second move before the pass: the one refresh must see the last position, 2, and not the 1
    // in between.
    MoveTo(moved, 2.0f);
    // Unlike the two above, this system was moved while it still watched. Interest is withdrawn
    // afterwards and the flag set, so a system that no longer watches is expected to refresh on
    // request and have its flag cleared.
    dirty.SetTransformChangeInterest(false);
    dirty.GetState().transformDirty = true;
    // Both moved and marked: listed twice, refreshed once.
    moved.GetState().transformDirty = true;

    UpdateParticleTransformPass();
    EXPECT_FLOAT_EQ(SnapshotX(moved), 2.0f);
    EXPECT_FLOAT_EQ(moved.GetState().previousPosition.x, 0.0f) << "a second refresh would take the new position as the previous one";
    EXPECT_FLOAT_EQ(SnapshotX(dirty), 1.0f);
    EXPECT_FALSE(dirty.GetState().transformDirty);
    EXPECT_FLOAT_EQ(custom.GetState().emitterToSimulation.GetPosition().x, 1.0f) << "a custom space is followed every frame";
    EXPECT_FLOAT_EQ(SnapshotX(unwatched), 0.0f);
    EXPECT_FLOAT_EQ(SnapshotX(still), 0.0f);

    // Nothing changed since: the snapshots stay and the previous positions catch up.
    UpdateParticleTransformPass();
    EXPECT_FLOAT_EQ(SnapshotX(moved), 2.0f);
    EXPECT_FLOAT_EQ(moved.GetState().previousPosition.x, 2.0f);

    // A stopped system that left the active hierarchy no longer watches its Transform.
    moved.GetGameObjectPtr()->SetActive(false);
    MoveTo(moved, 3.0f);
    UpdateParticleTransformPass();
    EXPECT_FLOAT_EQ(SnapshotX(moved), 2.0f);
}

TEST_F(ParticleTransformPassTest, APlayingSystemHandsItsPlayOnAwakeToSystemsParentedBelowIt)
{
    // The parent has to be playing before anything is attached, since the handing down is expected
    // at the moment of SetParent; no pass is run in this test.
    ParticleSystem& parent = Played("parent");
    parent.GetReadOnlyState().playOnAwake = false;
    ParticleSystem& child = SystemOf(Node("child", true));
    ParticleSystem& grandchild = SystemOf(Node("grandchild", true));
    ASSERT_TRUE(grandchild.GetGameObjectPtr()->GetTransform()->SetParent(child.GetGameObjectPtr()->GetTransform(), 1));
    // Taken off the list because the grandchild is now destroyed with the child; leaving it there
    // would destroy it twice.
    m_GameObjects.erase(std::find(m_GameObjects.begin(), m_GameObjects.end(), grandchild.GetGameObjectPtr()));
    EXPECT_TRUE(grandchild.GetReadOnlyState().playOnAwake) << "the child is not playing, so it hands nothing down";
    ParticleSystem& bystander = SystemOf(Node("bystander", true));
    // The child must still hold true here, or the false expected after the reparenting would prove
    // nothing.
    ASSERT_TRUE(child.GetReadOnlyState().playOnAwake);

    ASSERT_TRUE(child.GetGameObjectPtr()->GetTransform()->SetParent(parent.GetGameObjectPtr()->GetTransform(), 1));
    // The child now belongs to the parent's GameObject tree, destroyed with it.
    m_GameObjects.erase(std::find(m_GameObjects.begin(), m_GameObjects.end(), child.GetGameObjectPtr()));
    EXPECT_FALSE(child.GetReadOnlyState().playOnAwake);
    EXPECT_FALSE(grandchild.GetReadOnlyState().playOnAwake);
    EXPECT_FALSE(parent.GetReadOnlyState().playOnAwake);

    // A Transform that is not watched hands nothing down.
    bystander.GetReadOnlyState().playOnAwake = false;
    // The bystander was never played. Its setting differs from the new child's, so a wrong
    // hand-down would show as false.
    ParticleSystem& late = SystemOf(Node("late", true));
    ASSERT_TRUE(late.GetGameObjectPtr()->GetTransform()->SetParent(bystander.GetGameObjectPtr()->GetTransform(), 1));
    m_GameObjects.erase(std::find(m_GameObjects.begin(), m_GameObjects.end(), late.GetGameObjectPtr()));
    EXPECT_TRUE(late.GetReadOnlyState().playOnAwake);
}
