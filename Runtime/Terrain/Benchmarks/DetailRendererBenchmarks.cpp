// The detail renderer after a camera jump: every render alternates between two places far apart,
// so the collecting mode frees the (2f + 1)² patches around one place and builds those around the
// other (f = ceil(P·d / size) + 1), against a bare loop writing the same vertex bytes (aim: within
// 3 times, the floor being the detail patch generation's).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "Runtime/Core/Benchmarks/BenchmarkTimesReporter.h"
#include "Runtime/Rendering/Core/IntermediateRendererCameraMap.h"
#include "Runtime/Rendering/Culling/ScriptableCullingParameters.h"
#include "Runtime/Rendering/Meshes/Mesh.h"
#include "Runtime/Terrain/Benchmarks/TerrainBenchmarkSupport.h"
#include "Runtime/Terrain/Details/DetailDatabase.h"
#include "Runtime/Terrain/Details/DetailRenderer.h"

namespace
{
constexpr int32_t kJumpCameraID = 5151;
constexpr int32_t kJumpPatches = 32;
constexpr int32_t kJumpSamples = 8;
constexpr float kJumpDistance = 30.0f;
// Grass quads per detail cell.
constexpr int32_t kJumpDensity = 4;

/// A 257² terrain 500 wide with one grass layer of 4 quads in every cell of its 32 × 32 patches.
TerrainData& GetJumpTerrain()
{
    static TerrainData* terrain = [] {
        TerrainData* data = MakeTerrainBenchmarkAsset(257, Vector3f(500.0f, 60.0f, 500.0f));
        Texture2D* texture = MakeTerrainBenchmarkLayerTexture();
        DetailPrototype grass;
        grass.prototypeTexture.m_InstanceID = texture->GetInstanceID();
        grass.renderMode = kDetailRenderModeGrass;
        DetailDatabase& details = data->GetDetailDatabase();
        details.SetDetailPrototypes(&grass, 1);
        details.SetDetailResolution(kJumpPatches, kJumpSamples);
        const int32_t side = kJumpPatches * kJumpSamples;
        const std::vector<int32_t> counts(size_t(side) * size_t(side), kJumpDensity);
        details.SetLayers(0, 0, side, side, 0, counts.data());
        return data;
    }();
    return *terrain;
}

ScriptableCullingParameters JumpCamera(bool far)
{
    ScriptableCullingParameters camera {};
    camera.m_Culling.m_Position = far ? Vector3f(400.0f, 40.0f, 420.0f) : Vector3f(90.0f, 40.0f, 80.0f);
    camera.m_Culling.m_SceneMask = 0x8000000000000000ull;
    // Clip space holding the whole terrain.
    Matrix4x4f clip = Matrix4x4f::identity;
    clip.m_Data[0] = clip.m_Data[5] = clip.m_Data[10] = 1.0f / 1000.0f;
    camera.m_Culling.m_CullingMatrix = clip;
    camera.m_Right = Vector3f(1, 0, 0);
    camera.m_Up = Vector3f(0, 1, 0);
    camera.m_CameraKey.m_CameraInstanceID = kJumpCameraID;
    return camera;
}

int64_t CachedVertices(const DetailRenderer& renderer)
{
    int64_t vertices = 0;
    for (const auto& [key, entry] : renderer.GetCache(kDetailRenderModeGrass))
    {
        (void)key;
        if (entry.mesh != nullptr)
            vertices += int64_t(entry.mesh->GetVertexCount());
    }
    return vertices;
}

void BM_DetailPatchesAfterCameraJump(benchmark::State& state)
{
    TerrainData& terrain = GetJumpTerrain();
    static DetailRenderer* renderer = new DetailRenderer(terrain.GetInstanceID(), Vector3f(0, 0, 0));
    bool far = false;
    int64_t vertices = 0;
    for (auto _ : state)
    {
        renderer->Render(JumpCamera(far), 0, true, kJumpDistance, 1.0f);
        far = !far;
        vertices += CachedVertices(*renderer);
        GetIntermediateRendererCameraMap().Clear(kJumpCameraID, 0);
    }
    state.SetItemsProcessed(vertices);
}

/// The vertices of (2f + 1)² full patches (f = 3: 7 × 7, 4 quads a cell), 44 bytes each.
void BM_DetailJumpBareVertexWrites(benchmark::State& state)
{
    constexpr int32_t kPatchesBuilt = 7 * 7;
    WriteTerrainBenchmarkBareVertices<44>(state, kPatchesBuilt * kJumpSamples * kJumpSamples * kJumpDensity * 4);
}

const bool s_DetailJumpRatio =
    BenchmarkTimesReporter::RegisterRatio("BM_DetailPatchesAfterCameraJump", "BM_DetailJumpBareVertexWrites");
} // namespace

BENCHMARK(BM_DetailPatchesAfterCameraJump)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_DetailJumpBareVertexWrites)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
