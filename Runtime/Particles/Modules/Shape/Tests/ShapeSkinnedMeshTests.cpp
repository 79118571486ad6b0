/*
 * Emits particles from a bent, blend-shaped cylinder and checks that they start on the surface the
 * skin should have, using a reference skin computed apart from the renderer. MakeRig has to run
 * first, because Bend and EmitterOnTheRenderer use the objects it stores in the fixture. The first
 * test goes through a whole emission for several rigs; the second acquires and releases the
 * shape's mesh source by hand and inspects the skinning record in between. Around each test the
 * fixture compares the live bytes of the temporary job memory, so a record that is not released
 * fails the test.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Objects/Destruction/DestroyObject.h"
#include "Runtime/Particles/Modules/ParticleSystemModules.h"
#include "Runtime/Particles/Modules/ShapeModule.h"
#include "Runtime/Particles/Storage/ParticleSystemParticles.h"
#include "Runtime/Particles/System/ParticleSystemReadOnlyState.h"
#include "Runtime/Particles/System/Tests/ParticleSystemSceneTest.h"
#include "Runtime/Rendering/Meshes/Mesh.h"
#include "Runtime/Rendering/Skinning/SkinMeshInfo.h"
#include "Runtime/Rendering/Skinning/SkinnedMeshRenderer.h"
#include "Runtime/Rendering/Skinning/Tests/SkinnedCylinderFixture.h"

namespace
{
// The two-bone cylinder on a skinned renderer of "Root", bones "Lower" and "Lower/Upper", and a
// particle system of its own emitting from that renderer. The mesh is destroyed after the objects.
class ShapeSkinnedMeshTest : public ParticleSystemSceneTest
{
protected:
    void SetUp() override
    {
        ParticleSystemSceneTest::SetUp();
        // Taken after the base set-up, so that anything it allocates belongs to the baseline and
        // is not reported as a leak.
        m_JobBytes = GetMemoryManager().GetLiveBytes(kMemTempJobAlloc);
    }
    void TearDown() override
    {
        ParticleSystemSceneTest::TearDown();
        // Null when no rig was built or when the test has already destroyed its last mesh;
        // otherwise this also cleans up after an assertion that ended the test early.
        if (m_Mesh != nullptr)
            DestroyObjectInstance(m_Mesh);
        EXPECT_EQ(GetMemoryManager().GetLiveBytes(kMemTempJobAlloc), m_JobBytes) << "every pose record is released";
    }

    void MakeRig(int32_t quality, float bulgeWeight, bool badBoneIndex)
    {
        m_Root = &CreateGameObject("Root", {"Transform", "SkinnedMeshRenderer"});
        m_GameObjects.push_back(m_Root);
        // Parented for real: the bones' world matrices follow the renderer's Transform.
        GameObject& lower = CreateGameObject("Lower", {"Transform"});
        lower.GetTransform()->SetParent(m_Root->GetTransform(), 0);
        m_Upper = &CreateGameObject("Upper", {"Transform"});
        m_Upper->GetTransform()->SetParent(lower.GetTransform(), 0);
        m_Upper->GetTransform()->SetLocalPosition(Vector3f(0.0f, 1.0f, 0.0f));
        m_Mesh = static_cast<Mesh*>(CreateObjectOfType(Mesh::GetClassTypeRecord()));
        m_Data = MakeSkinnedCylinderMesh(*m_Mesh);
        if (badBoneIndex)
        {
            // Changes a copy, so m_Data keeps valid indices for the reference skin. The rig has
            // bones 0 and 1, which makes 2 the first index out of range. One such influence on the
            // last vertex is enough to turn off bone skinning for the whole mesh.
            std::vector<BoneWeights4> weights = m_Data.weights;
            weights[kSkinnedCylinderVertexCount - 1].boneIndex[1] = 2;
            m_Mesh->SetBoneWeights(weights.data(), kSkinnedCylinderVertexCount);
        }
        m_Renderer = static_cast<SkinnedMeshRenderer*>(FindComponentOfType(*m_Root, *SkinnedMeshRenderer::GetClassTypeRecord()));
        ASSERT_NE(m_Renderer, nullptr);
        m_Renderer->SetMesh(m_Mesh);
        // The order fixes the bone numbers: Lower is bone 0 and Upper bone 1, as in the
        // two-element pose arrays of the tests.
        const int32_t bones[2] = {lower.GetTransform()->GetInstanceID(), m_Upper->GetTransform()->GetInstanceID()};
        m_Renderer->SetBones(bones, 2);
        m_Renderer->SetQuality(quality);
        m_Renderer->SetBlendShapeWeight(0, bulgeWeight);
    }

    void Bend(float degrees)
    {
        // Only the upper bone turns, about z at its joint one unit up. The angle must match the
        // one given to MakeSkinnedCylinderBentMatrices, or the reference describes another pose.
        m_Upper->GetTransform()->SetLocalRotation(AxisAngleToQuaternion(Vector3f(0.0f, 0.0f, 1.0f), degrees * 3.14159265358979f / 180.0f));
    }

    ParticleSystem& EmitterOnTheRenderer(int32_t placement)
    {
        ParticleSystem& system = SystemOf(Node("system", true));
        ShapeModule& shape = system.GetModules().shape;
        shape.type = ShapeModule::kShapeSkinnedMeshRenderer;
        shape.skinnedMeshRenderer = m_Renderer->GetInstanceID();
        shape.placementMode = placement;
        // A constant speed of 1 makes a particle's velocity equal to its unit direction, so the
        // test can compare it with the normal directly.
        system.GetModules().initial.startSpeed.Reset(kMinMaxCurveScalar, 1.0f);
        return system;
    }

    GameObject* m_Root = nullptr;
    GameObject* m_Upper = nullptr;
    Mesh* m_Mesh = nullptr;
    SkinnedMeshRenderer* m_Renderer = nullptr;
    SkinnedCylinderData m_Data;
    int64_t m_JobBytes = 0;
};

double Distance(const double a[3], const Vector3f& b)
{
    const double dx = a[0] - b.x, dy = a[1] - b.y, dz = a[2] - b.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// Distance from p to the triangle's plane when its projection falls inside the triangle (with a
// small margin), else infinity.
double DistanceOntoTriangle(const double a[3], const double b[3], const double c[3], const Vector3f& p)
{
    // Writes p - a as s × u + t × v plus a part square to the plane, and solves for s and t from
    // the dot products. With a at the origin, b = (1, 0, 0), c = (0, 1, 0) and p = (0.25, 0.25,
    // 0.1), det is 1, s and t are 0.25, q is (0.25, 0.25, 0) and the distance 0.1.
    double u[3], v[3], w[3];
    for (int k = 0; k < 3; ++k)
    {
        u[k] = b[k] - a[k];
        v[k] = c[k] - a[k];
    }
    w[0] = double(p.x) - a[0];
    w[1] = double(p.y) - a[1];
    w[2] = double(p.z) - a[2];
    const auto dot = [](const double x[3], const double y[3]) { return x[0] * y[0] + x[1] * y[1] + x[2] * y[2]; };
    const double uu = dot(u, u), uv = dot(u, v), vv = dot(v, v), wu = dot(w, u), wv = dot(w, v);
    const double det = uu * vv - uv * uv;
    // det is the squared length of u × v, so it is zero for a triangle without area. Infinity
    // avoids the division and never wins the caller's search for the nearest.
    if (det <= 0.0)
        return INFINITY;
    const double s = (vv * wu - uv * wv) / det;
    const double t = (uu * wv - uv * wu) / det;
    // The margin is a fraction of the edges, not a length. It keeps rounding from rejecting a
    // point on an edge shared by two triangles in both of them.
    if (s < -1e-4 || t < -1e-4 || s + t > 1.0 + 1e-4)
        return INFINITY;
    double q[3];
    for (int k = 0; k < 3; ++k)
        q[k] = a[k] + s * u[k] + t * v[k];
    return Distance(q, p);
}
} // namespace

TEST_F(ShapeSkinnedMeshTest, ASkinnedRendererShapeEmitsFromItsPosedAndBlendShapedVertices)
{
    const struct
    {
        const char* name;
        int32_t quality;
        float bulge;
        int32_t placement;
        bool moveRenderer;
        bool badBoneIndex;
    } rows[] = {
        {"one bone per vertex, no blend shape", 1, 0.0f, ShapeModule::kPlacementVertex, false, false},
        {"two bones, the bulge at 75", 2, 75.0f, ShapeModule::kPlacementVertex, false, false},
        {"four bones, the bulge at 75, inside the faces", 4, 75.0f, ShapeModule::kPlacementTriangle, false, false},
        {"two bones on a moved and turned renderer, world space", 2, 75.0f, ShapeModule::kPlacementVertex, true, false},
        {"a bone index past the bind poses: the blend shape alone", 2, 75.0f, ShapeModule::kPlacementVertex, false, true},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        MakeRig(row.quality, row.bulge, row.badBoneIndex);
        Bend(30.0f);
        if (row.moveRenderer)
            m_Root->GetTransform()->SetLocalPositionRotationScale(Vector3f(3.0f, -1.0f, 2.0f),
                AxisAngleToQuaternion(Vector3f(0.0f, 1.0f, 0.0f), 40.0f * 3.14159265358979f / 180.0f), Vector3f(1.0f, 1.0f, 1.0f));

        // The test's own skin of the source vertices, relative to the renderer.
        Matrix4x4f pose[2];
        MakeSkinnedCylinderBentMatrices(30.0f, pose);
        // Identity bones leave just the blend shape in the reference, which is what the renderer
        // should fall back to.
        if (row.badBoneIndex)
            pose[0] = pose[1] = Matrix4x4f::identity;
        const std::vector<SkinnedCylinderReferenceVertex> posed = SkinCylinderReference(m_Data, pose, row.quality, row.bulge);
        const Matrix4x4f rest[2] = {Matrix4x4f::identity, Matrix4x4f::identity};
        const std::vector<SkinnedCylinderReferenceVertex> bind = SkinCylinderReference(m_Data, rest, 4, 0.0f);
        std::vector<SkinnedCylinderReferenceVertex> expected = posed;
        const Matrix4x4f toWorld = m_Root->GetTransform()->GetLocalToWorldMatrix();
        for (SkinnedCylinderReferenceVertex& vertex : expected)
        {
            const Vector3f p = toWorld.MultiplyPoint3(Vector3f(float(vertex.position[0]), float(vertex.position[1]), float(vertex.position[2])));
            // Normals can go through the same matrix as positions only because the renderer's
            // scale is 1; an uneven scale would tilt them.
            const Vector3f n = toWorld.MultiplyVector3(Vector3f(float(vertex.normal[0]), float(vertex.normal[1]), float(vertex.normal[2])));
            vertex.position[0] = p.x, vertex.position[1] = p.y, vertex.position[2] = p.z;
            vertex.normal[0] = n.x, vertex.normal[1] = n.y, vertex.normal[2] = n.z;
        }

        ParticleSystem& system = EmitterOnTheRenderer(row.placement);
        // Must be set before Emit, so that the particles are stored in world space like the
        // expected vertices.
        if (row.moveRenderer)
            system.GetReadOnlyState().moveWithTransform = kParticleSimulationWorld;
        system.Emit(256);
        const ParticleSystemParticles& p = system.GetParticles();
        ASSERT_EQ(p.GetParticleCount(), 256u);
        EXPECT_EQ(system.GetModules().shape.meshSource.GetSkinning(), nullptr) << "the emission lets the pose go";

        // Counts particles that landed where the posed surface differs from the bind pose.
        // Vertices that did not move would match even if the pose were ignored, so they prove
        // nothing about it.
        size_t awayFromTheBindPose = 0;
        for (size_t i = 0; i < p.GetParticleCount(); ++i)
        {
            SCOPED_TRACE(i);
            const Vector3f at(p.position.x[i], p.position.y[i], p.position.z[i]);
            double nearest = INFINITY;
            size_t found = 0;
            if (row.placement == ShapeModule::kPlacementVertex)
            {
                for (size_t v = 0; v < expected.size(); ++v)
                    if (const double d = Distance(expected[v].position, at); d < nearest)
                    {
                        nearest = d;
                        found = v;
                    }
                ASSERT_LT(nearest, 1e-4) << at.x << " " << at.y << " " << at.z;
                // Along the posed normal, which the blend shape leaves alone.
                const double* n = expected[found].normal;
                // Blending normals from two bones shortens them: an even mix of two directions 30
                // degrees apart has length cos(15°), about 0.966.
                const double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
                EXPECT_NEAR(p.velocity.x[i], n[0] / length, 1e-4);
                EXPECT_NEAR(p.velocity.y[i], n[1] / length, 1e-4);
                EXPECT_NEAR(p.velocity.z[i], n[2] / length, 1e-4);
                // Both sides are in the renderer's frame. Comparing with expected instead would
                // count the renderer's own move as a change of pose.
                if (Distance(bind[found].position, Vector3f(float(posed[found].position[0]), float(posed[found].position[1]),
                                                          float(posed[found].position[2]))) > 0.01)
                    ++awayFromTheBindPose;
            }
            else
            {
                for (size_t t = 0; t + 2 < m_Data.indices.size(); t += 3)
                    if (const double d = DistanceOntoTriangle(expected[m_Data.indices[t]].position,
                            expected[m_Data.indices[t + 1]].position, expected[m_Data.indices[t + 2]].position, at);
                        d < nearest)
                    {
                        nearest = d;
                        found = m_Data.indices[t];
                    }
                ASSERT_LT(nearest, 1e-4) << at.x << " " << at.y << " " << at.z;
                // A point inside a face has no single vertex to compare with the bind pose, so
                // height decides: above 1.2 it is past the joint at 1.
                if (at.y > 1.2f)
                    ++awayFromTheBindPose;
            }
        }
        EXPECT_GT(awayFromTheBindPose, 20u) << "enough particles where the pose or the bulge moved the surface";

        // The next row builds its own rig.
        for (GameObject* gameObject : m_GameObjects)
            DestroyGameObject(*gameObject);
        // Without this the next row would destroy the same objects again. m_Mesh is reset below
        // for the same reason, since TearDown destroys whatever it still points to.
        m_GameObjects.clear();
        DestroyObjectInstance(m_Mesh);
        m_Mesh = nullptr;
    }
}

TEST_F(ShapeSkinnedMeshTest, TheRecordForTheShapeTakesThePoseIntoTheRenderersFrameAndRefusesABadSkin)
{
    MakeRig(2, 40.0f, false);
    Bend(30.0f);
    // The expected matrices know nothing of this shift, so they match only if the record's
    // matrices are relative to the renderer.
    m_Root->GetTransform()->SetLocalPosition(Vector3f(0.0f, 0.0f, 5.0f));
    Matrix4x4f pose[2];
    MakeSkinnedCylinderBentMatrices(30.0f, pose);

    ParticleSystem& system = EmitterOnTheRenderer(ShapeModule::kPlacementVertex);
    ShapeModule& shape = system.GetModules().shape;
    // Acquire builds the record without an emission. The record is gone after Release, so info
    // must not be read again until it is fetched anew.
    shape.meshSource.Acquire(shape);
    const SkinMeshInfo* info = shape.meshSource.GetSkinning();
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->bonesPerVertex, 2);
    EXPECT_FALSE(info->hasNormals) << "no blend-shape normal deltas";
    ASSERT_EQ(info->blendShapeCount, 1);
    EXPECT_EQ(info->blendShapeWeights[0], 40.0f);
    for (int32_t bone = 0; bone < 2; ++bone)
        for (int32_t element = 0; element < 16; ++element)
            EXPECT_NEAR(info->skinMatrices[bone].m_Data[element], pose[bone].m_Data[element], 1e-5f) << bone << " " << element;
    shape.meshSource.Release();
    EXPECT_EQ(shape.meshSource.GetSkinning(), nullptr);

    // A skin naming a bone without a bind pose: blend shapes only.
    std::vector<BoneWeights4> weights = m_Data.weights;
    // Here the first influence of an early vertex is bad, where the other test spoils the second
    // influence of the last one. The mesh source is acquired again afterwards to get a record of
    // the changed weights.
    weights[3].boneIndex[0] = 7;
    m_Mesh->SetBoneWeights(weights.data(), kSkinnedCylinderVertexCount);
    shape.meshSource.Acquire(shape);
    info = shape.meshSource.GetSkinning();
    ASSERT_NE(info, nullptr);
    // Zero bones and null weights mark a skin without bones, while the record itself stays because
    // the blend shape still needs it.
    EXPECT_EQ(info->bonesPerVertex, 0);
    EXPECT_EQ(info->boneWeights, nullptr);
    EXPECT_EQ(info->blendShapeCount, 1);
    shape.meshSource.Release();

    // Another renderer type holds no record.
    shape.type = ShapeModule::kShapeMesh;
    shape.mesh = m_Mesh->GetInstanceID();
    // The renderer's ID is still set in the shape, so this shows that the type alone decides
    // whether a skinning record is made.
    shape.meshSource.Acquire(shape);
    EXPECT_NE(shape.meshSource.GetGeometry(), nullptr);
    EXPECT_EQ(shape.meshSource.GetSkinning(), nullptr);
    shape.meshSource.Release();
}
