/*
 * Exercises a single Tilemap component: how it finds its parent grid, which setters announce a
 * change, how flags, colours and matrices are kept per cell, and how bounds and block queries
 * behave. The shared fixture supplies a grid node, a tilemap below it and a fake tile script host.
 * Many tests call the tilemap and then compare both its getters and the messages that
 * TilemapMessageRecorder has journalled. The journal keeps growing until ClearHeard is called, so
 * the place of that call decides which messages an expectation sees.
 */
#include <gtest/gtest.h>

#include "Runtime/2D/Grid/Grid.h"
#include "Runtime/2D/Tilemaps/TileChangeData.h"
#include "Runtime/2D/Tilemaps/Tilemap.h"
#include "Runtime/2D/Tilemaps/Tests/TilemapTestSupport.h"
#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Transform/Transform.h"

namespace
{
using TilemapComponentTest = TilemapTest;

// Reduces the heard messages of one name to their values in the order heard, so that one
// comparison checks the kinds of change, their order and their number.
std::vector<int64_t> HeardTilemapValues(const char* message)
{
    std::vector<int64_t> values;
    for (const HeardMessage& heard : TilemapMessageRecorder::Heard(message))
        values.push_back(heard.value);
    return values;
}
} // namespace

// Follows one tilemap from no grid, to a place under the grid node, out again, and finally under
// it while disabled. The two moves made while it is enabled must each update the cached grid and
// send exactly one grid change.
TEST_F(TilemapComponentTest, WithoutAGridTheLayoutIsNeutralUntilAHierarchyChangeFindsOne)
{
    GameObject* loose = MakeNode("loose");
    // This node is separate from the fixture's tilemap, so it needs a recorder of its own for its
    // messages to reach the journal.
    Add<TilemapMessageRecorder>(*loose);
    auto* tilemap = Add<Tilemap>(*loose);
    EXPECT_EQ(tilemap->GetParentGrid(), nullptr);
    EXPECT_EQ(tilemap->GetCellSize(), Vector3f(1, 1, 1));
    // The cell size reads as 1, yet cell (3, 4, 0) maps to the origin and not to (3, 4, 0):
    // without a grid there is no layout to convert with.
    EXPECT_EQ(tilemap->CellToLocal(Vector3Int(3, 4, 0)), Vector3f(0, 0, 0));
    EXPECT_EQ(tilemap->GetLayoutCellVertices(), nullptr);
    {
        LogCapture capture;
        tilemap->SetCellSize(Vector3f(2, 2, 2));
        tilemap->SetCellGap(Vector3f(1, 1, 1));
        // Neither setter stores anything to apply later. Each gives one warning that carries the
        // tilemap's instance ID.
        ASSERT_EQ(capture.Entries().size(), 2u);
        EXPECT_EQ(capture.Entries()[0].message, "SetCellSize failed on Tilemap as it is not attached to a Grid.");
        EXPECT_EQ(capture.Entries()[1].message, "SetCellGap failed on Tilemap as it is not attached to a Grid.");
        EXPECT_EQ(capture.Entries()[0].mode, uint32_t(kLogModeWarning));
        EXPECT_EQ(capture.Entries()[0].instanceID, tilemap->GetInstanceID());
    }
    ClearHeard();
    // Moved under the grid: the hierarchy system of change kind 4 tells it.
    ASSERT_TRUE(loose->GetTransform()->SetParent(m_GridNode->GetTransform(), Transform::kWorldPositionStays));
    EXPECT_EQ(tilemap->GetParentGrid(), m_Grid);
    EXPECT_EQ(HeardTilemapValues(kHeardTilemapChanged), std::vector<int64_t>{kTilemapChangeGrid});
    m_Grid->SetCellSize(Vector3f(2, 2, 1));
    // The grid's new size counts at once: 3 * 2 = 6 and 4 * 2 = 8.
    EXPECT_EQ(tilemap->CellToLocal(Vector3Int(3, 4, 0)), Vector3f(6, 8, 0));
    // The interest moves with the Transform: taken out again, it hears that too.
    ClearHeard();
    ASSERT_TRUE(loose->GetTransform()->SetParent(nullptr, Transform::kWorldPositionStays));
    EXPECT_EQ(tilemap->GetParentGrid(), nullptr);
    EXPECT_EQ(HeardTilemapValues(kHeardTilemapChanged), std::vector<int64_t>{kTilemapChangeGrid});
    // Without an update list membership it hears nothing.
    tilemap->SetEnabled(false);
    // Cleared after the disabling, so that only the move below could put a message in the journal.
    ClearHeard();
    ASSERT_TRUE(loose->GetTransform()->SetParent(m_GridNode->GetTransform(), Transform::kWorldPositionStays));
    EXPECT_TRUE(TilemapMessageRecorder::Heard(kHeardTilemapChanged).empty());
}

TEST_F(TilemapComponentTest, TheGridIsTheNearestEnabledOneAndItsChangesAreForwarded)
{
    EXPECT_EQ(m_Tilemap->GetParentGrid(), m_Grid);
    EXPECT_EQ(m_Tilemap->GetLayoutGrid(), m_Grid->GetInstanceID());
    // A disabled grid on the tilemap's own GameObject is passed over for the enabled one above.
    auto* own = Add<Grid>(*m_TilemapNode, false);
    // Forces a new search, so the expectation below cannot pass merely because the earlier result
    // was still held.
    m_Tilemap->UpdateParentGrid();
    EXPECT_EQ(m_Tilemap->GetParentGrid(), m_Grid);
    own->SetEnabled(true);  // announces its dimensions to its GameObject: the tilemap looks again
    EXPECT_EQ(m_Tilemap->GetParentGrid(), own);

    ClearHeard();
    // The tilemap holds no cell size of its own. The call writes through to the grid it found, and
    // the grid's change comes back as a single grid message.
    m_Tilemap->SetCellSize(Vector3f(0.5f, 0.5f, 1));
    EXPECT_EQ(own->GetCellSize(), Vector3f(0.5f, 0.5f, 1));
    EXPECT_EQ(HeardTilemapValues(kHeardTilemapChanged), std::vector<int64_t>{kTilemapChangeGrid});
    m_Tilemap->SetCellSwizzle(3);
    EXPECT_EQ(m_Tilemap->GetCellSwizzle(), 3);
}

// Most setters here are called twice with the same value, and the second call must stay silent.
// The journal is checked only after the whole run, so a surplus message from any of them would
// break the comparison.
TEST_F(TilemapComponentTest, SettingsAnnounceOnlyRealChanges)
{
    m_Tilemap->SetColor(ColorRGBAf(1, 0, 0, 1));
    m_Tilemap->SetColor(ColorRGBAf(1, 0, 0, 1));
    m_Tilemap->SetOrigin(Vector3Int(1, 2, 3));
    m_Tilemap->SetOrigin(Vector3Int(1, 2, 3));
    m_Tilemap->SetSize(Vector3Int(4, 5, 6));
    m_Tilemap->SetSize(Vector3Int(4, 5, 6));
    m_Tilemap->SetOrientation(2);
    m_Tilemap->SetOrientation(2);
    // As a float the sum is distinct from 0.5, yet no message follows, so the anchor is compared
    // with a tolerance and not bit for bit.
    m_Tilemap->SetTileAnchor(Vector3f(0.5f, 0.5f + 1e-7f, 0));
    m_Tilemap->SetAnimationFrameRate(3.0f);
    // The two bounds entries come from the origin and the size, which announce separately. The
    // frame rate has no entry although its new value is stored, as the last expectation shows.
    EXPECT_EQ(HeardTilemapValues(kHeardTilemapChanged), (std::vector<int64_t>{kTilemapChangeColor, kTilemapChangeBounds,
                                         kTilemapChangeBounds, kTilemapChangeOrientation}));
    m_Tilemap->SetTileAnchor(Vector3f(0.25f, 0.5f, 0));
    // An anchor that really differs adds the fifth message to the four above.
    EXPECT_EQ(HeardTilemapValues(kHeardTilemapChanged).size(), 5u);
    EXPECT_EQ(m_Tilemap->GetAnimationFrameRate(), 3.0f);
}

TEST_F(TilemapComponentTest, ACustomOrientationMatrixCountsOnlyUnderOrientationSix)
{
    Matrix4x4f custom = Matrix4x4f::identity;
    custom.Set(0, 3, 5.0f);
    // Stored without a message while another orientation is active. The getter keeps returning
    // that orientation's matrix, here the identity.
    m_Tilemap->SetOrientationMatrix(custom);
    EXPECT_TRUE(TilemapMessageRecorder::Heard(kHeardTilemapChanged).empty());
    EXPECT_TRUE(CompareApproximately(m_Tilemap->GetOrientationMatrix(), Matrix4x4f::identity, 0.0f));
    m_Tilemap->SetOrientation(6);
    EXPECT_EQ(HeardTilemapValues(kHeardTilemapChanged), std::vector<int64_t>{kTilemapChangeOrientation});
    // The matrix given before the switch now shows, so setting it early was not lost, and the
    // switch needed only the one orientation message.
    EXPECT_TRUE(CompareApproximately(m_Tilemap->GetOrientationMatrix(), custom, 0.0f));
    // Within 1e-5 of the stored matrix: unchanged, no message.
    custom.Set(0, 3, 5.000005f);
    m_Tilemap->SetOrientationMatrix(custom);
    EXPECT_EQ(HeardTilemapValues(kHeardTilemapChanged).size(), 1u);

    // The fixed orientations map the local axes as their names say.
    m_Tilemap->SetOrientation(1);  // XZ: y to z, z to -y
    const Matrix4x4f& xz = m_Tilemap->GetOrientationMatrix();
    // Get takes the row first, then the column. Under this matrix (0, 1, 0) becomes (0, 0, 1), and
    // (0, 0, 1) becomes (0, -1, 0).
    EXPECT_EQ(xz.Get(2, 1), 1.0f);
    EXPECT_EQ(xz.Get(1, 2), -1.0f);
    m_Tilemap->SetOrientation(5);  // ZY: x to z, z to -x
    const Matrix4x4f& zy = m_Tilemap->GetOrientationMatrix();
    // Here (1, 0, 0) becomes (0, 0, 1), and (0, 0, 1) becomes (-1, 0, 0).
    EXPECT_EQ(zy.Get(2, 0), 1.0f);
    EXPECT_EQ(zy.Get(0, 2), -1.0f);
}

// Bit 8 belongs to SetAnimatedSprite; the flag calls filter it out of what they store. Whether
// they announce is decided with the unfiltered argument, which is why adding 8 to 1 sends messages
// and still leaves 1.
TEST_F(TilemapComponentTest, FlagOperationsNeverSetOrClearTheAnimationFrameBit)
{
    TestTileBehaviour behaviour;
    behaviour.data.sprite = MakeSprite();
    const int32_t tile = MakeTile(behaviour);
    const Vector3Int cell(0, 0, 0);
    m_Tilemap->SetTileAsset(cell, tile);
    m_Tilemap->SetAnimatedSprite(cell, MakeSprite());
    ASSERT_EQ(m_Tilemap->GetTileFlags(cell), kTileFlagShowsAnimationFrame);

    struct Row
    {
        const char* operation;
        int32_t before;
        int32_t argument;
        int32_t after;
        bool announced;
    };
    const Row rows[] = {
        {"set", 9, 8, 0, true},      // bit 8 dropped from the value, 9 != 8 so it is stored
        {"set", 1, 1, 1, false},     // equal: nothing
        {"add", 1, 8, 1, true},      // bit 8 not set yet: announced, flags unchanged
        {"add", 9, 8, 9, false},     // every bit set already
        {"add", 0, 3, 3, true},
        {"remove", 9, 8, 9, true},   // bit 8 set: announced, bit 8 stays
        {"remove", 1, 8, 1, false},  // no given bit set
        {"remove", 3, 1, 2, true},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(std::string(row.operation) + " " + std::to_string(row.before) + " " + std::to_string(row.argument));
        // SetTileFlags drops bit 8; only showing a frame sets it.
        m_Tilemap->SetTileFlags(cell, row.before & ~8);
        // Showing a frame sets the bit even with sprite 0. For a row that starts at 9, the call
        // above stores 1 and this one raises it to 9.
        if ((row.before & 8) != 0)
            m_Tilemap->SetAnimatedSprite(cell, 0);
        // Stops the test if the starting flags are wrong, since the row's result would then mean
        // nothing.
        ASSERT_EQ(m_Tilemap->GetTileFlags(cell), row.before);
        ClearHeard();
        if (std::string(row.operation) == "set")
            m_Tilemap->SetTileFlags(cell, row.argument);
        else if (std::string(row.operation) == "add")
            m_Tilemap->AddTileFlags(cell, row.argument);
        else
            m_Tilemap->RemoveTileFlags(cell, row.argument);
        EXPECT_EQ(m_Tilemap->GetTileFlags(cell), row.after);
        // The whole journal is compared: a pre-change message must come before the change message
        // for the same cell, and a silent row may send neither.
        const std::vector<HeardMessage> expected = row.announced
            ? std::vector<HeardMessage>{{"tilemap", kHeardTilePreChange, kTileChangeFlags, cell}, {"tilemap", kHeardTileChanged, kTileChangeFlags, cell}}
            : std::vector<HeardMessage>{};
        EXPECT_EQ(TilemapMessageRecorder::Journal(), expected);
    }
}

TEST_F(TilemapComponentTest, ColourAndTransformSettersRespectTheLocksAndShareEntries)
{
    TestTileBehaviour behaviour;
    behaviour.data.sprite = MakeSprite();
    const int32_t tile = MakeTile(behaviour);
    // Changed only after the first MakeTile, so the first tile stays unlocked and only the second
    // carries both locks.
    behaviour.data.flags = kTileFlagLockColor | kTileFlagLockTransform;
    const int32_t locked = MakeTile(behaviour);
    m_Tilemap->SetTileAsset(Vector3Int(0, 0, 0), tile);
    m_Tilemap->SetTileAsset(Vector3Int(1, 0, 0), tile);
    m_Tilemap->SetTileAsset(Vector3Int(2, 0, 0), locked);
    ClearHeard();

    // Matrices 0.000005 apart share an entry; colours differing anywhere do not.
    Matrix4x4f a = Matrix4x4f::identity;
    a.Set(0, 3, 1.0f);
    Matrix4x4f b = a;
    b.Set(0, 3, 1.000005f);
    m_Tilemap->SetTransformMatrix(Vector3Int(0, 0, 0), a);
    m_Tilemap->SetTransformMatrix(Vector3Int(1, 0, 0), b);
    // Equal indices show that the second matrix reused the first one's entry, even though the two
    // cells were set separately.
    EXPECT_EQ(m_Tilemap->GetTileRecord(Vector3Int(0, 0, 0))->m_TileMatrixIndex,
        m_Tilemap->GetTileRecord(Vector3Int(1, 0, 0))->m_TileMatrixIndex);
    m_Tilemap->SetTileColor(Vector3Int(0, 0, 0), ColorRGBAf(1, 0, 0, 1));
    m_Tilemap->SetTileColor(Vector3Int(1, 0, 0), ColorRGBAf(1, 0, 0, 0.999f));
    EXPECT_NE(m_Tilemap->GetTileRecord(Vector3Int(0, 0, 0))->m_TileColorIndex,
        m_Tilemap->GetTileRecord(Vector3Int(1, 0, 0))->m_TileColorIndex);
    EXPECT_EQ(HeardTilemapValues(kHeardTileChanged),
        (std::vector<int64_t>{kTileChangeTransform, kTileChangeTransform, kTileChangeColor, kTileChangeColor}));

    ClearHeard();
    // None of these three calls may have an effect or send a message: the first two meet a lock,
    // the third finds no tile to colour.
    m_Tilemap->SetTileColor(Vector3Int(2, 0, 0), ColorRGBAf(0, 0, 1, 1));
    m_Tilemap->SetTransformMatrix(Vector3Int(2, 0, 0), a);
    m_Tilemap->SetTileColor(Vector3Int(9, 9, 0), ColorRGBAf(0, 0, 1, 1));  // no tile
    EXPECT_TRUE(TilemapMessageRecorder::Journal().empty());
    EXPECT_EQ(m_Tilemap->GetTileColor(Vector3Int(2, 0, 0)), ColorRGBAf(1, 1, 1, 1));

    // A refresh without lock bits keeps the colour set here; a locking tile's refresh overwrites it.
    m_Tilemap->RefreshTile(Vector3Int(0, 0, 0));
    EXPECT_EQ(m_Tilemap->GetTileColor(Vector3Int(0, 0, 0)), ColorRGBAf(1, 0, 0, 1));
    // Editing the host's data changes nothing by itself. The tilemap takes in the new lock, and
    // with it the tile's own white, at the next refresh.
    m_Host.tiles[tile].data.flags = kTileFlagLockColor;
    m_Tilemap->RefreshTile(Vector3Int(0, 0, 0));
    EXPECT_EQ(m_Tilemap->GetTileColor(Vector3Int(0, 0, 0)), ColorRGBAf(1, 1, 1, 1));
}

TEST_F(TilemapComponentTest, QueriesGiveNeutralValuesForEmptyCells)
{
    const Vector3Int empty(4, 4, 4);
    EXPECT_EQ(m_Tilemap->GetTileRecord(empty), nullptr);
    EXPECT_EQ(m_Tilemap->GetTileAsset(empty), 0);
    EXPECT_EQ(m_Tilemap->GetSprite(empty), 0);
    EXPECT_TRUE(CompareApproximately(m_Tilemap->GetTransformMatrix(empty), Matrix4x4f::identity, 0.0f));
    EXPECT_EQ(m_Tilemap->GetTileColor(empty), ColorRGBAf(1, 1, 1, 1));
    EXPECT_EQ(m_Tilemap->GetTileFlags(empty), 0);
    EXPECT_EQ(m_Tilemap->GetColliderType(empty), 0);
    EXPECT_EQ(m_Tilemap->GetInstantiatedObject(empty), 0);
    // An asset that exists but was never placed is not contained, and 0, which stands for no tile,
    // never counts as one.
    EXPECT_FALSE(m_Tilemap->ContainsTileAsset(MakeTile()));
    EXPECT_FALSE(m_Tilemap->ContainsTileAsset(0));
}

TEST_F(TilemapComponentTest, CompressBoundsDropsUnusedEntriesAndFitsTheTiles)
{
    const int32_t a = MakeTile();
    const int32_t b = MakeTile();
    const int32_t c = MakeTile();
    m_Tilemap->SetTileAsset(Vector3Int(-3, 2, 0), a);
    m_Tilemap->SetTileAsset(Vector3Int(9, 9, 0), b);
    m_Tilemap->SetTileAsset(Vector3Int(4, 2, 1), c);
    // Removing the tile leaves its array entry in place, so the array still has three entries
    // until CompressBounds drops the unused one.
    m_Tilemap->SetTileAsset(Vector3Int(9, 9, 0), 0);
    ASSERT_EQ(m_Tilemap->GetTileAssetArray().size(), 3u);
    ClearHeard();
    m_Tilemap->CompressBounds();
    EXPECT_EQ(m_Tilemap->GetOrigin(), Vector3Int(-3, 2, 0));
    // The remaining tiles span x from -3 to 4, which is 8 cells, y only 2, which is 1, and z from
    // 0 to 1, which is 2.
    EXPECT_EQ(m_Tilemap->GetSize(), Vector3Int(8, 1, 2));
    EXPECT_EQ(HeardTilemapValues(kHeardTilemapChanged), (std::vector<int64_t>{kTilemapChangeBounds, kTilemapChangeBounds}));
    ASSERT_EQ(m_Tilemap->GetTileAssetArray().size(), 2u);
    // Dropping the middle entry moves c's entry down by one, so the cells' stored indices must be
    // rewritten with it or this lookup would give the wrong asset.
    EXPECT_EQ(m_Tilemap->GetTileAsset(Vector3Int(-3, 2, 0)), a);
    EXPECT_EQ(m_Tilemap->GetTileAsset(Vector3Int(4, 2, 1)), c);

    m_Tilemap->SetTileAsset(Vector3Int(-3, 2, 0), 0);
    m_Tilemap->SetTileAsset(Vector3Int(4, 2, 1), 0);
    m_Tilemap->CompressBounds();
    EXPECT_EQ(m_Tilemap->GetOrigin(), Vector3Int(0, 0, 0));
    // With no tiles left, x and y shrink to 0 but z stays at 1, the same bounds that ClearAllTiles
    // leaves.
    EXPECT_EQ(m_Tilemap->GetSize(), Vector3Int(0, 0, 1));
    EXPECT_EQ(m_Tilemap->GetTileAssetArray().size(), 0u);
}

TEST_F(TilemapComponentTest, ClearAllTilesAlwaysAnnouncesAndEmptiesEverything)
{
    // The tilemap is still empty here, and the clearing is announced all the same.
    m_Tilemap->ClearAllTiles();
    EXPECT_EQ(HeardTilemapValues(kHeardTilemapChanged), std::vector<int64_t>{kTilemapChangeCleared});
    m_Tilemap->SetTileAsset(Vector3Int(5, 5, 0), MakeTile());
    m_Tilemap->ClearAllTiles();
    EXPECT_TRUE(m_Tilemap->GetTiles().empty());
    EXPECT_EQ(m_Tilemap->GetTileAssetArray().size(), 0u);
    EXPECT_EQ(m_Tilemap->GetOrigin(), Vector3Int(0, 0, 0));
    EXPECT_EQ(m_Tilemap->GetSize(), Vector3Int(0, 0, 1));
}

TEST_F(TilemapComponentTest, TheAssetBlockListsAssetsXFastestAndIgnoresCellsOutside)
{
    const int32_t a = MakeTile();
    const int32_t b = MakeTile();
    m_Tilemap->SetTileAsset(Vector3Int(0, 0, 0), a);
    m_Tilemap->SetTileAsset(Vector3Int(1, 1, 0), b);
    m_Tilemap->SetTileAsset(Vector3Int(1, 0, 5), b);   // z outside the block
    m_Tilemap->SetTileAsset(Vector3Int(0, 40, 0), a);  // rows without tiles lie between
    const dynamic_array<int32_t> block = m_Tilemap->GetTileAssetsBlock(Vector3Int(0, 0, 0), Vector3Int(2, 2, 1));
    ASSERT_EQ(block.size(), 4u);
    // A cell's index is x + 2 * y in this 2 x 2 block, so b at (1, 1) lands at 3. Cells without a
    // tile read as 0.
    EXPECT_EQ(std::vector<int32_t>(block.begin(), block.end()), (std::vector<int32_t>{a, 0, 0, b}));
    const dynamic_array<int32_t> tall = m_Tilemap->GetTileAssetsBlock(Vector3Int(0, 0, 0), Vector3Int(1, 41, 1));
    ASSERT_EQ(tall.size(), 41u);
    EXPECT_EQ(tall[40], a);

    struct Row
    {
        Vector3Int size;
    };
    // Sizes of 0 or less on an axis, or more cells than an array holds, give nothing.
    for (const Row row : {Row{{0, 2, 1}}, Row{{2, -2, 1}}, Row{{-1, -1, -1}}, Row{{65536, 65536, 2}}})
    {
        SCOPED_TRACE(row.size.x);
        // SetTileAssetsBlock walks downwards for a negative size, but reading with one gives an
        // empty array. The last size is 2^33 cells, a product that would wrap to 0 in 32 bits.
        EXPECT_EQ(m_Tilemap->GetTileAssetsBlock(Vector3Int(0, 0, 0), row.size).size(), 0u);
    }
}

TEST_F(TilemapComponentTest, ALoadedTilemapAnnouncesItselfAndLooksUpItsGrid)
{
    ClearHeard();
    // The argument decides what is announced: 0x10 leads to one colour change, while 0x4 below
    // leads to no message at all.
    m_Tilemap->ApplyLoadedState(0x10);
    EXPECT_EQ(HeardTilemapValues(kHeardTilemapChanged), std::vector<int64_t>{kTilemapChangeColor});
    ClearHeard();
    m_Tilemap->ApplyLoadedState(0x4);
    EXPECT_TRUE(TilemapMessageRecorder::Journal().empty());
    EXPECT_EQ(m_Tilemap->GetParentGrid(), m_Grid);
}
