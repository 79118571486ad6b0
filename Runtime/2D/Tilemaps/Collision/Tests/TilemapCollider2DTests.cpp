// The tilemap collider: which tiles give shapes, the full build in cell order with its cell ranges,
// queued tile changes and how they collapse, the late update removing and adding just the changed
// cells (shifting the ranges behind them), the composite's paths kept by union and difference,
// and the whole-tilemap changes that rebuild.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Runtime/2D/Grid/Grid.h"
#include "Runtime/2D/Physics/Bodies/Rigidbody2D.h"
#include "Runtime/2D/Physics/Colliders/CompositeCollider2D.h"
#include "Runtime/2D/Physics/Colliders/Tests/ColliderPieceChecks.h"
#include "Runtime/2D/Physics/Manager/Tests/Physics2DTestScope.h"
#include "Runtime/2D/Solver/Dynamics/Fixture.h"
#include "Runtime/2D/Solver/Shapes/PolygonShape.h"
#include "Runtime/2D/Tilemaps/Collision/Tests/TileSpriteSupport.h"
#include "Runtime/2D/Tilemaps/Collision/TilemapCollider2D.h"
#include "Runtime/2D/Tilemaps/Tests/TilemapTestSupport.h"
#include "Runtime/2D/Tilemaps/Tilemap.h"
#include "Runtime/2D/Tilemaps/TilemapModule.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Rendering/Textures/Texture.h"
#include "Runtime/Objects/Behaviours/BehaviourManager.h"
#include "Runtime/Objects/BaseLevels/Tests/StoredFormTestSupport.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Serialization/Binary/BinaryStreamReadTransfer.h"
#include "Runtime/Serialization/Binary/BinaryStreamWriteTransfer.h"
#include "Runtime/Serialization/Tests/TransferTestSupport.h"
#include "Runtime/Serialization/TypeTrees/TypeTree.h"

namespace
{
// Handed to the scope's constructor in SetUp as a callback. The table argument goes unnamed
// because none of the three class initialisers takes it.
void RegisterTilemapColliderHandlers(MessageHandlerTable&)
{
    Texture::InitializeClass();
    InitializeTilemapClass();
    TilemapCollider2D::InitializeClass();
}

// A grid node with a tilemap node under it, rebuilt for each test. The collider is left out on
// purpose of SetUp: tiles set before AddCollider go through the full build, tiles set after it go
// through the change queue, and the tests choose between the two by that order.
class TilemapCollider2DTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // Both baselines are read before the scope makes anything, so that the comparison in
        // TearDown covers all that the scope and the test allocate under these labels.
        m_Physics2DBytes = GetMemoryManager().GetLiveBytes(kMemPhysics2D);
        m_TilemapBytes = GetMemoryManager().GetLiveBytes(kMemTilemap);
        SetTileScriptHost(&m_Host);
        scope = std::make_unique<Physics2DTestScope>(&RegisterTilemapColliderHandlers);
        m_GridNode = scope->MakeNode("grid");
        m_Grid = scope->Add<Grid>(*m_GridNode);
        m_Node = scope->MakeNode("tilemap", m_GridNode);
        m_Tilemap = scope->Add<Tilemap>(*m_Node);
    }
    void TearDown() override
    {
        // The order matters: the scope's objects go first, then the tilemap class's own state,
        // then the host pointer. The byte counts are compared last, since live objects would still
        // hold blocks.
        scope.reset();
        CleanupTilemapClass();
        SetTileScriptHost(nullptr);
        EXPECT_EQ(GetMemoryManager().GetLiveBytes(kMemPhysics2D), m_Physics2DBytes) << "every Physics2D block came back";
        EXPECT_EQ(GetMemoryManager().GetLiveBytes(kMemTilemap), m_TilemapBytes) << "every Tilemap block came back";
    }

    // Its traced outline is the unit square.
    int32_t MakeSquareSprite()
    {
        const int32_t sprite = MakeTileSprite(*scope);
        EXPECT_NE(sprite, 0);
        return sprite;
    }
    int32_t MakeTile(int32_t sprite, int32_t colliderType = TilemapCollider2D::kColliderSprite)
    {
        // The asset object only lends its instance ID. What the tile shows and how it collides
        // come from the behaviour stored under that ID in the host, so two tiles may share a
        // sprite and still count as different assets.
        const int32_t id = scope->MakeObject(TestTileAsset::GetClassTypeRecord())->GetInstanceID();
        TestTileBehaviour behaviour;
        behaviour.data.sprite = sprite;
        behaviour.data.colliderType = colliderType;
        m_Host.tiles[id] = behaviour;
        return id;
    }
    TilemapCollider2D* AddCollider()
    {
        // Shapes for tiles already on the tilemap exist as soon as this returns; no late update is
        // needed for them.
        m_Collider = scope->Add<TilemapCollider2D>(*m_Node);
        return m_Collider;
    }
    // A static body with a composite on the tilemap's GameObject, fed by the collider.
    CompositeCollider2D* AddComposite()
    {
        // Call AddCollider first: m_Collider is dereferenced here without a check.
        auto* body = scope->Add<Rigidbody2D>(*m_Node);
        body->SetBodyType(Rigidbody2D::kStatic, false);
        m_Collider->SetUsedByComposite(true);
        auto* composite = scope->Add<CompositeCollider2D>(*m_Node);
        composite->ApplyLoadedState(4);
        return composite;
    }
    void SetRow(int32_t tile, int32_t from, int32_t to)
    {
        // Both ends are included: 0 to 9 sets ten cells.
        for (int32_t x = from; x <= to; ++x)
            m_Tilemap->SetTileAsset(Vector3Int(x, 0, 0), tile);
    }
    // Queued tile changes are applied here, so a test that edits tiles must call this before it
    // looks at the shapes.
    static void RunLateUpdate() { GetLateUpdateBehaviourManager()->Update(); }
    // The x centre of fixture `index` (a solver polygon); NaN for an index past the fixtures.
    float FixtureCenterX(int32_t index) const
    {
        // NaN makes any EXPECT_NEAR fail, so a missing shape shows up as a failed check and not as
        // a read past the array.
        if (index < 0 || size_t(index) >= m_Collider->GetShapes().size())
            return std::numeric_limits<float>::quiet_NaN();
        // The cast is unchecked and relies on the collider's fixtures being polygons.
        const auto* polygon = static_cast<const solver2d::b2PolygonShape*>(m_Collider->GetShapes()[size_t(index)]->GetShape());
        return polygon->m_center.x;
    }
    size_t ShapeCount() const { return m_Collider->GetShapes().size(); }

    // Held by pointer so that TearDown can destroy it before the byte counts are read, which is
    // earlier than the fixture's own destruction.
    std::unique_ptr<Physics2DTestScope> scope;
    // Registered by address with SetTileScriptHost, so TearDown clears the registration before
    // this member dies.
    TestTileScriptHost m_Host;
    GameObject* m_GridNode = nullptr;
    GameObject* m_Node = nullptr;
    Grid* m_Grid = nullptr;
    Tilemap* m_Tilemap = nullptr;
    // Null until AddCollider runs.
    TilemapCollider2D* m_Collider = nullptr;
    int64_t m_Physics2DBytes = 0;
    int64_t m_TilemapBytes = 0;
};

TEST_F(TilemapCollider2DTest, TheTenTileRowGivesOneShapePerTileAndClearingThreeLeavesSeven)
{
    // The row is complete before the collider exists, so the ten shapes below come from the full
    // build and not from queued changes.
    SetRow(MakeTile(MakeSquareSprite()), 0, 9);
    AddCollider();
    ASSERT_EQ(ShapeCount(), 10u);
    // Cell order is x within a row; each cell holds its own square, [x, x + 1] with the anchor.
    for (int32_t x = 0; x < 10; ++x)
    {
        const auto range = m_Collider->GetCellShapeRanges().find(Vector3Int(x, 0, 0));
        ASSERT_NE(range, m_Collider->GetCellShapeRanges().end());
        EXPECT_EQ(range->second.first, x);
        EXPECT_EQ(range->second.last, x);
        EXPECT_NEAR(FixtureCenterX(x), x + 0.5f, 1e-4f);
    }

    for (int32_t x : {2, 5, 7})
        m_Tilemap->SetTileAsset(Vector3Int(x, 0, 0), 0);
    EXPECT_EQ(ShapeCount(), 10u) << "edits only queue until the late update";
    RunLateUpdate();
    // Cells 0, 1, 3, 4, 6, 8 and 9 remain at indices 0 to 6. Cell 8, for example, had index 8 and
    // lost three shapes in front of it, so its range now reads 5 while its centre stays at 8.5.
    ASSERT_EQ(ShapeCount(), 7u);
    EXPECT_TRUE(m_Collider->GetPendingChanges().empty());
    // The ranges behind each removed cell moved down: every remaining cell still names its square.
    for (const auto& [cell, range] : m_Collider->GetCellShapeRanges())
    {
        ASSERT_EQ(range.first, range.last);
        EXPECT_NEAR(FixtureCenterX(range.first), cell.x + 0.5f, 1e-4f) << "cell " << cell.x;
    }
    EXPECT_EQ(m_Collider->GetCellShapeRanges().size(), 7u);

    // A removed cell filled again lands at the end, and a later removal still hits the right shape.
    m_Tilemap->SetTileAsset(Vector3Int(5, 0, 0), m_Tilemap->GetTileAsset(Vector3Int(0, 0, 0)));
    RunLateUpdate();
    // Cell 3 sits at index 2 and the refilled cell 5 at index 7, after the seven that remained.
    // Removing index 2 must move cell 5 down to 6, although its x lies in the middle of the row.
    m_Tilemap->SetTileAsset(Vector3Int(3, 0, 0), 0);
    RunLateUpdate();
    ASSERT_EQ(ShapeCount(), 7u);
    for (const auto& [cell, range] : m_Collider->GetCellShapeRanges())
        EXPECT_NEAR(FixtureCenterX(range.first), cell.x + 0.5f, 1e-4f) << "cell " << cell.x;
    // An emptied cell must lose its map entry; a range left behind would name a shape that belongs
    // to another cell.
    EXPECT_EQ(m_Collider->GetCellShapeRanges().count(Vector3Int(3, 0, 0)), 0u);
}

TEST_F(TilemapCollider2DTest, InCompositeModeTheRowIsOnePathAndEditsKeepTheUnion)
{
    const int32_t tile = MakeTile(MakeSquareSprite());
    SetRow(tile, 0, 9);
    AddCollider();
    CompositeCollider2D* composite = AddComposite();
    // Ten squares that share edges merge into a single outline.
    ASSERT_EQ(composite->GetPathCount(), 1u);
    EXPECT_TRUE(m_Collider->GetShapes().empty()) << "the composite holds the fixtures";
    EXPECT_TRUE(m_Collider->GetCellShapeRanges().empty());

    // Difference of the old outlines, union of the new: two pieces, then one again.
    for (int32_t x : {3, 4, 5})
        m_Tilemap->SetTileAsset(Vector3Int(x, 0, 0), 0);
    // Cells 0 to 2 and 6 to 9 remain, two separate pieces with a total area of 3 + 4 = 7 cells.
    RunLateUpdate();
    EXPECT_EQ(composite->GetPathCount(), 2u);
    const CompositeCollider2D::SubCollider* entry = composite->FindSubCollider(m_Collider);
    ASSERT_NE(entry, nullptr);
    // Copied by value, so that the rebuild below cannot change what is compared. The rebuilt paths
    // are looked up anew and not read through `entry`.
    const IntPaths2D incremental = entry->m_ColliderPaths;
    // The same cells built from scratch give the same region.
    m_Collider->RecreateShapes(nullptr);
    const IntPaths2D rebuilt = composite->FindSubCollider(m_Collider)->m_ColliderPaths;
    // Areas are compared and not vertices, because one region can be written as paths with
    // different starting points. Clipper's area is signed by the path's direction, so a hole would
    // subtract from the sum.
    double incrementalArea = 0.0;
    double rebuiltArea = 0.0;
    for (const IntPath2D& path : incremental)
        incrementalArea += ClipperLib::Area(path);
    for (const IntPath2D& path : rebuilt)
        rebuiltArea += ClipperLib::Area(path);
    // The paths hold integer coordinates, so seven unit cells measure about 7e14 in their squared
    // units and the factor brings that back to 7.
    EXPECT_NEAR(incrementalArea * 1e-14, 7.0, 1e-4);
    EXPECT_NEAR(rebuiltArea * 1e-14, 7.0, 1e-4);

    // Refilling the gap must join the two pieces, which shows that the union also works on paths
    // that were cut before.
    SetRow(tile, 3, 5);
    RunLateUpdate();
    EXPECT_EQ(composite->GetPathCount(), 1u);
}

// Switched on by hand one after the other, a composite and its tilemap collider end with the row's
// outline whichever comes first: a member enabled after its composite regenerates it.
TEST_F(TilemapCollider2DTest, TheCompositeAndItsTilemapColliderEnabledInEitherOrderGiveTheOutline)
{
    const int32_t tile = MakeTile(MakeSquareSprite());
    struct Case
    {
        const char* name;
        bool compositeFirst;
    };
    for (const Case& c : {Case{"tilemap collider first", false}, Case{"composite first", true}})
    {
        SCOPED_TRACE(c.name);
        // A node of its own per case keeps the second case apart from the shapes and body of the
        // first; the fixture's own tilemap stays empty here.
        GameObject* node = scope->MakeNode(c.name, m_GridNode);
        auto* tilemap = scope->Add<Tilemap>(*node);
        for (int32_t x = 0; x <= 9; ++x)
            tilemap->SetTileAsset(Vector3Int(x, 0, 0), tile);
        auto* body = scope->Add<Rigidbody2D>(*node);
        body->SetBodyType(Rigidbody2D::kStatic, false);
        // Added switched off, as is the composite below, so that the two SetEnabled calls alone
        // decide which comes first.
        auto* collider = scope->Add<TilemapCollider2D>(*node, false);
        collider->SetUsedByComposite(true);
        auto* composite = scope->Add<CompositeCollider2D>(*node, false);
        Collider2D* order[2] = {collider, composite};
        if (c.compositeFirst)
            std::swap(order[0], order[1]);
        order[0]->SetEnabled(true);
        // With the collider first, the composite has to gather a member that is already on; with
        // the composite first, the member has to make it build again. The checks below are the
        // same for both.
        order[1]->SetEnabled(true);
        EXPECT_EQ(composite->GetPathCount(), 1u);
        EXPECT_FALSE(composite->GetShapes().empty()) << "the outline is in the world";
        EXPECT_TRUE(collider->GetShapes().empty()) << "the composite holds the fixtures";
        dynamic_array<Collider2D*> attached(kMemTempAlloc);
        // Two colliders share the node with the body, yet just one may be reported as attached.
        EXPECT_EQ(body->GetAttachedColliders(attached), 1);
    }
}

struct NoShapeCase
{
    // Also used as the suffix of the generated test name, so it must be made of characters
    // GoogleTest accepts there: letters and digits, no spaces.
    const char* name;
    int32_t colliderType;
    // The sprite is an object that is not a sprite.
    bool missingSprite;
    // The tilemap has no grid: its cell layout reports no vertices.
    bool withoutGrid;
    // The change is queued all the same: only the late update finds no outline.
    bool queued;
};

// The base is already a testing::Test, so the parameter comes through WithParamInterface;
// TestWithParam would bring in a second Test base.
class TilemapColliderNoShapeTest : public TilemapCollider2DTest, public testing::WithParamInterface<NoShapeCase>
{
};

// The tile is tried on both routes: cell 0 is set before the collider exists and meets the full
// build, cell 1 is set afterwards and meets the queue.
TEST_P(TilemapColliderNoShapeTest, TheTileAddsNothing)
{
    const NoShapeCase& c = GetParam();
    if (c.withoutGrid)
    {
        // The new node has no parent and therefore no grid. Replacing the members also makes
        // AddCollider put the collider on this node.
        m_Node = scope->MakeNode("lone tilemap");
        m_Tilemap = scope->Add<Tilemap>(*m_Node);
    }
    // The ID is not 0 but names a tile asset, so the lookup of a sprite fails on the object's type
    // and not on an empty reference.
    const int32_t sprite = c.missingSprite ? scope->MakeObject(TestTileAsset::GetClassTypeRecord())->GetInstanceID()
                                           : MakeSquareSprite();
    const int32_t tile = MakeTile(sprite, c.colliderType);
    m_Tilemap->SetTileAsset(Vector3Int(0, 0, 0), tile);
    AddCollider();
    EXPECT_EQ(ShapeCount(), 0u);
    m_Tilemap->SetTileAsset(Vector3Int(1, 0, 0), tile);
    // With no collider type or no usable sprite, the change is refused when it is made. The tile
    // without a grid passes that test and is dropped by the late update, which must still empty
    // the queue.
    EXPECT_EQ(m_Collider->GetPendingChanges().empty(), !c.queued);
    RunLateUpdate();
    EXPECT_EQ(ShapeCount(), 0u);
    EXPECT_TRUE(m_Collider->GetPendingChanges().empty());
}

INSTANTIATE_TEST_SUITE_P(Tiles, TilemapColliderNoShapeTest,
    testing::Values(NoShapeCase{"ColliderTypeNone", TilemapCollider2D::kColliderNone, false, false, false},
        NoShapeCase{"MissingSprite", TilemapCollider2D::kColliderSprite, true, false, false},
        NoShapeCase{"GridCellWithoutVertices", TilemapCollider2D::kColliderGrid, false, true, true}),
    [](const testing::TestParamInfo<NoShapeCase>& info) { return std::string(info.param.name); });

TEST_F(TilemapCollider2DTest, GridTilesTakeTheCellShapeScaledByTheCellSize)
{
    m_Grid->SetCellSize(Vector3f(2.0f, 0.5f, 1.0f));
    // Sprite 0 is enough, because a grid tile takes its outline from the cell and not from a
    // sprite.
    SetRow(MakeTile(0, TilemapCollider2D::kColliderGrid), 0, 1);
    AddCollider();
    ASSERT_EQ(ShapeCount(), 2u);
    // Cells are 2 wide: cell 0 spans 0 to 2 with its centre at 1, cell 1 spans 2 to 4 with its
    // centre at 3.
    EXPECT_NEAR(FixtureCenterX(0), 1.0f, 1e-4f);
    EXPECT_NEAR(FixtureCenterX(1), 3.0f, 1e-4f);
}

TEST_F(TilemapCollider2DTest, ATileWhoseStoredMatrixIndexIsNoneAddsNothing)
{
    SetRow(MakeTile(MakeSquareSprite()), 0, 1);
    std::vector<uint8_t> stored = WriteStoredBytes<BinaryStreamWriteTransfer>(*m_Tilemap);
    // The first tile record follows the behaviour part (16 bytes), the map's count and the cell;
    // its matrix index is its third word. An index past the array is repaired to none.
    const size_t firstTile = 16 + 4 + 12;
    const uint32_t beyond = 9;
    // The record begins at byte 16 + 4 + 12 = 32, so this overwrites bytes 40 to 43. A change to
    // the stored layout in front of them would make the patch hit another field, which the
    // assertion after the read would reveal.
    std::memcpy(stored.data() + firstTile + 8, &beyond, 4);
    ReadStoredBytes<BinaryStreamReadTransfer>(stored, *m_Tilemap);
    ASSERT_EQ(m_Tilemap->GetTileRecord(Vector3Int(0, 0, 0))->m_TileMatrixIndex, kNoTilemapEntry);
    AddCollider();
    // The one shape has index 0 but its centre at 1.5, so it belongs to cell 1 and cell 0 was the
    // one left out.
    ASSERT_EQ(ShapeCount(), 1u);
    EXPECT_NEAR(FixtureCenterX(0), 1.5f, 1e-4f);
    // The change route must refuse the cell as well, so it is queued directly here without an edit
    // of the tile.
    m_Collider->QueueTileChange(Vector3Int(0, 0, 0), TileChangeRecord::kChanged);
    EXPECT_TRUE(m_Collider->GetPendingChanges().empty());
}

TEST_F(TilemapCollider2DTest, AnAnimatedTileIsSkippedByTheFullBuildButAddedByAChange)
{
    const int32_t sprite = MakeSquareSprite();
    SetRow(MakeTile(sprite), 0, 1);
    m_Tilemap->SetAnimatedSprite(Vector3Int(1, 0, 0), sprite);
    // Checks the precondition: without this flag the full build would add both tiles and the test
    // would say nothing about animation.
    ASSERT_NE(m_Tilemap->GetTileFlags(Vector3Int(1, 0, 0)) & kTileFlagShowsAnimationFrame, 0);
    AddCollider();
    EXPECT_EQ(ShapeCount(), 1u);

    Matrix4x4f moved = Matrix4x4f::identity;
    // Row 1, column 3 is the y translation. The move queues a change for the cell while its x
    // centre stays at 1.5, which is what the last check reads.
    moved.Get(1, 3) = 2.0f;
    m_Tilemap->SetTransformMatrix(Vector3Int(1, 0, 0), moved);
    RunLateUpdate();
    ASSERT_EQ(ShapeCount(), 2u);
    EXPECT_NEAR(FixtureCenterX(1), 1.5f, 1e-4f);
}

TEST_F(TilemapCollider2DTest, EditsOfOneCellWithinAFrameCollapse)
{
    // Three different sprites with equal outlines: the queued records can be told apart by sprite
    // ID while the shape count stays at one.
    const int32_t spriteA = MakeSquareSprite();
    const int32_t spriteX = MakeSquareSprite();
    const int32_t spriteY = MakeSquareSprite();
    const int32_t tileA = MakeTile(spriteA);
    const int32_t tileX = MakeTile(spriteX);
    const int32_t tileY = MakeTile(spriteY);
    const Vector3Int cell(4, 0, 0);
    m_Tilemap->SetTileAsset(cell, tileA);
    AddCollider();

    struct Case
    {
        std::vector<int32_t> edits;
        int32_t changedSprite;
    };
    // From tile A, the edits X then Y must leave Y as the new state, and setting X twice must not
    // add a further record.
    for (const Case& c : {Case{{tileX, tileY}, spriteY}, Case{{tileX, tileX}, spriteX}})
    {
        for (int32_t edit : c.edits)
            m_Tilemap->SetTileAsset(cell, edit);
        // A reference to the collider's own queue, so it has to be read before the late update
        // empties it.
        const dynamic_array<TileChangeRecord>& pending = m_Collider->GetPendingChanges();
        ASSERT_EQ(pending.size(), 2u);
        EXPECT_EQ(pending[0].kind, TileChangeRecord::kPreChange);
        // The old state remains A after both edits, since A's shape is the one still in the world
        // and the one to remove.
        EXPECT_EQ(pending[0].sprite, spriteA);
        EXPECT_EQ(pending[1].kind, TileChangeRecord::kChanged);
        EXPECT_EQ(pending[1].sprite, c.changedSprite);
        // Back to A, then flushed, so that the next case starts from the same tile and an empty
        // queue.
        m_Tilemap->SetTileAsset(cell, tileA);
        RunLateUpdate();
        EXPECT_EQ(ShapeCount(), 1u);
    }
}

TEST_F(TilemapCollider2DTest, WithCompositeUseButNoCompositeTheChangesStayQueued)
{
    const int32_t tile = MakeTile(MakeSquareSprite());
    AddCollider();
    m_Collider->SetUsedByComposite(true);
    SetRow(tile, 0, 2);
    RunLateUpdate();
    // One record per cell: the cells were empty, so there is no old state to record beside the new
    // one. Compare the two records for a filled cell in the test above.
    EXPECT_EQ(m_Collider->GetPendingChanges().size(), 3u);
    EXPECT_EQ(ShapeCount(), 0u);
}

TEST_F(TilemapCollider2DTest, OnlyGeometryChangesReachTheCollider)
{
    const int32_t tile = MakeTile(MakeSquareSprite());
    SetRow(tile, 0, 1);
    AddCollider();
    const Vector3Int cell(0, 0, 0);

    // Colour, flags and bounds leave it alone; a new anchor or clearing every tile rebuilds.
    m_Tilemap->SetTileColor(cell, ColorRGBAf(0.5f, 0.5f, 0.5f, 1.0f));
    m_Tilemap->SetTileFlags(cell, 0x10);
    m_Tilemap->SetColor(ColorRGBAf(0.2f, 0.2f, 0.2f, 1.0f));
    m_Tilemap->SetOrigin(Vector3Int(-4, 0, 0));
    EXPECT_TRUE(m_Collider->GetPendingChanges().empty());
    EXPECT_FALSE(m_Collider->NeedsFullRebuild());

    // Set before the anchor on purpose: the queue must hold something for the rebuild to drop.
    m_Tilemap->SetColliderType(cell, TilemapCollider2D::kColliderGrid);
    EXPECT_FALSE(m_Collider->GetPendingChanges().empty());
    m_Tilemap->SetTileAnchor(Vector3f(0.0f, 0.0f, 0.0f));
    EXPECT_TRUE(m_Collider->NeedsFullRebuild());
    EXPECT_TRUE(m_Collider->GetPendingChanges().empty()) << "a rebuild drops the queue";
    RunLateUpdate();
    EXPECT_FALSE(m_Collider->NeedsFullRebuild());
    // Cell 0 now has the grid's shape and cell 1 still the sprite's, so index 1 is the sprite
    // square from 0.5 to 1.5.
    ASSERT_EQ(ShapeCount(), 2u);
    // Without the anchor the sprite's square is centred on the cell's corner.
    EXPECT_NEAR(FixtureCenterX(1), 1.0f, 1e-4f);

    m_Tilemap->ClearAllTiles();
    // Clearing marks the whole collider for a rebuild; the shapes themselves go at the next late
    // update.
    EXPECT_TRUE(m_Collider->NeedsFullRebuild());
    RunLateUpdate();
    EXPECT_EQ(ShapeCount(), 0u);
}
TEST_F(TilemapCollider2DTest, RemovingItsTilemapResetsTheCollidersFields)
{
    SetRow(MakeTile(MakeSquareSprite()), 0, 1);
    AddCollider();
    // Both values differ from the defaults, so the checks after the removal can tell a reset from
    // fields that were never touched.
    m_Collider->SetOffset(Vector2f(0.5f, 0.25f));
    m_Collider->SetIsTrigger(true);
    ASSERT_EQ(m_Collider->GetTilemap(), m_Tilemap);
    // The component count is read again on each pass, so the index stays in range after the
    // removal shortens the list.
    for (int32_t i = 0; i < m_Node->GetComponentCount(); ++i)
        if (m_Node->GetComponentPtrAtIndex(i) == m_Tilemap)
            m_Node->RemoveComponentAtIndex(i);
    EXPECT_EQ(m_Collider->GetTilemap(), nullptr);
    EXPECT_EQ(m_Collider->GetOffset().x, 0.0f);
    EXPECT_FALSE(m_Collider->IsTrigger());
    // Without a tilemap a rebuild has nothing to build.
    m_Collider->RecreateShapes(nullptr);
    EXPECT_EQ(ShapeCount(), 0u);
}
TEST_F(TilemapCollider2DTest, ATilemapThatStartedEmptyPlacesItsFirstTilesWhereAFullBuildWould)
{
    // No body: the shapes sit on the ground body in world space, so the Transform's place counts.
    m_GridNode->GetTransform()->SetPosition(Vector3f(5.0f, 0.0f, 0.0f));
    const int32_t tile = MakeTile(MakeSquareSprite());
    // The first full build finds no tiles, so the late update below has to place its shapes
    // correctly without an earlier build that produced any.
    AddCollider();
    ASSERT_EQ(ShapeCount(), 0u);
    m_Tilemap->SetTileAsset(Vector3Int(2, 0, 0), tile);
    RunLateUpdate();
    ASSERT_EQ(ShapeCount(), 1u);
    // Saved now, because the rebuild replaces the fixture it was read from.
    const float incremental = FixtureCenterX(0);
    m_Collider->RecreateShapes(nullptr);
    ASSERT_EQ(ShapeCount(), 1u);
    // The grid's x of 5, cell 2 and half a cell for the anchor give 5 + 2 + 0.5 = 7.5 on both
    // routes.
    EXPECT_NEAR(FixtureCenterX(0), 7.5f, 1e-4f);
    EXPECT_NEAR(incremental, 7.5f, 1e-4f);
}
TEST_F(TilemapCollider2DTest, ItStoresTheCollider2DFieldsAndNothingElse)
{
    AddCollider();
    m_Collider->SetOffset(Vector2f(0.5f, -0.25f));
    m_Collider->SetIsTrigger(true);
    TypeTree tree;
    BuildStoredTree(tree, *m_Collider, "TilemapCollider2D");
    std::vector<std::string> names;
    for (TypeTreeIterator child = tree.Root().FirstChild(); !child.IsNull(); child = child.Next())
        names.push_back(child.Name());
    // Comparing the vectors checks the order as well as the names, and a field added to the stored
    // form fails here too.
    EXPECT_EQ(names, (std::vector<std::string>{"m_GameObject", "m_Enabled", "m_Density", "m_Material", "m_IsTrigger",
                         "m_UsedByEffector", "m_UsedByComposite", "m_Offset"}));

    const std::vector<uint8_t> bytes = WriteStoredBytes<BinaryStreamWriteTransfer>(*m_Collider);
    // Made without a GameObject, as a bare target for the read; the scope destroys it.
    auto* copy = static_cast<TilemapCollider2D*>(scope->MakeObject(TilemapCollider2D::GetClassTypeRecord()));
    ReadStoredBytes<BinaryStreamReadTransfer>(bytes, *copy);
    EXPECT_EQ(copy->GetOffset().x, 0.5f);
    EXPECT_EQ(copy->GetOffset().y, -0.25f);
    EXPECT_TRUE(copy->IsTrigger());
    // Writing the copy again covers the fields not compared by hand: a value lost on reading would
    // change the bytes.
    EXPECT_EQ(WriteStoredBytes<BinaryStreamWriteTransfer>(*copy), bytes);
}
} // namespace

