/*
 * Converts skeleton poses between local space, where a node is relative to its parent, and global
 * space, and turns them into matrices, in arrays the caller has already sized. The whole-pose
 * functions sweep the node array and rely on parents standing before their children, while the
 * chain functions follow parent indices from one node up to a stop node or the root. Small
 * templates hold the arithmetic for a single node, with M choosing the scalar or the four-lane
 * form. Global xforms can then go through XformToMatrix into a matrix pose or into the skin
 * matrices of a pose request.
 */
#include "Runtime/Animation/Skeleton/SkeletonPoseOperations.h"

#include <cmath>
#include <new>

#include "Runtime/Animation/Math/XformMathForms.h"
#include "Runtime/Core/Services/AnimatorPoseRequest.h"

namespace
{
// Negative at the root, which is what ends the upward walks.
int32_t ParentOf(const Skeleton& skeleton, int32_t node)
{
    return skeleton.m_Node[node].m_ParentId;
}

// The product is complete before it is assigned, so `global` may be the same object as `local`;
// the in-place chain depends on that.
template<typename M>
void LocalToGlobal(const Xform& parent, const Xform& local, Xform& global)
{
    global = M::XMultiply(parent, local);
}

template<typename M>
void GlobalToLocal(const Xform& parent, const Xform& global, Xform& local)
{
    local = M::XInverseMultiply(parent, global);
}

// Normalising each product keeps length errors from growing with depth: without it, ten nodes of
// length 1.001 would multiply to about 1.01.
template<typename M>
BlobFloat4 GlobalQ(const BlobFloat4& parent, const BlobFloat4& local)
{
    return M::Normalize(M::Multiply(parent, local));
}

// The conjugate equals the inverse only for a unit quaternion. For a parent of another length it
// is off by a positive factor, which the normalisation takes out again.
template<typename M>
BlobFloat4 LocalQ(const BlobFloat4& parent, const BlobFloat4& global)
{
    return M::Normalize(M::Multiply(M::Conjugate(parent), global));
}

// Column c of parent × the columns' combination of `column`.
__m128 Combine(const SkeletonMatrix& parent, const BlobFloat4& column)
{
    // Only x, y and z of `column` are read, so the parent's translation stays out of the sum and
    // ComposeMatrices adds it where it belongs.
    __m128 sum = _mm_mul_ps(LoadLanes(parent.c[0]), _mm_set1_ps(column.x));
    sum = _mm_add_ps(sum, _mm_mul_ps(LoadLanes(parent.c[1]), _mm_set1_ps(column.y)));
    return _mm_add_ps(sum, _mm_mul_ps(LoadLanes(parent.c[2]), _mm_set1_ps(column.z)));
}

// Columns 0 to 2 are directions and take only the parent's axes; column 3 is a position and also
// gets the parent's translation. Under a parent that doubles x and sits at x = 1, a local x of 3
// becomes 2 · 3 + 1 = 7.
SkeletonMatrix ComposeMatrices(const SkeletonMatrix& parent, const SkeletonMatrix& local)
{
    SkeletonMatrix out;
    for (int k = 0; k < 3; ++k)
        out.c[k] = StoreFloat4(Combine(parent, local.c[k]));
    out.c[3] = StoreFloat4(_mm_add_ps(Combine(parent, local.c[3]), LoadLanes(parent.c[3])));
    return out;
}
} // namespace

SkeletonMatrixPose* CreateSkeletonMatrixPose(const Skeleton& skeleton, BlobAllocator& allocator)
{
    void* memory = allocator.Allocate(sizeof(SkeletonMatrixPose), alignof(SkeletonMatrixPose));
    if (memory == nullptr)
        return nullptr;
    SkeletonMatrixPose* pose = new (memory) SkeletonMatrixPose();
    // The header goes back when its array cannot be had, so the caller sees either a whole pose or
    // null.
    if (!AllocateBlobElements(pose->m_X, skeleton.GetNodeCount(), allocator))
    {
        allocator.Deallocate(pose);
        return nullptr;
    }
    // Set only once the array exists, so a count above 0 implies elements behind it.
    pose->m_Count = skeleton.GetNodeCount();
    return pose;
}

void DestroySkeletonMatrixPose(SkeletonMatrixPose* pose, BlobAllocator& allocator)
{
    if (pose == nullptr)
        return;
    // The array is reached through the header, so it has to go first. Both blocks must have come
    // from this same allocator.
    allocator.Deallocate(pose->m_X.Get());
    allocator.Deallocate(pose);
}

void SkeletonPoseCopy(const SkeletonPose& source, SkeletonPose& destination)
{
    // The smaller count bounds both arrays: 10 xforms into a pose of 7 copy 7, and 7 into 10 leave
    // the last three as they were.
    const uint32_t count = source.m_X.m_Count < destination.m_X.m_Count ? source.m_X.m_Count : destination.m_X.m_Count;
    for (uint32_t i = 0; i < count; ++i)
        destination.m_X[i] = source.m_X[i];
}

void SkeletonPoseCopyByIndex(const SkeletonPose& source, SkeletonPose& destination, uint32_t count, const int32_t* index)
{
    // A node the destination skeleton lacks maps to −1 and has nowhere to go.
    for (uint32_t i = 0; i < count; ++i)
        if (index[i] >= 0)
            destination.m_X[index[i]] = source.m_X[i];
}

// Source nodes that share an ID write to the same destination node, so the last of them wins. The
// lookup runs once per source node; SkeletonPoseCopyByIndex does the same job from a prepared
// list.
void SkeletonPoseCopyByID(const Skeleton& sourceSkeleton, const SkeletonPose& source, const Skeleton& destinationSkeleton,
    SkeletonPose& destination)
{
    for (uint32_t i = 0; i < sourceSkeleton.m_Count; ++i)
    {
        const int32_t j = destinationSkeleton.FindNodeIndex(sourceSkeleton.m_ID[i]);
        if (j != -1)
            destination.m_X[j] = source.m_X[i];
    }
}

// Ascending order means global.m_X[parent] is final before a child reads it. Node i of `local` is
// read before node i of `global` is written.
template<typename M>
void SkeletonPoseComputeGlobal(const Skeleton& skeleton, const SkeletonPose& local, SkeletonPose& global)
{
    if (skeleton.m_Count == 0)
        return;
    global.m_X[0] = local.m_X[0];
    for (uint32_t i = 1; i < skeleton.m_Count; ++i)
        LocalToGlobal<M>(global.m_X[ParentOf(skeleton, int32_t(i))], local.m_X[i], global.m_X[i]);
}

template<typename M>
void SkeletonPoseComputeLocal(const Skeleton& skeleton, const SkeletonPose& global, SkeletonPose& local)
{
    if (skeleton.m_Count == 0)
        return;
    // Parents are read from `global` while `local` is written. In a single shared pose, node 1
    // would already be local when its child asks for it as a global parent.
    for (uint32_t i = 1; i < skeleton.m_Count; ++i)
        GlobalToLocal<M>(global.m_X[ParentOf(skeleton, int32_t(i))], global.m_X[i], local.m_X[i]);
    local.m_X[0] = global.m_X[0];
}

// When `stop` is the node or an ancestor, its parent must already be global in `global`, since it
// is read but not computed. On the path 0, 1, 2, 3 with node 3 and stop 1, the recursion descends
// to 1, builds it on the global node 0 found there, then finishes 2 and 3.
template<typename M>
void SkeletonPoseComputeGlobalChain(const Skeleton& skeleton, const SkeletonPose& local, SkeletonPose& global,
    int32_t node, int32_t stop)
{
    const int32_t parent = ParentOf(skeleton, node);
    if (parent < 0)
    {
        global.m_X[node] = local.m_X[node];
        return;
    }
    // The ancestors first: a parent is global before its child reads it. A chain is at most as
    // deep as the skeleton, whose parents come before their nodes.
    if (node != stop)
        SkeletonPoseComputeGlobalChain<M>(skeleton, local, global, parent, stop);
    LocalToGlobal<M>(global.m_X[parent], local.m_X[node], global.m_X[node]);
}

// Walks upwards, the reverse of the global chain. A node is converted while its parent is still
// global, and the parent's own turn comes one step later, so both arguments may be one pose.
template<typename M>
Xform& SkeletonPoseComputeLocalChain(const Skeleton& skeleton, const SkeletonPose& global, SkeletonPose& local,
    int32_t node, int32_t stop)
{
    int32_t a = node;
    for (;;)
    {
        const int32_t parent = ParentOf(skeleton, a);
        if (parent < 0)
        {
            local.m_X[a] = global.m_X[a];
            return local.m_X[a];
        }
        GlobalToLocal<M>(global.m_X[parent], global.m_X[a], local.m_X[a]);
        if (a == stop)
            return local.m_X[a];
        a = parent;
    }
}

// Writes only the rotations; translations and scales in `global` keep what they held. The root is
// copied as it is, without normalising.
template<typename M>
void SkeletonPoseComputeGlobalQ(const Skeleton& skeleton, const SkeletonPose& local, SkeletonPose& global)
{
    if (skeleton.m_Count == 0)
        return;
    global.m_X[0].q = local.m_X[0].q;
    for (uint32_t i = 1; i < skeleton.m_Count; ++i)
        global.m_X[i].q = GlobalQ<M>(global.m_X[ParentOf(skeleton, int32_t(i))].q, local.m_X[i].q);
}

template<typename M>
void SkeletonPoseComputeGlobalQChain(const Skeleton& skeleton, const SkeletonPose& local, SkeletonPose& global,
    int32_t node, int32_t stop)
{
    const int32_t parent = ParentOf(skeleton, node);
    if (parent < 0)
    {
        global.m_X[node].q = local.m_X[node].q;
        return;
    }
    // The ancestors first, as the whole-transform chain; a chain is as deep as the skeleton.
    if (node != stop)
        SkeletonPoseComputeGlobalQChain<M>(skeleton, local, global, parent, stop);
    global.m_X[node].q = GlobalQ<M>(global.m_X[parent].q, local.m_X[node].q);
}

template<typename M>
void SkeletonPoseComputeLocalQ(const Skeleton& skeleton, const SkeletonPose& global, SkeletonPose& local)
{
    if (skeleton.m_Count == 0)
        return;
    // The test compares before it decrements, so with 5 nodes the body sees 4, 3, 2, 1 and leaves
    // node 0 for the copy below. Going down converts children before their parents.
    for (uint32_t i = skeleton.m_Count; i-- > 1;)
        local.m_X[i].q = LocalQ<M>(global.m_X[ParentOf(skeleton, int32_t(i))].q, global.m_X[i].q);
    local.m_X[0].q = global.m_X[0].q;
}

template<typename M>
void SkeletonPoseComputeLocalQChain(const Skeleton& skeleton, const SkeletonPose& global, SkeletonPose& local,
    int32_t node, int32_t stop)
{
    for (int32_t a = node;;)
    {
        const int32_t parent = ParentOf(skeleton, a);
        if (parent < 0)
        {
            local.m_X[a].q = global.m_X[a].q;
            return;
        }
        local.m_X[a].q = LocalQ<M>(global.m_X[parent].q, global.m_X[a].q);
        if (a == stop)
            return;
        a = parent;
    }
}

// The walk starts at the parent, so the node's own scale plays no part. An ancestor's flips come
// before its rotation, because its scale acts on the child inside the ancestor's rotated frame.
BlobFloat4 SkeletonPoseGlobalRotation(const Skeleton& skeleton, const SkeletonPose& local, int32_t node)
{
    BlobFloat4 r = local.m_X[node].q;
    for (int32_t b = ParentOf(skeleton, node); b >= 0; b = ParentOf(skeleton, b))
    {
        const BlobFloat3& s = local.m_X[b].s;
        // signbit looks at the sign alone, so −0 counts as mirrored and the size of the scale does
        // not matter.
        const bool nx = std::signbit(s.x);
        const bool ny = std::signbit(s.y);
        const bool nz = std::signbit(s.z);
        // A product of two signs is negative when exactly one of them is.
        if (ny != nz)
            r.x = -r.x;
        // With scale signs (−, +, +), x stays while y and z flip; with all three negative nothing
        // flips. The w component never changes.
        if (nx != nz)
            r.y = -r.y;
        if (nx != ny)
            r.z = -r.z;
        r = StoreFloat4(QuaternionMultiply4(LoadLanes(local.m_X[b].q), LoadLanes(r)));
    }
    return r;
}

// Scaling whole columns applies the scale before the rotation: without rotation, a scale of (2, 1,
// 1) gives a first column of (2, 0, 0, 0).
SkeletonMatrix XformToMatrix(const Xform& x)
{
    const __m128 q = LoadLanes(x.q);
    SkeletonMatrix m;
    m.c[0] = StoreFloat4(_mm_mul_ps(QuaternionRotate4(q, _mm_setr_ps(1.0f, 0.0f, 0.0f, 0.0f)), _mm_set1_ps(x.s.x)));
    m.c[1] = StoreFloat4(_mm_mul_ps(QuaternionRotate4(q, _mm_setr_ps(0.0f, 1.0f, 0.0f, 0.0f)), _mm_set1_ps(x.s.y)));
    m.c[2] = StoreFloat4(_mm_mul_ps(QuaternionRotate4(q, _mm_setr_ps(0.0f, 0.0f, 1.0f, 0.0f)), _mm_set1_ps(x.s.z)));
    // The fourth lane of t is carried over unchanged, so this column need not end in 1;
    // WriteSkinMatrices puts the 1 in itself.
    m.c[3] = BlobFloat4{x.t.x, x.t.y, x.t.z, x.t.w};
    return m;
}

void SkeletonPoseToMatrices(const SkeletonPose& pose, SkeletonMatrixPose& matrices)
{
    const uint32_t count = pose.m_X.m_Count < matrices.m_Count ? pose.m_X.m_Count : matrices.m_Count;
    for (uint32_t i = 0; i < count; ++i)
        matrices.m_X[i] = XformToMatrix(pose.m_X[i]);
}

void SkeletonPoseToMatricesByIndex(const SkeletonPose& pose, SkeletonMatrixPose& matrices, uint32_t count,
    const int32_t* index)
{
    for (uint32_t i = 0; i < count; ++i)
        matrices.m_X[index[i]] = XformToMatrix(pose.m_X[i]);
}

void SkeletonPoseToMatricesByID(const Skeleton& sourceSkeleton, const SkeletonPose& pose,
    const Skeleton& destinationSkeleton, SkeletonMatrixPose& matrices)
{
    for (uint32_t i = 0; i < sourceSkeleton.m_Count; ++i)
    {
        const int32_t j = destinationSkeleton.FindNodeIndex(sourceSkeleton.m_ID[i]);
        if (j != -1)
            matrices.m_X[j] = XformToMatrix(pose.m_X[i]);
    }
}

// A matrix product keeps the shear that a rotated child gets under an uneven parent scale. An
// Xform has no place for shear, so the result can differ from converting a global SkeletonPose.
void SkeletonMatrixPoseComputeGlobal(const Skeleton& skeleton, const SkeletonMatrixPose& local,
    SkeletonMatrixPose& global)
{
    if (skeleton.m_Count == 0)
        return;
    global.m_X[0] = local.m_X[0];
    for (uint32_t i = 1; i < skeleton.m_Count; ++i)
        global.m_X[i] = ComposeMatrices(global.m_X[ParentOf(skeleton, int32_t(i))], local.m_X[i]);
}

void SkeletonMatrixPoseComputeGlobalChain(const Skeleton& skeleton, const SkeletonMatrixPose& local,
    SkeletonMatrixPose& global, int32_t node, int32_t stop)
{
    const int32_t parent = ParentOf(skeleton, node);
    if (parent < 0)
    {
        global.m_X[node] = local.m_X[node];
        return;
    }
    if (node != stop)
        SkeletonMatrixPoseComputeGlobalChain(skeleton, local, global, parent, stop);
    global.m_X[node] = ComposeMatrices(global.m_X[parent], local.m_X[node]);
}

// The output must have room for 16 floats per bone. The pose has to be global already, as no
// parent is looked up here.
void WriteSkinMatrices(const SkeletonPose& globalPose, AnimatorPoseRequest& request)
{
    for (int32_t bone = 0; bone < request.boneCount; ++bone)
    {
        float* out = request.outputMatrices + 16 * bone;
        const uint32_t index = request.skeletonIndices[bone];
        // The default matrix has unit axes and a zero column 3, so a bone that skips the
        // assignment below comes out as the identity.
        SkeletonMatrix m;
        if (index < globalPose.m_X.m_Count)
            m = XformToMatrix(globalPose.m_X[index]);
        const BlobFloat4 columns[4] = {m.c[0], m.c[1], m.c[2], BlobFloat4{m.c[3].x, m.c[3].y, m.c[3].z, 1.0f}};
        for (int c = 0; c < 4; ++c)
        {
            out[4 * c + 0] = columns[c].x;
            out[4 * c + 1] = columns[c].y;
            out[4 * c + 2] = columns[c].z;
            out[4 * c + 3] = c == 3 ? 1.0f : 0.0f;
        }
    }
}

// Both forms, so either can be run and measured against the other.
#define QUELT_SKELETON_POSE_OPERATIONS_FORMS(M) \
    template void SkeletonPoseComputeGlobal<M>(const Skeleton& skeleton, const SkeletonPose& local, \
        SkeletonPose& global); \
    template void SkeletonPoseComputeLocal<M>(const Skeleton& skeleton, const SkeletonPose& global, \
        SkeletonPose& local); \
    template void SkeletonPoseComputeGlobalChain<M>(const Skeleton& skeleton, const SkeletonPose& local, \
        SkeletonPose& global, int32_t node, int32_t stop); \
    template Xform& SkeletonPoseComputeLocalChain<M>(const Skeleton& skeleton, const SkeletonPose& global, \
        SkeletonPose& local, int32_t node, int32_t stop); \
    template void SkeletonPoseComputeGlobalQ<M>(const Skeleton& skeleton, const SkeletonPose& local, \
        SkeletonPose& global); \
    template void SkeletonPoseComputeGlobalQChain<M>(const Skeleton& skeleton, const SkeletonPose& local, \
        SkeletonPose& global, int32_t node, int32_t stop); \
    template void SkeletonPoseComputeLocalQ<M>(const Skeleton& skeleton, const SkeletonPose& global, \
        SkeletonPose& local); \
    template void SkeletonPoseComputeLocalQChain<M>(const Skeleton& skeleton, const SkeletonPose& global, \
        SkeletonPose& local, int32_t node, int32_t stop);
// The template bodies live in this .cpp, so other files can link only against the forms
// instantiated here. A new operation or a new M needs its entry too.
QUELT_SKELETON_POSE_OPERATIONS_FORMS(ScalarXformMath)
QUELT_SKELETON_POSE_OPERATIONS_FORMS(LaneXformMath)
#undef QUELT_SKELETON_POSE_OPERATIONS_FORMS
