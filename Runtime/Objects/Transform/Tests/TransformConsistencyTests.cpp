/*
 * Damages transform links and poses the way loaded data can be damaged, runs CheckConsistency or
 * ApplyLoadedState, and compares the repaired state and the logged errors with what is expected.
 * SetParentInternal and GetChildrenInternal write one side of a parent-child link, which is how
 * the tests make the two sides disagree; LinkChild is used where both should agree. Log captures
 * start after the damage is done, so they hold what the repair reports. Where a hierarchy block
 * gets built, DescribeHierarchyFaults must answer with an empty string.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Transform/Tests/TransformTestSupport.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Objects/Transform/TransformParenting.h"

namespace
{
class TransformConsistencyTest : public TransformTest
{
protected:
    SceneRecord m_Scene;
};

// Copies the child list into a vector, so that a test can compare content and order in one
// expectation.
std::vector<Transform*> ChildrenOf(const Transform& transform)
{
    return std::vector<Transform*>(transform.GetChildren().begin(), transform.GetChildren().end());
}

// One logged error with the object it was reported on. Equality and the stream operator let gtest
// compare whole vectors of these and print them when they differ.
struct ReportedError
{
    std::string message;
    int32_t instanceID;
    bool operator==(const ReportedError& other) const
    {
        return message == other.message && instanceID == other.instanceID;
    }
};
std::ostream& operator<<(std::ostream& stream, const ReportedError& error)
{
    return stream << "{" << error.message << ", " << error.instanceID << "}";
}

// Keeps the order of logging, so comparing the result also checks the order of the reports. An
// entry of another log type fails the test but is still returned.
std::vector<ReportedError> ErrorsOf(const LogCapture& capture)
{
    std::vector<ReportedError> errors;
    for (const CapturedLogEntry& entry : capture.Entries())
    {
        EXPECT_EQ(entry.type, kLogTypeError) << entry.message;
        errors.push_back({entry.message, entry.instanceID});
    }
    return errors;
}

// The texts are compared whole through ErrorsOf and searched for through CountContaining, so a
// change to the wording logged by the check has to be made here too.
const char* const kCantBeLoaded = "CheckConsistency: Transform child can't be loaded";
const char* const kAnotherParent = "CheckConsistency: Transform child has another parent";
const char* const kLinkedTwice =
    "CheckConsistency: Transform child is linked multiple times to parent; removed extraneous links from parent";
const char* const kOwnAncestor = "CheckConsistency: Transform is its own ancestor; detached it from its parent";
} // namespace

// Pose repairs are silent, unlike link repairs: every row expects an empty log.
TEST_F(TransformConsistencyTest, NonFinitePoseValuesBecomeZeroAndTheRotationIsNormalised)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Row
    {
        const char* what;
        Quaternionf rotation;
        Vector3f position;
        Vector3f scale;
        Quaternionf expectedRotation;
        Vector3f expectedPosition;
        Vector3f expectedScale;
    };
    // Bad components are replaced one by one: the position (NaN, 2, 3) becomes (0, 2, 3). A
    // rotation is scaled to unit length, so (0, 0, 2, 0) becomes (0, 0, 1, 0), and one with no
    // usable length becomes the identity. In the last row 3e38 is finite, but its square exceeds
    // the float range, so a plain sum of squares would be infinite; the expected result is still
    // the unit rotation with two components of sqrt(0.5).
    const Row rows[] = {
        {"a zero rotation", {0, 0, 0, 0}, {1, 2, 3}, {1, 1, 1}, {0, 0, 0, 1}, {1, 2, 3}, {1, 1, 1}},
        {"a rotation too short to mean anything", {0, 0, 0.000001f, 0}, {0, 0, 0}, {1, 1, 1}, {0, 0, 0, 1}, {0, 0, 0}, {1, 1, 1}},
        {"a long rotation", {0, 0, 2, 0}, {0, 0, 0}, {1, 1, 1}, {0, 0, 1, 0}, {0, 0, 0}, {1, 1, 1}},
        {"a NaN position", {0, 0, 0, 1}, {nan, 2, 3}, {1, 1, 1}, {0, 0, 0, 1}, {0, 2, 3}, {1, 1, 1}},
        {"infinite scale", {0, 0, 0, 1}, {0, 0, 0}, {-inf, 2, inf}, {0, 0, 0, 1}, {0, 0, 0}, {0, 2, 0}},
        {"a NaN rotation", {nan, 0, 0, 3}, {0, 0, 0}, {1, 1, 1}, {0, 0, 0, 1}, {0, 0, 0}, {1, 1, 1}},
        {"a rotation whose squares overflow", {0, 3e38f, 0, 3e38f}, {0, 0, 0}, {1, 1, 1},
            {0, std::sqrt(0.5f), 0, std::sqrt(0.5f)}, {0, 0, 0}, {1, 1, 1}},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        Transform& transform = MakeBareTransform();
        transform.SetLocalCopies(row.position, row.rotation, row.scale);
        LogCapture capture;
        transform.CheckConsistency();
        EXPECT_EQ(transform.GetLocalRotationCopy(), row.expectedRotation);
        EXPECT_EQ(transform.GetLocalPositionCopy(), row.expectedPosition);
        EXPECT_EQ(transform.GetLocalScaleCopy(), row.expectedScale);
        EXPECT_TRUE(capture.Empty());
    }
}

// The list a, null, b, a, stranger, a, b must shrink to a, b: the first valid entry of each child
// stays, in its old order.
TEST_F(TransformConsistencyTest, ChildEntriesThatAreNullForeignOrRepeatedLeaveTheList)
{
    Transform& parent = MakeBareTransform();
    Transform& a = MakeBareTransform();
    Transform& b = MakeBareTransform();
    Transform& stranger = MakeBareTransform();
    Transform& strangersParent = MakeBareTransform();
    a.SetParentInternal(&parent);
    b.SetParentInternal(&parent);
    stranger.SetParentInternal(&strangersParent);
    // The stranger is properly listed by its own parent, so the fault lies only in the extra entry
    // under the other parent.
    strangersParent.GetChildrenInternal().push_back(&stranger);
    for (Transform* child : {&a, static_cast<Transform*>(nullptr), &b, &a, &stranger, &a, &b})
        parent.GetChildrenInternal().push_back(child);

    LogCapture capture;
    parent.CheckConsistency();
    EXPECT_EQ(ChildrenOf(parent), (std::vector<Transform*>{&a, &b}));
    // Reports follow the first appearance of each entry in the damaged list. A child gets one
    // report however often it repeats: a is listed three times and reported once. A null entry has
    // no object to name, so its report carries the parent's ID.
    EXPECT_EQ(ErrorsOf(capture), (std::vector<ReportedError>{
                                     {kLinkedTwice, a.GetInstanceID()},
                                     {kCantBeLoaded, parent.GetInstanceID()},
                                     {kLinkedTwice, b.GetInstanceID()},
                                     {kAnotherParent, stranger.GetInstanceID()},
                                 }));
    // Dropping the foreign entry must not disturb the link between the stranger and its real
    // parent.
    EXPECT_EQ(ChildrenOf(strangersParent), (std::vector<Transform*>{&stranger}));
}

// The child's father link decides here: the missing list entry is added at the end, without a
// report.
TEST_F(TransformConsistencyTest, AFatherThatDoesNotListTheTransformGetsItAppended)
{
    Transform& father = MakeBareTransform();
    Transform& first = MakeBareTransform();
    Transform& second = MakeBareTransform();
    LinkChild(father, first);
    second.SetParentInternal(&father);
    LogCapture capture;
    second.CheckConsistency();
    first.CheckConsistency();
    EXPECT_EQ(ChildrenOf(father), (std::vector<Transform*>{&first, &second}));
    EXPECT_TRUE(capture.Empty());
}

// Follows the fathers from node 0; the first node met a second time is the one that loses its
// father.
TEST_F(TransformConsistencyTest, ALoopOfFathersIsCutWhereTheWalkFirstEntersIt)
{
    struct Row
    {
        const char* what;
        // fathers[i] is the index of node i's father (-1: none); the check runs on node 0.
        std::vector<int> fathers;
        // Index of the node expected to be cut loose. For fathers {1, 2, 3, 1} the walk goes 0, 1,
        // 2, 3 and meets 1 again, so node 1 is detached and becomes the root above 0, 2 and 3.
        int detached;
    };
    const Row rows[] = {
        {"its own father", {0}, 0},
        {"two fathering each other", {1, 0}, 0},
        {"a chain that runs into a loop of three", {1, 2, 3, 1}, 1},
        {"a long chain with a loop at its top", {1, 2, 3, 4, 5, 6, 7, 6}, 6},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        std::vector<Transform*> nodes;
        for (size_t i = 0; i < row.fathers.size(); ++i)
            nodes.push_back(&MakeBareTransform());
        // All nodes exist before any is linked, because a father may have a higher index than its
        // child.
        for (size_t i = 0; i < row.fathers.size(); ++i)
            LinkChild(*nodes[size_t(row.fathers[i])], *nodes[i]);

        LogCapture capture;
        nodes[0]->CheckConsistency();
        Transform& detached = *nodes[size_t(row.detached)];
        // One cut is enough for one loop, and the report names the detached transform, not the
        // checked one.
        EXPECT_EQ(ErrorsOf(capture), (std::vector<ReportedError>{{kOwnAncestor, detached.GetInstanceID()}}));
        EXPECT_EQ(detached.GetParent(), nullptr);
        // The walk from the checked transform now ends, at the detached one.
        EXPECT_EQ(nodes[0]->GetRoot(), &detached);
        for (Transform* node : nodes)
        {
            // The fathers that remain must still list their children; a position below the child
            // count means the child was found.
            if (node->GetParent() != nullptr)
            {
                EXPECT_LT(FindChildPosition(*node->GetParent(), node), node->GetParent()->GetChildren().size());
            }
        }
        // The cut has to remove both sides of the link: a child entry left behind would lead back
        // into the loop from above.
        for (Transform* node : nodes)
            for (Transform* child : node->GetChildren())
                EXPECT_NE(child, &detached);
        // Once cut, checking again finds nothing, and the tree builds.
        capture.Clear();
        for (Transform* node : nodes)
            node->CheckConsistency();
        EXPECT_TRUE(capture.Empty());
        BuildTransformHierarchy(detached);
        EXPECT_EQ(DescribeHierarchyFaults(detached), "");
        // No node is lost by the cut: every one still reaches the detached node through its
        // fathers, so the block built from it holds them all.
        EXPECT_EQ(detached.GetHierarchyCount(), int32_t(nodes.size()));
    }
}

TEST_F(TransformConsistencyTest, AChainWithoutLoopIsLeftAlone)
{
    Transform& root = MakeBareTransform();
    Transform& middle = MakeBareTransform();
    Transform& leaf = MakeBareTransform();
    LinkChild(root, middle);
    LinkChild(middle, leaf);
    LogCapture capture;
    // False means there was nothing to cut.
    EXPECT_FALSE(BreakParentCycle(leaf));
    leaf.CheckConsistency();
    EXPECT_TRUE(capture.Empty());
    EXPECT_EQ(leaf.GetRoot(), &root);
}

// Combines the faults of the tests above and carries on to the applied state: every transform is
// checked before the first one is applied, so the blocks are built from repaired links.
TEST_F(TransformConsistencyTest, ALoadedTreeWithLoopsAndStrayLinksIsRepairedAndApplied)
{
    InstallScenes(&m_Scene, nullptr);
    // Loaded links: A and B father each other, B lists A twice and a null, C names A as father
    // but A does not list it.
    Transform& a = MakeBareTransform();
    Transform& b = MakeBareTransform();
    Transform& c = MakeBareTransform();
    a.SetParentInternal(&b);
    b.SetParentInternal(&a);
    a.GetChildrenInternal().push_back(&b);
    b.GetChildrenInternal().push_back(&a);
    b.GetChildrenInternal().push_back(nullptr);
    b.GetChildrenInternal().push_back(&a);
    c.SetParentInternal(&a);
    LogCapture capture;
    for (Transform* transform : {&a, &b, &c})
        transform->CheckConsistency();
    for (Transform* transform : {&a, &b, &c})
        transform->ApplyLoadedState(0);
    EXPECT_EQ(a.GetParent(), nullptr);
    // b stays as a's child, and c is appended when its own check finds that a does not list it.
    EXPECT_EQ(ChildrenOf(a), (std::vector<Transform*>{&b, &c}));
    EXPECT_TRUE(b.GetChildren().empty());
    EXPECT_EQ(DescribeHierarchyFaults(a), "");
    EXPECT_EQ(a.GetRootScene(), &m_Scene);
    // Cutting a from b opens the loop, so the later check of b finds no second one to report.
    EXPECT_EQ(capture.CountContaining(kOwnAncestor), 1u);
    EXPECT_EQ(capture.CountContaining(kCantBeLoaded), 1u);
}

// The check has to repair two missing back links, the GameObject's component entry and the
// father's child entry.
TEST_F(TransformConsistencyTest, ATransformItsGameObjectAndFatherDoNotListIsRepairedBeforeItIsAttached)
{
    // Loaded: the Transform names "Owner" and a father, neither of which lists it. Attaching it
    // builds its block along the father's children, so the father must list it by then.
    Transform& father = MakeTransform("Father");
    GameObject* owner = static_cast<GameObject*>(CreateObjectOfType(GameObject::GetClassTypeRecord()));
    m_Objects.push_back(owner);
    Transform& loaded = MakeBareTransform();
    loaded.SetGameObjectInternal(owner);
    loaded.SetParentInternal(&father);
    LogCapture capture;
    loaded.CheckConsistency();
    EXPECT_EQ(ChildrenOf(father), (std::vector<Transform*>{&loaded}));
    EXPECT_EQ(owner->GetComponentPtrAtIndex(0), &loaded);
    // Asserted first, since two null hierarchies would pass the comparison that follows.
    ASSERT_NE(loaded.GetHierarchy(), nullptr);
    EXPECT_EQ(loaded.GetHierarchy(), father.GetHierarchy());
    EXPECT_EQ(DescribeHierarchyFaults(father), "");
    EXPECT_EQ(capture.CountContaining("GameObject does not reference component Transform"), 1u);
}

// Here CheckConsistency is not called, so ApplyLoadedState itself has to add the missing child
// entry before the transform can get its place in the father's block.
TEST_F(TransformConsistencyTest, LoadedStateGivesATransformItsFatherDoesNotListASlotUnderIt)
{
    Transform& father = MakeTransform("Father");
    Transform& loaded = MakeBareTransform();
    loaded.SetParentInternal(&father);
    loaded.ApplyLoadedState(0);
    EXPECT_EQ(ChildrenOf(father), (std::vector<Transform*>{&loaded}));
    EXPECT_EQ(loaded.GetHierarchy(), father.GetHierarchy());
    EXPECT_EQ(DescribeHierarchyFaults(father), "");
}

// Checking one transform must repair the child lists of others in its tree as well, because the
// block is built from all of them.
TEST_F(TransformConsistencyTest, ATransformAttachedBeforeTheRestOfItsTreeIsCheckedBuildsTheBlockFromRepairedLinks)
{
    // Loaded: "Father" lists the attached Transform and a sibling; the attached Transform names a
    // GameObject that does not list it, so its check attaches it and builds the tree's block while
    // the sibling's links are still as loaded.
    struct Row
    {
        const char* what;
        // The sibling's loaded child list: 'n' a null entry, 'c' its own child, 'f' the father
        // (which names no father), 's' a Transform whose father is another.
        const char* siblingChildren;
        std::vector<std::string> reports;
    };
    // Each string is the sibling's list in order: "sc" is the stray followed by its own child.
    // Whatever the fault, the list must end up holding just its own child.
    const Row rows[] = {
        {"a null entry", "cn", {kCantBeLoaded}},
        {"a repeated child", "cc", {kLinkedTwice}},
        {"a child of another parent", "sc", {kAnotherParent}},
        {"the root listed below itself", "fc", {kAnotherParent}},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        Transform& father = MakeBareTransform();
        Transform& sibling = MakeBareTransform();
        Transform& own = MakeBareTransform();
        Transform& stray = MakeBareTransform();
        Transform& strayParent = MakeBareTransform();
        LinkChild(strayParent, stray);
        GameObject* owner = static_cast<GameObject*>(CreateObjectOfType(GameObject::GetClassTypeRecord()));
        m_Objects.push_back(owner);
        Transform& attached = MakeBareTransform();
        attached.SetGameObjectInternal(owner);
        LinkChild(father, attached);
        LinkChild(father, sibling);
        // Sets the father side only; the loop below writes the sibling's child list, including the
        // valid entry for this child.
        own.SetParentInternal(&sibling);
        for (const char* entry = row.siblingChildren; *entry != '\0'; ++entry)
        {
            Transform* child = *entry == 'c' ? &own : *entry == 'f' ? &father : *entry == 's' ? &stray : nullptr;
            sibling.GetChildrenInternal().push_back(child);
        }

        LogCapture capture;
        attached.CheckConsistency();
        ASSERT_NE(attached.GetHierarchy(), nullptr);
        EXPECT_EQ(attached.GetHierarchy(), father.GetHierarchy());
        EXPECT_EQ(ChildrenOf(sibling), (std::vector<Transform*>{&own}));
        EXPECT_EQ(own.GetHierarchy(), father.GetHierarchy());
        EXPECT_EQ(DescribeHierarchyFaults(father), "");
        // The father, the attached transform, the sibling and the sibling's child; the stray stays
        // out, still listed by its own parent.
        EXPECT_EQ(father.GetHierarchyCount(), 4);
        EXPECT_EQ(ChildrenOf(strayParent), (std::vector<Transform*>{&stray}));
        for (const std::string& report : row.reports)
            EXPECT_EQ(capture.CountContaining(report), 1u) << report;
        // Each finding is reported once: checking the rest of the tree finds nothing more.
        capture.Clear();
        for (Transform* transform : {&father, &sibling, &own})
            transform->CheckConsistency();
        EXPECT_TRUE(capture.Empty());
    }
}
