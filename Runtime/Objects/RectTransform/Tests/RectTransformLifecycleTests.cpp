// A RectTransform's life around its layout: loaded state, deactivation, reset and replacement
// defaults, taking a Transform's place, and keeping its size and world position across a change
// of parent.
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/RectTransform/Tests/RectTransformTestSupport.h"

namespace
{

// World positions pass through scales and rotations, so rounding may keep them from matching
// exactly.
void ExpectNear(const Vector3f& actual, const Vector3f& expected)
{
    EXPECT_NEAR(actual.x, expected.x, 1e-4f);
    EXPECT_NEAR(actual.y, expected.y, 1e-4f);
    EXPECT_NEAR(actual.z, expected.z, 1e-4f);
}

void ExpectNear(const Vector2f& actual, const Vector2f& expected)
{
    EXPECT_NEAR(actual.x, expected.x, 1e-4f);
    EXPECT_NEAR(actual.y, expected.y, 1e-4f);
}
} // namespace

// The layout is brought up to date in every mode listed; the modes differ only in whether the
// change is announced. Mode 0 runs with and without a scripting manager to show that the
// dimensions message does not depend on one, while the call to the scripts does. Mode 16 is the
// one the local z binding passes after a write.
TEST_F(RectTransformTest, LoadedStateUpdatesAndCallsTheScriptsOnlyInTheModesThatAnnounce)
{
    struct Row
    {
        int32_t mode;
        bool scriptingManager;
        bool announces;
    };
    const Row rows[] = {
        {0, true, true},
        {0, false, true},
        {1, true, false},
        {2, true, true},
        {4, true, false},
        {8, true, false},
        {16, true, true},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(testing::Message() << "mode " << row.mode << (row.scriptingManager ? " with" : " without")
                                        << " a scripting manager");
        Object* manager = row.scriptingManager ? MakeScriptingManager() : nullptr;
        RectTransform& rect = MakeRect("Rect");
        // The size of 20 differs from the default of 100 that the reset restores, so the update
        // has a real change to announce. With an unchanged size the announcing modes would have
        // nothing to send.
        rect.SetSizeDelta(Vector2f(20.0f, 20.0f));
        // Loading (here a reset) leaves the layout dirty with a rectangle that no longer fits it.
        rect.Reset();
        ClearHeard();
        ReapplyCalls().clear();

        rect.ApplyLoadedState(row.mode);
        EXPECT_FALSE(rect.IsRectDirty());
        EXPECT_EQ(rect.GetRect(), Rectf(-50.0f, -50.0f, 100.0f, 100.0f));
        EXPECT_EQ(HeardReceivers(kDimensionsChangeMessageName).size(), row.announces ? 1u : 0u);
        EXPECT_EQ(ReapplyCalls().size(), row.announces && row.scriptingManager ? 1u : 0u);
        // The scripting manager of this row goes before the next.
        if (manager != nullptr)
        {
            // It leaves the fixture's list before it is destroyed, so that the fixture does not
            // destroy it a second time. The row without a scripting manager also relies on none
            // being left over from the row before.
            std::erase(m_Objects, manager);
            DestroyObjectInstance(manager);
        }
    }
}

// Only mode 1 sends the removed message, and it travels down from the root through the whole
// hierarchy, reaching the plain Transform at the bottom too. The call to the scripts is made in
// each of the three modes, but only once and only for the root.
TEST_F(RectTransformTest, DeactivationAnnouncesARemovedRectangleOnlyWhenItIsDestroyedAlone)
{
    MakeScriptingManager();
    RectTransform& root = MakeRect("Root");
    RectTransform& child = MakeRect("Child");
    Transform& leaf = MakeTransform("Leaf", true);
    ASSERT_TRUE(child.SetParent(&root, 0));
    ASSERT_TRUE(leaf.SetParent(&child, 0));
    struct Row
    {
        int32_t mode;
        std::vector<std::string> removed;
    };
    const Row rows[] = {
        {0, {}},
        {1, {"Root", "Child", "Leaf"}},
        {2, {}},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.mode);
        ClearHeard();
        ReapplyCalls().clear();
        root.Deactivate(row.mode);
        EXPECT_EQ(HeardReceivers(kRemovedMessageName), row.removed);
        EXPECT_EQ(ReapplyCalls(), (std::vector<std::string>{"Root"}));
    }
}

// Both calls use modes that do reach the scripts when a manager exists, as the two tests above
// show, so the empty list is due to its absence.
TEST_F(RectTransformTest, WithoutAScriptingManagerNothingAsksTheScripts)
{
    RectTransform& rect = MakeRect("Rect");
    ReapplyCalls().clear();
    rect.Deactivate(1);
    rect.ApplyLoadedState(0);
    EXPECT_TRUE(ReapplyCalls().empty());
}

// Each value set here differs from its default, so a field that was not restored would show.
// Neither path updates the layout on the spot: the rectangle stays dirty. Replacement spares the
// anchored position because that is where the replaced Transform's position is taken over.
TEST_F(RectTransformTest, ResetAndReplacementRestoreTheLayoutDefaults)
{
    struct Row
    {
        const char* what;
        bool replaced;
        Vector2f anchored;
    };
    const Row rows[] = {
        {"reset", false, Vector2f(0.0f, 0.0f)},
        {"replacement keeps the anchored position", true, Vector2f(7.0f, 8.0f)},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        RectTransform& rect = MakeRect(row.what);
        rect.SetAnchorMin(Vector2f(0.1f, 0.2f));
        rect.SetAnchorMax(Vector2f(0.3f, 0.4f));
        rect.SetSizeDelta(Vector2f(5.0f, 6.0f));
        rect.SetPivot(Vector2f(0.0f, 1.0f));
        rect.SetAnchoredPosition(Vector2f(7.0f, 8.0f));
        if (row.replaced)
            rect.OnReplacedTransform();
        else
            rect.Reset();
        EXPECT_TRUE(rect.IsRectDirty());
        EXPECT_EQ(rect.GetAnchorMin(), Vector2f(0.5f, 0.5f));
        EXPECT_EQ(rect.GetAnchorMax(), Vector2f(0.5f, 0.5f));
        EXPECT_EQ(rect.GetSizeDelta(), Vector2f(100.0f, 100.0f));
        EXPECT_EQ(rect.GetPivot(), Vector2f(0.5f, 0.5f));
        EXPECT_EQ(rect.GetAnchoredPosition(), row.anchored);
    }
}

TEST_F(RectTransformTest, ARectTransformTakesAPlainTransformsPlaceWithItsPositionAsAnchoredPosition)
{
    Transform& parent = MakeTransform("Parent");
    Transform& node = MakeTransform("Node");
    Transform& leaf = MakeTransform("Leaf");
    ASSERT_TRUE(node.SetParent(&parent, 0));
    ASSERT_TRUE(leaf.SetParent(&node, 0));
    node.SetLocalPosition(Vector3f(3.0f, 4.0f, 5.0f));
    GameObject& gameObject = *node.GetGameObjectPtr();

    // The new component has to take over the old one's place among the parent's children as well
    // as its own children. The checks below follow these links in both directions, since a link
    // updated on one side only would leave a pointer to the destroyed Transform.
    RectTransform& rect = MakeBareRect();
    gameObject.ReplaceTransformComponent(rect);
    // The old Transform is gone; the fixture must not destroy it again.
    std::erase(m_Objects, static_cast<Object*>(&node));

    EXPECT_EQ(gameObject.GetTransform(), &rect);
    EXPECT_EQ(rect.GetParent(), &parent);
    EXPECT_EQ(parent.GetChildren().size(), 1u);
    EXPECT_EQ(parent.GetChildren()[0], &rect);
    ASSERT_EQ(rect.GetChildren().size(), 1u);
    EXPECT_EQ(rect.GetChildren()[0], &leaf);
    EXPECT_EQ(leaf.GetParent(), &rect);
    EXPECT_EQ(DescribeHierarchyFaults(parent), "");
    // The parent is a plain Transform and counts as an empty rectangle, so x and y of (3, 4, 5)
    // become the anchored position without any offset. z has no place in the layout and is carried
    // by the local position.
    EXPECT_EQ(rect.GetAnchoredPosition(), Vector2f(3.0f, 4.0f));
    // The layout reproduces the position it took over.
    EXPECT_EQ(rect.GetLocalPosition(), Vector3f(3.0f, 4.0f, 5.0f));
    EXPECT_FALSE(rect.IsRectDirty());
}

// Under the first parent the size is (200 - 20, 100 - 10) = (180, 90). The new parent is only 100
// by 100, where the same anchors and size delta would give 80 by 90, so keeping the size requires
// the layout values to be adjusted. The position changes in local terms as well: world (15, -5)
// under a parent at (50, 20) with scale 2 is local (-17.5, -12.5).
TEST_F(RectTransformTest, ReparentingWithTheWorldPoseKeptKeepsTheSizeAndWorldPosition)
{
    RectTransform& from = MakeRect("From");
    from.SetSizeDelta(Vector2f(200.0f, 100.0f));
    RectTransform& to = MakeRect("To");
    to.SetLocalPosition(Vector3f(50.0f, 20.0f, 0.0f));
    to.SetLocalScale(Vector3f(2.0f, 2.0f, 1.0f));
    RectTransform& moved = MakeRect("Moved");
    ASSERT_TRUE(moved.SetParent(&from, 0));
    moved.SetAnchorMin(Vector2f(0.0f, 0.0f));
    moved.SetAnchorMax(Vector2f(1.0f, 1.0f));
    moved.SetSizeDelta(Vector2f(-20.0f, -10.0f));
    moved.SetAnchoredPosition(Vector2f(15.0f, -5.0f));

    Vector3f positionBefore;
    Vector2f sizeBefore;
    moved.GetSizeAndPosition(positionBefore, sizeBefore);
    ExpectNear(positionBefore, Vector3f(15.0f, -5.0f, 0.0f));
    ExpectNear(sizeBefore, Vector2f(180.0f, 90.0f));

    ASSERT_TRUE(moved.SetParent(&to, Transform::kWorldPositionStays));
    Vector3f positionAfter;
    Vector2f sizeAfter;
    moved.GetSizeAndPosition(positionAfter, sizeAfter);
    ExpectNear(positionAfter, positionBefore);
    ExpectNear(sizeAfter, sizeBefore);
    // The local scale undoes the new parent's, so the same local size is the same size in the world.
    ExpectNear(moved.GetLocalScale(), Vector3f(0.5f, 0.5f, 1.0f));
    EXPECT_EQ(DescribeHierarchyFaults(to), "");
}

// Without the flag the layout values stay and the result changes: the stretched rectangle shrinks
// from 200 by 100 to the new parent's 100 by 100. Neither parent changes size, so only the moved
// object hears of it.
TEST_F(RectTransformTest, ReparentingWithoutTheWorldPoseLaysTheRectangleOutInTheNewParent)
{
    RectTransform& from = MakeRect("From");
    from.SetSizeDelta(Vector2f(200.0f, 100.0f));
    RectTransform& to = MakeRect("To");
    RectTransform& moved = MakeRect("Moved");
    ASSERT_TRUE(moved.SetParent(&from, 0));
    moved.SetAnchorMin(Vector2f(0.0f, 0.0f));
    moved.SetAnchorMax(Vector2f(1.0f, 1.0f));
    moved.SetSizeDelta(Vector2f(0.0f, 0.0f));
    ClearHeard();

    ASSERT_TRUE(moved.SetParent(&to, 0));
    EXPECT_EQ(moved.GetRect(), Rectf(-50.0f, -50.0f, 100.0f, 100.0f));
    EXPECT_EQ(HeardReceivers(kDimensionsChangeMessageName), (std::vector<std::string>{"Moved"}));
}

TEST_F(RectTransformTest, BecomingARootWithTheWorldPoseKeptKeepsTheSizeAndWorldPosition)
{
    // A root's anchored position is measured in the world, whatever the root's own rotation and
    // scale, which the kept world pose carries over from the old parent.
    struct Row
    {
        const char* what;
        Vector3f parentScale;
        Quaternionf parentRotation;
    };
    const Row rows[] = {
        {"an unscaled parent", Vector3f(1.0f, 1.0f, 1.0f), Quaternionf(0.0f, 0.0f, 0.0f, 1.0f)},
        {"a parent scaled by 2", Vector3f(2.0f, 2.0f, 1.0f), Quaternionf(0.0f, 0.0f, 0.0f, 1.0f)},
        // A quarter turn about z.
        {"a turned parent", Vector3f(1.0f, 1.0f, 1.0f), Quaternionf(0.0f, 0.0f, 0.70710678f, 0.70710678f)},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        RectTransform& parent = MakeRect(row.what);
        parent.SetLocalPosition(Vector3f(10.0f, -4.0f, 0.0f));
        parent.SetLocalRotation(row.parentRotation);
        parent.SetLocalScale(row.parentScale);
        RectTransform& moved = MakeRect("Moved");
        ASSERT_TRUE(moved.SetParent(&parent, 0));
        moved.SetSizeDelta(Vector2f(30.0f, 20.0f));
        // The world position before the move is (15, -1) under the unscaled parent and (10 + 2 *
        // 5, -4 + 2 * 3) = (20, 2) under the scaled one. The quarter turn takes (5, 3) to (-3, 5),
        // which gives (7, 1).
        moved.SetAnchoredPosition(Vector2f(5.0f, 3.0f));

        Vector3f positionBefore;
        Vector2f sizeBefore;
        moved.GetSizeAndPosition(positionBefore, sizeBefore);
        ASSERT_TRUE(moved.SetParent(nullptr, Transform::kWorldPositionStays));
        Vector3f positionAfter;
        Vector2f sizeAfter;
        moved.GetSizeAndPosition(positionAfter, sizeAfter);
        ExpectNear(positionAfter, positionBefore);
        ExpectNear(sizeAfter, sizeBefore);
        // The anchored position has to be rewritten from parent space to world space: under the
        // scaled parent it goes from (5, 3) to (20, 2). Had it kept the old value, the next layout
        // update would pull the new root away from its kept position.
        ExpectNear(moved.GetAnchoredPosition(), Vector2f(positionBefore.x, positionBefore.y));
    }
}
