// The tree renderer's draws over the project's tree shaders as the shader fixture file stores them,
// on the tracing device reporting the fixture's GLSL program type: a mesh tree and a far tree's
// billboard are culled, flattened and drawn as the render loop does (the material's pass, the node's
// own values, the draw), and every value the tree renderer set arrives at the slot of the program
// bound for the draw.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/GfxDevice/Caps/GraphicsCaps.h"
#include "Runtime/GfxDevice/Programs/GpuProgram.h"
#include "Runtime/GfxDevice/Programs/GpuProgramFactory.h"
#include "Runtime/GfxDevice/Programs/GpuProgramParameters.h"
#include "Runtime/GfxDevice/Programs/GpuProgramValueStream.h"
#include "Runtime/GfxDevice/Programs/ShaderStagePrograms.h"
#include "Runtime/GfxDevice/RenderNodes/RenderNode.h"
#include "Runtime/GfxDevice/RenderNodes/RenderNodeQueue.h"
#include "Runtime/GfxDevice/ShaderState/GlobalShaderState.h"
#include "Runtime/GfxDevice/TestSupport/Tests/GpuCapabilitiesPresets.h"
#include "Runtime/GfxDevice/TestSupport/Tests/TracingGfxDevice.h"
#include "Runtime/Objects/Destruction/DestroyObject.h"
#include "Runtime/Objects/Managers/GlobalManagerTable.h"
#include "Runtime/Player/Shaders/PropertyNameServices.h"
#include "Runtime/Rendering/Core/IntermediateRendererCameraMap.h"
#include "Runtime/Rendering/Core/IntermediateRenderers.h"
#include "Runtime/Rendering/Culling/ScriptableCullingParameters.h"
#include "Runtime/Rendering/Materials/Material.h"
#include "Runtime/Rendering/Meshes/Mesh.h"
#include "Runtime/Rendering/Shaders/Passes/ShaderState.h"
#include "Runtime/Rendering/Shaders/Programs/ShaderProgramSet.h"
#include "Runtime/Rendering/Shaders/ScriptMapper.h"
#include "Runtime/Rendering/Shaders/ShaderKeywords.h"
#include "Runtime/Terrain/TerrainData/TerrainData.h"
#include "Runtime/Terrain/Trees/TreeDatabase.h"
#include "Runtime/Terrain/Trees/TreeRenderNode.h"
#include "Runtime/Terrain/Trees/TreeRenderer.h"
#include "Runtime/Terrain/Trees/Tests/TreeTestSupport.h"
#include "Tests/ShaderFixtures/Tests/ShaderFixtureFileReading.h"
#include "Tests/ShaderFixtures/TreeFixtureShaders.h"

namespace
{
constexpr int32_t kTreeDrawCameraID = 7421;

GpuProgram* MakeTreeDrawTestProgram(int32_t, const void*, size_t, GpuProgramParameters*, const char*, void*)
{
    return new GpuProgram(false);
}

/// One value as the bound vertex program reads it: its slot and its floats.
struct BoundValue
{
    int32_t slot = -1;
    std::vector<float> floats;
};
using BoundValues = std::map<std::string, BoundValue>;

/// Walks the global block of a value stream over `params`, entry by entry.
void ReadBoundValues(const GpuProgramParameters& params, const uint8_t* begin, const uint8_t* end, BoundValues& out)
{
    const uint8_t* after = ReadValueBlock(begin, end, params, -1, [&](int32_t position, int32_t count, const uint8_t* values) {
        const ValueParameter& value = params.m_ValueParams[size_t(position)];
        const size_t floats = size_t(value.m_RowCount) * size_t(value.m_ColCount) * size_t(count);
        BoundValue& bound = out[GetPropertyNameString(value.m_NameID)];
        bound.slot = value.m_Index;
        bound.floats.resize(floats);
        std::memcpy(bound.floats.data(), values, floats * sizeof(float));
    });
    EXPECT_NE(after, nullptr) << "the stream's value block reads to its end";
}

/// The tracing device keeping, per draw, the vertex program bound and the values it reads: the
/// pass's stream, then the per-object values the render loop applies over it.
class TreeDrawCaptureDevice final : public TracingGfxDevice
{
public:
    struct Draw
    {
        const GpuProgram* program = nullptr;
        BoundValues values;
        /// The device's object matrix, which the programs read as "quelt_ObjectToWorld".
        Matrix4x4f world;
    };

    TreeDrawCaptureDevice() : TracingGfxDevice(kGfxRendererOpenGLCore) {}

    void SetShadersThreadable(const ShaderStagePrograms& programs, const PreparedShaderValues& values) override
    {
        TracingGfxDevice::SetShadersThreadable(programs, values);
        const int32_t vertex = kShaderStateVertexSlot;
        m_Program = programs.programs[vertex];
        m_Parameters = programs.parameters[vertex];
        m_Values.clear();
        if (m_Parameters != nullptr && values.values[vertex] != nullptr)
            ReadBoundValues(*m_Parameters, values.values[vertex], values.values[vertex] + values.sizes[vertex], m_Values);
    }
    void ApplyPropertiesToCurrentProgram(const ShaderParameterSheet& properties) override
    {
        TracingGfxDevice::ApplyPropertiesToCurrentProgram(properties);
        if (m_Parameters == nullptr)
            return;
        dynamic_array<uint8_t> stream(kMemTempAlloc);
        PrepareValues(*m_Parameters, properties, stream);
        ReadBoundValues(*m_Parameters, stream.data(), stream.data() + stream.size(), m_Values);
    }
    void DrawBuffers(GfxBuffer* indexBuffer, const VertexStreamSource* streams, int32_t streamCount,
        const DrawBuffersRange* ranges, int32_t rangeCount, VertexDeclaration* declaration, uint32_t channels) override
    {
        TracingGfxDevice::DrawBuffers(indexBuffer, streams, streamCount, ranges, rangeCount, declaration, channels);
        draws.push_back({m_Program, m_Values, GetWorldMatrix()});
    }

    std::vector<Draw> draws;

private:
    const GpuProgram* m_Program = nullptr;
    const GpuProgramParameters* m_Parameters = nullptr;
    BoundValues m_Values;
};

class TreeFixtureShaderDrawTest : public ShaderFixtureFileReading
{
protected:
    void SetUp() override
    {
        ShaderFixtureFileReading::SetUp();
        KeepObjectManagerAndDevices();
        m_Device = std::make_unique<TreeDrawCaptureDevice>();
        GpuCapabilities caps;
        MakeGpuCapabilitiesPreset(GpuCapabilitiesPreset::kLlvmpipeLike, caps);
        caps.supportedGpuProgramTypes[0] = kShaderFixtureGLSLProgramType;
        caps.supportedGpuProgramTypeCount = 1;
        m_Device->SetCaps(caps);
        SetGLGpuProgramCreation(&MakeTreeDrawTestProgram);
        InstallDevice(m_Device.get());

        FillGlobalManagerTableTypes();
        m_PreviousMapper = GetScriptMapper();
        m_Mapper = static_cast<ScriptMapper*>(CreateObjectOfType(ScriptMapper::GetClassTypeRecord()));
        ASSERT_TRUE(SetGlobalManagerByIndex(kGlobalManagerScriptMapper, m_Mapper));
        m_Billboard = &ReadAndApplyShader(kShaderFixtureTreeBillboard);
        m_Mapper->GetShaders().Add(m_Billboard->GetInstanceID(), core::string("Hidden/TerrainEngine/BillboardTree"));
        m_Imposter = &ReadAndApplyShader(kShaderFixtureTreeMeshImposter);
        // The file names the imposter shader by its path; read alone, the mesh shader is handed it.
        m_Mesh = &ReadShader(kShaderFixtureTreeMesh);
        m_Mesh->GetDependencies().clear();
        m_Mesh->GetDependencies().push_back(ShaderReference {m_Imposter->GetInstanceID()});
        m_Mesh->AfterStateRead();
        m_Mesh->ApplyLoadedState(0);
        for (Shader* shader : {m_Billboard, m_Imposter, m_Mesh})
            ASSERT_TRUE(shader->IsSupported()) << shader->GetName();

        m_Terrain = static_cast<TerrainData*>(CreateObjectOfType(TerrainData::GetClassTypeRecord()));
        m_Terrain->GetHeightmap().SetResolution(33);
        m_Terrain->GetHeightmap().SetSize(Vector3f(1000.0f, 50.0f, 1000.0f));
        auto* mesh = static_cast<Mesh*>(CreateObjectOfType(Mesh::GetClassTypeRecord()));
        const Vector3f corners[] = {Vector3f(-1, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 4, 0)};
        mesh->SetVertices(corners, 3);
        const uint16_t triangle[] = {0, 1, 2};
        mesh->SetIndices16(triangle, 3, 0, 0, true);
        m_Assets.push_back(mesh);
        Material* material = Material::CreateMaterial(m_Mesh, 0);
        m_Assets.push_back(material);
        GameObject& prefab = MakeMeshTreePrefab("Pine", *mesh, {material->GetInstanceID()});
        m_GameObjects.push_back(&prefab);
        TreePrototype prototype;
        prototype.prefab.m_InstanceID = prefab.GetInstanceID();
        Trees().SetTreePrototypes(&prototype, 1);
        ASSERT_EQ(Trees().GetPrototypeData()[0].kind, kTreePrototypeMeshTree);
    }
    void TearDown() override
    {
        m_Queue.Cleanup();
        m_Renderer.reset();
        FreeRetiredTreeRenderNodes();
        GetIntermediateRendererCameraMap().Erase(kTreeDrawCameraID);
        DestroyObjectInstance(m_Terrain);
        for (GameObject* gameObject : m_GameObjects)
            DestroyObject(gameObject);
        for (Object* object : m_Assets)
            DestroyObjectInstance(object);
        SetGlobalManagerByIndex(kGlobalManagerScriptMapper, m_PreviousMapper);
        DestroyObjectInstance(m_Mapper);
        // The shaders go before the device that made their programs.
        for (Shader* shader : m_Shaders)
            DestroyObjectInstance(shader);
        m_Shaders.clear();
        SetGLGpuProgramCreation(nullptr);
        ShaderFixtureFileReading::TearDown();
        m_Device.reset();
    }

    TreeDatabase& Trees() { return m_Terrain->GetTreeDatabase(); }
    void AddTree(float x, float z, ColorRGBA32 tint)
    {
        TreeInstance instance;
        instance.position = Vector3f(x / 1000.0f, 0.0f, z / 1000.0f);
        instance.widthScale = 1.0f;
        instance.heightScale = 1.0f;
        instance.color = tint;
        instance.lightmapColor = ColorRGBA32(255, 255, 255, 255);
        Trees().GetInstances().push_back(instance);
    }
    TreeRenderer& Renderer()
    {
        if (!m_Renderer)
            m_Renderer = std::make_unique<TreeRenderer>(Trees(), Vector3f(0, 0, 0));
        return *m_Renderer;
    }
    /// An orthographic camera at the origin looking along +z whose box holds the whole terrain.
    static ScriptableCullingParameters Camera()
    {
        ScriptableCullingParameters camera {};
        camera.m_Culling.m_SceneMask = 0x8000000000000000ull;
        Matrix4x4f ortho = Matrix4x4f::identity;
        for (int32_t k : {0, 5, 10})
            ortho.m_Data[k] = 1.0f / 3000.0f;
        camera.m_Culling.m_CullingMatrix = ortho;
        camera.m_Forward = Vector3f(0, 0, 1);
        camera.m_Rotation = Vector3f(0.5f, 1.0f, 0.0f);
        camera.m_CameraKey.m_CameraInstanceID = kTreeDrawCameraID;
        return camera;
    }
    /// The render loop's part for one renderer: a node, its first material's pass, its own values
    /// over the pass's, its draw. The node's index, or kNoRenderNode.
    uint32_t FlattenAndDraw(RendererInterface& renderer, Material& material)
    {
        RenderNodeFlattenContext context;
        context.m_Renderer = &renderer;
        context.m_NodeIndex = static_cast<uint32_t>(m_Queue.AddNode());
        const uint32_t index = renderer.AddAsRenderNode(m_Queue, context);
        if (index == kNoRenderNode)
            return index;
        const uint32_t channels = material.SetPass(0, GetGlobalShaderState());
        const RenderNode& node = m_Queue.GetNode(index);
        if (ShaderParameterSheet* own = node.GetCustomProperties())
            GetGfxDevice()->ApplyPropertiesToCurrentProgram(*own);
        SetWorldMatrixAndType(node.GetWorldMatrix(), node.GetTransformType());
        EXPECT_NE(node.m_DrawCallback, nullptr);
        if (node.m_DrawCallback != nullptr)
            node.m_DrawCallback(m_Queue.GetNodes(), index, channels, 0);
        return index;
    }
    /// The program the shader's pass 0 binds for its vertex stage.
    const GpuProgram* VertexProgramOf(Material& material)
    {
        m_Device->draws.clear();
        ShaderProgram* programs[6] = {};
        material.SetPass(0, GetGlobalShaderState(), 0, false, nullptr, programs);
        ShaderProgram* vertex = programs[kShaderStateVertexSlot];
        return vertex != nullptr ? vertex->GetGpuProgramAtomic() : nullptr;
    }

    std::unique_ptr<TreeDrawCaptureDevice> m_Device;
    ScriptMapper* m_Mapper = nullptr;
    Object* m_PreviousMapper = nullptr;
    Shader* m_Billboard = nullptr;
    Shader* m_Imposter = nullptr;
    Shader* m_Mesh = nullptr;
    TerrainData* m_Terrain = nullptr;
    std::unique_ptr<TreeRenderer> m_Renderer;
    std::vector<GameObject*> m_GameObjects;
    std::vector<Object*> m_Assets;
    RenderNodeQueue m_Queue;
};

void ExpectFloats(const BoundValues& values, const char* name, int32_t slot, const std::vector<float>& expected)
{
    SCOPED_TRACE(name);
    const auto found = values.find(name);
    ASSERT_NE(found, values.end()) << "the bound program reads no value " << name;
    EXPECT_EQ(found->second.slot, slot);
    ASSERT_EQ(found->second.floats.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_NEAR(found->second.floats[i], expected[i], 1e-6f) << i;
}

} // namespace

// A tree 20 m away is drawn as its mesh through "Test/TreeMesh": its material copy's colour at slot
// 2, the tree's tint from its node at slot 3, the node's matrix as the device's object matrix. A tree 80 m away is
// a near billboard drawn through "Hidden/TerrainEngine/BillboardTree", reading the billboard camera's
// right and up vectors the renderer gave the billboard meshes at slots 1 and 2.
TEST_F(TreeFixtureShaderDrawTest, TheMeshAndBillboardDrawsBindTheTreeShadersWithTheRenderersValuesAtTheirSlots)
{
    AddTree(20.0f, 0.0f, ColorRGBA32(255, 51, 0, 255));
    AddTree(0.0f, 80.0f, ColorRGBA32(0, 255, 102, 255));
    LogCapture log;
    GetIntermediateRendererCameraMap().Clear(kTreeDrawCameraID, 0);
    Renderer().Render(Camera(), nullptr, 0, 0, 100.0f, 50.0f, 5.0f);
    EXPECT_FALSE(log.Contains("Unable to find shaders used for the terrain engine"));
    ASSERT_EQ(Renderer().GetMeshTrees().size(), 1u);
    ASSERT_EQ(Renderer().GetNearBillboards().size(), 1u);

    // The mesh tree, culled as the terrain hands it over.
    dynamic_array<CullingNode> nodes(kMemTempAlloc);
    dynamic_array<AABB> bounds(kMemTempAlloc);
    Renderer().CollectTreeRenderers(nodes, bounds);
    ASSERT_EQ(nodes.size(), 1u);
    auto* meshNode = static_cast<TreeRenderNode*>(const_cast<RendererInterface*>(nodes[0].m_Renderer));
    const TreePrototypeData& prototype = Trees().GetPrototypeData()[0];
    ASSERT_NE(prototype.materials[0], nullptr);
    Material& meshMaterial = *prototype.materials[0];
    EXPECT_EQ(meshMaterial.GetShader(), m_Mesh);
    const GpuProgram* meshProgram = VertexProgramOf(meshMaterial);
    ASSERT_NE(meshProgram, nullptr);
    const uint32_t meshIndex = FlattenAndDraw(*meshNode, meshMaterial);
    ASSERT_NE(meshIndex, kNoRenderNode);
    EXPECT_EQ(m_Queue.GetNode(meshIndex).m_RendererWord, uint32_t(kTreeRenderNodeMesh));
    ASSERT_EQ(m_Device->draws.size(), 1u);
    {
        const TreeDrawCaptureDevice::Draw& draw = m_Device->draws[0];
        EXPECT_EQ(draw.program, meshProgram) << "the draw binds Test/TreeMesh's program";
        const Vector4f color = meshMaterial.GetVector(TreeTestPropertyID("_Color"));
        ExpectFloats(draw.values, "_Color", 2, {color.x, color.y, color.z, color.w});
        ExpectFloats(draw.values, "_TreeInstanceColor", 3, {1.0f, 0.2f, 0.0f, 1.0f});
        for (int32_t k = 0; k < 16; ++k)
            EXPECT_EQ(draw.world.m_Data[k], meshNode->GetRendererData().m_WorldMatrix.m_Data[k]) << k;
        EXPECT_NEAR(draw.world.Get(0, 3), 20.0f, 1e-4f) << "the tree's place";
    }

    // The near billboard: one mesh among the camera's intermediate renderers, drawn with the
    // renderer's billboard material.
    ASSERT_EQ(Renderer().GetNearBillboardMeshes().size(), 1u);
    Material* billboardMaterial = Renderer().GetBillboardMaterial();
    ASSERT_NE(billboardMaterial, nullptr);
    EXPECT_EQ(billboardMaterial->GetShader(), m_Billboard);
    const GpuProgram* billboardProgram = VertexProgramOf(*billboardMaterial);
    ASSERT_NE(billboardProgram, nullptr);
    EXPECT_NE(billboardProgram, meshProgram);
    IntermediateRenderers* list = GetIntermediateRendererCameraMap().Find(kTreeDrawCameraID);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->GetCount(), 1u);
    ASSERT_NE(FlattenAndDraw(list->GetRenderer(0), *billboardMaterial), kNoRenderNode);
    ASSERT_EQ(m_Device->draws.size(), 1u);
    const TreeDrawCaptureDevice::Draw& draw = m_Device->draws[0];
    EXPECT_EQ(draw.program, billboardProgram);
    const Vector4f right = SheetVector(Renderer().GetBillboardSheet(), "_TreeBillboardCameraRight");
    const Vector4f up = SheetVector(Renderer().GetBillboardSheet(), "_TreeBillboardCameraUp");
    EXPECT_GT(std::fabs(right.x) + std::fabs(right.y) + std::fabs(right.z), 0.5f) << "the renderer set the camera's right";
    ExpectFloats(draw.values, "_TreeBillboardCameraRight", 1, {right.x, right.y, right.z, right.w});
    ExpectFloats(draw.values, "_TreeBillboardCameraUp", 2, {up.x, up.y, up.z, up.w});
    ASSERT_NE(draw.values.find("quelt_MatrixVP"), draw.values.end());
    EXPECT_EQ(draw.values.at("quelt_MatrixVP").slot, 0);
}
