// The projector component and its render nodes: registry keys from the material's queue, the
// cases that add no node (no material, no current camera, an excluded layer, a replacement
// shader, nothing inside the frustum), ignored layers, node order after the renderer nodes, the
// consistency clamps, the distance and clip matrices, the draw of the targets with every pass and
// the release of the node's material reference.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/ShaderState/BuiltinShaderParamValues.h"
#include "Runtime/GfxDevice/ShaderState/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/ShaderState/GlobalShaderState.h"
#include "Runtime/GfxDevice/RenderNodes/RenderNode.h"
#include "Runtime/GfxDevice/RenderNodes/RenderNodeQueue.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/GameObject/Tests/ObjectModelTestSetup.h"
#include "Runtime/Objects/Tags/Tests/StoredVersionOneBitField.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Objects/Transform/TransformHierarchy.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/Camera/RenderManager.h"
#include "Runtime/Rendering/Camera/Tests/RenderManagerTestScope.h"
#include "Runtime/Rendering/Culling/Projector.h"
#include "Runtime/Rendering/Culling/ProjectorRenderNode.h"
#include "Runtime/Rendering/Materials/Tests/MaterialTestSupport.h"
#include "Runtime/Rendering/RenderLoops/ForwardRenderLoop.h"
#include "Runtime/Rendering/Renderers/Tests/RendererTestSupport.h"
#include "Runtime/Rendering/Shaders/Parsed/ParsedShader.h"
#include "Runtime/Rendering/Shaders/Parsed/SubShader.h"
#include "Runtime/Rendering/Shaders/Shader.h"
#include "Runtime/Rendering/Shaders/ShaderTags.h"
#include "Runtime/Serialization/Tests/TransferTestSupport.h"
#include "Runtime/Serialization/TypeChecked/FieldRenameRegistry.h"
#include "Runtime/Serialization/TypeChecked/Tests/TypeCheckedTestSupport.h"
#include "Runtime/Serialization/TypeTrees/FindTypeTreeNodeByPath.h"
#include "Runtime/Serialization/TypeTrees/TypeTree.h"
#include "Runtime/Serialization/TypeTrees/TypeTreeBuildTransfer.h"
#include "Tests/ShaderFixtures/ShaderFixtureFile.h"

namespace
{
/// The draws the target nodes received: "<node>:<sub-mesh>".
std::vector<std::string>& ProjectorTestDraws()
{
    // The draw callback is a plain function without a pointer to the test, so the record is shared
    // static state. SetUp and TearDown both clear it.
    static std::vector<std::string> draws;
    return draws;
}

void RecordProjectorTargetDraw(const RenderNode*, uint32_t nodeIndex, uint32_t, int32_t subMeshIndex)
{
    ProjectorTestDraws().push_back(std::to_string(nodeIndex) + ":" + std::to_string(subMeshIndex));
}

// Each test adds renderer nodes to m_Queue, makes projectors that join the render manager, and
// then calls AppendNodes to turn them into projector nodes. Node indices count from 0 in the order
// of adding, so the first projector node has the number of renderer nodes as its index.
class ProjectorTest : public MaterialTestBase
{
protected:
    void SetUp() override
    {
        MaterialTestBase::SetUp();
        SetUpObjectModelForTest().Build();
        m_ManagerScope.Begin();
        ProjectorTestDraws().clear();
        m_Shader = &LoadShader(kShaderFixtureTwoPass);
        // The camera is kept out of m_Objects and destroyed separately in TearDown, after the
        // render manager has stopped pointing to it.
        m_Camera = static_cast<Camera*>(CreateObjectOfType(Camera::GetClassTypeRecord()));
        m_Camera->Reset();
        GetRenderManager()->SetCurrentCameraOnly(m_Camera);
    }
    void TearDown() override
    {
        // The queue goes first because its nodes hold references to shared material state. The
        // objects go before the manager scope ends, as projectors that are still enabled are in
        // the manager's registry.
        m_Queue.Cleanup();
        GetRenderManager()->SetCurrentCameraOnly(nullptr);
        DestroyObjectsMadeForTest(m_Objects);
        DestroyObjectInstance(m_Camera);
        m_ManagerScope.End();
        TearDownObjectModelForTest();
        ProjectorTestDraws().clear();
        MaterialTestBase::TearDown();
    }

    Material& QueueMaterial(int32_t queue, Shader* shader = nullptr)
    {
        Material& material = MakeMaterial(shader != nullptr ? shader : m_Shader);
        material.SetCustomRenderQueue(queue);
        // Nodes take a reference to the shared state, so it has to exist before a material is used
        // in one.
        material.EnsureSharedState();
        return material;
    }
    /// An active projector at the origin looking along +Z (near 0.1, far 100, 60 degrees), on a
    /// GameObject in `layer`.
    Projector& MakeProjector(Material* material, uint32_t layer = 0)
    {
        GameObject* gameObject = static_cast<GameObject*>(CreateObjectOfType(GameObject::GetClassTypeRecord()));
        m_Objects.push_back(gameObject);
        gameObject->Reset();
        gameObject->SetLayer(layer);
        Transform* transform = static_cast<Transform*>(CreateObjectOfType(Transform::GetClassTypeRecord()));
        m_Objects.push_back(transform);
        transform->Reset();
        gameObject->InsertComponentFirst(*transform);
        Projector* projector = static_cast<Projector*>(CreateObjectOfType(Projector::GetClassTypeRecord()));
        m_Objects.push_back(projector);
        projector->Reset();
        // The material is set before the projector is enabled and its GameObject activated,
        // because the registry key is taken from the material when the projector joins. An ID of 0
        // stands for no material.
        projector->SetMaterialID(material != nullptr ? material->GetInstanceID() : 0);
        gameObject->AppendComponent(*projector);
        projector->SetEnabled(true);
        gameObject->Activate();
        return *projector;
    }
    /// A renderer node with a box of half size 0.5 at `center`, in `layer`, drawing `slots`
    /// material slots (their states from `slotMaterial`, none when null).
    uint32_t AddRendererNode(const Vector3f& center, int32_t layer = 0, int32_t slots = 1, Material* slotMaterial = nullptr)
    {
        const uint32_t index = uint32_t(m_Queue.AddNode());
        RenderNode& node = m_Queue.GetNode(index);
        node.m_RendererData.m_TypeByte = kRendererTypeMesh;
        // The bounds and the matrix use the same centre: the bounds decide whether the node is a
        // target, and the matrix enters the projector matrices when it is drawn.
        node.m_RendererData.m_WorldBounds = AABB(center, Vector3f(0.5f, 0.5f, 0.5f));
        node.m_RendererData.m_WorldMatrix.SetTranslate(center);
        node.m_Layer = layer;
        node.m_MaterialCount = slots;
        // The array comes from the queue's own node memory, so the tests do not free it.
        node.m_Materials = static_cast<RenderNodeMaterial*>(m_Queue.AllocateNodeData(uint32_t(sizeof(RenderNodeMaterial) * slots)));
        // Each entry holds a reference of its own, as flattened nodes do: the queue's clean-up drops it.
        for (int32_t slot = 0; slot < slots; ++slot)
            node.m_Materials[slot] = RenderNodeMaterial{slotMaterial != nullptr ? slotMaterial->AcquireSharedData() : nullptr, -1};
        node.m_DrawCallback = &RecordProjectorTargetDraw;
        return index;
    }
    /// The projector nodes appended after the nodes there are; their number.
    uint32_t AppendNodes()
    {
        // The count before the call is passed as the end of the renderer nodes, which keeps
        // projector nodes out of the targets. The call returns the new total, so the difference is
        // the number added.
        const uint32_t before = m_Queue.GetNodeCount();
        return AppendProjectorRenderNodes(m_Queue, before) - before;
    }
    const ProjectorNodeData& NodeData(uint32_t index) const
    {
        // The cast holds only for indices of nodes that AppendNodes added; a renderer node has no
        // such data.
        return *static_cast<const ProjectorNodeData*>(m_Queue.GetNode(index).m_CustomData);
    }
    std::vector<int32_t> Targets(uint32_t index) const
    {
        const ProjectorNodeData& data = NodeData(index);
        return std::vector<int32_t>(data.targetNodes, data.targetNodes + data.targetCount);
    }
    std::vector<int32_t> RegistryKeys() const
    {
        std::vector<int32_t> keys;
        for (const auto& entry : GetRenderManager()->GetProjectors())
            keys.push_back(entry.first);
        return keys;
    }

    Shader* m_Shader = nullptr;
    Camera* m_Camera = nullptr;
    RenderNodeQueue m_Queue{kMemRenderer};
    std::vector<Object*> m_Objects;
    RenderManagerTestScope m_ManagerScope;
};

// Queue 2000 becomes key 2501, while 2450 is kept as it is. A projector without a material joins
// the registry as well, under 2501.
TEST_F(ProjectorTest, TheRegistryKeyComesFromTheMaterialsQueueWhenTheProjectorJoins)
{
    struct Row
    {
        const char* what;
        int32_t materialQueue;  // -1: no material
        int32_t key;
    };
    const Row rows[] = {
        {"geometry queue", 2000, 2501},
        {"alpha-test queue", 2450, 2450},
        {"no material", -1, 2501},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        Material* material = row.materialQueue >= 0 ? &QueueMaterial(row.materialQueue) : nullptr;
        Projector& projector = MakeProjector(material);
        // Comparing the whole key list also shows that nothing from an earlier row is left in the
        // registry.
        EXPECT_EQ(RegistryKeys(), std::vector<int32_t>{row.key});
        // A later change of the material's queue does not move it.
        if (material != nullptr)
            material->SetCustomRenderQueue(3000);
        EXPECT_EQ(RegistryKeys(), std::vector<int32_t>{row.key});
        // Leaving the registry needs only the disabling; the object itself lives until TearDown.
        projector.SetEnabled(false);
        EXPECT_TRUE(RegistryKeys().empty());
    }
}

// The first row draws, and each later row changes one condition of it, so a refusal can be traced
// to that condition.
TEST_F(ProjectorTest, CasesThatAddNoNode)
{
    Shader& replacement = LoadShader(kShaderFixtureShadowCaster);
    struct Row
    {
        const char* what;
        bool material;
        uint32_t projectorLayer;
        uint32_t cullingMask;
        bool replacementShader;
        bool currentCamera;
        float targetZ;
    };
    const Row rows[] = {
        {"a projector that draws", true, 0, 0xFFFFFFFFu, false, true, 5.0f},
        {"no material", false, 0, 0xFFFFFFFFu, false, true, 5.0f},
        {"layer excluded by the camera", true, 3, ~(1u << 3), false, true, 5.0f},
        {"replacement shader", true, 0, 0xFFFFFFFFu, true, true, 5.0f},
        {"no current camera", true, 0, 0xFFFFFFFFu, false, false, 5.0f},
        {"nothing inside the frustum", true, 0, 0xFFFFFFFFu, false, true, -5.0f},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        // Node indices restart at 0 for each row, which makes the target node 0 and the projector
        // node, if there is one, node 1.
        m_Queue.Cleanup();
        const int32_t target = int32_t(AddRendererNode(Vector3f(0.0f, 0.0f, row.targetZ)));
        Projector& projector = MakeProjector(row.material ? &QueueMaterial(2000) : nullptr, row.projectorLayer);
        m_Camera->SetCullingMask(row.cullingMask);
        // One camera serves all the rows, so a replacement shader set by one row has to be taken
        // off again for the next.
        if (row.replacementShader)
            m_Camera->SetReplacementShader(&replacement, "");
        else
            m_Camera->ResetReplacementShader();
        GetRenderManager()->SetCurrentCameraOnly(row.currentCamera ? m_Camera : nullptr);
        // Any mask other than the full one counts here as excluding the projector's layer. That
        // fits these rows, but a row with a partial mask that still contains the layer would need
        // another test.
        const bool draws = row.material && row.cullingMask == 0xFFFFFFFFu && !row.replacementShader && row.currentCamera
            && row.targetZ > 0.0f;

        EXPECT_EQ(AppendNodes(), draws ? 1u : 0u);
        EXPECT_EQ(m_Queue.GetNodeCount(), draws ? 2u : 1u) << "a refused node must leave no slot behind";
        if (draws)
        {
            EXPECT_EQ(Targets(1), std::vector<int32_t>{target});
        }
        // A projector left enabled would add its own node in the rows that follow.
        projector.SetEnabled(false);
    }
}

TEST_F(ProjectorTest, IgnoredLayersAreNotProjectedOnto)
{
    const uint32_t onLayer0 = AddRendererNode(Vector3f(0.0f, 0.0f, 5.0f), 0);
    AddRendererNode(Vector3f(0.0f, 0.0f, 6.0f), 8);
    // Layer 9 lies just above the ignored layer 8, so its presence among the targets shows that
    // the value is read as a bit mask and not as a limit.
    const uint32_t onLayer9 = AddRendererNode(Vector3f(0.0f, 0.0f, 7.0f), 9);
    Projector& projector = MakeProjector(&QueueMaterial(2000));
    projector.SetIgnoreLayers(1u << 8);

    ASSERT_EQ(AppendNodes(), 1u);
    // Three renderer nodes take indices 0 to 2, so the projector node is 3.
    EXPECT_EQ(Targets(3), (std::vector<int32_t>{int32_t(onLayer0), int32_t(onLayer9)}));
}

TEST_F(ProjectorTest, NodesFollowTheRendererNodesInKeyOrderWithEqualKeysInInsertionOrder)
{
    AddRendererNode(Vector3f(0.0f, 0.0f, 5.0f));
    AddRendererNode(Vector3f(0.0f, 0.0f, 6.0f));
    Material& late = QueueMaterial(3000);
    Material& first = QueueMaterial(2450);
    Material& second = QueueMaterial(2450);
    // The projector with the highest key joins first, so the expected order can come only from the
    // keys. The two with key 2450 then show that ties keep the order of joining.
    MakeProjector(&late);
    MakeProjector(&first);
    MakeProjector(&second);
    MakeProjector(nullptr);  // keyed 2501, draws nothing: the next projector takes its slot

    ASSERT_EQ(AppendNodes(), 3u);
    const Material* expected[] = {&first, &second, &late};
    const int32_t layers[] = {2450, 2450, 3000};
    for (uint32_t i = 0; i < 3; ++i)
    {
        SCOPED_TRACE(i);
        const RenderNode& node = m_Queue.GetNode(2 + i);
        // A projector node carries its registry key in m_Layer, where a renderer node has its
        // GameObject's layer.
        EXPECT_EQ(node.m_Layer, layers[i]);
        EXPECT_EQ(node.m_RendererWord, kRenderNodeKindProjector);
        EXPECT_EQ(node.GetRendererType(), uint32_t(kRendererTypeNone));
        EXPECT_EQ(NodeData(2 + i).material, expected[i]);
        // Earlier projector nodes are never targets.
        EXPECT_EQ(Targets(2 + i), (std::vector<int32_t>{0, 1}));
    }
}

TEST_F(ProjectorTest, ConsistencyKeepsTheFrustumFromDegenerating)
{
    struct Row
    {
        const char* what;
        bool orthographic;
        float nearPlane, farPlane, fieldOfView;
        float expectedNear, expectedFar, expectedFieldOfView;
    };
    // The planes are kept at least 0.01 apart. An orthographic projector may have its far plane on
    // either side, so 0.995 moves to 0.99 and 1.005 to 1.01, while a perspective one gets it
    // beyond the near plane. The near plane is settled first: 0 becomes 0.01, and the far plane
    // follows at 0.02. The field of view keeps its sign.
    const Row rows[] = {
        {"orthographic, far just past near", true, 1.0f, 1.005f, 60.0f, 1.0f, 1.01f, 60.0f},
        {"orthographic, far just before near", true, 1.0f, 0.995f, 60.0f, 1.0f, 0.99f, 60.0f},
        {"perspective, near 0", false, 0.0f, 0.0f, 60.0f, 0.01f, 0.02f, 60.0f},
        {"perspective, far before near", false, 2.0f, 1.0f, 60.0f, 2.0f, 2.01f, 60.0f},
        {"field of view 0", false, 1.0f, 10.0f, 0.0f, 1.0f, 10.0f, 1e-8f},
        {"field of view -1e-9", false, 1.0f, 10.0f, -1e-9f, 1.0f, 10.0f, -1e-8f},
        // Where the smallest gap is below a float step of the near plane, the far one is a step away.
        {"orthographic, both planes at 1e9", true, 1e9f, 1e9f, 60.0f, 1e9f,
            std::nextafter(1e9f, std::numeric_limits<float>::infinity()), 60.0f},
        {"perspective, far before a near plane at 1e9", false, 1e9f, 1.0f, 60.0f, 1e9f,
            std::nextafter(1e9f, std::numeric_limits<float>::infinity()), 60.0f},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        Projector& projector = MakeProjector(nullptr);
        projector.SetOrthographic(row.orthographic);
        projector.SetNearClipPlane(row.nearPlane);
        projector.SetFarClipPlane(row.farPlane);
        projector.SetFieldOfView(row.fieldOfView);
        projector.SetAspectRatio(0.0f);
        // Negative zero counts as zero and ends up as the positive minimum, not as -1e-8.
        projector.SetOrthographicSize(-0.0f);
        projector.CheckConsistency();
        EXPECT_FLOAT_EQ(projector.GetNearClipPlane(), row.expectedNear);
        EXPECT_FLOAT_EQ(projector.GetFarClipPlane(), row.expectedFar);
        // EXPECT_FLOAT_EQ accepts values up to four float steps apart. At 1e9 a step is 64, so a
        // far plane equal to the near one would pass the check above, and only this line tells
        // them apart.
        EXPECT_NE(projector.GetFarClipPlane(), projector.GetNearClipPlane());
        EXPECT_FLOAT_EQ(projector.GetFieldOfView(), row.expectedFieldOfView);
        EXPECT_FLOAT_EQ(projector.GetAspectRatio(), 1e-8f);
        EXPECT_FLOAT_EQ(projector.GetOrthographicSize(), 1e-8f);
    }
}

TEST_F(ProjectorTest, DistanceAndClipMatricesMeasureAlongTheForwardAxisWhateverTheScale)
{
    Projector& projector = MakeProjector(nullptr);
    projector.SetNearClipPlane(2.0f);
    projector.SetFarClipPlane(12.0f);
    Transform& transform = *projector.GetGameObjectPtr()->GetTransform();
    // A quarter turn about +Y: the forward axis becomes +X.
    const float half = std::sqrt(0.5f);
    transform.SetPositionAndRotation(Vector3f(1.0f, 2.0f, 3.0f), Quaternionf(0.0f, half, 0.0f, half));
    // Under the second scale a point 12 units ahead is only 12 / 4 = 3 local units away, so a
    // matrix that let the scale in would give 3 / 12 in place of 1.
    for (const Vector3f& scale : {Vector3f(1.0f, 1.0f, 1.0f), Vector3f(2.0f, 3.0f, 4.0f)})
    {
        transform.SetLocalScale(scale);
        Matrix4x4f projection, distance, clip, culling;
        // The culling matrix is filled in too but not checked here; the frustum cases of the node
        // tests depend on it.
        projector.ComputeMatrices(projection, distance, clip, culling);
        for (const float d : {2.0f, 7.0f, 12.0f})
        {
            SCOPED_TRACE(d);
            // The point sits 0.5 above the axis, so a result built from the straight distance to
            // the projector would differ from the depth d.
            const Vector3f point(1.0f + d, 2.5f, 3.0f);
            // Distance is the depth over the far plane, and clip runs from the near to the far
            // plane. Depth 2 gives 0.167 and 0, depth 7 gives 0.583 and 0.5, and depth 12 gives 1
            // and 1.
            EXPECT_NEAR(distance.MultiplyPoint3(point).x, d / 12.0f, 1e-5f);
            EXPECT_NEAR(clip.MultiplyPoint3(point).x, (d - 2.0f) / 10.0f, 1e-5f);
        }
        // The centre of the frustum projects to the middle of the texture (after the divide by w).
        const Vector3f centre = projection.MultiplyPoint3(Vector3f(6.0f, 2.0f, 3.0f));
        // MultiplyPoint3 leaves out the divide, so w is worked out from the bottom row of the
        // matrix for the same point, which lies 5 units ahead on the axis.
        const float w = projection.Get(3, 0) * 6.0f + projection.Get(3, 1) * 2.0f + projection.Get(3, 2) * 3.0f
            + projection.Get(3, 3);
        ASSERT_GT(w, 0.0f);
        EXPECT_NEAR(centre.x / w, 0.5f, 1e-5f);
        EXPECT_NEAR(centre.y / w, 0.5f, 1e-5f);
    }
}

TEST_F(ProjectorTest, TheDrawRendersEveryTargetSlotWithEveryPassAndSkipsIgnoringShaders)
{
    Shader& ignoring = LoadShader(kShaderFixtureShadowCaster);
    SubShader& active = ignoring.GetParsedForm()->GetSubShader(ignoring.GetActiveSubShaderIndex());
    active.SetTags({{GetShaderTagID("IgnoreProjector"), GetShaderTagID("True")}});
    // The flag is worked out from the tags in PostLoad, so it has to run again after the tags
    // change. The assertion below stops the test if the tag did not take effect.
    ignoring.GetParsedForm()->PostLoad(&ignoring);
    ASSERT_TRUE(ignoring.GetParsedForm()->GetIgnoreProjector());
    Material& ignoringMaterial = QueueMaterial(2000, &ignoring);
    // This shader has a different number of passes from the projector's, so the draw count shows
    // whose passes are used.
    Material& plain = QueueMaterial(2000, &LoadShader(kShaderFixtureThreePass));

    const uint32_t batched = AddRendererNode(Vector3f(0.0f, 0.0f, 5.0f), 0, 3, &plain);
    // The batch has two sub-meshes, 4 and 5, for three slots. Slots 0 and 1 draw them in turn, and
    // slot 2 stays on the last one, 5.
    m_Queue.GetNode(batched).m_RendererData.m_StaticBatchFirstSubMesh = 4;
    m_Queue.GetNode(batched).m_RendererData.m_StaticBatchSubMeshCount = 2;
    AddRendererNode(Vector3f(0.0f, 0.0f, 6.0f), 0, 2, &ignoringMaterial);  // skipped entirely
    const uint32_t bare = AddRendererNode(Vector3f(0.0f, 0.0f, 7.0f), 0, 1, nullptr);  // a slot without state draws
    Material& projected = QueueMaterial(2000);
    MakeProjector(&projected);
    ASSERT_EQ(AppendNodes(), 1u);
    // Nodes 0 to 2 are the targets, including the one that will be skipped while drawing.
    const uint32_t node = 3;
    ASSERT_EQ(NodeData(node).passCount, 2);

    GfxDevice& device = *m_Device;
    // The view and world matrices get recognisable values before the draw, so the end of the test
    // can tell that the draw put them back.
    Matrix4x4f view;
    view.SetTranslate(Vector3f(0.0f, 0.0f, -3.0f));
    device.SetViewMatrix(view);
    Matrix4x4f world;
    world.SetTranslate(Vector3f(9.0f, 9.0f, 9.0f));
    device.SetWorldMatrix(world);
    // The node stores its callback in the common slot type, and FromProjectorNodeSlot turns it
    // back into the projector signature, which takes the queue and the node index.
    FromProjectorNodeSlot(m_Queue.GetNode(node).m_DrawCallback)(m_Queue, node, GetGlobalShaderState());

    const std::string b = std::to_string(batched);
    const std::string e = std::to_string(bare);
    // The order is target, then pass, then slot: 4, 5, 5 for each of the two passes on the batched
    // node, then sub-mesh 0 twice on the bare one, eight draws in total.
    EXPECT_EQ(ProjectorTestDraws(), (std::vector<std::string>{b + ":4", b + ":5", b + ":5", b + ":4", b + ":5", b + ":5",
                                         e + ":0", e + ":0"}));
    // The last target's matrices are the node's matrices times its local-to-world matrix.
    int32_t slot = -1;
    ASSERT_TRUE(FindBuiltinMatrixParam("quelt_ProjectorDistance", &slot));
    // The target's matrix stands on the right, so a vertex goes to world space first and is
    // measured by the projector after that.
    const Matrix4x4f expected = NodeData(node).distanceMatrix * m_Queue.GetNode(bare).GetWorldMatrix();
    const Matrix4x4f& written = device.GetBuiltinParamValues().GetMatrixParam(slot);
    for (int32_t i = 0; i < 16; ++i)
        EXPECT_FLOAT_EQ(written.m_Data[i], expected.m_Data[i]) << i;
    for (int32_t i = 0; i < 16; ++i)
    {
        EXPECT_FLOAT_EQ(device.GetViewMatrix().m_Data[i], view.m_Data[i]) << i;
        EXPECT_FLOAT_EQ(device.GetWorldMatrix().m_Data[i], world.m_Data[i]) << i;
    }
}

TEST_F(ProjectorTest, TheQueueCleanUpReleasesTheNodesMaterialReference)
{
    AddRendererNode(Vector3f(0.0f, 0.0f, 5.0f));
    Material& material = QueueMaterial(2000);
    MakeProjector(&material);
    MaterialSharedState* state = material.GetSharedState();
    ASSERT_NE(state, nullptr);
    // The count is read after the material and the projector exist, so the difference after
    // appending is the node's reference alone.
    const int32_t before = state->GetRefCount();
    ASSERT_EQ(AppendNodes(), 1u);
    EXPECT_EQ(NodeData(1).sharedMaterialState, state);
    EXPECT_EQ(state->GetRefCount(), before + 1);
    m_Queue.Cleanup();
    // The state can still be read after the clean-up because the material keeps a reference of its
    // own.
    EXPECT_EQ(state->GetRefCount(), before);
}
} // namespace

namespace
{
using ProjectorStoredFormTest = RendererTest;
} // namespace

TEST_F(ProjectorStoredFormTest, FieldsAreStoredWithTheMaterialBeforeTheIgnoredLayers)
{
    Projector* projector = Make<Projector>();
    projector->Reset();
    projector->SetIgnoreLayers(0x120u);
    projector->SetOrthographicSize(3.0f);
    TypeTree tree(kMemTempAlloc);
    TypeTreeBuildTransfer build;
    build.Init(&tree, 0, projector, int32_t(sizeof(Projector)));
    build.TransferRoot(*projector, "Projector");
    EXPECT_EQ(tree.Root().GetNode().m_Version, 2);
    struct Row
    {
        const char* path;
        const char* type;
    };
    // These rows check that each path exists and has the right type. They are looked up one by
    // one, so the order of the fields is left to the byte checks further down.
    const Row rows[] = {
        {"m_Enabled", "UInt8"},
        {"m_NearClipPlane", "float"},
        {"m_FarClipPlane", "float"},
        {"m_FieldOfView", "float"},
        {"m_AspectRatio", "float"},
        {"m_Orthographic", "bool"},
        {"m_OrthographicSize", "float"},
        {"m_Material", "PPtr<Material>"},
        {"m_Material.m_FileID", "int"},
        {"m_Material.m_PathID", "SInt64"},
        {"m_IgnoreLayers", "BitField"},
        {"m_IgnoreLayers.m_Bits", "unsigned int"},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.path);
        const TypeTreeIterator node = FindTypeTreeNodeByPath(tree.Root(), row.path);
        ASSERT_FALSE(node.IsNull());
        EXPECT_STREQ(node.Type(), row.type);
    }
    EXPECT_EQ(FindTypeTreeNodeByPath(tree.Root(), "m_IgnoreLayers").GetNode().m_Version, 2);
    // Comparing with the whole mask requires both bits to be set; a test for a non-zero result
    // would pass with just one.
    EXPECT_EQ(FindTypeTreeNodeByPath(tree.Root(), "m_IgnoreLayers.m_Bits").GetNode().m_MetaFlag & 0x400001u, 0x400001u);
    EXPECT_NE(FindTypeTreeNodeByPath(tree.Root(), "m_Orthographic").GetNode().m_MetaFlag & 0x4000u, 0u)
        << "the flag is followed by alignment";

    const std::vector<uint8_t> written = WriteStoredBytes<BinaryStreamWriteTransfer>(*projector);
    // Reference 12, enabled 4, four floats 16, flag 4, size 4, material 12, mask 4.
    ASSERT_EQ(written.size(), 56u);
    uint32_t mask = 0;
    // The fields before the mask take 12 + 4 + 16 + 4 + 4 + 12 = 52 bytes, so finding it at this
    // offset proves that it comes after the material.
    std::memcpy(&mask, written.data() + 52, 4);
    EXPECT_EQ(mask, 0x120u);
    // Reading goes into a second object, so the values have to travel through the stored bytes.
    Projector* read = Make<Projector>();
    ReadStoredBytes<BinaryStreamReadTransfer>(written, *read);
    EXPECT_EQ(read->GetIgnoreLayers(), 0x120u);
    EXPECT_FLOAT_EQ(read->GetOrthographicSize(), 3.0f);
}

namespace
{
/// A stored projector of older data: the two renamed fields and a version-1 mask.
struct ProjectorStoredOld
{
    bool orthographic = true;
    float orthographicSize = 4.5f;
    StoredVersionOneBitField mask;
    static const char* GetTypeString() { return "Projector"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // The old names differ from the current ones by the capital G and, for the flag, the word
        // Is, so without the registered renames they would not match.
        transfer.Transfer(orthographic, "m_IsOrthoGraphic");
        // The flag takes one byte, and the alignment moves the float after it to a four-byte
        // boundary.
        transfer.Align();
        transfer.Transfer(orthographicSize, "m_OrthoGraphicSize");
        transfer.Transfer(mask, "m_IgnoreLayers");
    }
};
} // namespace

TEST_F(ProjectorStoredFormTest, OldDataReadsTheRenamedFieldsAndWidensAVersionOneMask)
{
    // The renames must be in the registry before the read below, which looks them up there.
    Projector::RegisterFieldRenames();
    ProjectorStoredOld old;
    old.mask.m_Bits = 0x21u;  // layer 5 stood for the user layers 16 to 31 as well
    const StoredObject stored = StoreObject(old);
    Projector* projector = Make<Projector>();
    // Reset gives the defaults that the last check relies on, such as the far plane of 100.
    projector->Reset();
    const StoredReadResult result = ReadTypeChecked(stored.tree, stored.bytes, *projector, 0, GetFieldRenameRegistry(), "Projector");
    EXPECT_FALSE(result.outOfRange);
    EXPECT_TRUE(projector->GetOrthographic());
    EXPECT_FLOAT_EQ(projector->GetOrthographicSize(), 4.5f);
    // Bits 0 and 5 stay as 0x21, and bit 5 also turns on bits 16 to 31, which adds 0xFFFF0000.
    EXPECT_EQ(projector->GetIgnoreLayers(), 0xFFFF0021u);
    // Fields the old data lacks keep their values.
    EXPECT_FLOAT_EQ(projector->GetFarClipPlane(), 100.0f);
}
