#pragma once
// What the terrain benchmarks share: a null graphics device for the textures and meshes they make
// (counting its buffer creations), a count of a frame's allocations under the terrain's labels,
// rolling ground for their heightmaps, a layer texture for their details and the bare vertex
// writes their detail meshes are measured against.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <cstdint>
#include <vector>

#include "Runtime/GfxDevice/Caps/GraphicsCaps.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/Null/NullGfxDevice.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/MemoryLabels.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Rendering/Textures/TexelAccess.h"
#include "Runtime/Rendering/Textures/Texture2D.h"
#include "Runtime/Terrain/TerrainData/TerrainData.h"

/// The null device, counting the buffers made on it and the bytes uploaded to them.
class TerrainBenchmarkDevice final : public NullGfxDevice
{
public:
    GfxBuffer* CreateBuffer(const GfxBufferDesc& desc, const void* initialData, uint32_t flags) override
    {
        ++m_BufferCreations;
        return NullGfxDevice::CreateBuffer(desc, initialData, flags);
    }
    void UpdateBuffer(GfxBuffer* buffer, const void* data, uint32_t updateFlags) override
    {
        if (buffer != nullptr)
            m_UploadBytes += buffer->m_Desc.m_Size;
        NullGfxDevice::UpdateBuffer(buffer, data, updateFlags);
    }
    uint64_t GetBufferCreations() const { return m_BufferCreations; }
    uint64_t GetUploadBytes() const { return m_UploadBytes; }

private:
    uint64_t m_BufferCreations = 0;
    uint64_t m_UploadBytes = 0;
};

/// Installs the device once; the device.
inline TerrainBenchmarkDevice& UseTerrainBenchmarkDevice()
{
    static TerrainBenchmarkDevice* device = [] {
        static TerrainBenchmarkDevice made;
        FillNullGpuCapabilities(GetGpuCapabilities());
        SetGfxDevice(&made);
        return &made;
    }();
    return *device;
}

/// Counts, while it lives, the allocation calls every thread makes under "Terrain", "Geometry" and
/// "Renderer" (the labels a steady terrain frame should leave alone).
class TerrainFrameAllocationCount
{
public:
    TerrainFrameAllocationCount()
    {
        for (int32_t slot = 0; slot < 3; ++slot)
            Counts()[slot] = 0;
        SetAllocationCountHook(&Hear);
    }
    ~TerrainFrameAllocationCount() { SetAllocationCountHook(nullptr); }
    TerrainFrameAllocationCount(const TerrainFrameAllocationCount&) = delete;
    TerrainFrameAllocationCount& operator=(const TerrainFrameAllocationCount&) = delete;

    uint64_t Terrain() const { return Counts()[0]; }
    uint64_t Geometry() const { return Counts()[1]; }
    uint64_t Renderer() const { return Counts()[2]; }
    /// The three as counters of `state`, per iteration.
    void Report(benchmark::State& state) const
    {
        const double iterations = double(std::max<benchmark::IterationCount>(state.iterations(), 1));
        state.counters["Terrain allocs"] = double(Terrain()) / iterations;
        state.counters["Geometry allocs"] = double(Geometry()) / iterations;
        state.counters["Renderer allocs"] = double(Renderer()) / iterations;
    }

private:
    static std::atomic<uint64_t>* Counts()
    {
        static std::atomic<uint64_t> counts[3];
        return counts;
    }
    static void Hear(size_t, MemLabelIdentifier label)
    {
        const int slot = label == kMemTerrain ? 0 : label == kMemGeometry ? 1 : label == kMemRenderer ? 2 : -1;
        if (slot >= 0)
            Counts()[slot].fetch_add(1, std::memory_order_relaxed);
    }
};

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
