#pragma once
// What the terrain benchmarks share: a null graphics device for the textures and meshes they make,
// rolling ground for their heightmaps and a layer texture for their details.
#include <cmath>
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
