/*
 * Plays the tile scripts for the tests and sets up the tilemap they run on. The host finds an
 * asset's behaviour by instance ID, notes the call and answers from that row, or returns false
 * when there is no row. The fixture installs the host before it makes the tilemap, and MakeTile
 * writes the rows the host reads.
 */
#include "Runtime/2D/Tilemaps/Tests/TilemapTestSupport.h"

#include "Runtime/2D/Grid/Grid.h"
#include "Runtime/2D/Tilemaps/Tilemap.h"
#include "Runtime/2D/Tilemaps/TilemapModule.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Types/ClassRegistration.h"

QUELT_IMPLEMENT_OBJECT_CLASS(TestTileAsset, 1740213402, false)

void TestTileScriptHost::Note(const char* call, const Vector3Int& cell)
{
    calls.push_back(std::string(call) + " (" + std::to_string(cell.x) + ", " + std::to_string(cell.y) + ", " +
        std::to_string(cell.z) + ")");
    // Kept beside the text so that CellsOf can filter by name without parsing strings.
    m_Cells.emplace_back(call, cell);
}

void TestTileScriptHost::ClearCalls()
{
    calls.clear();
    m_Cells.clear();
    startedObjects.clear();
}

std::vector<Vector3Int> TestTileScriptHost::CellsOf(const char* call) const
{
    std::vector<Vector3Int> cells;
    for (const auto& [name, cell] : m_Cells)
        if (name == call)
            cells.push_back(cell);
    return cells;
}

bool TestTileScriptHost::RefreshTile(int32_t asset, const Vector3Int& cell, Tilemap& tilemap)
{
    auto tile = tiles.find(asset);
    if (tile == tiles.end())
        return false;
    Note("RefreshTile", cell);
    // A copy, because RefreshTile on the tilemap comes back into this host, and a hook run there
    // may change the row before the neighbours are handled.
    const TestTileBehaviour behaviour = tile->second;
    if (behaviour.refreshesOwnCell)
        tilemap.RefreshTile(cell);
    if (behaviour.refreshesNeighbours)
        for (const Vector3Int& step : {Vector3Int(1, 0, 0), Vector3Int(-1, 0, 0), Vector3Int(0, 1, 0), Vector3Int(0, -1, 0)})
            tilemap.RefreshTile(Vector3Int(cell.x + step.x, cell.y + step.y, cell.z + step.z));
    return true;
}

bool TestTileScriptHost::GetTileData(int32_t asset, const Vector3Int& cell, Tilemap& tilemap, TileDataRecord& data)
{
    auto tile = tiles.find(asset);
    if (tile == tiles.end())
        return false;
    Note("GetTileData", cell);
    // Copied: the hook may add tiles to the table.
    const TestTileBehaviour behaviour = tile->second;
    if (behaviour.onGetTileData)
        behaviour.onGetTileData(tilemap, cell);
    // Checked after the note and the hook, so a failing script is still counted and can still edit
    // the tilemap; data is left untouched.
    if (behaviour.failsGetTileData)
        return false;
    data = behaviour.data;
    return true;
}

bool TestTileScriptHost::StartUp(int32_t asset, const Vector3Int& cell, Tilemap&, int32_t instantiatedObject)
{
    if (tiles.find(asset) == tiles.end())
        return false;
    Note("StartUp", cell);
    startedObjects.push_back(instantiatedObject);
    return true;
}

bool TestTileScriptHost::GetTileAnimationData(int32_t asset, const Vector3Int& cell, Tilemap&, TileAnimationDataRecord& data)
{
    auto tile = tiles.find(asset);
    // A tile that isn't animated fails before the note, so it leaves no trace in calls.
    if (tile == tiles.end() || !tile->second.animated)
        return false;
    Note("GetTileAnimationData", cell);
    for (int32_t sprite : tile->second.animationSprites)
        data.sprites.push_back(sprite);
    data.speed = tile->second.animationSpeed;
    data.startTime = tile->second.animationStartTime;
    return true;
}

void TilemapTest::RegisterHandlers(MessageHandlerTable&)
{
    InitializeTilemapClass();
}

void TilemapTest::TearDownClasses()
{
    CleanupTilemapClass();
}

void TilemapTest::SetUp()
{
    // Taken before the base sets anything up, so what setup allocates under the label must be
    // released as well.
    m_TilemapBytesBefore = GetMemoryManager().GetLiveBytes(kMemTilemap);
    GridTest::SetUp();
    SetTileScriptHost(&m_Host);
    m_GridNode = MakeNode("grid");
    m_Grid = Add<Grid>(*m_GridNode);
    m_TilemapNode = MakeNode("tilemap", m_GridNode);
    Add<TilemapMessageRecorder>(*m_TilemapNode);
    m_Tilemap = Add<Tilemap>(*m_TilemapNode);
    ClearHeard();
}

void TilemapTest::TearDown()
{
    GridTest::TearDown();
    // The host is a member of the fixture, so the pointer to it must go before the fixture does;
    // it stays installed while the base tears down.
    SetTileScriptHost(nullptr);
    // Every tile, animation and index the tests made lived under the tilemap's label.
    EXPECT_EQ(GetMemoryManager().GetLiveBytes(kMemTilemap), m_TilemapBytesBefore);
}

int32_t TilemapTest::MakeTile(const TestTileBehaviour& behaviour)
{
    const int32_t id = MakeObject(TestTileAsset::GetClassTypeRecord())->GetInstanceID();
    m_Host.tiles[id] = behaviour;
    return id;
}

int32_t TilemapTest::MakeSprite()
{
    // No row goes into the host's table, so a sprite used as a tile asset would have no script.
    return MakeObject(TestTileAsset::GetClassTypeRecord())->GetInstanceID();
}

void TilemapTest::ClearHeard()
{
    TilemapMessageRecorder::Journal().clear();
    m_Host.ClearCalls();
}
