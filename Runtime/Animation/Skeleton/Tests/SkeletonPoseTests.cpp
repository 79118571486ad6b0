/*
 * Checks the pose operations against independent double-precision arithmetic and against each
 * other. RandomRig builds a seeded random tree with a local pose; tests convert that pose, then
 * compare the result with their own composition within a tolerance, or compare two library paths
 * byte for byte. Hand-made skeletons cover copies by count, index and ID, and mirrored ancestors.
 * Poses come from the rig's counting allocator and must be destroyed before the rig, whose
 * destructor expects no live blocks. The last tests check that the conversions allocate nothing
 * and accept a skeleton without nodes.
 */
#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "Runtime/Animation/Blobs/Tests/CountingBlobAllocator.h"
#include "Runtime/Animation/Skeleton/SkeletonBuilding.h"
#include "Runtime/Animation/Skeleton/SkeletonPoseOperations.h"
#include "Runtime/Core/Services/AnimatorPoseRequest.h"
#include "Runtime/Memory/Allocation.h"

namespace
{
// The test's own transform arithmetic in double precision.
struct DQ
{
    double x, y, z, w;
};
struct DV
{
    double x, y, z;
};
struct DX
{
    DV t;
    DQ q;
    DV s;
};

// Quaternion product in which `b` acts first and `a` second, so a parent's rotation goes on the
// left.
DQ Mul(const DQ& a, const DQ& b)
{
    return DQ{a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
        a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}

// Computes q · v · conjugate(q) with v as a quaternion of w = 0. For a q that is not quite of unit
// length the result also grows by the squared length.
DV Rotate(const DQ& q, const DV& v)
{
    const DQ r = Mul(Mul(q, DQ{v.x, v.y, v.z, 0.0}), DQ{-q.x, -q.y, -q.z, q.w});
    return DV{r.x, r.y, r.z};
}

// Drops the fourth lanes of t and s, which play no part in the reference arithmetic.
DX ToD(const Xform& x)
{
    return DX{{x.t.x, x.t.y, x.t.z}, {x.q.x, x.q.y, x.q.z, x.q.w}, {x.s.x, x.s.y, x.s.z}};
}

// The parent's scale acts on the child's offset first, then its rotation, then its translation.
// Scales multiply lane by lane: a parent scale of (2, 1, 1) and a child scale of (3, 1, 1) give
// (6, 1, 1), whatever the rotation between them.
DX Compose(const DX& p, const DX& l)
{
    const DV moved = Rotate(p.q, DV{p.s.x * l.t.x, p.s.y * l.t.y, p.s.z * l.t.z});
    return DX{{p.t.x + moved.x, p.t.y + moved.y, p.t.z + moved.z}, Mul(p.q, l.q), {p.s.x * l.s.x, p.s.y * l.s.y, p.s.z * l.s.z}};
}

// A random skeleton (parents drawn below each node) and a local pose for it.
struct RandomRig
{
    // Owns the memory of the skeleton, the local pose and the poses from NewPose, so it has to
    // outlive them all.
    CountingBlobAllocator allocator;
    Skeleton* skeleton = nullptr;
    SkeletonPose* local = nullptr;

    // `denormalise` bounds a random offset added to each quaternion component after normalising;
    // at 0 the rotations stay unit up to rounding. The seed fixes the tree, while the drawn floats
    // may differ between standard libraries, whose distributions are free to use their own
    // algorithms.
    RandomRig(uint32_t seed, uint32_t maxNodes = 80, float denormalise = 0.0f)
    {
        std::mt19937 engine(seed);
        // Gives 1 to maxNodes, never an empty skeleton, so node 0 can be used without a check.
        const uint32_t count = 1 + engine() % maxNodes;
        skeleton = CreateSkeleton(count, 0, allocator);
        for (uint32_t i = 0; i < count; ++i)
        {
            // The remainder lies in 0 to i − 1, which keeps the rule that a parent comes before
            // its node. The root is handled apart, since a remainder by 0 is undefined.
            skeleton->m_Node[i].m_ParentId = i == 0 ? -1 : int32_t(engine() % i);
            // Distinct IDs, so a copy by ID from the skeleton to itself maps each node to itself.
            skeleton->m_ID[i] = 1000 + i;
        }
        local = CreateSkeletonPose(*skeleton, allocator);
        std::uniform_real_distribution<float> position(-2.0f, 2.0f);
        std::uniform_real_distribution<float> scale(0.5f, 2.0f);
        std::normal_distribution<float> normal(0.0f, 1.0f);
        std::uniform_real_distribution<float> offset(-denormalise, denormalise);
        std::bernoulli_distribution negative(0.1);
        for (uint32_t i = 0; i < count; ++i)
        {
            Xform& x = local->m_X[i];
            x.t = BlobFloat3{position(engine), position(engine), position(engine), 0.0f};
            BlobFloat4 q{normal(engine), normal(engine), normal(engine), normal(engine)};
            // Four normal draws scaled to length 1 favour no direction, so the rotations are
            // spread evenly.
            const float length = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
            x.q = BlobFloat4{q.x / length + offset(engine), q.y / length + offset(engine), q.z / length + offset(engine),
                q.w / length + offset(engine)};
            // Sizes stay between 0.5 and 2, so dividing by a parent's scale is well behaved. About
            // one lane in ten is negative, which brings mirrored parents into the conversions.
            auto lane = [&] { return scale(engine) * (negative(engine) ? -1.0f : 1.0f); };
            x.s = BlobFloat3{lane(), lane(), lane(), 1.0f};
        }
    }
    // A test that forgets to destroy a pose from NewPose fails here, not at the place where it was
    // made.
    ~RandomRig()
    {
        DestroySkeletonPose(local, allocator);
        DestroySkeleton(skeleton, allocator);
        EXPECT_EQ(allocator.GetLiveBlocks(), 0u);
    }
    SkeletonPose* NewPose() { return CreateSkeletonPose(*skeleton, allocator); }
    uint32_t Count() const { return skeleton->m_Count; }
    // A node counts as its own ancestor. A negative `ancestor` matches nothing, because the walk
    // ends before a negative index is compared.
    bool IsAncestor(int32_t ancestor, int32_t node) const
    {
        for (int32_t a = node; a >= 0; a = skeleton->m_Node[a].m_ParentId)
            if (a == ancestor)
                return true;
        return false;
    }
};

// Never below 1, so a tolerance scaled by it is absolute for small values and relative for large
// ones. Global values can grow with depth, as scales of up to 2 multiply along the chain.
double LargestLane(const DX& x)
{
    const double lanes[] = {x.t.x, x.t.y, x.t.z, x.q.x, x.q.y, x.q.z, x.q.w, x.s.x, x.s.y, x.s.z};
    double largest = 1.0;
    for (double lane : lanes)
        largest = std::max(largest, std::fabs(lane));
    return largest;
}

// Compares q component by component, so q and −q count as different although they describe the
// same rotation.
void ExpectNearXform(const Xform& got, const DX& expected, double tolerance)
{
    EXPECT_NEAR(got.t.x, expected.t.x, tolerance);
    EXPECT_NEAR(got.t.y, expected.t.y, tolerance);
    EXPECT_NEAR(got.t.z, expected.t.z, tolerance);
    EXPECT_NEAR(got.q.x, expected.q.x, tolerance);
    EXPECT_NEAR(got.q.y, expected.q.y, tolerance);
    EXPECT_NEAR(got.q.z, expected.q.z, tolerance);
    EXPECT_NEAR(got.q.w, expected.q.w, tolerance);
    EXPECT_NEAR(got.s.x, expected.s.x, tolerance);
    EXPECT_NEAR(got.s.y, expected.s.y, tolerance);
    EXPECT_NEAR(got.s.z, expected.s.z, tolerance);
}

// Compares bytes, fourth lanes included, so +0 and −0 differ. This fits only results that must
// come from identical arithmetic.
bool SameXform(const Xform& a, const Xform& b)
{
    return std::memcmp(&a, &b, sizeof(Xform)) == 0;
}

// Each product is taken in double, so float rounding does not hide a small error in length.
double QuaternionLength(const BlobFloat4& q)
{
    return std::sqrt(double(q.x) * q.x + double(q.y) * q.y + double(q.z) * q.z + double(q.w) * q.w);
}
} // namespace

TEST(SkeletonPose, GlobalPosesMatchADoublePrecisionCompositionAndComeBack)
{
    for (uint32_t seed = 1; seed <= 200; ++seed)
    {
        SCOPED_TRACE(seed);
        RandomRig rig(seed);
        SkeletonPose* global = rig.NewPose();
        SkeletonPose* back = rig.NewPose();
        SkeletonPoseComputeGlobal(*rig.skeleton, *rig.local, *global);
        std::vector<DX> expected(rig.Count());
        for (uint32_t i = 0; i < rig.Count(); ++i)
        {
            const int32_t parent = rig.skeleton->m_Node[i].m_ParentId;
            // Parents come first, so expected[parent] is already filled in. The root takes its own
            // branch, as its parent index of −1 cannot be used.
            expected[i] = i == 0 ? ToD(rig.local->m_X[0]) : Compose(expected[parent], ToD(rig.local->m_X[i]));
            SCOPED_TRACE(i);
            // With a largest lane of 40 the allowed error is 4e-4; with lanes of 1 or less it is
            // 1e-5.
            ExpectNearXform(global->m_X[i], expected[i], 1e-5 * LargestLane(expected[i]));
        }
        SkeletonPoseComputeLocal(*rig.skeleton, *global, *back);
        for (uint32_t i = 0; i < rig.Count(); ++i)
        {
            SCOPED_TRACE(i);
            // The round trip is compared with the original input using a fixed bound, since the
            // local values stay small however large the global ones became.
            ExpectNearXform(back->m_X[i], ToD(rig.local->m_X[i]), 1e-4);
        }
        DestroySkeletonPose(global, rig.allocator);
        DestroySkeletonPose(back, rig.allocator);
        // Both poses are freed by now, so leaving after the first bad seed does not add a failure
        // from the rig's block count.
        if (testing::Test::HasFailure())
            return;
    }
}

TEST(SkeletonPose, ChainFormsEqualTheWholePoseOnTheirNodesAlsoInPlace)
{
    for (uint32_t seed = 300; seed < 340; ++seed)
    {
        SCOPED_TRACE(seed);
        RandomRig rig(seed);
        std::mt19937 engine(seed);
        SkeletonPose* global = rig.NewPose();
        SkeletonPose* local = rig.NewPose();
        SkeletonPose* work = rig.NewPose();
        SkeletonPoseComputeGlobal(*rig.skeleton, *rig.local, *global);
        // The reference is the whole-pose conversion of `global` and not rig.local: going to
        // global and back rounds, and the comparisons below want identical bytes.
        SkeletonPoseComputeLocal(*rig.skeleton, *global, *local);
        for (int round = 0; round < 10; ++round)
        {
            const int32_t node = int32_t(engine() % rig.Count());
            // The node itself, an ancestor, or any node (often no ancestor: the chain runs to the root).
            int32_t stop = node;
            // Climbs up to three parents but stops at the root, so `stop` is always the node or
            // one of its ancestors in these rounds.
            if (round % 3 == 1)
                for (int32_t k = int32_t(engine() % 4); k > 0 && rig.skeleton->m_Node[stop].m_ParentId >= 0; --k)
                    stop = rig.skeleton->m_Node[stop].m_ParentId;
            if (round % 3 == 2)
                stop = int32_t(engine() % rig.Count());
            SCOPED_TRACE(testing::Message() << "node " << node << " stop " << stop);
            // Taken once per round, as it decides whether the chain ends at `stop` or runs on to
            // the root.
            const bool stopIsAncestor = rig.IsAncestor(stop, node);
            auto inChain = [&](int32_t k) {
                // On the path 0, 1, 2, 3 with node 3 and stop 1, nodes 1, 2 and 3 are in. With a
                // stop off the path, node 0 is in as well.
                return rig.IsAncestor(k, node) && (!stopIsAncestor || rig.IsAncestor(stop, k));
            };

            // Separate poses: the chain's nodes become global; the rest keeps what it held.
            SkeletonPoseCopy(*global, *work);
            // Spoils each chain node with a value the rig cannot produce, so one that the call
            // fails to write shows up. The rest stays global, and the stop's parent is read from
            // there.
            for (uint32_t k = 0; k < rig.Count(); ++k)
                if (inChain(int32_t(k)))
                    work->m_X[k].t.x = 1e9f;
            SkeletonPoseComputeGlobalChain(*rig.skeleton, *rig.local, *work, node, stop);
            for (uint32_t k = 0; k < rig.Count(); ++k)
                EXPECT_TRUE(SameXform(work->m_X[k], global->m_X[k])) << "global chain, node " << k;
            // In place: the chain's nodes start local.
            SkeletonPoseCopy(*global, *work);
            // The same pose now serves as input and output: local values on the chain, global ones
            // elsewhere, including the parent of the stop.
            for (uint32_t k = 0; k < rig.Count(); ++k)
                if (inChain(int32_t(k)))
                    work->m_X[k] = rig.local->m_X[k];
            // Works because a node's local value is read before its global value replaces it, and
            // its parent is finished by then.
            SkeletonPoseComputeGlobalChain(*rig.skeleton, *work, *work, node, stop);
            for (uint32_t k = 0; k < rig.Count(); ++k)
                EXPECT_TRUE(SameXform(work->m_X[k], global->m_X[k])) << "global chain in place, node " << k;

            // Towards local, separate and in place.
            SkeletonPoseCopy(*local, *work);
            for (uint32_t k = 0; k < rig.Count(); ++k)
                if (inChain(int32_t(k)))
                    work->m_X[k].t.x = 1e9f;
            const Xform& last = SkeletonPoseComputeLocalChain(*rig.skeleton, *global, *work, node, stop);
            for (uint32_t k = 0; k < rig.Count(); ++k)
                EXPECT_TRUE(SameXform(work->m_X[k], local->m_X[k])) << "local chain, node " << k;
            // The distance from the start of the array is the node index of the returned xform,
            // which must be one the chain wrote.
            EXPECT_TRUE(inChain(int32_t(&last - work->m_X.data())));
            // In place from the whole global pose: the chain's nodes become local, the rest (the
            // stop's parent among them) stays global.
            SkeletonPoseCopy(*global, *work);
            SkeletonPoseComputeLocalChain(*rig.skeleton, *work, *work, node, stop);
            for (uint32_t k = 0; k < rig.Count(); ++k)
                EXPECT_TRUE(SameXform(work->m_X[k], inChain(int32_t(k)) ? local->m_X[k] : global->m_X[k]))
                    << "local chain in place, node " << k;
            // Leaves only the rounds; the poses are still freed below before the test returns.
            if (testing::Test::HasFailure())
                break;
        }
        DestroySkeletonPose(global, rig.allocator);
        DestroySkeletonPose(local, rig.allocator);
        DestroySkeletonPose(work, rig.allocator);
        if (testing::Test::HasFailure())
            return;
    }
}

TEST(SkeletonPose, RotationOnlyFormsGiveUnitQuaternions)
{
    for (uint32_t seed = 500; seed < 540; ++seed)
    {
        SCOPED_TRACE(seed);
        // Offsets of up to 0.001 per component make the local rotations slightly off unit length,
        // so the results can be unit only if the products are normalised.
        RandomRig rig(seed, 80, 1e-3f);
        SkeletonPose* global = rig.NewPose();
        SkeletonPose* local = rig.NewPose();
        SkeletonPose* chain = rig.NewPose();
        SkeletonPoseComputeGlobalQ(*rig.skeleton, *rig.local, *global);
        SkeletonPoseComputeLocalQ(*rig.skeleton, *global, *local);
        // Starts at node 1 because the root's rotation is copied without normalising and keeps its
        // offset.
        for (uint32_t i = 1; i < rig.Count(); ++i)
        {
            SCOPED_TRACE(i);
            EXPECT_LT(std::fabs(1.0 - QuaternionLength(global->m_X[i].q)), 1e-6);
            EXPECT_LT(std::fabs(1.0 - QuaternionLength(local->m_X[i].q)), 1e-6);
        }
        // The chain forms agree with the whole-pose forms on the path to the root.
        const int32_t node = int32_t(rig.Count() - 1);
        SkeletonPoseCopy(*global, *chain);
        // A stop of −1 equals no node, so the chain runs all the way to the root.
        SkeletonPoseComputeGlobalQChain(*rig.skeleton, *rig.local, *chain, node, -1);
        SkeletonPoseComputeLocalQChain(*rig.skeleton, *global, *chain, node, -1);
        for (int32_t a = node; a >= 0; a = rig.skeleton->m_Node[a].m_ParentId)
        {
            // The 16 bytes are the four floats of q; the rotation forms leave t and s alone, so
            // those are not compared.
            EXPECT_EQ(std::memcmp(&chain->m_X[a].q, &local->m_X[a].q, 16), 0) << "node " << a;
        }
        // The full-transform forms pass the products through unnormalised.
        SkeletonPose* full = rig.NewPose();
        SkeletonPoseComputeGlobal(*rig.skeleton, *rig.local, *full);
        // One rotation clearly off unit length is enough; which node it is depends on the random
        // offsets.
        bool anyOff = false;
        for (uint32_t i = 1; i < rig.Count(); ++i)
            anyOff = anyOff || std::fabs(1.0 - QuaternionLength(full->m_X[i].q)) > 1e-6;
        // A tiny rig gives few or no products to look at, so an offset is demanded only from four
        // nodes up.
        if (rig.Count() > 3)
        {
            EXPECT_TRUE(anyOff);
        }
        DestroySkeletonPose(full, rig.allocator);
        DestroySkeletonPose(global, rig.allocator);
        DestroySkeletonPose(local, rig.allocator);
        DestroySkeletonPose(chain, rig.allocator);
    }
}

TEST(SkeletonPose, CopiesByCountIndexAndID)
{
    CountingBlobAllocator allocator;
    Skeleton* ten = CreateSkeleton(10, 0, allocator);
    Skeleton* seven = CreateSkeleton(7, 0, allocator);
    SkeletonPose* a = CreateSkeletonPose(*ten, allocator);
    SkeletonPose* b = CreateSkeletonPose(*seven, allocator);
    for (uint32_t i = 0; i < 10; ++i)
        a->m_X[i].t.x = float(i);
    // Ten xforms into a pose of seven: node 6 is the last one that fits.
    SkeletonPoseCopy(*a, *b);
    EXPECT_EQ(b->m_X[6].t.x, 6.0f);
    a->m_X[9].t.x = 99.0f;
    for (uint32_t i = 0; i < 7; ++i)
        b->m_X[i].t.x = -1.0f;
    SkeletonPoseCopy(*b, *a);
    EXPECT_EQ(a->m_X[6].t.x, -1.0f);
    EXPECT_EQ(a->m_X[7].t.x, 7.0f) << "only the smaller count is copied";

    const int32_t index[] = {4, 0};
    SkeletonPoseCopyByIndex(*b, *a, 2, index);
    EXPECT_EQ(a->m_X[4].t.x, -1.0f);

    // IDs: destination nodes 2 and 5 share the ID of source node 1; node 6 matches nothing.
    for (uint32_t i = 0; i < 10; ++i)
        ten->m_ID[i] = 100 + i;
    for (uint32_t i = 0; i < 7; ++i)
        seven->m_ID[i] = 900 + i;
    // Both nodes now carry 101, the ID of node 1 in `ten`; the remaining 900s match nothing there.
    seven->m_ID[2] = seven->m_ID[5] = 101;
    for (uint32_t i = 0; i < 10; ++i)
        a->m_X[i].t.y = float(i) * 10.0f;
    SkeletonPoseCopyByID(*ten, *a, *seven, *b);
    // Source node 1 holds y = 1 · 10, and the lookup gives the lowest index with that ID, which is
    // 2. Node 5 keeps the value it had.
    EXPECT_EQ(b->m_X[2].t.y, 10.0f);
    EXPECT_EQ(b->m_X[5].t.y, 0.0f) << "only the first node of an ID is written";
    EXPECT_EQ(b->m_X[6].t.x, -1.0f) << "an unmatched node is left";

    Skeleton* none = CreateSkeleton(0, 0, allocator);
    // Counted after `none` is made, so the difference below is the pose alone.
    const size_t before = allocator.GetLiveBlocks();
    SkeletonPose* empty = CreateSkeletonPose(*none, allocator);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->m_X.m_Count, 0u);
    EXPECT_TRUE(empty->m_X.m_Data.IsNull());
    EXPECT_EQ(allocator.GetLiveBlocks(), before + 1) << "the header alone";
    DestroySkeletonPose(empty, allocator);
    DestroySkeletonPose(a, allocator);
    DestroySkeletonPose(b, allocator);
    DestroySkeleton(ten, allocator);
    DestroySkeleton(seven, allocator);
    DestroySkeleton(none, allocator);
    EXPECT_EQ(allocator.GetLiveBlocks(), 0u);
}

TEST(SkeletonPose, AParentScaleLaneBelowTheThresholdGivesZeroNeverInfinity)
{
    RandomRig rig(9);
    Skeleton& skeleton = *rig.skeleton;
    SkeletonPose* global = rig.NewPose();
    SkeletonPose* local = rig.NewPose();
    global->m_X[0].s = BlobFloat3{0.0f, 5e-10f, 1.0f, 1.0f};
    // With every node directly under the root, each conversion divides by the root's scale, so one
    // bad parent scale reaches all nodes.
    for (uint32_t i = 1; i < rig.Count(); ++i)
        skeleton.m_Node[i].m_ParentId = 0;
    SkeletonPoseCopy(*rig.local, *global);
    // One lane is exactly 0 and one is tiny and negative, so the cut-off has to look at the size
    // and not the sign. It is set after the copy, which would overwrite it.
    global->m_X[0].s = BlobFloat3{0.0f, -5e-10f, 1.0f, 1.0f};
    SkeletonPoseComputeLocal(skeleton, *global, *local);
    for (uint32_t i = 1; i < rig.Count(); ++i)
    {
        SCOPED_TRACE(i);
        // Division by the root's x scale of 0 must be answered with 0; a plain division would give
        // infinity or NaN.
        EXPECT_EQ(local->m_X[i].t.x, 0.0f);
        EXPECT_EQ(local->m_X[i].s.y, 0.0f);
        // The root's z scale is an ordinary 1, so this lane shows that the other two do not spoil
        // it.
        EXPECT_TRUE(std::isfinite(local->m_X[i].t.z));
    }
    DestroySkeletonPose(global, rig.allocator);
    DestroySkeletonPose(local, rig.allocator);
}

TEST(SkeletonPose, GlobalRotationFlipsSignsUnderMirroredAncestors)
{
    // The fourth lane of each scale is filler for the type; only x, y and z carry a sign that
    // matters.
    struct Case
    {
        const char* name;
        BlobFloat3 ancestorScale;
    };
    const Case cases[] = {
        {"mirrored in x", {-1.0f, 1.0f, 1.0f, 1.0f}},
        {"mirrored in y and z", {1.0f, -2.0f, -0.5f, 1.0f}},
        {"not mirrored", {2.0f, 1.0f, 1.0f, 1.0f}},
        {"mirrored in all three", {-1.0f, -1.0f, -1.0f, 1.0f}},
    };
    RandomRig rig(17, 1);
    CountingBlobAllocator allocator;
    Skeleton* skeleton = CreateSkeleton(3, 0, allocator);
    skeleton->m_Node[1].m_ParentId = 0;
    skeleton->m_Node[2].m_ParentId = 1;
    SkeletonPose* local = CreateSkeletonPose(*skeleton, allocator);
    // A turn of 45 degrees about y: the sine and cosine of half the angle, 22.5 degrees.
    local->m_X[0].q = BlobFloat4{0.0f, 0.38268343f, 0.0f, 0.92387953f};
    // The squares 0.04 + 0.01 + 0.09 + 0.86 add up to 1, so this is a unit rotation about a
    // slanted axis, with no zero component that would hide a missed flip.
    local->m_X[1].q = BlobFloat4{0.2f, 0.1f, -0.3f, 0.92736185f};
    local->m_X[2].q = BlobFloat4{-0.1f, 0.5f, 0.2f, 0.83666f};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Only the middle node's scale changes between cases.
        local->m_X[1].s = c.ancestorScale;
        const BlobFloat4 got = SkeletonPoseGlobalRotation(*skeleton, *local, 2);
        // The test's own rule: under each ancestor, nearest first, a component flips when the
        // product of the other two axes' scale signs is negative; then the ancestor's rotation.
        DQ r{local->m_X[2].q.x, local->m_X[2].q.y, local->m_X[2].q.z, local->m_X[2].q.w};
        // The flips of node 1 must happen before its rotation is multiplied in, and both before
        // node 0, because each step works on the result of the last.
        for (int32_t b : {1, 0})
        {
            const Xform& x = local->m_X[b];
            const double sx = x.s.x < 0 ? -1.0 : 1.0, sy = x.s.y < 0 ? -1.0 : 1.0, sz = x.s.z < 0 ? -1.0 : 1.0;
            // For a scale mirrored in x alone, sy · sz is 1 while the other two products are −1,
            // so y and z change sign and x does not.
            r.x *= sy * sz;
            r.y *= sx * sz;
            r.z *= sx * sy;
            r = Mul(DQ{x.q.x, x.q.y, x.q.z, x.q.w}, r);
        }
        EXPECT_NEAR(got.x, r.x, 1e-6);
        EXPECT_NEAR(got.y, r.y, 1e-6);
        EXPECT_NEAR(got.z, r.z, 1e-6);
        EXPECT_NEAR(got.w, r.w, 1e-6);
    }
    DestroySkeletonPose(local, allocator);
    DestroySkeleton(skeleton, allocator);
}

TEST(SkeletonPose, MatricesAndSkinMatricesMatchTheTestsOwnTransforms)
{
    RandomRig rig(23);
    SkeletonPose* global = rig.NewPose();
    SkeletonPoseComputeGlobal(*rig.skeleton, *rig.local, *global);
    SkeletonMatrixPose* matrices = CreateSkeletonMatrixPose(*rig.skeleton, rig.allocator);
    ASSERT_NE(matrices, nullptr);
    EXPECT_EQ(matrices->m_X[0].c[3].w, 0.0f) << "a new matrix has an all-zero fourth column";
    EXPECT_EQ(matrices->m_X[0].c[1].y, 1.0f);
    SkeletonPoseToMatrices(*global, *matrices);
    for (uint32_t i = 0; i < rig.Count(); ++i)
    {
        SCOPED_TRACE(i);
        const DX x = ToD(global->m_X[i]);
        // The rotation matrix of q, its columns times the scale lanes.
        const DQ& q = x.q;
        // The textbook matrix of a unit quaternion, indexed by row and then column. It is written
        // out separately, while the code under test rotates the unit axes instead.
        const double r[3][3] = {{1 - 2 * (q.y * q.y + q.z * q.z), 2 * (q.x * q.y - q.z * q.w), 2 * (q.x * q.z + q.y * q.w)},
            {2 * (q.x * q.y + q.z * q.w), 1 - 2 * (q.x * q.x + q.z * q.z), 2 * (q.y * q.z - q.x * q.w)},
            {2 * (q.x * q.z - q.y * q.w), 2 * (q.y * q.z + q.x * q.w), 1 - 2 * (q.x * q.x + q.y * q.y)}};
        const double scale[3] = {x.s.x, x.s.y, x.s.z};
        const double tolerance = 1e-5 * LargestLane(x);
        for (int column = 0; column < 3; ++column)
        {
            const BlobFloat4& c = matrices->m_X[i].c[column];
            EXPECT_NEAR(c.x, r[0][column] * scale[column], tolerance);
            EXPECT_NEAR(c.y, r[1][column] * scale[column], tolerance);
            EXPECT_NEAR(c.z, r[2][column] * scale[column], tolerance);
            EXPECT_EQ(c.w, 0.0f);
        }
        // Column 3 must be t bit for bit, its fourth lane included, as no arithmetic is involved.
        EXPECT_EQ(std::memcmp(&matrices->m_X[i].c[3], &global->m_X[i].t, 16), 0);
    }

    // Skin matrices: bone b takes skeleton node index[b]; one index lies outside the pose.
    std::vector<uint16_t> indices = {uint16_t(rig.Count() - 1), 0, uint16_t(rig.Count() / 2), 60000};
    // The −7 fill makes any element that is left unwritten stand out.
    std::vector<float> output(16 * indices.size(), -7.0f);
    AnimatorPoseRequest request;
    request.skeletonIndices = indices.data();
    request.boneCount = int32_t(indices.size());
    request.outputMatrices = output.data();
    WriteSkinMatrices(*global, request);
    const DV vertices[] = {{0.0, 0.0, 0.0}, {1.0, -2.0, 0.5}, {-0.3, 0.7, 3.0}};
    for (size_t b = 0; b < indices.size(); ++b)
    {
        SCOPED_TRACE(b);
        const float* m = output.data() + 16 * b;
        EXPECT_EQ(m[3], 0.0f);
        EXPECT_EQ(m[7], 0.0f);
        EXPECT_EQ(m[11], 0.0f);
        EXPECT_EQ(m[15], 1.0f);
        const bool inside = indices[b] < rig.Count();
        // An index outside the pose should act as the identity: no translation, no rotation, scale
        // 1.
        const DX x = inside ? ToD(global->m_X[indices[b]]) : DX{{0, 0, 0}, {0, 0, 0, 1}, {1, 1, 1}};
        for (const DV& v : vertices)
        {
            // Scale, rotate, then move, applied to a vertex directly. The matrix is judged by
            // where it sends points and not by its elements.
            const DV moved = Rotate(x.q, DV{x.s.x * v.x, x.s.y * v.y, x.s.z * v.z});
            const DV expected{x.t.x + moved.x, x.t.y + moved.y, x.t.z + moved.z};
            // Column-major: element (row, column) at 4 × column + row.
            const double got[3] = {m[0] * v.x + m[4] * v.y + m[8] * v.z + m[12], m[1] * v.x + m[5] * v.y + m[9] * v.z + m[13],
                m[2] * v.x + m[6] * v.y + m[10] * v.z + m[14]};
            const double tolerance = 1e-5 * std::max(LargestLane(x), 1.0) * 4.0;
            EXPECT_NEAR(got[0], expected.x, tolerance);
            EXPECT_NEAR(got[1], expected.y, tolerance);
            EXPECT_NEAR(got[2], expected.z, tolerance);
        }
    }

    // Matrix poses compose as the test's own affine products.
    SkeletonMatrixPose* localMatrices = CreateSkeletonMatrixPose(*rig.skeleton, rig.allocator);
    SkeletonMatrixPose* globalMatrices = CreateSkeletonMatrixPose(*rig.skeleton, rig.allocator);
    SkeletonPoseToMatrices(*rig.local, *localMatrices);
    SkeletonMatrixPoseComputeGlobal(*rig.skeleton, *localMatrices, *globalMatrices);
    // Twelve values per node, the upper three rows column by column: element (row, column) sits at
    // 3 · column + row, so the translation starts at 9.
    std::vector<std::vector<double>> expected(rig.Count(), std::vector<double>(12));
    for (uint32_t i = 0; i < rig.Count(); ++i)
    {
        const SkeletonMatrix& n = localMatrices->m_X[i];
        const double nd[12] = {n.c[0].x, n.c[0].y, n.c[0].z, n.c[1].x, n.c[1].y, n.c[1].z, n.c[2].x, n.c[2].y, n.c[2].z,
            n.c[3].x, n.c[3].y, n.c[3].z};
        const int32_t parent = rig.skeleton->m_Node[i].m_ParentId;
        if (i == 0)
        {
            expected[i].assign(nd, nd + 12);
            continue;
        }
        // The parent's product was stored in an earlier pass of this loop, as its index is
        // smaller.
        const std::vector<double>& p = expected[parent];
        // Each column is a sum of the parent's three axes weighted by the local column. The
        // parent's translation, p[9 + row], joins only in column 3, since axes do not move.
        for (int column = 0; column < 4; ++column)
            for (int row = 0; row < 3; ++row)
                expected[i][3 * column + row] = p[row] * nd[3 * column] + p[3 + row] * nd[3 * column + 1] +
                                                p[6 + row] * nd[3 * column + 2] + (column == 3 ? p[9 + row] : 0.0);
    }
    SkeletonMatrixPose* chain = CreateSkeletonMatrixPose(*rig.skeleton, rig.allocator);
    const int32_t last = int32_t(rig.Count() - 1);
    // With a stop of −1 the chain needs nothing global beforehand, so it can start from a pose of
    // default matrices.
    SkeletonMatrixPoseComputeGlobalChain(*rig.skeleton, *localMatrices, *chain, last, -1);
    for (uint32_t i = 0; i < rig.Count(); ++i)
    {
        SCOPED_TRACE(i);
        const SkeletonMatrix& g = globalMatrices->m_X[i];
        // Scales the tolerance to the node's largest element, with 1 as the floor, as LargestLane
        // does for xforms.
        double largest = 1.0;
        for (double e : expected[i])
            largest = std::max(largest, std::fabs(e));
        for (int column = 0; column < 4; ++column)
        {
            EXPECT_NEAR(g.c[column].x, expected[i][3 * column], 1e-5 * largest);
            EXPECT_NEAR(g.c[column].y, expected[i][3 * column + 1], 1e-5 * largest);
            EXPECT_NEAR(g.c[column].z, expected[i][3 * column + 2], 1e-5 * largest);
        }
    }
    // Only nodes on the path from the last node to the root were written in `chain`; the others
    // still hold defaults and are not compared. Both routes make the same products in the same
    // order, so the bytes must agree.
    for (int32_t a = last; a >= 0; a = rig.skeleton->m_Node[a].m_ParentId)
    {
        EXPECT_EQ(std::memcmp(&chain->m_X[a], &globalMatrices->m_X[a], sizeof(SkeletonMatrix)), 0) << "node " << a;
    }
    DestroySkeletonMatrixPose(chain, rig.allocator);
    DestroySkeletonMatrixPose(localMatrices, rig.allocator);
    DestroySkeletonMatrixPose(globalMatrices, rig.allocator);
    DestroySkeletonMatrixPose(matrices, rig.allocator);
    DestroySkeletonMatrixPose(nullptr, rig.allocator);
    DestroySkeletonPose(global, rig.allocator);
}

TEST(SkeletonPose, ConversionsAndCopiesAllocateNothing)
{
    RandomRig rig(41);
    SkeletonPose* global = rig.NewPose();
    SkeletonPose* local = rig.NewPose();
    SkeletonMatrixPose* matrices = CreateSkeletonMatrixPose(*rig.skeleton, rig.allocator);
    // Read after the rig and all poses exist, so their own memory is not counted.
    const uint64_t before = GetThreadAllocationCount();
    // Repeating the calls also catches an allocation that happens only on some later run.
    for (int frame = 0; frame < 10; ++frame)
    {
        SkeletonPoseComputeGlobal(*rig.skeleton, *rig.local, *global);
        SkeletonPoseComputeLocal(*rig.skeleton, *global, *local);
        SkeletonPoseComputeGlobalChain(*rig.skeleton, *rig.local, *global, int32_t(rig.Count() - 1), -1);
        SkeletonPoseComputeLocalQ(*rig.skeleton, *global, *local);
        SkeletonPoseCopy(*local, *global);
        SkeletonPoseCopyByID(*rig.skeleton, *local, *rig.skeleton, *global);
        SkeletonPoseToMatrices(*global, *matrices);
    }
    // Nothing between the two readings may allocate on this thread, not even memory that is freed
    // again at once.
    EXPECT_EQ(GetThreadAllocationCount(), before);
    DestroySkeletonMatrixPose(matrices, rig.allocator);
    DestroySkeletonPose(global, rig.allocator);
    DestroySkeletonPose(local, rig.allocator);
}

TEST(SkeletonPose, WholePoseFormsOfASkeletonWithoutNodesTouchNothing)
{
    // A skeleton read from a file may hold no nodes, its poses then no transforms at all.
    Skeleton skeleton;
    // Default poses have a count of 0 and null arrays, so a write to node 0 would go through a
    // null pointer. The early return on a node count of 0 prevents that.
    SkeletonPose local;
    SkeletonPose global;
    SkeletonMatrixPose localMatrices;
    SkeletonMatrixPose globalMatrices;
    // Only the whole-pose forms are called, because the chain forms need a node to start from and
    // there is none.
    SkeletonPoseComputeGlobal(skeleton, local, global);
    SkeletonPoseComputeLocal(skeleton, global, local);
    SkeletonPoseComputeGlobalQ(skeleton, local, global);
    SkeletonPoseComputeLocalQ(skeleton, global, local);
    SkeletonMatrixPoseComputeGlobal(skeleton, localMatrices, globalMatrices);
    EXPECT_TRUE(local.m_X.m_Data.IsNull());
    EXPECT_TRUE(global.m_X.m_Data.IsNull());
    EXPECT_TRUE(globalMatrices.m_X.IsNull());
}
