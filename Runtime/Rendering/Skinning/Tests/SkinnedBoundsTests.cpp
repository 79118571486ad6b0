// A skinned renderer's transform information without an update record: the rigid world matrix of
// skinned renderers, local bounds in the skinned vertices' space, bounds from the bones while
// updated offscreen, the first computation of the stored bounds, the fallback when no bone box is
// used, and the bake of the current shape into another mesh.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "Runtime/Math/Geometry/AABB.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Rendering/Meshes/MeshGeometry.h"
#include "Runtime/Rendering/Meshes/VertexData.h"
#include "Runtime/Rendering/Skinning/Tests/SkinnedRendererTestFixture.h"

namespace
{
// A turn by 90 degrees about y: the quaternion holds the sine and cosine of the half angle, both
// sqrt(0.5). It maps x to -z and z to x, so a forgotten rotation shows up in boxes whose x and z
// differ.
const Quaternionf kSkinnedBoundsQuarterTurnY(0.0f, std::sqrt(0.5f), 0.0f, std::sqrt(0.5f));

// The tolerance is absolute and applies to each element. Storage is by column, so elements 12 to
// 14 in a failure message are the translation.
void ExpectMatrixNear(const Matrix4x4f& actual, const Matrix4x4f& expected, float tolerance = 1e-5f)
{
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(actual.m_Data[i], expected.m_Data[i], tolerance) << "element " << i;
}

// False for NaN as well as for infinity, in the centre or in the extent.
bool IsFiniteBox(const AABB& box)
{
    for (int axis = 0; axis < 3; ++axis)
        if (!std::isfinite(box.m_Center[axis]) || !std::isfinite(box.m_Extent[axis]))
            return false;
    return true;
}

/// Every point lies inside the box (with a little slack for float rounding).
void ExpectBoxContains(const AABB& box, const std::vector<Vector3f>& points)
{
    // An infinite box would contain any point, so it is ruled out first. The assertion leaves only
    // this helper; the calling test goes on.
    ASSERT_TRUE(IsFiniteBox(box));
    for (size_t i = 0; i < points.size(); ++i)
        for (int axis = 0; axis < 3; ++axis)
        {
            // This checks containment only: a box that is far too large passes too, which is why
            // some tests add a check of their own on the size.
            EXPECT_GE(points[i][axis], box.m_Center[axis] - box.m_Extent[axis] - 1e-4f) << "point " << i;
            EXPECT_LE(points[i][axis], box.m_Center[axis] + box.m_Extent[axis] + 1e-4f) << "point " << i;
        }
}

/// The cylinder's vertices skinned (in double precision) by `skin`, as floats.
std::vector<Vector3f> SkinnedBoundsReferencePositions(const SkinnedCylinderData& data, const Matrix4x4f skin[2])
{
    std::vector<Vector3f> points;
    // Four bones per vertex and no bulge, to match the quality and the blend shape weight of
    // MakeBentCylinder's renderer.
    for (const SkinnedCylinderReferenceVertex& v : SkinCylinderReference(data, skin, 4, 0.0f))
        points.push_back(Vector3f(float(v.position[0]), float(v.position[1]), float(v.position[2])));
    return points;
}
} // namespace

class SkinnedBoundsTestFixture : public SkinnedRendererTestFixture
{
protected:
    /// The cylinder renderer with its bones, "Upper" bent by 90 degrees about z at the joint.
    SkinnedMeshRenderer& MakeBentCylinder(SkinnedCylinderData& data, Transform*& lower, Transform*& upper)
    {
        SkinnedMeshRenderer& renderer = MakeSkinnedRenderer();
        renderer.SetMesh(&MakeCylinderMesh(&data));
        renderer.SetQuality(4);
        MakeCylinderBones(TransformOf(renderer), lower, upper);
        // The order must follow the mesh's bind poses: "Lower" is bone 0 and "Upper" is bone 1.
        const int32_t bones[2] = {lower->GetInstanceID(), upper->GetInstanceID()};
        renderer.SetBones(bones, 2);
        // About the joint at (0, 1, 0) this takes the top centre (0, 2, 0) to (-1, 1, 0) in the
        // renderer's frame.
        upper->SetLocalRotation(Quaternionf(0.0f, 0.0f, std::sqrt(0.5f), std::sqrt(0.5f)));
        return renderer;
    }
    /// The skin matrices of the renderer's current pose in `space`.
    static void SkinMatricesIn(const Matrix4x4f& space, Transform& lower, Transform& upper,
        const SkinnedCylinderData& data, Matrix4x4f out[2])
    {
        // Read from right to left: the bind pose takes a vertex from the mesh to the bone, the
        // bone's matrix takes it to the world, and `space` takes it from there to the wanted
        // frame. The identity gives world positions.
        out[0] = space * lower.GetLocalToWorldMatrix() * data.bindPoses[0];
        out[1] = space * upper.GetLocalToWorldMatrix() * data.bindPoses[1];
    }
};

TEST_F(SkinnedBoundsTestFixture, ASkinnedRendererUnderAScaledRootKeepsTheScaleOutOfItsWorldMatrix)
{
    SkinnedCylinderData data;
    Transform* lower = nullptr;
    Transform* upper = nullptr;
    SkinnedMeshRenderer& renderer = MakeBentCylinder(data, lower, upper);
    Transform& own = TransformOf(renderer);
    own.SetLocalPositionRotationScale(Vector3f(1.0f, 2.0f, 3.0f), kSkinnedBoundsQuarterTurnY, Vector3f(2.0f, 2.0f, 2.0f));
    const AABB stored(Vector3f(0.5f, 1.0f, -0.25f), Vector3f(0.25f, 1.0f, 0.5f));
    // Storing bounds by hand makes the expected values below independent of the bent pose.
    renderer.SetLocalAABB(stored);

    renderer.UpdateTransformInfo();
    // A reference into the renderer, so the second update below is read through the same name.
    const RendererData& block = renderer.GetRendererData();
    // Skinned vertices already carry the scale through the bone matrices; a scaled world matrix
    // would apply it twice.
    ExpectMatrixNear(block.m_WorldMatrix, own.GetLocalToWorldMatrixNoScale());
    EXPECT_EQ(block.m_TransformType, 0u) << "uniform positive scale: no odd-negative bit";
    // The scale left out of the matrix goes into the local bounds: centre (1, 2, -0.5) and extent
    // (0.5, 2, 1).
    ExpectBoundsNear(block.m_LocalBounds, AABB(stored.m_Center * 2.0f, stored.m_Extent * 2.0f));
    AABB world;
    // The stored box under the full matrix must land in the same place: centre (0.5, 4, 2), extent
    // (1, 2, 0.5).
    TransformAABB(stored, own.GetLocalToWorldMatrix(), world);
    ExpectBoundsNear(block.m_WorldBounds, world);
    // The getter still returns the unscaled box, bit for bit.
    ExpectBoundsNear(renderer.GetAABB(), stored, 0.0f);

    // A mirrored root keeps only the odd-negative bit.
    own.SetLocalScale(Vector3f(-2.0f, 2.0f, 2.0f));
    renderer.UpdateTransformInfo();
    EXPECT_EQ(block.m_TransformType, 4u);
}

TEST_F(SkinnedBoundsTestFixture, AMeshWithBlendShapesButNoWeightsTakesTheFullWorldMatrixAndItsOwnBounds)
{
    Mesh& mesh = MakeCubeMesh(false);
    std::vector<Vector3f> deltas(mesh.GetVertexCount(), Vector3f(0.0f, 0.5f, 0.0f));
    mesh.AddBlendShapeFrame("Up", 100.0f, std::span<const Vector3f>(deltas.data(), deltas.size()),
        std::span<const Vector3f>(), std::span<const Vector3f>());
    // In y this box runs from -0.5 to 1, which leaves room for a cube lifted by the shape's 0.5.
    mesh.SetBounds(AABB(Vector3f(0.0f, 0.25f, 0.0f), Vector3f(0.5f, 0.75f, 0.5f)));
    SkinnedMeshRenderer& renderer = MakeSkinnedRenderer();
    renderer.SetMesh(&mesh);
    Transform& own = TransformOf(renderer);
    // The scale is non-uniform on purpose. No bone carries it into the vertices here, so the world
    // matrix has to.
    own.SetLocalPositionRotationScale(Vector3f(0.0f, 1.0f, 0.0f), kSkinnedBoundsQuarterTurnY, Vector3f(1.0f, 2.0f, 3.0f));
    // No bounds were set on the renderer, so the update has to take them from the mesh.
    ASSERT_TRUE(renderer.IsAABBDirty());

    renderer.UpdateTransformInfo();
    const RendererData& block = renderer.GetRendererData();
    ExpectMatrixNear(block.m_WorldMatrix, own.GetLocalToWorldMatrix());
    EXPECT_EQ(block.m_TransformType, uint32_t(own.ComputeTransformType()));
    ExpectBoundsNear(block.m_LocalBounds, mesh.GetBounds());
    ExpectBoundsNear(renderer.GetAABB(), mesh.GetBounds(), 0.0f);
    EXPECT_FALSE(renderer.IsAABBDirty());
    AABB world;
    TransformAABB(mesh.GetBounds(), own.GetLocalToWorldMatrix(), world);
    ExpectBoundsNear(block.m_WorldBounds, world);
}

TEST_F(SkinnedBoundsTestFixture, TheFirstComputationTakesTheBonesInRootSpaceAndIsNotRepeated)
{
    SkinnedCylinderData data;
    Transform* lower = nullptr;
    Transform* upper = nullptr;
    SkinnedMeshRenderer& renderer = MakeBentCylinder(data, lower, upper);
    Transform& own = TransformOf(renderer);
    // Moved and turned so that bounds left in world space by mistake would miss the root-space
    // points.
    own.SetLocalPositionRotationScale(Vector3f(5.0f, 0.0f, 0.0f), kSkinnedBoundsQuarterTurnY, Vector3f(1.0f, 1.0f, 1.0f));
    ASSERT_TRUE(renderer.IsAABBDirty());

    renderer.UpdateTransformInfo();
    EXPECT_FALSE(renderer.IsAABBDirty());
    Matrix4x4f skin[2];
    SkinMatricesIn(own.GetWorldToLocalMatrix(), *lower, *upper, data, skin);
    ExpectBoxContains(renderer.GetAABB(), SkinnedBoundsReferencePositions(data, skin));
    // Bent to the side: wider in x than the straight cylinder's radius.
    EXPECT_GT(renderer.GetAABB().m_Extent.x, 0.5f);
    // With a scale of 1 the local bounds and the stored ones coincide exactly.
    ExpectBoundsNear(renderer.GetRendererData().m_LocalBounds, renderer.GetAABB(), 0.0f);

    // Later poses do not recompute the stored bounds.
    const AABB first = renderer.GetAABB();
    // Straightening moves the top centre from (-1, 1, 0) to (0, 2, 0) in root space, so a
    // recomputed box would clearly differ.
    upper->SetLocalRotation(Quaternionf(0.0f, 0.0f, 0.0f, 1.0f));
    renderer.UpdateTransformInfo();
    ExpectBoundsNear(renderer.GetAABB(), first, 0.0f);
}

TEST_F(SkinnedBoundsTestFixture, UpdatedOffscreenTheBoundsFollowTheBonesAndTheStoredOnesStay)
{
    SkinnedCylinderData data;
    Transform* lower = nullptr;
    Transform* upper = nullptr;
    SkinnedMeshRenderer& renderer = MakeBentCylinder(data, lower, upper);
    Transform& own = TransformOf(renderer);
    own.SetLocalPositionRotationScale(Vector3f(0.0f, 0.0f, 2.0f), kSkinnedBoundsQuarterTurnY, Vector3f(1.0f, 1.0f, 1.0f));
    // Too small for a cylinder of radius 0.25, so the containment checks pass only if the bounds
    // come from the bones.
    const AABB stored(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.1f, 0.1f, 0.1f));
    renderer.SetLocalAABB(stored);
    renderer.SetUpdateWhenOffscreen(true);

    renderer.UpdateTransformInfo();
    const RendererData& block = renderer.GetRendererData();
    Matrix4x4f skin[2];
    SkinMatricesIn(Matrix4x4f::identity, *lower, *upper, data, skin);
    ExpectBoxContains(block.m_WorldBounds, SkinnedBoundsReferencePositions(data, skin));
    // The local bounds belong to the world matrix without scale, hence the inverse without scale.
    SkinMatricesIn(own.GetWorldToLocalMatrixNoScale(), *lower, *upper, data, skin);
    ExpectBoxContains(block.m_LocalBounds, SkinnedBoundsReferencePositions(data, skin));
    ExpectBoundsNear(renderer.GetAABB(), stored, 0.0f);
    EXPECT_FALSE(renderer.IsAABBDirty());
}

TEST_F(SkinnedBoundsTestFixture, WhenNoBoneBoxIsUsedTheStoredBoundsServeAndNothingIsNaN)
{
    SkinnedCylinderData data;
    Transform* lower = nullptr;
    Transform* upper = nullptr;
    SkinnedMeshRenderer& renderer = MakeBentCylinder(data, lower, upper);
    Mesh& mesh = *renderer.GetCachedMesh();
    // Bones no vertex uses: every cached box stays empty.
    ASSERT_EQ(mesh.GetBoneBounds().size(), 2u);
    for (MinMaxAABB& box : mesh.GetCachedBoneBoundsForWrite())
        box.Init();
    MinMaxAABB out;
    const Matrix4x4f bones[2] = {Matrix4x4f::identity, Matrix4x4f::identity};
    // The return value tells that no box was usable, so `out` is not looked at.
    EXPECT_FALSE(renderer.CalculateBoneBounds(bones, 2, out));
    EXPECT_FALSE(renderer.CalculateRootSpaceBounds(out));

    // First computation: no bounds from the bones, so zero bounds at the root, still dirty.
    renderer.UpdateTransformInfo();
    // Staying dirty lets a later update try the computation again instead of keeping the zero box.
    EXPECT_TRUE(renderer.IsAABBDirty());
    ExpectBoundsNear(renderer.GetRendererData().m_WorldBounds, AABB(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f)));

    const AABB stored(Vector3f(0.0f, 1.0f, 0.0f), Vector3f(0.5f, 1.0f, 0.5f));
    renderer.SetLocalAABB(stored);
    // Bounds from the bones are now wanted on each update, but they still cannot be had, so the
    // stored box has to step in.
    renderer.SetUpdateWhenOffscreen(true);
    renderer.UpdateTransformInfo();
    EXPECT_TRUE(IsFiniteBox(renderer.GetRendererData().m_WorldBounds));
    ExpectBoundsNear(renderer.GetRendererData().m_LocalBounds, stored);
}

TEST_F(SkinnedBoundsTestFixture, BakingWritesTheDeformedShapeIntoAnotherMeshWithoutWeights)
{
    SkinnedCylinderData data;
    Transform* lower = nullptr;
    Transform* upper = nullptr;
    SkinnedMeshRenderer& renderer = MakeBentCylinder(data, lower, upper);
    Transform& own = TransformOf(renderer);
    own.SetLocalPositionRotationScale(Vector3f(3.0f, 0.0f, 0.0f), kSkinnedBoundsQuarterTurnY, Vector3f(1.0f, 1.0f, 1.0f));
    Mesh& source = *renderer.GetCachedMesh();

    // Into its own mesh: nothing.
    std::vector<Vector3f> before(source.GetVertexCount());
    source.GetVertices(before.data());
    renderer.BakeMesh(source);
    std::vector<Vector3f> after(source.GetVertexCount());
    source.GetVertices(after.data());
    // A comparison of bytes: the positions must be untouched, not merely close.
    EXPECT_EQ(std::memcmp(before.data(), after.data(), before.size() * sizeof(Vector3f)), 0);
    // A bake drops the skin of its target, so a skin that is still here shows that the call did
    // nothing.
    EXPECT_FALSE(source.GetGeometry().m_Skin.empty());

    // A root bone elsewhere does not change the frame of the bake, and stays set.
    Transform& root = MakeTransformNode("Root", nullptr);
    // If the bake used the root bone's frame, the baked heights would be off by 10.
    root.SetLocalPosition(Vector3f(0.0f, 10.0f, 0.0f));
    renderer.SetRootBone(&root);
    Mesh& target = *MakeMesh();
    // The target starts with a cube's vertices and indices, so the counts below prove that they
    // were replaced.
    MakeCube(target);
    renderer.BakeMesh(target);
    EXPECT_EQ(renderer.GetRootBoneID(), root.GetInstanceID());

    // The baked vertices are already deformed; weights left on them would allow a second
    // deformation.
    EXPECT_TRUE(target.GetGeometry().m_Skin.empty());
    // The loops below index the reference by the target's vertices, so a wrong count must end the
    // test here.
    ASSERT_EQ(target.GetVertexCount(), kSkinnedCylinderVertexCount);
    ASSERT_EQ(target.GetSubMeshCount(), source.GetSubMeshCount());
    EXPECT_EQ(target.GetSubMesh(0).indexCount, source.GetSubMesh(0).indexCount);
    const dynamic_array<uint8_t>& targetIndices = target.GetGeometry().m_IndexBuffer;
    const dynamic_array<uint8_t>& sourceIndices = source.GetGeometry().m_IndexBuffer;
    ASSERT_EQ(targetIndices.size(), sourceIndices.size());
    EXPECT_EQ(std::memcmp(targetIndices.data(), sourceIndices.data(), sourceIndices.size()), 0);

    Matrix4x4f skin[2];
    // The bake is expected in the renderer's own frame, with its position and rotation taken out.
    SkinMatricesIn(own.GetWorldToLocalMatrixNoScale(), *lower, *upper, data, skin);
    const std::vector<SkinnedCylinderReferenceVertex> reference = SkinCylinderReference(data, skin, 4, 0.0f);
    std::vector<Vector3f> baked(target.GetVertexCount());
    target.GetVertices(baked.data());
    for (size_t v = 0; v < baked.size(); ++v)
        for (int axis = 0; axis < 3; ++axis)
            ASSERT_NEAR(baked[v][axis], reference[v].position[axis], 1e-5) << "vertex " << v << " axis " << axis;
    // The uv stream comes from the source as it is.
    std::vector<float> uvs(size_t(target.GetVertexCount()) * 2);
    target.GetUVs(0, uvs.data(), 2);
    // Vertex 9 is segment 1 of ring 1, so u = 1/8 and v = 0.25/2, both 0.125. Two floats per
    // vertex put them at 18 and 19.
    EXPECT_FLOAT_EQ(uvs[2 * 9 + 0], data.uvs[9].x);
    EXPECT_FLOAT_EQ(uvs[2 * 9 + 1], data.uvs[9].y);
    // Bounds from the bones in the renderer's frame.
    ExpectBoxContains(target.GetBounds(), baked);
    EXPECT_GT(target.GetBounds().m_Extent.x, 0.5f);
}
