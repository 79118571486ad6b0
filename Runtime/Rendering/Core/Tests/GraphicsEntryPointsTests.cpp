// The graphics entry points scripts call: the immediate mesh draws after material SetPass (refused
// without one or after a failed one, drawn with the rendering camera's view), the global vector
// read of a name set only as a float, the atlas generator's single-atlas rule, and the instanced
// and indirect scene draws' renderers over a mesh.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/GfxDevice/Geometry/DrawBuffersRange.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/Programs/GpuProgramParameters.h"
#include "Runtime/GfxDevice/Batching/InstancingProps.h"
#include "Runtime/GfxDevice/RenderNodes/MeshIntermediateRenderers.h"
#include "Runtime/GfxDevice/Null/NullGfxDevice.h"
#include "Runtime/GfxDevice/RenderNodes/RenderNodeQueue.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/Camera/Tests/RenderManagerTestScope.h"
#include "Runtime/GfxDevice/RenderNodes/RenderNode.h"
#include "Runtime/GfxDevice/ShaderState/ShaderParameterSheet.h"
#include "Runtime/Rendering/Core/GraphicsScriptDraws.h"
#include "Runtime/Rendering/Core/IntermediateRenderer.h"
#include "Runtime/Rendering/Core/IntermediateRenderers.h"
#include "Runtime/Rendering/Culling/RendererRegistry.h"
#include "Runtime/Rendering/Materials/Material.h"
#include "Runtime/Rendering/Meshes/MeshBuffers.h"
#include "Runtime/Rendering/Meshes/Tests/MeshTestFixtures.h"
#include "Runtime/Rendering/Meshes/VertexLayout.h"
#include "Runtime/Rendering/Shaders/SetPassState.h"
#include "Runtime/Rendering/Shaders/Shader.h"
#include "Runtime/Rendering/Shaders/ShaderPropertyNames.h"
#include "Runtime/Rendering/Textures/Texture2D.h"

namespace
{
// A null device that keeps, per draw, the channel mask, the matrices, the range's index and
// instance counts, and for an indirect draw its arguments buffer and offset.
class EntryPointDrawDevice : public NullGfxDevice
{
public:
    // Both recording calls fill this struct by position, so a new field belongs at the end; one
    // placed in the middle would shift the values. Fields left out of the list keep their defaults
    // of zero.
    struct Draw
    {
        uint32_t channels;
        Matrix4x4f view;
        Matrix4x4f world;
        int32_t indexCount = 0;
        int32_t instanceCount = 0;
        ComputeBufferID argumentBuffer = 0;
        uint32_t argumentOffset = 0;
    };
    void DrawBuffers(GfxBuffer*, const VertexStreamSource*, int32_t, const DrawBuffersRange* ranges, int32_t rangeCount,
        VertexDeclaration*, uint32_t channels) override
    {
        // Each range becomes a record of its own, so the size of the list counts sub-meshes drawn
        // and not calls. The matrices are read from the device now, since the caller may put them
        // back right after the draw.
        for (int32_t i = 0; i < rangeCount; ++i)
            draws.push_back({channels, GetViewMatrix(), GetWorldMatrix(), ranges[i].m_IndexCount, ranges[i].m_InstanceCount});
    }
    void DrawBuffersIndirect(GfxBuffer*, const VertexStreamSource*, int32_t, int32_t, ComputeBufferID argumentBuffer,
        uint32_t argumentOffset, VertexDeclaration*, uint32_t channels) override
    {
        // Index and instance counts are recorded as 0, because an indirect draw takes them from
        // the arguments buffer and the call itself does not carry them.
        draws.push_back({channels, GetViewMatrix(), GetWorldMatrix(), 0, 0, argumentBuffer, argumentOffset});
    }
    std::vector<Draw> draws;
};

// Runs each test on its own recording device. The current device and the SetPass record are
// global, so both are saved in SetUp and put back in TearDown. Meshes are uploaded to m_Device,
// which is a member, so their buffers have to go before the fixture does.
class GraphicsEntryPoints : public MeshTestBase
{
protected:
    void SetUp() override
    {
        MeshTestBase::SetUp();
        m_PreviousDevice = GetGfxDevice();
        // Made current before the vertex layouts are resolved, so that step already runs against
        // the recording device.
        SetGfxDevice(&m_Device);
        ResolveStaticVertexLayouts();
        m_SavedPassState = GetSetPassState();
    }
    void TearDown() override
    {
        GetSetPassState() = m_SavedPassState;
        // Has to come before the base class's TearDown, while the meshes still exist, and before
        // the previous device is current again. The list holds objects of several types; the cast
        // picks out the meshes.
        for (Object* object : m_Objects)
            if (Mesh* mesh = dynamic_cast<Mesh*>(object))
                mesh->ReleaseDeviceBuffers(m_Device);
        SetGfxDevice(m_PreviousDevice);
        MeshTestBase::TearDown();
    }
    // Gives a cube with two sub-meshes whose buffers are already on the recording device, so a
    // draw can follow at once.
    Mesh& MakeUploadedCube()
    {
        Mesh& mesh = *MakeMesh();
        MakeCube(mesh);
        mesh.UpdateDeviceBuffers(m_Device);
        return mesh;
    }
    static Matrix4x4f EntryPointTranslation(float x, float y, float z)
    {
        Matrix4x4f matrix;
        matrix.SetTranslate(Vector3f(x, y, z));
        return matrix;
    }

    EntryPointDrawDevice m_Device;
    GfxDevice* m_PreviousDevice = nullptr;
    SetPassState m_SavedPassState;
};
} // namespace

TEST_F(GraphicsEntryPoints, DrawMeshNowNeedsASuccessfulSetPassOfAMaterialThatStillExists)
{
    Mesh& cube = MakeUploadedCube();
    // Not handed to the fixture with Adopt, because this test destroys the material itself halfway
    // through.
    Material* material = static_cast<Material*>(CreateObjectOfType(Material::GetClassTypeRecord()));
    // The SetPass record refers to a material by its instance ID and not by pointer. That is how a
    // draw can notice later that the material no longer exists.
    const int32_t materialID = material->GetInstanceID();
    struct Case
    {
        const char* name;
        SetPassState state;
        const char* message;
    };
    // In the second case the record names a living material but has -1 where a successful pass has
    // its channel mask. The draw must tell this apart from a record that names no material, and it
    // does so with a different message.
    const Case cases[] = {
        {"no SetPass yet", SetPassState {}, "DrawMesh requires material.SetPass before!"},
        {"a failed SetPass", SetPassState {0, -1, materialID}, "DrawMesh requires a successful material.SetPass before!"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        GetSetPassState() = c.state;
        LogCapture capture;
        // Both overloads are called, one with a matrix and one with a position and rotation. Each
        // has to refuse on its own, which is why the message is expected twice.
        Graphics::DrawMeshNow(cube, -1, Matrix4x4f::identity);
        Graphics::DrawMeshNow(cube, 0, Vector3f(1, 2, 3), Quaternionf());
        EXPECT_EQ(capture.Messages(), (std::vector<std::string> {c.message, c.message}));
        EXPECT_TRUE(m_Device.draws.empty());
    }

    GetSetPassState() = SetPassState {0, 0x3, materialID};
    // Sub-mesh -1 means all of them, and the cube has two. The second draw is the one whose matrix
    // is checked, so the transform must hold beyond the first sub-mesh.
    Graphics::DrawMeshNow(cube, -1, EntryPointTranslation(0, 4, 0));
    ASSERT_EQ(m_Device.draws.size(), 2u) << "every sub-mesh";
    EXPECT_EQ(m_Device.draws[0].channels, 0x3u);
    EXPECT_TRUE(CompareApproximately(m_Device.draws[1].world, EntryPointTranslation(0, 4, 0), 0.0f));

    // The material is gone: the record names nothing any more.
    DestroyObjectInstance(material);
    m_Device.draws.clear();
    LogCapture capture;
    // The record still has the good mask 0x3 and the old ID. Since no object answers to that ID
    // any more, the message is the one for a missing SetPass and not the one for a failed one.
    Graphics::DrawMeshNow(cube, 0, Matrix4x4f::identity);
    EXPECT_TRUE(capture.Contains("DrawMesh requires material.SetPass before!"));
    EXPECT_TRUE(m_Device.draws.empty());
}

TEST_F(GraphicsEntryPoints, DrawMeshNowDrawsWithTheCurrentCamerasViewAndPutsTheDeviceViewBack)
{
    Mesh& cube = MakeUploadedCube();
    Material* material = static_cast<Material*>(CreateObjectOfType(Material::GetClassTypeRecord()));
    Adopt(material);
    GetSetPassState() = SetPassState {0, 0x1, material->GetInstanceID()};
    // Moved along x, while the camera's view below is moved along z, so the recorded matrix shows
    // plainly which of the two was used.
    const Matrix4x4f deviceView = EntryPointTranslation(7, 0, 0);
    m_Device.SetViewMatrix(deviceView);

    Graphics::DrawMeshNow(cube, 0, Vector3f(0, 0, 1), Quaternionf());
    ASSERT_EQ(m_Device.draws.size(), 1u);
    EXPECT_TRUE(CompareApproximately(m_Device.draws[0].view, deviceView, 0.0f)) << "no camera: the device's view";

    RenderManagerTestScope scope;
    scope.Begin();
    Camera* camera = static_cast<Camera*>(CreateObjectOfType(Camera::GetClassTypeRecord()));
    Adopt(camera);
    camera->Reset();
    const Matrix4x4f cameraView = EntryPointTranslation(0, 0, -9);
    camera->SetWorldToCameraMatrix(cameraView);
    // The camera is current just around this one draw and is taken away again before the scope
    // ends.
    GetRenderManager()->SetCurrentCameraOnly(camera);
    Graphics::DrawMeshNow(cube, 0, Matrix4x4f::identity);
    GetRenderManager()->SetCurrentCameraOnly(nullptr);
    scope.End();
    ASSERT_EQ(m_Device.draws.size(), 2u);
    EXPECT_TRUE(CompareApproximately(m_Device.draws[1].view, cameraView, 0.0f));
    // The camera's view was used for the draw alone. Without the restore, whatever is drawn next
    // on this device would inherit it.
    EXPECT_TRUE(CompareApproximately(m_Device.GetViewMatrix(), deviceView, 0.0f));
}

TEST_F(GraphicsEntryPoints, AGlobalVectorReadOfANameSetOnlyAsAFloatIsZero)
{
    const int32_t name = PropertyNameToId("_EntryPointsFloatOnly");
    // Set as a float and nothing else. The vector read must not pick the value up, not even in x,
    // and must give zeros; the float itself stays readable as 3.5.
    Shader::SetGlobalFloat(name, 3.5f);
    const Vector4f read = Shader::GetGlobalVector(name);
    EXPECT_EQ(read.x, 0.0f);
    EXPECT_EQ(read.y, 0.0f);
    EXPECT_EQ(read.z, 0.0f);
    EXPECT_EQ(read.w, 0.0f);
    EXPECT_EQ(Shader::GetGlobalFloat(name), 3.5f);
}

TEST_F(GraphicsEntryPoints, TheAtlasGeneratorSucceedsOnlyWhenEverythingFitsOneAtlas)
{
    dynamic_array<Rectf> rects(kMemTempAlloc);
    Vector2f fitting[] = {Vector2f(32, 16), Vector2f(16, 16), Vector2f(8, 30)};
    // Three sizes that fit easily with a padding of 2: even in a single row they would need 32 + 2
    // + 16 + 2 + 8 = 60 of the 64 across, and the tallest is 30.
    ASSERT_TRUE(Texture2D::GenerateAtlasInternal(fitting, 3, 2, 64, rects));
    ASSERT_EQ(rects.size(), 3u);
    for (size_t i = 0; i < 3; ++i)
    {
        // Result i belongs to size i, so the input order is kept. Width and height are the sizes
        // asked for, with the padding left out of them.
        EXPECT_EQ(rects[i].width, fitting[i].x) << i;
        EXPECT_EQ(rects[i].height, fitting[i].y) << i;
        EXPECT_LE(rects[i].x + rects[i].width, 64.0f) << i;
        EXPECT_LE(rects[i].y + rects[i].height, 64.0f) << i;
    }
    EXPECT_EQ(rects[0].x, 0.0f);
    EXPECT_EQ(rects[0].y, 0.0f);

    struct Case
    {
        const char* name;
        std::vector<Vector2f> sizes;
        int32_t padding;
    };
    // Two squares of 60 would need 120 in one direction and cannot share an atlas of 64. An empty
    // list and a negative padding are refused as well, although neither is a matter of room.
    const Case refused[] = {
        {"two atlases needed", {Vector2f(60, 60), Vector2f(60, 60)}, 0},
        {"no sizes", {}, 0},
        {"negative padding", {Vector2f(4, 4)}, -1},
    };
    for (const Case& c : refused)
    {
        SCOPED_TRACE(c.name);
        // The generator takes a pointer it may write through, and the cases are const, so it gets
        // a copy.
        std::vector<Vector2f> sizes = c.sizes;
        // A leftover rectangle is added before each call. Without it the list would already be
        // empty from the case before, and the check could not show that a refusal clears it.
        rects.push_back(Rectf(1, 1, 1, 1));
        EXPECT_FALSE(Texture2D::GenerateAtlasInternal(sizes.data(), int32_t(sizes.size()), c.padding, 64, rects));
        EXPECT_TRUE(rects.empty());
    }
}

TEST_F(GraphicsEntryPoints, TheSceneMeshDrawMakesARendererForEveryCameraWithTheRecordsProbeAndBlockValues)
{
    Mesh& cube = MakeUploadedCube();
    Material* material = static_cast<Material*>(CreateObjectOfType(Material::GetClassTypeRecord()));
    Adopt(material);
    // The list of renderers is global, so it is emptied here to make the count of 2 below exact,
    // and again at the end so that later tests do not find these two.
    GetRendererRegistry().ClearIntermediateRenderers();
    ShaderParameterSheet block(kMemTempAlloc);
    block.SetFloat(PropertyNameToId("_EntryPointsBlockValue"), 2.0f);

    DrawMeshMatrixArguments plain;
    plain.layer = 4;
    plain.matrix = EntryPointTranslation(1, 2, 3);
    Graphics::DrawMeshMatrix(plain, nullptr, material, &cube, nullptr);
    // Starts as a copy of the plain arguments, so the differences between the two renderers come
    // from the fields set below, the block and the missing material.
    DrawMeshMatrixArguments probed = plain;
    probed.receiveShadows = 1;
    probed.probeAnchor = 4242;
    probed.useLightProbes = true;
    // Drawn with a block and without a material. The renderer is still made and reports material
    // ID 0.
    Graphics::DrawMeshMatrix(probed, &block, nullptr, &cube, nullptr);

    const IntermediateRenderers& list = GetRendererRegistry().GetIntermediateRenderers();
    ASSERT_EQ(list.GetCount(), 2u);
    const IntermediateRenderer& first = list.GetRenderer(0);
    EXPECT_EQ(first.GetMaterialID(0), material->GetInstanceID());
    EXPECT_EQ(first.GetLayer(), 4);
    EXPECT_EQ(first.GetSceneCullingMask(), IntermediateRenderer::kNoCameraSceneCullingMask);
    // Without an anchor or a probe setting the reflection probe usage is 0; the second renderer,
    // which has an anchor, reports 3.
    EXPECT_EQ(first.GetRendererData().GetReflectionProbeUsage(), 0u);
    EXPECT_EQ(first.GetCustomProperties(), nullptr);

    const IntermediateRenderer& second = list.GetRenderer(1);
    EXPECT_EQ(second.GetMaterialID(0), 0);
    EXPECT_TRUE(second.GetRendererData().GetReceiveShadows());
    EXPECT_EQ(second.GetRendererData().GetReflectionProbeUsage(), 3u);
    EXPECT_EQ(second.GetRendererData().m_ProbeAnchor, 4242);
    EXPECT_EQ(second.GetRendererData().GetLightProbeUsage(), uint32_t(kLightProbeUsageBlendProbes));
    ASSERT_NE(second.GetCustomProperties(), nullptr);
    // Find returns a negative index for an absent name, so this proves that the block's value
    // reached the renderer's own properties.
    EXPECT_GE(second.GetCustomProperties()->Find(kShaderParamFloat, PropertyNameToId("_EntryPointsBlockValue")), 0);
    GetRendererRegistry().ClearIntermediateRenderers();
}

namespace
{
// An instancing layout whose vertex stage holds `perBatch` instance matrices, as a pass that
// instances would give its node lists.
struct EntryPointInstancingPass
{
    // Describes one instancing constant buffer with an array of perBatch matrices and builds the
    // layout from it. The array size limits a batch: three instances are drawn as 2 and 1 with
    // room for two, and as a single draw of 3 with room for four.
    explicit EntryPointInstancingPass(int32_t perBatch)
    {
        ConstantBuffer buffer;
        buffer.m_Kind = kConstantBufferInstancing;
        ValueParameter matrices;
        matrices.m_NameID = PropertyNameToId("quelt_ObjectToWorldArray");
        matrices.m_ArraySize = perBatch;
        matrices.m_Flags = kValueParamMatrix;
        buffer.m_ValueParams.push_back(matrices);
        m_Vertex.m_ConstantBuffers.push_back(std::move(buffer));
        // Just the first stage is filled; the remaining pointers are null by aggregate
        // initialisation, which stands for stages without parameters.
        const GpuProgramParameters* stages[kInstancingStageCount] = {&m_Vertex};
        m_Layout.Build(stages);
    }
    /// Draws node `index` of `queue` as the one entry of an instanced list.
    void DrawNode(RenderNodeQueue& queue, int32_t index) const
    {
        // The entry and the list live on the stack and the list merely points at the entry, so
        // both are good for the length of the callback and must not be kept.
        const RenderNodeQueueEntry entry{uint32_t(index), 0};
        RenderNodeList list;
        list.m_Entries = &entry;
        list.m_Count = 1;
        list.m_Instancing = &m_Layout;
        queue.GetNode(uint32_t(index)).m_BatchedDrawCallback(queue.GetNodes(), list, 1);
    }

    GpuProgramParameters m_Vertex;
    InstancingProps m_Layout;
};

// Looks at the newest renderer of the frame. It gives null when there is none or when the newest
// is of another type, so a test should call it straight after the draw it means.
template<class Renderer>
Renderer* LastFrameRendererOf()
{
    const dynamic_array<DeviceIntermediateRenderer*>& renderers = GetFrameIntermediateRenderers();
    return renderers.empty() ? nullptr : dynamic_cast<Renderer*>(renderers.back());
}

// Adds a material, three matrices at x = 0, 2 and 4, and fixed arguments for both kinds of draw.
// The frame's renderer list is global, so it is emptied before and after each test.
class GraphicsInstancedDraws : public GraphicsEntryPoints
{
protected:
    void SetUp() override
    {
        GraphicsEntryPoints::SetUp();
        ClearFrameIntermediateRenderers();
        m_Material = static_cast<Material*>(CreateObjectOfType(Material::GetClassTypeRecord()));
        Adopt(m_Material);
        for (int i = 0; i < 3; ++i)
            m_Matrices.push_back(EntryPointTranslation(float(2 * i), 0, 0));
    }
    void TearDown() override
    {
        // Cleared before the base class runs its TearDown, so the renderers are gone before the
        // meshes they were made for.
        ClearFrameIntermediateRenderers();
        GraphicsEntryPoints::TearDown();
    }
    // The fixed arguments differ from those of DrawIndirect wherever a test reads them back:
    // sub-mesh 1, shadow mode 1, shadows received and layer 5, against sub-mesh 0, mode 2, not
    // received and layer 6.
    bool DrawInstanced(Mesh* mesh, const ShaderParameterSheet* block = nullptr)
    {
        return Graphics::DrawMeshInstanced(mesh, 1, m_Material, m_Matrices.data(), int32_t(m_Matrices.size()), block, 1,
            true, 5, nullptr);
    }
    bool DrawIndirect(Mesh* mesh, ComputeBufferID argumentBuffer, ShaderParameterSheet* block = nullptr)
    {
        // The bounds have their centre at x = 4 and an extent of 2. The renderer is expected to
        // carry the centre in its transform and the extent in its local bounds. The 32 is the
        // offset into the arguments buffer.
        return Graphics::DrawMeshInstancedIndirect(mesh, 0, m_Material, AABB(Vector3f(4, 0, 0), Vector3f(2, 2, 2)),
            argumentBuffer, 32, block, 2, false, 6, nullptr);
    }
    /// Destroys a mesh the fixture made before the test ends.
    void DestroyMeshNow(Mesh& mesh)
    {
        // Taken off the fixture's list first, because TearDown walks that list and would otherwise
        // reach a mesh that has been destroyed.
        std::erase(m_Objects, static_cast<Object*>(&mesh));
        DestroyObjectInstance(&mesh);
    }

    Material* m_Material = nullptr;
    std::vector<Matrix4x4f> m_Matrices;
};
} // namespace

TEST_F(GraphicsInstancedDraws, TheInstancedDrawMakesARendererWhoseNodeDrawsTheMeshInBatchesOfItsInstances)
{
    Mesh& cube = MakeUploadedCube();
    ShaderParameterSheet block(kMemTempAlloc);
    block.SetFloat(PropertyNameToId("_EntryPointsInstancedValue"), 2.0f);
    ASSERT_TRUE(DrawInstanced(&cube, &block));

    auto* renderer = LastFrameRendererOf<InstancedMeshIntermediateRenderer>();
    ASSERT_NE(renderer, nullptr);
    EXPECT_EQ(renderer->GetMesh(), &cube);
    EXPECT_EQ(renderer->GetMaterialInstanceID(), m_Material->GetInstanceID());
    EXPECT_EQ(renderer->GetLayer(), 5);
    EXPECT_EQ(renderer->GetShadowCastingMode(), 1);
    EXPECT_TRUE(renderer->GetReceiveShadows());
    EXPECT_EQ(renderer->GetCameraInstanceID(), 0);
    // The renderer has a single material slot, and slot 0 leads to the sub-mesh the draw asked
    // for, not to sub-mesh 0.
    EXPECT_EQ(renderer->GetSubMeshIndexForMaterial(0), 1);
    // The cube spans -0.5..0.5: three of them at x = 0, 2, 4 span -0.5..4.5.
    EXPECT_FLOAT_EQ(renderer->GetTransform().Get(0, 3), 2.0f);
    // Half of the span from -0.5 to 4.5 is 2.5, measured from the middle at x = 2, which is where
    // the transform puts the renderer.
    EXPECT_FLOAT_EQ(renderer->GetLocalBounds().m_Extent.x, 2.5f);
    const ShaderParameterSheet* sheet = renderer->GetInstanceSheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_GE(sheet->Find(kShaderParamFloat, PropertyNameToId("_EntryPointsInstancedValue")), 0);
    EXPECT_EQ(cube.GetIntermediateUserCount(), 1);

    // Counted after the renderer exists, so the increase by one seen below belongs to the render
    // node alone.
    const int32_t geometryRefs = cube.GetGeometry().GetRefCount();
    const int32_t bufferRefs = cube.GetMeshBuffers().GetRefCount();
    {
        // The queue lives in an inner block on purpose: when the block ends it is destroyed, and
        // the counts after it show that the node's references went with it.
        RenderNodeQueue queue;
        const int32_t index = renderer->AddAsRenderNode(queue);
        ASSERT_GE(index, 0);
        EXPECT_EQ(queue.GetNode(uint32_t(index)).m_MeshBatchID, cube.GetMeshID());
        EXPECT_EQ(cube.GetGeometry().GetRefCount(), geometryRefs + 1) << "the node holds the geometry";
        EXPECT_EQ(cube.GetMeshBuffers().GetRefCount(), bufferRefs + 1) << "and the buffers";

        // Two matrices a batch: the three instances draw as two and one, each the cube's sub-mesh 1.
        EntryPointInstancingPass pass(2);
        pass.DrawNode(queue, index);
        ASSERT_EQ(m_Device.draws.size(), 2u);
        EXPECT_EQ(m_Device.draws[0].instanceCount, 2);
        EXPECT_EQ(m_Device.draws[1].instanceCount, 1);
        EXPECT_EQ(m_Device.draws[0].indexCount, 18);
    }
    EXPECT_EQ(cube.GetGeometry().GetRefCount(), geometryRefs) << "the node's clean-up dropped its references";
    EXPECT_EQ(cube.GetMeshBuffers().GetRefCount(), bufferRefs);
}

TEST_F(GraphicsInstancedDraws, TheIndirectDrawMakesARendererWhoseNodeDrawsFromTheArgumentsBuffer)
{
    Mesh& cube = MakeUploadedCube();
    ShaderParameterSheet* block = NewSharedParameterSheet(kMemTempAlloc);
    block->SetFloat(PropertyNameToId("_EntryPointsIndirectValue"), 0.5f);
    ASSERT_TRUE(DrawIndirect(&cube, 12, block));
    // The test gives up its own reference as soon as the draw is recorded. The block is still used
    // below, so the renderer must hold a reference of its own.
    ReleaseSharedParameterSheet(block);

    auto* renderer = LastFrameRendererOf<IndirectMeshIntermediateRenderer>();
    ASSERT_NE(renderer, nullptr);
    EXPECT_EQ(renderer->GetMesh(), &cube);
    EXPECT_EQ(renderer->GetMaterialInstanceID(), m_Material->GetInstanceID());
    EXPECT_EQ(renderer->GetLayer(), 6);
    EXPECT_EQ(renderer->GetShadowCastingMode(), 2);
    EXPECT_FALSE(renderer->GetReceiveShadows());
    EXPECT_FLOAT_EQ(renderer->GetTransform().Get(0, 3), 4.0f);
    EXPECT_FLOAT_EQ(renderer->GetLocalBounds().m_Extent.y, 2.0f);
    // The same pointer is expected: the indirect draw shares the caller's block and does not copy
    // it.
    ASSERT_EQ(renderer->GetPropertyBlock(), block);
    EXPECT_NE(block->GetLayoutHash(), 0u) << "the block's hash brought up to date";

    RenderNodeQueue queue;
    const int32_t index = renderer->AddAsRenderNode(queue);
    ASSERT_GE(index, 0);
    // The node is drawn through its single-draw callback, unlike the instanced one, which goes
    // through the batched callback with an instancing layout. Buffer 12 and offset 32 must arrive
    // at the device unchanged.
    queue.GetNode(uint32_t(index)).m_DrawCallback(queue.GetNodes(), uint32_t(index), 1, 0);
    ASSERT_EQ(m_Device.draws.size(), 1u);
    EXPECT_EQ(m_Device.draws[0].argumentBuffer, 12u);
    EXPECT_EQ(m_Device.draws[0].argumentOffset, 32u);
}

TEST_F(GraphicsInstancedDraws, DrawsWithoutAMeshInstancesOrAnArgumentsBufferMakeNoRenderer)
{
    Mesh& cube = MakeUploadedCube();
    struct Case
    {
        const char* name;
        // Each case wraps its call so that one loop can run both kinds of draw. The lambdas
        // capture by reference and are called while the cube and the fixture are still there.
        std::function<bool()> draw;
    };
    const Case cases[] = {
        {"instanced without a mesh", [&] { return DrawInstanced(nullptr); }},
        {"instanced with no instances",
            [&] { return Graphics::DrawMeshInstanced(&cube, 0, m_Material, m_Matrices.data(), 0, nullptr, 0, false, 0, nullptr); }},
        {"instanced with a negative count",
            [&] { return Graphics::DrawMeshInstanced(&cube, 0, m_Material, m_Matrices.data(), -3, nullptr, 0, false, 0, nullptr); }},
        {"instanced without matrices",
            [&] { return Graphics::DrawMeshInstanced(&cube, 0, m_Material, nullptr, 3, nullptr, 0, false, 0, nullptr); }},
        {"indirect without a mesh", [&] { return DrawIndirect(nullptr, 12); }},
        {"indirect without a device buffer", [&] { return DrawIndirect(&cube, 0); }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        LogCapture capture;
        EXPECT_FALSE(c.draw());
        EXPECT_TRUE(GetFrameIntermediateRenderers().empty());
        // A refused draw reports itself through its return value alone; nothing is written to the
        // log.
        EXPECT_TRUE(capture.Messages().empty());
    }
    // Also no refused call may leave the cube marked as in use, which the count of renderers using
    // the mesh would show.
    EXPECT_EQ(cube.GetIntermediateUserCount(), 0);
}

TEST_F(GraphicsInstancedDraws, AMeshDestroyedBeforeTheFrameLeavesItsRenderersWithoutANode)
{
    Mesh& cube = MakeUploadedCube();
    ASSERT_TRUE(DrawInstanced(&cube));
    ASSERT_TRUE(DrawIndirect(&cube, 12));
    // Each kind of draw counts as one user of the mesh. This confirms that both renderers are
    // attached to it before it is destroyed.
    ASSERT_EQ(cube.GetIntermediateUserCount(), 2);
    DestroyMeshNow(cube);

    RenderNodeQueue queue;
    // The renderers stay in the frame's list after the mesh is gone. They answer -1, so nothing is
    // queued for them, and callers have to check the index before using it.
    for (DeviceIntermediateRenderer* renderer : GetFrameIntermediateRenderers())
        EXPECT_EQ(renderer->AddAsRenderNode(queue), -1);
    EXPECT_EQ(LastFrameRendererOf<IndirectMeshIntermediateRenderer>()->GetMesh(), nullptr);
}

TEST_F(GraphicsInstancedDraws, ANodeFlattenedBeforeItsMeshIsDestroyedStillDrawsItsInstances)
{
    Mesh& cube = MakeUploadedCube();
    ASSERT_TRUE(DrawInstanced(&cube));
    RenderNodeQueue queue;
    // The order is the point of the test: the node is made while the mesh lives and takes its own
    // references to the geometry and the buffers, so it no longer needs the mesh object.
    const int32_t index = LastFrameRendererOf<InstancedMeshIntermediateRenderer>()->AddAsRenderNode(queue);
    ASSERT_GE(index, 0);
    DestroyMeshNow(cube);
    // The renderer has lost its mesh at this point, so the draw below can work from nothing but
    // what the node holds.
    EXPECT_EQ(LastFrameRendererOf<InstancedMeshIntermediateRenderer>()->GetMesh(), nullptr);

    // Room for four matrices is more than the three instances need, so one draw with all three is
    // expected and no split gets in the way.
    EntryPointInstancingPass pass(4);
    pass.DrawNode(queue, index);
    ASSERT_EQ(m_Device.draws.size(), 1u);
    EXPECT_EQ(m_Device.draws[0].instanceCount, 3);
}
