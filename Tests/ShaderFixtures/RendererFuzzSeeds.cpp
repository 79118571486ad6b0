/*
 * Builds mesh renderers, a mesh filter and two GUI textures in memory, stores each with the binary
 * write transfer and writes the bytes out as fuzz seeds. Each object goes through the same steps:
 * create, Reset, set any special values, take its bytes, destroy, then write the seed pair. The
 * first write that fails ends the run with false, and seeds written before it are not removed
 * here.
 */
#include "Tests/ShaderFixtures/RendererFuzzSeeds.h"

#include <cstdint>
#include <fstream>
#include <vector>

#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Rendering/GUI/GUITexture.h"
#include "Runtime/Rendering/Renderers/MeshFilter.h"
#include "Runtime/Rendering/Renderers/MeshRenderer.h"
#include "Runtime/Serialization/Tests/TransferTestSupport.h"
#include "Tests/ShaderFixtures/ShaderFixtureWriting.h"

namespace
{
// The target's selector byte: bit 0 the filter, bit 1 the type-checked read, bit 2 the GUI texture.
constexpr uint8_t kRendererSeedFilter = 1;
// The bits do not overlap, so a selector can carry a kind and this read flag together: 1 | 2 gives
// 3 for a type-checked filter. A mesh renderer has no bit of its own and uses 0.
constexpr uint8_t kRendererSeedTypeChecked = 2;
constexpr uint8_t kRendererSeedGUITexture = 4;

// Both reads of one stored record.
bool WriteRendererSeedPair(const std::string& folder, const std::string& name, uint8_t selector,
    const std::vector<uint8_t>& bytes, std::string& error)
{
    return WriteFixtureFuzzSeedPair(folder, name, selector, kRendererSeedTypeChecked, bytes, error);
}
} // namespace

bool WriteRendererFuzzSeeds(const std::string& folder, std::string& error)
{
    struct RendererSeed
    {
        const char* name;
        int32_t materialCount;
        uint16_t firstSubMesh;
        uint16_t subMeshCount;
        int32_t lightmapIndex;
    };
    // The range row starts at sub-mesh 3 and counts 4, so it names sub-meshes 3 to 6.
    const RendererSeed renderers[] = {
        {"renderer-plain", 1, 0, 0, -1},
        {"renderer-batched", 2, 0, 2, -1},
        {"renderer-range-past-mesh", 4, 3, 4, -1},
        {"renderer-materials-lightmap", 5, 0, 0, 3},
        {"renderer-no-materials", 0, 0, 0, -1},
    };
    for (const RendererSeed& seed : renderers)
    {
        MeshRenderer* renderer = static_cast<MeshRenderer*>(CreateObjectOfType(MeshRenderer::GetClassTypeRecord()));
        // Reset comes before the setters so that the row's values are the last ones applied.
        renderer->Reset();
        renderer->SetMaterialCount(seed.materialCount);
        renderer->SetStaticBatchInfo(seed.firstSubMesh, seed.subMeshCount);
        renderer->SetLightmapIndex(seed.lightmapIndex, 0);
        const std::vector<uint8_t> bytes = WriteStoredBytes<BinaryStreamWriteTransfer>(*renderer);
        // The bytes are in a vector of their own by now, so the object can go before the write,
        // and the early return below leaves no object behind.
        DestroyObjectInstance(renderer);
        if (!WriteRendererSeedPair(folder, seed.name, 0, bytes, error))
            return false;
    }
    MeshFilter* filter = static_cast<MeshFilter*>(CreateObjectOfType(MeshFilter::GetClassTypeRecord()));
    filter->Reset();
    const std::vector<uint8_t> bytes = WriteStoredBytes<BinaryStreamWriteTransfer>(*filter);
    DestroyObjectInstance(filter);
    if (!WriteRendererSeedPair(folder, "filter", kRendererSeedFilter, bytes, error))
        return false;

    // A plain GUI texture, and one with a tint, an inset, nine-slice borders and a texture
    // reference (whatever the target's ID 1 names, or nothing).
    for (const bool sliced : {false, true})
    {
        GUITexture* gui = static_cast<GUITexture*>(CreateObjectOfType(GUITexture::GetClassTypeRecord()));
        gui->Reset();
        // The plain seed skips this and stores what Reset left.
        if (sliced)
        {
            gui->SetTextureID(1);
            gui->SetColor(ColorRGBAf(1.0f, 0.25f, 0.0f, 1.0f));
            gui->SetPixelInset(Rectf(-16.0f, -16.0f, 32.0f, 32.0f));
            gui->SetBorders(4, 4, 2, 2);
        }
        const std::vector<uint8_t> guiBytes = WriteStoredBytes<BinaryStreamWriteTransfer>(*gui);
        DestroyObjectInstance(gui);
        if (!WriteRendererSeedPair(folder, sliced ? "guitexture-sliced" : "guitexture-plain", kRendererSeedGUITexture,
                guiBytes, error))
            return false;
    }
    return true;
}
