// The skinned renderer component: blend-shape weights and their bounds, the active count, the mesh
// refusal and the mesh messages, the actual root, the settings, the class registration and the
// unload scan.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <span>
#include <vector>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Player/Loop/PlayerLoopSlots.h"
#include "Runtime/Player/Unloading/UnloadCandidates.h"
#include "Runtime/Player/Unloading/UnloadClassScans.h"
#include "Runtime/Player/Unloading/UnloadMarker.h"
#include "Runtime/Rendering/Meshes/VertexData.h"
#include "Runtime/Rendering/Skinning/Tests/SkinnedRendererTestFixture.h"
#include "Runtime/Serialization/TypeChecked/FieldRenameRegistry.h"

namespace
{
/// Adds `count` one-frame channels "Shape0", "Shape1", ... to a mesh of `vertexCount` vertices.
void AddSkinnedTestBlendShapes(Mesh& mesh, uint32_t vertexCount, int32_t count)
{
    std::vector<Vector3f> deltas(vertexCount, Vector3f(0.0f, 0.01f, 0.0f));
    for (int32_t c = 0; c < count; ++c)
    {
        const std::string name = "Shape" + std::to_string(c);
        mesh.AddBlendShapeFrame(name.c_str(), 100.0f, std::span<const Vector3f>(deltas.data(), deltas.size()),
            std::span<const Vector3f>(), std::span<const Vector3f>());
    }
}
} // namespace

class SkinnedRendererComponentTest : public SkinnedRendererTestFixture
{
protected:
    /// A renderer of a cube mesh with `channels` blend-shape channels.
    SkinnedMeshRenderer& MakeRendererWithChannels(int32_t channels)
    {
        Mesh& mesh = MakeCubeMesh(false);
        AddSkinnedTestBlendShapes(mesh, mesh.GetVertexCount(), channels);
        SkinnedMeshRenderer& renderer = MakeSkinnedRenderer();
        renderer.SetMesh(&mesh);
        EXPECT_EQ(renderer.GetBlendShapeChannelCount(), channels);
        return renderer;
    }
};

TEST_F(SkinnedRendererComponentTest, BlendShapeWeightsOutsideTheChannelsAreRefusedAndInsideThemGrowTheArray)
{
    SkinnedMeshRenderer& renderer = MakeRendererWithChannels(3);
    {
        LogCapture capture;
        renderer.SetBlendShapeWeight(5, 10.0f);
        EXPECT_TRUE(capture.Contains("Array index (5) is out of bounds (size=3)"));
        EXPECT_TRUE(renderer.GetBlendShapeWeights().empty());
    }
    {
        LogCapture capture;
        // A negative script index arrives as a large unsigned one and is reported as it was given.
        renderer.SetBlendShapeWeight(uint32_t(-1), 10.0f);
        EXPECT_TRUE(capture.Contains("Array index (-1) is out of bounds (size=3)"));
    }
    renderer.SetBlendShapeWeight(1, 42.0f);
    ASSERT_EQ(renderer.GetBlendShapeWeights().size(), 3u);
    EXPECT_EQ(renderer.GetBlendShapeWeights()[0], 0.0f);
    EXPECT_EQ(renderer.GetBlendShapeWeights()[1], 42.0f);
    EXPECT_EQ(renderer.GetBlendShapeWeights()[2], 0.0f);
    // Any value is kept, unclamped.
    renderer.SetBlendShapeWeight(2, -250.0f);
    EXPECT_EQ(renderer.GetBlendShapeWeight(2), -250.0f);

    LogCapture quiet;
    EXPECT_EQ(renderer.GetBlendShapeWeight(3), 0.0f);
    EXPECT_EQ(renderer.GetBlendShapeWeight(uint32_t(-1)), 0.0f);
    EXPECT_TRUE(quiet.Empty());
}

TEST_F(SkinnedRendererComponentTest, ReadingAWeightPastTheStoredArrayAnswersZero)
{
    SkinnedMeshRenderer& renderer = MakeRendererWithChannels(3);
    EXPECT_EQ(renderer.GetBlendShapeWeight(0), 0.0f) << "empty array";
    renderer.SetBlendShapeWeight(0, 7.0f);
    // A mesh with fewer channels: the stored weights past its channels are not read.
    Mesh& smaller = MakeCubeMesh(false);
    AddSkinnedTestBlendShapes(smaller, smaller.GetVertexCount(), 1);
    renderer.SetMesh(&smaller);
    renderer.SetBlendShapeWeight(0, 9.0f);
    EXPECT_EQ(renderer.GetBlendShapeWeight(0), 9.0f);
    EXPECT_EQ(renderer.GetBlendShapeWeight(2), 0.0f);
}

TEST_F(SkinnedRendererComponentTest, TheActiveCountEndsAtTheLastWeightAboveTheThreshold)
{
    struct Case
    {
        std::vector<float> weights;
        int32_t channels;
        int32_t expected;
    };
    const Case cases[] = {
        {{50.0f, 0.00005f, 0.0f}, 3, 1},
        {{0.0f, 0.0f, 0.0f}, 3, 0},
        {{0.0f, 0.0001f, 0.0f}, 3, 0},
        {{0.0f, 0.0f, 0.00011f}, 3, 3},
        {{-5.0f, 20.0f, -1.0f}, 3, 2},
        // Weights past the mesh's channels are not applied.
        {{0.0f, 30.0f}, 1, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "channels " << c.channels << ", expected " << c.expected);
        SkinnedMeshRenderer& renderer = MakeRendererWithChannels(3);
        for (size_t i = 0; i < c.weights.size(); ++i)
            renderer.SetBlendShapeWeight(uint32_t(i), c.weights[i]);
        if (c.channels != 3)
        {
            Mesh& other = MakeCubeMesh(false);
            AddSkinnedTestBlendShapes(other, other.GetVertexCount(), c.channels);
            renderer.SetMesh(&other);
        }
        EXPECT_EQ(renderer.GetActiveBlendShapeCount(), c.expected);
    }
}

TEST_F(SkinnedRendererComponentTest, AMeshWhoseVerticesWereReleasedIsRefusedByName)
{
    Mesh& kept = MakeCubeMesh(true);
    Mesh& released = MakeCubeMesh(false);
    released.SetName("Released");
    released.UploadMeshData(*m_Device, true);
    ASSERT_EQ(released.GetVertexData().GetDataPtr(), nullptr);
    SkinnedMeshRenderer& renderer = MakeSkinnedRenderer();
    renderer.SetMesh(&kept);

    LogCapture capture;
    renderer.SetMesh(&released);
    EXPECT_TRUE(capture.Contains("SkinnedMeshRenderer: Trying to set a mesh (\"Released\") that is unfit for use "
                                 "with SkinnedMeshRenderer."));
    EXPECT_EQ(renderer.GetMeshID(), kept.GetInstanceID());
    EXPECT_EQ(renderer.GetCachedMesh(), &kept);

    renderer.SetMesh(nullptr);
    EXPECT_EQ(renderer.GetMeshID(), 0);
    EXPECT_EQ(renderer.GetCachedMesh(), nullptr);
    EXPECT_EQ(renderer.GetBlendShapeChannelCount(), 0);
}

TEST_F(SkinnedRendererComponentTest, TheMeshMessagesForgetADeletedMeshAndItsChannels)
{
    Mesh& mesh = MakeCubeMesh(false);
    AddSkinnedTestBlendShapes(mesh, mesh.GetVertexCount(), 2);
    SkinnedMeshRenderer& renderer = MakeSkinnedRenderer();
    renderer.SetMesh(&mesh);
    ASSERT_EQ(renderer.GetCachedMesh(), &mesh);
    ASSERT_EQ(renderer.GetBlendShapeChannelCount(), 2);

    // A change keeps the mesh.
    mesh.MarkDataChanged(0x1, false);
    EXPECT_EQ(renderer.GetCachedMesh(), &mesh);

    m_Objects.erase(std::find(m_Objects.begin(), m_Objects.end(), &mesh));
    mesh.ReleaseDeviceBuffers(*m_Device);
    DestroyObjectInstance(&mesh);
    EXPECT_EQ(renderer.GetCachedMesh(), nullptr);
    EXPECT_EQ(renderer.GetBlendShapeChannelCount(), 0);
    LogCapture capture;
    renderer.SetBlendShapeWeight(0, 1.0f);
    EXPECT_TRUE(capture.Contains("Array index (0) is out of bounds (size=0)"));
}

TEST_F(SkinnedRendererComponentTest, TheActualRootIsALoadedRootBoneElseTheRenderersOwnTransform)
{
    SkinnedMeshRenderer& renderer = MakeSkinnedRenderer();
    Transform& own = TransformOf(renderer);
    EXPECT_EQ(&renderer.GetActualRootBone(), &own);

    Transform& root = MakeTransformNode("Root", nullptr);
    renderer.SetRootBone(&root);
    EXPECT_EQ(renderer.GetRootBoneID(), root.GetInstanceID());
    EXPECT_EQ(renderer.GetRootBone(), &root);
    EXPECT_EQ(&renderer.GetActualRootBone(), &root);

    // A root bone that names nothing in memory (an unloaded Transform) falls back, quietly.
    Transform& gone = MakeTransformNode("Gone", nullptr);
    renderer.SetRootBone(&gone);
    const int32_t goneID = gone.GetInstanceID();
    GameObject* goneObject = gone.GetGameObjectPtr();
    m_GameObjects.erase(std::find(m_GameObjects.begin(), m_GameObjects.end(), goneObject));
    ReleaseTransformHierarchy(gone);
    for (int32_t index = goneObject->GetComponentCount(); index-- > 0;)
    {
        Component* component = goneObject->GetComponentPtrAtIndex(index);
        goneObject->RemoveComponentAtIndex(index);
        DestroyObjectInstance(component);
    }
    DestroyObjectInstance(goneObject);
    LogCapture capture;
    EXPECT_EQ(renderer.GetRootBoneID(), goneID);
    EXPECT_EQ(&renderer.GetActualRootBone(), &own);
    EXPECT_TRUE(capture.Empty());

    renderer.SetRootBone(nullptr);
    EXPECT_EQ(renderer.GetRootBoneID(), 0);
}

TEST_F(SkinnedRendererComponentTest, SettingsResetAndLocalBounds)
{
    SkinnedMeshRenderer& renderer = MakeSkinnedRenderer();
    EXPECT_TRUE(renderer.GetSkinnedMotionVectors());
    EXPECT_TRUE(renderer.IsAABBDirty());

    const AABB bounds(Vector3f(1.0f, 2.0f, 3.0f), Vector3f(0.5f, 0.25f, 2.0f));
    renderer.SetLocalAABB(bounds);
    EXPECT_FALSE(renderer.IsAABBDirty());
    // Without update-when-offscreen the stored bounds are answered, whatever the drawn ones.
    renderer.GetRendererData().m_LocalBounds = AABB(Vector3f(9.0f, 9.0f, 9.0f), Vector3f(1.0f, 1.0f, 1.0f));
    ExpectBoundsNear(renderer.GetLocalAABB(), bounds, 0.0f);

    renderer.SetQuality(2);
    renderer.SetUpdateWhenOffscreen(true);
    renderer.SetSkinnedMotionVectors(false);
    EXPECT_EQ(renderer.GetEffectiveQuality(), 2);
    EXPECT_TRUE(renderer.GetUpdateWhenOffscreen());
    EXPECT_FALSE(renderer.GetSkinnedMotionVectors());

    renderer.Reset();
    EXPECT_EQ(renderer.GetQuality(), 0);
    EXPECT_FALSE(renderer.GetUpdateWhenOffscreen());
    EXPECT_TRUE(renderer.GetSkinnedMotionVectors());
    ExpectBoundsNear(renderer.GetAABB(), AABB::zero, 0.0f);
    EXPECT_FALSE(renderer.IsAABBDirty()) << "the reset keeps the dirty flag";
}

TEST_F(SkinnedRendererComponentTest, TheClassRegistersItsRenamesItsSkinningEntryAndItsUnloadScan)
{
    FieldRenameRegistry* renames = GetFieldRenameRegistry();
    ASSERT_NE(renames, nullptr);
    EXPECT_TRUE(FieldRenameSetContains(FindFieldRenames(renames, "SkinnedMeshRenderer", "m_Mesh"), "m_LodMesh"));
    EXPECT_TRUE(FieldRenameSetContains(
        FindFieldRenames(renames, "SkinnedMeshRenderer", "m_DisableAnimationWhenOffscreen"), "m_Animation"));
    EXPECT_EQ(GetPlayerLoopSlots().entries[kPlayerLoopEntrySkinnedMeshSkinning], &SkinnedMeshRendererSkinningUpdate);

    Transform* lower = nullptr;
    Transform* upper = nullptr;
    SkinnedMeshRenderer& renderer = MakeCylinderRenderer(lower, upper);
    Transform& root = MakeTransformNode("Root", nullptr);
    Transform& other = MakeTransformNode("Other", nullptr);
    renderer.SetRootBone(&root);

    UnloadCandidateList candidates(kMemTempAlloc);
    for (Object* object : {static_cast<Object*>(renderer.GetCachedMesh()), static_cast<Object*>(lower),
             static_cast<Object*>(upper), static_cast<Object*>(&root), static_cast<Object*>(&other)})
    {
        UnloadCandidate candidate{};
        candidate.object = object;
        candidate.classIndex = object->GetTypeRecord()->runtimeTypeIndex;
        candidates.push_back(candidate);
    }
    UnloadCandidateMap map;
    map.Build(candidates);
    UnloadMarker marker(candidates, map, false);
    const UnloadClassScan scan = GetUnloadClassScan(renderer.GetTypeRecord()->runtimeTypeIndex);
    ASSERT_NE(scan, nullptr);
    scan(renderer, false, marker);
    EXPECT_TRUE(candidates[0].marked) << "the mesh";
    EXPECT_TRUE(candidates[1].marked) << "bone 0";
    EXPECT_TRUE(candidates[2].marked) << "bone 1";
    EXPECT_TRUE(candidates[3].marked) << "the root bone";
    EXPECT_FALSE(candidates[4].marked);
    marker.Release();
}
