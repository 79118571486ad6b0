// Sliced and tiled sprite meshes: the nine-slice layout (shrunk borders, a dropped centre, a
// negative size), the tile layout of continuous and adaptive tiling, the quads the job writes with
// their partial last tile, the single quad of a zero size and of counts past the limits, and the
// whole-texture coordinates of a sprite whose texture is gone.
#include <gtest/gtest.h>

#include <vector>

#include "Runtime/2D/Sprites/Sprite.h"
#include "Runtime/2D/Sprites/SpriteRenderData.h"
#include "Runtime/2D/Sprites/SpriteTiling.h"
#include "Runtime/2D/Sprites/Tests/SpriteRendererTestFixture.h"
#include "Runtime/Core/Jobs/JobFence.h"
#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Rendering/Meshes/MeshGeometry.h"
#include "Runtime/Rendering/Meshes/VertexFormat.h"

namespace
{
// A vertex copied out of the mesh, so that tests need not deal with the channel layout.
struct TiledVertex
{
    Vector3f position;
    Vector2f uv;
};

// Takes the geometry as non-const for the channel accessors and returns copies, which stay valid
// when the mesh is generated again.
std::vector<TiledVertex> VerticesOf(SharedMeshGeometry& geometry)
{
    VertexData& data = geometry.m_VertexData;
    std::vector<TiledVertex> out(data.GetVertexCount());
    const uint8_t* positions = data.GetChannelDataPtr(kVertexChannelVertex);
    const uint8_t* uvs = data.GetChannelDataPtr(kVertexChannelTexCoord0);
    for (size_t i = 0; i < out.size(); ++i)
    {
        // The pointers are to bytes and move by each channel's own stride, so this works whether
        // the channels are interleaved or stored apart.
        out[i].position = *reinterpret_cast<const Vector3f*>(positions + i * data.GetChannelStride(kVertexChannelVertex));
        out[i].uv = *reinterpret_cast<const Vector2f*>(uvs + i * data.GetChannelStride(kVertexChannelTexCoord0));
    }
    return out;
}

class SpriteTilingTest : public SpriteRendererTest
{
protected:
    /// Generates into a render data of the test's own and waits for the job.
    bool Generate(const Sprite& sprite, const Vector2f& size, int32_t drawMode, bool adaptive = false, float threshold = 0.5f)
    {
        // GenerateMesh hands its job to this fence. The result is true when the tiled mesh is
        // generated and false when the single quad takes its place.
        JobFence fence;
        const bool scheduled =
            SpriteTiling::GenerateMesh(fence, m_Data.AcquireUniqueGeometry(), size, drawMode, adaptive, sprite, threshold);
        // The job writes the vertices, so the geometry must not be read before this wait is over.
        SyncFence(fence);
        return scheduled;
    }
    SharedMeshGeometry& Geometry() { return m_Data.GetGeometry(); }

    // Kept between calls, so a later Generate in the same test replaces the earlier mesh.
    SpriteRenderData m_Data;
};
} // namespace

TEST(SpriteTilingSlices, BordersShrinkToFitAndEmptyCellsAreDropped)
{
    struct Row
    {
        const char* what;
        Vector4f border;
        Vector2f size;
        // Cells are numbered 0 to 8 row by row from the bottom, with 4 at the centre. Borders on
        // the left and right alone therefore give the middle row: 3, 4, 5.
        std::vector<int32_t> ids;
        std::vector<float> columnWidths;
    };
    const Vector2f sprite(1.0f, 1.0f);
    // Borders too wide for the size shrink in proportion: 0.5 + 0.5 must fit into 0.5, so each is
    // halved to 0.25. With all nine cells the centre column gets 2 - 0.25 - 0.25 = 1.5.
    const Row rows[] = {
        {"no border: the centre alone", Vector4f(0, 0, 0, 0), Vector2f(2, 3), {4}, {2.0f}},
        {"size below left + right: two shrunk columns", Vector4f(0.5f, 0, 0.5f, 0), Vector2f(0.5f, 1), {3, 5}, {0.25f, 0.25f}},
        {"size exactly left + right: no centre", Vector4f(0.25f, 0, 0.25f, 0), Vector2f(0.5f, 1), {3, 5}, {0.25f, 0.25f}},
        {"all nine", Vector4f(0.25f, 0.25f, 0.25f, 0.25f), Vector2f(2, 2), {0, 1, 2, 3, 4, 5, 6, 7, 8}, {0.25f, 1.5f, 0.25f}},
        {"zero size", Vector4f(0.25f, 0.25f, 0.25f, 0.25f), Vector2f(0, 2), {}, {}},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        // Nine is the most a 3 x 3 layout can fill. The returned count tells how many entries are
        // valid, since empty cells leave no gap.
        SpriteSlice slices[9];
        const int32_t count = SpriteTiling::ComputeSlices(row.border, Vector2f(0, 0), row.size, sprite, slices);
        // Must match before the loop, which uses the count to index the expected ids.
        ASSERT_EQ(size_t(count), row.ids.size());
        for (int32_t i = 0; i < count; ++i)
            EXPECT_EQ(slices[i].id, row.ids[size_t(i)]);
        // Slices come row by row, so the first ones are the columns of one row from left to right.
        for (size_t c = 0; c < row.columnWidths.size(); ++c)
            EXPECT_FLOAT_EQ(slices[c].targetSize.x, row.columnWidths[c]) << "column " << c;
    }
}

TEST(SpriteTilingSlices, ANegativeSizePutsTheRectangleOnTheOtherSideInTheSameOrder)
{
    SpriteSlice slices[9];
    // Starting at x = 1 with a width of -2, the rectangle covers -1 to 1. The columns still run
    // from left to right, 0.25, 1.5 and 0.25 wide, so they start at -1, -0.75 and 0.75.
    const int32_t count = SpriteTiling::ComputeSlices(
        Vector4f(0.25f, 0, 0.25f, 0), Vector2f(1.0f, 0.0f), Vector2f(-2.0f, 1.0f), Vector2f(1.0f, 1.0f), slices);
    ASSERT_EQ(count, 3);
    EXPECT_EQ(slices[0].id, 3);
    EXPECT_FLOAT_EQ(slices[0].targetPosition.x, -1.0f);
    EXPECT_FLOAT_EQ(slices[1].targetPosition.x, -0.75f);
    EXPECT_FLOAT_EQ(slices[2].targetPosition.x, 0.75f);
    EXPECT_FLOAT_EQ(slices[0].sourceOffset.x, 0.0f) << "texture orientation unchanged";
}

TEST(SpriteTilingSlices, TileLayoutsOfTheThreeModes)
{
    SpriteSlice slice;
    slice.sourceSize = Vector2f(1.0f, 1.0f);
    slice.targetSize = Vector2f(2.3f, 1.0f);
    struct Row
    {
        const char* what;
        int32_t drawMode;
        bool adaptive;
        float threshold;
        float tileWidth;
        float tilesAcross;
    };
    // Continuous tiling keeps the natural size and allows a fractional count. Adaptive tiling uses
    // whole tiles and stretches them to fit: 2.3 leaves 0.3 over, which is below 0.5, so 2 tiles
    // of 1.15, but above 0.2, so 3 tiles of 2.3 / 3.
    const Row rows[] = {
        {"sliced: one tile over the target", 1, false, 0.5f, 2.3f, 1.0f},
        {"continuous: natural tiles, a partial last", 2, false, 0.5f, 1.0f, 2.3f},
        {"adaptive at 0.5: 0.3 left over is dropped", 2, true, 0.5f, 1.15f, 2.0f},
        {"adaptive at 0.2: 0.3 left over makes a tile", 2, true, 0.2f, 2.3f / 3.0f, 3.0f},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        const SpriteTileLayout layout = SpriteTiling::GetTileLayout(slice, row.drawMode, row.adaptive, row.threshold);
        EXPECT_FLOAT_EQ(layout.tileSize.x, row.tileWidth);
        EXPECT_FLOAT_EQ(layout.tileCounts.x, row.tilesAcross);
        // The slice is exactly one tile high, so the modes agree on this axis.
        EXPECT_FLOAT_EQ(layout.tileCounts.y, 1.0f);
    }
}

TEST_F(SpriteTilingTest, ContinuousTilesEndInAPartialTileShowingThePartOfTheSlice)
{
    // 100 pixels per unit: a 1 x 1 sprite with its pivot at the lower-left corner, tiled to 2.5 x 1.
    Sprite* sprite = MakeSprite(Rectf(0, 0, 100, 100), Vector2f(0.0f, 0.0f), 100, 100);
    EXPECT_TRUE(Generate(*sprite, Vector2f(2.5f, 1.0f), 2));
    const std::vector<TiledVertex> vertices = VerticesOf(Geometry());
    // Three tiles with four vertices each; tiles do not share vertices, because the texture starts
    // again at each edge. The index buffer counts bytes: 3 * 6 * 2 = 36.
    ASSERT_EQ(vertices.size(), 12u);
    ASSERT_EQ(Geometry().m_IndexBuffer.size(), 36u);
    ASSERT_EQ(Geometry().m_SubMeshes.size(), 1u);
    const float lefts[3] = {0.0f, 1.0f, 2.0f};
    const float rights[3] = {1.0f, 2.0f, 2.5f};
    // The last tile is 0.5 wide, so its u stops at 0.5: the texture is cut off there, not
    // squeezed.
    const float uRights[3] = {1.0f, 1.0f, 0.5f};
    for (int t = 0; t < 3; ++t)
    {
        SCOPED_TRACE(t);
        // Within a quad the vertices go lower left, lower right, upper right, upper left.
        EXPECT_FLOAT_EQ(vertices[4 * t].position.x, lefts[t]);
        EXPECT_FLOAT_EQ(vertices[4 * t + 1].position.x, rights[t]);
        EXPECT_FLOAT_EQ(vertices[4 * t + 2].position.y, 1.0f);
        EXPECT_FLOAT_EQ(vertices[4 * t].uv.x, 0.0f);
        EXPECT_FLOAT_EQ(vertices[4 * t + 1].uv.x, uRights[t]);
    }
    const auto* indices = reinterpret_cast<const uint16_t*>(Geometry().m_IndexBuffer.data());
    // Indices 6 to 11 belong to the second quad, whose vertices start at 4: the pattern 0, 2, 1,
    // 0, 3, 2 plus 4, two triangles sharing the diagonal from 4 to 6.
    EXPECT_EQ((std::vector<uint16_t>(indices + 6, indices + 12)), (std::vector<uint16_t>{4, 6, 5, 4, 7, 6}));
}

TEST_F(SpriteTilingTest, AZeroSizeAndCountsPastTheLimitsFallBackToOneQuad)
{
    Sprite* sprite = MakeSprite(Rectf(0, 0, 100, 100), Vector2f(0.5f, 0.5f), 100, 100);
    struct Row
    {
        const char* what;
        Vector2f size;
        size_t errors;
    };
    // 128 x 128 tiles with four vertices each make 65536, which is refused with an error. A zero
    // or not-a-number width is refused silently.
    const Row rows[] = {
        {"zero width", Vector2f(0.0f, 1.0f), 0},
        {"65536 vertices", Vector2f(128.0f, 128.0f), 1},
        {"not a number", Vector2f(std::nanf(""), 1.0f), 0},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        // A new capture for each row keeps one row's error out of the next row's count.
        LogCapture log;
        EXPECT_FALSE(Generate(*sprite, row.size, 2));
        EXPECT_EQ(log.CountContaining("Cannot generate 9 slice most likely because the size is too big."), row.errors);
        const std::vector<TiledVertex> vertices = VerticesOf(Geometry());
        // Even when the result is false the geometry holds one complete quad, so a caller still
        // has something to draw.
        ASSERT_EQ(vertices.size(), 4u);
        EXPECT_EQ(Geometry().m_IndexBuffer.size(), 12u);
    }
    LogCapture log;
    Generate(*sprite, Vector2f(128.0f, 128.0f), 2);
    // 128 * 128 = 16384 tiles, times 4 vertices and times 6 indices.
    EXPECT_TRUE(log.Contains("Requires 65536 vertices and 98304 indices"));
}

TEST_F(SpriteTilingTest, ASpriteWhoseTextureIsGoneMapsTheWholeTexture)
{
    Sprite* sprite = MakeSprite(Rectf(0, 0, 50, 50), Vector2f(0.0f, 0.0f), 100, 100);
    // Cleared before generating, because the coordinates are worked out from the texture's size.
    // With the texture in place, 50 of 100 pixels would end at 0.5 instead of 1.
    sprite->GetRenderData().m_Texture = 0;
    // Still true: a lost texture changes the coordinates but does not cause the single-quad
    // fallback.
    EXPECT_TRUE(Generate(*sprite, Vector2f(1.0f, 1.0f), 1));
    const std::vector<TiledVertex> vertices = VerticesOf(Geometry());
    ASSERT_EQ(vertices.size(), 4u);
    EXPECT_FLOAT_EQ(vertices[2].uv.x, 1.0f);
    EXPECT_FLOAT_EQ(vertices[2].uv.y, 1.0f);
}

TEST_F(SpriteTilingTest, ARendererDrawsItsSlicedMeshOnceTheJobIsDone)
{
    // Borders of 16 pixels are 0.16 units, so a size of 2 x 1 leaves room for the centre and none
    // of the nine cells is dropped.
    Sprite* sprite = MakeSprite(Rectf(0, 0, 64, 64), Vector2f(0.5f, 0.5f), 64, 64, Vector4f(16, 16, 16, 16));
    SpriteRenderer& renderer = MakeRenderer(sprite);
    renderer.SetDrawMode(kSpriteDrawModeSliced);
    renderer.SetSize(Vector2f(2.0f, 1.0f));
    SpriteRenderData* data = renderer.GetRenderData();
    // In sliced mode the renderer returns render data of its own instead of the sprite's, so
    // sprites shared between renderers keep their mesh.
    ASSERT_EQ(data, &renderer.GetGeneratedRenderData());
    EXPECT_EQ(data->GetGeometry().m_VertexData.GetVertexCount(), 36u) << "nine quads";
    EXPECT_EQ(data->m_Texture, sprite->GetRenderData().m_Texture);
    // The order of these calls matters: with true the call does not upload and reports failure,
    // with false it uploads, and after that the call with true succeeds.
    EXPECT_FALSE(renderer.PrepareRenderData(true)) << "buffers not uploaded yet";
    EXPECT_TRUE(renderer.PrepareRenderData(false));
    EXPECT_TRUE(renderer.PrepareRenderData(true));
}
