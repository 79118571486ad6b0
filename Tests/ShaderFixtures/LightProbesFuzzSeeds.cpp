/*
 * Writes seed inputs for a fuzz target that reads light probe sets and lightmap settings. Each
 * table row becomes one object: it is created in the registry, filled, serialized to bytes and
 * destroyed, and the bytes are written behind a selector byte. Most rows are consistent data,
 * while two carry an index out of range so that the reader's rejection paths are reached. The bad
 * probe index is patched into the finished bytes, but the bad system ID is set on the object
 * before it is serialized.
 */
#include "Tests/ShaderFixtures/LightProbesFuzzSeeds.h"

#include <cstdint>
#include <cstring>
#include <vector>

#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Rendering/Lighting/LightProbes.h"
#include "Runtime/Rendering/Lighting/LightmapSettings.h"
#include "Runtime/Rendering/Lighting/Tests/LightProbeTestGrid.h"
#include "Runtime/Serialization/Tests/TransferTestSupport.h"
#include "Tests/ShaderFixtures/ShaderFixtureWriting.h"

namespace
{
// The target's selector byte: bit 0 the type-checked read, bit 1 the lightmap settings.
constexpr uint8_t kLightProbesSeedTypeChecked = 1;
constexpr uint8_t kLightProbesSeedLightmapSettings = 2;

struct LightmapSettingsSeed
{
    const char* name;
    int32_t systems;
    int32_t lightmaps;
    // Makes the last renderer name a system that does not exist.
    bool badSystem;
};

/// `systems` systems of two renderers each, two systems to an atlas, and a terrain on the last.
void FillLightmapSeedMapping(EnlightenSceneMapping& mapping, int32_t systems)
{
    for (int32_t j = 0; j < systems; ++j)
    {
        EnlightenSystemInformation system;
        // System j owns renderers 2j and 2j + 1, matching the two pushed below. Three systems
        // cover 0-1, 2-3 and 4-5 and use atlases 0, 0 and 1.
        system.rendererIndex = uint32_t(2 * j);
        system.rendererSize = 2;
        system.atlasIndex = j / 2;
        // Counted from one, so every system has a distinct, non-zero hash.
        system.inputSystemHash.hashData.u64[0] = uint64_t(j + 1);
        mapping.m_Systems.push_back(system);
        for (int r = 0; r < 2; ++r)
        {
            EnlightenRendererInformation renderer;
            renderer.systemId = j;
            // Two half-size tiles side by side: renderer 0 starts at x = 0 and renderer 1 at x =
            // 0.5.
            renderer.dynamicLightmapSTInSystem = Vector4f(0.5f, 0.5f, 0.5f * float(r), 0.0f);
            mapping.m_Renderers.push_back(renderer);
        }
        // Each even system opens a new atlas, and the entry records that system's index. Three
        // systems give atlases starting at 0 and 2.
        if (j % 2 == 0)
            mapping.m_SystemAtlases.push_back(EnlightenSystemAtlasInformation {128, Hash128(), j});
    }
    // With no systems, `systems - 1` would be -1, so the terrain is left out.
    if (systems > 0)
        mapping.m_TerrainChunks.push_back(EnlightenTerrainChunksInformation {systems - 1, 1, 1});
    mapping.m_Probesets.push_back(Hash128());
}

struct LightProbesSeed
{
    const char* name;
    // Lattice size along each axis; nx = 0 means the asset stays empty.
    int nx, ny, nz;
    bool probeSets;
    bool badCell;
};
} // namespace

bool WriteLightProbesFuzzSeeds(const std::string& folder, std::string& error)
{
    const LightProbesSeed seeds[] = {
        {"lightprobes-empty", 0, 0, 0, false, false},
        {"lightprobes-cube", 2, 2, 2, false, false},
        {"lightprobes-lattice-sets", 3, 2, 2, true, false},
        {"lightprobes-bad-cell", 2, 2, 2, false, true},
    };
    for (const LightProbesSeed& seed : seeds)
    {
        LightProbes* probes = static_cast<LightProbes*>(CreateObjectOfType(LightProbes::GetClassTypeRecord()));
        if (seed.nx != 0)
        {
            LightProbeTestGrid grid = MakeLightProbeTestGrid(seed.nx, seed.ny, seed.nz, 1.5f, Vector3f(-1.0f, 0.0f, -1.0f));
            LoadLightProbeTestGrid(*probes, grid);
            if (seed.probeSets)
            {
                Hash128 first;
                first.hashData.u64[0] = 7;
                Hash128 second;
                second.hashData.u64[0] = 3;
                second.hashData.u64[1] = 9;
                // The sets split the probes without gap or overlap: the first takes four, the
                // second starts at 4 and takes the rest. The lattice therefore needs more than
                // four positions for the second to hold anything.
                const ProbeSetIndex sets[] = {{first, 0, 4}, {second, 4, int32_t(grid.positions.size()) - 4}};
                const ProbeSetHashIndex map[] = {{second, 1, 0}};
                probes->SetProbeSets(sets, 2, map, 1);
            }
        }
        std::vector<uint8_t> bytes = WriteStoredBytes<BinaryStreamWriteTransfer>(*probes);
        DestroyObjectInstance(probes);
        // The empty name's length, the cell count, then the first cell's first probe index.
        if (seed.badCell && bytes.size() >= 12)
        {
            // Bytes 0 to 3 are the name length and 4 to 7 the cell count, so the first index lies
            // at 8 to 11, which is why at least 12 bytes are required. An index of 100 is far past
            // the probes of a 2 x 2 x 2 lattice.
            const int32_t pastTheProbes = 100;
            std::memcpy(bytes.data() + 8, &pastTheProbes, 4);
        }
        if (!WriteFixtureFuzzSeedPair(folder, seed.name, 0, kLightProbesSeedTypeChecked, bytes, error))
            return false;
    }
    const LightmapSettingsSeed lightmapSeeds[] = {
        {"lightmaps-empty", 0, 0, false},
        {"lightmaps-mapping", 3, 2, false},
        {"lightmaps-bad-system", 2, 1, true},
    };
    for (const LightmapSettingsSeed& seed : lightmapSeeds)
    {
        LightmapSettings* settings =
            static_cast<LightmapSettings*>(CreateObjectOfType(LightmapSettings::GetClassTypeRecord()));
        settings->Reset();
        FillLightmapSeedMapping(settings->GetEnlightenSceneMapping(), seed.systems);
        // With two systems the valid IDs are 0 and 1, and the last renderer gets 6. Such a seed
        // needs at least one system, or there would be no last renderer.
        if (seed.badSystem)
            settings->GetEnlightenSceneMapping().m_Renderers.back().systemId = seed.systems + 4;
        const std::vector<LightmapData> lightmaps(size_t(seed.lightmaps));
        settings->SetLightmaps(lightmaps.data(), seed.lightmaps);
        settings->SetLightmapsMode(0);
        std::vector<uint8_t> bytes = WriteStoredBytes<BinaryStreamWriteTransfer>(*settings);
        DestroyObjectInstance(settings);
        if (!WriteFixtureFuzzSeedPair(folder, seed.name, kLightProbesSeedLightmapSettings, kLightProbesSeedTypeChecked, bytes,
                error))
            return false;
    }
    // One cell, its neighbours none.
    LightProbes* single = static_cast<LightProbes*>(CreateObjectOfType(LightProbes::GetClassTypeRecord()));
    const LightProbeTestGrid grid = MakeLightProbeTestUnitCell();
    // Four positions and one tetrahedron are the smallest set with a cell in it.
    single->SetProbeData(grid.positions.data(), 4, grid.tetrahedra.data(), 1, nullptr, 0);
    const std::vector<uint8_t> bytes = WriteStoredBytes<BinaryStreamWriteTransfer>(*single);
    DestroyObjectInstance(single);
    return WriteFixtureFuzzSeedPair(folder, "lightprobes-single-cell", 0, kLightProbesSeedTypeChecked, bytes, error);
}
