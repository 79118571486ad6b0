// Intermediate renderers: the mesh kind's creation (null mesh, sub-mesh and layer fall-backs), the
// lists they wait in (the registry's for every camera, one per camera, erased with its camera),
// their nodes, the property block copy rule, what a destroyed mesh or canvas leaves, the sorting
// words and the canvas kind's node with its own references.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/Batching/InstancingProps.h"
#include "Runtime/GfxDevice/RenderNodes/RenderNodeQueue.h"
#include "Runtime/GfxDevice/ShaderState/ShaderParameterSheet.h"
#include "Runtime/GfxDevice/TestSupport/Tests/TracingGfxDevice.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Memory/Pools/FixedSizePool.h"
#include "Runtime/Player/Shaders/PropertyNameServices.h"
#include "Runtime/Rendering/Core/CanvasBatchIntermediateRenderer.h"
#include "Runtime/Rendering/Core/IntermediateRendererCameraMap.h"
#include "Runtime/Rendering/Core/IntermediateRenderers.h"
#include "Runtime/Rendering/Core/MeshIntermediateRenderer.h"
#include "Runtime/Rendering/Culling/RendererRegistry.h"
#include "Runtime/Rendering/Meshes/MeshDrawData.h"
#include "Runtime/Rendering/Renderers/Tests/MeshRendererTestSupport.h"

namespace
{
// Tests that count map entries use this ID plus an offset of their own (+2, +4). The map keeps an
// emptied list's entry, so a shared ID would let one test's leftover entry spoil another's count
// or its expected null Find.
constexpr int32_t kIntermediateTestCameraID = 9001;
constexpr uint64_t kIntermediateTestSceneMask = 0x4;

int32_t IntermediateTestNameID(const char* text)
{
    // The interned ID comes back through the first argument, so the variable needs a value before
    // the call.
    int32_t id = -1;
    InternPropertyName(id, text);
    return id;
}

/// What the queue build does with a visible renderer: a slot, then the renderer's flatten.
uint32_t FlattenIntermediateForTest(RendererInterface& renderer, RenderNodeQueue& queue)
{
    RenderNodeFlattenContext context;
    context.m_Renderer = &renderer;
    // The slot must exist before the flatten, because the context names the node by its index in
    // the queue. The return value is that index, or kNoRenderNode when the renderer has nothing to
    // draw.
    context.m_NodeIndex = static_cast<uint32_t>(queue.AddNode());
    return renderer.AddAsRenderNode(queue, context);
}

// The matrix is stored column by column, so elements 12 to 14 are the translation: (1, 2, 3) moves
// a point at the origin to (1, 2, 3), with no rotation or scale.
Matrix4x4f IntermediateTestTranslation(float x, float y, float z)
{
    Matrix4x4f matrix = Matrix4x4f::identity;
    matrix.m_Data[12] = x;
    matrix.m_Data[13] = y;
    matrix.m_Data[14] = z;
    return matrix;
}

// Adds to the mesh fixture a queue for the nodes and short ways to draw and flatten. The renderers
// are not owned here: the registry's list or a camera's list holds them until it is cleared.
class IntermediateRendererTest : public MeshRendererTest
{
protected:
    void TearDown() override
    {
        // Nodes are cleaned up first because they hold references of their own to mesh data and
        // property sheets. Then both sorts of list give up their renderers, and the base fixture's
        // tear-down comes last, when no renderer or node is left to use its meshes.
        m_Queue.Cleanup();
        GetRendererRegistry().ClearIntermediateRenderers();
        GetIntermediateRendererCameraMap().ClearAll();
        MeshRendererTest::TearDown();
    }

    // With a null camera pointer the renderer joins the registry's list for every camera. The
    // defaults for layer (3), shadow casting mode (1) and scene mask are the values the culling
    // node is checked against later.
    MeshIntermediateRenderer* Draw(Mesh* mesh, int32_t subMeshIndex = 0, const int32_t* camera = nullptr,
        int32_t layer = 3)
    {
        return CreateMeshIntermediateRenderer(IntermediateTestTranslation(1, 2, 3), mesh, 17, layer, 1, true,
            subMeshIndex, kIntermediateTestSceneMask, camera);
    }

    uint32_t Flatten(RendererInterface& renderer) { return FlattenIntermediateForTest(renderer, m_Queue); }

    // Returns the live list by reference, so a count read after a clear shows the new state
    // without fetching the list again.
    static const IntermediateRenderers& EveryCameraList() { return GetRendererRegistry().GetIntermediateRenderers(); }

    RenderNodeQueue m_Queue;
};

TEST_F(IntermediateRendererTest, ANullMeshGivesAZeroBoxAtTheOriginAndNoNode)
{
    // Sub-mesh 5 is past the end of the cube used elsewhere, but with no mesh there is no count to
    // check it against, so no fall-back to 0 takes place.
    MeshIntermediateRenderer* renderer = Draw(nullptr, 5);
    ASSERT_NE(renderer, nullptr);
    const RendererData& data = renderer->GetRendererData();
    ExpectBoundsNear(data.m_LocalBounds, AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0)));
    // The local box is a point at the origin and the draw's matrix translates by (1, 2, 3), so the
    // world box is a point there with zero extent.
    ExpectBoundsNear(data.m_WorldBounds, AABB(Vector3f(1, 2, 3), Vector3f(0, 0, 0)));
    EXPECT_EQ(renderer->GetSubMeshIndex(), 5) << "kept as given without a mesh";
    EXPECT_EQ(Flatten(*renderer), kNoRenderNode);
}

TEST_F(IntermediateRendererTest, OutOfRangeSubMeshesAndLayersFallBackToZero)
{
    // Each row has one value out of range at most beside a valid one, so a fall-back of one must
    // not disturb the other. Sub-meshes 0 and 1 are valid, so 2 is the first past the end; layers
    // 0 to 31 are valid, so 32 is.
    struct Row
    {
        int32_t subMesh;
        int32_t layer;
        int32_t expectedSubMesh;
        int32_t expectedLayer;
    };
    // The cube has two sub-meshes.
    const Row rows[] = {{-1, 0, 0, 0}, {2, 31, 0, 31}, {1, 32, 1, 0}, {0, -4, 0, 0}};
    Mesh& mesh = MakeCubeMesh(true);
    for (const Row& row : rows)
    {
        SCOPED_TRACE(testing::Message() << "sub-mesh " << row.subMesh << ", layer " << row.layer);
        MeshIntermediateRenderer* renderer = Draw(&mesh, row.subMesh, nullptr, row.layer);
        ASSERT_NE(renderer, nullptr);
        EXPECT_EQ(renderer->GetSubMeshForMaterial(0), row.expectedSubMesh);
        EXPECT_EQ(renderer->GetLayer(), row.expectedLayer);
        // The mask is one bit shifted by the layer, which is why the layer must stay in 0 to 31: a
        // shift by 32 or by -4 is undefined in C++. Layer 31 gives 0x80000000, which fits because
        // the 1 is unsigned.
        EXPECT_EQ(renderer->GetLayerMask(), 1u << row.expectedLayer);
    }
}

TEST_F(IntermediateRendererTest, InitialisingKeepsOnlyTheShadowFlagsAndStartsVisible)
{
    Mesh& mesh = MakeCubeMesh(true);
    Matrix4x4f scaled = IntermediateTestTranslation(0, 0, 0);
    // Element 0 is the x scale. Doubling it while y and z stay 1 makes the scale non-uniform,
    // whereas the identity matrix of the other renderer counts as unit scale.
    scaled.m_Data[0] = 2.0f;
    MeshIntermediateRenderer* plain = CreateMeshIntermediateRenderer(Matrix4x4f::identity, &mesh, 0, 0, 2, false, 0,
        kIntermediateTestSceneMask, nullptr);
    MeshIntermediateRenderer* stretched = CreateMeshIntermediateRenderer(scaled, &mesh, 0, 0, 1, true, 0,
        kIntermediateTestSceneMask, nullptr);
    ASSERT_NE(plain, nullptr);
    ASSERT_NE(stretched, nullptr);
    EXPECT_EQ(plain->GetRendererType(), kRendererTypeIntermediate);
    EXPECT_EQ(plain->GetShadowCastingMode(), 2u);
    // The mask 0x1F keeps the five low flag bits, so the comparison also proves that the bits
    // beside the visible one are clear, while higher flags are left out of the check.
    EXPECT_EQ(plain->GetRendererData().m_FlagsA & 0x1F, kRendererVisible) << "no receive, specific or motion bits";
    EXPECT_EQ(stretched->GetRendererData().m_FlagsA & 0x1F, kRendererVisible | kRendererReceiveShadows);
    EXPECT_EQ(plain->GetRendererData().m_TransformType, uint32_t(kTransformScaleUnit));
    EXPECT_EQ(stretched->GetRendererData().m_TransformType, uint32_t(kTransformScaleNonUniform));
    EXPECT_EQ(plain->GetMaterialCount(), 1);
    // Index 4 lies past the single material, and the ID is 0 because the renderer was created with
    // a null material.
    EXPECT_EQ(plain->GetMaterialID(4), 0) << "one material whatever the index";
}

TEST_F(IntermediateRendererTest, ARendererForACameraWaitsInThatCamerasListUntilItIsCleared)
{
    Mesh& mesh = MakeCubeMesh(true);
    // Creation takes the camera by pointer, so the ID needs a variable. A null pointer and a
    // pointer to 0 both mean no particular camera, and the second draw below covers the latter.
    const int32_t camera = kIntermediateTestCameraID;
    const int32_t noCamera = 0;
    MeshIntermediateRenderer* forCamera = Draw(&mesh, 0, &camera);
    MeshIntermediateRenderer* forAll = Draw(&mesh, 0, &noCamera);
    ASSERT_NE(forCamera, nullptr);
    ASSERT_NE(forAll, nullptr);

    IntermediateRendererCameraMap& map = GetIntermediateRendererCameraMap();
    // This pointer stays usable after the Clear below, since clearing empties the list without
    // destroying it; an Erase would leave it dangling.
    IntermediateRenderers* cameraList = map.Find(camera);
    ASSERT_NE(cameraList, nullptr);
    ASSERT_EQ(cameraList->GetCount(), 1u);
    EXPECT_EQ(&cameraList->GetRenderer(0), forCamera);
    ASSERT_EQ(EveryCameraList().GetCount(), 1u);
    EXPECT_EQ(&EveryCameraList().GetRenderer(0), forAll);
    // The list keeps nodes, bounds and renderers under matching indices, so entry 0 of each
    // describes the same renderer. Culling data is copied at insertion, which is why it is
    // compared with what the draw was given.
    const CullingNode& node = EveryCameraList().GetNodes()[0];
    EXPECT_EQ(node.m_SceneMask, kIntermediateTestSceneMask);
    EXPECT_EQ(node.m_Layer, 3);
    EXPECT_EQ(node.GetShadowCastingMode(), 1u);
    EXPECT_EQ(node.GetLodGroupIndex(), 0u);
    ExpectBoundsNear(EveryCameraList().GetBounds()[0], forAll->GetRendererData().m_WorldBounds);

    // The camera has rendered: its own draw goes, the draw for every camera waits for the frame's end.
    map.Clear(camera, 0);
    EXPECT_EQ(cameraList->GetCount(), 0u);
    EXPECT_EQ(EveryCameraList().GetCount(), 1u);
    // The cleared renderer no longer exists, so the old pointer serves as an address to compare
    // and must not be followed. This draw names no camera and therefore lands in the registry's
    // list.
    EXPECT_EQ(Draw(&mesh), forCamera) << "its block went back to the pool, which hands it out first";
    GetRendererRegistry().ClearIntermediateRenderers();
    EXPECT_EQ(EveryCameraList().GetCount(), 0u);
}

TEST_F(IntermediateRendererTest, TheCameraMapMakesAListOnFirstUseAndKeepsItWhenCleared)
{
    IntermediateRendererCameraMap& map = GetIntermediateRendererCameraMap();
    // Counts are compared with this starting value, not with zero, because entries made for other
    // cameras may still be in the map: ClearAll in the tear-down leaves them.
    const size_t lists = map.GetListCount();
    map.Clear(kIntermediateTestCameraID + 2, 0);
    EXPECT_EQ(map.GetListCount(), lists) << "clearing a camera that never drew makes no entry";
    EXPECT_EQ(map.Find(kIntermediateTestCameraID + 2), nullptr);

    IntermediateRenderers& first = map.GetOrCreate(kIntermediateTestCameraID + 2);
    // Asking twice must give the same object, so the list count grows by one and not by two.
    EXPECT_EQ(&map.GetOrCreate(kIntermediateTestCameraID + 2), &first);
    EXPECT_EQ(map.GetListCount(), lists + 1);

    const int32_t camera = kIntermediateTestCameraID + 2;
    // A renderer without a mesh still takes its place in the camera's list. It makes no node
    // later, yet it is enough to show whether the list is filled or empty.
    ASSERT_NE(Draw(nullptr, 0, &camera), nullptr);
    map.ClearAll();
    EXPECT_EQ(first.GetCount(), 0u);
    EXPECT_EQ(map.Find(camera), &first) << "the entry stays";
    // The reference taken before ClearAll is still used here. Code that keeps such a reference
    // relies on ClearAll not removing entries.
    ASSERT_NE(Draw(nullptr, 0, &camera), nullptr);
    EXPECT_EQ(first.GetCount(), 1u) << "and the camera's next draw reuses it";
}

TEST_F(IntermediateRendererTest, ErasingACameraDestroysItsListWithItsRenderersAndForgetsTheCamera)
{
    Mesh& mesh = MakeCubeMesh(true);
    IntermediateRendererCameraMap& map = GetIntermediateRendererCameraMap();
    const size_t lists = map.GetListCount();
    map.Erase(kIntermediateTestCameraID + 4);
    EXPECT_EQ(map.GetListCount(), lists) << "a camera that never drew has nothing to erase";

    const int32_t camera = kIntermediateTestCameraID + 4;
    // The pointer is kept for the address comparison after the erase. Erasing the camera destroys
    // the renderer, so nothing may be read through it from then on.
    MeshIntermediateRenderer* drawn = Draw(&mesh, 0, &camera);
    ASSERT_NE(drawn, nullptr);
    ASSERT_EQ(map.GetListCount(), lists + 1);
    map.Erase(camera);
    EXPECT_EQ(map.Find(camera), nullptr);
    // The entry itself is gone, unlike after a clear, so the count falls back to its starting
    // value and a later draw for this camera would need a new list.
    EXPECT_EQ(map.GetListCount(), lists);
    EXPECT_EQ(Draw(&mesh), drawn) << "its renderer's block went back to the pool, which hands it out first";
    GetRendererRegistry().ClearIntermediateRenderers();
}

TEST_F(IntermediateRendererTest, AMeshNodeCarriesTheMeshSubMeshAndTheMeshRenderersCallbacks)
{
    Mesh& mesh = MakeCubeMesh(false);
    MeshIntermediateRenderer* renderer = Draw(&mesh, 1);
    ASSERT_NE(renderer, nullptr);
    const uint32_t index = Flatten(*renderer);
    ASSERT_NE(index, kNoRenderNode);
    // The reference points into the queue's own storage, and adding another node may move that
    // storage, so no node is added while it is in use.
    const RenderNode& node = m_Queue.GetNode(index);
    // Flattening reads the mesh's buffers, so changes still waiting on the mesh must be applied on
    // the way. Both change flags are therefore clear once the node exists.
    EXPECT_EQ(mesh.GetFlags() & (kMeshVertexDataChanged | kMeshIndicesChanged), 0) << "pending changes uploaded";
    EXPECT_EQ(node.m_MeshBatchID, mesh.GetMeshID());
    // The sub-mesh index given to the draw travels in the first sub-mesh field of the node's
    // renderer data; the draw above asked for 1.
    EXPECT_EQ(node.m_RendererData.m_StaticBatchFirstSubMesh, 1);
    // An intermediate renderer has no component behind it, so there is no instance ID to report.
    EXPECT_EQ(node.m_ComponentInstanceID, 0);
    EXPECT_EQ(node.m_Renderer, renderer);
    EXPECT_EQ(node.m_MaterialCount, 1);
    EXPECT_EQ(node.m_DrawFlags, 3u);
    EXPECT_NE(node.m_DrawCallback, nullptr);
    EXPECT_NE(node.m_BatchedDrawCallback, nullptr);
    EXPECT_NE(node.m_CleanupCallback, nullptr);
    ASSERT_NE(node.m_CustomData, nullptr);
    EXPECT_EQ(static_cast<const MeshDrawData*>(node.m_CustomData)->m_SharedMeshData, node.m_Mesh.m_SharedMeshData);

    // The node outlives its renderer within the frame.
    GetRendererRegistry().ClearIntermediateRenderers();
    // The clear has destroyed the renderer, so the node's renderer pointer is stale here and must
    // not be followed. The mesh data pointer is checked instead, as the draw callbacks need it.
    EXPECT_NE(node.m_Mesh.m_SharedMeshData, nullptr);
}

TEST_F(IntermediateRendererTest, ADestroyedMeshLeavesARendererThatMakesNoNode)
{
    Mesh& mesh = MakeCubeMesh(true);
    MeshIntermediateRenderer* renderer = Draw(&mesh);
    ASSERT_NE(renderer, nullptr);
    // The mesh leaves the fixture's list before it is destroyed, so that the tear-down does not
    // meet a dead object. The local reference is equally dead after the next line.
    m_Objects.erase(std::find(m_Objects.begin(), m_Objects.end(), &mesh));
    DestroyObjectInstance(&mesh);
    // Destroying the mesh clears the pointer in the waiting renderer. The renderer itself stays in
    // its list, and a flatten then takes the same path as for a null mesh.
    EXPECT_EQ(renderer->GetMesh(), nullptr);
    EXPECT_EQ(Flatten(*renderer), kNoRenderNode);
}

TEST_F(IntermediateRendererTest, APropertyBlockIsCopiedOnlyWhenItsHashDiffers)
{
    const int32_t color = IntermediateTestNameID("_IntermediateTestColor");
    MeshIntermediateRenderer* renderer = Draw(nullptr);
    ASSERT_NE(renderer, nullptr);
    ShaderParameterSheet red;
    red.SetVector(color, Vector4f(1, 0, 0, 1));
    // The hash is computed after the values are set because SetPropertyBlock decides by the hash
    // whether to copy. A sheet changed afterwards keeps its old hash until this is called again.
    red.ComputeHash();
    renderer->SetPropertyBlock(red);
    ShaderParameterSheet* copy = renderer->GetOwnPropertyBlock();
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(renderer->GetCustomProperties(), copy);
    EXPECT_EQ(copy->GetRefCount(), 2) << "the own copy and the custom properties";

    // Same hash, other contents: the first copy stays as it was.
    ShaderParameterSheet sameHash;
    sameHash.CopyFrom(red);
    sameHash.ComputeHash();
    // The colour changes after the hash was computed, so this sheet holds blue under red's hash.
    // That is the one way here to tell a comparison of hashes from one of contents.
    sameHash.SetVector(color, Vector4f(0, 0, 1, 1));
    renderer->SetPropertyBlock(sameHash);
    EXPECT_EQ(renderer->GetOwnPropertyBlock(), copy);
    // An x of 1 means the copy still holds red (1, 0, 0, 1); blue would have given 0.
    EXPECT_EQ(copy->GetVectorAt(copy->Find(kShaderParamVector, color)).x, 1.0f);

    // Another hash while the renderer holds the copy alone: copied into the same sheet.
    renderer->SetCustomProperties(nullptr);
    ASSERT_EQ(copy->GetRefCount(), 1);
    ShaderParameterSheet green;
    green.SetVector(color, Vector4f(0, 1, 0, 1));
    green.ComputeHash();
    renderer->SetPropertyBlock(green);
    EXPECT_EQ(renderer->GetOwnPropertyBlock(), copy);
    EXPECT_EQ(renderer->GetCustomProperties(), copy);
    EXPECT_EQ(copy->GetVectorAt(copy->Find(kShaderParamVector, color)).y, 1.0f);

    // Another hash while a node of this frame shares the copy: the node keeps it, the renderer moves on.
    copy->AddRef();
    ShaderParameterSheet blue;
    blue.SetVector(color, Vector4f(0, 0, 1, 1));
    blue.ComputeHash();
    renderer->SetPropertyBlock(blue);
    ShaderParameterSheet* fresh = renderer->GetOwnPropertyBlock();
    EXPECT_NE(fresh, copy);
    EXPECT_EQ(renderer->GetCustomProperties(), fresh);
    EXPECT_EQ(copy->GetRefCount(), 1) << "only the node's reference is left";
    EXPECT_EQ(copy->GetVectorAt(copy->Find(kShaderParamVector, color)).y, 1.0f);
    EXPECT_EQ(fresh->GetVectorAt(fresh->Find(kShaderParamVector, color)).z, 1.0f);
    // Gives back the reference added by hand above. The renderer moved to another sheet, so this
    // is the last one and the sheet must not be used afterwards.
    ReleaseSharedParameterSheet(copy);
}

TEST_F(IntermediateRendererTest, ASharedSheetIsReferencedNotCopied)
{
    MeshIntermediateRenderer* first = Draw(nullptr);
    MeshIntermediateRenderer* second = Draw(nullptr);
    ShaderParameterSheet* shared = NewSharedParameterSheet(kMemRenderer);
    first->SetSharedPropertySheet(shared);
    second->SetSharedPropertySheet(shared);
    // Setting the sheet a renderer already holds must leave the count unchanged: 1 for the test
    // and 1 for each renderer make 3. A missing release would give 4.
    first->SetSharedPropertySheet(shared);
    EXPECT_EQ(shared->GetRefCount(), 3);
    EXPECT_EQ(first->GetOwnPropertyBlock(), nullptr);
    // Destroying both renderers returns their two references, leaving the test's own, which is
    // released at the end.
    GetRendererRegistry().ClearIntermediateRenderers();
    EXPECT_EQ(shared->GetRefCount(), 1);
    ReleaseSharedParameterSheet(shared);
}

TEST_F(IntermediateRendererTest, TheSortingOrderSetterKeepsTheGroupBitsAbove)
{
    MeshIntermediateRenderer* renderer = Draw(nullptr);
    ASSERT_NE(renderer, nullptr);
    // The upper 32 bits hold the group word: 0xABCDF in its top 20 bits is the group ID and 0x123
    // in its low 12 bits the order. The lower 32 bits are the sorting value, which the order
    // setter must not touch.
    renderer->SetSortingData(0xABCDF123ull << 32 | 0x11112222ull, 0);
    renderer->SetSortingGroupOrder(0xFFF5, 0);
    EXPECT_EQ(renderer->GetSortingData(0), 0xABCDFFF5ull << 32 | 0x11112222ull) << "bits 12-15 kept, order's low 12 bits";
    EXPECT_EQ(renderer->GetSortingGroupOrder(0), 0xFF5u);
    EXPECT_EQ(renderer->GetSortingGroupID(0), 0xABCDFu);
    EXPECT_EQ(renderer->GetSortingEntryCount(), 1);
}

TEST_F(IntermediateRendererTest, TheKindsComeFromTheirOwnPools)
{
    ASSERT_NE(Draw(nullptr), nullptr);
    // The canvas is a local and dies before the tear-down clears the renderers. That order works
    // because a canvas unlinks its batches when it is destroyed.
    CanvasBatchUsers canvas;
    // The batch is made without buffers, material or sub-batches: creation alone is enough to
    // bring its pool into being, and nothing is drawn.
    ASSERT_NE(CreateCanvasBatchIntermediateRenderer(canvas, nullptr, nullptr, 0, nullptr, Matrix4x4f::identity, 0,
                  AABB(), 0, 5, 0, false, nullptr),
        nullptr);
    ASSERT_NE(GetMeshIntermediateRendererPool(), nullptr);
    ASSERT_NE(GetCanvasBatchIntermediateRendererPool(), nullptr);
    EXPECT_STREQ(GetMeshIntermediateRendererPool()->GetName(), "MeshIntermediateRenderer");
    EXPECT_STREQ(GetCanvasBatchIntermediateRendererPool()->GetName(), "CanvasBatchIntermediateRenderer");
    EXPECT_GE(GetMeshIntermediateRendererPool()->GetChunkCount(), 1u);
    EXPECT_GE(GetCanvasBatchIntermediateRendererPool()->GetChunkCount(), 1u);
    EXPECT_EQ(GetMeshIntermediateRendererPool()->GetChunkSize(), 64u * 1024u);
}

// The canvas kind draws on a tracing device with real buffers.
class CanvasBatchIntermediateRendererTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The current device is saved and replaced before the buffers are made, so that they
        // belong to the tracing device and the draws issued later land in its trace.
        m_PreviousDevice = GetGfxDevice();
        SetGfxDevice(&m_Device);
        GfxBufferDesc desc;
        desc.m_Size = 64;
        // The holder starts with one reference, which belongs to the fixture. The tests count
        // upward from it: one more for a batch, another for a node.
        m_Vertices = SharedVertexBuffer::Create(kMemGeometry, m_Device.CreateBuffer(desc, nullptr, 0));
        desc.m_Target = 2;
        m_Indices = SharedVertexBuffer::Create(kMemGeometry, m_Device.CreateBuffer(desc, nullptr, 0));
    }
    void TearDown() override
    {
        // The nodes and then the renderers give back their buffer references before the fixture
        // drops its own. The tracing device is still current at that time, so the buffers go while
        // their device is in place.
        m_Queue.Cleanup();
        GetRendererRegistry().ClearIntermediateRenderers();
        if (m_Vertices != nullptr)
            m_Vertices->Release();
        if (m_Indices != nullptr)
            m_Indices->Release();
        // The earlier device returns before the fixture is destroyed, since m_Device is a member
        // and the global pointer would otherwise outlive it.
        SetGfxDevice(m_PreviousDevice);
    }

    // The batch refers to the canvas, and the canvas's end empties it. The value 0x1234 is
    // recognisable so that it can be found again in the node's halfword.
    CanvasBatchIntermediateRenderer* MakeBatch(CanvasBatchUsers& canvas)
    {
        return CreateCanvasBatchIntermediateRenderer(canvas, m_Vertices, nullptr, 20, m_Indices, Matrix4x4f::identity,
            0x1234, AABB(Vector3f(0, 0, 0), Vector3f(1, 1, 0)), 0, 5, 0, false, nullptr);
    }

    // Sets just the index count; the other fields of the range keep their defaults.
    static DrawBuffersRange Range(int32_t indexCount)
    {
        DrawBuffersRange range;
        range.m_IndexCount = indexCount;
        return range;
    }

    uint32_t Flatten(RendererInterface& renderer) { return FlattenIntermediateForTest(renderer, m_Queue); }

    // Members are destroyed in reverse order, so the device, declared first, outlives the queue.
    TracingGfxDevice m_Device;
    GfxDevice* m_PreviousDevice = nullptr;
    SharedVertexBuffer* m_Vertices = nullptr;
    SharedVertexBuffer* m_Indices = nullptr;
    RenderNodeQueue m_Queue;
};

TEST_F(CanvasBatchIntermediateRendererTest, ABatchNodeDrawsEachSubBatchWithItsSheetFromItsOwnCopy)
{
    CanvasBatchUsers canvas;
    CanvasBatchIntermediateRenderer* batch = MakeBatch(canvas);
    ASSERT_NE(batch, nullptr);
    // No camera was passed at creation, so the batch takes the mask kept for that case instead of
    // one from a camera.
    EXPECT_EQ(batch->GetSceneCullingMask(), IntermediateRenderer::kNoCameraSceneCullingMask);
    EXPECT_EQ(Flatten(*batch), kNoRenderNode) << "no sub-batches yet";

    ShaderParameterSheet* sheet = NewSharedParameterSheet(kMemRenderer);
    sheet->SetFloat(IntermediateTestNameID("_IntermediateTestFade"), 0.5f);
    batch->AddSubBatch(Range(6), *sheet);
    batch->AddSubBatch(Range(12), *sheet);
    // The test's reference goes, but the pointer stays usable because each sub-batch took one of
    // its own: 1 + 2 - 1 = 2.
    ReleaseSharedParameterSheet(sheet);
    EXPECT_EQ(sheet->GetRefCount(), 2);
    EXPECT_EQ(m_Vertices->m_RefCount.load(), 2);

    const uint32_t index = Flatten(*batch);
    ASSERT_NE(index, kNoRenderNode);
    const RenderNode& node = m_Queue.GetNode(index);
    EXPECT_EQ(node.m_RendererHalfword, 0x1234);
    EXPECT_EQ(node.m_BatchedDrawCallback, nullptr);
    EXPECT_EQ(sheet->GetRefCount(), 4) << "the node's copies hold their own references";
    // The three holders are the fixture, the renderer and the node.
    EXPECT_EQ(m_Vertices->m_RefCount.load(), 3);
    EXPECT_EQ(m_Indices->m_RefCount.load(), 3);

    // The renderer goes first; the node still draws and then releases what it holds.
    GetRendererRegistry().ClearIntermediateRenderers();
    EXPECT_EQ(sheet->GetRefCount(), 2);
    // The trace is emptied so that calls made while creating or flattening the batch do not add to
    // the counts below.
    m_Device.GetTrace().Clear();
    node.m_DrawCallback(m_Queue.GetNodes(), index, 0x7, 0);
    EXPECT_EQ(m_Device.GetTrace().CountCalls(73), 2) << "one DrawBuffers per sub-batch";
    EXPECT_EQ(m_Device.GetTrace().CountCalls(60), 2) << "each sub-batch's sheet applied";
    // Clean-up releases the node's references to the buffers and the sheet. The sheet's last two
    // go here, so only the buffers, which the fixture still holds, are read afterwards.
    m_Queue.Cleanup();
    EXPECT_EQ(m_Vertices->m_RefCount.load(), 1);
    EXPECT_EQ(m_Indices->m_RefCount.load(), 1);
}

TEST_F(CanvasBatchIntermediateRendererTest, ADestroyedCanvasLeavesAnEmptyBatchInItsList)
{
    // The canvas lives on the heap so that the test can destroy it while its batch is still
    // waiting in the list.
    auto canvas = std::make_unique<CanvasBatchUsers>();
    CanvasBatchIntermediateRenderer* batch = MakeBatch(*canvas);
    ASSERT_NE(batch, nullptr);
    ShaderParameterSheet* sheet = NewSharedParameterSheet(kMemRenderer);
    batch->AddSubBatch(Range(6), *sheet);
    // Destroying the canvas breaks the link from both ends: the batch drops its sub-batches and
    // buffers at once, and its sheet goes from 2 references to the test's 1.
    canvas.reset();
    EXPECT_FALSE(batch->IsLinked());
    EXPECT_TRUE(batch->GetSubBatches().empty());
    EXPECT_EQ(batch->GetVertexBufferHolder(), nullptr);
    EXPECT_EQ(sheet->GetRefCount(), 1);
    EXPECT_EQ(m_Vertices->m_RefCount.load(), 1);
    EXPECT_EQ(GetRendererRegistry().GetIntermediateRenderers().GetCount(), 1u) << "the list destroys it later";
    // An emptied batch flattens like one that never had a sub-batch, so a frame that still lists
    // it draws nothing for it.
    EXPECT_EQ(Flatten(*batch), kNoRenderNode);
    ReleaseSharedParameterSheet(sheet);
}
} // namespace
