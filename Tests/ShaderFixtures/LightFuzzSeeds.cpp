/*
 * Writes seed inputs for a light-reading fuzz target. Each object is filled in memory, serialized
 * with the binary writer, and stored behind a selector byte that tells the target which class and
 * version to read. Lights come first, four kinds for each stored version, then a Skybox and a
 * HaloLayer made through the object registry.
 */
#include "Tests/ShaderFixtures/LightFuzzSeeds.h"

#include <cstdint>
#include <vector>

#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Rendering/Lighting/Lights/Tests/StoredLightLayout.h"
#include "Runtime/Rendering/Lighting/Sky/HaloLayer.h"
#include "Runtime/Rendering/Lighting/Sky/Skybox.h"
#include "Runtime/Serialization/Tests/TransferTestSupport.h"
#include "Tests/ShaderFixtures/ShaderFixtureWriting.h"

namespace
{
// The target's selector byte: bit 0 the type-checked read, bits 1 to 3 the stored version - 1.
constexpr uint8_t kLightSeedTypeChecked = 1;
// Bits 4 and 5: the class, 0 for a light.
constexpr uint8_t kLightSeedSkybox = 1 << 4;
constexpr uint8_t kLightSeedHaloLayer = 2 << 4;

struct LightSeed
{
    const char* name;
    int32_t type;
    float spotAngle;
    bool actuallyLightmapped;
};
} // namespace

// Stops at the first file that cannot be written, leaving earlier seeds in the folder. A full run
// makes 8 x 4 = 32 light pairs and two more.
bool WriteLightFuzzSeeds(const std::string& folder, std::string& error)
{
    const LightSeed seeds[] = {
        {"spot", kLightSpot, 40.0f, false},
        {"directional-baked", kLightDirectional, 30.0f, true},
        {"point", kLightPoint, 30.0f, false},
        {"area", kLightArea, 30.0f, true},
    };
    for (int32_t version = 1; version <= 8; ++version)
    {
        for (const LightSeed& seed : seeds)
        {
            StoredLightLayout light;
            light.version = version;
            light.type = seed.type;
            light.spotAngle = seed.spotAngle;
            light.actuallyLightmapped = seed.actuallyLightmapped;
            // The mask is non-zero just for the baked lights, so both states occur in every
            // version.
            light.bakingOutput.lightmappingMask = seed.actuallyLightmapped ? 0x20002 : 0;
            light.intensity = 0.6f;
            light.range = 12.0f;
            light.shadows.m_Type = 2;
            light.drawHalo = seed.type == kLightPoint;
            const std::vector<uint8_t> bytes = WriteStoredBytes<BinaryStreamWriteTransfer>(light);
            const std::string name = std::string("light-v") + std::to_string(version) + "-" + seed.name;
            // Version 1 gives selector 0 and version 8 gives 14, which fills bits 1 to 3 exactly.
            // A ninth version would spill into the class bits.
            if (!WriteFixtureFuzzSeedPair(folder, name, uint8_t((version - 1) << 1), kLightSeedTypeChecked, bytes, error))
                return false;
        }
    }
    // The subsystem's other components, selected by bits 4 and 5.
    Skybox* skybox = static_cast<Skybox*>(CreateObjectOfType(Skybox::GetClassTypeRecord()));
    HaloLayer* layer = static_cast<HaloLayer*>(CreateObjectOfType(HaloLayer::GetClassTypeRecord()));
    bool written = false;
    // Both are created before either is checked, so one may exist without the other.
    if (skybox == nullptr || layer == nullptr)
    {
        error = "the Skybox and HaloLayer seeds could not be made";
    }
    else
    {
        skybox->Reset();
        layer->Reset();
        // The second pair is not attempted when the first fails, so `error` keeps the first cause.
        written = WriteFixtureFuzzSeedPair(folder, "skybox", kLightSeedSkybox, kLightSeedTypeChecked,
                      WriteStoredBytes<BinaryStreamWriteTransfer>(*skybox), error)
            && WriteFixtureFuzzSeedPair(folder, "halo-layer", kLightSeedHaloLayer, kLightSeedTypeChecked,
                WriteStoredBytes<BinaryStreamWriteTransfer>(*layer), error);
    }
    // Runs on success and failure alike, and the null checks cover a half-made pair.
    if (skybox != nullptr)
        DestroyObjectInstance(skybox);
    if (layer != nullptr)
        DestroyObjectInstance(layer);
    return written;
}
