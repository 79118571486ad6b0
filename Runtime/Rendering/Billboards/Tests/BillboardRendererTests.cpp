// The billboard renderer: its asset resolved and listened to, bounds that follow the asset, the
// transform update (scale and yaw out of the matrix), its material from the asset, its nodes, and
// its stored reference.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/RenderNodes/RenderNodeQueue.h"
#include "Runtime/Math/Geometry/AABB.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Rendering/Billboards/BillboardAsset.h"
#include "Runtime/Rendering/Billboards/BillboardDrawing.h"
#include "Runtime/Rendering/Billboards/Tests/BillboardTestSupport.h"
#include "Runtime/Rendering/Core/RenderBatchBuilder.h"
#include "Runtime/Rendering/Core/RendererUpdateManager.h"
#include "Runtime/Rendering/Materials/Material.h"
#include "Runtime/Rendering/Renderers/BillboardRenderer.h"
#include "Runtime/Rendering/Renderers/Tests/RendererTestSupport.h"
#include "Runtime/Serialization/Binary/BinaryStreamReadTransfer.h"
#include "Runtime/Serialization/Binary/BinaryStreamWriteTransfer.h"
#include "Runtime/Serialization/Tests/TransferTestSupport.h"

namespace
{
// Checks how a billboard renderer takes its bounds, material and render nodes from the asset it
// refers to. The fixture builds a small quad asset and a renderer on an active object, and each
// test joins them with SetBillboard or through stored bytes. From there a change runs from the
// asset to the renderer's local bounds, through the transform update to the world matrix and
// bounds, and through AddAsRenderNode to a queued node. The asset's data block is reference
// counted and shared with the nodes, so tests that queue nodes or take the block themselves must
// release it at the end.
class BillboardRendererTest : public RendererTest
{
protected:
    void SetUp() override
    {
        // The base fixture goes first because the billboard class is set up on top of it; TearDown
        // undoes the two in the opposite order.
        RendererTest::SetUp();
        BillboardRenderer::InitializeClass();
    }
    void TearDown() override
    {
        BillboardRenderer::CleanupClass();
        RendererTest::TearDown();
    }

    // Gives a four-corner quad of two triangles and no material. A test that expects a render node
    // must therefore call SetMaterial itself.
    BillboardAsset& MakeAsset(float width, float height, float bottom)
    {
        BillboardAsset* asset = Make<BillboardAsset>();
        asset->Reset();
        asset->SetWidth(width);
        asset->SetHeight(height);
        asset->SetBottom(bottom);
        const Vector2f quad[4] = {Vector2f(-1, 0), Vector2f(1, 0), Vector2f(1, 1), Vector2f(-1, 1)};
        const uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
        asset->SetVertices(quad, 4);
        asset->SetIndices(indices, 6);
        return *asset;
    }
    /// A renderer in the scene on an active GameObject.
    BillboardRenderer& MakeBillboardRenderer(GameObject** outObject = nullptr)
    {
        GameObject* gameObject = MakeNode("Billboard");
        BillboardRenderer* renderer = Make<BillboardRenderer>();
        renderer->Reset();
        renderer->PostReset();
        // The component is appended before Activate, so the object becomes active with the
        // renderer already on it.
        gameObject->AppendComponent(*renderer);
        gameObject->Activate();
        if (outObject != nullptr)
            *outObject = gameObject;
        return *renderer;
    }
    // Flags the bounds and then runs the update for this one renderer at once, so a test can read
    // the new world matrix and world bounds on the next line.
    static void UpdateTransform(BillboardRenderer& renderer)
    {
        FlagRendererBoundsChanged(renderer);
        UpdateRendererNow(*GetRendererUpdateManager(), renderer, GetRendererRegistry());
    }
};
} // namespace

TEST_F(BillboardRendererTest, ANewRendererHasNoAssetNoMaterialAndNoProbesOrShadows)
{
    BillboardRenderer& renderer = MakeBillboardRenderer();
    EXPECT_EQ(renderer.GetBillboard(), 0);
    EXPECT_EQ(renderer.GetCachedAsset(), nullptr);
    EXPECT_EQ(renderer.GetMaterialCount(), 0);
    EXPECT_EQ(renderer.GetMaterial(0), 0);
    EXPECT_EQ(renderer.GetScaleX(), 1.0f);
    EXPECT_EQ(renderer.GetScaleY(), 1.0f);
    EXPECT_EQ(renderer.GetRotation(), 0.0f);
    EXPECT_EQ(renderer.GetRendererType(), uint32_t(kRendererTypeBillboard));
    EXPECT_EQ(renderer.GetRendererData().m_LocalBounds.m_Extent, Vector3f(0, 0, 0));
    RenderNodeQueue queue;
    RenderNodeFlattenContext context;
    context.m_Renderer = &renderer;
    // The caller reserves a slot in the queue and passes its index in the context. AddAsRenderNode
    // either fills that slot or returns kNoRenderNode, as it does here without an asset.
    context.m_NodeIndex = uint32_t(queue.AddNode());
    EXPECT_EQ(renderer.AddAsRenderNode(queue, context), kNoRenderNode);
    queue.Cleanup();
}

TEST_F(BillboardRendererTest, TheAssetIsResolvedListenedToAndItsSizeMovesTheBounds)
{
    BillboardRenderer& renderer = MakeBillboardRenderer();
    BillboardAsset& asset = MakeAsset(2, 4, 1);
    renderer.SetBillboard(asset.GetInstanceID());
    EXPECT_EQ(renderer.GetCachedAsset(), &asset);
    // The centre is bottom plus half the height, 1 + 4 / 2 = 3. The extent has half the width on
    // both x and z, 2 / 2 = 1, and half the height on y, 4 / 2 = 2.
    EXPECT_EQ(renderer.GetRendererData().m_LocalBounds.m_Center, Vector3f(0, 3, 0));
    EXPECT_EQ(renderer.GetRendererData().m_LocalBounds.m_Extent, Vector3f(1, 2, 1));

    // The same asset again changes nothing, even bounds set behind its back.
    renderer.GetRendererData().m_LocalBounds = AABB(Vector3f(9, 9, 9), Vector3f(9, 9, 9));
    renderer.SetBillboard(asset.GetInstanceID());
    EXPECT_EQ(renderer.GetRendererData().m_LocalBounds.m_Center, Vector3f(9, 9, 9));

    // The asset's height moves the bounds without a call on the renderer.
    asset.SetHeight(6);
    // With the bottom still at 1 the centre becomes 1 + 6 / 2 = 4.
    EXPECT_EQ(renderer.GetRendererData().m_LocalBounds.m_Center, Vector3f(0, 4, 0));
    // The object sits at the origin with unit scale, so after the update the world bounds equal
    // the local ones, with a half height of 3.
    UpdateTransform(renderer);
    EXPECT_EQ(renderer.GetRendererData().m_WorldBounds.m_Center, Vector3f(0, 4, 0));
    EXPECT_EQ(renderer.GetRendererData().m_WorldBounds.m_Extent, Vector3f(1, 3, 1));

    // Another asset: the renderer leaves the first one's listeners.
    BillboardAsset& other = MakeAsset(4, 2, 0);
    renderer.SetBillboard(other.GetInstanceID());
    EXPECT_EQ(renderer.GetCachedAsset(), &other);
    asset.SetHeight(10);
    // The second asset gives 0 + 2 / 2 = 1. Had the renderer still followed the first one, its new
    // height would have moved the centre to 1 + 10 / 2 = 6.
    EXPECT_EQ(renderer.GetRendererData().m_LocalBounds.m_Center, Vector3f(0, 1, 0));

    // A reference to an object of another class resolves to nothing.
    renderer.SetBillboard(renderer.GetInstanceID());
    EXPECT_EQ(renderer.GetCachedAsset(), nullptr);
    EXPECT_EQ(renderer.GetRendererData().m_LocalBounds.m_Extent, Vector3f(0, 0, 0));
}

TEST_F(BillboardRendererTest, DestroyingTheAssetLeavesTheRendererDrawingNothingAndKeepsItsReference)
{
    BillboardRenderer& renderer = MakeBillboardRenderer();
    BillboardAsset& asset = MakeAsset(2, 4, 1);
    // The id is read now because the asset cannot be asked for it once it is destroyed.
    const int32_t id = asset.GetInstanceID();
    renderer.SetBillboard(id);
    // A node of this frame holds the asset's block.
    BillboardAssetData* held = asset.GetSharedData();
    DestroyNow(&asset);
    EXPECT_EQ(renderer.GetCachedAsset(), nullptr);
    // Only the cached pointer and the bounds are dropped; the stored id stays as it was set.
    EXPECT_EQ(renderer.GetBillboard(), id);
    EXPECT_EQ(renderer.GetRendererData().m_LocalBounds.m_Extent, Vector3f(0, 0, 0));
    EXPECT_EQ(held->GetRefCount(), 1) << "the node's reference keeps the last block";
    EXPECT_EQ(held->vertices.size(), 4u);
    // Gives back the reference that GetSharedData handed out. It is the last one, so the block
    // must not be read after this.
    held->Release();
}

TEST_F(BillboardRendererTest, TheTransformUpdateKeepsScaleAndYawOutOfTheMatrix)
{
    GameObject* gameObject = nullptr;
    BillboardRenderer& renderer = MakeBillboardRenderer(&gameObject);
    BillboardAsset& asset = MakeAsset(2, 4, 1);  // local centre (0, 3, 0), extent (1, 2, 1)
    renderer.SetBillboard(asset.GetInstanceID());
    struct Row
    {
        const char* name;
        Vector3f scale;
        float yawDegrees;
        // The expected yaw in radians, counted from 0 up to a full turn: -90 degrees is reported
        // as 270, which is 3 * pi / 2, not as a negative angle.
        float rotation;
    };
    const Row rows[] = {
        {"scale (2, 3, 5)", Vector3f(2, 3, 5), 0.0f, 0.0f},
        {"a yaw of -90 degrees", Vector3f(1, 1, 1), -90.0f, 3 * std::numbers::pi_v<float> / 2},
        {"a yaw of 90 degrees", Vector3f(1, 1, 1), 90.0f, std::numbers::pi_v<float> / 2},
        {"a mirrored x still reaches the node data", Vector3f(-2, 1, 1), 0.0f, 0.0f},
    };
    Transform& transform = *gameObject->GetTransform();
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        // Every row sets position, scale and angles anew, so nothing carries over from the row
        // before.
        transform.SetLocalPosition(Vector3f(10, 20, 30));
        transform.SetLocalScale(row.scale);
        transform.SetLocalEulerAngles(Vector3f(0, row.yawDegrees, 0), kOrderZXY);
        UpdateTransform(renderer);
        EXPECT_NEAR(renderer.GetScaleX(), row.scale.x, 1e-5f);
        EXPECT_NEAR(renderer.GetScaleY(), row.scale.y, 1e-5f);
        EXPECT_NEAR(renderer.GetRotation(), row.rotation, 1e-5f);
        const Matrix4x4f& world = renderer.GetRendererData().m_WorldMatrix;
        // Only the lossy x and y scales and the position: no rotation, x on both horizontal axes.
        EXPECT_NEAR(world.Get(0, 0), row.scale.x, 1e-5f);
        EXPECT_NEAR(world.Get(1, 1), row.scale.y, 1e-5f);
        // In the first row this is 2, the x scale, and the object's own z scale of 5 appears
        // nowhere.
        EXPECT_NEAR(world.Get(2, 2), row.scale.x, 1e-5f);
        // A matrix that still held a yaw of 90 degrees would have 1 and -1 in these two places.
        EXPECT_EQ(world.Get(0, 2), 0.0f);
        EXPECT_EQ(world.Get(2, 0), 0.0f);
        EXPECT_EQ(world.GetPosition(), Vector3f(10, 20, 30));
        const AABB& bounds = renderer.GetRendererData().m_WorldBounds;
        // In the first row the centre is 20 + 3 * 3 = 29: the local centre is scaled by y and then
        // moved by the position.
        EXPECT_NEAR(bounds.m_Center.y, 20 + 3 * row.scale.y, 1e-4f);
        // Extents stay positive under a mirrored scale: x = -2 gives an extent of 2, although
        // GetScaleX still reports -2.
        EXPECT_NEAR(bounds.m_Extent.x, std::fabs(row.scale.x) * 1, 1e-5f);
        EXPECT_NEAR(bounds.m_Extent.y, std::fabs(row.scale.y) * 2, 1e-5f);
        EXPECT_NEAR(bounds.m_Extent.z, std::fabs(row.scale.x) * 1, 1e-5f);
    }
}

TEST_F(BillboardRendererTest, NodesComeOnlyWithAMaterialOnTheAssetAndCarryTheBillboardData)
{
    BillboardRenderer& renderer = MakeBillboardRenderer();
    BillboardAsset& asset = MakeAsset(2, 4, 1);
    renderer.SetBillboard(asset.GetInstanceID());
    // Sets the derived values directly instead of through a transform update. The three numbers
    // differ, so a mix-up between fields would show in the node data below.
    renderer.SetTransformDerived(2, 3, 0.5f);
    RenderNodeQueue queue;
    // Takes a fresh slot on every call, so an attempt that was refused cannot affect the next one.
    const auto addNode = [&] {
        RenderNodeFlattenContext context;
        context.m_Renderer = &renderer;
        context.m_NodeIndex = uint32_t(queue.AddNode());
        return renderer.AddAsRenderNode(queue, context);
    };
    EXPECT_EQ(addNode(), kNoRenderNode) << "the asset has no material";
    // The renderer's own id stands for a live object that is no material. The count goes by the
    // reference being set and becomes 1, while the node needs the reference to resolve.
    asset.SetMaterial(renderer.GetInstanceID());
    EXPECT_EQ(renderer.GetMaterialCount(), 1);
    EXPECT_EQ(addNode(), kNoRenderNode) << "the material does not resolve to a material";

    Material* material = Make<Material>();
    asset.SetMaterial(material->GetInstanceID());
    EXPECT_EQ(renderer.GetMaterial(5), material->GetInstanceID()) << "any index gives the asset's material";
    const uint32_t index = addNode();
    ASSERT_NE(index, kNoRenderNode);
    const RenderNode& node = queue.GetNode(index);
    EXPECT_EQ(node.m_DrawCallback, &DrawBillboardNode);
    EXPECT_EQ(node.m_BatchedDrawCallback, &DrawBillboardNodes);
    EXPECT_EQ(node.m_CleanupCallback, &CleanupBillboardNode);
    EXPECT_NE(node.m_DrawFlags & kRenderNodeDrawFlagBatchable, 0u);
    const auto* data = static_cast<const BillboardNodeData*>(node.m_CustomData);
    ASSERT_NE(data, nullptr);
    // The addresses are compared, not the contents: the node shares the asset's block and takes no
    // copy.
    EXPECT_EQ(data->data, &asset.GetData());
    EXPECT_EQ(data->scaleX, 2.0f);
    EXPECT_EQ(data->scaleY, 3.0f);
    EXPECT_EQ(data->rotation, 0.5f);
    EXPECT_EQ(data->fourthParameter, 0.0f);
    // One reference belongs to the asset and one to the node.
    EXPECT_EQ(asset.GetData().GetRefCount(), 2) << "the node holds a reference";

    // Changing the arrays now copies the block; the node keeps drawing the old one until clean-up.
    const Vector2f triangle[3] = {Vector2f(0, 0), Vector2f(1, 0), Vector2f(0, 1)};
    // The block has two holders at this point, so the three new corners go to a separate block and
    // the node still sees its four.
    asset.SetVertices(triangle, 3);
    EXPECT_EQ(data->data->vertices.size(), 4u);
    // Comes after the last read through data, since the clean-up gives up the node's reference to
    // the old block.
    queue.Cleanup();
}

TEST_F(BillboardRendererTest, TheNodeBuildersGiveNodesToRenderersWithAnAssetAndMaterialOnly)
{
    BillboardRenderer& bare = MakeBillboardRenderer();
    BillboardRenderer& drawn = MakeBillboardRenderer();
    BillboardAsset& asset = MakeAsset(2, 4, 1);
    Material* material = Make<Material>();
    asset.SetMaterial(material->GetInstanceID());
    drawn.SetBillboard(asset.GetInstanceID());
    RendererInterface* visible[2] = {&bare, &drawn};
    std::vector<RenderBatchItem> items(2);
    for (size_t i = 0; i < 2; ++i)
        items[i].m_Renderer = visible[i];
    RenderNodeQueue queue;
    RenderBatchBuilder builder;
    builder.m_Queue = &queue;
    // Reserves one slot per item, the most this batch can need; only one is filled.
    builder.m_FirstNode = uint32_t(queue.AddNodes(2));
    builder.m_PageCursor = &queue.GetPageCursor(0);
    builder.m_Items = items.data();
    builder.m_ItemCount = 2;
    GetRenderNodeCallbacks(kRendererTypeBillboard).m_MainThread(builder);
    EXPECT_EQ(builder.m_NodeCount, 1u);
    EXPECT_TRUE(builder.m_Deferred.empty());
    // The renderer without an asset comes first in the items, yet the drawn one gets the first
    // slot: a skipped item leaves no gap.
    EXPECT_EQ(queue.GetNode(builder.m_FirstNode).m_Renderer, &drawn);
    EXPECT_EQ(asset.GetData().GetRefCount(), 2);
    queue.Cleanup();
    EXPECT_EQ(asset.GetData().GetRefCount(), 1) << "the queue's clean-up dropped the node's reference";
}

TEST_F(BillboardRendererTest, TheStoredFormAppendsTheAssetReferenceAndResolvesItWhenLoaded)
{
    BillboardRenderer& stored = MakeBillboardRenderer();
    BillboardAsset& asset = MakeAsset(2, 4, 1);
    stored.SetBillboard(asset.GetInstanceID());
    const std::vector<uint8_t> bytes = WriteStoredBytes<BinaryStreamWriteTransfer>(stored);
    BillboardRenderer& read = MakeBillboardRenderer();
    EXPECT_FALSE(ReadStoredBytes<BinaryStreamReadTransfer>(bytes, read).outOfRange);
    EXPECT_EQ(read.GetBillboard(), asset.GetInstanceID());
    // Reading only fills in the id. The pointer and the bounds follow in ApplyLoadedState, so a
    // loaded renderer must not be expected to have its asset before that call.
    EXPECT_EQ(read.GetCachedAsset(), nullptr) << "resolved when the loaded state is applied";
    read.ApplyLoadedState(0);
    EXPECT_EQ(read.GetCachedAsset(), &asset);
    EXPECT_EQ(read.GetRendererData().m_LocalBounds.m_Center, Vector3f(0, 3, 0));
    // Writing the loaded renderer again must give the same bytes, which would fail if reading and
    // writing disagreed on a field.
    EXPECT_EQ(WriteStoredBytes<BinaryStreamWriteTransfer>(read), bytes);
}
