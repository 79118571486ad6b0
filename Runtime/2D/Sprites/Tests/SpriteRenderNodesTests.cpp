// Sprite render nodes on the tracing device: what the builders make of each renderer (node kind,
// node data, counted references, the deferral of stale render data to the main thread, the
// incomplete-mesh warning), the single-renderer path with its two-material warning, and how a
// run of nodes is cut into dynamic batches: by the starting node's limits, the mask interaction
// and the batch totals, each masked batch testing the stencil against the reference 1.
// Released and recreated device objects leave the next frame as it was.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "Runtime/2D/Sprites/Sprite.h"
#include "Runtime/2D/Sprites/SpriteMeshUtilities.h"
#include "Runtime/2D/Sprites/SpriteRenderData.h"
#include "Runtime/2D/Sprites/SpriteRenderNodes.h"
#include "Runtime/2D/Sprites/Tests/SpriteRendererTestFixture.h"
#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceObjectCallbacks.h"
#include "Runtime/GfxDevice/RenderNodes/RenderNodeQueue.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceStates.h"
#include "Runtime/GfxDevice/RenderNodes/SpriteRenderNodeData.h"
#include "Runtime/GfxDevice/Services/MeshDrawServices.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Player/Shaders/PropertyNameServices.h"
#include "Runtime/Rendering/Core/RenderBatchBuilder.h"
#include "Runtime/Rendering/Meshes/MeshBuffers.h"
#include "Runtime/Rendering/Meshes/MeshGeometry.h"
#include "Runtime/Rendering/Sprites/MaskInteractionStencilStates.h"

namespace
{
// Numbers under which the tracing device records its calls. CountCalls and ArgumentsOf look calls
// up by them, so they have to follow the device's own numbering.
constexpr int32_t kNodesTestCreateStencilStateSlot = 15;
constexpr int32_t kNodesTestSetStencilStateSlot = 20;
constexpr int32_t kNodesTestSetWorldMatrixSlot = 28;
constexpr int32_t kNodesTestBeginDynamicBatchingSlot = 80;
constexpr int32_t kNodesTestDynamicBatchSpriteRunSlot = 256;
/// Position and the first texture coordinate; with normals and tangents.
constexpr uint32_t kTwoChannelPass = 0x09;
// One bit stands for one vertex channel: 0x09 has bits 0 and 3 set, 0x8B has bits 0, 1, 3 and 7.
// The limit test multiplies the vertex count by these 2 or 4 channels.
constexpr uint32_t kFourChannelPass = 0x8B;

// Cuts at commas and drops leading spaces, so "set, 1" gives "set" and "1". Every part needs a
// character other than a space: otherwise the search returns npos and substr throws.
std::vector<std::string> SplitArguments(const std::string& arguments)
{
    std::vector<std::string> parts;
    std::stringstream stream(arguments);
    std::string part;
    while (std::getline(stream, part, ','))
        parts.push_back(part.substr(part.find_first_not_of(' ')));
    return parts;
}

/// The (vertex, index) totals each dynamic batch was begun with.
std::vector<std::pair<int, int>> BatchTotals(const GfxCallTrace& trace)
{
    std::vector<std::pair<int, int>> totals;
    for (const std::string& call : trace.ArgumentsOf(kNodesTestBeginDynamicBatchingSlot))
    {
        const std::vector<std::string> parts = SplitArguments(call);
        // The totals are the fifth and sixth arguments of the traced call. An argument added
        // before them would shift both positions.
        totals.emplace_back(std::stoi(parts[4]), std::stoi(parts[5]));
    }
    return totals;
}

// Takes renderers through the frame in order: Build fills nodes in the queue, DrawRun draws them,
// and a clean-up of the queue drops the references they hold. The vectors are members because the
// builder and the node list keep raw pointers into them between those steps.
class SpriteRenderNodesTest : public SpriteRendererTest
{
protected:
    // The queue goes first because its nodes still hold counted references to geometry and
    // buffers, which have to be dropped before the base fixture takes down what they belong to.
    void TearDown() override
    {
        m_Queue.Cleanup();
        SpriteRendererTest::TearDown();
    }

    /// Builds the nodes of `renderers` with the main-thread (or job) builder; the builder is kept.
    void Build(const std::vector<SpriteRenderer*>& renderers, bool mainThread = true)
    {
        m_Items.assign(renderers.size(), RenderBatchItem());
        for (size_t i = 0; i < renderers.size(); ++i)
            m_Items[i].m_Renderer = renderers[i];
        // A fresh builder resets the node count and the deferred list, so a second Build in one
        // test reports only its own results.
        m_Builder = RenderBatchBuilder();
        m_Builder.m_Queue = &m_Queue;
        // One node is reserved for each renderer before any is built, since it is not known yet
        // which renderers will be refused or deferred.
        m_Builder.m_FirstNode = uint32_t(m_Queue.AddNodes(uint32_t(renderers.size())));
        m_Builder.m_PageCursor = &m_Queue.GetPageCursor(0);
        m_Builder.m_Items = m_Items.data();
        m_Builder.m_ItemCount = uint32_t(m_Items.size());
        if (mainThread)
            BuildSpriteRenderNodesMainThread(m_Builder);
        else
            BuildSpriteRenderNodesJob(m_Builder);
        // Gives back the reserved nodes that were not filled: nine renderers of which two are
        // refused leave seven nodes.
        m_Queue.TruncateNodes(m_Builder.m_FirstNode + m_Builder.m_NodeCount);
    }

    /// Draws every built node as one run.
    void DrawRun(uint32_t channelMask, bool allowBatching = true)
    {
        m_Entries.assign(m_Builder.m_NodeCount, RenderNodeQueueEntry());
        for (uint32_t i = 0; i < m_Builder.m_NodeCount; ++i)
            m_Entries[i].m_NodeIndex = m_Builder.m_FirstNode + i;
        RenderNodeList list;
        list.m_Entries = m_Entries.data();
        list.m_Count = uint32_t(m_Entries.size());
        list.m_AllowDynamicBatching = allowBatching;
        // Cleared right before the draw, so counts cover this run and not the uploads of the
        // build. The released transient chunks are not cleared here; tests that count them do it
        // themselves.
        m_Device.GetTrace().Clear();
        m_Device.m_BatchedSprites.clear();
        DrawSpriteRenderNodes(m_Queue.GetNodes(), list, channelMask);
    }

    // The index counts from the first node of the latest Build, not from the start of the queue.
    // It counts built nodes, so it falls behind the renderer index once a renderer gets no node.
    const SpriteRenderNodeData& DataOf(uint32_t node) const
    {
        return *static_cast<const SpriteRenderNodeData*>(m_Queue.GetNode(m_Builder.m_FirstNode + node).m_CustomData);
    }

    /// A sprite whose mesh is a fan of `vertexCount` vertices on a circle (pixels of 64 x 64).
    Sprite* MakeFanSprite(uint32_t vertexCount)
    {
        // A radius of 30 around (32, 32) keeps the points between 2 and 62, inside the 64-pixel
        // rectangle. The count must be at least 3 for a triangle and has to fit 16-bit indices.
        Sprite* sprite = MakeSprite(Rectf(0, 0, 64, 64));
        std::vector<Vector2f> points(vertexCount);
        for (uint32_t i = 0; i < vertexCount; ++i)
        {
            // Dividing by the count and not by one less keeps the last point from falling on the
            // first.
            const float angle = 6.2831853f * float(i) / float(vertexCount);
            points[i] = Vector2f(32.0f + 30.0f * std::cos(angle), 32.0f + 30.0f * std::sin(angle));
        }
        std::vector<uint16_t> indices;
        // Each triangle is (0, i, i + 1), so n vertices give n - 2 triangles: 300 vertices make
        // 298 triangles and 894 indices. Writing the test as i + 1 < n avoids an unsigned wrap at
        // a count of 0.
        for (uint32_t i = 1; i + 1 < vertexCount; ++i)
            indices.insert(indices.end(), {0, uint16_t(i), uint16_t(i + 1)});
        // EXPECT and not ASSERT, because a fatal assertion returns without a value and cannot be
        // used in a function that returns one.
        EXPECT_TRUE(sprite->OverrideGeometry(points.data(), vertexCount, indices.data(), uint32_t(indices.size())));
        return sprite;
    }

    RenderNodeQueue m_Queue;
    RenderBatchBuilder m_Builder;
    std::vector<RenderBatchItem> m_Items;
    std::vector<RenderNodeQueueEntry> m_Entries;
};
} // namespace

TEST_F(SpriteRenderNodesTest, ANodeCarriesTheRenderersLookAndHoldsTheGeometryAndBuffersUntilCleanUp)
{
    Sprite* sprite = MakeSprite(Rectf(0, 0, 64, 64));
    SpriteRenderer& renderer = MakeRenderer(sprite);
    renderer.SetColor(ColorRGBAf(0.5f, 0.25f, 1.0f, 0.75f));
    renderer.SetFlipX(true);
    renderer.SetMaskInteraction(kSpriteMaskInteractionVisibleOutsideMask);
    Build({&renderer});
    ASSERT_EQ(m_Builder.m_NodeCount, 1u);
    const RenderNode& node = m_Queue.GetNode(m_Builder.m_FirstNode);
    EXPECT_EQ(node.m_RendererWord, kSpriteRenderNodeKindPrepared);
    EXPECT_EQ(node.m_MeshBatchID, sprite->GetSpriteID()) << "nodes of one sprite instance together";
    EXPECT_NE(sprite->GetSpriteID(), 0u);
    EXPECT_EQ(node.m_DrawCallback, &DrawSpriteRenderNode);
    EXPECT_EQ(node.m_BatchedDrawCallback, &DrawSpriteRenderNodes);
    EXPECT_EQ(node.m_CleanupCallback, &ReleaseSpriteRenderNode);
    EXPECT_NE(node.m_DrawFlags & kRenderNodeDrawFlagBatchable, 0u) << "runs reach the batched callback";
    const SpriteRenderNodeData& data = DataOf(0);
    EXPECT_FLOAT_EQ(data.m_Color[1], 0.25f);
    EXPECT_EQ(data.m_FlipX, 1);
    EXPECT_EQ(data.m_FlipY, 0);
    EXPECT_EQ(data.m_MaskInteraction, kSpriteMaskInteractionVisibleOutsideMask);
    EXPECT_TRUE(sprite->IsRenderDataUpToDate()) << "the main-thread builder uploads what is stale";

    // The objects are bound to references while the node is alive, so the same two counts can be
    // read again after the clean-up.
    SharedMeshGeometry& geometry = sprite->GetRenderData().GetGeometry();
    MeshBuffers& buffers = sprite->GetRenderData().GetBuffers();
    // One reference belongs to the sprite's render data and one to the node.
    EXPECT_EQ(geometry.GetRefCount(), 2);
    EXPECT_EQ(buffers.GetRefCount(), 2);
    m_Queue.Cleanup();
    EXPECT_EQ(geometry.GetRefCount(), 1) << "the clean-up dropped the node's references";
    EXPECT_EQ(buffers.GetRefCount(), 1);
}

TEST_F(SpriteRenderNodesTest, InterleavedSpritesKeepOneReferenceANodeThroughEitherBuilder)
{
    for (const bool mainThread : {true, false})
    {
        SCOPED_TRACE(mainThread ? "main-thread builder" : "job builder");
        Sprite* a = MakeSprite(Rectf(0, 0, 64, 64));
        Sprite* b = MakeSprite(Rectf(0, 0, 32, 32));
        Sprite* incomplete = MakeSprite(Rectf(0, 0, 16, 16));
        // Acquiring hands out a counted reference, so it is released after the edit. Kept, it
        // would raise every count expected below by one.
        SharedMeshGeometry* broken = incomplete->GetRenderData().AcquireUniqueGeometry();
        // A second sub-mesh is what makes the geometry incomplete for the builders.
        broken->m_SubMeshes.push_back(broken->m_SubMeshes[0]);
        broken->Release();
        // Runs of one sprite, a change back and forth, and a node that is not made between two
        // of the same sprite.
        Sprite* order[] = {a, a, b, a, incomplete, incomplete, a, b, b};
        std::vector<SpriteRenderer*> renderers;
        for (Sprite* sprite : order)
        {
            renderers.push_back(&MakeRenderer(sprite));
            // Prepared ahead of the build, since the job builder would otherwise defer stale
            // sprites and the two passes could not be held to the same counts.
            ASSERT_TRUE(renderers.back()->PrepareRenderData(false));
        }
        LogCapture log;
        Build(renderers, mainThread);
        // Of the nine renderers, four show a, three show b, and the two incomplete ones get no
        // node.
        EXPECT_EQ(m_Builder.m_NodeCount, 7u);
        struct Held
        {
            Sprite* sprite;
            int32_t nodes;
        };
        // With the render data's own reference the counts are 5 for a, 4 for b and 1 for the
        // incomplete sprite. A refused renderer must not leave a reference behind, and a run of
        // one sprite must not share a single one.
        for (const Held& held : {Held{a, 4}, Held{b, 3}, Held{incomplete, 0}})
        {
            EXPECT_EQ(held.sprite->GetRenderData().GetGeometry().GetRefCount(), 1 + held.nodes);
            EXPECT_EQ(held.sprite->GetRenderData().GetBuffers().GetRefCount(), 1 + held.nodes);
        }
        // The node index moves on only for renderers that got a node: renderer 6, the first after
        // the two incomplete ones, is node 4. This shows that the gap did not pair a node with its
        // neighbour's geometry.
        for (uint32_t i = 0, node = 0; i < std::size(order); ++i)
        {
            if (order[i] != incomplete)
            {
                EXPECT_EQ(DataOf(node++).m_Geometry, &order[i]->GetRenderData().GetGeometry()) << "renderer " << i;
            }
        }
        // Also needed for the next pass of the loop, which builds into the same queue.
        m_Queue.Cleanup();
        for (Sprite* sprite : {a, b, incomplete})
        {
            EXPECT_EQ(sprite->GetRenderData().GetGeometry().GetRefCount(), 1);
            EXPECT_EQ(sprite->GetRenderData().GetBuffers().GetRefCount(), 1);
        }
    }
}

TEST_F(SpriteRenderNodesTest, EveryBatchedSpriteCarriesItsOwnColourThroughRunsOfEqualColours)
{
    Sprite* sprite = MakeSprite(Rectf(0, 0, 64, 64));
    // The list has equal neighbours, a return to white after red, and a pair that differs only in
    // 0 and -0. Those two compare equal as floats although their bits differ, and both must give
    // the same device colour.
    const ColorRGBAf colors[] = {{1, 1, 1, 1}, {1, 1, 1, 1}, {1, 0, 0, 1}, {1, 0, 0, 1}, {1, 1, 1, 1},
        {0, 0, 1, 0.5f}, {-0.0f, 0, 1, 0.5f}, {0.25f, 0.5f, 0.75f, 1}};
    std::vector<SpriteRenderer*> renderers;
    for (const ColorRGBAf& color : colors)
    {
        renderers.push_back(&MakeRenderer(sprite));
        renderers.back()->SetColor(color);
    }
    Build(renderers);
    ASSERT_EQ(m_Builder.m_NodeCount, std::size(colors));
    DrawRun(kTwoChannelPass);
    // A change of colour does not cut a batch, since each sprite carries its colour with it. All
    // eight quads therefore land in one.
    EXPECT_EQ(BatchTotals(m_Device.GetTrace()).size(), 1u) << "one batch";
    const std::vector<DynamicBatchSprite>& batched = m_Device.m_BatchedSprites;
    ASSERT_EQ(batched.size(), std::size(colors));
    for (size_t i = 0; i < batched.size(); ++i)
        EXPECT_EQ(batched[i].m_Color, ToDeviceColor32(colors[i])) << "sprite " << i;
}

TEST_F(SpriteRenderNodesTest, TheJobBuilderDefersStaleRenderDataAndBuildsOnceItIsUploaded)
{
    Sprite* sprite = MakeSprite(Rectf(0, 0, 64, 64));
    SpriteRenderer& renderer = MakeRenderer(sprite);
    // Marks the data stale again, so the job builder meets a sprite that needs an upload.
    sprite->InvalidateRenderData();
    Build({&renderer}, false);
    EXPECT_EQ(m_Builder.m_NodeCount, 0u);
    ASSERT_EQ(m_Builder.m_Deferred.size(), 1u) << "a worker may not upload";
    EXPECT_FALSE(sprite->IsRenderDataUpToDate());

    // Stands in for the main thread's part: the upload happens here, after which the same job
    // builder makes the node it deferred before.
    ASSERT_TRUE(renderer.PrepareRenderData(false));
    Build({&renderer}, false);
    EXPECT_EQ(m_Builder.m_NodeCount, 1u);
    EXPECT_TRUE(m_Builder.m_Deferred.empty());
}

TEST_F(SpriteRenderNodesTest, IncompleteGeometryGetsNoNodeAndOnlyAMissingSubMeshOrIndexIsReported)
{
    struct Row
    {
        const char* what;
        bool twoSubMeshes;
        bool noVertices;
        size_t warnings;
    };
    // Both rows get no node, but only the first logs. A sprite without vertices has nothing to
    // draw and is passed over silently.
    const Row rows[] = {
        {"two sub-meshes", true, false, 1},
        {"no vertices", false, true, 0},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        Sprite* sprite = MakeSprite(Rectf(0, 0, 64, 64));
        SpriteRenderer& renderer = MakeRenderer(sprite);
        SharedMeshGeometry* geometry = sprite->GetRenderData().AcquireUniqueGeometry();
        if (row.twoSubMeshes)
            geometry->m_SubMeshes.push_back(geometry->m_SubMeshes[0]);
        if (row.noVertices)
            SetSpriteGeometryVertexCount(*geometry, 0);
        geometry->Release();
        // The second frame shows that the warning comes back each time and is not held back after
        // the first.
        for (int frame = 0; frame < 2; ++frame)
        {
            LogCapture log;
            Build({&renderer});
            EXPECT_EQ(m_Builder.m_NodeCount, 0u);
            EXPECT_EQ(log.CountContaining("Incomplete mesh data in Sprite. Please reimport or recreate the Sprite."),
                row.warnings)
                << "each frame";
            m_Queue.Cleanup();
        }
        // Still only the render data's own reference after two refused builds, so refusing a
        // renderer leaks nothing.
        EXPECT_EQ(sprite->GetRenderData().GetGeometry().GetRefCount(), 1);
    }
}

TEST_F(SpriteRenderNodesTest, ASingleRendererWithTwoMaterialsWarnsEachTimeAndGetsNoNode)
{
    Sprite* sprite = MakeSprite(Rectf(0, 0, 64, 64));
    SpriteRenderer& renderer = MakeRenderer(sprite, "Hero");
    ASSERT_TRUE(renderer.PrepareRenderData(false));
    // The single path fills a node the caller has already added. The context names it, and on
    // success the same index comes back.
    const int32_t first = m_Queue.AddNode();
    RenderNodeFlattenContext context;
    context.m_Renderer = &renderer;
    context.m_NodeIndex = uint32_t(first);
    const uint32_t index = renderer.AddAsRenderNode(m_Queue, context);
    ASSERT_EQ(index, uint32_t(first));
    // This path gives its nodes another kind than the builders, which mark theirs as prepared.
    EXPECT_EQ(m_Queue.GetNode(index).m_RendererWord, kSpriteRenderNodeKindSingle);
    EXPECT_EQ(static_cast<const SpriteRenderNodeData*>(m_Queue.GetNode(index).m_CustomData)->m_Geometry,
        &sprite->GetRenderData().GetGeometry());

    renderer.SetMaterialCount(2);
    for (int frame = 0; frame < 2; ++frame)
    {
        LogCapture log;
        // The context still names the node filled above, so the refusal shows only in the returned
        // value. That node keeps its references until the fixture cleans the queue.
        EXPECT_EQ(renderer.AddAsRenderNode(m_Queue, context), kNoRenderNode);
        EXPECT_EQ(log.CountContaining("Hero has more than 1 material attached to its SpriteRenderer."), 1u);
    }
}

TEST_F(SpriteRenderNodesTest, SmallSpritesOfOneMaskJoinOneBatchAndAnotherMaskStartsTheNext)
{
    Sprite* sprite = MakeSprite(Rectf(0, 0, 64, 64));
    std::vector<SpriteRenderer*> renderers;
    for (int i = 0; i < 4; ++i)
        renderers.push_back(&MakeRenderer(sprite));
    // The masked renderer is the last one, so the first three form an unbroken run. The flip on
    // the second must not split that run.
    renderers[3]->SetMaskInteraction(kSpriteMaskInteractionVisibleInsideMask);
    renderers[1]->SetFlipX(true);
    Build(renderers);
    ASSERT_EQ(m_Builder.m_NodeCount, 4u);
    DrawRun(kTwoChannelPass);
    const GfxCallTrace& trace = m_Device.GetTrace();
    // A quad has 4 vertices and 6 indices: three unmasked ones make 12 and 18, the masked one 4
    // and 6.
    EXPECT_EQ(BatchTotals(trace), (std::vector<std::pair<int, int>>{{12, 18}, {4, 6}}));
    EXPECT_EQ(trace.CountCalls(kNodesTestDynamicBatchSpriteRunSlot), 2) << "a run a batch";
    const std::vector<std::string> stencil = trace.ArgumentsOf(kNodesTestSetStencilStateSlot);
    // The unmasked batch comes first and sets nothing, as no earlier batch has turned the test on.
    // The order matters: after a masked batch an unmasked one does set a state.
    ASSERT_EQ(stencil.size(), 1u) << "only the masked batch tests the stencil";
    EXPECT_EQ(stencil[0], "set, 1");
    // The flip is baked into the copied vertices: the second mesh mirrors x, the others do not.
    const std::vector<DynamicBatchSprite>& meshes = m_Device.m_BatchedSprites;
    ASSERT_EQ(meshes.size(), 4u);
    for (size_t i = 0; i < meshes.size(); ++i)
    {
        const uint32_t flags = meshes[i].m_Flags;
        EXPECT_EQ((flags & kBatchMirrorX) != 0, i == 1) << "mesh " << i;
        EXPECT_NE(flags & kBatchDefaultsMirrored, 0u);
    }
    int32_t colorName = -1;
    int32_t flipName = -1;
    InternPropertyName(colorName, "_RendererColor");
    InternPropertyName(flipName, "_Flip");
    bool neutral = false;
    // The vertices already contain flip and colour, so the shader has to receive values that
    // change nothing. A real flip passed here as well would mirror the sprite back. One matching
    // sheet among all those applied is enough.
    for (const AppliedTestSheet& sheet : m_Device.m_Sheets)
        neutral |= sheet.Values(flipName) == std::vector<float>{1, 1, 0, 0} &&
            sheet.Values(colorName) == std::vector<float>{1, 1, 1, 1};
    EXPECT_TRUE(neutral) << "batches get the neutral colour and flip";
}

TEST_F(SpriteRenderNodesTest, ASpriteDrawnAloneHasItsFlipAndColourInTheCopiedVertices)
{
    // The pivot is off centre in x, so the left and right edges lie at different distances from
    // it. Negating x can then not be mistaken for a swap of the two edges.
    Sprite* sprite = MakeSprite(Rectf(0, 0, 64, 32), Vector2f(0.25f, 0.5f));
    SpriteRenderer& plain = MakeRenderer(sprite);
    SpriteRenderer& flipped = MakeRenderer(sprite);
    flipped.SetFlipX(true);
    flipped.SetColor(ColorRGBAf(1.0f, 0.0f, 0.0f, 1.0f));
    Build({&plain, &flipped});
    // DrawRun leaves this list alone, so it is emptied here to hold just the two chunks of the
    // draw below.
    m_Device.GetTransientBuffer().m_Released.clear();
    DrawRun(kTwoChannelPass, false);
    const std::vector<ReleasedTestChunk>& released = m_Device.GetTransientBuffer().m_Released;
    ASSERT_EQ(released.size(), 2u);
    ASSERT_EQ(released[0].m_VertexCount, 4u);
    ASSERT_EQ(released[0].m_IndexCount, 6u);
    // Position (12 bytes), the colour word and the texture coordinate: 24-byte vertices.
    constexpr size_t kStride = 24;
    // Chunks are released in drawing order: 0 is the plain sprite and 1 the flipped one.
    const auto* a = static_cast<const uint8_t*>(released[0].m_Chunk.m_Vertices);
    const auto* b = static_cast<const uint8_t*>(released[1].m_Chunk.m_Vertices);
    for (size_t v = 0; v < 4; ++v)
    {
        float plainXY[2];
        float flippedXY[2];
        // Eight bytes are x and y; z is left out. The colour follows the 12-byte position, hence
        // the offset 12 further down.
        std::memcpy(plainXY, a + v * kStride, 8);
        std::memcpy(flippedXY, b + v * kStride, 8);
        EXPECT_FLOAT_EQ(flippedXY[0], -plainXY[0]) << "vertex " << v;
        EXPECT_FLOAT_EQ(flippedXY[1], plainXY[1]) << "vertex " << v;
        uint32_t plainColor = 0;
        uint32_t flippedColor = 0;
        std::memcpy(&plainColor, a + v * kStride + 12, 4);
        std::memcpy(&flippedColor, b + v * kStride + 12, 4);
        EXPECT_EQ(plainColor, ToDeviceColor32(ColorRGBAf(1, 1, 1, 1)));
        EXPECT_EQ(flippedColor, ToDeviceColor32(ColorRGBAf(1, 0, 0, 1)));
    }
}

TEST_F(SpriteRenderNodesTest, AnUnmaskedBatchAfterAMaskedOneTurnsTheStencilTestOff)
{
    Sprite* sprite = MakeSprite(Rectf(0, 0, 64, 64));
    SpriteRenderer& inside = MakeRenderer(sprite);
    SpriteRenderer& outside = MakeRenderer(sprite);
    SpriteRenderer& plain = MakeRenderer(sprite);
    inside.SetMaskInteraction(kSpriteMaskInteractionVisibleInsideMask);
    outside.SetMaskInteraction(kSpriteMaskInteractionVisibleOutsideMask);
    // Three different mask interactions in a row, so every node starts a batch of its own.
    Build({&inside, &outside, &plain});
    DrawRun(kTwoChannelPass);
    EXPECT_EQ(BatchTotals(m_Device.GetTrace()).size(), 3u);
    // Inside (LEQUAL), outside (GREATER), then the state of mode 0: no test.
    EXPECT_EQ(m_Device.GetTrace().CountCalls(kNodesTestSetStencilStateSlot), 3);
    // The third call only turns the test off if the state for mode 0 has it disabled, which the
    // call count alone would not show.
    EXPECT_FALSE(GetMaskInteractionStencilState(kSpriteMaskInteractionNone)->sourceState.stencilEnable);
}

TEST_F(SpriteRenderNodesTest, ANodeBeyondTheStartingLimitsIsDrawnAlone)
{
    struct Row
    {
        uint32_t vertices;
        uint32_t passChannels;
        bool batched;
    };
    // The rows bracket two limits. 300 vertices pass and 301 do not; for vertices times channels,
    // 300 x 2 = 600 passes and 250 x 4 = 1000 does not. The last two rows use the same mesh, so
    // the channels are counted from the pass.
    const Row rows[] = {
        {300, kTwoChannelPass, true},
        {301, kTwoChannelPass, false},   // more than 300 vertices
        {250, kTwoChannelPass, true},    // 500 vertex-channel values
        {250, kFourChannelPass, false},  // 1000 vertex-channel values
    };
    for (const Row& row : rows)
    {
        // std::hex affects only what is streamed after it, so the vertex count stays decimal.
        SCOPED_TRACE(testing::Message() << row.vertices << " vertices, pass 0x" << std::hex << row.passChannels);
        SpriteRenderer& renderer = MakeRenderer(MakeFanSprite(row.vertices));
        Build({&renderer});
        ASSERT_EQ(m_Builder.m_NodeCount, 1u);
        m_Device.GetTransientBuffer().m_Released.clear();
        DrawRun(row.passChannels);
        EXPECT_EQ(m_Device.GetTrace().CountCalls(kNodesTestBeginDynamicBatchingSlot), row.batched ? 1 : 0);
        EXPECT_EQ(m_Device.GetTrace().CountCalls(kNodesTestDynamicBatchSpriteRunSlot), row.batched ? 1 : 0);
        EXPECT_EQ(m_Device.GetTransientBuffer().m_Released.size(), 1u) << "drawn either way";
        m_Device.GetTransientBuffer().m_Released.clear();
        // Empties the queue for the next row and drops the references to this row's sprite.
        m_Queue.Cleanup();
    }
}

TEST_F(SpriteRenderNodesTest, WithoutBatchingEveryNodeIsDrawnAlone)
{
    Sprite* sprite = MakeSprite(Rectf(0, 0, 64, 64));
    SpriteRenderer& first = MakeRenderer(sprite);
    SpriteRenderer& second = MakeRenderer(sprite);
    Build({&first, &second});
    DrawRun(kTwoChannelPass, false);
    EXPECT_EQ(m_Device.GetTrace().CountCalls(kNodesTestBeginDynamicBatchingSlot), 0);
    // Each node drawn alone sets its own world matrix, so two calls mean two separate draws.
    EXPECT_EQ(m_Device.GetTrace().CountCalls(kNodesTestSetWorldMatrixSlot), 2);
}

TEST_F(SpriteRenderNodesTest, AFrameDrawnAfterTheDeviceReleasedAndRecreatedItsObjectsIsTheSame)
{
    // The border of 16 on each side is what the sliced renderer needs to generate a mesh of its
    // own; the other two draw the sprite's mesh.
    Sprite* sprite = MakeSprite(Rectf(0, 0, 64, 64), Vector2f(0.5f, 0.5f), 64, 64, Vector4f(16, 16, 16, 16));
    SpriteRenderer& inside = MakeRenderer(sprite);
    SpriteRenderer& outside = MakeRenderer(sprite);
    SpriteRenderer& sliced = MakeRenderer(sprite);
    inside.SetMaskInteraction(kSpriteMaskInteractionVisibleInsideMask);
    outside.SetMaskInteraction(kSpriteMaskInteractionVisibleOutsideMask);
    sliced.SetDrawMode(kSpriteDrawModeSliced);
    sliced.SetSize(Vector2f(2.0f, 1.0f));
    const std::vector<SpriteRenderer*> renderers = {&inside, &outside, &sliced};
    MaskInteractionStencilStates& states = GetSpriteMaskInteractionStencilStates();
    // Checks every mode of the table, either against the device's state for that mode or against
    // null, so a table that is half filled or half released fails too.
    const auto expectStatesHeld = [&](bool held) {
        for (int32_t mode = 0; mode < MaskInteractionStencilStates::kModeCount; ++mode)
            EXPECT_EQ(states.m_States[mode], held ? GetMaskInteractionStencilState(mode) : nullptr) << "mode " << mode;
    };
    // Returns a copy of the calls, since the next DrawRun clears the trace. Cleaning the queue
    // each time lets every frame start from the same state.
    const auto drawFrame = [&] {
        Build(renderers);
        EXPECT_EQ(m_Builder.m_NodeCount, 3u);
        DrawRun(kTwoChannelPass);
        std::vector<TracedGfxCall> calls = m_Device.GetTrace().GetCalls();
        m_Queue.Cleanup();
        return calls;
    };
    expectStatesHeld(false);
    // Without the table the device's own states serve, asked for at each masked batch.
    drawFrame();
    // The three requests are for inside, outside and the unmasked sliced sprite, which has to turn
    // the test off after the masked ones.
    EXPECT_EQ(m_Device.GetTrace().CountCalls(kNodesTestCreateStencilStateSlot), 3);
    RecreateDeviceObjects();
    expectStatesHeld(true);
    // The reference frame is taken only now, with the table filled. The earlier frame contains the
    // requests for states and would not match a later one.
    const std::vector<TracedGfxCall> before = drawFrame();
    EXPECT_EQ(m_Device.GetTrace().CountCalls(kNodesTestCreateStencilStateSlot), 0);
    EXPECT_EQ(m_Device.GetTrace().CountCalls(kNodesTestSetStencilStateSlot), 3);
    // The sliced renderer's own mesh, bound by reference so that its flag can be followed through
    // release, recreation and the next frame.
    const SpriteRenderData& generated = sliced.GetGeneratedRenderData();
    ASSERT_FALSE(generated.m_BuffersDirty);

    ReleaseDeviceObjects();
    expectStatesHeld(false);
    EXPECT_TRUE(generated.m_BuffersDirty) << "the sliced mesh uploads again at its next draw";
    RecreateDeviceObjects();
    expectStatesHeld(true);
    const std::vector<TracedGfxCall> after = drawFrame();
    EXPECT_FALSE(generated.m_BuffersDirty);
    // Fatal, because the loop below indexes both lists with one counter.
    ASSERT_EQ(after.size(), before.size());
    for (size_t i = 0; i < after.size(); ++i)
    {
        // Compared call by call and in order, so a state or argument that changed after the
        // recreation is reported at its position.
        EXPECT_EQ(after[i].slot, before[i].slot) << "call " << i;
        EXPECT_EQ(after[i].arguments, before[i].arguments) << "call " << i << " " << after[i].name;
    }

    // After the class clean-up neither list reaches the renderers' states.
    SpriteRenderer::CleanupClass();
    expectStatesHeld(false);
    // Recreation filled the table earlier in this test; now it leaves it empty, which shows that
    // the clean-up removed the class from the device's callbacks.
    RecreateDeviceObjects();
    expectStatesHeld(false);
    // Restores the class set-up for the tests that run after this one and for the fixture's own
    // teardown.
    SpriteRenderer::InitializeClass();
}
