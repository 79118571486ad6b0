// The tile script host and the grid and tilemap script calls on the real managed runtime:
// compiled C# tiles and callers (QueltTests, TileScripts.cs) on a tilemap under a grid. What a
// tile's script is asked, and what of its answer reaches the cell, is read from the script's own
// log and from the tilemap; what a call answers, from the string its caller returns.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Runtime/2D/Grid/Grid.h"
#include "Runtime/2D/Grid/GridModule.h"
#include "Runtime/2D/Tilemaps/Collision/TilemapCollider2D.h"
#include "Runtime/2D/Tilemaps/MonoTileScriptHost.h"
#include "Runtime/2D/Tilemaps/Rendering/TilemapRenderer.h"
#include "Runtime/2D/Tilemaps/TilemapScriptingClasses.h"
#include "Runtime/2D/Tilemaps/TilemapModule.h"
#include "Runtime/2D/Tilemaps/Tests/TilemapTestSupport.h"
#include "Runtime/2D/Tilemaps/Tilemap.h"
#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/ManagedWrappers.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/ScriptableObject.h"
#include "Runtime/Mono/ScriptingClassLookup.h"
#include "Runtime/Mono/ScriptingClasses.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Mono/Tests/BehaviourTestScene.h"
#include "Runtime/Mono/Tests/MonoManagerTestScope.h"
#include "Runtime/Mono/Tests/TestManagedRuntime.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Transform/Transform.h"

namespace
{
class MonoTileScriptTest : public TilemapTest
{
protected:
    void SetUp() override
    {
        TilemapTest::SetUp();
        m_Scripts = std::make_unique<MonoManagerTestScope>();
        ASSERT_TRUE(m_Scripts->Start());
        SetTileScriptHost(&GetMonoTileScriptHost());
        TakeBehaviourLog();
    }
    void TearDown() override
    {
        GetMonoTileScriptHost().ForgetCachedState();
        TilemapTest::TearDown();
        m_Scripts.reset();
        TakeBehaviourLog();
    }

    // A tile asset of the test tile class, destroyed with the test's objects.
    int32_t MakeScriptTile(const char* className)
    {
        ScriptingObjectPtr instance = CreateScriptableObjectFromType(GetScriptingTypeObject(TestScriptClass(className)), true);
        EXPECT_NE(instance, nullptr) << className;
        auto* asset = static_cast<Object*>(GetWrapperNativePointer(instance));
        if (asset == nullptr)
            return 0;
        m_Objects.push_back(asset);
        return asset->GetInstanceID();
    }

    std::unique_ptr<MonoManagerTestScope> m_Scripts;
};
} // namespace

// The search for GetTileData stops before TileBase but takes a parent below it; StartUp and
// GetTileAnimationData, defined by no class below TileBase, never run.
TEST_F(MonoTileScriptTest, AGetTileDataOnlyTileFillsItsCellAndRunsNothingElse)
{
    for (const char* className : {"DataOnlyTile", "InheritedDataTile"})
    {
        SCOPED_TRACE(className);
        const int32_t tile = MakeScriptTile(className);
        const Vector3Int cell(2, 3, 0);
        LogCapture capture;
        m_Tilemap->SetTileAsset(cell, tile);
        EXPECT_EQ(TakeBehaviourLog(), "GetTileData 2,3 tilemap");
        EXPECT_TRUE(capture.Entries().empty()) << capture.Entries()[0].message;
        EXPECT_EQ(m_Tilemap->GetTileColor(cell), ColorRGBAf(0.5f, 0.25f, 1.0f, 1.0f));
        EXPECT_EQ(m_Tilemap->GetTileFlags(cell), 1);
        EXPECT_EQ(m_Tilemap->GetColliderType(cell), 2);

        TileAnimationDataRecord animation;
        EXPECT_FALSE(GetMonoTileScriptHost().GetTileAnimationData(tile, cell, *m_Tilemap, animation));
        EXPECT_FALSE(GetMonoTileScriptHost().StartUp(tile, cell, *m_Tilemap, 0));
        EXPECT_EQ(TakeBehaviourLog(), "");
        m_Tilemap->SetTileAsset(cell, 0);
    }
}

// An asset that is none, gone or no script object has no script: every call answers false.
TEST_F(MonoTileScriptTest, AnAssetWithoutAScriptAnswersFalseToEveryCall)
{
    const int32_t plain = MakeSprite();
    for (const int32_t asset : {0, plain, 0x7ffffff0})
    {
        SCOPED_TRACE(asset);
        MonoTileScriptHost& host = GetMonoTileScriptHost();
        TileDataRecord data;
        TileAnimationDataRecord animation;
        EXPECT_FALSE(host.RefreshTile(asset, Vector3Int(), *m_Tilemap));
        EXPECT_FALSE(host.GetTileData(asset, Vector3Int(), *m_Tilemap, data));
        EXPECT_FALSE(host.StartUp(asset, Vector3Int(), *m_Tilemap, 0));
        EXPECT_FALSE(host.GetTileAnimationData(asset, Vector3Int(), *m_Tilemap, animation));
    }
}

// An exception is logged after the call's text with the tile asset as context, the call answers
// false, and what the script wrote before it threw is not copied back.
TEST_F(MonoTileScriptTest, AThrowingTileCallIsLoggedWithItsTileAndCopiesNothingBack)
{
    const int32_t tile = MakeScriptTile("ThrowingTile");
    MonoTileScriptHost& host = GetMonoTileScriptHost();
    TileDataRecord data;
    data.colliderType = 7;
    data.color = ColorRGBAf(0.25f, 0.25f, 0.25f, 0.25f);
    TileAnimationDataRecord animation;
    struct Case
    {
        const char* text;
        const char* thrown;
        std::function<bool()> call;
    };
    const Case cases[] = {
        {"Error running RefreshTile for previous Tile", "no refresh at 1,2",
            [&] { return host.RefreshTile(tile, Vector3Int(1, 2, 0), *m_Tilemap); }},
        {"Error running GetTileData for new Tile", "no tile data at 1,2",
            [&] { return host.GetTileData(tile, Vector3Int(1, 2, 0), *m_Tilemap, data); }},
        {"Error running StartUp for Tile.", "no start at 1,2",
            [&] { return host.StartUp(tile, Vector3Int(1, 2, 0), *m_Tilemap, 0); }},
        {"Error running GetTileAnimationData for new Tile", "no animation at 1,2",
            [&] { return host.GetTileAnimationData(tile, Vector3Int(1, 2, 0), *m_Tilemap, animation); }},
    };
    for (const Case& row : cases)
    {
        SCOPED_TRACE(row.text);
        LogCapture capture;
        EXPECT_FALSE(row.call());
        const std::vector<CapturedLogEntry> entries = capture.Entries();
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(entries[0].message.rfind(row.text, 0), 0u) << entries[0].message;
        EXPECT_NE(entries[0].message.find(row.thrown), std::string::npos) << entries[0].message;
        EXPECT_EQ(entries[0].instanceID, tile);
    }
    EXPECT_EQ(data.colliderType, 7);
    EXPECT_EQ(data.color, ColorRGBAf(0.25f, 0.25f, 0.25f, 0.25f));
    EXPECT_EQ(animation.speed, 1.0f);
}

// A method that only shares a tile call's name is never called.
TEST_F(MonoTileScriptTest, MethodsOfTheCallsNamesWithOtherParametersAreNotCalled)
{
    const int32_t tile = MakeScriptTile("MisdeclaredTile");
    MonoTileScriptHost& host = GetMonoTileScriptHost();
    TileDataRecord data;
    TileAnimationDataRecord animation;
    LogCapture capture;
    EXPECT_FALSE(host.RefreshTile(tile, Vector3Int(), *m_Tilemap));
    EXPECT_FALSE(host.GetTileData(tile, Vector3Int(), *m_Tilemap, data));
    EXPECT_FALSE(host.StartUp(tile, Vector3Int(), *m_Tilemap, 0));
    EXPECT_FALSE(host.GetTileAnimationData(tile, Vector3Int(), *m_Tilemap, animation));
    EXPECT_EQ(TakeBehaviourLog(), "");
    EXPECT_TRUE(capture.Entries().empty());
}

// Null frames become 0 in their slots; a refusal leaves the record as it was.
TEST_F(MonoTileScriptTest, AnimationDataOfNullFramesYieldsZerosAndARefusalFillsNothing)
{
    const int32_t tile = MakeScriptTile("NullFramesTile");
    TileAnimationDataRecord animation;
    ASSERT_TRUE(GetMonoTileScriptHost().GetTileAnimationData(tile, Vector3Int(0, 1, 0), *m_Tilemap, animation));
    ASSERT_EQ(animation.sprites.size(), 3u);
    for (const int32_t sprite : animation.sprites)
        EXPECT_EQ(sprite, 0);
    EXPECT_EQ(animation.speed, 2.0f);
    EXPECT_EQ(animation.startTime, 0.5f);

    TileAnimationDataRecord refused;
    EXPECT_FALSE(GetMonoTileScriptHost().GetTileAnimationData(tile, Vector3Int(0, -1, 0), *m_Tilemap, refused));
    EXPECT_TRUE(refused.sprites.empty());
    EXPECT_EQ(refused.speed, 1.0f);
    EXPECT_EQ(TakeBehaviourLog(), "GetTileAnimationData 0,1 tilemap GetTileAnimationData 0,-1 tilemap");
}

// The clone of the tile's game object sits under the tilemap at the cell's local position, and
// StartUp receives it.
TEST_F(MonoTileScriptTest, APrefabTilesCloneSitsUnderTheTilemapAndStartUpReceivesIt)
{
    GameObject* prefab = MakeNode("prefab");
    void* arguments[] = {GetOrCreateManagedWrapper(prefab)};
    CallTestScript("PrefabTile", "UsePrefab", arguments);
    const int32_t tile = MakeScriptTile("PrefabTile");
    const Vector3Int cell(3, 1, 0);
    m_Tilemap->SetTileAsset(cell, tile);

    auto* clone = static_cast<GameObject*>(DereferencePPtr(m_Tilemap->GetInstantiatedObject(cell)));
    ASSERT_NE(clone, nullptr);
    ASSERT_NE(clone, prefab);
    EXPECT_EQ(clone->GetTransform()->GetParent(), m_TilemapNode->GetTransform());
    EXPECT_EQ(clone->GetTransform()->GetLocalPosition(), m_Tilemap->CellToLocal(cell));
    EXPECT_EQ(TakeBehaviourLog(), "StartUp " + std::string(clone->GetName()) + " 3,1 tilemap");
    m_Tilemap->SetTileAsset(cell, 0);
    void* none[] = {nullptr};
    CallTestScript("PrefabTile", "UsePrefab", none);
}

// The one shared ITilemap speaks for whichever tilemap calls, also after it was forgotten.
TEST_F(MonoTileScriptTest, TwoTilemapsCallingInTurnEachSeeTheirOwnTilemap)
{
    GameObject* otherNode = MakeNode("other", m_GridNode);
    auto* other = Add<Tilemap>(*otherNode);
    const int32_t tile = MakeScriptTile("DataOnlyTile");
    m_Tilemap->SetTileAsset(Vector3Int(0, 0, 0), tile);
    other->SetTileAsset(Vector3Int(0, 0, 0), tile);
    ForgetTileScriptHostState();
    m_Tilemap->SetTileAsset(Vector3Int(1, 0, 0), tile);
    other->SetTileAsset(Vector3Int(1, 0, 0), tile);
    EXPECT_EQ(TakeBehaviourLog(), "GetTileData 0,0 tilemap GetTileData 0,0 other GetTileData 1,0 tilemap GetTileData 1,0 other");
}

// A script's RefreshTile reaches the engine through ITilemap: it refreshes its own cell and its
// neighbour, whose tile then answers its data again.
TEST_F(MonoTileScriptTest, ARefreshTileScriptRefreshesTheCellsItNamesThroughITilemap)
{
    const int32_t neighbour = MakeScriptTile("DataOnlyTile");
    const int32_t spreading = MakeScriptTile("SpreadingTile");
    m_Tilemap->SetTileAsset(Vector3Int(1, 0, 0), neighbour);
    TakeBehaviourLog();
    m_Tilemap->SetTileAsset(Vector3Int(0, 0, 0), spreading);
    const std::string log = TakeBehaviourLog();
    EXPECT_EQ(log.rfind("RefreshTile 0,0 tilemap", 0), 0u) << log;
    EXPECT_NE(log.find("GetTileData 0,0 tilemap"), std::string::npos) << log;
    EXPECT_NE(log.find("GetTileData 1,0 tilemap"), std::string::npos) << log;
    EXPECT_EQ(m_Tilemap->GetColliderType(Vector3Int(0, 0, 0)), 2);
}

// The grid's, the tilemap's, its renderer's and its collider's wrappers come from their modules'
// classes, the first two grid layouts; the class cache finds the tilemap module's classes again
// after the domain's tables are cleared.
TEST_F(MonoTileScriptTest, TheGridAndTilemapWrappersAndTheClassCacheComeFromTheirModules)
{
    ScriptingClassPtr gridLayout = FindScriptingClass("QueltEngine.GridModule.dll", "QueltEngine", "GridLayout");
    ASSERT_NE(gridLayout, nullptr);
    ScriptingClassPtr grid = GetManagedObjectClass(GetOrCreateManagedWrapper(m_Grid));
    ScriptingClassPtr tilemap = GetManagedObjectClass(GetOrCreateManagedWrapper(m_Tilemap));
    EXPECT_EQ(grid, FindScriptingClass("QueltEngine.GridModule.dll", "QueltEngine", "Grid"));
    EXPECT_EQ(tilemap, FindScriptingClass("QueltEngine.TilemapModule.dll", "QueltEngine.Tilemaps", "Tilemap"));
    EXPECT_TRUE(IsScriptingSubclassOf(grid, gridLayout));
    EXPECT_TRUE(IsScriptingSubclassOf(tilemap, gridLayout));
    ScriptingClassPtr renderer = GetManagedObjectClass(GetOrCreateManagedWrapper(Add<TilemapRenderer>(*m_TilemapNode)));
    EXPECT_EQ(renderer, FindScriptingClass("QueltEngine.TilemapModule.dll", "QueltEngine.Tilemaps", "TilemapRenderer"));
    EXPECT_TRUE(IsScriptingSubclassOf(renderer, FindScriptingClass("QueltEngine.CoreModule.dll", "QueltEngine", "Renderer")));
    // The collider's wrapper, a 2D collider of the physics module; no GameObject, so no world.
    ScriptingClassPtr collider = GetManagedObjectClass(GetOrCreateManagedWrapper(MakeObject(TilemapCollider2D::GetClassTypeRecord())));
    EXPECT_EQ(collider, FindScriptingClass("QueltEngine.TilemapModule.dll", "QueltEngine.Tilemaps", "TilemapCollider2D"));
    EXPECT_TRUE(IsScriptingSubclassOf(collider, FindScriptingClass("QueltEngine.Physics2DModule.dll", "QueltEngine", "Collider2D")));

    const TilemapScriptingClasses first = GetTilemapScriptingClasses();
    for (ScriptingClassPtr klass : {first.iTilemap, first.tile, first.tileAnimationData, first.tileBase, first.tileData})
        EXPECT_NE(klass, nullptr);
    EXPECT_TRUE(IsScriptingSubclassOf(first.tile, first.tileBase));
    ClearCommonScriptingClasses();
    FillCommonScriptingClasses();
    EXPECT_EQ(GetTilemapScriptingClasses().tileBase, first.tileBase);
    EXPECT_EQ(GetTilemapScriptingClasses().tileData, first.tileData);
}

// The managed RefreshTile reaches the tilemap behind its wrapper; a wrapper whose tilemap is gone
// raises the null-reference exception and refreshes nothing.
TEST_F(MonoTileScriptTest, TheManagedRefreshTileRefreshesItsTilemapOrRaisesWhenItIsGone)
{
    const int32_t tile = MakeScriptTile("DataOnlyTile");
    m_Tilemap->SetTileAsset(Vector3Int(4, 0, 0), tile);
    TakeBehaviourLog();
    int32_t x = 4;
    void* arguments[] = {GetOrCreateManagedWrapper(m_Tilemap), &x};
    EXPECT_EQ(ScriptingObjectToUTF8IfString(CallTestScript("TilemapCalls", "Refresh", arguments)), "refreshed");
    EXPECT_EQ(TakeBehaviourLog(), "GetTileData 4,0 tilemap");

    GameObject* goneNode = MakeNode("gone", m_GridNode);
    auto* gone = Add<Tilemap>(*goneNode);
    gone->SetTileAsset(Vector3Int(4, 0, 0), tile);
    void* goneArguments[] = {GetOrCreateManagedWrapper(gone), &x};
    DestroyNow(gone);
    TakeBehaviourLog();
    EXPECT_EQ(ScriptingObjectToUTF8IfString(CallTestScript("TilemapCalls", "Refresh", goneArguments)), "NullReferenceException");
    EXPECT_EQ(TakeBehaviourLog(), "");
}

// One ITilemap serves every call until it is forgotten, by the list-21 callback or with the
// domain's class tables; the next call makes a new one.
TEST_F(MonoTileScriptTest, TheSharedITilemapLastsUntilItIsForgotten)
{
    const int32_t tile = MakeScriptTile("IdentityTile");
    TileDataRecord data;
    const auto handedOut = [&] {
        EXPECT_TRUE(GetMonoTileScriptHost().GetTileData(tile, Vector3Int(), *m_Tilemap, data));
        return TakeBehaviourLog();
    };
    const std::string first = handedOut();
    EXPECT_EQ(handedOut(), first);
    ForgetTileScriptHostState();
    const std::string second = handedOut();
    EXPECT_NE(second, first);
    EXPECT_EQ(handedOut(), second);
    ClearCommonScriptingClasses();
    FillCommonScriptingClasses();
    EXPECT_NE(handedOut(), second);
}

// The block call from a script: ten cells set at once, each tile script asked once per cell; the
// bounds grow to the block and the tilemap names one used tile. The tile's refresh is TileBase's,
// which refreshes its own cell through ITilemap.
TEST_F(MonoTileScriptTest, AScriptsBlockOfTenSetsEachCellOnceAndReportsItsBounds)
{
    const int32_t tile = MakeScriptTile("DataOnlyTile");
    ClearHeard();
    TakeBehaviourLog();
    void* arguments[] = {GetOrCreateManagedWrapper(m_Tilemap), GetManagedWrapperForInstanceID(tile)};
    EXPECT_EQ(ScriptingObjectToUTF8IfString(CallTestScript("TilemapCalls", "SetBlockOfTen", arguments)),
        "origin=(-5,0,0) size=(10,1,1) used=1");
    EXPECT_EQ(m_Tilemap->GetTiles().size(), 10u);
    for (int x = -5; x < 5; ++x)
        EXPECT_EQ(m_Tilemap->GetColliderType(Vector3Int(x, 0, 0)), 2) << x;
    EXPECT_TRUE(TilemapMessageRecorder::Heard(kHeardTilePreChange).empty());
    const std::vector<HeardMessage> changed = TilemapMessageRecorder::Heard(kHeardTileChanged);
    ASSERT_EQ(changed.size(), 10u);
    for (const HeardMessage& message : changed)
        EXPECT_EQ(message.value, 0x10000) << message;
    const std::vector<HeardMessage> bounds = TilemapMessageRecorder::Heard(kHeardTilemapChanged);
    EXPECT_EQ(bounds.size(), 2u);
    for (const HeardMessage& message : bounds)
        EXPECT_EQ(message.value, 1) << message;
    // Every cell's data was asked for once, however often the refreshes named it.
    const std::string log = TakeBehaviourLog();
    for (int x = -5; x < 5; ++x)
    {
        const std::string call = "GetTileData " + std::to_string(x) + ",0 tilemap";
        const size_t first = log.find(call);
        EXPECT_NE(first, std::string::npos) << call << " in " << log;
        EXPECT_EQ(log.find(call, first + call.size()), std::string::npos) << call << " twice in " << log;
    }
}

// Lists, reads and the checks the calls make themselves: lengths that differ are refused before
// the wrapper is looked at; the used tiles stop at the array's end; blocks give null for empty
// cells; a gone tilemap raises.
TEST_F(MonoTileScriptTest, TheListAndReadCallsCheckTheirArraysAndAnswerFromTheTilemap)
{
    const int32_t first = MakeScriptTile("DataOnlyTile");
    const int32_t second = MakeScriptTile("DataOnlyTile");
    FindRegisteredObject(first)->SetName("first");
    FindRegisteredObject(second)->SetName("second");
    ScriptingObjectPtr tilemap = GetOrCreateManagedWrapper(m_Tilemap);
    ScriptingObjectPtr firstTile = GetManagedWrapperForInstanceID(first);
    ScriptingObjectPtr secondTile = GetManagedWrapperForInstanceID(second);

    struct Mismatch
    {
        int32_t positions;
        int32_t tiles;
    };
    for (Mismatch row : {Mismatch{2, 1}, Mismatch{3, 2}, Mismatch{2, 3}, Mismatch{0, 2}})
    {
        SCOPED_TRACE(testing::Message() << row.positions << " positions, " << row.tiles << " tiles");
        LogCapture capture;
        void* arguments[] = {tilemap, firstTile, secondTile, &row.positions, &row.tiles};
        EXPECT_EQ(ScriptingObjectToUTF8IfString(CallTestScript("TilemapCalls", "SetCells", arguments)), "set");
        ASSERT_EQ(capture.Entries().size(), 1u);
        EXPECT_EQ(capture.Entries()[0].message, "Number of positions and number of tiles do not match.");
        EXPECT_EQ(capture.Entries()[0].mode, uint32_t(kLogModeError));
        EXPECT_TRUE(m_Tilemap->GetTiles().empty());
    }
    int32_t two = 2;
    void* setArguments[] = {tilemap, firstTile, secondTile, &two, &two};
    EXPECT_EQ(ScriptingObjectToUTF8IfString(CallTestScript("TilemapCalls", "SetCells", setArguments)), "set");
    EXPECT_EQ(m_Tilemap->GetTileAsset(Vector3Int(0, 0, 0)), first);
    EXPECT_EQ(m_Tilemap->GetTileAsset(Vector3Int(1, 0, 0)), second);

    struct ReadRow
    {
        int32_t capacity;
        const char* read;
    };
    const ReadRow reads[] = {
        {0, "used 0: block: first second - has True,False"},
        {1, "used 1: first block: first second - has True,False"},
        {5, "used 2: first second block: first second - has True,False"},
    };
    for (const ReadRow& row : reads)
    {
        int32_t capacity = row.capacity;
        void* arguments[] = {tilemap, &capacity};
        EXPECT_EQ(ScriptingObjectToUTF8IfString(CallTestScript("TilemapCalls", "Read", arguments)), row.read);
    }

    // A tilemap that is gone: lengths that differ are still only logged; equal ones raise.
    GameObject* goneNode = MakeNode("gone", m_GridNode);
    auto* gone = Add<Tilemap>(*goneNode);
    ScriptingObjectPtr goneWrapper = GetOrCreateManagedWrapper(gone);
    DestroyNow(gone);
    {
        LogCapture capture;
        int32_t three = 3;
        void* arguments[] = {goneWrapper, firstTile, secondTile, &two, &three};
        EXPECT_EQ(ScriptingObjectToUTF8IfString(CallTestScript("TilemapCalls", "SetCells", arguments)), "set");
        EXPECT_EQ(capture.Entries().size(), 1u);
    }
    void* goneArguments[] = {goneWrapper, firstTile, secondTile, &two, &two};
    EXPECT_EQ(ScriptingObjectToUTF8IfString(CallTestScript("TilemapCalls", "SetCells", goneArguments)), "NullReferenceException");
}

// The used tiles are those of the tile-asset array whose object still resolves: an array shorter
// than their number takes its length of them in the array's order, no array at all is refused, and
// a destroyed tile is neither counted nor handed out, nor is it a cell's tile any more.
TEST_F(MonoTileScriptTest, TheUsedTilesFillAnArrayOnlyToItsLengthAndSkipDestroyedTiles)
{
    std::vector<int32_t> tiles;
    for (const char* name : {"a", "b", "c", "d", "e"})
    {
        tiles.push_back(MakeScriptTile("DataOnlyTile"));
        FindRegisteredObject(tiles.back())->SetName(name);
        m_Tilemap->SetTileAsset(Vector3Int(int(tiles.size()) - 1, 0, 0), tiles.back());
    }
    ScriptingObjectPtr tilemap = GetOrCreateManagedWrapper(m_Tilemap);
    const auto used = [&](int32_t capacity) {
        void* arguments[] = {tilemap, &capacity};
        return ScriptingObjectToUTF8IfString(CallTestScript("TilemapCalls", "UsedOfCount", arguments));
    };
    EXPECT_EQ(used(2), "used 2 of 5: a b");
    EXPECT_EQ(used(5), "used 5 of 5: a b c d e");
    EXPECT_EQ(used(7), "used 5 of 5: a b c d e");
    EXPECT_EQ(used(-1), "ArgumentNullException usedTiles");

    DestroyNow(FindRegisteredObject(tiles[1]));
    EXPECT_EQ(used(2), "used 2 of 4: a c");
    EXPECT_EQ(used(5), "used 4 of 4: a c d e");
    int32_t capacity = 0;
    void* arguments[] = {tilemap, &capacity};
    EXPECT_EQ(ScriptingObjectToUTF8IfString(CallTestScript("TilemapCalls", "Read", arguments)), "used 0: block: a - c has True,True");
}

// The used tiles go only into an array that takes their class: an array of the plain tile class
// passes as a TileBase array, and an asset of the tile-asset array need not be a tile at all.
TEST_F(MonoTileScriptTest, TheUsedTilesGoOnlyIntoAnArrayThatTakesTheirClass)
{
    const int32_t plain = MakeScriptTile("PlainTile");
    const int32_t dataOnly = MakeScriptTile("DataOnlyTile");
    // An object that is no tile: the grid component, which has a managed class of its own.
    const int32_t notATile = m_Grid->GetInstanceID();
    ScriptingObjectPtr tilemap = GetOrCreateManagedWrapper(m_Tilemap);
    struct Row
    {
        int32_t second;  // the asset at (1, 0, 0) beside the plain tile at (0, 0, 0)
        bool plainTiles;
        const char* answer;
    };
    const Row rows[] = {
        {0, true, "used 1: PlainTile"},
        {0, false, "used 1: PlainTile"},
        {dataOnly, false, "used 2: PlainTile DataOnlyTile"},
        {dataOnly, true, "ArrayTypeMismatchException"},
        {notATile, false, "ArrayTypeMismatchException"},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.answer);
        m_Tilemap->ClearAllTiles();
        m_Tilemap->SetTileAsset(Vector3Int(0, 0, 0), plain);
        m_Tilemap->SetTileAsset(Vector3Int(1, 0, 0), row.second);
        bool plainTiles = row.plainTiles;
        void* arguments[] = {tilemap, &plainTiles};
        EXPECT_STREQ(ScriptingObjectToUTF8IfString(CallTestScript("TilemapCalls", "UsedInto", arguments)).c_str(), row.answer);
    }
}

// The grid's calls: a tilemap answers with its grid's values after a script set them, the static
// swizzles invert each other, and a gone grid raises.
TEST_F(MonoTileScriptTest, TheGridCallsAnswerThroughTheLayoutAndRaiseForAGoneGrid)
{
    void* arguments[] = {GetOrCreateManagedWrapper(m_Tilemap), GetOrCreateManagedWrapper(m_Grid)};
    EXPECT_EQ(ScriptingObjectToUTF8IfString(CallTestScript("TilemapCalls", "GridValues", arguments)),
        "size 0.5 local 2,1.5 swizzle 2,3,1 back 1,2,3 cell (2,3,0)");
    EXPECT_EQ(m_Grid->GetCellSize(), Vector3f(0.5f, 0.5f, 1.0f));

    GameObject* otherNode = MakeNode("other grid");
    auto* other = Add<Grid>(*otherNode);
    void* goneArguments[] = {GetOrCreateManagedWrapper(m_Tilemap), GetOrCreateManagedWrapper(other)};
    DestroyNow(other);
    EXPECT_EQ(ScriptingObjectToUTF8IfString(CallTestScript("TilemapCalls", "GridValues", goneArguments)), "NullReferenceException");
}

// A tilemap with no grid above it answers every GridLayout call with the no-grid values, raising
// nothing: cell size one, the rest zero, but the world conversions through its own Transform. With
// a grid the same calls answer the grid's values.
TEST_F(MonoTileScriptTest, TheLayoutCallsOfATilemapWithoutAGridGiveTheNoGridAnswers)
{
    GameObject* loneNode = MakeNode("lone");
    loneNode->GetTransform()->SetPosition(Vector3f(10.0f, 20.0f, 0.0f));
    auto* lone = Add<Tilemap>(*loneNode);
    lone->SetTileAsset(Vector3Int(1, 1, 0), MakeSprite());
    void* loneArguments[] = {GetOrCreateManagedWrapper(lone)};
    EXPECT_STREQ(ScriptingObjectToUTF8IfString(CallTestScript("TilemapCalls", "LayoutValues", loneArguments)).c_str(),
        "grid none size 1,1,1 gap 0,0,0 layout 0 swizzle 0 toLocal 0,0,0 toCell (0,0,0) toLocalInterpolated 0,0,0 "
        "toCellInterpolated 0,0,0 toWorld 10,20,0 worldToCell (0,0,0) localToWorld 11,22,0 worldToLocal -9,-18,0 "
        "bounds 0,0,0/0,0,0 localBounds 0,0,0/0,0,0 center 0,0,0");

    m_GridNode->SetName("grid");
    m_Tilemap->SetTileAsset(Vector3Int(1, 1, 0), MakeSprite());
    void* arguments[] = {GetOrCreateManagedWrapper(m_Tilemap)};
    EXPECT_STREQ(ScriptingObjectToUTF8IfString(CallTestScript("TilemapCalls", "LayoutValues", arguments)).c_str(),
        "grid grid size 1,1,1 gap 0,0,0 layout 0 swizzle 0 toLocal 1,2,0 toCell (1,2,0) toLocalInterpolated 1,2,0 "
        "toCellInterpolated 1,2,0 toWorld 1,2,0 worldToCell (1,2,0) localToWorld 1,2,0 worldToLocal 1,2,0 "
        "bounds 1,2,0/0.5,0.5,0.5 localBounds 1,1,0.5/1,1,0.5 center 0.5,0.5,0.5");
}

// The renderer's settings from a script: each reads back as set, but a chunk size component below
// 1 reads 1 (a 0 would divide every chunk lookup by zero), and the counts, unsigned in the
// renderer, cross bit for bit. A gone renderer raises.
TEST_F(MonoTileScriptTest, TheRendererSettingsOfAScriptReadBackWithChunkSizesOfAtLeastOne)
{
    auto* renderer = Add<TilemapRenderer>(*m_TilemapNode);
    ScriptingObjectPtr wrapper = GetOrCreateManagedWrapper(renderer);
    struct Row
    {
        int32_t values[7];  // chunk x, y, z, max chunk count, max frame age, sort order, mask interaction
        const char* read;
    };
    const Row rows[] = {
        {{8, 4, 2, 3, 5, 3, 2}, "chunk 8,4,2 count 3 age 5 order TopRight mask VisibleOutsideMask"},
        {{0, -3, 1, -1, 0, 0, 0}, "chunk 1,1,1 count -1 age 0 order BottomLeft mask None"},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.read);
        int32_t values[7];
        std::copy(std::begin(row.values), std::end(row.values), values);
        void* arguments[] = {wrapper, &values[0], &values[1], &values[2], &values[3], &values[4], &values[5], &values[6]};
        EXPECT_STREQ(ScriptingObjectToUTF8IfString(CallTestScript("TilemapRendererCalls", "SetAndRead", arguments)).c_str(), row.read);
        EXPECT_EQ(renderer->GetChunkSize(), Vector3Int(std::max(values[0], 1), std::max(values[1], 1), std::max(values[2], 1)));
        EXPECT_EQ(renderer->GetMaxChunkCount(), uint32_t(values[3]));
        EXPECT_EQ(renderer->GetMaxFrameAge(), uint32_t(values[4]));
        EXPECT_EQ(renderer->GetSortOrder(), values[5]);
        EXPECT_EQ(renderer->GetMaskInteraction(), values[6]);
    }

    int32_t values[7] = {8, 4, 2, 3, 5, 3, 2};
    void* goneArguments[] = {wrapper, &values[0], &values[1], &values[2], &values[3], &values[4], &values[5], &values[6]};
    DestroyNow(renderer);
    EXPECT_STREQ(
        ScriptingObjectToUTF8IfString(CallTestScript("TilemapRendererCalls", "SetAndRead", goneArguments)).c_str(), "NullReferenceException");
}

namespace
{
std::vector<std::string>& CapturedCallNames()
{
    static std::vector<std::string> s_Names;
    return s_Names;
}

void CaptureCallName(const char* name, const void* function)
{
    EXPECT_NE(function, nullptr) << name;
    CapturedCallNames().push_back(name);
}

/// The names a registrar binds, in its order.
std::vector<std::string> RegisteredCallNames(void (*registrar)())
{
    CapturedCallNames().clear();
    const InternalCallSink previous = ExchangeInternalCallSink(&CaptureCallName);
    registrar();
    ExchangeInternalCallSink(previous);
    return CapturedCallNames();
}

std::vector<std::string> Qualified(const char* prefix, std::initializer_list<const char*> members)
{
    std::vector<std::string> names;
    for (const char* member : members)
        names.push_back(std::string(prefix) + member);
    return names;
}
} // namespace

// Each module binds its calls under their managed names in its fixed order, and binds exactly
// what the managed classes declare: a declared call left unbound would fail only when a script
// first made it.
TEST_F(MonoTileScriptTest, TheModulesBindEveryCallTheManagedClassesDeclareInTheirOrder)
{
    std::vector<std::string> grid = Qualified("QueltEngine.GridLayout::",
        {"INTERNAL_get_cellSize", "INTERNAL_get_cellGap", "get_cellLayout", "get_cellSwizzle", "INTERNAL_CALL_CellToLocal",
            "INTERNAL_CALL_LocalToCell", "INTERNAL_CALL_CellToLocalInterpolated", "INTERNAL_CALL_LocalToCellInterpolated",
            "INTERNAL_CALL_CellToWorld", "INTERNAL_CALL_WorldToCell", "INTERNAL_CALL_LocalToWorld", "INTERNAL_CALL_WorldToLocal",
            "INTERNAL_CALL_GetBoundsLocal", "INTERNAL_CALL_GetLayoutCellCenter"});
    for (const std::string& name : Qualified("QueltEngine.Grid::",
             {"INTERNAL_get_cellSize", "INTERNAL_set_cellSize", "INTERNAL_get_cellGap", "INTERNAL_set_cellGap", "get_cellLayout",
                 "set_cellLayout", "get_cellSwizzle", "set_cellSwizzle", "INTERNAL_CALL_Swizzle", "INTERNAL_CALL_InverseSwizzle"}))
        grid.push_back(name);
    std::vector<std::string> tilemap = Qualified("QueltEngine.Tilemaps.Tilemap::",
        {"get_layoutGrid", "INTERNAL_get_localBounds", "get_animationFrameRate", "set_animationFrameRate", "INTERNAL_get_color",
            "INTERNAL_set_color", "INTERNAL_get_origin", "INTERNAL_set_origin", "INTERNAL_get_size", "INTERNAL_set_size",
            "INTERNAL_get_tileAnchor", "INTERNAL_set_tileAnchor", "get_orientation", "set_orientation",
            "INTERNAL_get_orientationMatrix", "INTERNAL_set_orientationMatrix", "INTERNAL_CALL_GetTileAsset",
            "INTERNAL_CALL_SetTileAsset", "SetTileAssets", "INTERNAL_CALL_SetTileAssetsBlock", "INTERNAL_CALL_GetTileAssetsBlock",
            "INTERNAL_CALL_HasTile", "INTERNAL_CALL_RefreshTile", "RefreshAllTiles", "INTERNAL_CALL_SwapTileAsset",
            "INTERNAL_CALL_ContainsTileAsset", "GetUsedTilesCount", "GetUsedTilesNonAlloc", "INTERNAL_CALL_GetSprite",
            "INTERNAL_CALL_GetTransformMatrix", "INTERNAL_CALL_SetTransformMatrix", "INTERNAL_CALL_GetTileColor",
            "INTERNAL_CALL_SetTileColor", "INTERNAL_CALL_GetTileFlags", "INTERNAL_CALL_SetTileFlags", "INTERNAL_CALL_AddTileFlags",
            "INTERNAL_CALL_RemoveTileFlags", "INTERNAL_CALL_GetInstantiatedObject", "INTERNAL_CALL_SetColliderType",
            "INTERNAL_CALL_GetColliderType", "INTERNAL_CALL_FloodFill", "INTERNAL_CALL_BoxFill", "INTERNAL_CALL_ClearAllTiles",
            "INTERNAL_CALL_ResizeBounds", "INTERNAL_CALL_CompressBounds"});
    for (const std::string& name : Qualified("QueltEngine.Tilemaps.TilemapRenderer::",
             {"INTERNAL_get_chunkSize", "INTERNAL_set_chunkSize", "get_maxChunkCount", "set_maxChunkCount", "get_maxFrameAge",
                 "set_maxFrameAge", "get_sortOrder", "set_sortOrder", "get_maskInteraction", "set_maskInteraction"}))
        tilemap.push_back(name);
    EXPECT_EQ(RegisteredCallNames(&RegisterGridScriptBindings), grid);
    EXPECT_EQ(RegisteredCallNames(&RegisterTilemapScriptBindings), tilemap);

    std::vector<std::string> bound = grid;
    bound.insert(bound.end(), tilemap.begin(), tilemap.end());
    std::sort(bound.begin(), bound.end());
    std::string expected;
    for (const std::string& name : bound)
        expected += (expected.empty() ? "" : "\n") + name;
    EXPECT_EQ(std::string(ScriptingObjectToUTF8IfString(CallTestScript("TilemapRendererCalls", "DeclaredInternalCalls", nullptr)).c_str()),
        expected);
}
