/*
 * Turns a borrowed Animator pose into one column-major 4×4 matrix per bone, written straight into
 * the request's output. The inverse of the root is built once per call from the acquired rotation
 * and the root node's translation, then applied to each bone's node, with the bind pose multiplied
 * in last. The pose is held from the successful acquire to the release after the loop, and no
 * return lies between the two. The code keeps no state of its own between calls.
 */
#include "Runtime/Animation/Optimization/SkinMatricesFromPose.h"

#include "Runtime/Animation/Math/XformMath.h"
#include "Runtime/Animation/Optimization/AnimatorSkeletonPoseAccess.h"
#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Core/Services/AnimatorPoseRequest.h"
#include "Runtime/Rendering/Meshes/MeshGeometry.h"

namespace
{
struct Vec3
{
    float x, y, z;
};

// Columns of a rotation matrix.
struct Rotation
{
    Vec3 c[3];

    Vec3 Apply(const Vec3& v) const
    {
        return Vec3{c[0].x * v.x + c[1].x * v.y + c[2].x * v.z, c[0].y * v.x + c[1].y * v.y + c[2].y * v.z,
            c[0].z * v.x + c[1].z * v.y + c[2].z * v.z};
    }
};

// Expects a unit quaternion; nothing is normalised here, so another length would not give a pure
// rotation. Example: (0, 0, 0.7071, 0.7071), a quarter turn about z, gives c[0] = (0, 1, 0) and
// c[1] = (-1, 0, 0).
Rotation RotationOf(const BlobFloat4& q)
{
    const float x = q.x, y = q.y, z = q.z, w = q.w;
    Rotation r;
    r.c[0] = Vec3{1.0f - 2.0f * (y * y + z * z), 2.0f * (x * y + w * z), 2.0f * (x * z - w * y)};
    r.c[1] = Vec3{2.0f * (x * y - w * z), 1.0f - 2.0f * (x * x + z * z), 2.0f * (y * z + w * x)};
    r.c[2] = Vec3{2.0f * (x * z + w * y), 2.0f * (y * z - w * x), 1.0f - 2.0f * (x * x + y * y)};
    return r;
}

Vec3 Column(const SkeletonMatrix& m, int c)
{
    return Vec3{m.c[c].x, m.c[c].y, m.c[c].z};
}

// The fourth row is written as 0, 0, 0, 1 instead of being taken from the node, so a w held by the
// source columns never reaches the output.
void Store(float* out, const Vec3 (&columns)[4])
{
    for (int c = 0; c < 4; ++c)
    {
        out[4 * c + 0] = columns[c].x;
        out[4 * c + 1] = columns[c].y;
        out[4 * c + 2] = columns[c].z;
        out[4 * c + 3] = c == 3 ? 1.0f : 0.0f;
    }
}

void StoreIdentity(float* out)
{
    // The diagonal of a 4×4 array lies at 0, 5, 10 and 15, the multiples of 5.
    for (int i = 0; i < 16; ++i)
        out[i] = i % 5 == 0 ? 1.0f : 0.0f;
}

// C·b for the 3×3 part C and a bind-pose column b (its x, y, z).
Vec3 Times(const Vec3 (&c)[3], const float* b)
{
    return Vec3{c[0].x * b[0] + c[1].x * b[1] + c[2].x * b[2], c[0].y * b[0] + c[1].y * b[1] + c[2].y * b[2],
        c[0].z * b[0] + c[1].z * b[1] + c[2].z * b[2]};
}
} // namespace

void ComputeSkinMatricesFromPose(AnimatorPoseRequest* request)
{
    if (request == nullptr || request->boneCount <= 0 || request->outputMatrices == nullptr)
        return;
    const int32_t count = request->boneCount;
    float* out = request->outputMatrices;
    const AnimatorSkeletonPoseAccess* access = GetAnimatorSkeletonPoseAccess();
    AnimatorSkeletonPose pose;
    // The order matters: the Animator is tested for null before it is dereferenced, and acquire
    // runs last, so a failure in any of these tests leaves nothing to release.
    if (access == nullptr || access->acquire == nullptr || request->animator == nullptr ||
        !access->acquire(*request->animator, request->rootSkeletonIndex, pose))
    {
        ReportLogEntry("no animated pose. thread failure.", 0, "", 0, kLogModeError, 0);
        for (int32_t i = 0; i < count; ++i)
            StoreIdentity(out + 16 * i);
        return;
    }

    const bool raw = (request->flags & kAnimatorPoseRawMatrices) != 0;
    const Rotation r = RotationOf(QuaternionConjugate(pose.rotation));
    Vec3 t{0.0f, 0.0f, 0.0f};
    const int32_t root = request->rootSkeletonIndex;
    if (root >= 0 && uint32_t(root) < pose.nodeCount)
    {
        const Vec3 rootT = Column(pose.nodes[root], 3);
        // The inverse of p → R·p + T is p → Rᵀ·p - Rᵀ·T, so the negated translation is turned as
        // well. A root at (1, 2, 3) without a turn gives t = (-1, -2, -3). A root index outside
        // the pose leaves t at zero.
        t = r.Apply(Vec3{-rootT.x, -rootT.y, -rootT.z});
    }
    const SharedMeshGeometry* geometry = static_cast<const SharedMeshGeometry*>(request->sharedGeometry);
    const size_t bindPoses = geometry != nullptr ? geometry->m_BindPoses.size() : 0;
    for (int32_t i = 0; i < count; ++i)
    {
        float* matrix = out + 16 * i;
        // Without an index table each bone gets 0xFFFF, which lies past the end of any pose of up
        // to 65535 nodes and so ends in the identity below.
        const uint32_t node = request->skeletonIndices != nullptr ? request->skeletonIndices[i] : 0xFFFFu;
        // A bone bound to no node of this pose has nothing to follow.
        if (node >= pose.nodeCount)
        {
            StoreIdentity(matrix);
            continue;
        }
        const SkeletonMatrix& m = pose.nodes[node];
        if (raw)
        {
            const Vec3 columns[4] = {Column(m, 0), Column(m, 1), Column(m, 2), Column(m, 3)};
            Store(matrix, columns);
            continue;
        }
        const Vec3 c[3] = {r.Apply(Column(m, 0)), r.Apply(Column(m, 1)), r.Apply(Column(m, 2))};
        const Vec3 m3 = r.Apply(Column(m, 3));
        const Vec3 translation{m3.x + t.x, m3.y + t.y, m3.z + t.z};
        // A null geometry counts as zero bind poses, so it is never dereferenced below. Bones past
        // the end of a shorter bind-pose array keep their root-relative matrix.
        if (size_t(i) >= bindPoses)
        {
            const Vec3 columns[4] = {c[0], c[1], c[2], translation};
            Store(matrix, columns);
            continue;
        }
        const float* b = geometry->m_BindPoses[size_t(i)].GetPtr();
        // The bind pose's translation column starts at element 12. It goes through the 3×3 part
        // and is added to the bone's own translation, as in the product of two affine matrices.
        const Vec3 b3 = Times(c, b + 12);
        const Vec3 columns[4] = {Times(c, b), Times(c, b + 4), Times(c, b + 8),
            Vec3{translation.x + b3.x, translation.y + b3.y, translation.z + b3.z}};
        Store(matrix, columns);
    }
    if (access->release != nullptr)
        access->release(*request->animator, pose);
}
