/*
 * Drives a tilemap through single and block sets, swaps, refreshes and bounds changes, and checks
 * what it stores, sends and calls. Tests make assets whose behaviour is a row in the script host,
 * edit cells, then compare the cell records with the counted asset and sprite arrays those records
 * index, the journal of messages and the host's call list. Journal and call list keep growing
 * until ClearHeard, so a test that looks at one step alone empties them first. Later tests edit
 * the tilemap again from inside GetTileData or an instance's destruction; those that install the
 * static destroy action reset it before they return.
 */
#include <gtest/gtest.h>

#include <functional>

#include "Runtime/2D/Grid/Grid.h"
#include "Runtime/2D/Tilemaps/TileChangeData.h"
#include "Runtime/2D/Tilemaps/Tilemap.h"
#include "Runtime/2D/Tilemaps/Tests/TilemapTestSupport.h"
#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Objects/Types/ClassRegistration.h"

/// Runs the test's action when the GameObject it sits on is destroyed, as a script's OnDestroy on
/// a tile's instance may.
class TileInstanceDestroyHook : public Component
{
    QUELT_DECLARE_OBJECT_CLASS(TileInstanceDestroyHook, Component)
public:
    TileInstanceDestroyHook(MemLabelIdentifier label, ObjectCreationMode mode) : Component(label, mode) {}
    void OnGameObjectDestroying() override
    {
        // The action is empty outside the tests that install one, and calling an empty
        // std::function throws, so hooks destroyed at other times do nothing.
        if (s_OnDestroying)
            s_OnDestroying();
    }

    /// Shared by every clone: instantiation copies no action.
    static std::function<void()> s_OnDestroying;
};
std::function<void()> TileInstanceDestroyHook::s_OnDestroying;
QUELT_IMPLEMENT_OBJECT_CLASS(TileInstanceDestroyHook, 1740213403, false)

namespace
{
using TilemapStorageTest = TilemapTest;

TestTileBehaviour ShowingSprite(int32_t sprite)
{
    TestTileBehaviour behaviour;
    behaviour.data.sprite = sprite;
    return behaviour;
}
} // namespace

TEST_F(TilemapStorageTest, SettingAnAssetGrowsTheBoundsOnceAndRefreshesTheCell)
{
    const int32_t sprite = MakeSprite();
    const int32_t tile = MakeTile(ShowingSprite(sprite));
    m_Tilemap->SetTileAsset(Vector3Int(-2, 5, 0), tile);
    // Bounds grow from an empty box at the origin to take in the cell: x runs from -2 up to 0, so
    // 2 wide, y from 0 through 5, so 6 high, and z stays 1 deep.
    EXPECT_EQ(m_Tilemap->GetOrigin(), Vector3Int(-2, 0, 0));
    EXPECT_EQ(m_Tilemap->GetSize(), Vector3Int(2, 6, 1));
    const Vector3Int cell(-2, 5, 0);
    const std::vector<HeardMessage> expected = {{"tilemap", kHeardTilemapChanged, kTilemapChangeBounds, {}},
        {"tilemap", kHeardTileChanged, kTileChangeData, cell}};
    EXPECT_EQ(TilemapMessageRecorder::Journal(), expected);
    // Setting the asset calls the script's RefreshTile, which calls back into the tilemap, which
    // then asks for GetTileData; StartUp comes last. The host notes no GetTileAnimationData call
    // for a tile that isn't animated.
    EXPECT_EQ(m_Host.calls, (std::vector<std::string>{"RefreshTile (-2, 5, 0)", "GetTileData (-2, 5, 0)", "StartUp (-2, 5, 0)"}));
    EXPECT_EQ(m_Tilemap->GetSprite(cell), sprite);
    EXPECT_TRUE(m_Tilemap->GetTileRecord(cell)->IsInitialised());

    // The same asset again changes nothing; a second cell counts it twice.
    ClearHeard();
    m_Tilemap->SetTileAsset(cell, tile);
    EXPECT_TRUE(TilemapMessageRecorder::Journal().empty());
    EXPECT_TRUE(m_Host.calls.empty());
    m_Tilemap->SetTileAsset(Vector3Int(-1, 5, 0), tile);
    ASSERT_EQ(m_Tilemap->GetTileAssetArray().size(), 1u);
    EXPECT_EQ(m_Tilemap->GetTileAssetArray()[0].m_RefCount, 2u);
    EXPECT_EQ(m_Tilemap->GetTileSpriteArray()[0].m_RefCount, 2u);
}

TEST_F(TilemapStorageTest, NullOrUnresolvedAssetsOnEmptyCellsDoNothing)
{
    const int32_t gone = MakeTile();
    DestroyNow(FindRegisteredObject(gone));
    for (int32_t asset : {0, gone, 123457})
    {
        SCOPED_TRACE(asset);
        m_Tilemap->SetTileAsset(Vector3Int(7, 7, 0), asset);
        EXPECT_TRUE(m_Tilemap->GetTiles().empty());
        EXPECT_EQ(m_Tilemap->GetSize(), Vector3Int(0, 0, 1));
        EXPECT_TRUE(TilemapMessageRecorder::Journal().empty());
    }
}

TEST_F(TilemapStorageTest, RemovingTheOnlyUseFreesTheEntryForTheNextAsset)
{
    const int32_t a = MakeTile();
    const int32_t b = MakeTile();
    const int32_t c = MakeTile();
    m_Tilemap->SetTileAsset(Vector3Int(0, 0, 0), a);
    m_Tilemap->SetTileAsset(Vector3Int(1, 0, 0), b);
    m_Tilemap->SetTileAsset(Vector3Int(2, 0, 0), a);
    m_Tilemap->SetTileAsset(Vector3Int(1, 0, 0), 0);
    // Removing b empties entry 1 but leaves it in place for reuse, as tile records refer to
    // entries by index; entry 0 still serves the two cells of a.
    ASSERT_EQ(m_Tilemap->GetTileAssetArray().size(), 2u);
    EXPECT_EQ(m_Tilemap->GetTileAssetArray()[1].m_RefCount, 0u);
    EXPECT_EQ(m_Tilemap->GetTileAssetArray()[1].m_Data, 0);
    m_Tilemap->SetTileAsset(Vector3Int(3, 0, 0), c);
    EXPECT_EQ(m_Tilemap->GetTileRecord(Vector3Int(3, 0, 0))->m_TileIndex, 1u);
    EXPECT_EQ(m_Tilemap->GetTileAssetArray().size(), 2u);
    EXPECT_TRUE(m_Tilemap->ContainsTileAsset(c));
    EXPECT_FALSE(m_Tilemap->ContainsTileAsset(b));
}

TEST_F(TilemapStorageTest, AFailingGetTileDataClearsTheCellButKeepsTheTile)
{
    const int32_t sprite = MakeSprite();
    TestTileBehaviour behaviour = ShowingSprite(sprite);
    behaviour.animated = true;
    behaviour.animationSprites = {sprite, sprite};
    const int32_t tile = MakeTile(behaviour);
    const Vector3Int cell(1, 1, 0);
    m_Tilemap->SetTileAsset(cell, tile);
    ASSERT_EQ(m_Tilemap->GetAnimatedTiles().count(cell), 1u);
    // The host looks the row up at each call, so a change here takes effect at the next refresh.
    m_Host.tiles[tile].failsGetTileData = true;
    m_Tilemap->RefreshTile(cell);
    const Tile* record = m_Tilemap->GetTileRecord(cell);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(m_Tilemap->GetTileAsset(cell), tile);
    EXPECT_EQ(record->m_TileSpriteIndex, kNoTilemapEntry);
    EXPECT_EQ(record->m_TileMatrixIndex, kNoTilemapEntry);
    EXPECT_EQ(record->m_TileColorIndex, kNoTilemapEntry);
    EXPECT_EQ(record->m_TileFlags, 0);
    EXPECT_EQ(record->m_ColliderType, 0);
    EXPECT_EQ(m_Tilemap->GetAnimatedTiles().count(cell), 0u);

    // The next good refresh is forced, sends no PreChange and takes matrix and colour again.
    m_Host.tiles[tile].failsGetTileData = false;
    m_Host.tiles[tile].data.color = ColorRGBAf(0, 1, 0, 1);
    ClearHeard();
    m_Tilemap->RefreshTile(cell);
    EXPECT_TRUE(TilemapMessageRecorder::Heard(kHeardTilePreChange).size() == 1u);  // the animation's
    EXPECT_EQ(TilemapMessageRecorder::Heard(kHeardTilePreChange)[0].value, kTileChangeAnimation);
    EXPECT_EQ(m_Tilemap->GetTileColor(cell), ColorRGBAf(0, 1, 0, 1));
}

// A default tile answers sprite 0, so its record never counts as initialised, and the refresh
// overwrites the blue set by hand with the asset's own white.
TEST_F(TilemapStorageTest, ATileWithoutASpriteIsNeverInitialisedAndEveryRefreshIsForced)
{
    const int32_t tile = MakeTile();
    const Vector3Int cell(0, 0, 0);
    m_Tilemap->SetTileAsset(cell, tile);
    m_Tilemap->SetTileColor(cell, ColorRGBAf(0, 0, 1, 1));
    ClearHeard();
    m_Tilemap->RefreshTile(cell);
    EXPECT_FALSE(m_Tilemap->GetTileRecord(cell)->IsInitialised());
    EXPECT_TRUE(TilemapMessageRecorder::Heard(kHeardTilePreChange).empty());
    EXPECT_EQ(m_Tilemap->GetTileColor(cell), ColorRGBAf(1, 1, 1, 1));
}

// A cell with no tile still gets the animation PreChange, and the exact journal shows that no tile
// change follows.
TEST_F(TilemapStorageTest, RefreshingAnEmptyCellSendsOnlyTheAnimationPreChange)
{
    m_Tilemap->RefreshTile(Vector3Int(3, 3, 3));
    const std::vector<HeardMessage> expected = {
        {"tilemap", kHeardTilePreChange, kTileChangeAnimation, Vector3Int(3, 3, 3)}};
    EXPECT_EQ(TilemapMessageRecorder::Journal(), expected);
}

// A failure during RefreshAllTiles leaves the cell's data as it was, whereas the same failure in
// RefreshTile clears it.
TEST_F(TilemapStorageTest, RefreshAllTilesKeepsTheDataOfTilesWhoseScriptFails)
{
    const int32_t sprite = MakeSprite();
    const int32_t tile = MakeTile(ShowingSprite(sprite));
    m_Tilemap->SetTileAsset(Vector3Int(0, 0, 0), tile);
    m_Tilemap->SetTileAsset(Vector3Int(0, 1, 0), tile);
    m_Host.tiles[tile].failsGetTileData = true;
    m_Tilemap->RefreshAllTiles();
    EXPECT_EQ(m_Tilemap->GetSprite(Vector3Int(0, 0, 0)), sprite);
    // Two calls came from setting the cells and two from RefreshAllTiles; the host notes a call
    // before it fails it, so the failed ones count.
    EXPECT_EQ(m_Host.CellsOf("GetTileData").size(), 4u);
}

TEST_F(TilemapStorageTest, SwappingAnAssetMovesItsTilesToTheOtherEntry)
{
    const int32_t a = MakeTile();
    const int32_t b = MakeTile();
    m_Tilemap->SetTileAsset(Vector3Int(0, 0, 0), a);
    m_Tilemap->SetTileAsset(Vector3Int(1, 0, 0), a);
    m_Tilemap->SetTileAsset(Vector3Int(2, 0, 0), b);
    ClearHeard();
    m_Tilemap->SwapTileAsset(a, b);
    const auto& assets = m_Tilemap->GetTileAssetArray();
    // Entry 0 held a twice and entry 1 held b once; moving two records gives 0 and 2 + 1 = 3.
    EXPECT_EQ(assets[0].m_RefCount, 0u);
    EXPECT_EQ(assets[1].m_Data, b);
    EXPECT_EQ(assets[1].m_RefCount, 3u);
    for (int x = 0; x < 3; ++x)
        EXPECT_EQ(m_Tilemap->GetTileAsset(Vector3Int(x, 0, 0)), b);
    // Both scripts refresh each former cell of A, in key order.
    EXPECT_EQ(m_Host.CellsOf("RefreshTile"),
        (std::vector<Vector3Int>{{0, 0, 0}, {0, 0, 0}, {1, 0, 0}, {1, 0, 0}}));

    // Not in the array yet: the entry itself takes the new asset.
    const int32_t c = MakeTile();
    m_Tilemap->SwapTileAsset(b, c);
    EXPECT_EQ(assets[1].m_Data, c);
    EXPECT_EQ(assets[1].m_RefCount, 3u);
}

// Swapping to null is not a removal: SetTileAsset with 0 drops the record, while here the record
// stays and goes on holding its entry, whose asset is now null.
TEST_F(TilemapStorageTest, SwappingToAnAssetThatDoesNotResolveClearsTheTilesButKeepsThemCounted)
{
    const int32_t sprite = MakeSprite();
    const int32_t a = MakeTile(ShowingSprite(sprite));
    m_Tilemap->SetTileAsset(Vector3Int(0, 0, 0), a);
    m_Tilemap->SwapTileAsset(a, 0);
    const Tile* record = m_Tilemap->GetTileRecord(Vector3Int(0, 0, 0));
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->m_TileSpriteIndex, kNoTilemapEntry);
    ASSERT_TRUE(m_Tilemap->GetTileAssetArray().IsValidIndex(record->m_TileIndex));
    EXPECT_EQ(m_Tilemap->GetTileAssetArray()[record->m_TileIndex].m_RefCount, 1u);
    EXPECT_EQ(m_Tilemap->GetTileAsset(Vector3Int(0, 0, 0)), 0);
}

TEST_F(TilemapStorageTest, SwapErrorsChangeNothing)
{
    const int32_t a = MakeTile();
    const int32_t gone = MakeTile();
    DestroyNow(FindRegisteredObject(gone));
    m_Tilemap->SetTileAsset(Vector3Int(0, 0, 0), a);
    struct Row
    {
        int32_t change;
        int32_t replacement;
        const char* error;
    };
    // The first row fails because both arguments are one asset; the other two fail on the asset to
    // be replaced, destroyed or null, although the replacement is valid.
    for (const Row row : {Row{a, a, "Target for SwapTileAsset is the same as swapped asset."},
             Row{gone, a, "Target for SwapTileAsset is null."}, Row{0, a, "Target for SwapTileAsset is null."}})
    {
        SCOPED_TRACE(row.error);
        LogCapture capture;
        m_Tilemap->SwapTileAsset(row.change, row.replacement);
        ASSERT_EQ(capture.Entries().size(), 1u);
        EXPECT_EQ(capture.Entries()[0].message, row.error);
        EXPECT_EQ(capture.Entries()[0].mode & kLogModeError, uint32_t(kLogModeError));
        EXPECT_EQ(capture.Entries()[0].instanceID, 0);
        EXPECT_EQ(m_Tilemap->GetTileAsset(Vector3Int(0, 0, 0)), a);
    }
}

TEST_F(TilemapStorageTest, ResizeBoundsRemovesTilesOutsideAndTheirObjects)
{
    const int32_t a = MakeTile();
    m_Tilemap->SetTileAsset(Vector3Int(0, 0, 0), a);
    m_Tilemap->SetTileAsset(Vector3Int(3, 0, 0), a);
    // Size 2 from origin 0 covers x 0 and 1, so the tile at x 3 falls outside and the one at x 0
    // stays.
    m_Tilemap->SetSize(Vector3Int(2, 1, 1));
    ClearHeard();
    m_Tilemap->ResizeBounds();
    EXPECT_EQ(m_Tilemap->GetTiles().size(), 1u);
    EXPECT_EQ(m_Tilemap->GetTileAssetArray()[0].m_RefCount, 1u);
    EXPECT_EQ(TilemapMessageRecorder::Journal(),
        (std::vector<HeardMessage>{{"tilemap", kHeardTilemapChanged, kTilemapChangeOrientation, {}}}));
    EXPECT_TRUE(m_Host.calls.empty());
    ClearHeard();
    m_Tilemap->ResizeBounds();
    EXPECT_TRUE(TilemapMessageRecorder::Journal().empty());
    // A width and height of 0 cover no cell, so the last tile goes too.
    m_Tilemap->SetSize(Vector3Int(0, 0, 1));
    m_Tilemap->ResizeBounds();
    EXPECT_TRUE(m_Tilemap->GetTiles().empty());
}

// Destroying an instance runs scripts in the middle of a removal, so the removal can't rely on
// indices or records it read beforehand. Here the hook changes both the asset array and the very
// cell being removed.
TEST_F(TilemapStorageTest, ResizeBoundsReleasesWhatATileHoldsAfterItsInstancesScriptsRan)
{
    // The tile outside the bounds has an instance whose destruction sets a tile inside, which
    // takes the asset entry the removal has just freed, and puts another asset in its own cell.
    GameObject* prefab = MakeInactiveNode("prefab");
    Add<TileInstanceDestroyHook>(*prefab);
    TestTileBehaviour instancing;
    instancing.data.gameObject = prefab->GetInstanceID();
    const int32_t outsideAsset = MakeTile(instancing);
    const int32_t insideAsset = MakeTile();
    const int32_t replacement = MakeTile();
    const Vector3Int outside(5, 0, 0);
    const Vector3Int inside(1, 0, 0);
    m_Tilemap->SetTileAsset(outside, outsideAsset);
    ASSERT_NE(m_Tilemap->GetInstantiatedObject(outside), 0);
    bool armed = true;
    TileInstanceDestroyHook::s_OnDestroying = [&] {
        if (!armed)
            return;
        armed = false;
        m_Tilemap->SetTileAsset(inside, insideAsset);
        m_Tilemap->SetTileAsset(outside, replacement);
    };
    m_Tilemap->SetOrigin(Vector3Int(0, 0, 0));
    m_Tilemap->SetSize(Vector3Int(2, 1, 1));
    m_Tilemap->ResizeBounds();
    // The static action refers to this test's locals and would outlive them, so it must go before
    // the test returns; the prefab still carries a hook.
    TileInstanceDestroyHook::s_OnDestroying = nullptr;

    // The removal wins: the asset the script put in the cell while it was being removed goes too.
    EXPECT_EQ(m_Tilemap->GetTileRecord(outside), nullptr);
    EXPECT_EQ(m_Tilemap->GetTileAsset(inside), insideAsset);
    // Every entry counts exactly the records that use it.
    std::vector<uint32_t> uses(m_Tilemap->GetTileAssetArray().size(), 0u);
    for (const auto& [cell, tile] : m_Tilemap->GetTiles())
    {
        ASSERT_LT(tile.m_TileIndex, uses.size());
        ++uses[tile.m_TileIndex];
    }
    for (size_t i = 0; i < uses.size(); ++i)
        EXPECT_EQ(m_Tilemap->GetTileAssetArray()[i].m_RefCount, uses[i]) << "entry " << i;
}

TEST_F(TilemapStorageTest, RemovingATileWhoseInstancesScriptsSetItAgainLeavesTheCountsWhole)
{
    GameObject* prefab = MakeInactiveNode("prefab");
    Add<TileInstanceDestroyHook>(*prefab);
    TestTileBehaviour instancing;
    instancing.data.gameObject = prefab->GetInstanceID();
    const int32_t asset = MakeTile(instancing);
    const int32_t other = MakeTile(ShowingSprite(MakeSprite()));
    const Vector3Int cell(2, 3, 0);
    m_Tilemap->SetTileAsset(cell, asset);
    ASSERT_NE(m_Tilemap->GetInstantiatedObject(cell), 0);
    bool armed = true;
    TileInstanceDestroyHook::s_OnDestroying = [&] {
        if (!armed)
            return;
        armed = false;
        // Runs inside the removal of this same cell. Were the removal to release only what the
        // cell held at its start, the entries for other would keep a count with no record behind
        // them.
        m_Tilemap->SetTileAsset(cell, other);
    };
    m_Tilemap->SetTileAsset(cell, 0);
    TileInstanceDestroyHook::s_OnDestroying = nullptr;

    EXPECT_EQ(m_Tilemap->GetTileRecord(cell), nullptr);
    // No entry counts a record that is gone.
    for (size_t i = 0; i < m_Tilemap->GetTileAssetArray().size(); ++i)
        EXPECT_EQ(m_Tilemap->GetTileAssetArray()[i].m_RefCount, 0u) << "asset entry " << i;
    for (size_t i = 0; i < m_Tilemap->GetTileSpriteArray().size(); ++i)
        EXPECT_EQ(m_Tilemap->GetTileSpriteArray()[i].m_RefCount, 0u) << "sprite entry " << i;
    EXPECT_FALSE(m_Tilemap->ContainsTileAsset(other));
}

TEST_F(TilemapStorageTest, APrefabTileIsClonedUnderTheTilemapAtItsCellAndStartedUp)
{
    GameObject* prefab = MakeInactiveNode("prefab");
    TestTileBehaviour behaviour;
    behaviour.data.gameObject = prefab->GetInstanceID();
    const int32_t tile = MakeTile(behaviour);
    // Cell (3, 1, 0) with cells of 2 by 2 lands at (6, 2, 0), the cell's corner; its centre would
    // be at x 7, y 3. Moving the tilemap to x 100 tells local from world position: the 100 must
    // not appear in the clone's local position.
    m_Grid->SetCellSize(Vector3f(2, 2, 1));
    m_TilemapNode->GetTransform()->SetPosition(Vector3f(100, 0, 0));
    const Vector3Int cell(3, 1, 0);
    m_Tilemap->SetTileAsset(cell, tile);

    const int32_t instance = m_Tilemap->GetInstantiatedObject(cell);
    ASSERT_NE(instance, 0);
    ASSERT_EQ(m_Host.startedObjects, std::vector<int32_t>{instance});
    auto* clone = static_cast<GameObject*>(FindRegisteredObject(instance));
    ASSERT_NE(clone, nullptr);
    Transform* transform = clone->GetTransform();
    EXPECT_EQ(transform->GetParent(), m_TilemapNode->GetTransform());
    EXPECT_EQ(transform->GetLocalPosition(), Vector3f(6, 2, 0));

    // Removing the tile destroys its instance.
    m_Tilemap->SetTileAsset(cell, 0);
    EXPECT_EQ(FindRegisteredObject(instance), nullptr);
}

TEST_F(TilemapStorageTest, WalksGoOnByKeyWhenTileScriptsEditTheTilemap)
{
    // Refreshing (1, 0, 0) removes the tile after it and adds one far ahead.
    const int32_t plain = MakeTile();
    bool armed = false;
    TestTileBehaviour editing;
    // The hook copies plain but shares armed with the test, so it stays idle while the row is
    // built and acts in the later walk.
    editing.onGetTileData = [plain, &armed](Tilemap& tilemap, const Vector3Int& cell) {
        if (armed && cell == Vector3Int(1, 0, 0))
        {
            armed = false;
            tilemap.SetTileAsset(Vector3Int(2, 0, 0), 0);
            tilemap.SetTileAsset(Vector3Int(9, 0, 0), plain);
        }
    };
    const int32_t editor = MakeTile(editing);
    for (int x = 0; x < 4; ++x)
        m_Tilemap->SetTileAsset(Vector3Int(x, 0, 0), x == 1 ? editor : plain);
    ClearHeard();
    armed = true;
    m_Tilemap->RefreshAllTiles();
    // Cell (9, 0, 0) appears twice: SetTileAsset refreshes it at once from inside the hook, then
    // the walk reaches it by key. Cell (2, 0, 0) is gone before its turn, and the walk goes on
    // from (1, 0, 0) to (3, 0, 0).
    EXPECT_EQ(m_Host.CellsOf("GetTileData"),
        (std::vector<Vector3Int>{{0, 0, 0}, {1, 0, 0}, {9, 0, 0}, {3, 0, 0}, {9, 0, 0}}));
    EXPECT_EQ(m_Tilemap->GetTileRecord(Vector3Int(2, 0, 0)), nullptr);
}

TEST_F(TilemapStorageTest, ATileRemovedByItsOwnScriptDuringARefreshLeavesNoAnimation)
{
    // The script answers its data and its animation, but removes its own tile first.
    bool armed = false;
    TestTileBehaviour removing;
    removing.data.sprite = MakeSprite();
    removing.animated = true;
    removing.animationSprites = {MakeSprite(), MakeSprite()};
    removing.onGetTileData = [&armed](Tilemap& tilemap, const Vector3Int& cell) {
        if (armed)
        {
            armed = false;
            // The host still returns true with its data after this, so the tilemap gets an answer
            // for a tile that is gone and has to drop it.
            tilemap.SetTileAsset(cell, 0);
        }
    };
    const int32_t asset = MakeTile(removing);
    const Vector3Int cell(1, 1, 0);
    m_Tilemap->SetTileAsset(cell, asset);
    ASSERT_EQ(m_Tilemap->GetAnimatedTiles().count(cell), 1u);
    armed = true;
    m_Tilemap->RefreshTile(cell);
    EXPECT_EQ(m_Tilemap->GetTileRecord(cell), nullptr);
    EXPECT_EQ(m_Tilemap->GetAnimatedTiles().count(cell), 0u) << "an animation outlived its tile";
    // A later tile there that never refreshes its own cell would show the old frames.
    TestTileBehaviour still;
    still.refreshesOwnCell = false;
    m_Tilemap->SetTileAsset(cell, MakeTile(still));
    EXPECT_EQ(m_Tilemap->GetAnimatedTiles().count(cell), 0u);
}

TEST_F(TilemapStorageTest, ATileReplacedByItsOwnScriptDuringARefreshShowsTheNewAssetsData)
{
    TestTileBehaviour replacement;
    replacement.data.sprite = MakeSprite();
    // Sprite and collider type differ between the two assets, and only the old one is animated, so
    // the checks below tell whose answer was applied.
    replacement.data.colliderType = 2;
    const int32_t newAsset = MakeTile(replacement);
    // The old asset's script answers its data and animation, but first puts the new asset in its cell.
    bool armed = false;
    TestTileBehaviour replacing;
    replacing.data.sprite = MakeSprite();
    replacing.data.colliderType = 1;
    replacing.animated = true;
    replacing.animationSprites = {MakeSprite(), MakeSprite()};
    replacing.onGetTileData = [&armed, newAsset](Tilemap& tilemap, const Vector3Int& cell) {
        if (armed)
        {
            armed = false;
            // This nested call refreshes the cell with the new asset's data before the old
            // script's answer returns. Applying that late answer would bring back collider type 1
            // and the old sprite.
            tilemap.SetTileAsset(cell, newAsset);
        }
    };
    const int32_t oldAsset = MakeTile(replacing);
    const Vector3Int cell(2, 0, 0);
    m_Tilemap->SetTileAsset(cell, oldAsset);
    armed = true;
    m_Tilemap->RefreshTile(cell);
    EXPECT_EQ(m_Tilemap->GetTileAsset(cell), newAsset);
    EXPECT_EQ(m_Tilemap->GetSprite(cell), replacement.data.sprite);
    EXPECT_EQ(m_Tilemap->GetColliderType(cell), 2);
    EXPECT_EQ(m_Tilemap->GetAnimatedTiles().count(cell), 0u);
}

TEST_F(TilemapStorageTest, ABlockOperationStartedWhileRefreshesAreFlushedKeepsBothWalksWhole)
{
    const int32_t plain = MakeTile();
    TestTileBehaviour nesting;
    nesting.onGetTileData = [plain](Tilemap& tilemap, const Vector3Int& cell) {
        // The check for (20, 0, 0) ends the recursion: once the far tiles exist, another refresh
        // of (0, 0, 0) starts no further block.
        if (cell == Vector3Int(0, 0, 0) && tilemap.GetTileRecord(Vector3Int(20, 0, 0)) == nullptr)
        {
            const Vector3Int far[] = {{20, 0, 0}, {21, 0, 0}};
            const int32_t assets[] = {plain, plain};
            // Runs while the outer operation still has cells waiting for their refresh, so the
            // inner one must neither lose those nor upset the outer walk.
            tilemap.SetTileAssets(far, 2, assets, 2);
        }
    };
    const int32_t nester = MakeTile(nesting);
    const Vector3Int cells[] = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}};
    const int32_t assets[] = {nester, plain, plain};
    m_Tilemap->SetTileAssets(cells, 3, assets, 3);
    // Every cell of both operations was refreshed and shows its data.
    for (const Vector3Int& cell : {Vector3Int(0, 0, 0), Vector3Int(1, 0, 0), Vector3Int(2, 0, 0), Vector3Int(20, 0, 0),
             Vector3Int(21, 0, 0)})
    {
        SCOPED_TRACE(cell.x);
        ASSERT_NE(m_Tilemap->GetTileRecord(cell), nullptr);
        // A record takes its matrix from GetTileData, so an index here shows that the cell was
        // refreshed and not merely set.
        EXPECT_NE(m_Tilemap->GetTileRecord(cell)->m_TileMatrixIndex, kNoTilemapEntry);
    }
}
