/*
 * Checks how transforms convert between local and world space, and what their writes announce. The
 * fixture builds a parent with one child, clears the messages heard during setup and hands back
 * the child, so a test starts from a known pose and an empty record. Conversion tests compare
 * results with hand-worked poses, with matrices or with their own round trip. Notification tests
 * write a pose, then look at two separate outcomes: messages collected by recording transforms,
 * and per-slot flags or the queue state that change systems rely on. Slot-level writes only leave
 * pending flags, so those tests must call a delivery method before messages appear.
 */
#include <cmath>
#include <algorithm>
#include <array>
#include <limits>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Objects/Transform/Tests/TransformTestSupport.h"
#include "Runtime/Objects/Transform/TransformChangeFlags.h"
#include "Runtime/Objects/Transform/TransformEulerAngles.h"
#include "Runtime/Objects/Transform/TransformHierarchy.h"
#include "Runtime/Objects/Transform/TransformHierarchyInverse.h"
#include "Runtime/Objects/Transform/TransformPoseMath.h"
#include "Runtime/Objects/Transform/TransformTypeBits.h"
#include "Runtime/Objects/TransformDispatch/TransformChangeDispatch.h"

namespace
{
// Sine and cosine of 45 degrees, half of the 90 degree turn that the two quaternions stand for.
// Components run x, y, z, w, and a quarter about y takes +x to -z, which is the sign to expect in
// the worked positions below.
constexpr float kHalfSqrt2 = 0.70710678f;
const Quaternionf kQuarterAboutY(0, kHalfSqrt2, 0, kHalfSqrt2);
const Quaternionf kQuarterAboutZ(0, 0, kHalfSqrt2, kHalfSqrt2);

// The default tolerance suits one or two levels of hierarchy. Tests that chain more matrix and
// quaternion products pass 1e-4 instead.
bool Near(const Vector3f& a, const Vector3f& b, float tolerance = 1e-5f)
{
    return CompareApproximately(a, b, tolerance);
}
} // namespace

// Extends the base fixture with a ready-made parent and child, and with change systems that are
// unregistered again after each test.
class TransformSpaceTest : public TransformTest
{
protected:
    /// A parent at `position` turned by `rotation` and scaled by `scale`, with one child.
    Transform& MakeChildOf(const Vector3f& position, const Quaternionf& rotation, const Vector3f& scale,
        bool recording = false)
    {
        Transform& parent = MakeTransform("Parent", recording);
        Transform& child = MakeTransform("Child", recording);
        LinkChild(parent, child);
        // The block is built before the pose is written, so the pose goes through the normal
        // setter into a slot. Tests that need a tree without a block therefore can't use this
        // helper.
        BuildTransformHierarchy(child);
        parent.SetLocalPositionRotationScale(position, rotation, scale);
        // Drops whatever linking, building and posing sent. Without this, the exact message lists
        // compared in recording tests would start with setup messages.
        ClearHeard();
        return child;
    }

    /// A system that watches every slot of the transform's block for the position kind.
    int32_t WatchPositions(Transform& transform)
    {
        TransformChangeDispatch& dispatch = *GetTransformChangeDispatch();
        // The returned number doubles as a bit position: tests form the system's mask as 1 shifted
        // left by it, in 64 bits.
        const int32_t system = dispatch.RegisterSystem(1);
        TransformHierarchy* block = transform.GetHierarchy();
        // Follows the block's own linked order from slot 0 until -1, so the parent is watched as
        // well as the child passed in.
        for (int32_t s = 0; s != -1; s = block->nextIndex[s])
            dispatch.SetSystemInterested(block, uint32_t(s), system, true);
        // Remembered for TearDown; a system that isn't listed here would stay registered when the
        // next test begins.
        m_Systems.push_back(system);
        return system;
    }

    // Reads a field of the whole block, not of one slot: it is true for every transform of a tree
    // once that tree is queued. The transform must already have a block.
    bool IsQueued(const Transform& transform) const { return transform.GetHierarchy()->dispatchQueueIndex != -1; }

    void TearDown() override
    {
        // Systems go first, before the base fixture takes down its own state.
        for (int32_t& system : m_Systems)
            GetTransformChangeDispatch()->UnregisterSystem(system);
        TransformTest::TearDown();
    }

    std::vector<int32_t> m_Systems;
};

TEST_F(TransformSpaceTest, RootWorldValuesAreItsLocalOnes)
{
    Transform& root = MakeBareTransform();
    root.SetLocalPositionRotationScale(Vector3f(1, 2, 3), kQuarterAboutY, Vector3f(2, 3, 4));
    // Exact equality is intended: with no ancestor to combine with, nothing should be multiplied
    // and no rounding can creep in. The rotation is compared with the stored one, not the
    // constant, so any normalising by the setter doesn't matter.
    EXPECT_EQ(root.GetPosition(), Vector3f(1, 2, 3));
    EXPECT_EQ(root.GetRotation(), root.GetLocalRotation());
    Matrix4x4f local;
    local.SetTRS(Vector3f(1, 2, 3), root.GetLocalRotation(), Vector3f(2, 3, 4));
    EXPECT_TRUE(CompareApproximately(root.GetLocalToWorldMatrix(), local));
    EXPECT_TRUE(Near(root.GetLossyScale(), Vector3f(2, 3, 4)));
    root.SetPosition(Vector3f(5, 5, 5));
    EXPECT_EQ(root.GetLocalPosition(), Vector3f(5, 5, 5));
}

TEST_F(TransformSpaceTest, WalksOnATreeWithoutABlockUseTheSlotItGetsWhenBuilt)
{
    // The first pose access of a loaded tree builds its block; the walk must then start from the
    // slot the transform got, not from the one it had before (none). Each operation runs on a
    // three-level tree without a block and on the same tree built beforehand.
    using Result = std::array<float, 4>;
    // Results share one shape so that a single loop can compare them: quaternions fill the four
    // floats, vectors are padded with 0. The operations are captureless lambdas, which convert to
    // the plain function pointer.
    struct Case
    {
        const char* name;
        Result (*run)(Transform&);
    };
    const Case cases[] = {
        {"GetRotation", [](Transform& t) { const Quaternionf q = t.GetRotation(); return Result{q.x, q.y, q.z, q.w}; }},
        {"TransformPoint", [](Transform& t) { const Vector3f v = t.TransformPoint(Vector3f(1, 2, 3)); return Result{v.x, v.y, v.z, 0}; }},
        {"TransformVector", [](Transform& t) { const Vector3f v = t.TransformVector(Vector3f(1, 2, 3)); return Result{v.x, v.y, v.z, 0}; }},
        {"InverseTransformPoint",
            [](Transform& t) { const Vector3f v = t.InverseTransformPoint(Vector3f(1, 2, 3)); return Result{v.x, v.y, v.z, 0}; }},
        {"InverseTransformVector",
            [](Transform& t) { const Vector3f v = t.InverseTransformVector(Vector3f(1, 2, 3)); return Result{v.x, v.y, v.z, 0}; }},
        {"SetPosition", [](Transform& t) {
             // With the chain below, world (1, 2, 3) less (10, 0, 0) is (-9, 2, 3), turned back
             // (-3, 2, -9), halved (-1.5, 1, -4.5). Less (0, 5, 0) that is (-1.5, -4, -4.5),
             // turned back (4.5, -4, -1.5), and over (1, 3, 1) the local position is (4.5, -1.333,
             // -1.5). Skipping an ancestor gives clearly different numbers.
             t.SetPosition(Vector3f(1, 2, 3));
             const Vector3f v = t.GetLocalPosition();
             return Result{v.x, v.y, v.z, 0};
         }},
        {"SetRotation", [](Transform& t) {
             t.SetRotation(kQuarterAboutZ);
             const Quaternionf q = t.GetLocalRotation();
             return Result{q.x, q.y, q.z, q.w};
         }},
    };
    // The explicit return type matters: without it the lambda would deduce a Transform by value
    // instead of a reference to the one in the tree. Poses are set before linking, and each level
    // has its own, so a walk from the wrong slot shows in the result.
    const auto makeChain = [this](bool build) -> Transform& {
        Transform& root = MakeBareTransform();
        Transform& parent = MakeBareTransform();
        Transform& child = MakeBareTransform();
        root.SetLocalCopies(Vector3f(10, 0, 0), kQuarterAboutY, Vector3f(2, 2, 2));
        parent.SetLocalCopies(Vector3f(0, 5, 0), kQuarterAboutY, Vector3f(1, 3, 1));
        child.SetLocalCopies(Vector3f(0, 0, 7), kQuarterAboutZ, Vector3f(1, 1, 4));
        LinkChild(root, parent);
        LinkChild(parent, child);
        if (build)
            BuildTransformHierarchy(root);
        return child;
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Every run gets a fresh tree, because the two setters change the pose they are run on.
        const Result expected = c.run(makeChain(true));
        Transform& unbuilt = makeChain(false);
        // Guards the test's premise: if linking or posing had already built a block, both runs
        // would take the same path and the comparison would prove nothing.
        ASSERT_EQ(unbuilt.GetHierarchy(), nullptr);
        const Result actual = c.run(unbuilt);
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(actual[i], expected[i], 1e-5f) << i;
    }
}

TEST_F(TransformSpaceTest, ChildOfATurnedScaledParentLiesWhereTheParentPutsIt)
{
    Transform& child = MakeChildOf(Vector3f(1, 0, 0), kQuarterAboutY, Vector3f(2, 2, 2));
    Transform& parent = *child.GetParent();
    child.SetLocalPosition(Vector3f(1, 0, 0));
    // Scale, then turn, then move: (1, 0, 0) becomes (2, 0, 0), then (0, 0, -2), then (1, 0, -2).
    EXPECT_TRUE(Near(child.GetPosition(), Vector3f(1, 0, -2)));
    EXPECT_TRUE(Near(parent.InverseTransformPoint(Vector3f(1, 0, -2)), Vector3f(1, 0, 0)));
    EXPECT_TRUE(Near(parent.TransformPoint(Vector3f(1, 0, 0)), Vector3f(1, 0, -2)));
    // A vector is scaled and turned but not moved, giving (0, 0, -2); the direction two lines on
    // also ignores the size of the scale, giving (0, 0, -1).
    EXPECT_TRUE(Near(parent.TransformVector(Vector3f(1, 0, 0)), Vector3f(0, 0, -2)));
    EXPECT_TRUE(Near(parent.InverseTransformVector(Vector3f(0, 0, -2)), Vector3f(1, 0, 0)));
    EXPECT_TRUE(Near(parent.TransformDirection(Vector3f(1, 0, 0)), Vector3f(0, 0, -1)));

    // Setting the world position back through the parent restores the local one.
    child.SetPosition(Vector3f(1, 0, -4));
    // (1, 0, -4) less the parent's (1, 0, 0) is (0, 0, -4), turned back (4, 0, 0), halved (2, 0,
    // 0).
    EXPECT_TRUE(Near(child.GetLocalPosition(), Vector3f(2, 0, 0)));
    EXPECT_TRUE(Near(child.GetLocalToWorldMatrix().GetPosition(), Vector3f(1, 0, -4)));
}

TEST_F(TransformSpaceTest, MatricesAndConversionsAgreeAcrossThreeLevels)
{
    // The quaternion literals here needn't have unit length (the squares of this one add up to
    // 0.9), so later checks use rotations read back from the transform, not these inputs. The
    // scales mix signs and sizes to exercise mirroring together with uneven scaling.
    Transform& child = MakeChildOf(Vector3f(1, -2, 3), Quaternionf(0.1f, 0.7f, -0.2f, 0.6f), Vector3f(2, -1, 0.5f));
    Transform& grandchild = MakeTransform("Grandchild");
    LinkChild(child, grandchild);
    // The block made by the helper holds two transforms; building again after linking gives the
    // grandchild a slot too.
    BuildTransformHierarchy(grandchild);
    child.SetLocalPositionRotationScale(Vector3f(0, 4, -1), Quaternionf(-0.3f, 0.1f, 0.9f, 0.2f), Vector3f(1, 3, -2));
    grandchild.SetLocalPositionRotationScale(Vector3f(2, 0, 1), Quaternionf(0.5f, 0.5f, 0.5f, 0.5f), Vector3f(0.5f, 0.5f, 1.5f));

    const Matrix4x4f world = grandchild.GetLocalToWorldMatrix();
    const Matrix4x4f inverse = grandchild.GetWorldToLocalMatrix();
    EXPECT_TRUE(CompareApproximately(world * inverse, Matrix4x4f::identity, 1e-4f));
    const Vector3f point(0.3f, -1.2f, 2.5f);
    EXPECT_TRUE(Near(grandchild.TransformPoint(point), world.MultiplyPoint3(point), 1e-4f));
    EXPECT_TRUE(Near(grandchild.InverseTransformPoint(grandchild.TransformPoint(point)), point, 1e-4f));
    EXPECT_TRUE(Near(grandchild.InverseTransformVector(grandchild.TransformVector(point)), point, 1e-4f));
    EXPECT_TRUE(Near(grandchild.InverseTransformDirection(grandchild.TransformDirection(point)), point, 1e-4f));
    EXPECT_TRUE(Near(grandchild.GetPosition(), world.GetPosition(), 1e-4f));

    Vector3f position;
    Quaternionf rotation;
    grandchild.GetPositionAndRotation(position, rotation);
    // The combined getter must match the separate ones bit for bit, hence no tolerance.
    EXPECT_EQ(position, grandchild.GetPosition());
    EXPECT_EQ(rotation, grandchild.GetRotation());
    // Uneven scales under rotated children can shear, which a rotation and three scale factors
    // can't express. The world scale is therefore a 3x3 matrix, defined so that rotation times
    // scale gives the upper 3x3 part of the world matrix.
    const Matrix3x3f rotationAndScale = grandchild.GetWorldRotationAndScale();
    EXPECT_TRUE(CompareApproximately(QuaternionToMatrix(rotation) * grandchild.GetWorldScaleMatrix(), rotationAndScale, 1e-4f));
    EXPECT_TRUE(CompareApproximately(Matrix3x3f(world), rotationAndScale, 1e-4f));

    Matrix4x4f noScale;
    // Only the axes lose their scale. The position still contains the effect of the ancestors'
    // scales, so it is the same world position as above.
    noScale.SetTR(position, rotation);
    EXPECT_TRUE(CompareApproximately(grandchild.GetLocalToWorldMatrixNoScale(), noScale, 1e-5f));
    EXPECT_TRUE(CompareApproximately(grandchild.GetLocalToWorldMatrixNoScale() * grandchild.GetWorldToLocalMatrixNoScale(),
        Matrix4x4f::identity, 1e-4f));

    // Writing the world pose back leaves the local pose where it was.
    const Vector3f local = grandchild.GetLocalPosition();
    const Quaternionf localRotation = grandchild.GetLocalRotation();
    // Works although the world matrix may be sheared, because only position and rotation are
    // written and the local scale stays as it is.
    grandchild.SetPositionAndRotation(position, rotation);
    EXPECT_TRUE(Near(grandchild.GetLocalPosition(), local, 1e-4f));
    EXPECT_TRUE(CompareRotationApproximately(grandchild.GetLocalRotation(), localRotation, 1e-4f));
}

TEST_F(TransformSpaceTest, MirroringParentFlipsTheChildsRotationAndSetRotationUndoesIt)
{
    Transform& child = MakeChildOf(Vector3f(0, 0, 0), Quaternionf(0, 0, 0, 1), Vector3f(-1, 1, 1));
    const Quaternionf local = NormalizeSafe(Quaternionf(0.2f, 0.3f, 0.4f, 0.8f));
    child.SetLocalRotation(local);
    // Mirroring x reflects the turning axis and reverses the sense of the turn. Together these
    // keep x and w and negate y and z, so normalised (0.207, 0.311, 0.415, 0.830) becomes (0.207,
    // -0.311, -0.415, 0.830).
    const Quaternionf world = child.GetRotation();
    EXPECT_FLOAT_EQ(world.x, local.x);
    EXPECT_FLOAT_EQ(world.y, -local.y);
    EXPECT_FLOAT_EQ(world.z, -local.z);
    EXPECT_FLOAT_EQ(world.w, local.w);
    // The flip is its own inverse, so the setter applies it again on the way down. w keeps its
    // sign throughout, which is why comparing components directly is enough here.
    child.SetRotation(world);
    EXPECT_TRUE(CompareApproximately(child.GetLocalRotation(), local, 1e-6f));
}

TEST_F(TransformSpaceTest, DirectionsMirrorUnderNegativeScaleOnly)
{
    struct Case
    {
        Vector3f parentScale;
        Vector3f direction;
    };
    // Only the sign counts: -3 mirrors without lengthening. Zero and -0.0 both act as positive, so
    // the decision has to be a comparison with zero; testing the sign bit would mirror the -0.0
    // case.
    for (const Case& c : {Case{{-3, 1, 1}, {-1, 0, 0}}, Case{{0, 1, 1}, {1, 0, 0}}, Case{{-0.0f, 1, 1}, {1, 0, 0}}})
    {
        Transform& child = MakeChildOf(Vector3f(0, 0, 0), Quaternionf(0, 0, 0, 1), c.parentScale);
        EXPECT_TRUE(Near(child.TransformDirection(Vector3f(1, 0, 0)), c.direction)) << c.parentScale.x;
        EXPECT_TRUE(Near(child.InverseTransformDirection(c.direction), Vector3f(1, 0, 0))) << c.parentScale.x;
    }
}

TEST_F(TransformSpaceTest, ZeroScaleInvertsToZeroNotInfinity)
{
    Transform& child = MakeChildOf(Vector3f(0, 0, 0), Quaternionf(0, 0, 0, 1), Vector3f(0, 2, 2));
    child.SetLocalPosition(Vector3f(1, 1, 1));
    // Parent scale (0, 2, 2) turns (5, 4, 4) into (0, 2, 2): the flattened axis uses 0 as its
    // inverse instead of dividing 5 by 0.
    const Vector3f local = child.GetParent()->InverseTransformPoint(Vector3f(5, 4, 4));
    EXPECT_EQ(local, Vector3f(0, 2, 2));
    // The parent's inverse has a zero row for the zero scale component.
    const Matrix4x4f inverse = child.GetParent()->GetWorldToLocalMatrix();
    for (int column = 0; column < 4; ++column)
        EXPECT_EQ(inverse.Get(0, column), 0.0f) << column;
    // The child's inverse is multiplied by the parent's, so one infinity there would meet zeros
    // and spread as NaN. Checking all 16 elements catches either.
    const Matrix4x4f childInverse = child.GetWorldToLocalMatrix();
    for (int index = 0; index < 16; ++index)
        EXPECT_TRUE(std::isfinite(childInverse[index])) << index;
}

TEST_F(TransformSpaceTest, LossyScaleDividesTheWorldRotationOut)
{
    struct Case
    {
        Quaternionf childRotation;
        Vector3f lossy;
    };
    // Turned a quarter about z, the child's x axis lies along the parent's y, so its 2 meets the 3
    // and gives 6, while its y axis lies along the parent's x and gives 1. Unturned, the factors
    // multiply axis by axis to (2, 3, 1).
    for (const Case& c : {Case{kQuarterAboutZ, {6, 1, 1}}, Case{{0, 0, 0, 1}, {2, 3, 1}}})
    {
        Transform& child = MakeChildOf(Vector3f(0, 0, 0), Quaternionf(0, 0, 0, 1), Vector3f(1, 3, 1));
        child.SetLocalRotation(c.childRotation);
        child.SetLocalScale(Vector3f(2, 1, 1));
        EXPECT_TRUE(Near(child.GetLossyScale(), c.lossy, 1e-5f)) << c.lossy.x;
    }
}

TEST_F(TransformSpaceTest, WritesNotifyOnlyWhenTheStoredValueChanges)
{
    Transform& child = MakeChildOf(Vector3f(0, 0, 0), Quaternionf(0, 0, 0, 1), Vector3f(1, 1, 1), true);
    WatchPositions(child);
    // Clears what registration and setup may have left, for all 64 system bits, so that a queued
    // block can only come from the writes below.
    GetTransformChangeDispatch()->DiscardChanges(~uint64_t(0));

    // None of these four counts as a change: -0.0 equals 0.0, and (0, 0, 0, 2) normalises to the
    // identity already stored. The comparison thus works on the normalised value, not on the
    // argument.
    child.SetLocalPosition(Vector3f(0, 0, 0));
    child.SetLocalPosition(Vector3f(-0.0f, 0, 0));
    child.SetLocalRotation(Quaternionf(0, 0, 0, 2));
    child.SetLocalScale(Vector3f(1, 1, 1));
    EXPECT_TRUE(Heard().empty());
    EXPECT_FALSE(IsQueued(child));

    // A zero quaternion has no direction to normalise and is stored as the identity, which here is
    // again no change.
    child.SetLocalRotation(Quaternionf(0, 0, 0, 0));
    EXPECT_EQ(child.GetLocalRotation(), Quaternionf(0, 0, 0, 1));
    EXPECT_TRUE(Heard().empty());

    const float nan = std::numeric_limits<float>::quiet_NaN();
    // NaN differs from itself, so writing it twice counts as two changes and sends two messages.
    child.SetLocalPosition(Vector3f(nan, 0, 0));
    child.SetLocalPosition(Vector3f(nan, 0, 0));
    EXPECT_EQ(Heard(), (std::vector<HeardTransformMessage>{{"Child", "OnTransformChanged", 0x01},
                           {"Child", "OnTransformChanged", 0x01}}));
    EXPECT_TRUE(IsQueued(child));
}

TEST_F(TransformSpaceTest, EachWriteSendsItsFlagsToTheSubtree)
{
    // Flags differ by level. A child adds 0x10 to what its parent announces, and also 0x01 when
    // the parent turned or was rescaled, since that moves the child in the world: 0x02 becomes
    // 0x13.
    struct Case
    {
        const char* name;
        void (*write)(Transform&);
        int32_t parentFlags, childFlags;
    };
    // The combined setters announce by group, not by component: position and rotation go together
    // as 0x03 even if just one differs, and 0x08 is added only when the scale differs. A scale
    // write carries 0x0B.
    const Case cases[] = {
        {"position", [](Transform& t) { t.SetLocalPosition(Vector3f(1, 0, 0)); }, 0x01, 0x11},
        {"rotation", [](Transform& t) { t.SetLocalRotation(kQuarterAboutY); }, 0x02, 0x13},
        {"scale", [](Transform& t) { t.SetLocalScale(Vector3f(2, 2, 2)); }, 0x0B, 0x1B},
        {"world position and rotation, position only",
            [](Transform& t) { t.SetPositionAndRotation(Vector3f(1, 0, 0), Quaternionf(0, 0, 0, 1)); }, 0x03, 0x13},
        {"whole pose without scale",
            [](Transform& t) { t.SetLocalPositionRotationScale(Vector3f(0, 1, 0), kQuarterAboutZ, Vector3f(1, 1, 1)); },
            0x03, 0x13},
        {"whole pose with scale",
            [](Transform& t) { t.SetLocalPositionRotationScale(Vector3f(0, 0, 0), Quaternionf(0, 0, 0, 1), Vector3f(1, 2, 1)); },
            0x0B, 0x1B},
        {"euler angles", [](Transform& t) { t.SetLocalEulerAngles(Vector3f(0, 90, 0), kOrderZXY); }, 0x02, 0x13},
        {"rotate around", [](Transform& t) { t.RotateAround(Vector3f(0, 2, 0), 1.0f); }, 0x02, 0x13},
        {"align", [](Transform& t) { t.SetPositionToAlign(Vector3f(1, 0, 0), Vector3f(0, 0, 0)); }, 0x01, 0x11},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A fresh identity parent in each pass makes sure that every write really changes
        // something; an unchanged value would send nothing.
        Transform& child = MakeChildOf(Vector3f(0, 0, 0), Quaternionf(0, 0, 0, 1), Vector3f(1, 1, 1), true);
        c.write(*child.GetParent());
        // The list is ordered: the written transform hears first, then its child.
        EXPECT_EQ(Heard(), (std::vector<HeardTransformMessage>{{"Parent", "OnTransformChanged", c.parentFlags},
                               {"Child", "OnTransformChanged", c.childFlags}}));
    }
}

TEST_F(TransformSpaceTest, WritesWithoutNotificationOnlyFlagTheSystems)
{
    Transform& child = MakeChildOf(Vector3f(0, 0, 0), Quaternionf(0, 0, 0, 1), Vector3f(1, 1, 1), true);
    const int32_t system = WatchPositions(child);
    GetTransformChangeDispatch()->DiscardChanges(~uint64_t(0));
    TransformHierarchy& block = *child.GetHierarchy();
    const int32_t slot = child.GetHierarchyIndex();
    const uint64_t bit = uint64_t(1) << system;

    // The parent is the identity, so world and local position coincide. The system's bit is set on
    // the slot at once, but without a message, a pending flag or a place in the queue.
    child.SetPositionNoNotify(Vector3f(3, 0, 0));
    EXPECT_EQ(child.GetLocalPosition(), Vector3f(3, 0, 0));
    EXPECT_EQ(block.changedSystems[slot] & bit, bit);
    child.SetRotationNoNotify(kQuarterAboutY);
    EXPECT_TRUE(Heard().empty());
    EXPECT_FALSE(IsQueued(child));
    EXPECT_EQ(block.pendingChangeFlags[slot], 0);

    // Slot-level writes leave their flags for a later delivery; extra systems are flagged too.
    child.WriteLocalScale(Vector3f(2, 2, 2), uint64_t(1) << 40);
    // The parent's flag stays on the parent's slot. Nothing reaches the child until delivery, so
    // the child's pending flags still show the scale alone.
    child.GetParent()->WriteLocalPosition(Vector3f(0, 1, 0), 0);
    EXPECT_EQ(block.pendingChangeFlags[slot], kTransformScaleChanged);
    // The extra mask is filtered by interest: bit 40 was passed in, yet it isn't set because no
    // such system was registered as interested in this slot.
    EXPECT_EQ(block.changedSystems[slot] & (uint64_t(1) << 40), 0u) << "not interested in system 40";
    EXPECT_EQ(block.transformType[slot], kUniformScaleTransform);
    EXPECT_TRUE(Heard().empty());
    // The given flags are added to the pending ones: the parent's 0x01 is already part of 0x81,
    // and the child adds its own 0x08 to reach 0x89. Only this step sends messages and queues the
    // block.
    child.GetParent()->DeliverPendingChangesWithFlags(0x80 | 0x01);
    EXPECT_EQ(Heard(), (std::vector<HeardTransformMessage>{{"Parent", "OnTransformChanged", 0x81},
                           {"Child", "OnTransformChanged", 0x89}}));
    EXPECT_TRUE(IsQueued(child));
}

TEST_F(TransformSpaceTest, DeliveryVisitsFlaggedSubtreesOnce)
{
    Transform& root = MakeTransform("Root", true);
    Transform& a = MakeTransform("A", true);
    Transform& b = MakeTransform("B", true);
    Transform& c = MakeTransform("C", true);
    LinkChild(root, a);
    LinkChild(a, b);
    LinkChild(root, c);
    BuildTransformHierarchy(root);
    ClearHeard();
    // A's turn and B's move are both pending when delivery starts. B hears one message, 0x01 |
    // 0x02 = 0x03, not one per write. With flags of its own it takes A's flags as they are,
    // without the 0x10 that an unflagged child gets.
    a.WriteLocalRotation(kQuarterAboutZ, 0);
    b.WriteLocalPosition(Vector3f(1, 0, 0), 0);
    c.WriteLocalPosition(Vector3f(1, 0, 0), 0);
    // Delivery starts at an unflagged root, which hears nothing itself but is still searched
    // through to the flagged slots below it.
    root.DeliverPendingChanges();
    EXPECT_EQ(Heard(), (std::vector<HeardTransformMessage>{{"A", "OnTransformChanged", 0x02},
                           {"B", "OnTransformChanged", 0x03},
                           {"C", "OnTransformChanged", 0x01}}));
    ClearHeard();
    // A second call finds nothing, which shows that the first one cleared the flags it delivered.
    root.DeliverPendingChanges();
    EXPECT_TRUE(Heard().empty());
}

// A subtree without receivers is delivered by slot, one with receivers by ID: either way the
// receivers hear their flags and no pending flag is left behind.
TEST_F(TransformSpaceTest, DeliveryClearsEveryPendingFlagWithOrWithoutReceivers)
{
    struct Case
    {
        const char* name;
        bool aRecords, bRecords, cRecords;
        std::vector<HeardTransformMessage> heard;
    };
    // B is not written in any case. Its 0x13 comes from A's 0x02 plus 0x11, and it arrives even if
    // A itself doesn't record.
    const Case cases[] = {
        {"no receiver", false, false, false, {}},
        {"a receiver below a flagged parent", false, true, false, {{"B", "OnTransformChanged", 0x13}}},
        {"a receiver in the last branch", false, false, true, {{"C", "OnTransformChanged", 0x01}}},
        {"every Transform a receiver", true, true, true,
            {{"A", "OnTransformChanged", 0x02}, {"B", "OnTransformChanged", 0x13}, {"C", "OnTransformChanged", 0x01}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Transform& root = MakeTransform("Root");
        Transform& a = MakeTransform("A", c.aRecords);
        Transform& b = MakeTransform("B", c.bRecords);
        Transform& other = MakeTransform("C", c.cRecords);
        LinkChild(root, a);
        LinkChild(a, b);
        LinkChild(root, other);
        BuildTransformHierarchy(root);
        ClearHeard();
        a.WriteLocalRotation(kQuarterAboutZ, 0);
        other.WriteLocalPosition(Vector3f(1, 0, 0), 0);
        root.DeliverPendingChanges();
        EXPECT_EQ(Heard(), c.heard);
        // Slots are checked one by one, B and the root included, because a flag left behind would
        // be sent again with a later, unrelated delivery.
        const TransformHierarchy& block = *root.GetHierarchy();
        for (const Transform* t : {&root, &a, &b, &other})
            EXPECT_EQ(block.pendingChangeFlags[t->GetHierarchyIndex()], 0) << t->GetGameObjectPtr()->GetName();
    }
}

TEST_F(TransformSpaceTest, RotationsAboutAnAxis)
{
    Transform& child = MakeChildOf(Vector3f(0, 0, 0), kQuarterAboutZ, Vector3f(1, 1, 1), true);
    // An axis this short is ignored instead of being normalised, so there is no turn and no
    // message.
    child.RotateAroundLocal(Vector3f(0, 0.001f, 0), 1.0f);
    EXPECT_TRUE(Heard().empty());
    EXPECT_EQ(child.GetLocalRotation(), Quaternionf(0, 0, 0, 1));
    // The angle is in radians. The parent is turned about z, so reading the axis in world space
    // would give a different local rotation than a plain quarter about y.
    child.RotateAroundLocal(Vector3f(0, 1, 0), float(M_PI / 2));
    EXPECT_TRUE(CompareRotationApproximately(child.GetLocalRotation(), kQuarterAboutY, 1e-6f));

    child.SetLocalPosition(Vector3f(1, 2, 3));
    const Vector3f position = child.GetPosition();
    child.SetLocalRotation(Quaternionf(0, 0, 0, 1));
    ClearHeard();
    // The axis is taken in world space and its length of 5 doesn't affect the angle. The parent's
    // quarter plus this one makes a half turn about z, and the transform turns in place, with its
    // position exactly unchanged.
    child.RotateAround(Vector3f(0, 0, 5), float(M_PI / 2));
    EXPECT_TRUE(CompareRotationApproximately(child.GetRotation(), kQuarterAboutZ * kQuarterAboutZ, 1e-6f));
    EXPECT_EQ(child.GetPosition(), position);
    EXPECT_EQ(Heard(), (std::vector<HeardTransformMessage>{{"Child", "OnTransformChanged", 0x02}}));
    ClearHeard();
    // A zero axis is ignored like the very short one above.
    child.RotateAround(Vector3f(0, 0, 0), 1.0f);
    EXPECT_TRUE(Heard().empty());
}

TEST_F(TransformSpaceTest, EulerAnglesKeepTheFirstAxisAtGimbalLock)
{
    Transform& transform = MakeBareTransform();
    transform.SetLocalEulerAngles(Vector3f(30, 90, 20), kOrderXYZ);
    // With the middle angle at 90 the first and third axes line up, so only 30 - 20 = 10 can be
    // recovered. It is all given to x, and z is reported as 0. The tolerance is wider because
    // angles lose precision near the lock.
    const Vector3f locked = transform.GetLocalEulerAngles(kOrderXYZ);
    EXPECT_TRUE(Near(locked, Vector3f(10, 90, 0), 1e-2f)) << locked.x << " " << locked.y << " " << locked.z;
    // A value outside the known orders reads as zero angles; writing with one, at the end of this
    // test, leaves the rotation alone.
    EXPECT_EQ(transform.GetLocalEulerAngles(RotationOrder(6)), Vector3f(0, 0, 0));

    // Away from the lock every order reads back its own angles.
    for (int order = 0; order < kRotationOrderCount; ++order)
    {
        // No angle reaches 90 in size, so whichever axis an order puts in the middle stays clear
        // of the lock.
        const Vector3f angles(20, -35, 50);
        transform.SetLocalEulerAngles(angles, RotationOrder(order));
        EXPECT_TRUE(Near(transform.GetLocalEulerAngles(RotationOrder(order)), angles, 1e-3f)) << order;
        EXPECT_TRUE(CompareRotationApproximately(transform.GetLocalRotation(),
            EulerToQuaternion(angles * 0.017453292f, RotationOrder(order)), 1e-6f)) << order;
    }
    const Quaternionf before = transform.GetLocalRotation();
    transform.SetLocalEulerAngles(Vector3f(1, 2, 3), RotationOrder(7));
    EXPECT_EQ(transform.GetLocalRotation(), before);
}

TEST_F(TransformSpaceTest, WorldTypeOfATransformCombinesItsAncestors)
{
    Transform& child = MakeChildOf(Vector3f(0, 0, 0), Quaternionf(0, 0, 0, 1), Vector3f(-1, 1, 1));
    child.SetLocalScale(Vector3f(1, -1, 1));
    // Combined scale (-1, -1, 1): two mirrors cancel, so the odd-negative bit is absent, but the
    // sizes with their signs still don't count as uniform.
    EXPECT_EQ(child.ComputeTransformType(), kNonUniformScaleTransform);
    child.SetLocalScale(Vector3f(2, 2, 2));
    // Combined scale (-2, 2, 2) has a single mirror, so both bits are set even though the child's
    // own scale is uniform.
    EXPECT_EQ(child.ComputeTransformType(), kOddNegativeScaleTransform | kNonUniformScaleTransform);
    child.GetParent()->SetLocalScale(Vector3f(1, 1, 1));
    EXPECT_EQ(child.ComputeTransformType(), kUniformScaleTransform);
}

TEST_F(TransformSpaceTest, InverseConversionsUndoTheForwardOnesThroughDeepMirroredChains)
{
    // The fixed seed repeats the same chain on every run with one toolchain; another standard
    // library may draw other values from the distributions.
    std::mt19937 random(7);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    // The range is symmetric as a factor (1.25 is 1 / 0.8), so over 13 levels the total scale
    // stays between about 0.055 and 18 and rounding stays measurable.
    std::uniform_real_distribution<float> scale(0.8f, 1.25f);
    Transform* parent = &MakeBareTransform();
    EnsureTransformHierarchy(*parent);
    Transform& root = *parent;
    std::vector<Transform*> chain{parent};
    for (int level = 0; level < 12; ++level)
    {
        Transform& child = MakeBareTransform();
        LinkChild(*parent, child);
        chain.push_back(&child);
        parent = &child;
    }
    BuildTransformHierarchy(root);
    for (Transform* transform : chain)
    {
        // About one level in eight mirrors x, so chains with odd and even numbers of mirrors both
        // occur along the way.
        const float mirror = (random() % 8) == 0 ? -1.0f : 1.0f;
        transform->SetLocalPositionRotationScale(Vector3f(unit(random), unit(random), unit(random)) * 3.0f,
            Quaternionf(unit(random), unit(random), unit(random), unit(random)),
            Vector3f(mirror * scale(random), scale(random), scale(random)));
    }
    float worst = 0.0f;
    for (int i = 0; i < 100; ++i)
    {
        const Vector3f point = Vector3f(unit(random), unit(random), unit(random)) * 6.0f;
        for (Transform* transform : chain)
        {
            // Goes to local space and back, so the error is measured in world units against the
            // size of the point, and every depth from the root down is covered.
            const Vector3f back = transform->TransformPoint(transform->InverseTransformPoint(point));
            worst = std::max(worst, Magnitude(back - point) / Magnitude(point));
        }
    }
    EXPECT_LT(worst, 1e-5f);
}

TEST_F(TransformSpaceTest, HierarchyInverseOperationsWorkOnTheBlockAlone)
{
    // A parent at (1, 2, 3) turned a quarter about y, scaled (2, 1e-10, -1): its y scale is below
    // 1e-9 and gives 0, its z scale mirrors.
    Transform& child = MakeChildOf(Vector3f(1, 2, 3), kQuarterAboutY, Vector3f(2, 1e-10f, -1));
    // The functions under test get only the block and a slot number, so they work without touching
    // a Transform object.
    const TransformHierarchy& block = *child.GetHierarchy();
    const int32_t childSlot = child.GetHierarchyIndex();
    const int32_t parentSlot = block.parentIndex[childSlot];
    ASSERT_NE(parentSlot, -1);

    // (3, 5, 7) - (1, 2, 3) = (2, 3, 4), turned back a quarter: (-4, 3, 2), over the scale.
    EXPECT_TRUE(Near(InverseTransformPointInHierarchy(block, parentSlot, Vector3f(3, 5, 7)), Vector3f(-2, 0, -2)));

    // +x turned back a quarter is +z, mirrored by the negative z scale; the child adds no turn.
    EXPECT_TRUE(Near(InverseTransformDirectionInHierarchy(block, childSlot, Vector3f(1, 0, 0)), Vector3f(0, 0, -1)));

    // The child's local rotation for a world rotation is the parent's inverse of it, normalised.
    child.SetRotation(kQuarterAboutZ);
    const Quaternionf local =
        NormalizeTransformRotation(InverseTransformRotationInHierarchy(block, parentSlot, kQuarterAboutZ));
    const Quaternionf stored = child.GetLocalRotation();
    // A quaternion and its negation are the same rotation, so the absolute dot product is compared
    // with 1 instead of the components.
    EXPECT_NEAR(std::fabs(Dot(stored, local)), 1.0f, 1e-5f);
    // The product is (-0.5, -0.5, 0.5, 0.5), and the z mirror negates x and y, leaving (0.5, 0.5,
    // 0.5, 0.5). The tiny y scale is still positive and mirrors nothing, although it inverts to 0
    // for points.
    const Quaternionf expected = MirrorRotationByScale(Conjugate(kQuarterAboutY) * kQuarterAboutZ, Vector3f(2, 1e-10f, -1));
    EXPECT_NEAR(std::fabs(Dot(InverseTransformRotationInHierarchy(block, parentSlot, kQuarterAboutZ), expected)), 1.0f,
        1e-5f);
}
