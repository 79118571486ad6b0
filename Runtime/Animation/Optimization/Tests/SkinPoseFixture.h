/*
 * Installs a random but repeatable skeleton pose as the one the skin job reads, and computes the
 * matrices that job should produce from it. The constructor draws the nodes in doubles, rounds
 * their matrices to floats and installs the access; the destructor takes it out again. Acquire and
 * Release are plain functions that find the fixture through Current(), so one fixture may live at
 * a time. Expected works from the double-precision nodes and not from the float matrices, which
 * keeps it independent of the job's input. A test that edits a node must therefore edit the
 * matching matrix as well.
 */
#pragma once
// Test support: an Animator's evaluated pose composed in double precision (node matrices from
// translations, rotations and scales), handed out through the pose access the skin job reads,
// with the access's acquire and release calls counted; and the skin matrices the job should
// write, computed here in double precision from the same numbers.
#include <atomic>
#include <cmath>
#include <random>
#include <vector>

#include "Runtime/Animation/Optimization/AnimatorSkeletonPoseAccess.h"
#include "Runtime/Math/Matrix4x4.h"

struct SkinPoseFixture
{
    // The quaternion is stored x, y, z, w and must have unit length, because Rotation does not
    // normalise it.
    struct Node
    {
        double t[3];
        double q[4];
        double s[3];
    };
    std::vector<Node> nodes;
    std::vector<SkeletonMatrix> matrices;
    bool hasPose = true;
    // Atomic, since the workers of a skin job acquire and release at the same time.
    std::atomic<int> acquired{0};
    std::atomic<int> released{0};
    // Its address is what gets installed, so the fixture must stay where it is until its
    // destructor has run.
    AnimatorSkeletonPoseAccess access;

    // The seed is fixed by default, so repeated runs of a test see the same pose.
    explicit SkinPoseFixture(uint32_t count, uint32_t seed = 3)
    {
        std::mt19937 engine(seed);
        std::uniform_real_distribution<double> value(-1.0, 1.0);
        for (uint32_t i = 0; i < count; ++i)
        {
            Node n;
            double q[4] = {value(engine), value(engine), value(engine), value(engine)};
            const double length = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
            for (int k = 0; k < 4; ++k)
                n.q[k] = q[k] / length;
            for (int k = 0; k < 3; ++k)
            {
                // Translations lie between -2 and 2 and scales between 0.75 and 1.25, so no node
                // is mirrored or flattened.
                n.t[k] = 2.0 * value(engine);
                n.s[k] = 1.0 + 0.25 * value(engine);
            }
            nodes.push_back(n);
        }
        for (const Node& n : nodes)
        {
            double m[16];
            Matrix(n, m);
            SkeletonMatrix matrix;
            for (int c = 0; c < 4; ++c)
                matrix.c[c] = BlobFloat4{float(m[4 * c]), float(m[4 * c + 1]), float(m[4 * c + 2]), float(m[4 * c + 3])};
            matrices.push_back(matrix);
        }
        access.acquire = &Acquire;
        access.release = &Release;
        // Set before the access is installed, because an acquire may follow at once and
        // dereferences it. The destructor undoes the two in the opposite order.
        Current() = this;
        SetAnimatorSkeletonPoseAccess(&access);
    }
    ~SkinPoseFixture()
    {
        SetAnimatorSkeletonPoseAccess(nullptr);
        Current() = nullptr;
    }

    /// The rotation matrix of a unit quaternion, column-major 3×3 in a 4×4.
    static void Rotation(const double* q, double* m)
    {
        const double x = q[0], y = q[1], z = q[2], w = q[3];
        const double r[9] = {1 - 2 * (y * y + z * z), 2 * (x * y + w * z), 2 * (x * z - w * y), 2 * (x * y - w * z),
            1 - 2 * (x * x + z * z), 2 * (y * z + w * x), 2 * (x * z + w * y), 2 * (y * z - w * x), 1 - 2 * (x * x + y * y)};
        for (int c = 0; c < 3; ++c)
            for (int row = 0; row < 3; ++row)
                m[4 * c + row] = r[3 * c + row];
    }
    /// T·R·S as a column-major 4×4.
    static void Matrix(const Node& n, double* m)
    {
        for (int i = 0; i < 16; ++i)
            m[i] = 0.0;
        Rotation(n.q, m);
        // Scaling on the right multiplies whole columns: all of column c by s[c].
        for (int c = 0; c < 3; ++c)
            for (int row = 0; row < 3; ++row)
                m[4 * c + row] *= n.s[c];
        for (int row = 0; row < 3; ++row)
            m[12 + row] = n.t[row];
        m[15] = 1.0;
    }

    /// What the job should write for bone i on `node`, with the root's inverse and `bind` (null
    /// for none), in double precision.
    void Expected(uint32_t node, uint32_t root, const Matrix4x4f* bind, double* out) const
    {
        // The conjugate of a unit quaternion is its inverse. The root's scale is left out on
        // purpose of the comparison: the job undoes the root's turn and position but not its
        // scale.
        double rq[4] = {-nodes[root].q[0], -nodes[root].q[1], -nodes[root].q[2], nodes[root].q[3]};
        double inverse[16] = {};
        Rotation(rq, inverse);
        const double* rootT = nodes[root].t;
        // Computes -(Rᵀ·T), the translation of a rigid inverse, from the 3×3 part just filled in.
        for (int row = 0; row < 3; ++row)
            inverse[12 + row] = -(inverse[row] * rootT[0] + inverse[4 + row] * rootT[1] + inverse[8 + row] * rootT[2]);
        inverse[15] = 1.0;
        double m[16];
        Matrix(nodes[node], m);
        double rm[16];
        Multiply(inverse, m, rm);
        if (bind == nullptr)
        {
            for (int i = 0; i < 16; ++i)
                out[i] = rm[i];
            return;
        }
        double b[16];
        for (int i = 0; i < 16; ++i)
            b[i] = bind->GetPtr()[i];
        Multiply(rm, b, out);
    }
    // Column-major a·b. The output is written while both inputs are still being read, so it must
    // not be the same array as either.
    static void Multiply(const double* a, const double* b, double* out)
    {
        for (int c = 0; c < 4; ++c)
            for (int row = 0; row < 4; ++row)
            {
                double sum = 0.0;
                for (int k = 0; k < 4; ++k)
                    sum += a[4 * k + row] * b[4 * c + k];
                out[4 * c + row] = sum;
            }
    }

    // The access holds plain function pointers without a context argument, so the callbacks reach
    // their fixture through this static.
    static SkinPoseFixture*& Current()
    {
        static SkinPoseFixture* current = nullptr;
        return current;
    }
    static bool Acquire(Object&, int32_t rotationNode, AnimatorSkeletonPose& pose)
    {
        SkinPoseFixture& f = *Current();
        if (!f.hasPose)
            return false;
        // Counted after the check above, so a refused read does not appear as one that needs a
        // release.
        f.acquired.fetch_add(1);
        pose.nodes = f.matrices.data();
        pose.nodeCount = uint32_t(f.matrices.size());
        // For a node outside the skeleton the pose keeps the identity rotation it was created
        // with.
        if (rotationNode >= 0 && size_t(rotationNode) < f.nodes.size())
        {
            const double* q = f.nodes[rotationNode].q;
            pose.rotation = BlobFloat4{float(q[0]), float(q[1]), float(q[2]), float(q[3])};
        }
        return true;
    }
    static void Release(Object&, AnimatorSkeletonPose&) { Current()->released.fetch_add(1); }
};
