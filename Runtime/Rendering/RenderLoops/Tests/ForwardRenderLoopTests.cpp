// The forward loop's draws: the order of a camera's render nodes (queues up to 2500 by queue near
// to far, the others by queue far to near), projector nodes called before the
// first draw at or past their queue (after the last draw when none reaches it), nodes without a
// drawable material skipped (also one the callbacks of the opaque image-effect point destroy),
// the depth pass drawing only opaque nodes whose shader has a shadow-caster pass, the per-object
// lighting each draw gets (the eight-light arrays of vertex-lit passes among it), and mesh
// renderers of a camera frame drawing with their probes' SH and their view's lights.
#include <algorithm>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/RenderNodes/DeviceIntermediateRenderer.h"
#include "Runtime/GfxDevice/Caps/GraphicsCaps.h"
#include "Runtime/GfxDevice/Batching/InstancingProps.h"
#include "Runtime/GfxDevice/RenderNodes/MeshIntermediateRenderers.h"
#include "Runtime/GfxDevice/RenderNodes/RenderNode.h"
#include "Runtime/GfxDevice/RenderNodes/RenderNodeQueue.h"
#include "Runtime/GfxDevice/ShaderState/BuiltinShaderParamValues.h"
#include "Runtime/GfxDevice/ShaderState/GlobalShaderState.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/SphericalHarmonicsL2.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/Destruction/DestroyObject.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Managers/GlobalManagerTable.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Player/Settings/BuildSettings.h"
#include "Runtime/Player/Settings/GraphicsSettings.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/Camera/CameraRecords.h"
#include "Runtime/Rendering/Core/FrameIntermediateRenderNodes.h"
#include "Runtime/Rendering/Culling/CullingParameters.h"
#include "Runtime/Rendering/Culling/CullResults.h"
#include "Runtime/Rendering/Culling/RendererRegistry.h"
#include "Runtime/Rendering/Culling/Tests/RegistryFlattenRun.h"
#include "Runtime/Rendering/Culling/SharedSceneData.h"
#include "Runtime/Rendering/Culling/VisibleLightList.h"
#include "Runtime/Rendering/Lighting/LightProbeProxyVolumeManager.h"
#include "Runtime/Rendering/Lighting/LightProbes.h"
#include "Runtime/Rendering/Lighting/LightmapSettings.h"
#include "Runtime/Rendering/Lighting/PerObject/PerObjectLightingBuiltins.h"
#include "Runtime/Rendering/Lighting/PerObject/ForwardLightSet.h"
#include "Runtime/Rendering/Lighting/PerObject/Tests/PerObjectBindingTestFixture.h"
#include "Runtime/Rendering/Lighting/PerObjectLights.h"
#include "Runtime/Rendering/Lighting/Probes/ReflectionProbe.h"
#include "Runtime/Rendering/Lighting/ReflectionProbes.h"
#include "Runtime/Rendering/Lighting/SharedLightData.h"
#include "Runtime/Rendering/Lighting/Tests/LightProbeTestGrid.h"
#include "Runtime/Rendering/RenderSettings/RenderSettings.h"
#include "Runtime/Rendering/Materials/Tests/MaterialTestSupport.h"
#include "Runtime/Rendering/Meshes/Mesh.h"
#include "Runtime/Rendering/RenderLoops/ForwardObjectLighting.h"
#include "Runtime/Rendering/RenderLoops/ForwardRenderLoop.h"
#include "Runtime/Rendering/RenderLoops/ForwardShadows.h"
#include "Runtime/Rendering/RenderLoops/RenderBatcher.h"
#include "Runtime/Rendering/RenderLoops/RenderObjectList.h"
#include "Runtime/Rendering/RenderLoops/RenderLoop.h"
#include "Runtime/Rendering/Shadows/ShadowSupport.h"
#include "Runtime/Rendering/Shadows/Tests/ShadowCasterTestFixture.h"
#include "Runtime/Rendering/Shadows/Tests/ShadowTestFixture.h"
#include "Runtime/Rendering/Renderers/MeshFilter.h"
#include "Runtime/Rendering/Renderers/MeshRenderer.h"
#include "Runtime/Rendering/Renderers/Tests/RendererClassesMessageTable.h"
#include "Runtime/Rendering/Shaders/GrabPassTextures.h"
#include "Runtime/Rendering/Shaders/Parsed/ParsedShader.h"
#include "Runtime/Rendering/Shaders/Parsed/SubShader.h"
#include "Runtime/Rendering/Shaders/Passes/PassInstancing.h"
#include "Runtime/Rendering/Shaders/Passes/ShaderPass.h"
#include "Runtime/Rendering/Shaders/ShaderPropertyNames.h"
#include "Runtime/Rendering/Shaders/ShaderTags.h"
#include "Runtime/Rendering/Textures/Kinds/Cubemap.h"
#include "Runtime/Rendering/Textures/RenderTextures/RenderSurfaceRegistry.h"
#include "Runtime/Rendering/Textures/RenderTextures/TempRenderTexturePool.h"
#include "Tests/ShaderFixtures/ShaderFixtureFile.h"
#include "Tests/ShaderFixtures/UnlitTexturedFixtureShader.h"

namespace
{
/// What the node callbacks saw, in call order: "n<index>" for a draw, "p<index>" for a projector.
std::vector<std::string>& ForwardLoopDraws()
{
    static std::vector<std::string> draws;
    return draws;
}

void RecordForwardNodeDraw(const RenderNode*, uint32_t nodeIndex, uint32_t, int32_t)
{
    ForwardLoopDraws().push_back("n" + std::to_string(nodeIndex));
}

void RecordProjectorNodeDraw(const RenderNodeQueue&, uint32_t nodeIndex, GlobalShaderState&)
{
    ForwardLoopDraws().push_back("p" + std::to_string(nodeIndex));
}

/// A run of the batched draw: "b[<node>.<sub-mesh> ...]", with "i" after the bracket when the run
/// came with an instancing layout and "d" when dynamic batching was allowed.
void RecordForwardBatchedDraw(const RenderNode*, const RenderNodeList& list, uint32_t)
{
    std::string run = "b[";
    for (uint32_t i = 0; i < list.m_Count; ++i)
        run += (i != 0 ? " " : "") + std::to_string(list.m_Entries[i].m_NodeIndex) + "." + std::to_string(list.m_Entries[i].m_SubMeshIndex);
    run += "]";
    if (list.m_Instancing != nullptr)
        run += "i";
    if (list.m_AllowDynamicBatching)
        run += "d";
    ForwardLoopDraws().push_back(run);
}

class ForwardRenderLoopTest : public MaterialTestBase
{
protected:
    void SetUp() override
    {
        MaterialTestBase::SetUp();
        ForwardLoopDraws().clear();
        m_Shader = &LoadShader(kShaderFixtureShadowCaster);
        m_PlainShader = &LoadShader(kShaderFixtureTwoPass);
        // The loop holds the frame's only reference; its clean-up frees the record.
        void* block = AllocateMemory(sizeof(SharedSceneData), alignof(SharedSceneData), kMemRenderer);
        SharedSceneData* data = new (block) SharedSceneData();
        data->m_MemLabel = kMemRenderer;
        CreateRenderLoopData(m_Loop, nullptr, *data);
        data->Release();
    }
    void TearDown() override
    {
        DropNodeMaterials();
        ReleaseRenderLoopData(m_Loop);
        if (m_Camera != nullptr)
            DestroyObjectInstance(m_Camera);
        ForwardLoopDraws().clear();
        MaterialTestBase::TearDown();
    }

    /// The fixture's entries' references go here, not through the queue's clean-up, and the nodes
    /// draw nothing more.
    void DropNodeMaterials()
    {
        for (uint32_t index = 0; index < Queue().GetNodeCount(); ++index)
        {
            RenderNode& node = Queue().GetNode(index);
            for (int32_t slot = 0; node.m_Materials != nullptr && slot < node.m_MaterialCount; ++slot)
            {
                if (node.m_Materials[slot].m_SharedState != nullptr)
                    node.m_Materials[slot].m_SharedState->Release();
            }
            Queue().GetNode(index).m_Materials = nullptr;
            Queue().GetNode(index).m_MaterialCount = 0;
        }
    }
    /// A material of `shader` in `queue`, the shared state built.
    Material& QueueMaterial(Shader& shader, int32_t queue)
    {
        Material& material = MakeMaterial(&shader);
        material.SetCustomRenderQueue(queue);
        material.EnsureSharedState();
        return material;
    }
    /// A renderer node `distance` in front of the fixture's camera (at the origin, looking along
    /// +Z) drawn with `materials`; returns its index.
    uint32_t AddNode(float distance, std::initializer_list<Material*> materials)
    {
        const uint32_t index = uint32_t(Queue().AddNode());
        RenderNode& node = Queue().GetNode(index);
        node.m_RendererData.m_TypeByte = kRendererTypeMesh;
        node.m_RendererData.m_WorldBounds = AABB(Vector3f(0.0f, 0.0f, distance), Vector3f(0.5f, 0.5f, 0.5f));
        node.m_MaterialCount = int32_t(materials.size());
        node.m_Materials = static_cast<RenderNodeMaterial*>(Queue().AllocateNodeData(uint32_t(sizeof(RenderNodeMaterial) * materials.size())));
        int32_t slot = 0;
        for (Material* material : materials)
        {
            // The slot holds a reference on the material's state and carries its custom queue, as
            // flattening gives them: the state outlives a material destroyed during the frame.
            if (material != nullptr)
                material->GetSharedState()->AddRef();
            node.m_Materials[slot++] = material != nullptr
                ? RenderNodeMaterial{material->GetSharedState(), material->GetCustomRenderQueue()}
                : RenderNodeMaterial{nullptr, -1};
        }
        node.m_DrawCallback = &RecordForwardNodeDraw;
        return index;
    }
    uint32_t AddProjector(int32_t queue)
    {
        const uint32_t index = uint32_t(Queue().AddNode());
        RenderNode& node = Queue().GetNode(index);
        node.m_Layer = queue;
        node.m_RendererWord = kRenderNodeKindProjector;
        node.m_DrawCallback = ToProjectorNodeSlot(&RecordProjectorNodeDraw);
        return index;
    }
    /// The forward items of the queue's nodes as the camera's lists give them, opaque then
    /// transparent, each sorted in its order: "n<node>.<sub-mesh>".
    std::vector<std::string> ItemOrder()
    {
        RenderSortParameters parameters;
        SetupSortParameters(parameters, PrepareCamera(), false, false);
        dynamic_array<RenderObjectData> lists[2] = {dynamic_array<RenderObjectData>(kMemTempAlloc),
            dynamic_array<RenderObjectData>(kMemTempAlloc)};
        BuildRenderObjectLists(Queue(), parameters, ShaderReplacement {}, nullptr, 0, lists[0], lists[1]);
        std::vector<std::string> order;
        for (int list = 0; list < 2; ++list)
        {
            dynamic_array<Material*> materials(kMemTempAlloc);
            dynamic_array<ForwardRenderItem> items(kMemTempAlloc);
            BuildForwardRenderItems(Queue(), lists[list], materials, items);
            dynamic_array<ForwardSortRecord> records(kMemTempAlloc);
            MakeForwardSortRecords(lists[list].data(), uint32_t(lists[list].size()), Queue().GetNodes(), records);
            const ForwardSortContext context {records.data(), true};
            dynamic_array<uint32_t> scratch(kMemTempAlloc);
            if (list == 1)
                LinkForwardSlotRecords(context, records.data(), uint32_t(records.size()), items.data(),
                    uint32_t(items.size()), scratch);
            SortForwardRenderItems(context, list == 0, items.data(), uint32_t(items.size()));
            for (const ForwardRenderItem& item : items)
            {
                const RenderObjectData& object = lists[list][item.objectIndex];
                order.push_back("n" + std::to_string(object.nodeIndex) + "." + std::to_string(object.subMeshIndex));
            }
        }
        return order;
    }
    RenderNodeQueue& Queue() { return m_Loop.GetFrameSceneData()->m_RenderNodeQueue; }
    /// The fixture's camera (made on first use): at the origin, on no GameObject.
    Camera& PrepareCamera()
    {
        if (m_Camera == nullptr)
        {
            m_Camera = static_cast<Camera*>(CreateObjectOfType(Camera::GetClassTypeRecord()));
            m_Camera->Reset();
        }
        return *m_Camera;
    }

    Shader* m_Shader = nullptr;
    Shader* m_PlainShader = nullptr;
    RenderLoop m_Loop{kMemRenderer};
    Camera* m_Camera = nullptr;
};

// Both lists order by queue first; within a queue the opaque items go near to far (by the coarse
// distance, then the material), the transparent ones far to near.
TEST_F(ForwardRenderLoopTest, NodesDrawOpaqueByQueueNearToFarThenTransparentByQueueFarToNear)
{
    Material& geometry = QueueMaterial(*m_Shader, 2000);
    Material& alphaTest = QueueMaterial(*m_Shader, 2450);
    Material& transparent = QueueMaterial(*m_Shader, 3000);
    Material& overlay = QueueMaterial(*m_Shader, 4000);
    // Node: distance, materials (one sub-mesh each).
    AddNode(5.0f, {&geometry});                  // n0
    AddNode(2.0f, {&alphaTest});                 // n1: nearer than n0 though of a later queue
    AddNode(8.0f, {&transparent});               // n2
    AddNode(3.0f, {&overlay});                   // n3
    AddNode(9.0f, {&transparent, &geometry});    // n4: sub-mesh 0 transparent, 1 opaque
    AddNode(5.0f, {&alphaTest});                 // n5: ties n0 on distance, later queue
    AddNode(5.0f, {&geometry});                  // n6: ties n0 on distance and material
    AddNode(8.0f, {&overlay});                   // n7: ties n2 on distance, later queue
    AddNode(4.0f, {nullptr});                    // n8: no material: no draw

    const std::vector<std::string> expected = {
        "n0.0", "n6.0", "n4.1", "n1.0", "n5.0", // opaque: queue 2000 near to far (ties by object), then 2450
        "n4.0", "n2.0", "n7.0", "n3.0",         // transparent: queue 3000 far to near, then 4000
    };
    EXPECT_EQ(ItemOrder(), expected);
}

// Static batches: a batch's nodes drawn with one material sort together at the distance of the
// nearest of them, in the combined mesh's sub-mesh order, ahead of other nodes of their distance,
// queue and material; another material of the same batch sorts on its own.
TEST_F(ForwardRenderLoopTest, AStaticBatchsNodesOfOneMaterialSortTogetherInSubMeshOrder)
{
    Material& geometry = QueueMaterial(*m_Shader, 2000);
    Material& other = QueueMaterial(*m_Shader, 2000);
    const auto staticNode = [this](float distance, Material& material, uint32_t mesh, uint16_t subMesh) {
        const uint32_t index = AddNode(distance, {&material});
        RendererData& data = Queue().GetNode(index).m_RendererData;
        data.m_StaticBatchFirstSubMesh = subMesh;
        data.m_StaticBatchSubMeshCount = 1;
        Queue().GetNode(index).m_MeshBatchID = mesh;
        return index;
    };
    staticNode(9.0f, geometry, 7, 2);   // n0
    AddNode(3.0f, {&geometry});         // n1: between the batch's nodes by distance
    staticNode(2.0f, geometry, 7, 1);   // n2: the nearest of batch 7 in this material
    staticNode(6.0f, geometry, 7, 0);   // n3
    AddNode(2.0f, {&geometry});         // n4: ties the batch's distance: after it
    staticNode(1.0f, other, 7, 3);      // n5: batch 7 in another material
    EXPECT_EQ(ItemOrder(), (std::vector<std::string>{"n5.3", "n3.0", "n2.1", "n0.2", "n4.0", "n1.0"}));
}

// Runs of the batched draw: consecutive items of one material whose nodes draw alike and let
// themselves be batched go through the first node's batched draw together; a run of one item, or
// an item that may not be batched, draws through its node's own draw.
TEST_F(ForwardRenderLoopTest, ConsecutiveItemsThatDrawAlikeGoThroughTheBatchedDrawAsOneRun)
{
    struct NodeRow
    {
        int32_t material;  // 0 or 1
        bool batchable;
        uint32_t propertyHash;
    };
    struct Case
    {
        const char* name;
        std::vector<NodeRow> nodes;  // n0 nearest, one unit apart
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"one material", {{0, true, 0}, {0, true, 0}, {0, true, 0}}, {"b[0.0 1.0 2.0]"}},
        {"a run of one", {{0, true, 0}}, {"n0"}},
        {"an unbatchable node between", {{0, true, 0}, {0, false, 0}, {0, true, 0}}, {"n0", "n1", "n2"}},
        {"another property block", {{0, true, 5}, {0, true, 5}, {0, true, 6}}, {"b[0.0 1.0]", "n2"}},
        {"another material", {{0, true, 0}, {0, true, 0}, {1, true, 0}, {1, true, 0}}, {"b[0.0 1.0]", "b[2.0 3.0]"}},
    };
    Material* materials[2] = {&QueueMaterial(*m_Shader, 2000), &QueueMaterial(*m_Shader, 2000)};
    for (const Case& testCase : cases)
    {
        SCOPED_TRACE(testCase.name);
        DropNodeMaterials();
        Queue().TruncateNodes(0);
        ForwardLoopDraws().clear();
        float distance = 1.0f;
        for (const NodeRow& nodeRow : testCase.nodes)
        {
            RenderNode& node = Queue().GetNode(AddNode(distance, {materials[nodeRow.material]}));
            distance += 1.0f;
            node.m_BatchedDrawCallback = &RecordForwardBatchedDraw;
            node.m_DrawFlags = nodeRow.batchable ? kRenderNodeDrawFlagBatchable | kRenderNodeDrawFlagNotStaticBatched : 0;
            node.m_CustomPropertiesHash = nodeRow.propertyHash;
        }
        Camera& camera = PrepareCamera();
        CullResults cullResults;
        CameraShadowCache shadows;

        RenderSceneForCamera(m_Loop, 1, cullResults, shadows, camera);

        EXPECT_EQ(ForwardLoopDraws(), testCase.expected);
    }
}

// While the items draw, the list holds one reference on each object's material state (taken once
// per run of one material, so runs broken by other materials or by objects without one count
// too); afterwards every one of them is given back.
TEST_F(ForwardRenderLoopTest, TheListHoldsOneStateReferencePerObjectWhileItDraws)
{
    static std::vector<std::string> s_Seen;
    const auto recordReferences = [](const RenderNode* nodes, uint32_t nodeIndex, uint32_t, int32_t) {
        const MaterialSharedState* state = nodes[nodeIndex].m_Materials[0].m_SharedState;
        s_Seen.push_back("n" + std::to_string(nodeIndex) + ":" + std::to_string(state->GetRefCount()));
    };
    struct Case
    {
        const char* name;
        std::vector<int32_t> materials;  // per node, n0 nearest: 0, 1, or -1 for none
        std::vector<std::string> expected;  // the state's count at each draw, over its count before
    };
    // Each node's entry holds one reference, and so does each of the list's objects.
    const Case cases[] = {
        {"one run", {0, 0, 0}, {"n0:6", "n1:6", "n2:6"}},
        {"a run broken by another material", {0, 1, 0, 0}, {"n0:6", "n2:6", "n3:6", "n1:2"}},
        {"a run broken by an object without one", {1, -1, 1}, {"n0:4", "n2:4"}},
        {"a run of one", {0}, {"n0:2"}},
    };
    Material* materials[2] = {&QueueMaterial(*m_Shader, 2000), &QueueMaterial(*m_Shader, 2100)};
    for (const Case& testCase : cases)
    {
        SCOPED_TRACE(testCase.name);
        DropNodeMaterials();
        Queue().TruncateNodes(0);
        s_Seen.clear();
        const int32_t before[2] = {materials[0]->GetSharedState()->GetRefCount(), materials[1]->GetSharedState()->GetRefCount()};
        float distance = 1.0f;
        for (int32_t material : testCase.materials)
        {
            RenderNode& node = Queue().GetNode(AddNode(distance, {material >= 0 ? materials[material] : nullptr}));
            distance += 1.0f;
            node.m_DrawCallback = recordReferences;
        }
        std::vector<std::string> expected;
        for (const std::string& row : testCase.expected)
        {
            const size_t colon = row.find(':');
            const uint32_t node = uint32_t(std::stoul(row.substr(1, colon - 1)));
            const int32_t material = testCase.materials[node];
            expected.push_back(row.substr(0, colon + 1) + std::to_string(std::stoi(row.substr(colon + 1)) + before[material]));
        }
        Camera& camera = PrepareCamera();
        CullResults cullResults;
        CameraShadowCache shadows;

        RenderSceneForCamera(m_Loop, 1, cullResults, shadows, camera);

        EXPECT_EQ(s_Seen, expected);
        for (int32_t m = 0; m < 2; ++m)
        {
            const int32_t held = int32_t(std::count(testCase.materials.begin(), testCase.materials.end(), m));
            EXPECT_EQ(materials[m]->GetSharedState()->GetRefCount(), before[m] + held) << "only the nodes' references are left";
        }
    }
}

// A run may join small meshes into dynamic batches only when the build settings allow it.
TEST_F(ForwardRenderLoopTest, DynamicBatchingFollowsTheBuildSettings)
{
    struct Case
    {
        const char* name;
        int32_t settings;  // -1 none, else the settings' dynamic-batching flag
        const char* expected;
    };
    const Case cases[] = {
        {"no build settings", -1, "b[0.0 1.0]"},
        {"enabled", 1, "b[0.0 1.0]d"},
        {"disabled", 0, "b[0.0 1.0]"},
    };
    Material& material = QueueMaterial(*m_Shader, 2000);
    GameManager*& slot = GetGlobalManagerTable().instances[kGlobalManagerBuildSettings];
    GameManager* const previous = slot;
    for (const Case& testCase : cases)
    {
        SCOPED_TRACE(testCase.name);
        BuildSettings* settings = nullptr;
        if (testCase.settings >= 0)
        {
            settings = static_cast<BuildSettings*>(CreateObjectOfType(BuildSettings::GetClassTypeRecord()));
            ASSERT_NE(settings, nullptr);
            BuildSettings::Contents contents;
            contents.enableDynamicBatching = testCase.settings != 0;
            settings->SetContents(contents);
        }
        slot = settings;
        DropNodeMaterials();
        Queue().TruncateNodes(0);
        ForwardLoopDraws().clear();
        for (float distance : {1.0f, 2.0f})
        {
            RenderNode& node = Queue().GetNode(AddNode(distance, {&material}));
            node.m_BatchedDrawCallback = &RecordForwardBatchedDraw;
            node.m_DrawFlags = kRenderNodeDrawFlagBatchable | kRenderNodeDrawFlagNotStaticBatched;
        }
        CullResults cullResults;
        CameraShadowCache shadows;

        RenderSceneForCamera(m_Loop, 1, cullResults, shadows, PrepareCamera());

        slot = previous;
        if (settings != nullptr)
            DestroyObjectInstance(settings);
        EXPECT_EQ(ForwardLoopDraws(), (std::vector<std::string>{testCase.expected}));
    }
}

// A run of renderers whose material enables instancing draws instanced through the batcher, and
// the instancing keyword it was applied with stays out of the pass context the loop shares with
// everything drawn after it.
TEST_F(ForwardRenderLoopTest, AnInstancedRunLeavesThePassContextsKeywordsAsTheyWere)
{
    OnInstancingCapabilitiesReady();
    Shader& withVariant = LoadShader(kShaderFixtureUnlitTextured);
    Material& material = QueueMaterial(withVariant, 2000);
    material.SetEnableInstancing(true);
    for (float distance : {1.0f, 2.0f})
    {
        RenderNode& node = Queue().GetNode(AddNode(distance, {&material}));
        node.m_BatchedDrawCallback = &RecordForwardBatchedDraw;
        node.m_DrawFlags = kRenderNodeDrawFlagBatchable | kRenderNodeDrawFlagNotStaticBatched;
    }
    GlobalShaderState& context = GetGlobalShaderState();
    const ShaderKeywordBits before = context.GetKeywords();
    CullResults cullResults;
    CameraShadowCache shadows;

    RenderSceneForCamera(m_Loop, 1, cullResults, shadows, PrepareCamera());

    EXPECT_EQ(ForwardLoopDraws(), (std::vector<std::string>{"b[0.0 1.0]i"}));
    EXPECT_FALSE(context.GetKeywords().IsEnabled(GetInstancingKeywordIndex()));
    EXPECT_TRUE(context.GetKeywords() == before);
}

// The script's instanced draws draw only as instanced runs: with a material that enables
// instancing and a shader whose pass has an instancing variant, on a device that draws instanced,
// the run goes through the batched draw with the pass's layout; otherwise nothing is drawn and
// the material is warned about once, however many frames ask again.
TEST_F(ForwardRenderLoopTest, TheScriptsInstancedDrawsDrawInstancedOrWarnOncePerMaterial)
{
    Shader& withVariant = LoadShader(kShaderFixtureUnlitTextured);
    Mesh* mesh = static_cast<Mesh*>(CreateObjectOfType(Mesh::GetClassTypeRecord()));
    ASSERT_NE(mesh, nullptr);
    const Vector3f corners[3] = {Vector3f(-0.5f, -0.5f, 0.0f), Vector3f(0.5f, -0.5f, 0.0f), Vector3f(0.0f, 0.5f, 0.0f)};
    mesh->SetVertices(corners, 3);
    struct Case
    {
        const char* name;
        bool variant;
        bool enableInstancing;
        bool deviceInstancing;
        std::vector<std::string> expected;
        const char* warning;  // a part of the one warning, or null for none
    };
    const Case cases[] = {
        {"instanced", true, true, true, {"b[0.0 1.0]i"}, nullptr},
        {"a material that does not enable instancing", true, false, true, {}, "doesn't enable instancing"},
        {"a shader without an instancing variant", false, true, true, {}, "has no instancing variant"},
        {"a device that cannot draw instanced", true, true, false, {}, "cannot draw instanced"},
    };
    GpuCapabilities& caps = GetGpuCapabilities();
    const uint32_t savedCaps = caps.shaderCaps;
    for (const Case& testCase : cases)
    {
        SCOPED_TRACE(testCase.name);
        caps.shaderCaps = testCase.deviceInstancing ? savedCaps | 0x800u : savedCaps & ~0x800u;
        OnInstancingCapabilitiesReady();
        Material& material = QueueMaterial(testCase.variant ? withVariant : *m_Shader, 2000);
        material.SetEnableInstancing(testCase.enableInstancing);
        LogCapture capture;
        for (int32_t frame = 0; frame < 2; ++frame)
        {
            ForwardLoopDraws().clear();
            ClearFrameIntermediateRenderers();
            Matrix4x4f matrices[3];
            for (int32_t i = 0; i < 3; ++i)
                matrices[i].SetTranslate(Vector3f(float(i), 0.0f, 5.0f + float(frame)));
            // Two draws of one material: one run.
            for (int32_t draw = 0; draw < 2; ++draw)
                ASSERT_TRUE(InstancedMeshIntermediateRenderer::Create(*mesh, 0, material.GetInstanceID(), 0, false, 0, -1, 0,
                    matrices, 3, nullptr));
            CullingParametersBase everything {};
            everything.m_CullingMask = ~0u;
            AddFrameIntermediateRenderNodes(Queue(), everything, PrepareCamera().GetInstanceID());
            ASSERT_EQ(Queue().GetNodeCount(), 2u);
            for (uint32_t index = 0; index < 2; ++index)
                Queue().GetNode(index).m_BatchedDrawCallback = &RecordForwardBatchedDraw;
            CullResults cullResults;
            CameraShadowCache shadows;
            RenderSceneForCamera(m_Loop, 1, cullResults, shadows, PrepareCamera());
            EXPECT_EQ(ForwardLoopDraws(), testCase.expected) << "frame " << frame;
            // These nodes hold references of their own: the queue's clean-up drops them.
            Queue().Cleanup();
        }
        size_t warnings = 0;
        for (const CapturedLogEntry& entry : capture.Entries())
        {
            if ((entry.mode & kLogModeWarning) == 0)
                continue;
            ++warnings;
            EXPECT_EQ(entry.instanceID, material.GetInstanceID());
            if (testCase.warning != nullptr)
            {
                EXPECT_NE(entry.message.find(testCase.warning), std::string::npos) << entry.message;
            }
        }
        EXPECT_EQ(warnings, testCase.warning != nullptr ? 1u : 0u);
    }
    caps.shaderCaps = savedCaps;
    OnInstancingCapabilitiesReady();
    ClearFrameIntermediateRenderers();
    DestroyObjectInstance(mesh);
}

TEST_F(ForwardRenderLoopTest, EqualQueueAndDistanceAreOrderedByMaterial)
{
    Material& a = QueueMaterial(*m_Shader, 2000);
    Material& b = QueueMaterial(*m_Shader, 2000);
    Material& lower = a.GetInstanceID() < b.GetInstanceID() ? a : b;
    Material& higher = &lower == &a ? b : a;
    AddNode(1.0f, {&higher});
    AddNode(1.0f, {&lower});
    EXPECT_EQ(ItemOrder(), (std::vector<std::string>{"n1.0", "n0.0"}));
}

TEST_F(ForwardRenderLoopTest, ANodeWithoutADistanceCountsAsTheFarthest)
{
    // A script can move an object to a non-finite position; its node must not break the order of
    // the others (nor the sort itself).
    const float nan = std::numeric_limits<float>::quiet_NaN();
    Material& geometry = QueueMaterial(*m_Shader, 2000);
    Material& transparent = QueueMaterial(*m_Shader, 3000);
    AddNode(5.0f, {&geometry});       // n0
    AddNode(nan, {&geometry});        // n1
    AddNode(2.0f, {&geometry});       // n2
    AddNode(3.0f, {&transparent});    // n3
    AddNode(nan, {&transparent});     // n4
    AddNode(8.0f, {&transparent});    // n5
    EXPECT_EQ(ItemOrder(), (std::vector<std::string>{"n2.0", "n0.0", "n1.0", "n4.0", "n5.0", "n3.0"}));
}

TEST_F(ForwardRenderLoopTest, ProjectorsDrawBeforeTheFirstNodeAtOrPastTheirQueue)
{
    Material& geometry = QueueMaterial(*m_Shader, 2000);
    Material& transparent = QueueMaterial(*m_Shader, 3000);
    AddNode(1.0f, {&geometry});       // n0
    AddNode(1.0f, {&transparent});    // n1
    AddProjector(1000);               // p2: before everything
    AddProjector(2500);               // p3: between the opaque and the transparent node
    AddProjector(5000);               // p4: no node reaches it: after the last one
    Camera& camera = PrepareCamera();
    CullResults cullResults;
    CameraShadowCache shadows;

    RenderSceneForCamera(m_Loop, 1, cullResults, shadows, camera);

    EXPECT_EQ(ForwardLoopDraws(), (std::vector<std::string>{"p2", "n0", "p3", "n1", "p4"}));
}

// The key of a projector whose material is in the geometry queue is 2501: over opaque objects
// only, or with nothing drawn at all, it must still draw once, after everything else.
TEST_F(ForwardRenderLoopTest, ProjectorsPastEveryDrawnQueueDrawOnceAtTheEnd)
{
    struct Case
    {
        const char* name;
        bool withOpaqueNodes;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"opaque nodes only", true, {"n0", "n1", "p2", "p3"}},
        {"no nodes", false, {"p0", "p1"}},
    };
    for (const Case& testCase : cases)
    {
        SCOPED_TRACE(testCase.name);
        DropNodeMaterials();
        Queue().TruncateNodes(0);
        ForwardLoopDraws().clear();
        Material& geometry = QueueMaterial(*m_Shader, 2000);
        if (testCase.withOpaqueNodes)
        {
            AddNode(1.0f, {&geometry});
            AddNode(2.0f, {&geometry});
        }
        AddProjector(2501);
        AddProjector(2501);
        Camera& camera = PrepareCamera();
        CullResults cullResults;
        CameraShadowCache shadows;

        RenderSceneForCamera(m_Loop, 1, cullResults, shadows, camera);

        EXPECT_EQ(ForwardLoopDraws(), testCase.expected);
    }
}

TEST_F(ForwardRenderLoopTest, AMaterialDestroyedAroundTheOpaqueImageEffectsIsNotDrawnAfterThem)
{
    // The callbacks of the opaque image-effect point run scripts, which may destroy a material
    // the transparent draws still name.
    struct Case
    {
        const char* what;
        int32_t event;
    };
    const Case cases[] = {
        {"before the opaque effects", 12},
        {"after the opaque effects", 13},
    };
    static std::function<void()> s_ForwardLoopEffectPointAction;
    for (const Case& row : cases)
    {
        SCOPED_TRACE(row.what);
        ForwardLoopDraws().clear();
        DropNodeMaterials();
        Material& geometry = QueueMaterial(*m_Shader, 2000);
        Material& doomed = QueueMaterial(*m_Shader, 3000);
        Material& kept = QueueMaterial(*m_Shader, 3000);
        const uint32_t opaque = AddNode(1.0f, {&geometry});
        AddNode(2.0f, {&doomed});
        const uint32_t stays = AddNode(3.0f, {&kept});
        Camera& camera = PrepareCamera();
        s_ForwardLoopEffectPointAction = [this, &doomed] { DestroyMaterial(doomed); };
        camera.AddRenderEventCallback([](Camera&, void*) { s_ForwardLoopEffectPointAction(); }, nullptr, row.event);
        CullResults cullResults;
        CameraShadowCache shadows;

        RenderSceneForCamera(m_Loop, 1, cullResults, shadows, camera);

        EXPECT_EQ(ForwardLoopDraws(),
            (std::vector<std::string>{"n" + std::to_string(opaque), "n" + std::to_string(stays)}));
        s_ForwardLoopEffectPointAction = nullptr;
        DestroyObjectInstance(m_Camera);
        m_Camera = nullptr;
    }
}

TEST_F(ForwardRenderLoopTest, AReplacementRenderDrawsOnlyTheNodesWhoseTagTheReplacementHas)
{
    // Every fixture shader's sub-shaders are tagged "RenderType" "Opaque"; a material may override
    // its shader's tag.
    Material& opaque = QueueMaterial(*m_Shader, 2000);
    Material& retagged = QueueMaterial(*m_Shader, 2000);
    retagged.SetOverrideTag("RenderType", "Transparent");
    retagged.EnsureSharedState();
    AddNode(1.0f, {&opaque});     // n0
    AddNode(2.0f, {&retagged});   // n1: its material says Transparent, which the replacement lacks
    AddNode(3.0f, {&opaque});     // n2
    Camera& camera = PrepareCamera();
    CameraShadowCache shadows;
    struct Case
    {
        const char* what;
        const char* tag;
        std::vector<std::string> draws;
    };
    // The replacement's two passes are both usable: every object's first pass, then its second.
    const Case cases[] = {
        {"by tag", "RenderType", {"n0", "n2", "n0", "n2"}},
        {"without a tag every node draws", "", {"n0", "n1", "n2", "n0", "n1", "n2"}},
    };
    for (const Case& row : cases)
    {
        SCOPED_TRACE(row.what);
        ForwardLoopDraws().clear();
        CullResults cullResults;
        cullResults.m_ReplacementShader = m_PlainShader;
        cullResults.m_ReplacementTagID = GetShaderTagID(row.tag);

        RenderSceneForCamera(m_Loop, 1, cullResults, shadows, camera);

        EXPECT_EQ(ForwardLoopDraws(), row.draws);
    }
}

TEST_F(ForwardRenderLoopTest, TheDepthPassDrawsOpaqueShadowCastersOnly)
{
    Material& caster = QueueMaterial(*m_Shader, 2000);
    Material& plain = QueueMaterial(*m_PlainShader, 2000);
    Material& transparentCaster = QueueMaterial(*m_Shader, 3000);
    AddNode(2.0f, {&caster});             // n0
    AddNode(1.0f, {&plain});              // n1: no shadow-caster pass
    AddNode(1.0f, {&transparentCaster});  // n2: not opaque
    AddNode(3.0f, {&caster});             // n3
    Camera& camera = PrepareCamera();
    CullResults cullResults;

    RenderDepthPass(camera, cullResults, m_Loop);

    EXPECT_EQ(ForwardLoopDraws(), (std::vector<std::string>{"n0", "n3"}));
}
} // namespace

TEST_F(ForwardRenderLoopTest, LeadingGrabPassesCopyTheScreenOncePerRunAndThePassesAfterThemAreDrawn)
{
    // The plain shader with a grab pass ahead of its passes, and another with a named one.
    ShaderPass* grab = new ShaderPass(kShaderPassGrab);
    SubShader& passes = m_PlainShader->GetParsedForm()->GetSubShader(m_PlainShader->GetActiveSubShaderIndex());
    dynamic_array<ShaderPass*>& list = passes.GetPassArray();
    list.push_back(grab);
    std::rotate(list.begin(), list.end() - 1, list.end());
    passes.SyncPassCount();
    const bool madePool = GetTempRenderTexturePool() == nullptr;
    CreateTempRenderTexturePool();
    CreateRenderSurfaceRegistry();

    Material& first = QueueMaterial(*m_PlainShader, 2000);
    Material& second = QueueMaterial(*m_PlainShader, 2000);
    AddNode(1.0f, {&first});   // n0
    AddNode(2.0f, {&second});  // n1
    Camera& camera = PrepareCamera();
    CullResults cullResults;
    CameraShadowCache shadows;
    const int grabsBefore = m_Device->GetTrace().CountCalls(170);

    RenderSceneForCamera(m_Loop, 1, cullResults, shadows, camera);

    // The grabs are the objects' first items: both copy before the passes after them draw, each
    // object's two passes together (their materials differ).
    EXPECT_EQ(ForwardLoopDraws(), (std::vector<std::string> {"n0", "n0", "n1", "n1"})) << "the passes after the grab draw";
    EXPECT_EQ(m_Device->GetTrace().CountCalls(170) - grabsBefore, 2) << "an unnamed grab copies at every application";
    TempRenderTexturePool& pool = *GetTempRenderTexturePool();
    EXPECT_EQ(pool.GetUsedCount(), 0u) << "the run gave its grab texture back";
    EXPECT_EQ(pool.GetCreatedCount(), 1);
    EXPECT_EQ(GetUnnamedGrabPassTexture(), nullptr);

    // A named grab copies once per run.
    grab->SetGrabTextureName(PropertyNameToId("_ForwardLoopNamedGrab"));
    ForwardLoopDraws().clear();
    const int namedBefore = m_Device->GetTrace().CountCalls(170);
    RenderSceneForCamera(m_Loop, 1, cullResults, shadows, camera);
    EXPECT_EQ(ForwardLoopDraws(), (std::vector<std::string> {"n0", "n0", "n1", "n1"}));
    EXPECT_EQ(m_Device->GetTrace().CountCalls(170) - namedBefore, 1);
    EXPECT_EQ(GetNamedGrabPassTextureCount(), 0u);

    pool.DestroyAll();
    DestroyRenderSurfaceRegistry();
    if (madePool)
        DestroyTempRenderTexturePool();
}

// What the device's built-in block held at each draw of the per-object lighting cases, with the
// number of items the draw took and the keywords it was applied with.
struct LitDraw
{
    uint32_t items = 0;
    Vector4f sh[SphericalHarmonicsL2::kShaderConstantCount];
    Vector4f lodFade;
    Vector4f lightmapST;
    Vector4f probeVolumeSizeInverse;
    Vector4f probeVolumeParams;
    float worldTransformSign = 0.0f;
    bool lightmapOn = false;
    bool crossFade = false;
    Vector4f mainLightPosition;
    Vector4f mainLightColor;
    Vector4f vertexLightPosX;
    Vector4f vertexLightColor0;
    bool directional = false;
    bool vertexLightOn = false;
    /// Which of the shadow keywords were on, bit k - kShadowsDepthKeyword for keyword k.
    uint32_t shadowKeywords = 0;
    /// The eight-light arrays of vertex-lit passes and their count, and the keywords they set.
    Vector4f eightLightColor[kForwardEightLightCount];
    Vector4f eightLightPosition[kForwardEightLightCount];
    Vector4f eightLightSpotDirection[kForwardEightLightCount];
    Vector4f eightLightAttenuation[kForwardEightLightCount];
    Vector4f vertexLightParams;
    bool spot = false;
    bool point = false;
    /// The texture "_ShadowMapTexture" named, 0 for none.
    int32_t shadowTexture = 0;
    float worldToShadowScale = 0.0f;
    /// Reflection cube 0's decode vector and the texture bound for it.
    Vector4f reflectionDecode;
    uint32_t reflectionTexture = 0;
    Matrix4x4f lightmapMatrix;
};

constexpr uint32_t ShadowKeywordBit(int32_t keyword)
{
    return 1u << (keyword - kShadowsDepthKeyword);
}

std::vector<LitDraw>& LitDraws()
{
    static std::vector<LitDraw> draws;
    return draws;
}

void RecordLitDraw(uint32_t items)
{
    const BuiltinShaderParamValues& builtins = GetGfxDevice()->GetBuiltinParamValues();
    LitDraw draw;
    draw.items = items;
    for (int i = 0; i < SphericalHarmonicsL2::kShaderConstantCount; ++i)
        draw.sh[i] = builtins.GetVectorParam(kBuiltinVecSHAr + i);
    draw.lodFade = builtins.GetVectorParam(kBuiltinVecLODFade);
    draw.lightmapST = builtins.GetVectorParam(kBuiltinVecLightmapST);
    draw.probeVolumeSizeInverse = builtins.GetVectorParam(kBuiltinVecProbeVolumeSizeInv);
    draw.probeVolumeParams = builtins.GetVectorParam(kBuiltinVecProbeVolumeParams);
    draw.worldTransformSign = builtins.GetVectorParam(kBuiltinVecWorldTransformParams).w;
    draw.mainLightPosition = builtins.GetVectorParam(kBuiltinVecWorldSpaceLightPos0);
    draw.mainLightColor = builtins.GetVectorParam(kBuiltinVecMainLightColor0);
    draw.vertexLightPosX = builtins.GetVectorParam(kBuiltinVec4LightPosX0);
    draw.vertexLightColor0 = builtins.GetVectorParam(kBuiltinVecLightColor0);
    for (int32_t i = 0; i < kForwardEightLightCount; ++i)
    {
        draw.eightLightColor[i] = builtins.GetVectorParam(kBuiltinVecLightColor0 + i);
        draw.eightLightPosition[i] = builtins.GetVectorParam(kBuiltinVecLightPosition0 + i);
        draw.eightLightSpotDirection[i] = builtins.GetVectorParam(kBuiltinVecSpotDirection0 + i);
        draw.eightLightAttenuation[i] = builtins.GetVectorParam(kBuiltinVecLightAtten0 + i);
    }
    draw.vertexLightParams = builtins.GetVectorParam(kBuiltinVecVertexLightParams);
    const ShaderKeywordBits& keywords = GetGlobalShaderState().GetKeywords();
    draw.lightmapOn = keywords.IsEnabled(kKeywordLightmapOn);
    draw.crossFade = keywords.IsEnabled(kKeywordLODFadeCrossfade);
    draw.directional = keywords.IsEnabled(kKeywordDirectional);
    draw.vertexLightOn = keywords.IsEnabled(kKeywordVertexLightOn);
    draw.spot = keywords.IsEnabled(kKeywordSpot);
    draw.point = keywords.IsEnabled(kKeywordPoint);
    for (int32_t keyword = kShadowsDepthKeyword; keyword <= kShadowsSingleCascadeKeyword; ++keyword)
        if (keywords.IsEnabled(keyword))
            draw.shadowKeywords |= ShadowKeywordBit(keyword);
    const ShaderTextureValue* shadowMap =
        GetGlobalShaderState().GetGlobalSheet().FindTexture(PropertyNameToId("_ShadowMapTexture"));
    draw.shadowTexture = shadowMap != nullptr ? shadowMap->textureID : 0;
    int32_t worldToShadow = -1;
    FindBuiltinMatrixParam("quelt_WorldToShadow0", &worldToShadow);
    draw.worldToShadowScale = builtins.GetMatrixParam(worldToShadow).Get(0, 0);
    draw.reflectionDecode = builtins.GetVectorParam(kBuiltinVecSpecCube0HDR + kSpecCubeHDROffset);
    draw.reflectionTexture = builtins.GetTexParam(kBuiltinTexSpecCube0).m_TextureID;
    draw.lightmapMatrix = builtins.GetMatrixParam(kBuiltinMatLightmapMatrix);
    LitDraws().push_back(draw);
}

void RecordLitNodeDraw(const RenderNode*, uint32_t, uint32_t, int32_t)
{
    RecordLitDraw(1);
}

void RecordLitBatchedDraw(const RenderNode*, const RenderNodeList& list, uint32_t)
{
    RecordLitDraw(list.m_Count);
}

/// A probe whose coefficients all differ from those of another `seed`.
SphericalHarmonicsL2 LitProbe(float seed)
{
    SphericalHarmonicsL2 probe;
    for (int i = 0; i < SphericalHarmonicsL2::kCoefficientCount; ++i)
        probe.m_Coefficients[i] = seed + 0.01f * float(i);
    return probe;
}

void ExpectSH(const LitDraw& draw, const SphericalHarmonicsL2& probe)
{
    Vector4f expected[SphericalHarmonicsL2::kShaderConstantCount];
    probe.GetShaderConstants(expected);
    for (int i = 0; i < SphericalHarmonicsL2::kShaderConstantCount; ++i)
    {
        SCOPED_TRACE(i);
        ExpectPerObjectVector(draw.sh[i], expected[i]);
    }
}

/// The forward loop with a scene's lighting: render settings with a custom ambient probe, lightmap
/// settings whose light probes are two fixed probes, and two proxy volume records of this frame.
class ForwardObjectLightingTest : public ForwardRenderLoopTest
{
protected:
    void SetUp() override
    {
        ForwardRenderLoopTest::SetUp();
        LitDraws().clear();
        m_Material = &QueueMaterial(*m_Shader, 2000);
        FillGlobalManagerTableTypes();
        m_PreviousRenderSettings = GetGlobalManagerByIndex(kGlobalManagerRenderSettings);
        m_PreviousLightmapSettings = GetGlobalManagerByIndex(kGlobalManagerLightmapSettings);
        m_MadeVolumeManager = GetLightProbeProxyVolumeManager() == nullptr;
        if (m_MadeVolumeManager)
            InitializeLightProbeProxyVolumeManager();
    }
    void TearDown() override
    {
        SetGlobalManagerByIndex(kGlobalManagerRenderSettings, m_PreviousRenderSettings);
        SetGlobalManagerByIndex(kGlobalManagerLightmapSettings, m_PreviousLightmapSettings);
        for (Object* object : {static_cast<Object*>(m_Probes), static_cast<Object*>(m_Lightmaps),
                 static_cast<Object*>(m_RenderSettings)})
        {
            if (object != nullptr)
                DestroyObjectInstance(object);
        }
        LightProbeProxyVolumeManager& volumes = *GetLightProbeProxyVolumeManager();
        volumes.GetRenderData().clear();
        if (m_MadeVolumeManager)
            CleanupLightProbeProxyVolumeManager();
        for (GameObject* probe : m_ReflectionProbes)
            DestroyGameObject(*probe);
        for (Cubemap* cubemap : m_ReflectionCubemaps)
            DestroyObjectInstance(cubemap);
        if (m_MadeReflectionProbes)
            DestroyReflectionProbes();
        LitDraws().clear();
        ForwardRenderLoopTest::TearDown();
    }

    void InstallAmbient()
    {
        m_RenderSettings = static_cast<RenderSettings*>(CreateObjectOfType(RenderSettings::GetClassTypeRecord()));
        ASSERT_NE(m_RenderSettings, nullptr);
        m_RenderSettings->SetAmbientMode(RenderSettings::kAmbientCustomProbe);
        m_RenderSettings->SetAmbientProbe(m_Ambient);
        ASSERT_TRUE(SetGlobalManagerByIndex(kGlobalManagerRenderSettings, m_RenderSettings));
    }
    void InstallProbes()
    {
        m_Probes = static_cast<LightProbes*>(CreateObjectOfType(LightProbes::GetClassTypeRecord()));
        m_Lightmaps = static_cast<LightmapSettings*>(CreateObjectOfType(LightmapSettings::GetClassTypeRecord()));
        ASSERT_TRUE(m_Probes != nullptr && m_Lightmaps != nullptr);
        const Vector3f positions[2] = {Vector3f(0.0f, 0.0f, 0.0f), Vector3f(1.0f, 0.0f, 0.0f)};
        ASSERT_TRUE(m_Probes->SetProbeData(positions, 2, nullptr, 0, nullptr, 0));
        m_Probes->SetBakedProbes(m_FixedProbes, 2);
        m_Lightmaps->SetLightProbes(m_Probes);
        ASSERT_TRUE(SetGlobalManagerByIndex(kGlobalManagerLightmapSettings, m_Lightmaps));
    }
    /// Two volume records of extents 1 and 2, used this frame.
    void InstallVolumeRecords()
    {
        LightProbeProxyVolumeManager& volumes = *GetLightProbeProxyVolumeManager();
        volumes.GetRenderData().clear();
        for (float extent : {1.0f, 2.0f})
        {
            LightProbeProxyVolumeRenderData record = GetDefaultLightProbeProxyVolumeRenderData();
            record.gridExtent[0] = record.gridExtent[1] = record.gridExtent[2] = extent;
            volumes.GetRenderData().push_back(record);
        }
        volumes.SetEnabled(true);
        ASSERT_TRUE(volumes.IsActive());
    }
    /// Two custom reflection probes of 2-unit boxes, at x = 0 and x = 100, each with a cubemap of its
    /// own and its own intensity, listed with their entries built.
    void InstallReflectionProbes()
    {
        m_MadeReflectionProbes = GetReflectionProbes() == nullptr;
        CreateReflectionProbes();
        for (int32_t which = 0; which < 2; ++which)
        {
            auto* cubemap = static_cast<Cubemap*>(CreateObjectOfType(Cubemap::GetClassTypeRecord()));
            ASSERT_NE(cubemap, nullptr);
            m_ReflectionCubemaps.push_back(cubemap);
            GameObject& gameObject = CreateGameObject("Reflection", {"Transform", "ReflectionProbe"});
            m_ReflectionProbes.push_back(&gameObject);
            gameObject.GetTransform()->SetPosition(Vector3f(100.0f * float(which), 0.0f, 0.0f));
            auto* probe = static_cast<ReflectionProbe*>(FindComponentOfType(gameObject, *ReflectionProbe::GetClassTypeRecord()));
            ASSERT_NE(probe, nullptr);
            probe->GetSettings().m_BoxSize = Vector3f(2.0f, 2.0f, 2.0f);
            probe->GetSettings().m_IntensityMultiplier = 0.5f + 0.25f * float(which);
            probe->SetMode(kReflectionProbeCustom);
            probe->SetCustomBakedTexture(cubemap->GetInstanceID());
        }
        GetReflectionProbes()->RebuildEntries();
        ASSERT_EQ(GetReflectionProbes()->GetSnapshot().entries.size(), 2u);
    }
    ReflectionProbe& ReflectionProbeAt(int32_t which)
    {
        return *static_cast<ReflectionProbe*>(
            FindComponentOfType(*m_ReflectionProbes[size_t(which)], *ReflectionProbe::GetClassTypeRecord()));
    }
    /// A node that blends the reflection probes about x = 100 `which`.
    static void UseReflectionProbeAt(RenderNode& node, int32_t which)
    {
        node.m_RendererData.m_FlagsA = uint8_t((node.m_RendererData.m_FlagsA & ~kRendererReflectionProbeUsageMask) |
            (kReflectionProbeUsageBlend << kRendererReflectionProbeUsageShift));
        node.m_ProbeSamplingBounds = AABB(Vector3f(100.0f * float(which), 0.0f, 0.0f), Vector3f(0.5f, 0.5f, 0.5f));
        node.m_ReflectionProbeIndices[0] = -1;
        node.m_ReflectionProbeIndices[1] = -1;
    }
    /// A batchable node `distance` in front of the camera that records its draws as LitDraws.
    RenderNode& AddLitNode(float distance)
    {
        RenderNode& node = Queue().GetNode(AddNode(distance, {m_Material}));
        node.m_DrawCallback = &RecordLitNodeDraw;
        node.m_BatchedDrawCallback = &RecordLitBatchedDraw;
        node.m_DrawFlags = kRenderNodeDrawFlagBatchable | kRenderNodeDrawFlagNotStaticBatched;
        return node;
    }
    /// A node lit by fixed probe `probe` of the installed set.
    static void UseFixedProbe(RenderNode& node, int32_t probe)
    {
        node.m_RendererData.m_FlagsB = uint8_t((node.m_RendererData.m_FlagsB & ~kRendererLightProbeUsageMask) | kLightProbeUsageBlendProbes);
        node.m_RendererData.m_FlagsA |= kRendererFixedLightProbeIndex;
        node.m_RendererData.m_LightProbeHint = probe;
    }
    /// A visible light of the frame: a directional one turned by `turn` about X, or a point light
    /// at `position` that is never per-pixel (so a vertex light at any quality level's count);
    /// returns its index.
    int32_t AddFrameLight(int32_t type, const Vector3f& position, float turn, const ColorRGBAf& color)
    {
        VisibleLightList& lights = m_Loop.GetFrameSceneData()->m_VisibleLights;
        lights.m_Lights.push_back(MakeVisibleLight(type, position, turn, color));
        return int32_t(lights.m_Lights.size()) - 1;
    }
    /// The visible light AddFrameLight adds, holding the one reference on its new light data.
    static VisibleLight MakeVisibleLight(int32_t type, const Vector3f& position, float turn, const ColorRGBAf& color)
    {
        SharedLightData* data = SharedLightData::Create(kMemDefault);
        data->Reset();
        data->m_Type = type;
        data->m_Range = 10.0f;
        data->m_Color = color;
        if (type == kLightPoint)
            data->m_RenderMode = 2;
        const Quaternionf rotation = AxisAngleToQuaternion(Vector3f(1, 0, 0), turn);
        data->localToWorld.SetTR(position, rotation);
        data->worldToLocal.SetTRInverse(position, rotation);
        data->PrecalcDerivedValues();
        VisibleLight visible;
        visible.m_LightData = data;
        visible.m_LightType = type;
        visible.m_CullingMask = 0xFFFFFFFFu;
        return visible;
    }
    /// The frame's per-object light lists: node n lit by `lists[n]`, most important first.
    void SetNodeLights(const std::vector<std::vector<int32_t>>& lists)
    {
        SharedSceneData& scene = *m_Loop.GetFrameSceneData();
        if (scene.m_PerObjectLights == nullptr)
            scene.m_PerObjectLights = new (AllocateMemory(sizeof(PerObjectLightsOutput), 16, scene.m_MemLabel))
                PerObjectLightsOutput();
        PerObjectLightsOutput& output = *scene.m_PerObjectLights;
        output.entries.clear();
        output.offsets.clear();
        for (const std::vector<int32_t>& list : lists)
        {
            output.offsets.push_back(uint32_t(output.entries.size()));
            for (size_t i = 0; i < list.size(); ++i)
                output.entries.push_back(LightEntry {list[i], 10.0f - float(i)});
        }
        output.offsets.push_back(uint32_t(output.entries.size()));
    }
    /// The frame as a view without visible lights has it: no lists.
    void DropNodeLights()
    {
        SharedSceneData& scene = *m_Loop.GetFrameSceneData();
        if (scene.m_PerObjectLights == nullptr)
            return;
        scene.m_PerObjectLights->~PerObjectLightsOutput();
        FreeMemory(scene.m_PerObjectLights, scene.m_MemLabel);
        scene.m_PerObjectLights = nullptr;
    }
    const LightShaderRecord& FrameLight(int32_t index)
    {
        return m_Loop.GetFrameSceneData()->m_VisibleLights.m_Lights[index].m_LightData->shaderRecord;
    }
    /// The one-pass shader's pass as a base pass, which draws with the object's main and vertex
    /// lights (an untagged "ALWAYS" pass draws unlit), and the fixture's material of it.
    void UseBasePass() { RetagShaderPass("FORWARDBASE"); }
    void RetagShaderPass(const char* lightMode)
    {
        ParsedShader& form = *m_Shader->GetParsedForm();
        ShaderPass& pass = *form.GetSubShader(m_Shader->GetActiveSubShaderIndex()).GetPass(0);
        pass.GetTags()[kShaderTagLightMode] = GetShaderTagID(lightMode);
        pass.ReadTags();
        form.PostLoad(m_Shader);
        m_Material = &QueueMaterial(*m_Shader, 2000);
    }
    /// The two-pass shader's passes as a base and an additive pass, and the fixture's material of it.
    void UseBaseAndAdditivePasses()
    {
        SubShader& passes = m_PlainShader->GetParsedForm()->GetSubShader(m_PlainShader->GetActiveSubShaderIndex());
        passes.GetPass(0)->GetTags()[kShaderTagLightMode] = GetShaderTagID("FORWARDBASE");
        passes.GetPass(1)->GetTags()[kShaderTagLightMode] = GetShaderTagID("FORWARDADD");
        for (int32_t i = 0; i < 2; ++i)
            passes.GetPass(i)->ReadTags();
        passes.PostLoad(m_PlainShader);
        ASSERT_TRUE(passes.HasForwardAddPass());
        m_Material = &QueueMaterial(*m_PlainShader, 2000);
    }
    /// The two-pass shader's passes tagged `first` and `second`, its sub-shaders chosen again for
    /// the new tags, and the fixture's material of it.
    void RetagPlainPasses(const char* first, const char* second)
    {
        ParsedShader& form = *m_PlainShader->GetParsedForm();
        SubShader& passes = form.GetSubShader(m_PlainShader->GetActiveSubShaderIndex());
        for (int32_t i = 0; i < 2; ++i)
        {
            passes.GetPass(i)->GetTags()[kShaderTagLightMode] = GetShaderTagID(i == 0 ? first : second);
            passes.GetPass(i)->ReadTags();
        }
        form.PostLoad(m_PlainShader);
        m_Material = &QueueMaterial(*m_PlainShader, 2000);
    }
    void Render(bool cullLights = true)
    {
        LitDraws().clear();
        CullResults cullResults;
        // As a camera's culling does: the view's lights are culled, so objects draw per pixel.
        cullResults.m_Parameters.m_CullLights = cullLights ? 1 : 0;
        CameraShadowCache shadows;
        RenderSceneForCamera(m_Loop, 1, cullResults, shadows, PrepareCamera());
    }

    Material* m_Material = nullptr;
    SphericalHarmonicsL2 m_Ambient = LitProbe(0.5f);
    SphericalHarmonicsL2 m_FixedProbes[2] = {LitProbe(1.0f), LitProbe(2.0f)};
    RenderSettings* m_RenderSettings = nullptr;
    LightmapSettings* m_Lightmaps = nullptr;
    LightProbes* m_Probes = nullptr;
    GameManager* m_PreviousRenderSettings = nullptr;
    GameManager* m_PreviousLightmapSettings = nullptr;
    bool m_MadeVolumeManager = false;
    std::vector<GameObject*> m_ReflectionProbes;
    std::vector<Cubemap*> m_ReflectionCubemaps;
    bool m_MadeReflectionProbes = false;
};

// Two consecutive objects of one material that differ in one per-object value draw apart, each
// with its own value in the device's block; objects alike in every value stay one run.
TEST_F(ForwardObjectLightingTest, EachObjectDrawsWithItsOwnPerObjectValuesAndAlikeObjectsStayOneRun)
{
    InstallAmbient();
    InstallProbes();
    InstallVolumeRecords();
    ASSERT_NO_FATAL_FAILURE(InstallReflectionProbes());
    struct Case
    {
        const char* name;
        bool alike;
        std::function<void(RenderNode& node, int32_t which)> set;
        std::function<void(const LitDraw& draw, int32_t which)> expect;
    };
    const SphericalHarmonicsL2* probes = m_FixedProbes;
    const Case cases[] = {
        {"alike", true, [](RenderNode& node, int32_t) { UseFixedProbe(node, 1); },
            [probes](const LitDraw& draw, int32_t) { ExpectSH(draw, probes[1]); }},
        {"another SH", false, [](RenderNode& node, int32_t which) { UseFixedProbe(node, which); },
            [probes](const LitDraw& draw, int32_t which) { ExpectSH(draw, probes[which]); }},
        {"another LOD fade", false, [](RenderNode& node, int32_t which) { node.m_LODFade = which == 0 ? 0.3f : 0.6f; },
            [](const LitDraw& draw, int32_t which) {
                const float fade = which == 0 ? 0.3f : 0.6f;
                ExpectPerObjectVector(draw.lodFade, Vector4f(fade, which == 0 ? 0.25f : 0.5625f, 0.0f, 0.0f));
                EXPECT_TRUE(draw.crossFade);
            }},
        {"another lightmap rectangle", false,
            [](RenderNode& node, int32_t which) {
                node.m_RendererData.m_LightmapIndex[0] = 0;
                node.m_RendererData.m_LightmapST[0] = Vector4f(0.5f, 0.5f, 0.5f * float(which), 0.0f);
            },
            [](const LitDraw& draw, int32_t which) {
                ExpectPerObjectVector(draw.lightmapST, Vector4f(0.5f, 0.5f, 0.5f * float(which), 0.0f));
                EXPECT_TRUE(draw.lightmapOn);
            }},
        {"another probe volume", false,
            [](RenderNode& node, int32_t which) {
                node.m_RendererData.m_FlagsB = uint8_t((node.m_RendererData.m_FlagsB & ~kRendererLightProbeUsageMask) | kLightProbeUsageProxyVolume);
                node.m_LightProbeProxyVolumeIndex = int16_t(which);
            },
            [](const LitDraw& draw, int32_t which) {
                const float inverse = which == 0 ? 0.5f : 0.25f;
                ExpectPerObjectVector(draw.probeVolumeSizeInverse, Vector4f(inverse, inverse, inverse, 0.0f));
                EXPECT_EQ(draw.probeVolumeParams.x, 1.0f) << "sampled from the volume";
            }},
        {"another reflection probe", false, [](RenderNode& node, int32_t which) { UseReflectionProbeAt(node, which); },
            [this](const LitDraw& draw, int32_t which) {
                ExpectPerObjectVector(draw.reflectionDecode, ReflectionProbeAt(which).GetTextureHDRDecodeValues());
                EXPECT_EQ(draw.reflectionTexture, uint32_t(m_ReflectionCubemaps[size_t(which)]->GetTextureID()));
            }},
    };
    for (const Case& testCase : cases)
    {
        SCOPED_TRACE(testCase.name);
        DropNodeMaterials();
        Queue().TruncateNodes(0);
        for (int32_t which = 0; which < 2; ++which)
            testCase.set(AddLitNode(1.0f + float(which)), which);

        Render();

        const bool alike = testCase.alike;
        ASSERT_EQ(LitDraws().size(), alike ? 1u : 2u);
        for (size_t draw = 0; draw < LitDraws().size(); ++draw)
        {
            SCOPED_TRACE(draw);
            EXPECT_EQ(LitDraws()[draw].items, alike ? 2u : 1u);
            testCase.expect(LitDraws()[draw], int32_t(draw));
        }
    }
}

// A scene without probes or lightmaps draws every object with the ambient probe (also one that
// asks for probes), whole-map lightmap rectangles, no fade, no volume and no lightmap keyword, as
// one run; and the loop leaves the shared context's keywords as it found them.
TEST_F(ForwardObjectLightingTest, AnUnlitSceneDrawsWithTheAmbientProbeAndTheNeutralState)
{
    InstallAmbient();
    const ShaderKeywordBits keywordsBefore = GetGlobalShaderState().GetKeywords();
    AddLitNode(1.0f);
    UseFixedProbe(AddLitNode(2.0f), 0);
    AddLitNode(3.0f).m_LightProbeProxyVolumeIndex = 0;

    Render();

    ASSERT_EQ(LitDraws().size(), 1u);
    const LitDraw& draw = LitDraws()[0];
    EXPECT_EQ(draw.items, 3u);
    ExpectSH(draw, m_Ambient);
    ExpectPerObjectVector(draw.lightmapST, Vector4f(1.0f, 1.0f, 0.0f, 0.0f));
    ExpectPerObjectVector(draw.lodFade, Vector4f(0.0f, 0.0f, 0.0f, 0.0f));
    EXPECT_EQ(draw.probeVolumeParams.x, 0.0f);
    EXPECT_EQ(draw.worldTransformSign, 1.0f);
    EXPECT_FALSE(draw.lightmapOn);
    EXPECT_FALSE(draw.crossFade);
    EXPECT_TRUE(GetGlobalShaderState().GetKeywords() == keywordsBefore);
}

// What the pass is applied with breaks a run even where every per-draw value is alike: a mirrored
// object draws with the negative sign, a lightmapped one with its keyword, a fading one with the
// fade keyword; the object after each draws with the state of its own.
TEST_F(ForwardObjectLightingTest, PassLevelLightingBreaksTheRunAndReachesEachObjectsDraw)
{
    AddLitNode(1.0f);
    AddLitNode(2.0f).m_RendererData.m_TransformType |= kTransformTypeOddNegativeScale;
    AddLitNode(3.0f).m_RendererData.m_LightmapIndex[1] = 0;
    AddLitNode(4.0f).m_LODFade = 0.5f;
    AddLitNode(5.0f);

    Render();

    ASSERT_EQ(LitDraws().size(), 5u);
    const float signs[5] = {1.0f, -1.0f, 1.0f, 1.0f, 1.0f};
    for (size_t i = 0; i < LitDraws().size(); ++i)
    {
        SCOPED_TRACE(i);
        const LitDraw& draw = LitDraws()[i];
        EXPECT_EQ(draw.items, 1u);
        EXPECT_EQ(draw.worldTransformSign, signs[i]);
        EXPECT_EQ(draw.crossFade, i == 3);
    }
}

// Each object draws with its own lights: the main directional light's direction and colour, and
// its vertex light's position and colour.
TEST_F(ForwardObjectLightingTest, ObjectsUnderDifferentLightsDrawWithTheirOwnMainAndVertexLights)
{
    UseBasePass();
    const int32_t sun[2] = {AddFrameLight(kLightDirectional, Vector3f(0, 0, 0), 0.5f, ColorRGBAf(1.0f, 0.5f, 0.25f, 1.0f)),
        AddFrameLight(kLightDirectional, Vector3f(0, 0, 0), 1.0f, ColorRGBAf(0.25f, 1.0f, 0.5f, 1.0f))};
    const int32_t lamp[2] = {AddFrameLight(kLightPoint, Vector3f(1, 0, 1), 0.0f, ColorRGBAf(0.5f, 0.5f, 1.0f, 1.0f)),
        AddFrameLight(kLightPoint, Vector3f(-2, 0, 2), 0.0f, ColorRGBAf(1.0f, 0.0f, 0.0f, 1.0f))};
    AddLitNode(1.0f);
    AddLitNode(2.0f);
    SetNodeLights({{sun[0], lamp[0]}, {sun[1], lamp[1]}});

    Render();

    ASSERT_EQ(LitDraws().size(), 2u);
    for (int32_t i = 0; i < 2; ++i)
    {
        SCOPED_TRACE(i);
        const LitDraw& draw = LitDraws()[size_t(i)];
        EXPECT_EQ(draw.items, 1u);
        const LightShaderRecord& main = FrameLight(sun[i]);
        const Vector3f forward = m_Loop.GetFrameSceneData()->m_VisibleLights.m_Lights[sun[i]].m_LightData->localToWorld.GetAxis(2);
        ExpectPerObjectVector(draw.mainLightPosition, Vector4f(-forward.x, -forward.y, -forward.z, 0.0f));
        ExpectPerObjectVector(draw.mainLightColor, Vector4f(main.color.r, main.color.g, main.color.b, main.color.a));
        const LightShaderRecord& vertex = FrameLight(lamp[i]);
        EXPECT_EQ(draw.vertexLightPosX.x, vertex.position.x);
        ExpectPerObjectVector(draw.vertexLightColor0, Vector4f(vertex.color.r, vertex.color.g, vertex.color.b, vertex.color.a));
        EXPECT_TRUE(draw.directional);
        EXPECT_TRUE(draw.vertexLightOn);
    }
}

// An "ALWAYS" pass draws unlit: under a sun and a lamp its object gets no light in the eight-light
// arrays and no light keyword, whatever the object before it (a base pass's, lit by both) left.
TEST_F(ForwardObjectLightingTest, AnAlwaysPassDrawsWithoutLights)
{
    const int32_t sun = AddFrameLight(kLightDirectional, Vector3f(0, 0, 0), 0.5f, ColorRGBAf(1.0f, 0.5f, 0.25f, 1.0f));
    const int32_t lamp = AddFrameLight(kLightPoint, Vector3f(1, 0, 1), 0.0f, ColorRGBAf(0.5f, 0.5f, 1.0f, 1.0f));
    UseBasePass();
    AddLitNode(1.0f);
    SetNodeLights({{sun, lamp}});
    Render();
    ASSERT_EQ(LitDraws().size(), 1u);
    EXPECT_TRUE(LitDraws()[0].directional);
    EXPECT_TRUE(LitDraws()[0].vertexLightOn);

    RetagShaderPass("ALWAYS");
    Render();
    ASSERT_EQ(LitDraws().size(), 1u);
    const LitDraw& draw = LitDraws()[0];
    EXPECT_FALSE(draw.directional);
    EXPECT_FALSE(draw.vertexLightOn);
    EXPECT_FALSE(draw.point);
    EXPECT_EQ(draw.vertexLightParams.x, 0.0f);
    for (int32_t i = 0; i < kForwardEightLightCount; ++i)
        ExpectPerObjectVector(draw.eightLightColor[i], Vector4f(0.0f, 0.0f, 0.0f, 0.0f));
}

// In one loop the unlit slots an "ALWAYS" pass leaves are not trusted past a lit object: queues
// 2000 and 2002 draw unlit, the base pass of queue 2001 between them under both lights.
TEST_F(ForwardObjectLightingTest, AnAlwaysPassAfterALitObjectOfTheSameLoopDrawsWithoutLights)
{
    const int32_t sun = AddFrameLight(kLightDirectional, Vector3f(0, 0, 0), 0.5f, ColorRGBAf(1.0f, 0.5f, 0.25f, 1.0f));
    const int32_t lamp = AddFrameLight(kLightPoint, Vector3f(1, 0, 1), 0.0f, ColorRGBAf(0.5f, 0.5f, 1.0f, 1.0f));
    UseBasePass();
    Material& lit = QueueMaterial(*m_Shader, 2001);
    RetagPlainPasses("ALWAYS", "SHADOWCASTER");
    Material& unlitFirst = QueueMaterial(*m_PlainShader, 2000);
    Material& unlitLast = QueueMaterial(*m_PlainShader, 2002);
    for (Material* material : {&unlitFirst, &lit, &unlitLast})
    {
        m_Material = material;
        AddLitNode(1.0f);
    }
    SetNodeLights({{sun, lamp}, {sun, lamp}, {sun, lamp}});
    Render();
    ASSERT_EQ(LitDraws().size(), 3u);
    for (size_t i = 0; i < 3; ++i)
    {
        SCOPED_TRACE(i);
        const LitDraw& draw = LitDraws()[i];
        const bool lighted = i == 1;
        EXPECT_EQ(draw.directional, lighted);
        EXPECT_EQ(draw.vertexLightOn, lighted);
        EXPECT_FALSE(draw.point);
        if (lighted)
            continue;
        EXPECT_EQ(draw.vertexLightParams.x, 0.0f);
        for (int32_t light = 0; light < kForwardEightLightCount; ++light)
        {
            ExpectPerObjectVector(draw.eightLightColor[light], Vector4f(0.0f, 0.0f, 0.0f, 0.0f));
            ExpectPerObjectVector(draw.eightLightPosition[light], Vector4f(0.0f, 0.0f, 1.0f, 0.0f));
        }
    }
}

// A directional light that is not the main light is folded into the object's SH, on top of the
// ambient probe it draws with; an object without it draws with the ambient probe alone.
TEST_F(ForwardObjectLightingTest, ADirectionalLightBesideTheMainLightAddsToTheObjectsAmbientSH)
{
    InstallAmbient();
    const int32_t sun = AddFrameLight(kLightDirectional, Vector3f(0, 0, 0), 0.5f, ColorRGBAf(1.0f, 0.5f, 0.25f, 1.0f));
    const int32_t sky = AddFrameLight(kLightDirectional, Vector3f(0, 0, 0), 2.0f, ColorRGBAf(0.5f, 0.5f, 1.0f, 1.0f));
    // Never per-pixel: beside the main light it can only go into the SH.
    SharedLightData& skyData = *m_Loop.GetFrameSceneData()->m_VisibleLights.m_Lights[sky].m_LightData;
    skyData.m_RenderMode = 2;
    const RenderNode& folded = AddLitNode(1.0f);
    AddLitNode(2.0f);
    SetNodeLights({{sun, sky}, {sun}});

    Render();

    ASSERT_EQ(LitDraws().size(), 2u);
    SphericalHarmonicsL2 expected = m_Ambient;
    AddLightToSphericalHarmonics(folded.m_RendererData.m_WorldBounds, skyData, expected, 1.0f);
    ExpectSH(LitDraws()[0], expected);
    ExpectSH(LitDraws()[1], m_Ambient);
    EXPECT_FALSE(LitDraws()[0].vertexLightOn);
}

// Objects under the same lights stay one run with those lights; one whose lights set other
// keywords (no vertex light) starts a run of its own, and the next view without lights draws with
// no main light and no light keywords, leaving the context's keywords as they were.
TEST_F(ForwardObjectLightingTest, ObjectsUnderTheSameLightsStayOneRunAndLightKeywordsBreakIt)
{
    UseBasePass();
    const ShaderKeywordBits keywordsBefore = GetGlobalShaderState().GetKeywords();
    const int32_t sun = AddFrameLight(kLightDirectional, Vector3f(0, 0, 0), 0.5f, ColorRGBAf(1.0f, 0.5f, 0.25f, 1.0f));
    const int32_t lamp = AddFrameLight(kLightPoint, Vector3f(1, 0, 1), 0.0f, ColorRGBAf(0.5f, 0.5f, 1.0f, 1.0f));
    AddLitNode(1.0f);
    AddLitNode(2.0f);
    AddLitNode(3.0f);
    SetNodeLights({{sun, lamp}, {sun, lamp}, {sun}});

    Render();

    ASSERT_EQ(LitDraws().size(), 2u);
    EXPECT_EQ(LitDraws()[0].items, 2u);
    EXPECT_TRUE(LitDraws()[0].vertexLightOn);
    EXPECT_EQ(LitDraws()[1].items, 1u);
    EXPECT_FALSE(LitDraws()[1].vertexLightOn);
    EXPECT_TRUE(LitDraws()[1].directional);
    const LightShaderRecord& main = FrameLight(sun);
    ExpectPerObjectVector(LitDraws()[1].mainLightColor, Vector4f(main.color.r, main.color.g, main.color.b, main.color.a));
    EXPECT_TRUE(GetGlobalShaderState().GetKeywords() == keywordsBefore);

    DropNodeLights();
    Render();

    ASSERT_EQ(LitDraws().size(), 1u);
    EXPECT_EQ(LitDraws()[0].items, 3u);
    ExpectPerObjectVector(LitDraws()[0].mainLightPosition, Vector4f(0.0f, 0.0f, 0.0f, 0.0f));
    ExpectPerObjectVector(LitDraws()[0].mainLightColor, Vector4f(0.0f, 0.0f, 0.0f, 0.0f));
    EXPECT_FALSE(LitDraws()[0].directional);
    EXPECT_FALSE(LitDraws()[0].vertexLightOn);
}

std::vector<bool>& ProjectorLightmapKeywords()
{
    static std::vector<bool> seen;
    return seen;
}

void RecordProjectorLightmapKeyword(const RenderNodeQueue&, uint32_t, GlobalShaderState& context)
{
    ProjectorLightmapKeywords().push_back(context.GetKeywords().IsEnabled(kKeywordLightmapOn));
}

// A projector due between two objects draws with the keywords the range started with, not with the
// lightmap keyword of the lightmapped object drawn before it; the object after it gets its own.
TEST_F(ForwardObjectLightingTest, AProjectorBetweenObjectsDrawsWithoutTheObjectsLightmapKeyword)
{
    ProjectorLightmapKeywords().clear();
    AddLitNode(1.0f).m_RendererData.m_LightmapIndex[0] = 0;
    const uint32_t projector = AddProjector(2400);
    Queue().GetNode(projector).m_DrawCallback = ToProjectorNodeSlot(&RecordProjectorLightmapKeyword);
    RenderNode& later = Queue().GetNode(AddNode(2.0f, {&QueueMaterial(*m_Shader, 2450)}));
    later.m_DrawCallback = &RecordLitNodeDraw;
    later.m_RendererData.m_LightmapIndex[0] = 0;

    Render();

    EXPECT_EQ(ProjectorLightmapKeywords(), (std::vector<bool> {false}));
    ASSERT_EQ(LitDraws().size(), 2u);
    EXPECT_TRUE(LitDraws()[0].lightmapOn);
    EXPECT_TRUE(LitDraws()[1].lightmapOn);
}

// The object lists: queue 2500 and below opaque, above transparent; one record per drawable slot
// with the sub-mesh of its slot (clamped to a static batch's range), the static-batch key, the
// material key (the property-block hash left out for an instanced material); shadows-only and
// projector nodes have none.
TEST_F(ForwardRenderLoopTest, TheObjectListsSplitAtQueue2500AndCarryEachSlotsSubMeshAndKeys)
{
    Material& opaque = QueueMaterial(*m_Shader, 2500);
    Material& transparent = QueueMaterial(*m_Shader, 2501);
    Material& instanced = QueueMaterial(*m_Shader, 2000);
    instanced.SetEnableInstancing(true);
    instanced.EnsureSharedState();
    const uint32_t batched = AddNode(1.0f, {&opaque, &transparent, &opaque});   // n0
    RenderNode& batchedNode = Queue().GetNode(batched);
    batchedNode.m_RendererData.m_StaticBatchFirstSubMesh = 4;
    batchedNode.m_RendererData.m_StaticBatchSubMeshCount = 2;
    batchedNode.m_MeshBatchID = 9;
    batchedNode.m_CustomPropertiesHash = 0xABCDE123u;
    const uint32_t plain = AddNode(2.0f, {&instanced});                           // n1
    Queue().GetNode(plain).m_CustomPropertiesHash = 0x77u;
    const uint32_t shadowsOnly = AddNode(3.0f, {&opaque});                        // n2
    Queue().GetNode(shadowsOnly).m_RendererData.m_TypeByte |= uint8_t(kRenderObjectShadowsOnly << 6);
    AddProjector(2000);                                                           // n3

    RenderSortParameters parameters;
    SetupSortParameters(parameters, PrepareCamera(), false, false);
    dynamic_array<RenderObjectData> opaqueList(kMemTempAlloc), transparentList(kMemTempAlloc);
    BuildRenderObjectLists(Queue(), parameters, ShaderReplacement {}, nullptr, 0, opaqueList, transparentList);

    struct Expected
    {
        uint32_t node;
        uint16_t slot;
        uint16_t subMesh;
        int16_t queue;
        uint32_t materialKey;
        uint32_t staticBatchKey;
    };
    const auto key = [](const Material& material, uint32_t hash) {
        return (uint32_t(material.GetInstanceID()) << 20) | (hash & 0xFFFFFu);
    };
    const Expected opaqueRows[] = {
        {0, 0, 4, 2500, key(opaque, 0xABCDE123u), 4u | (9u << 16)},
        {0, 2, 5, 2500, key(opaque, 0xABCDE123u), 5u | (9u << 16)},
        {1, 0, 0, 2000, key(instanced, 0), 0},
    };
    const Expected transparentRows[] = {{0, 1, 5, 2501, key(transparent, 0xABCDE123u), 5u | (9u << 16)}};
    const auto check = [](const dynamic_array<RenderObjectData>& list, const Expected* rows, size_t count) {
        ASSERT_EQ(list.size(), count);
        for (size_t i = 0; i < count; ++i)
        {
            SCOPED_TRACE(i);
            EXPECT_EQ(list[i].nodeIndex, rows[i].node);
            EXPECT_EQ(list[i].materialSlot, rows[i].slot);
            EXPECT_EQ(list[i].subMeshIndex, rows[i].subMesh);
            EXPECT_EQ(list[i].renderQueue, rows[i].queue);
            EXPECT_EQ(list[i].materialKey, rows[i].materialKey);
            EXPECT_EQ(list[i].staticBatchKey, rows[i].staticBatchKey);
            EXPECT_EQ(list[i].subShaderIndex, -1);
            EXPECT_EQ(list[i].sortingGroupID, kRenderObjectNoSortingGroup);
        }
    };
    check(opaqueList, opaqueRows, 3);
    check(transparentList, transparentRows, 1);
    // The fixture's camera looks along +Z from the origin: distance 1 in front.
    EXPECT_FLOAT_EQ(opaqueList[0].cameraDepth, 1.0f);
    EXPECT_FLOAT_EQ(opaqueList[0].sortDistance, -1.0f);
}

/// A renderer naming one material id for its one slot.
class OneSlotRenderer : public RendererInterface
{
public:
    explicit OneSlotRenderer(int32_t materialID) : RendererInterface(0), m_MaterialID(materialID) {}
    int32_t GetLayer() const override { return 0; }
    int32_t GetMaterialCount() const override { return 1; }
    int32_t GetMaterialID(int32_t) const override { return m_MaterialID; }

private:
    int32_t m_MaterialID;
};

// Nodes whose renderers name materials of two shaders and queues in turn each list their own
// material's shader and queue; a renderer naming no live material lists the state's owner's.
TEST_F(ForwardRenderLoopTest, EachRendererSlotListsTheShaderAndQueueOfTheMaterialItNames)
{
    Material& first = QueueMaterial(*m_Shader, 2000);
    Material& second = QueueMaterial(*m_PlainShader, 3000);
    OneSlotRenderer namesFirst(first.GetInstanceID());
    OneSlotRenderer namesSecond(second.GetInstanceID());
    OneSlotRenderer namesNone(0);
    struct Row
    {
        OneSlotRenderer* renderer;
        Material* stateOwner;
    };
    const Row rows[] = {{&namesFirst, &first}, {&namesSecond, &second}, {&namesFirst, &first}, {&namesNone, &second},
        {&namesNone, &first}, {&namesSecond, &second}};
    for (const Row& row : rows)
    {
        RenderNode& node = Queue().GetNode(AddNode(1.0f, {row.stateOwner}));
        node.m_Renderer = row.renderer;
        // The queue comes from the material, not the slot.
        node.m_Materials[0].m_CustomRenderQueue = -1;
    }
    RenderSortParameters parameters;
    SetupSortParameters(parameters, PrepareCamera(), false, false);
    dynamic_array<RenderObjectData> opaqueList(kMemTempAlloc), transparentList(kMemTempAlloc);
    BuildRenderObjectLists(Queue(), parameters, ShaderReplacement {}, nullptr, 0, opaqueList, transparentList);
    ASSERT_EQ(opaqueList.size(), 3u);
    ASSERT_EQ(transparentList.size(), 3u);
    for (size_t i = 0; i < 3; ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(opaqueList[i].nodeIndex, uint32_t(2 * i));
        EXPECT_EQ(opaqueList[i].shader, m_Shader);
        EXPECT_EQ(opaqueList[i].renderQueue, 2000);
        EXPECT_EQ(transparentList[i].nodeIndex, uint32_t(2 * i + 1));
        EXPECT_EQ(transparentList[i].shader, m_PlainShader);
        EXPECT_EQ(transparentList[i].renderQueue, 3000);
    }
}

// The sort distance in each mode (larger is nearer), with and without a fudge; mode 0 becomes 2
// for an orthographic camera and 1 otherwise, and the graphics settings' mode and axis apply while
// the camera uses them.
TEST_F(ForwardRenderLoopTest, SortDistancesFollowTheSortModeAndItsSource)
{
    RenderSortParameters parameters;
    // The camera at (0, 0, 1) looking along -Z (view space is the world shifted).
    parameters.worldToCamera.SetTranslate(Vector3f(0.0f, 0.0f, -1.0f));
    parameters.position = Vector3f(0.0f, 0.0f, 1.0f);
    parameters.axis = Vector3f(0.0f, 1.0f, 0.0f);
    const Vector3f center(3.0f, 4.0f, -3.0f);  // camera space (3, 4, -4)
    struct Case
    {
        int32_t mode;
        float fudge;
        float distance;
        float depth;
    };
    const Case cases[] = {
        {2, 0.0f, -4.0f, -4.0f},
        {2, 1.5f, -5.5f, -4.0f},
        {1, 0.0f, -41.0f, -4.0f},                                   // 9 + 16 + 16
        {1, 1.0f, -(std::sqrt(41.0f) + 1.0f) * (std::sqrt(41.0f) + 1.0f), -4.0f},
        {1, -10.0f, (std::sqrt(41.0f) - 10.0f) * (std::sqrt(41.0f) - 10.0f), -4.0f},  // s < 0: the sign turns
        {3, 0.0f, -4.0f, -4.0f},
        {3, 1.0f, -9.0f, -4.0f},                                    // (1 + 2)^2
        {7, 1.0f, 123.0f, 456.0f},                                  // no such mode: nothing written
    };
    for (const Case& row : cases)
    {
        SCOPED_TRACE(testing::Message() << "mode " << row.mode << " fudge " << row.fudge);
        parameters.mode = row.mode;
        float distance = 123.0f, depth = 456.0f;
        ComputeSortDistance(parameters, center, row.fudge, distance, depth);
        EXPECT_FLOAT_EQ(distance, row.distance);
        EXPECT_FLOAT_EQ(depth, row.depth);
    }

    Camera& camera = PrepareCamera();
    SetupSortParameters(parameters, camera, false, true);
    EXPECT_EQ(parameters.mode, kRenderSortModePerspective);
    EXPECT_TRUE(parameters.replacing);
    camera.SetOrthographic(true);
    SetupSortParameters(parameters, camera, false, false);
    EXPECT_EQ(parameters.mode, kRenderSortModeOrthographic) << "an orthographic camera sorts by camera-space depth";
    camera.SetTransparencySortMode(kRenderSortModeCustomAxis);
    camera.SetTransparencySortAxis(Vector3f(1.0f, 0.0f, 0.0f));
    SetupSortParameters(parameters, camera, false, false);
    EXPECT_EQ(parameters.mode, kRenderSortModeCustomAxis);
    EXPECT_EQ(parameters.axis.x, 1.0f);
    camera.ResetTransparencySortSettings();
    SetupSortParameters(parameters, camera, false, false);
    EXPECT_EQ(parameters.mode, kRenderSortModeOrthographic) << "the graphics settings' default mode 0";
    EXPECT_EQ(parameters.axis.z, 1.0f);
}

// A node in a sorting group sorts every slot at the group's bounds with its key; an id past the
// table, or the no-group id, keeps the node's own.
TEST_F(ForwardRenderLoopTest, ANodeInASortingGroupUsesTheGroupsBoundsAndKeyForEverySlot)
{
    Material& transparent = QueueMaterial(*m_Shader, 3000);
    const uint32_t grouped = AddNode(2.0f, {&transparent, &transparent});
    Queue().GetNode(grouped).m_RendererData.m_SortingGroupWord = (1u << 12) | 5u;
    const uint32_t outside = AddNode(3.0f, {&transparent});
    Queue().GetNode(outside).m_RendererData.m_SortingGroupWord = (7u << 12);
    AddNode(4.0f, {&transparent});
    RenderSortingGroup groups[2];
    groups[1].bounds = AABB(Vector3f(0.0f, 0.0f, 10.0f), Vector3f(1.0f, 1.0f, 1.0f));
    groups[1].sortingKey = 42;
    RenderSortParameters parameters;
    SetupSortParameters(parameters, PrepareCamera(), false, false);
    dynamic_array<RenderObjectData> opaqueList(kMemTempAlloc), transparentList(kMemTempAlloc);
    BuildRenderObjectLists(Queue(), parameters, ShaderReplacement {}, groups, 2, opaqueList, transparentList);
    ASSERT_EQ(transparentList.size(), 4u);
    for (int slot = 0; slot < 2; ++slot)
    {
        EXPECT_EQ(transparentList[slot].sortingKey, 42u);
        EXPECT_FLOAT_EQ(transparentList[slot].cameraDepth, 10.0f);
        EXPECT_EQ(transparentList[slot].sortingGroupID, (1u << 12) | 5u);
    }
    EXPECT_EQ(transparentList[2].sortingKey, kDefaultSortingValue);
    EXPECT_FLOAT_EQ(transparentList[2].cameraDepth, 3.0f);
    EXPECT_FLOAT_EQ(transparentList[3].cameraDepth, 4.0f);
}

// The camera's render sorts a group's members by the group record its culling holds: they draw
// one after another at the group's key (between the outside nodes at orders -1 and 1), in their
// order inside the group, though their own keys (+5, -5) would put the outside nodes between them.
TEST_F(ForwardRenderLoopTest, AGroupsMembersDrawTogetherAtTheGroupsPlaceInTheCullingsRecords)
{
    Material& transparent = QueueMaterial(*m_Shader, 3000);
    const auto keyOfOrder = [](int32_t order) { return uint32_t(0x80008000u + uint32_t(order)); };
    struct NodeRow
    {
        int32_t order;
        uint32_t groupWord;
    };
    const NodeRow nodes[] = {
        {1, kRenderObjectNoSortingGroup},   // n0: outside, after the group
        {5, (1u << 12) | 2u},               // n1: the group's second member
        {-5, (1u << 12) | 1u},              // n2: the group's first member
        {-1, kRenderObjectNoSortingGroup},  // n3: outside, before the group
    };
    for (const NodeRow& row : nodes)
    {
        RenderNode& node = Queue().GetNode(AddNode(5.0f, {&transparent}));
        node.m_RendererData.m_SortingValue = keyOfOrder(row.order);
        node.m_RendererData.m_SortingGroupWord = row.groupWord;
    }
    struct Case
    {
        const char* name;
        bool records;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"the culling copied the group records", true, {"n3", "n2", "n1", "n0"}},
        {"no records: every node at its own key", false, {"n2", "n3", "n0", "n1"}},
    };
    for (const Case& testCase : cases)
    {
        SCOPED_TRACE(testCase.name);
        ForwardLoopDraws().clear();
        CullResults cullResults;
        cullResults.m_SharedSceneData = m_Loop.GetFrameSceneData();
        cullResults.m_SharedSceneData->AddReference();
        if (testCase.records)
        {
            // Group 0 is nested (its record is stale); group 1 is the members' root at order 0.
            cullResults.m_SortingGroups.resize_initialized(2);
            cullResults.m_SortingGroups[0].sortingKey = keyOfOrder(7);
            cullResults.m_SortingGroups[1].bounds = AABB(Vector3f(0.0f, 0.0f, 5.0f), Vector3f(1.0f, 1.0f, 1.0f));
            cullResults.m_SortingGroups[1].sortingKey = keyOfOrder(0);
        }
        CameraShadowCache shadows;
        Camera& camera = PrepareCamera();
        RenderSceneForCamera(camera.GetRenderLoop(), 1, cullResults, shadows, camera);
        EXPECT_EQ(ForwardLoopDraws(), testCase.expected);
    }
}

// An empty scene still runs both lists' events around nothing, in the scene's order (a camera
// without a skybox material has no skybox events), and leaves the device's wireframe state as it
// found it.
TEST_F(ForwardRenderLoopTest, AnEmptySceneRunsTheForwardEventsInTheScenesOrder)
{
    static std::vector<int32_t>* s_Events = nullptr;
    std::vector<int32_t> events;
    s_Events = &events;
    Camera& camera = PrepareCamera();
    for (int32_t event : {10, 11, 12, 13, 14, 15, 16, 17})
        camera.AddRenderEventCallback(
            [](Camera&, void* user) {
                s_Events->push_back(int32_t(intptr_t(user)));
                // What the events change of the device's wireframe state the scene puts back.
                GetGfxDevice()->SetWireframe(true);
            },
            reinterpret_cast<void*>(intptr_t(event)), event);
    CullResults cullResults;
    CameraShadowCache shadows;

    RenderSceneForCamera(m_Loop, 1, cullResults, shadows, camera);

    EXPECT_EQ(events, (std::vector<int32_t> {10, 11, 12, 13, 16, 17}));
    EXPECT_TRUE(ForwardLoopDraws().empty());
    EXPECT_FALSE(GetGfxDevice()->GetWireframe());
    s_Events = nullptr;
}

// An additive pass draws once per additional per-pixel light of its object, each with that light
// as "_WorldSpaceLightPos0"; an object with no light beyond its main light draws the base pass
// only.
TEST_F(ForwardObjectLightingTest, AnAdditivePassDrawsOncePerAdditionalPixelLight)
{
    SubShader& passes = m_PlainShader->GetParsedForm()->GetSubShader(m_PlainShader->GetActiveSubShaderIndex());
    for (int32_t i = 0; i < 2; ++i)
    {
        passes.GetPass(i)->GetTags()[kShaderTagLightMode] = GetShaderTagID(i == 0 ? "FORWARDBASE" : "FORWARDADD");
        passes.GetPass(i)->ReadTags();
    }
    m_Material = &QueueMaterial(*m_PlainShader, 2000);
    const int32_t sun = AddFrameLight(kLightDirectional, Vector3f(0, 0, 0), 0.5f, ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f));
    int32_t lamps[2];
    for (int32_t i = 0; i < 2; ++i)
    {
        lamps[i] = AddFrameLight(kLightPoint, Vector3f(float(i) + 1.0f, 2.0f, 3.0f), 0.0f, ColorRGBAf(1.0f, 0.0f, 0.0f, 1.0f));
        // Important: per-pixel at any quality level's count.
        VisibleLight& lamp = m_Loop.GetFrameSceneData()->m_VisibleLights.m_Lights[lamps[i]];
        lamp.m_RenderMode = lamp.m_LightData->m_RenderMode = 1;
    }
    AddLitNode(1.0f).m_DrawFlags = 0;   // n0: the sun and both lamps
    AddLitNode(2.0f).m_DrawFlags = 0;   // n1: the sun alone
    SetNodeLights({{sun, lamps[0], lamps[1]}, {sun}});

    Render();

    // The base passes first (the objects' first items), then n0's additive pass once per lamp.
    ASSERT_EQ(LitDraws().size(), 4u);
    for (int32_t i = 0; i < 2; ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(LitDraws()[size_t(i)].mainLightPosition.w, 0.0f) << "the base pass draws with the sun";
        const LitDraw& additive = LitDraws()[size_t(2 + i)];
        EXPECT_EQ(additive.mainLightPosition.x, float(i) + 1.0f);
        EXPECT_EQ(additive.mainLightPosition.w, 1.0f);
        EXPECT_FALSE(additive.vertexLightOn);
    }
}

// A shader whose only lit sub-shader is vertex-lit ("VERTEX" unlightmapped, "VERTEXLM"
// lightmapped) has no forward sub-shader: its objects draw the vertex pass with their lights in
// the eight-light arrays, in view space, faded, and every slot past their lights black, whatever
// the object before left there. Objects with the same lights stay one run.
TEST_F(ForwardObjectLightingTest, AVertexLitPassDrawsWithTheObjectsLightsInTheEightLightArrays)
{
    RetagPlainPasses("VERTEX", "VERTEXLM");
    ASSERT_EQ(m_PlainShader->GetParsedForm()->GetPathSubShaderIndex(kLightingPathForward), -1);
    const int32_t lamp = AddFrameLight(kLightPoint, Vector3f(1.0f, 2.0f, 3.0f), 0.0f, ColorRGBAf(1.0f, 0.5f, 0.25f, 1.0f));
    const int32_t spot = AddFrameLight(kLightSpot, Vector3f(0.0f, 1.0f, -2.0f), 0.0f, ColorRGBAf(0.0f, 1.0f, 0.0f, 1.0f));
    const int32_t sun = AddFrameLight(kLightDirectional, Vector3f(0, 0, 0), 0.5f, ColorRGBAf(0.5f, 0.5f, 1.0f, 1.0f));
    VisibleLight& faded = m_Loop.GetFrameSceneData()->m_VisibleLights.m_Lights[lamp];
    faded.m_Fade = 0.5f;
    AddLitNode(1.0f); // n0: all three
    AddLitNode(2.0f); // n1 and n2: the lamp alone, one run
    AddLitNode(3.0f);
    SetNodeLights({{lamp, spot, sun}, {lamp}, {lamp}});
    // What an earlier frame left in every slot.
    BuiltinShaderParamValues& block = GetGfxDevice()->GetBuiltinParamValues();
    for (int32_t i = 0; i < kForwardEightLightCount; ++i)
    {
        block.GetWritableVectorParam(kBuiltinVecLightColor0 + i) = Vector4f(9, 9, 9, 9);
        block.GetWritableVectorParam(kBuiltinVecLightPosition0 + i) = Vector4f(9, 9, 9, 9);
    }

    Render();

    ASSERT_EQ(LitDraws().size(), 2u);
    EXPECT_EQ(LitDraws()[0].items, 1u);
    EXPECT_EQ(LitDraws()[1].items, 2u);
    const Matrix4x4f view = PrepareCamera().GetWorldToCameraMatrix();
    const auto viewPoint = [&](int32_t light) {
        const Vector4f& world = FrameLight(light).position;
        const Vector3f p = view.MultiplyPoint3(Vector3f(world.x, world.y, world.z));
        return Vector4f(p.x, p.y, p.z, 1.0f);
    };
    const auto color = [&](int32_t light, float fade) {
        const ColorRGBAf& c = FrameLight(light).color;
        return Vector4f(c.r * fade, c.g * fade, c.b * fade, 1.0f);
    };
    const LitDraw& all = LitDraws()[0];
    ExpectPerObjectVector(all.vertexLightParams, Vector4f(3.0f, 0.0f, 1.0f, 0.0f));
    ExpectPerObjectVector(all.eightLightColor[0], color(lamp, 0.5f));
    ExpectPerObjectVector(all.eightLightPosition[0], viewPoint(lamp));
    ExpectPerObjectVector(all.eightLightSpotDirection[0], Vector4f(0.0f, 0.0f, 1.0f, 0.0f));
    const float range = FrameLight(lamp).range;
    ExpectPerObjectVector(all.eightLightAttenuation[0], Vector4f(-1.0f, 1.0f, 25.0f / (range * range), range * range));
    ExpectPerObjectVector(all.eightLightColor[1], color(spot, 1.0f));
    ExpectPerObjectVector(all.eightLightPosition[1], viewPoint(spot));
    // The spot light looks along the camera's view: the negated direction points back at it.
    ExpectPerObjectVector(all.eightLightSpotDirection[1], Vector4f(0.0f, 0.0f, 1.0f, 0.0f));
    EXPECT_GT(all.eightLightAttenuation[1].x, 0.0f) << "a spot light's cone";
    ExpectPerObjectVector(all.eightLightColor[2], color(sun, 1.0f));
    EXPECT_EQ(all.eightLightPosition[2].w, 0.0f) << "a direction";
    EXPECT_TRUE(all.spot);
    for (const LitDraw& draw : LitDraws())
    {
        const int32_t used = &draw == &all ? 3 : 1;
        for (int32_t i = used; i < kForwardEightLightCount; ++i)
        {
            SCOPED_TRACE(i);
            ExpectPerObjectVector(draw.eightLightColor[i], Vector4f(0.0f, 0.0f, 0.0f, 0.0f));
            ExpectPerObjectVector(draw.eightLightPosition[i], Vector4f(0.0f, 0.0f, 1.0f, 0.0f));
        }
    }
    const LitDraw& lampOnly = LitDraws()[1];
    ExpectPerObjectVector(lampOnly.vertexLightParams, Vector4f(1.0f, 0.0f, 1.0f, 0.0f));
    ExpectPerObjectVector(lampOnly.eightLightColor[0], color(lamp, 0.5f));
    EXPECT_TRUE(lampOnly.point);
    EXPECT_FALSE(lampOnly.spot);
}

// A lightmapped object draws its "VERTEXLM" pass with its baked rectangle as "quelt_LightmapMatrix"
// (scale on the diagonal, offset in the last column); the pass's lights go out while the device's
// world matrix is the identity, and the pass itself is applied with the object's own.
TEST_F(ForwardObjectLightingTest, ALightmappedVertexLitPassDrawsWithItsLightmapMatrix)
{
    RetagPlainPasses("VERTEX", "VERTEXLM");
    const int32_t lamp = AddFrameLight(kLightPoint, Vector3f(1.0f, 2.0f, 3.0f), 0.0f, ColorRGBAf(1.0f, 0.5f, 0.25f, 1.0f));
    RenderNode& node = AddLitNode(1.0f);
    node.m_RendererData.m_LightmapIndex[0] = 0;
    node.m_RendererData.m_LightmapST[0] = Vector4f(0.5f, 0.25f, 0.125f, 0.75f);
    node.m_RendererData.m_WorldMatrix.SetTranslate(Vector3f(0.0f, 0.0f, 1.0f));
    SetNodeLights({{lamp}});
    m_Device->GetTrace().Clear();

    Render();

    ASSERT_EQ(LitDraws().size(), 1u);
    const Matrix4x4f& matrix = LitDraws()[0].lightmapMatrix;
    Matrix4x4f expected = Matrix4x4f::identity;
    expected.Get(0, 0) = 0.5f;
    expected.Get(1, 1) = 0.25f;
    expected.Get(0, 3) = 0.125f;
    expected.Get(1, 3) = 0.75f;
    for (int32_t i = 0; i < 16; ++i)
        EXPECT_EQ(matrix.m_Data[i], expected.m_Data[i]) << i;
    ExpectPerObjectVector(LitDraws()[0].vertexLightParams, Vector4f(1.0f, 0.0f, 1.0f, 0.0f));
    // The identity first, then the node's own matrix for the pass.
    const std::vector<std::string> worlds = m_Device->GetTrace().ArgumentsOf(28);
    const std::string identity = "{1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1}, 0";
    const std::string own = "{1 0 0 0 0 1 0 0 0 0 1 0 0 0 1 1}, 0";
    const auto first = std::find(worlds.begin(), worlds.end(), own);
    ASSERT_NE(first, worlds.end());
    ASSERT_NE(first, worlds.begin());
    EXPECT_EQ(*(first - 1), identity) << ::testing::PrintToString(worlds);
}

// A sub-shader with a base pass and a vertex pass draws its base pass per pixel; in a view whose
// culling left its lights out it draws vertex-lit, its vertex pass with the eight-light arrays.
TEST_F(ForwardObjectLightingTest, AViewWithoutCulledLightsDrawsEveryObjectVertexLit)
{
    RetagPlainPasses("FORWARDBASE", "VERTEX");
    const int32_t lamp = AddFrameLight(kLightPoint, Vector3f(1.0f, 2.0f, 3.0f), 0.0f, ColorRGBAf(1.0f, 0.5f, 0.25f, 1.0f));
    AddLitNode(1.0f);
    SetNodeLights({{lamp}});
    BuiltinShaderParamValues& block = GetGfxDevice()->GetBuiltinParamValues();
    const Vector4f untouched(9, 9, 9, 9);

    block.GetWritableVectorParam(kBuiltinVecVertexLightParams) = untouched;
    Render(true);
    ASSERT_EQ(LitDraws().size(), 1u);
    EXPECT_TRUE(LitDraws()[0].vertexLightOn) << "the base pass with its vertex light";
    ExpectPerObjectVector(LitDraws()[0].vertexLightParams, untouched);

    Render(false);
    ASSERT_EQ(LitDraws().size(), 1u);
    ExpectPerObjectVector(LitDraws()[0].vertexLightParams, Vector4f(1.0f, 0.0f, 1.0f, 0.0f));
    const Vector3f viewPosition = PrepareCamera().GetWorldToCameraMatrix().MultiplyPoint3(Vector3f(1.0f, 2.0f, 3.0f));
    ExpectPerObjectVector(LitDraws()[0].eightLightPosition[0], Vector4f(viewPosition.x, viewPosition.y, viewPosition.z, 1.0f));
}

// The opaque list's shadow receivers: per shadow-casting light, the bounds of the objects that
// receive shadows and meet the view's shadow volume; the main light's apart, other per-pixel
// lights each in an entry of their own.
TEST_F(ForwardObjectLightingTest, AnOpaqueListCollectsTheReceiversOfEachShadowCastingLight)
{
    UseBaseAndAdditivePasses();
    const int32_t sun = AddFrameLight(kLightDirectional, Vector3f(0, 0, 0), 0.5f, ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f));
    const int32_t lamp = AddFrameLight(kLightPoint, Vector3f(1.0f, 2.0f, 3.0f), 0.0f, ColorRGBAf(1.0f, 0.0f, 0.0f, 1.0f));
    VisibleLightList& visible = m_Loop.GetFrameSceneData()->m_VisibleLights;
    for (int32_t light : {sun, lamp})
    {
        visible.m_Lights[light].m_LightData->m_Shadows.m_Type = 1;
        visible.m_Lights[light].m_ShadowFlags[0] = visible.m_Lights[light].m_ShadowFlags[1] = 1;
    }
    visible.m_Lights[lamp].m_RenderMode = visible.m_Lights[lamp].m_LightData->m_RenderMode = 1;
    for (float distance : {1.0f, 2.0f, 5.0f})
        AddLitNode(distance).m_RendererData.m_FlagsA |= kRendererReceiveShadows;
    Queue().GetNode(2).m_RendererData.m_FlagsA &= uint8_t(~kRendererReceiveShadows);  // n2 receives none
    SetNodeLights({{sun, lamp}, {sun}, {sun, lamp}});

    RenderSortParameters parameters;
    SetupSortParameters(parameters, PrepareCamera(), false, false);
    dynamic_array<RenderObjectData> objects(kMemTempAlloc), transparent(kMemTempAlloc);
    BuildRenderObjectLists(Queue(), parameters, ShaderReplacement {}, nullptr, 0, objects, transparent);
    SharedSceneData& scene = *m_Loop.GetFrameSceneData();
    const ForwardRangeLights lights {Queue().GetNodes(), &m_Loop.GetForwardLightSets(), scene.m_PerObjectLights,
        &scene.m_VisibleLights};
    RenderBatcher batcher(Queue().GetNodes(), false, true, false);
    ForwardObjectLighting lighting(batcher, lights);
    ForwardShadowState shadows;
    shadows.m_ViewMatrix = PrepareCamera().GetWorldToCameraMatrix();
    shadows.m_ShadowDistance = 50.0f;
    dynamic_array<Material*> materials(kMemTempAlloc);
    dynamic_array<ForwardRenderItem> items(kMemTempAlloc);
    BuildForwardRenderItems(Queue(), objects, materials, items, &lighting, &shadows);

    ASSERT_EQ(shadows.m_MainLight, &visible.m_Lights[sun]);
    EXPECT_EQ(shadows.m_MainShadow.m_Light, &visible.m_Lights[sun]);
    EXPECT_EQ(shadows.m_MainShadow.m_ReceiverBounds.m_Min.z, 0.5f);
    EXPECT_EQ(shadows.m_MainShadow.m_ReceiverBounds.m_Max.z, 2.5f);
    ASSERT_EQ(shadows.m_OtherShadows.size(), 1u);
    EXPECT_EQ(shadows.m_OtherShadows[0].m_Light, &visible.m_Lights[lamp]);
    EXPECT_EQ(shadows.m_OtherShadows[0].m_ReceiverBounds.m_Min.z, 0.5f);
    EXPECT_EQ(shadows.m_OtherShadows[0].m_ReceiverBounds.m_Max.z, 1.5f);
    // n0 and n2 have an additive item for the lamp, n1 has none.
    EXPECT_EQ(items.size(), 5u);
}

/// The forward loop with shadows on: a base and an additive pass, the quality level's shadows all
/// within 40 units, tiers with cascaded shadow maps and the temporary pool.
class ForwardShadowReceiverTest : public ForwardObjectLightingTest
{
protected:
    void SetUp() override
    {
        ForwardObjectLightingTest::SetUp();
        UseBaseAndAdditivePasses();
        m_Quality.Install(kGlobalManagerQualitySettings);
        m_Quality.Get()->SetShadows(2);
        m_Quality.Get()->SetShadowDistance(40.0f);
        m_Graphics.Install(kGlobalManagerGraphicsSettings);
        for (int32_t tier = 0; tier < GraphicsSettings::kTierCount; ++tier)
            m_Graphics.Get()->GetTierSettings(tier).useCascadedShadowMaps = true;
        m_MadePool = GetTempRenderTexturePool() == nullptr;
        CreateTempRenderTexturePool();
        CreateRenderSurfaceRegistry();
    }
    void TearDown() override
    {
        GetTempRenderTexturePool()->DestroyAll();
        DestroyRenderSurfaceRegistry();
        if (m_MadePool)
            DestroyTempRenderTexturePool();
        m_Graphics.Uninstall();
        m_Quality.Uninstall();
        ForwardObjectLightingTest::TearDown();
    }

    ShadowTestQuality m_Quality;
    ShadowTestManager<GraphicsSettings> m_Graphics;
    bool m_MadePool = false;
};

// The receivers of the opaque list sample their lights' shadows and nothing else does: the base
// pass of a receiver with the sun's screen-space texture (cached for the camera, so nothing is
// drawn again), its additive pass for the lamp with the lamp's cube map; a node that receives no
// shadows draws both passes without shadow keywords and never inside the receiver's run. The
// list leaves no shadow keyword behind, and a scene whose lights cast no shadows draws as before:
// the two base passes one run.
TEST_F(ForwardShadowReceiverTest, ReceiversSampleTheirLightsShadowsAndOtherNodesDrawWithout)
{
    constexpr int32_t kSunID = 9101, kLampID = 9102;
    const int32_t sun = AddFrameLight(kLightDirectional, Vector3f(0, 0, 0), 0.5f, ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f));
    const int32_t lamp = AddFrameLight(kLightPoint, Vector3f(1.0f, 2.0f, 3.0f), 0.0f, ColorRGBAf(1.0f, 0.0f, 0.0f, 1.0f));
    VisibleLightList& visible = m_Loop.GetFrameSceneData()->m_VisibleLights;
    visible.m_Lights[sun].m_LightData->ownerInstanceID = kSunID;
    visible.m_Lights[lamp].m_LightData->ownerInstanceID = kLampID;
    visible.m_Lights[lamp].m_RenderMode = visible.m_Lights[lamp].m_LightData->m_RenderMode = 1;
    AddLitNode(1.0f).m_RendererData.m_FlagsA |= kRendererReceiveShadows;                   // n0 receives
    AddLitNode(2.0f).m_RendererData.m_FlagsA &= uint8_t(~kRendererReceiveShadows);         // n1 does not
    SetNodeLights({{sun, lamp}, {sun, lamp}});

    TempRenderTexturePool& pool = *GetTempRenderTexturePool();
    CameraShadowCache cache;
    CachedShadowMap sunShadow;
    sunShadow.m_ShadowMap = pool.GetTempBufferWithFlags(64, 32, 0, 0, 0, 0, 0, 1, 0);
    sunShadow.m_WorldToShadow[0].SetScale(Vector3f(2.0f, 2.0f, 2.0f));
    CachedShadowMap lampShadow;
    lampShadow.m_ShadowMap = pool.GetTempBufferWithFlags(128, 128, 1, kRTFormatShadowMap, 0, 0, 0, 1, 0);
    lampShadow.m_WorldToShadow[0].SetScale(Vector3f(3.0f, 3.0f, 3.0f));
    ASSERT_TRUE(sunShadow.m_ShadowMap != nullptr && lampShadow.m_ShadowMap != nullptr);
    const int32_t sunTexture = sunShadow.m_ShadowMap->GetTextureID();
    const int32_t lampTexture = lampShadow.m_ShadowMap->GetTextureID();
    cache.Insert(sunShadow, kSunID);
    cache.Insert(lampShadow, kLampID);
    const auto render = [&] {
        LitDraws().clear();
        CullResults cullResults;
        cullResults.m_Parameters.m_CullLights = 1;
        RenderSceneForCamera(m_Loop, 1, cullResults, cache, PrepareCamera());
    };

    struct Row
    {
        const char* name;
        bool castShadows;
        // Per draw: the base passes (n0, n1: one run without shadows), then n0's and n1's
        // additive pass for the lamp.
        size_t draws;
        uint32_t items[4];
        uint32_t keywords[4];
        int32_t textures[4];
        float scales[4];
    };
    const uint32_t screen = ShadowKeywordBit(kShadowsScreenKeyword), cube = ShadowKeywordBit(kShadowsCubeKeyword);
    // Without shadowed lights first: the loop never names a shadow texture.
    const Row rows[] = {
        {"lights without shadows", false, 3, {2, 1, 1}, {0, 0, 0}, {0, 0, 0}, {-1.0f, -1.0f, -1.0f}},
        {"shadowed lights", true, 4, {1, 1, 1, 1}, {screen, 0, cube, 0}, {sunTexture, -1, lampTexture, -1},
            {2.0f, -1.0f, 3.0f, -1.0f}},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        for (int32_t light : {sun, lamp})
        {
            visible.m_Lights[light].m_LightData->m_Shadows.m_Type = row.castShadows ? kLightShadowsHard : kLightShadowsNone;
            visible.m_Lights[light].m_ShadowFlags[0] = visible.m_Lights[light].m_ShadowFlags[1] = 1;
        }
        render();
        ASSERT_EQ(LitDraws().size(), row.draws);
        for (size_t i = 0; i < row.draws; ++i)
        {
            SCOPED_TRACE(i);
            const uint32_t kept = LitDraws()[i].shadowKeywords &
                (ShadowKeywordBit(kShadowsScreenKeyword) | ShadowKeywordBit(kShadowsDepthKeyword) | cube);
            EXPECT_EQ(kept, row.keywords[i]);
            EXPECT_EQ(LitDraws()[i].items, row.items[i]);
            if (row.textures[i] >= 0)
            {
                EXPECT_EQ(LitDraws()[i].shadowTexture, row.textures[i]);
            }
            if (row.scales[i] >= 0.0f)
            {
                EXPECT_EQ(LitDraws()[i].worldToShadowScale, row.scales[i]);
            }
        }
        for (int32_t keyword = kShadowsDepthKeyword; keyword <= kShadowsSingleCascadeKeyword; ++keyword)
            EXPECT_FALSE(GetGlobalShaderState().GetKeywords().IsEnabled(keyword)) << "keyword " << keyword << " stayed on";
        EXPECT_EQ(pool.GetUsedCount(), 2u) << "the cached maps stay the camera's, nothing else is taken";
    }

    cache.Clear();
}

// A spot light that shadows a receiver gets its map from the frame's culling through the shadow
// map code: its casters culled for the receiver, a "Shadowmap" of 16-bit depth drawn from the pool
// with the caster in it, sampled by the receiver's additive pass. Once the frame's culling results
// are gone and the camera has emptied its shadow cache, no shadow record, job, cache entry or
// pool texture is left.
TEST_F(ForwardShadowReceiverTest, AShadowedLightsMapComesFromTheFramesCullingAndNothingOutlivesTheFrame)
{
    Material& caster = QueueMaterial(*m_Shader, 2000);
    constexpr int32_t kSpotID = 9201;
    const int32_t sun = AddFrameLight(kLightDirectional, Vector3f(0, 0, 0), 0.5f, ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f));
    const int32_t spot = AddFrameLight(kLightSpot, Vector3f(0.0f, 0.0f, -2.0f), 0.0f, ColorRGBAf(1.0f, 0.0f, 0.0f, 1.0f));
    VisibleLight& spotLight = m_Loop.GetFrameSceneData()->m_VisibleLights.m_Lights[spot];
    spotLight.m_LightData->ownerInstanceID = kSpotID;
    spotLight.m_LightData->m_Shadows.m_Type = kLightShadowsHard;
    spotLight.m_RenderMode = spotLight.m_LightData->m_RenderMode = 1;
    spotLight.m_ShadowFlags[0] = spotLight.m_ShadowFlags[1] = 1;
    spotLight.m_ShadowCullingIndex = 0;
    spotLight.m_ScreenRects[0][2] = spotLight.m_ScreenRects[0][3] = 0.5f;
    AddLitNode(3.0f).m_RendererData.m_FlagsA |= kRendererReceiveShadows;
    SetNodeLights({{sun, spot}});

    TempRenderTexturePool& pool = *GetTempRenderTexturePool();
    ShadowCasterTestDraws().clear();
    const int64_t jobBytes = GetMemoryLabelLiveBytes(kMemTempJobAlloc);
    const int64_t shadowBytes = GetMemoryLabelLiveBytes(kMemShadow);
    CameraShadowCache cache;
    {
        // The frame's culling: the spot light sees one caster between it and the receiver.
        const AABB casterBounds(Vector3f(0.0f, 0.0f, 0.5f), Vector3f(0.5f, 0.5f, 0.5f));
        ShadowTestRenderer casterRenderer(casterBounds, caster.GetSharedState());
        CullingNode casterNode;
        casterNode.m_Renderer = &casterRenderer;
        CullResults results;
        results.m_Parameters.m_CullLights = 1;
        results.m_Parameters.m_SceneNodeLists[kSceneNodeListStatic] = SceneNodeList {&casterBounds, &casterNode, 1};
        ShadowCullingContext camera = MakeShadowTestCamera(Vector3f(0.0f, 0.0f, 0.0f));
        camera.m_ViewportWidth = 640.0f;
        camera.m_ViewportHeight = 480.0f;
        void* input = AllocateMemory(sizeof(ShadowCullingContext), alignof(ShadowCullingContext), kMemTempJobAlloc);
        results.m_ShadowCullingInput = new (input) ShadowCullingContext(camera);
        ShadowCullingData& casters = *results.m_ShadowCullingData.emplace_back();
        casters.m_LightIndex = spot;
        casters.m_CasterBounds = MinMaxAABB(casterBounds.GetMin(), casterBounds.GetMax());
        auto* indices = static_cast<int32_t*>(AllocateMemory(sizeof(int32_t), 16, kMemTempJobAlloc));
        indices[0] = 0;
        casters.m_TemporaryArrays[kSceneNodeListStatic] = indices;
        casters.m_TemporaryArrayCounts[kSceneNodeListStatic] = 1;

        LitDraws().clear();
        RenderSceneForCamera(m_Loop, 1, results, cache, PrepareCamera());

        ASSERT_EQ(LitDraws().size(), 2u) << "the base pass, then the additive pass for the spot light";
        const CachedShadowMap* cached = cache.Find(kSpotID);
        ASSERT_NE(cached, nullptr) << "the drawn map went into the camera's cache";
        ASSERT_NE(cached->m_ShadowMap, nullptr);
        const RenderTexture& map = *cached->m_ShadowMap;
        EXPECT_STREQ(map.GetName(), kShadowMapTextureName);
        EXPECT_EQ(map.GetDepthFormat(), kDepthFormat16);
        EXPECT_EQ(map.GetWidth(), map.GetHeight());
        EXPECT_FALSE(ShadowCasterTestDraws().empty()) << "the caster was drawn into the map";
        EXPECT_EQ(LitDraws()[0].shadowKeywords, 0u) << "the sun casts no shadow";
        EXPECT_EQ(LitDraws()[1].shadowKeywords & ShadowKeywordBit(kShadowsDepthKeyword), ShadowKeywordBit(kShadowsDepthKeyword));
        EXPECT_EQ(LitDraws()[1].shadowTexture, map.GetTextureID());
        EXPECT_EQ(pool.GetUsedCount(), 1u) << "only the cached map is still taken";
    }
    EXPECT_EQ(GetMemoryLabelLiveBytes(kMemTempJobAlloc), jobBytes) << "a shadow record or job outlived the frame";
    cache.Clear();
    EXPECT_EQ(GetMemoryLabelLiveBytes(kMemShadow), shadowBytes) << "the cache kept an entry";
    EXPECT_EQ(pool.GetUsedCount(), 0u);

    ShadowCasterTestDraws().clear();
}

// A callback of the opaque or transparent events that destroys the camera takes the camera's
// render loop, and the items in it, along: the scene stops there and touches neither again, but
// still puts the device's wireframe state back.
TEST_F(ForwardRenderLoopTest, ACameraDestroyedByAForwardEventEndsItsSceneUntouched)
{
    Material& geometry = QueueMaterial(*m_Shader, 2000);
    Material& transparent = QueueMaterial(*m_Shader, 3000);
    for (const int32_t event : {10, 16})
    {
        SCOPED_TRACE(event);
        ForwardLoopDraws().clear();
        DropNodeMaterials();
        Queue().TruncateNodes(0);
        AddNode(1.0f, {&geometry});
        AddNode(2.0f, {&transparent});
        Camera& camera = PrepareCamera();
        static Camera** s_Doomed = nullptr;
        s_Doomed = &m_Camera;
        camera.AddRenderEventCallback(
            [](Camera&, void*) {
                DestroyObjectInstance(*s_Doomed);
                *s_Doomed = nullptr;
                GetGfxDevice()->SetWireframe(true);
            },
            nullptr, event);
        CullResults cullResults;
        cullResults.m_SharedSceneData = m_Loop.GetFrameSceneData();
        cullResults.m_SharedSceneData->AddReference();
        CameraShadowCache shadows;

        RenderSceneForCamera(camera.GetRenderLoop(), 1, cullResults, shadows, camera);

        EXPECT_EQ(m_Camera, nullptr);
        EXPECT_FALSE(GetGfxDevice()->GetWireframe()) << "the wireframe state is put back on every path";
        EXPECT_EQ(ForwardLoopDraws(), event == 10 ? std::vector<std::string> {} : std::vector<std::string> {"n0"});
        s_Doomed = nullptr;
    }
}

namespace
{
/// A device that keeps the SH the built-in block held at each of its draws.
class SHRecordingDevice final : public TracingGfxDevice
{
public:
    using TracingGfxDevice::TracingGfxDevice;
    void DrawBuffers(GfxBuffer* indexBuffer, const VertexStreamSource* vertexStreams, int32_t streamCount,
        const DrawBuffersRange* ranges, int32_t rangeCount, VertexDeclaration* declaration, uint32_t channelMask) override
    {
        LitDraw draw;
        const BuiltinShaderParamValues& builtins = GetBuiltinParamValues();
        for (int i = 0; i < SphericalHarmonicsL2::kShaderConstantCount; ++i)
            draw.sh[i] = builtins.GetVectorParam(kBuiltinVecSHAr + i);
        for (int32_t i = 0; i < kForwardEightLightCount; ++i)
        {
            draw.eightLightColor[i] = builtins.GetVectorParam(kBuiltinVecLightColor0 + i);
            draw.eightLightPosition[i] = builtins.GetVectorParam(kBuiltinVecLightPosition0 + i);
        }
        draw.vertexLightParams = builtins.GetVectorParam(kBuiltinVecVertexLightParams);
        m_Draws.push_back(draw);
        TracingGfxDevice::DrawBuffers(indexBuffer, vertexStreams, streamCount, ranges, rangeCount, declaration, channelMask);
    }
    std::vector<LitDraw> m_Draws;
};

/// Mesh renderers drawn as a camera frame draws them: their nodes built by the camera's own queue
/// build (the culling results' shared scene data) from the renderer registry, then the forward loop.
class CameraFrameProbeLightingTest : public ForwardObjectLightingTest
{
protected:
    std::unique_ptr<TracingGfxDevice> MakeDevice() override
    {
        return std::make_unique<SHRecordingDevice>(kGfxRendererOpenGLCore);
    }
    void SetUp() override
    {
        ForwardObjectLightingTest::SetUp();
        // The filter tells its renderer of the mesh, whose bounds then follow the transform.
        PrepareRendererClassesMessageTable().Build();
    }
    void TearDown() override
    {
        for (GameObject* gameObject : m_GameObjects)
            DestroyObject(gameObject);
        if (m_Mesh != nullptr)
            DestroyObjectInstance(m_Mesh);
        ForwardObjectLightingTest::TearDown();
    }
    SHRecordingDevice& Device() { return static_cast<SHRecordingDevice&>(*m_Device); }

    /// A lattice of 3 x 3 x 3 probes two units apart around (0, 0, 5) as the scene's light probes.
    void InstallProbeLattice()
    {
        m_Grid = MakeLightProbeTestGrid(3, 3, 3, 2.0f, Vector3f(-2.0f, -2.0f, 3.0f));
        m_Probes = static_cast<LightProbes*>(CreateObjectOfType(LightProbes::GetClassTypeRecord()));
        m_Lightmaps = static_cast<LightmapSettings*>(CreateObjectOfType(LightmapSettings::GetClassTypeRecord()));
        ASSERT_TRUE(m_Probes != nullptr && m_Lightmaps != nullptr);
        ASSERT_TRUE(LoadLightProbeTestGrid(*m_Probes, m_Grid));
        m_Lightmaps->SetLightProbes(m_Probes);
        ASSERT_TRUE(SetGlobalManagerByIndex(kGlobalManagerLightmapSettings, m_Lightmaps));
    }
    /// A one-triangle mesh around its origin, uploaded.
    Mesh& TriangleMesh()
    {
        m_Mesh = static_cast<Mesh*>(CreateObjectOfType(Mesh::GetClassTypeRecord()));
        m_Mesh->ResizeVertices(3, 0x01);
        dynamic_array<uint8_t> indices(kMemVertexData);
        for (uint8_t index : {0, 1, 2})
        {
            indices.push_back(index);
            indices.push_back(0);
        }
        dynamic_array<SubMesh> subMeshes;
        SubMesh subMesh;
        subMesh.indexCount = 3;
        subMesh.vertexCount = 3;
        subMeshes.push_back(subMesh);
        m_Mesh->SetIndexData(indices, subMeshes);
        m_Mesh->SetBounds(AABB(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.25f, 0.25f, 0.25f)));
        m_Mesh->UpdateDeviceBuffers(*m_Device);
        return *m_Mesh;
    }
    /// An active mesh renderer at `position` drawing the fixture's material with `probeUsage`.
    void AddMeshRenderer(Mesh& mesh, const Vector3f& position, uint32_t probeUsage)
    {
        GameObject& gameObject = CreateGameObject("Lit", {"Transform", "MeshFilter", "MeshRenderer"});
        m_GameObjects.push_back(&gameObject);
        static_cast<Transform*>(FindComponentOfType(gameObject, *Transform::GetClassTypeRecord()))->SetPosition(position);
        static_cast<MeshFilter*>(FindComponentOfType(gameObject, *MeshFilter::GetClassTypeRecord()))->SetMesh(&mesh);
        MeshRenderer& renderer =
            *static_cast<MeshRenderer*>(FindComponentOfType(gameObject, *MeshRenderer::GetClassTypeRecord()));
        renderer.SetMaterialCount(1);
        renderer.SetMaterial(m_Material->GetInstanceID(), 0);
        renderer.SetLightProbeUsage(probeUsage);
    }
    /// The camera's frame over every renderer of the registry: its culling results with all of them
    /// visible, the loop data made from their shared scene data as the camera's render makes it.
    void RenderCameraFrame()
    {
        RendererRegistry& registry = GetRendererRegistry();
        RegistryFlattenRun::UpdateRenderers(registry);
        // The fixture's own frame data goes; the camera's takes its place.
        DropNodeMaterials();
        Device().m_Draws.clear();
        {
            CullResults results;
            CullingParameters& parameters = results.m_Parameters;
            // The view's lights as its light culling leaves them, directional ones first; the
            // results own them from here.
            for (const VisibleLight& light : m_CulledLights)
            {
                results.m_VisibleLights.m_Lights.push_back(light);
                ++results.m_VisibleLights.m_KindCounts[light.m_LightType == kLightDirectional ? 0 : 2];
            }
            parameters.m_CullLights = m_CulledLights.empty() ? 0 : 1;
            m_CulledLights.clear();
            for (SceneNodeList& list : parameters.m_SceneNodeLists)
                list = SceneNodeList();
            parameters.m_SceneNodeLists[kSceneNodeListDynamic] = {registry.GetDynamicBounds(), registry.GetDynamicNodes(),
                uint64_t(registry.GetDynamicNodeCount())};
            results.AllocateCullingOutput(parameters.m_SceneNodeLists);
            IndexList& visible = results.m_Output.m_Visible[kSceneNodeListDynamic];
            for (int32_t i = 0; i < visible.m_Capacity; ++i)
                visible.m_Indices[i] = i;
            visible.m_Size = visible.m_Capacity;
            CreateRenderLoopData(m_Loop, &PrepareCamera(), results.GetOrCreateSharedSceneData());
            CameraShadowCache shadows;
            RenderSceneForCamera(m_Loop, 1, results, shadows, PrepareCamera());
        }
        // The camera's nodes hold material references their queue's clean-up drops.
        ReleaseRenderLoopData(m_Loop);
        void* block = AllocateMemory(sizeof(SharedSceneData), alignof(SharedSceneData), kMemRenderer);
        SharedSceneData* data = new (block) SharedSceneData();
        data->m_MemLabel = kMemRenderer;
        CreateRenderLoopData(m_Loop, nullptr, *data);
        data->Release();
    }

    LightProbeTestGrid m_Grid;
    Mesh* m_Mesh = nullptr;
    std::vector<GameObject*> m_GameObjects;
    /// The next frame's culled lights (directional ones first), given to its culling results.
    std::vector<VisibleLight> m_CulledLights;
};
} // namespace

// The camera's queue build samples the probes for its nodes: a renderer on a probe draws with
// that probe's SH, one halfway along a lattice edge with the mean of the edge's two probes, and
// one that samples no probes with the ambient probe.
TEST_F(CameraFrameProbeLightingTest, AProbeLitRendererInACameraFrameDrawsWithItsProbesSH)
{
    InstallAmbient();
    InstallProbeLattice();
    Mesh& mesh = TriangleMesh();
    // Probe 13 is the lattice's centre at (0, 0, 5), probe 14 the next one along x.
    ASSERT_EQ(m_Grid.positions[13], Vector3f(0.0f, 0.0f, 5.0f));
    ASSERT_EQ(m_Grid.positions[14], Vector3f(2.0f, 0.0f, 5.0f));
    SphericalHarmonicsL2 edge;
    for (int i = 0; i < SphericalHarmonicsL2::kCoefficientCount; ++i)
        edge.m_Coefficients[i] = 0.5f * (m_Grid.coefficients[13].m_Coefficients[i] + m_Grid.coefficients[14].m_Coefficients[i]);
    struct Case
    {
        const char* name;
        Vector3f position;
        uint32_t probeUsage;
        const SphericalHarmonicsL2* expected;
    };
    const Case cases[] = {
        {"on the centre probe", Vector3f(0.0f, 0.0f, 5.0f), kLightProbeUsageBlendProbes, &m_Grid.coefficients[13]},
        {"halfway along an edge", Vector3f(1.0f, 0.0f, 5.0f), kLightProbeUsageBlendProbes, &edge},
        {"probes off", Vector3f(0.0f, 0.0f, 5.0f), kLightProbeUsageOff, &m_Ambient},
    };
    for (const Case& testCase : cases)
    {
        SCOPED_TRACE(testCase.name);
        for (GameObject* gameObject : m_GameObjects)
            DestroyObject(gameObject);
        m_GameObjects.clear();
        AddMeshRenderer(mesh, testCase.position, testCase.probeUsage);

        RenderCameraFrame();

        ASSERT_EQ(Device().m_Draws.size(), 1u);
        ExpectSH(Device().m_Draws[0], *testCase.expected);
    }
}

// The camera frame's own per-object light lists reach a vertex-lit pass: the two directional lights
// and the lamp that reaches the renderer fill three slots of the eight-light arrays, in view space,
// and the other five stay black.
TEST_F(CameraFrameProbeLightingTest, AVertexLitRendererInACameraFrameDrawsWithItsViewsLightsInTheEightLightArrays)
{
    RetagPlainPasses("VERTEX", "VERTEXLM");
    Mesh& mesh = TriangleMesh();
    AddMeshRenderer(mesh, Vector3f(0.0f, 0.0f, 5.0f), kLightProbeUsageOff);
    m_CulledLights.push_back(MakeVisibleLight(kLightDirectional, Vector3f(0, 0, 0), 0.5f, ColorRGBAf(1.0f, 0.5f, 0.25f, 1.0f)));
    m_CulledLights.push_back(MakeVisibleLight(kLightDirectional, Vector3f(0, 0, 0), 2.0f, ColorRGBAf(0.25f, 0.5f, 1.0f, 1.0f)));
    VisibleLight lamp = MakeVisibleLight(kLightPoint, Vector3f(1.0f, 0.0f, 4.0f), 0.0f, ColorRGBAf(0.0f, 1.0f, 0.0f, 1.0f));
    lamp.m_Position = Vector3f(1.0f, 0.0f, 4.0f);
    lamp.m_Range = lamp.m_LightData->m_Range;
    m_CulledLights.push_back(lamp);
    // What the arrays should hold for each light, in any slot: its colour and its view-space
    // position (a direction towards a directional light).
    const Matrix4x4f view = PrepareCamera().GetWorldToCameraMatrix();
    std::vector<std::pair<Vector4f, Vector4f>> expected;
    for (const VisibleLight& light : m_CulledLights)
    {
        const LightShaderRecord& record = light.m_LightData->shaderRecord;
        const Vector3f p(record.position.x, record.position.y, record.position.z);
        Vector4f position;
        if (record.type == kLightDirectional)
        {
            const Vector3f d = view.MultiplyVector3(p);
            position = Vector4f(-d.x, -d.y, -d.z, 0.0f);
        }
        else
        {
            const Vector3f v = view.MultiplyPoint3(p);
            position = Vector4f(v.x, v.y, v.z, 1.0f);
        }
        expected.emplace_back(Vector4f(record.color.r, record.color.g, record.color.b, 1.0f), position);
    }

    RenderCameraFrame();

    ASSERT_EQ(Device().m_Draws.size(), 1u);
    const LitDraw& draw = Device().m_Draws[0];
    ExpectPerObjectVector(draw.vertexLightParams, Vector4f(3.0f, 0.0f, 1.0f, 0.0f));
    for (const auto& [color, position] : expected)
    {
        const auto holds = [&](int32_t slot) {
            return CompareApproximately(draw.eightLightColor[slot], color, 1e-5f) &&
                CompareApproximately(draw.eightLightPosition[slot], position, 1e-4f);
        };
        EXPECT_TRUE(holds(0) || holds(1) || holds(2)) << "a light missing from the first three slots";
    }
    for (int32_t i = 3; i < kForwardEightLightCount; ++i)
    {
        SCOPED_TRACE(i);
        ExpectPerObjectVector(draw.eightLightColor[i], Vector4f(0.0f, 0.0f, 0.0f, 0.0f));
    }
}
