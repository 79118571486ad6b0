/*
 * Exercises the instanced and indirect mesh intermediate renderers from creation to the draws
 * recorded by a test device. A test mesh is handed to a renderer's Create, the renderer lands in
 * the frame's list, AddAsRenderNode turns it into a node of a queue, and the node's callbacks then
 * draw. Much of the checking is of reference counts: nodes must stay drawable after the renderer
 * and the mesh object are gone, and must give their references back when the queue is destroyed.
 * The frame's list is shared by all tests, so the fixture empties it after each one.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "Runtime/GfxDevice/Batching/BatchIndices.h" // kMeshTopologyTriangles
#include "Runtime/GfxDevice/Geometry/DrawBuffersRange.h"
#include "Runtime/GfxDevice/Programs/GpuProgramParameters.h"
#include "Runtime/GfxDevice/Batching/InstancingProps.h"
#include "Runtime/GfxDevice/Services/MeshDrawServices.h"
#include "Runtime/GfxDevice/RenderNodes/MeshIntermediateRenderers.h"
#include "Runtime/GfxDevice/ShaderState/ShaderParameterSheet.h"
#include "Runtime/GfxDevice/TestSupport/Tests/BatchingTestDevice.h"
#include "Runtime/GfxDevice/TestSupport/Tests/TestSharedMeshData.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Memory/Pools/FixedSizePool.h"
#include "Runtime/Player/Shaders/PropertyNameServices.h"

namespace
{
// Gives the ID under which a property name is interned, so that a test can look up by name what
// the code under test stored. The result stays -1 if interning writes no ID.
int32_t NameIDOf(const char* text)
{
    int32_t id = -1;
    InternPropertyName(id, text);
    return id;
}

// Shared mesh data of a cube (sub-mesh 0, 36 indices) and three more sub-meshes; sub-mesh s > 0
// has 3 x s indices, so a drawn range names its sub-mesh.
void MakeIntermediateTestMesh(SharedMeshData& shared)
{
    // The cube must come first to be sub-mesh 0; the loop then appends 1, 2 and 3 with 3, 6 and 9
    // indices. The index values are all zero because the tests look at counts, not at geometry.
    MakeTestCube(shared);
    for (uint16_t s = 1; s < 4; ++s)
        AddTestSubMesh(shared, kMeshTopologyTriangles, std::vector<uint16_t>(3u * s, 0), 0, 24);
}

// A mesh with given local bounds over shared data it owns, or over data that outlives it.
class TestIntermediateMesh : public IntermediateRendererMesh
{
public:
    // With no shared data passed in, the reference binds to the mesh's own member, and the body
    // then fills that member. Data passed in is taken as it is, so the caller must have built it
    // and must keep it alive longer than the mesh.
    explicit TestIntermediateMesh(const AABB& bounds, SharedMeshData* shared = nullptr)
        : m_Bounds(bounds), m_Shared(shared != nullptr ? *shared : m_OwnShared)
    {
        if (shared == nullptr)
            MakeIntermediateTestMesh(m_OwnShared);
    }

    AABB GetLocalBounds() const override { return m_Bounds; }
    uint32_t GetDrawKey() const override { return 77; }
    void PrepareForDrawing() override { ++m_Prepared; }
    void InitMeshDrawData(MeshDrawData& data) override
    {
        // Hands out the shared data together with one reference for the receiver. A node's
        // clean-up gives that reference back, which is what the tests read from the reference
        // count.
        data.m_SharedMeshData = &m_Shared;
        GetMeshDrawServices()->m_Retain(m_Shared);
    }

    AABB m_Bounds;
    // Used only when the constructor got no shared data. It is declared before the reference
    // below, so it is already constructed when that reference binds to it.
    SharedMeshData m_OwnShared;
    SharedMeshData& m_Shared;
    int m_Prepared = 0;
};

// TearDown runs before the members are destroyed, so leftover renderers are cleared while the
// device and the mesh services still exist. A mesh local to a test is already gone by then, which
// the renderers have to tolerate.
class MeshIntermediateRendererTest : public testing::Test
{
protected:
    void TearDown() override { ClearFrameIntermediateRenderers(); }

    // The most recently created renderer of the frame, or null when the list is empty or its last
    // entry is of another class.
    template <class Renderer>
    Renderer* LastRenderer()
    {
        const dynamic_array<DeviceIntermediateRenderer*>& renderers = GetFrameIntermediateRenderers();
        return renderers.empty() ? nullptr : dynamic_cast<Renderer*>(renderers.back());
    }

    BatchingTestDevice m_Device;
    TestMeshDrawServices m_Services;
};

// Creates an instanced renderer with fixed, distinct arguments that the tests look for later:
// sub-mesh 3, material 42, layer 5, scene 9 and camera 100. The result is false when nothing was
// created, as with an empty matrix list.
bool CreateInstanced(IntermediateRendererMesh& mesh, const std::vector<Matrix4x4f>& matrices,
    const ShaderParameterSheet* block = nullptr)
{
    return InstancedMeshIntermediateRenderer::Create(mesh, 3, 42, 1, true, 5, 9, 100, matrices.data(),
        static_cast<int32_t>(matrices.size()), block);
}

Matrix4x4f InstanceTranslation(float x, float y, float z)
{
    Matrix4x4f matrix;
    matrix.SetTranslate(Vector3f(x, y, z));
    return matrix;
}

// The renderer keeps the centre of the combined bounds in its transform and only the extent in its
// local bounds. Cubes of half size 0.5 at x = 0 and x = 10 span -0.5 to 10.5, which gives centre 5
// and extent 5.5.
TEST_F(MeshIntermediateRendererTest, InstancedBoundsCoverEveryInstance)
{
    struct Case
    {
        const char* name;
        AABB local;
        std::vector<Matrix4x4f> matrices;
        Vector3f center;
        Vector3f extent;
    };
    const Case cases[] = {
        {"one identity over bounds centred at (1, 0, 0)", AABB(Vector3f(1, 0, 0), Vector3f(1, 1, 1)),
            {InstanceTranslation(0, 0, 0)}, Vector3f(1, 0, 0), Vector3f(1, 1, 1)},
        {"a unit cube at 0 and 10", AABB(Vector3f(0, 0, 0), Vector3f(0.5f, 0.5f, 0.5f)),
            {InstanceTranslation(0, 0, 0), InstanceTranslation(10, 0, 0)}, Vector3f(5, 0, 0), Vector3f(5.5f, 0.5f, 0.5f)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        TestIntermediateMesh mesh(c.local);
        ASSERT_TRUE(CreateInstanced(mesh, c.matrices));
        InstancedMeshIntermediateRenderer* renderer = LastRenderer<InstancedMeshIntermediateRenderer>();
        ASSERT_NE(renderer, nullptr);
        const Matrix4x4f& transform = renderer->GetTransform();
        EXPECT_FLOAT_EQ(transform.Get(0, 3), c.center.x);
        EXPECT_FLOAT_EQ(transform.Get(1, 3), c.center.y);
        // The local centre is zero even for the mesh centred at (1, 0, 0), since the transform
        // already carries that offset; keeping it in both places would count it twice.
        EXPECT_FLOAT_EQ(renderer->GetLocalBounds().m_Center.x, 0.0f);
        EXPECT_FLOAT_EQ(renderer->GetLocalBounds().m_Extent.x, c.extent.x);
        EXPECT_FLOAT_EQ(renderer->GetLocalBounds().m_Extent.y, c.extent.y);
        EXPECT_FLOAT_EQ(renderer->GetLocalBounds().m_Extent.z, c.extent.z);
        EXPECT_EQ(renderer->GetMaterialInstanceID(), 42);
        EXPECT_EQ(renderer->GetLayer(), 5);
        EXPECT_EQ(renderer->GetSceneHandle(), 9);
        EXPECT_EQ(renderer->GetCameraInstanceID(), 100);
        EXPECT_EQ(renderer->GetSubMeshIndexForMaterial(0), 3);
        EXPECT_EQ(mesh.GetIntermediateUserCount(), 1);
        // Cleared inside the loop, while this case's mesh still exists, to show that destroying
        // the renderer takes it off the mesh's user count. It also leaves the list empty for the
        // next case.
        ClearFrameIntermediateRenderers();
        EXPECT_EQ(mesh.GetIntermediateUserCount(), 0);
    }
}

TEST_F(MeshIntermediateRendererTest, NoMatricesOrNoArgumentsBufferCreateNothing)
{
    TestIntermediateMesh mesh(AABB(Vector3f(), Vector3f(1, 1, 1)));
    EXPECT_FALSE(CreateInstanced(mesh, {}));
    // The matching calls in the other tests pass 5 or 12 where this one passes 0 as the arguments
    // buffer, and they succeed.
    EXPECT_FALSE(IndirectMeshIntermediateRenderer::Create(mesh, 0, 1, AABB(), nullptr, 0, false, 0, -1, 0, 0, 16));
    EXPECT_TRUE(GetFrameIntermediateRenderers().empty());
    EXPECT_EQ(mesh.GetIntermediateUserCount(), 0);
}

TEST_F(MeshIntermediateRendererTest, RenderersComeFromTheirClassPools)
{
    TestIntermediateMesh mesh(AABB(Vector3f(), Vector3f(1, 1, 1)));
    ASSERT_TRUE(CreateInstanced(mesh, {InstanceTranslation(0, 0, 0)}));
    ASSERT_TRUE(IndirectMeshIntermediateRenderer::Create(mesh, 0, 1, AABB(), nullptr, 0, false, 0, -1, 0, 5, 16));
    ASSERT_NE(GetInstancedMeshIntermediateRendererPool(), nullptr);
    ASSERT_NE(GetIndirectMeshIntermediateRendererPool(), nullptr);
    EXPECT_STREQ(GetInstancedMeshIntermediateRendererPool()->GetName(), "InstancedMeshIntermediateRenderer");
    EXPECT_STREQ(GetIndirectMeshIntermediateRendererPool()->GetName(), "IndirectMeshIntermediateRenderer");
    EXPECT_GE(GetInstancedMeshIntermediateRendererPool()->GetChunkCount(), 1u);
    EXPECT_GE(GetIndirectMeshIntermediateRendererPool()->GetChunkCount(), 1u);
}

// The renderers stay in the frame's list after their mesh is destroyed. Adding them must then
// report -1 and leave no node behind in the queue, for both classes.
TEST_F(MeshIntermediateRendererTest, ARendererWhoseMeshWasDestroyedAddsNoNode)
{
    auto mesh = std::make_unique<TestIntermediateMesh>(AABB(Vector3f(), Vector3f(1, 1, 1)));
    ASSERT_TRUE(CreateInstanced(*mesh, {InstanceTranslation(0, 0, 0)}));
    ASSERT_TRUE(IndirectMeshIntermediateRenderer::Create(*mesh, 0, 1, AABB(), nullptr, 0, false, 0, -1, 0, 5, 16));
    mesh.reset();
    RenderNodeQueue queue;
    for (DeviceIntermediateRenderer* renderer : GetFrameIntermediateRenderers())
        EXPECT_EQ(renderer->AddAsRenderNode(queue), -1);
    EXPECT_EQ(queue.GetNodeCount(), 0);
}

TEST_F(MeshIntermediateRendererTest, NodesDrawAndCleanUpAfterTheirMeshObjectIsDestroyed)
{
    // The shared data outlives the mesh object, as mesh data does while frames still use it.
    SharedMeshData shared;
    MakeIntermediateTestMesh(shared);
    auto mesh = std::make_unique<TestIntermediateMesh>(AABB(Vector3f(), Vector3f(1, 1, 1)), &shared);
    // Creation order matters here: the list is walked from the front, so the indirect renderer
    // becomes node 0 and the instanced one node 1.
    ASSERT_TRUE(IndirectMeshIntermediateRenderer::Create(*mesh, 2, 1, AABB(), nullptr, 0, false, 0, -1, 0, 12, 0));
    ASSERT_TRUE(CreateInstanced(*mesh, {InstanceTranslation(0, 0, 0)}));
    auto queue = std::make_unique<RenderNodeQueue>();
    for (DeviceIntermediateRenderer* renderer : GetFrameIntermediateRenderers())
        ASSERT_GE(renderer->AddAsRenderNode(*queue), 0);
    ASSERT_EQ(queue->GetNodeCount(), 2);
    // One reference belongs to the shared data itself and one to each of the two nodes; the mesh
    // object and the renderers add none.
    EXPECT_EQ(shared.m_RefCount.load(), 3);

    // From here on the nodes have only what they hold themselves: the mesh object goes first, then
    // the renderers.
    mesh.reset();
    ClearFrameIntermediateRenderers();
    const RenderNode& indirect = queue->GetNode(0);
    indirect.m_DrawCallback(queue->GetNodes(), 0, 1, 2);
    ASSERT_EQ(m_Device.GetTrace().CountCalls(74), 1);
    // The 12 and 0 given to Create come back in the recorded call, and the final 1 is the channel
    // mask passed to the callback.
    EXPECT_EQ(m_Device.GetTrace().FindLastCall(74)->arguments, "set, set, 1, 0, 12, 0, null, 1");

    GpuProgramParameters vertex;
    ConstantBuffer buffer;
    buffer.m_Kind = kConstantBufferInstancing;
    ValueParameter matricesParam;
    matricesParam.m_NameID = NameIDOf("quelt_ObjectToWorldArray");
    matricesParam.m_ArraySize = 2;
    matricesParam.m_Flags = kValueParamMatrix;
    buffer.m_ValueParams.push_back(matricesParam);
    vertex.m_ConstantBuffers.push_back(std::move(buffer));
    // Only the first stage has parameters; the remaining entries are null.
    const GpuProgramParameters* stages[kInstancingStageCount] = {&vertex};
    InstancingProps layout;
    layout.Build(stages);
    // Node 1 with sub-mesh 0 in the entry. The draw below still has 9 indices, 3 x 3 for sub-mesh
    // 3, and not the cube's 36, so the instanced node goes by its own sub-mesh.
    const RenderNodeQueueEntry entry{1, 0};
    RenderNodeList list;
    list.m_Entries = &entry;
    list.m_Count = 1;
    list.m_Instancing = &layout;
    queue->GetNode(1).m_BatchedDrawCallback(queue->GetNodes(), list, 1);
    ASSERT_FALSE(m_Device.m_Draws.empty());
    EXPECT_EQ(m_Device.m_Draws.back().m_Ranges.at(0).m_IndexCount, 9) << "sub-mesh 3 of the shared data";

    queue.reset();
    EXPECT_EQ(shared.m_RefCount.load(), 1) << "each node dropped its reference";
}

TEST_F(MeshIntermediateRendererTest, InstancedNodesDrawOnlyThroughAnInstancedListAndKeepTheirSheet)
{
    TestIntermediateMesh mesh(AABB(Vector3f(), Vector3f(1, 1, 1)));
    std::vector<Matrix4x4f> matrices;
    for (int i = 0; i < 5; ++i)
        matrices.push_back(InstanceTranslation(static_cast<float>(i), 0, 0));
    ShaderParameterSheet block;
    block.SetVector(NameIDOf("_Color"), Vector4f(1, 0, 0, 1));
    ASSERT_TRUE(CreateInstanced(mesh, matrices, &block));
    // The renderer's sheet must carry the values of the block passed to Create, here the colour.
    const ShaderParameterSheet* sheet = LastRenderer<InstancedMeshIntermediateRenderer>()->GetInstanceSheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_GE(sheet->Find(kShaderParamVector, NameIDOf("_Color")), 0);

    auto queue = std::make_unique<RenderNodeQueue>();
    const int32_t index = GetFrameIntermediateRenderers()[0]->AddAsRenderNode(*queue);
    ASSERT_EQ(index, 0);
    // This reference points into the queue's array, which may move when it grows, so no node may
    // be added while it is in use.
    const RenderNode& node = queue->GetNode(index);
    EXPECT_EQ(node.m_RendererWord, kRenderNodeKindInstancedIntermediate);
    // The value the test mesh returns as its draw key.
    EXPECT_EQ(node.m_MeshBatchID, 77u);
    EXPECT_EQ(node.m_RendererData.m_StaticBatchFirstSubMesh, 3);
    EXPECT_EQ(mesh.m_Prepared, 1);
    // The renderer and the node hold one reference each.
    EXPECT_EQ(sheet->GetRefCount(), 2);

    // The single-node callback is present and may be called, but it records no draw; instances are
    // drawn through the list callback below.
    node.m_DrawCallback(queue->GetNodes(), 0, 1, 3);
    EXPECT_TRUE(m_Device.m_Draws.empty());

    // The node's reference keeps the sheet after the renderer is gone.
    ClearFrameIntermediateRenderers();
    EXPECT_EQ(sheet->GetRefCount(), 1);
    GpuProgramParameters vertex;
    ConstantBuffer buffer;
    buffer.m_Kind = kConstantBufferInstancing;
    ValueParameter matricesParam;
    matricesParam.m_NameID = NameIDOf("quelt_ObjectToWorldArray");
    // Room for two matrices limits a draw to two instances, so the five instances split into draws
    // of 2, 2 and 1.
    matricesParam.m_ArraySize = 2;
    matricesParam.m_Flags = kValueParamMatrix;
    buffer.m_ValueParams.push_back(matricesParam);
    vertex.m_ConstantBuffers.push_back(std::move(buffer));
    const GpuProgramParameters* stages[kInstancingStageCount] = {&vertex};
    InstancingProps layout;
    layout.Build(stages);
    const RenderNodeQueueEntry entry{0, 3};
    RenderNodeList list;
    list.m_Entries = &entry;
    list.m_Count = 1;
    list.m_Instancing = &layout;
    node.m_BatchedDrawCallback(queue->GetNodes(), list, 1);
    ASSERT_EQ(m_Device.m_Draws.size(), 3u);
    EXPECT_EQ(m_Device.m_Draws[2].m_Ranges.at(0).m_InstanceCount, 1);
    EXPECT_EQ(m_Device.m_Draws[0].m_Ranges.at(0).m_IndexCount, 9) << "the node's sub-mesh 3";

    EXPECT_EQ(mesh.m_Shared.m_RefCount.load(), 2) << "the node's reference";
    queue.reset();
    EXPECT_EQ(mesh.m_Shared.m_RefCount.load(), 1);
}

TEST_F(MeshIntermediateRendererTest, IndirectNodesDrawFromTheArgumentsBufferWithTheirBlock)
{
    TestIntermediateMesh mesh(AABB(Vector3f(), Vector3f(1, 1, 1)));
    ShaderParameterSheet* block = NewSharedParameterSheet(kMemTempAlloc);
    block->SetFloat(NameIDOf("_Fade"), 0.5f);
    ASSERT_TRUE(IndirectMeshIntermediateRenderer::Create(mesh, 1, 1, AABB(Vector3f(4, 0, 0), Vector3f(2, 2, 2)), block, 0,
        false, 0, -1, 0, 12, 32));
    // The renderer holds its own reference by now, so the test can drop the one it got from
    // creating the block. The block stays valid for the checks below through the renderer and
    // later the nodes.
    ReleaseSharedParameterSheet(block);
    DeviceIntermediateRenderer* renderer = GetFrameIntermediateRenderers()[0];
    EXPECT_FLOAT_EQ(renderer->GetTransform().Get(0, 3), 4.0f);
    EXPECT_FLOAT_EQ(renderer->GetLocalBounds().m_Extent.y, 2.0f);
    ASSERT_EQ(renderer->GetPropertyBlock(), block);
    EXPECT_NE(block->GetLayoutHash(), 0u);

    // Declared after the mesh and therefore destroyed before it, so the nodes release their
    // references while the shared data still exists.
    RenderNodeQueue queue;
    const int32_t first = renderer->AddAsRenderNode(queue);
    // The same renderer may be added more than once; each call makes a separate node with its own
    // reference on the shared data.
    const int32_t second = renderer->AddAsRenderNode(queue);
    EXPECT_EQ(queue.GetNode(first).m_RendererWord, kRenderNodeKindIndirectIntermediate);
    EXPECT_EQ(queue.GetNode(first).m_CustomPropertiesLayoutHash, block->GetLayoutHash());
    const RenderNodeQueueEntry entries[] = {{static_cast<uint32_t>(first), 1}, {static_cast<uint32_t>(second), 1}};
    RenderNodeList list;
    list.m_Entries = entries;
    list.m_Count = 2;
    // The callback is taken from the first node but draws the whole list, one recorded call for
    // each of the two entries.
    queue.GetNode(first).m_BatchedDrawCallback(queue.GetNodes(), list, 3);

    EXPECT_EQ(m_Device.GetTrace().CountCalls(74), 2);
    EXPECT_EQ(m_Device.GetTrace().FindLastCall(74)->arguments, "set, set, 1, 0, 12, 32, null, 3");
    // Base instance 0 once, then the node's block before each draw.
    ASSERT_EQ(m_Device.m_Sheets.size(), 3u);
    EXPECT_EQ(m_Device.m_Sheets[0].Values(NameIDOf("quelt_BaseInstanceID")), std::vector<float>{0.0f});
    EXPECT_TRUE(m_Device.m_Sheets[1].m_Shared);
    EXPECT_EQ(m_Device.m_Sheets[2].Values(NameIDOf("_Fade")), std::vector<float>{0.5f});

    EXPECT_EQ(mesh.m_Shared.m_RefCount.load(), 3) << "one reference per node";
    mesh.m_Shared.m_IndexBuffer = nullptr;  // undrawable
    queue.GetNode(first).m_DrawCallback(queue.GetNodes(), static_cast<uint32_t>(first), 3, 1);
    // Still the two calls from the list: without an index buffer the single-node callback returns
    // without drawing.
    EXPECT_EQ(m_Device.GetTrace().CountCalls(74), 2);
}
} // namespace
