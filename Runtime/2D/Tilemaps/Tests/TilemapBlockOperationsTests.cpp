#include <gtest/gtest.h>

#include <vector>

#include "Runtime/2D/Tilemaps/TileChangeData.h"
#include "Runtime/2D/Tilemaps/Tilemap.h"
#include "Runtime/2D/Tilemaps/Tests/TilemapTestSupport.h"
#include "Runtime/Core/Logging/Tests/LogCapture.h"

namespace
{
using TilemapBlockTest = TilemapTest;
} // namespace

TEST_F(TilemapBlockTest, ABlockIsSetZFastestThenXThenYAndNegativeSizesWalkDownwards)
{
    const int32_t a = MakeTile();
    const int32_t b = MakeTile();
    const int32_t c = MakeTile();
    const int32_t d = MakeTile();
    const int32_t four[] = {a, b, c, d};
    m_Tilemap->SetTileAssetsBlock(Vector3Int(0, 0, 0), Vector3Int(2, 2, 1), four, 4);
    EXPECT_EQ(m_Tilemap->GetTileAsset(Vector3Int(0, 0, 0)), a);
    EXPECT_EQ(m_Tilemap->GetTileAsset(Vector3Int(1, 0, 0)), b);
    EXPECT_EQ(m_Tilemap->GetTileAsset(Vector3Int(0, 1, 0)), c);
    EXPECT_EQ(m_Tilemap->GetTileAsset(Vector3Int(1, 1, 0)), d);

    m_Tilemap->ClearAllTiles();
    ClearHeard();
    m_Host.tiles[a].refreshesOwnCell = false;  // the calls then show the order of setting
    m_Host.tiles[b].refreshesOwnCell = false;
    m_Tilemap->SetTileAssetsBlock(Vector3Int(5, 0, 0), Vector3Int(-2, 1, 1), four, 4);
    EXPECT_EQ(m_Host.CellsOf("RefreshTile"), (std::vector<Vector3Int>{{5, 0, 0}, {4, 0, 0}}));
    EXPECT_EQ(m_Tilemap->GetTileAsset(Vector3Int(4, 0, 0)), b);
    EXPECT_EQ(m_Tilemap->GetOrigin(), Vector3Int(0, 0, 0));
    EXPECT_EQ(m_Tilemap->GetSize(), Vector3Int(6, 1, 1));
}

TEST_F(TilemapBlockTest, TheAssetCountMustCoverTheBlock)
{
    const int32_t tiles[] = {MakeTile(), MakeTile(), MakeTile(), MakeTile(), MakeTile()};
    struct Row
    {
        Vector3Int size;
        size_t assets;
        size_t tilesAfter;
        bool error;
    };
    const Row rows[] = {
        {{0, 2, 1}, 0, 0, false},  // nothing to set, nothing said, even without assets
        {{2, 2, 1}, 3, 0, true},   // short: refused whole
        {{2, 2, 1}, 5, 4, false},  // long: the fifth is ignored
        {{65536, 65536, 65536}, 5, 4, true},  // 2^48 cells: the 64-bit count still exceeds the list
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.assets);
        LogCapture capture;
        m_Tilemap->SetTileAssetsBlock(Vector3Int(0, 0, 0), row.size, tiles, row.assets);
        EXPECT_EQ(m_Tilemap->GetTiles().size(), row.tilesAfter);
        ASSERT_EQ(capture.Entries().size(), row.error ? 1u : 0u);
        if (row.error)
        {
            EXPECT_EQ(capture.Entries()[0].message, "Number of tiles passed in does not match block dimensions.");
        }
    }
}

TEST_F(TilemapBlockTest, RefreshesWaitForTheEndAndRunOncePerCellInKeyOrder)
{
    TestTileBehaviour behaviour;
    behaviour.refreshesNeighbours = true;
    const int32_t tile = MakeTile(behaviour);
    std::vector<Vector3Int> positions;
    std::vector<int32_t> assets;
    for (int x = 0; x < 100; ++x)
    {
        positions.push_back(Vector3Int(x, 0, 0));
        assets.push_back(tile);
    }
    m_Tilemap->SetTileAssets(positions.data(), positions.size(), assets.data(), assets.size());
    // Each set runs its tile's RefreshTile, which asks for its cell and the neighbours; the tile
    // data of each of those 302 cells (the 100 and their neighbours) is fetched once, in key order.
    const std::vector<Vector3Int> fetched = m_Host.CellsOf("GetTileData");
    ASSERT_EQ(fetched.size(), 100u);
    for (int x = 0; x < 100; ++x)
        EXPECT_EQ(fetched[size_t(x)], Vector3Int(x, 0, 0));
    EXPECT_EQ(m_Host.CellsOf("RefreshTile").size(), 100u);

    // One list shorter than the other: the shorter ends the loop.
    m_Tilemap->ClearAllTiles();
    m_Tilemap->SetTileAssets(positions.data(), 3, assets.data(), 2);
    EXPECT_EQ(m_Tilemap->GetTiles().size(), 2u);
}

TEST_F(TilemapBlockTest, AFloodFillOnAnEmptyTilemapGrowsTheBoundsAndFillsThem)
{
    const int32_t tile = MakeTile();
    m_Tilemap->FloodFill(Vector3Int(3, 4, 0), tile);
    EXPECT_EQ(m_Tilemap->GetOrigin(), Vector3Int(0, 0, 0));
    EXPECT_EQ(m_Tilemap->GetSize(), Vector3Int(4, 5, 1));
    EXPECT_EQ(m_Tilemap->GetTiles().size(), 20u);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(m_Tilemap->GetTileAsset(Vector3Int(x, y, 0)), tile);
    EXPECT_EQ(m_Tilemap->GetTileAssetArray()[0].m_RefCount, 20u);

    // The start cell's own asset: everything connected is visited, nothing changes or is said.
    ClearHeard();
    m_Tilemap->FloodFill(Vector3Int(1, 1, 0), tile);
    EXPECT_TRUE(TilemapMessageRecorder::Journal().empty());
    EXPECT_TRUE(m_Host.calls.empty());
}

TEST_F(TilemapBlockTest, FillsFollowFourNeighboursWithinTheirBox)
{
    const int32_t wall = MakeTile();
    const int32_t paint = MakeTile();
    // A 5 x 3 area; a wall column at x = 2 except at the corner-only contact (2, 2).
    const int32_t floor = MakeTile();
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x)
            m_Tilemap->SetTileAsset(Vector3Int(x, y, 0), x == 2 ? wall : floor);
    m_Tilemap->SetTileAsset(Vector3Int(2, 2, 0), paint);
    m_Tilemap->SetTileAsset(Vector3Int(1, 1, 0), wall);
    m_Tilemap->SetTileAsset(Vector3Int(3, 1, 0), wall);
    // (1, 2) and (3, 2) touch (2, 2) only through it; (0..1, 0) is cut off from (0, 2)? no: (0, 1) joins them.
    m_Tilemap->BoxFill(Vector3Int(0, 0, 0), paint, 0, 0, 1, 2);
    EXPECT_EQ(m_Tilemap->GetTileAsset(Vector3Int(0, 0, 0)), paint);
    EXPECT_EQ(m_Tilemap->GetTileAsset(Vector3Int(1, 0, 0)), paint);
    EXPECT_EQ(m_Tilemap->GetTileAsset(Vector3Int(0, 2, 0)), paint);
    EXPECT_EQ(m_Tilemap->GetTileAsset(Vector3Int(1, 1, 0)), wall);
    EXPECT_EQ(m_Tilemap->GetTileAsset(Vector3Int(3, 0, 0)), floor);  // outside the box

    // A position outside its box fills nothing; an inverted box does nothing at all.
    ClearHeard();
    m_Tilemap->BoxFill(Vector3Int(4, 0, 0), paint, 0, 0, 1, 2);
    EXPECT_EQ(m_Tilemap->GetTileAsset(Vector3Int(4, 0, 0)), floor);
    m_Tilemap->BoxFill(Vector3Int(4, 0, 0), paint, 3, 0, 1, 2);
    EXPECT_TRUE(TilemapMessageRecorder::Journal().empty());

    // Asset 0 removes the start cell's connected tiles inside the box.
    m_Tilemap->BoxFill(Vector3Int(3, 0, 0), 0, 3, 0, 4, 2);
    EXPECT_EQ(m_Tilemap->GetTileRecord(Vector3Int(3, 0, 0)), nullptr);
    EXPECT_EQ(m_Tilemap->GetTileRecord(Vector3Int(4, 2, 0)), nullptr);
    EXPECT_EQ(m_Tilemap->GetTileAsset(Vector3Int(3, 1, 0)), wall);
}

// The cells of a fill are set in the order its stack gives: a set cell pushes the one below, above,
// left, then right, so the right one is taken next and the fill snakes through a 3 x 2 box.
TEST_F(TilemapBlockTest, AFillSetsItsCellsInTheOrderOfItsStack)
{
    const int32_t floor = MakeTile();
    TestTileBehaviour quiet;
    quiet.refreshesOwnCell = false;  // each set then shows as one RefreshTile of the paint
    const int32_t paint = MakeTile(quiet);
    m_Host.tiles.erase(floor);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            m_Tilemap->SetTileAsset(Vector3Int(x, y, 0), floor);
    m_Host.ClearCalls();
    m_Tilemap->BoxFill(Vector3Int(1, 0, 0), paint, 0, 0, 2, 1);
    EXPECT_EQ(m_Host.CellsOf("RefreshTile"),
        (std::vector<Vector3Int>{{1, 0, 0}, {2, 0, 0}, {2, 1, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 0}}));
}

TEST_F(TilemapBlockTest, AFillOfMoreThanTwoToTheTwentySixCellsIsRefused)
{
    const int32_t tile = MakeTile();
    LogCapture capture;
    m_Tilemap->FloodFill(Vector3Int(10000, 10000, 0), tile);
    ASSERT_EQ(capture.Entries().size(), 1u);
    EXPECT_EQ(capture.Entries()[0].message, "Fill area is too large.");
    EXPECT_TRUE(m_Tilemap->GetTiles().empty());
    // The same at the ends of the int32 range, where the box's width would overflow 32 bits.
    m_Tilemap->ClearAllTiles();
    m_Tilemap->BoxFill(Vector3Int(INT32_MIN, INT32_MIN, 0), tile, INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX);
    EXPECT_EQ(capture.Entries().size(), 2u);
    EXPECT_TRUE(m_Tilemap->GetTiles().empty());
}

TEST_F(TilemapBlockTest, CellsAtTheEndsOfTheIntegerRangeStayInsideIt)
{
    const int32_t tiles[] = {MakeTile(), MakeTile(), MakeTile(), MakeTile(), MakeTile()};
    {
        // The far corner of this block lies past INT32_MAX: refused whole.
        LogCapture capture;
        m_Tilemap->SetTileAssetsBlock(Vector3Int(INT32_MAX - 1, 0, 0), Vector3Int(5, 1, 1), tiles, 5);
        ASSERT_EQ(capture.Entries().size(), 1u);
        EXPECT_EQ(capture.Entries()[0].message, "SetTileAssetsBlock: the block reaches beyond the cell range.");
        EXPECT_TRUE(m_Tilemap->GetTiles().empty());
    }
    // Tiles at both ends: the used area saturates instead of wrapping.
    m_Tilemap->SetTileAsset(Vector3Int(INT32_MAX, INT32_MIN, 0), tiles[0]);
    m_Tilemap->SetTileAsset(Vector3Int(INT32_MIN, INT32_MAX, 0), tiles[1]);
    EXPECT_EQ(m_Tilemap->GetOrigin(), Vector3Int(INT32_MIN, INT32_MIN, 0));
    EXPECT_EQ(m_Tilemap->GetSize(), Vector3Int(INT32_MAX, INT32_MAX, 1));
    m_Tilemap->CompressBounds();
    EXPECT_EQ(m_Tilemap->GetSize(), Vector3Int(INT32_MAX, INT32_MAX, 1));
    const dynamic_array<int32_t> block = m_Tilemap->GetTileAssetsBlock(m_Tilemap->GetOrigin(), Vector3Int(3, 1, 1));
    ASSERT_EQ(block.size(), 3u);
    EXPECT_EQ(block[0], 0);
}
