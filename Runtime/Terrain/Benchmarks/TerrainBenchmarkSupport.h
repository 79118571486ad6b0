#pragma once
// What the terrain benchmarks share: a null graphics device for the textures and meshes they make,
// rolling ground for their heightmaps, a layer texture for their details and the bare vertex
// writes their detail meshes are measured against.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <cstdint>
#include <vector>

#include "Runtime/GfxDevice/Caps/GraphicsCaps.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/Null/NullGfxDevice.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Rendering/Textures/TexelAccess.h"
#include "Runtime/Rendering/Textures/Texture2D.h"
#include "Runtime/Terrain/TerrainData/TerrainData.h"

/// Installs the null device once.
inline void UseTerrainBenchmarkDevice()
{
    static NullGfxDevice* device = [] {
        static NullGfxDevice made;
        FillNullGpuCapabilities(GetGpuCapabilities());
        SetGfxDevice(&made);
        return &made;
    }();
    (void)device;
}

/// A new terrain asset of `resolution`² samples over `size`, filled with low hills.
inline TerrainData* MakeTerrainBenchmarkAsset(int32_t resolution, const Vector3f& size)
{
    UseTerrainBenchmarkDevice();
    auto* data = static_cast<TerrainData*>(CreateObjectOfType(TerrainData::GetClassTypeRecord()));
    Heightmap& heightmap = data->GetHeightmap();
    heightmap.SetResolution(resolution);
    heightmap.SetSize(size);
    const int32_t side = heightmap.GetWidth();
    std::vector<float> values(size_t(side) * size_t(side));
    for (int32_t z = 0; z < side; ++z)
        for (int32_t x = 0; x < side; ++x)
            values[size_t(z) * size_t(side) + size_t(x)] = float(0.5 + 0.2 * std::sin(x * 0.05) * std::cos(z * 0.07));
    heightmap.SetHeights(0, 0, side, side, values.data(), false);
    return data;
}

/// A 16 × 16 texture of one green, for the detail layers.
inline Texture2D* MakeTerrainBenchmarkLayerTexture()
{
    auto* texture = static_cast<Texture2D*>(CreateObjectOfType(Texture2D::GetClassTypeRecord()));
    texture->Reset();
    texture->Resize(16, 16, 4, true);
    std::vector<ByteColorRGBA> pixels(256, ByteColorRGBA{90, 180, 60, 255});
    texture->SetPixels32(0, pixels.data(), int64_t(pixels.size()));
    return texture;
}

/// The peer of the detail mesh builds: `vertices` vertices of kStride bytes (a colour at byte 24,
/// floats elsewhere) and 6 indices per 4 vertices written from a few running values.
template<uint32_t kStride>
void WriteTerrainBenchmarkBareVertices(benchmark::State& state, int32_t vertices)
{
    std::vector<uint8_t> block(size_t(vertices) * kStride);
    std::vector<uint16_t> indices(size_t(vertices) / 4 * 6);
    for (auto _ : state)
    {
        float value = 0.0f;
        uint8_t* vertex = block.data();
        for (int32_t v = 0; v < vertices; ++v, vertex += kStride)
        {
            float floats[15];
            for (float& f : floats)
                f = value;
            std::memcpy(vertex, floats, 24);
            const uint32_t color = uint32_t(v) * 0x01010101u;
            std::memcpy(vertex + 24, &color, 4);
            std::memcpy(vertex + 28, floats, kStride - 28);
            value += 0.25f;
        }
        for (size_t i = 0; i < indices.size(); ++i)
            indices[i] = uint16_t(i);
        benchmark::DoNotOptimize(block.data());
        benchmark::DoNotOptimize(indices.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * vertices);
}
