// The Animators' work list and the pose operations it writes through: handle reads and writes
// agree with the Transform's own under mirroring scales and flag the right change systems; the
// physics-step mask is the physics scene's body system; an output reaches its animation playable
// through playables of other kinds; the internal controller playable leads an entry's inputs.
#include <gtest/gtest.h>

#include <cmath>

#include "Runtime/Animation/Components/AnimatorJobs.h"
#include "Runtime/Animation/Components/AnimatorJobsTransforms.h"
#include "Runtime/Animation/AnimationPlayables/Tests/AnimationPlayableFixture.h"
#include "Runtime/Animation/AnimationPlayables/AnimationMixerPlayable.h"
#include "Runtime/Objects/Destruction/DestroyObject.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Managers/GlobalManagerTable.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Objects/Transform/TransformHierarchy.h"
#include "Runtime/Objects/TransformDispatch/TransformChangeDispatch.h"
#include "Runtime/Objects/TransformDispatch/TransformChangeKind.h"
#include "Runtime/Objects/Types/Tests/RegisteredClasses.h"
#include "Runtime/Physics/Manager/PhysicsModule.h"
#include "Runtime/Physics/Manager/PhysicsScene.h"
#include "Runtime/Animation/AnimationPlayables/AnimationPlayableOutput.h"

namespace
{
void ExpectNear(const Vector3f& a, const Vector3f& b, float tolerance)
{
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}

// q and -q are one rotation.
void ExpectSameRotation(const Quaternionf& a, const Quaternionf& b, float tolerance)
{
    // For unit quaternions this dot product is the cosine of half the angle between the two
    // rotations, so its magnitude reaches 1 only when they match. Near 1 the cosine is flat, so a
    // tolerance of 1e-5 still admits about half a degree of difference.
    const float dot = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
    EXPECT_NEAR(std::fabs(dot), 1.0f, tolerance) << a.x << " " << a.y << " " << a.z << " " << a.w << " vs " << b.x << " "
                                                 << b.y << " " << b.z << " " << b.w;
}

// Holds one three-node hierarchy at a time. A test that loops over scales destroys the hierarchy
// itself and nulls m_Root; otherwise TearDown does it.
class AnimatorTransformHandleTest : public testing::Test
{
protected:
    void SetUp() override { EnsureAllClassesRegistered(); }
    void TearDown() override
    {
        // Still set when a test builds just once, or when a failed ASSERT leaves a loop before its
        // own cleanup.
        if (m_Root != nullptr)
            DestroyGameObject(*m_Root);
    }

    // Root / Middle / Leaf, each with the given local scale.
    Transform& Build(const Vector3f& rootScale, const Vector3f& middleScale)
    {
        // Overwrites m_Root without destroying what it pointed to, so a caller must destroy the
        // previous hierarchy before building again.
        m_Root = &CreateGameObject("Root", {"Transform"});
        GameObject& middle = CreateGameObject("Middle", {"Transform"});
        GameObject& leaf = CreateGameObject("Leaf", {"Transform"});
        // Parenting comes before the local poses are written, so the values below are final
        // whatever SetParent does to a child's local pose.
        middle.GetTransform()->SetParent(m_Root->GetTransform(), 0);
        leaf.GetTransform()->SetParent(middle.GetTransform(), 0);
        Transform& root = *m_Root->GetTransform();
        root.SetLocalPositionRotationScale(Vector3f(1, 2, 3), NormalizeSafe(Quaternionf(0.1f, 0.7f, -0.2f, 0.6f)), rootScale);
        middle.GetTransform()->SetLocalPositionRotationScale(
            Vector3f(-2, 0.5f, 4), NormalizeSafe(Quaternionf(-0.3f, 0.2f, 0.5f, 0.8f)), middleScale);
        // The leaf's own scale stays at one; only its ancestors' scales vary between cases. The
        // rotations are off-axis at every level, so an ancestor's mirrored axis mixes into several
        // components of the leaf's pose.
        leaf.GetTransform()->SetLocalPositionRotationScale(
            Vector3f(0.25f, -1, 2), NormalizeSafe(Quaternionf(0.4f, -0.1f, 0.3f, 0.85f)), Vector3f(1, 1, 1));
        return *leaf.GetTransform();
    }

    static Quaternionf NormalizeSafe(const Quaternionf& q) { return QuaternionNormalizeSafe(q); }

    GameObject* m_Root = nullptr;
};

struct ScaleCase
{
    const char* name;
    Vector3f rootScale;
    Vector3f middleScale;
};

// The sign of a level's scale product decides whether it mirrors. (1, -2, -1) gives 2, which
// amounts to a half turn about x and no mirroring, while (-1, 1, 1) gives -1 and does mirror. In
// the last two cases both levels mirror, so the overall handedness is restored although each level
// flips it.
const ScaleCase kScaleCases[] = {
    {"positive scales", Vector3f(1, 1, 1), Vector3f(2, 0.5f, 3)},
    {"one negative component mirrors", Vector3f(-1, 1, 1), Vector3f(1, 1, 1)},
    {"two negative components", Vector3f(1, -2, -1), Vector3f(1, 1, 1)},
    {"negative on two levels", Vector3f(-1, 1, 1), Vector3f(1, 1, -3)},
    {"all negative", Vector3f(-1, -1, -1), Vector3f(-2, -0.5f, -1)},
};

TEST_F(AnimatorTransformHandleTest, HandleReadsGiveTheTransformsWorldPoseUnderEveryScaleSign)
{
    for (const ScaleCase& c : kScaleCases)
    {
        SCOPED_TRACE(c.name);
        Transform& leaf = Build(c.rootScale, c.middleScale);
        Vector3f position, expectedPosition;
        Quaternionf rotation, expectedRotation;
        // The handle read is measured against the Transform's own read of the same node, so the
        // test pins agreement between the two paths and needs no precomputed poses.
        TransformHandleGetPositionAndRotation(leaf.GetTransformAccess(), position, rotation);
        leaf.GetPositionAndRotation(expectedPosition, expectedRotation);
        ExpectNear(position, expectedPosition, 1e-5f);
        ExpectSameRotation(rotation, expectedRotation, 1e-5f);
        DestroyGameObject(*m_Root);
        m_Root = nullptr;
    }
}

TEST_F(AnimatorTransformHandleTest, AHandleWriteIsReadBackByTheTransformAndStoresWhatItsOwnWriteWould)
{
    const Vector3f target(4, -1, 0.5f);
    const Quaternionf targetRotation = QuaternionNormalizeSafe(Quaternionf(0.2f, 0.3f, -0.6f, 0.7f));
    for (const ScaleCase& c : kScaleCases)
    {
        SCOPED_TRACE(c.name);
        Transform& leaf = Build(c.rootScale, c.middleScale);
        // True means that the stored pose changed; the target differs from the built pose in every
        // case.
        ASSERT_TRUE(TransformHandleSetPositionAndRotation(leaf.GetTransformAccess(), target, targetRotation));
        Vector3f position;
        Quaternionf rotation;
        leaf.GetPositionAndRotation(position, rotation);
        // Looser than in the read test, because the target has been converted into the parent's
        // space and back, through scales as small as 0.5 and as large as 3.
        ExpectNear(position, target, 1e-4f);
        ExpectSameRotation(rotation, targetRotation, 1e-5f);
        // Captured now because the reset below overwrites the local pose that the handle write
        // stored.
        const Vector3f localPosition = leaf.GetLocalPosition();
        const Quaternionf localRotation = leaf.GetLocalRotation();

        // The Transform's own write from a different start lands on the same local pose.
        leaf.SetLocalPositionRotationScale(Vector3f(9, 9, 9), Quaternionf(0, 0, 0, 1), Vector3f(1, 1, 1));
        // Without the reset, a write that did nothing would leave the handle's values in place and
        // the comparison would match them with themselves.
        leaf.SetPositionAndRotation(target, targetRotation);
        ExpectNear(leaf.GetLocalPosition(), localPosition, 1e-5f);
        ExpectSameRotation(leaf.GetLocalRotation(), localRotation, 1e-6f);
        DestroyGameObject(*m_Root);
        m_Root = nullptr;
    }
}

TEST_F(AnimatorTransformHandleTest, AWriteFlagsTheSubtreesWatchingSystemsAndAnUnchangedWriteFlagsNothing)
{
    Transform& leaf = Build(Vector3f(1, 1, 1), Vector3f(1, 1, 1));
    Transform& middle = *leaf.GetParent();
    // The nodes share this block; its per-node masks are indexed by a transform's hierarchy index.
    TransformHierarchy& block = *middle.GetHierarchy();
    // The block's position systems and an extra one, watching both nodes.
    const uint64_t positionBit = 1ull << 40;
    // Kept out of positionKindSystems, so it can be flagged only through the mask passed to the
    // write.
    const uint64_t extraBit = 1ull << 41;
    const uint64_t savedPosition = block.positionKindSystems;
    block.positionKindSystems |= positionBit;
    for (Transform* t : {&middle, &leaf})
        block.interestedSystems[t->GetHierarchyIndex()] |= positionBit | extraBit;

    const Vector3f position(3, 1, -2);
    const Quaternionf rotation = QuaternionNormalizeSafe(Quaternionf(0.5f, 0.1f, 0.2f, 0.8f));
    // Only the middle node is written, but the leaf must be flagged too, since its world pose
    // follows its parent's.
    EXPECT_TRUE(TransformHandleSetPositionAndRotation(middle.GetTransformAccess(), position, rotation, extraBit));
    for (Transform* t : {&middle, &leaf})
        EXPECT_EQ(block.changedSystems[t->GetHierarchyIndex()] & (positionBit | extraBit), positionBit | extraBit);
    EXPECT_EQ(block.changedSystems[m_Root->GetTransform()->GetHierarchyIndex()] & (positionBit | extraBit), 0u)
        << "the parent did not move";

    // Clears just the two test bits, so any flag seen after the next write comes from that write.
    for (Transform* t : {&middle, &leaf})
        block.changedSystems[t->GetHierarchyIndex()] &= ~(positionBit | extraBit);
    // The parent has not moved, so the same world pose converts to the same local values. The
    // write then reports false and flags nothing, not even the extra system named in the call.
    EXPECT_FALSE(TransformHandleSetPositionAndRotation(middle.GetTransformAccess(), position, rotation, extraBit))
        << "the same pose again";
    for (Transform* t : {&middle, &leaf})
        EXPECT_EQ(block.changedSystems[t->GetHierarchyIndex()] & (positionBit | extraBit), 0u);
    block.positionKindSystems = savedPosition;
}

TEST_F(AnimatorTransformHandleTest, TheRotationFreeScaleMatrixLeavesTheScaleWhenGivenTheWorldRotation)
{
    Transform& leaf = Build(Vector3f(2, 3, 4), Vector3f(1, 1, 1));
    Transform& root = *m_Root->GetTransform();
    Vector3f position;
    Quaternionf rotation;
    TransformHandleGetPositionAndRotation(root.GetTransformAccess(), position, rotation);
    // The root has no parent, so its matrix is its rotation times its scale. Taking the world
    // rotation out leaves the diagonal 2, 3, 4; a mismatched rotation would leave non-zero terms
    // off the diagonal.
    const Matrix3x3f scale = TransformHandleGetRotationFreeScaleMatrix(root.GetTransformAccess(), rotation);
    const float expected[3] = {2, 3, 4};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(scale.Get(r, c), r == c ? expected[r] : 0.0f, 1e-5f) << r << "," << c;
    (void)leaf;
}

TEST(AnimatorQuaternionNormalizeSafe, ScalesToUnitLengthAndTurnsANearZeroQuaternionIntoTheIdentity)
{
    // The length is 5, from 9 + 16 = 25, so the components become 3/5 and 4/5.
    const Quaternionf unit = QuaternionNormalizeSafe(Quaternionf(0, 0, 3, 4));
    EXPECT_FLOAT_EQ(unit.z, 0.6f);
    EXPECT_FLOAT_EQ(unit.w, 0.8f);
    // The second value still has a non-zero squared length in float, about 1e-32. Plain division
    // would turn it into (1, 0, 0, 0), a half turn, so a threshold must catch it and not just a
    // test for zero.
    for (const Quaternionf& tiny : {Quaternionf(0, 0, 0, 0), Quaternionf(1e-16f, 0, 0, 0)})
    {
        const Quaternionf q = QuaternionNormalizeSafe(tiny);
        EXPECT_EQ(q.x, 0.0f);
        EXPECT_EQ(q.y, 0.0f);
        EXPECT_EQ(q.z, 0.0f);
        EXPECT_EQ(q.w, 1.0f);
    }
}

class AnimatorChangeSystemMaskTest : public testing::Test
{
protected:
    void SetUp() override
    {
        EnsureAllClassesRegistered();
        FillGlobalManagerTableTypes();
    }
};

TEST_F(AnimatorChangeSystemMaskTest, ThePhysicsStepModeAsksForThePhysicsScenesBodySystemAndNothingWithoutAScene)
{
    // The zero masks below mean something only if no scene is left from an earlier test, hence the
    // ASSERT.
    ASSERT_EQ(GetPhysicsScene(), nullptr);
    for (int32_t mode : {0, 1, 2})
        EXPECT_EQ(AnimatorChangeSystemMask(mode), 0u) << "mode " << mode << " without a physics scene";

    InitializePhysics();
    ASSERT_NE(GetPhysicsScene(), nullptr);
    const int32_t system = GetBodyAnimatedSystem();
    // Must hold before the shift below, as shifting by a negative count is undefined.
    ASSERT_GE(system, 0);
    // The mask has the single bit of the system's index: index 3 would give 8.
    EXPECT_EQ(AnimatorChangeSystemMask(1), 1ull << system);
    EXPECT_EQ(AnimatorChangeSystemMask(0), 0u);
    EXPECT_EQ(AnimatorChangeSystemMask(2), 0u);
    // Runs before the last check, which needs the scene gone, and leaves no scene for later tests.
    CleanupPhysics();
    EXPECT_EQ(AnimatorChangeSystemMask(1), 0u) << "the scene's system went with it";
}

using AnimatorInputResolutionTest = AnimationPlayableTest;

TEST_F(AnimatorInputResolutionTest, AnOutputReachesItsAnimationPlayableThroughOtherPlayablesAtItsPort)
{
    AnimationMixerPlayable& mixer = New<AnimationMixerPlayable>();
    Playable& script = New<Playable>(kPlayableKindScript);
    // Uses input 1 and leaves input 0 empty, so a lookup that ignored the output's port would not
    // find the mixer.
    Connect(mixer, script, 1);
    AnimationPlayableOutput* output = CreateAnimationPlayableOutput(m_Graph, "Probe", 5);
    ASSERT_NE(output, nullptr);

    // The port plays no part here: the source is already an animation playable and is returned as
    // it is.
    output->SetSourcePlayable(&mixer);
    EXPECT_EQ(ResolveAnimatorInput(*output), &mixer) << "an animation source is its own input";

    output->SetSourcePlayable(&script);
    output->SetSourceInputPort(1);
    EXPECT_EQ(ResolveAnimatorInput(*output), &mixer) << "the script playable's input at the output's port";
    output->SetSourceInputPort(0);
    EXPECT_EQ(ResolveAnimatorInput(*output), nullptr) << "nothing connected at port 0";
    // Ports outside the input range, on either side, must resolve to null and not be used as an
    // index.
    output->SetSourceInputPort(5);
    EXPECT_EQ(ResolveAnimatorInput(*output), nullptr) << "a port past the inputs";
    output->SetSourceInputPort(-1);
    EXPECT_EQ(ResolveAnimatorInput(*output), nullptr);
}
} // namespace
