// The tilemap collider against its floor and its two modes, on a 256 x 256 tilemap of unit squares
// (a 16-pixel opaque sprite at 16 pixels per unit, collider type Sprite) on a static body:
// - the full build in composite mode (every tile's outline placed and converted, the union, the
//   composite's regeneration from it) against one bare call of the polygon-union library on the
//   same 65,536 integer squares (the floor: aim at most 1.2 times);
// - 100 tile edits a frame (100 scattered cells cleared, the next frame set again) and the late
//   update that applies them, with the collider's own shapes and feeding the composite; both are
//   reported.
#include <benchmark/benchmark.h>
#include <polyclipping/clipper.hpp>

#include <cstdint>
#include <vector>

#include "Runtime/2D/Grid/Grid.h"
#include "Runtime/2D/Physics/Bodies/Rigidbody2D.h"
#include "Runtime/2D/Physics/Colliders/CompositeCollider2D.h"
#include "Runtime/2D/Physics/Colliders/IntegerPaths2D.h"
#include "Runtime/2D/Physics/Manager/Tests/Physics2DTestScope.h"
#include "Runtime/2D/Sprites/Sprite.h"
#include "Runtime/2D/Tilemaps/Collision/Tests/TileSpriteSupport.h"
#include "Runtime/2D/Tilemaps/Collision/TilemapCollider2D.h"
#include "Runtime/2D/Tilemaps/TileScriptHost.h"
#include "Runtime/2D/Tilemaps/Tilemap.h"
#include "Runtime/2D/Tilemaps/TilemapModule.h"
#include "Runtime/Core/Benchmarks/BenchmarkTimesReporter.h"
#include "Runtime/Math/Polygons/Polygon2D.h"
#include "Runtime/Objects/Behaviours/BehaviourManager.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Rendering/Textures/Texture.h"

namespace
{
constexpr int32_t kColliderMapSide = 256;
constexpr int32_t kColliderEdits = 100;

// Every tile shows the one sprite with collider type Sprite.
class ColliderBenchmarkTileHost final : public TileScriptHost
{
public:
    int32_t sprite = 0;

    bool RefreshTile(int32_t, const Vector3Int& cell, Tilemap& tilemap) override
    {
        tilemap.RefreshTile(cell);
        return true;
    }
    bool GetTileData(int32_t, const Vector3Int&, Tilemap&, TileDataRecord& data) override
    {
        data.sprite = sprite;
        data.colliderType = TilemapCollider2D::kColliderSprite;
        return true;
    }
    bool StartUp(int32_t, const Vector3Int&, Tilemap&, int32_t) override { return true; }
    bool GetTileAnimationData(int32_t, const Vector3Int&, Tilemap&, TileAnimationDataRecord&) override { return false; }
};

void RegisterTilemapColliderBenchmarkHandlers(MessageHandlerTable&)
{
    Texture::InitializeClass();
    InitializeTilemapClass();
    TilemapCollider2D::InitializeClass();
}

// The tilemap, full, under a grid; the collider (and, in composite mode, the composite) added last.
struct TilemapColliderScene
{
    TilemapColliderScene(bool composite)
        : scope(&RegisterTilemapColliderBenchmarkHandlers)
    {
        SetTileScriptHost(&host);
        host.sprite = MakeTileSprite(scope);
        // Any object that resolves serves as the tile asset.
        asset = scope.MakeObject(Sprite::GetClassTypeRecord())->GetInstanceID();

        GameObject& gridNode = *scope.MakeNode("grid");
        scope.Add<Grid>(gridNode);
        GameObject& node = *scope.MakeNode("tilemap", &gridNode);
        tilemap = scope.Add<Tilemap>(node);
        std::vector<int32_t> assets(size_t(kColliderMapSide) * kColliderMapSide, asset);
        tilemap->SetTileAssetsBlock(Vector3Int(0, 0, 0), Vector3Int(kColliderMapSide, kColliderMapSide, 1), assets.data(),
            assets.size());
        scope.Add<Rigidbody2D>(node)->SetBodyType(Rigidbody2D::kStatic, false);
        collider = scope.Add<TilemapCollider2D>(node);
        if (composite)
        {
            collider->SetUsedByComposite(true);
            this->composite = scope.Add<CompositeCollider2D>(node);
            this->composite->ApplyLoadedState(4);
        }
    }
    ~TilemapColliderScene() { SetTileScriptHost(nullptr); }

    Physics2DTestScope scope;
    ColliderBenchmarkTileHost host;
    int32_t asset = 0;
    Tilemap* tilemap = nullptr;
    TilemapCollider2D* collider = nullptr;
    CompositeCollider2D* composite = nullptr;
};

void BM_TilemapColliderCompositeOf65536Squares(benchmark::State& state)
{
    TilemapColliderScene scene(true);
    for (auto _ : state)
    {
        scene.collider->RecreateShapes(nullptr);
        benchmark::DoNotOptimize(scene.composite->GetPathCount());
    }
    state.counters["paths"] = double(scene.composite->GetPathCount());
}
BENCHMARK(BM_TilemapColliderCompositeOf65536Squares)->Unit(benchmark::kMillisecond);

void BM_TilemapColliderCompositeOf65536SquaresBareUnion(benchmark::State& state)
{
    IntPaths2D squares;
    {
        TilemapColliderScene scene(true);
        Matrix4x4f identity;
        identity.SetIdentity();
        Polygon2D outline(kMemTempAlloc);
        const Tilemap::TileMap& tiles = scene.tilemap->GetTiles();
        const Matrix4x4f& matrix = scene.tilemap->GetTileMatrixArray()[0].m_Data;
        for (const auto& entry : tiles)
        {
            outline.SetPathCount(0);
            scene.collider->AppendTilePaths(outline, entry.first, scene.host.sprite, matrix,
                TilemapCollider2D::kColliderSprite);
            ConvertPathsToIntPaths(outline, identity, Vector2f(0.0f, 0.0f), squares);
        }
    }
    for (auto _ : state)
    {
        ClipperLib::Clipper clipper;
        clipper.AddPaths(squares, ClipperLib::ptSubject, true);
        IntPaths2D solution;
        clipper.Execute(ClipperLib::ctUnion, solution, ClipperLib::pftNonZero, ClipperLib::pftNonZero);
        benchmark::DoNotOptimize(solution.size());
    }
    state.counters["squares"] = double(squares.size());
}
BENCHMARK(BM_TilemapColliderCompositeOf65536SquaresBareUnion)->Unit(benchmark::kMillisecond);

// One frame: 100 scattered cells cleared (or set again on the next frame), then the late update.
void RunTilemapColliderEditFrames(benchmark::State& state, bool composite)
{
    TilemapColliderScene scene(composite);
    BehaviourManager& late = *GetLateUpdateBehaviourManager();
    late.Update();
    int32_t frame = 0;
    for (auto _ : state)
    {
        const int32_t value = (frame++ % 2) == 0 ? 0 : scene.asset;
        for (int32_t i = 0; i < kColliderEdits; ++i)
        {
            // Distinct interior cells spread over the map: each cleared one is a hole of its own.
            const int32_t x = 13 + i * 37 % 230;
            const int32_t y = 13 + i * 101 % 230;
            scene.tilemap->SetTileAsset(Vector3Int(x, y, 0), value);
        }
        late.Update();
        benchmark::DoNotOptimize(scene.collider->GetShapes().size());
    }
    state.counters["shapes"] = double(composite ? scene.composite->GetShapes().size() : scene.collider->GetShapes().size());
    if (composite)
        state.counters["paths"] = double(scene.composite->GetPathCount());
}

void BM_TilemapCollider100EditsAFrameShapes(benchmark::State& state)
{
    RunTilemapColliderEditFrames(state, false);
}
BENCHMARK(BM_TilemapCollider100EditsAFrameShapes)->Unit(benchmark::kMillisecond);

void BM_TilemapCollider100EditsAFrameComposite(benchmark::State& state)
{
    RunTilemapColliderEditFrames(state, true);
}
BENCHMARK(BM_TilemapCollider100EditsAFrameComposite)->Unit(benchmark::kMillisecond);

const bool s_TilemapCompositeRatio = BenchmarkTimesReporter::RegisterRatio(
    "BM_TilemapColliderCompositeOf65536Squares", "BM_TilemapColliderCompositeOf65536SquaresBareUnion");
const bool s_TilemapEditModesRatio = BenchmarkTimesReporter::RegisterRatio(
    "BM_TilemapCollider100EditsAFrameComposite", "BM_TilemapCollider100EditsAFrameShapes");
} // namespace
