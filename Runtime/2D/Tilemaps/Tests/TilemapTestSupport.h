#pragma once
// Test support for tilemaps: native test tiles behind the tile script host (each tile asset is an
// object of a test class; its behaviour is a row of the host's table), and a fixture with the
// tilemap class initialised, a grid with a child tilemap that a message recorder listens beside,
// and a check that the tilemap's memory label is back where it started.
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "Runtime/2D/Grid/Tests/GridTestSupport.h"
#include "Runtime/2D/Tilemaps/TileScriptHost.h"
#include "Runtime/Objects/BaseLevels/NamedObject.h"

class Grid;
class Tilemap;

/// A tile asset (or a sprite) for the tests: any object that resolves will do.
class TestTileAsset : public NamedObject
{
    QUELT_DECLARE_OBJECT_CLASS(TestTileAsset, NamedObject)
public:
    TestTileAsset(MemLabelIdentifier label, ObjectCreationMode mode) : NamedObject(label, mode) {}
};

/// What one test tile does when the tilemap calls it.
struct TestTileBehaviour
{
    TileDataRecord data;
    /// Its RefreshTile refreshes its own cell (as tile scripts are expected to).
    bool refreshesOwnCell = true;
    /// Its RefreshTile also refreshes the four neighbours.
    bool refreshesNeighbours = false;
    /// Its GetTileData fails (a managed exception, in the real host).
    bool failsGetTileData = false;
    /// It answers animation data.
    bool animated = false;
    std::vector<int32_t> animationSprites;
    float animationSpeed = 1.0f;
    float animationStartTime = 0.0f;
    /// Runs inside GetTileData, before it answers: a script that edits the tilemap meanwhile.
    std::function<void(Tilemap&, const Vector3Int&)> onGetTileData;
};

class TestTileScriptHost : public TileScriptHost
{
public:
    bool RefreshTile(int32_t asset, const Vector3Int& cell, Tilemap& tilemap) override;
    bool GetTileData(int32_t asset, const Vector3Int& cell, Tilemap& tilemap, TileDataRecord& data) override;
    bool StartUp(int32_t asset, const Vector3Int& cell, Tilemap& tilemap, int32_t instantiatedObject) override;
    bool GetTileAnimationData(int32_t asset, const Vector3Int& cell, Tilemap& tilemap, TileAnimationDataRecord& data) override;
    void ForgetCachedState() override { ++forgotten; }
    /// Forgets the calls noted so far.
    void ClearCalls();

    /// The behaviour of each tile asset by instance ID; unknown assets have no script.
    std::map<int32_t, TestTileBehaviour> tiles;
    /// "RefreshTile", "GetTileData", "StartUp", "GetTileAnimationData", each with the cell.
    std::vector<std::string> calls;
    /// The calls of one name, as their cells.
    std::vector<Vector3Int> CellsOf(const char* call) const;
    /// The game objects StartUp received.
    std::vector<int32_t> startedObjects;
    int forgotten = 0;

private:
    void Note(const char* call, const Vector3Int& cell);
    std::vector<std::pair<std::string, Vector3Int>> m_Cells;
};

class TilemapTest : public GridTest
{
protected:
    void SetUp() override;
    void TearDown() override;
    void RegisterHandlers(MessageHandlerTable& table) override;
    void TearDownClasses() override;

    /// A new tile asset whose behaviour is `behaviour`; its instance ID.
    int32_t MakeTile(const TestTileBehaviour& behaviour = TestTileBehaviour());
    /// A new object standing for a sprite; its instance ID.
    int32_t MakeSprite();

    /// The recorder's journal, emptied.
    void ClearHeard();

    GameObject* m_GridNode = nullptr;
    GameObject* m_TilemapNode = nullptr;
    Grid* m_Grid = nullptr;
    Tilemap* m_Tilemap = nullptr;
    TestTileScriptHost m_Host;
    int64_t m_TilemapBytesBefore = 0;
};
