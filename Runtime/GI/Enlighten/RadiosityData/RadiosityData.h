#pragma once
// Everything the GI runtime holds for one GI system: the kit's precomputed objects and the two
// more objects read from the same folder (items 1 to 6, each released with its kind's release),
// and the working buffers for albedo and emission updates (items 7 to 11, allocated together on
// first use from the kit's allocator, 16-byte aligned). Main thread.
#include <cstdint>

struct GIChartMap;
namespace Geo
{
class GeoRGBXTexture;
}
namespace Enlighten
{
struct InputWorkspace;
struct PrecomputedVisibility;
struct RadSystemCore;
struct ClusterAlbedoWorkspaceMaterialData;
struct DynamicMaterialWorkspace;
struct AlbedoBuffer;
struct EmissiveBuffer;
} // namespace Enlighten

struct RadiosityData
{
    Enlighten::InputWorkspace* inputWorkspace = nullptr;          // "iws"
    Enlighten::PrecomputedVisibility* visibilityData = nullptr;   // "vis"
    Enlighten::RadSystemCore* system = nullptr;                   // "rsc"
    Enlighten::ClusterAlbedoWorkspaceMaterialData* materialData = nullptr;  // "caw"
    Geo::GeoRGBXTexture* rgbxTexture = nullptr;                   // "rgb"
    GIChartMap* chartMap = nullptr;                               // "ecm"
    /// Albedo width x height texels of 4 bytes (RGBA8), as the meta pass renders them.
    uint8_t* albedoTextureData = nullptr;
    /// Albedo width x height texels of 8 bytes (four half floats).
    uint8_t* emissiveTextureData = nullptr;
    Enlighten::DynamicMaterialWorkspace* dynamicMaterialWorkspace = nullptr;
    Enlighten::AlbedoBuffer* albedoBuffer = nullptr;
    Enlighten::EmissiveBuffer* emissiveBuffer = nullptr;

    /// Allocates items 7 to 11 (the texture data zeroed, at the core's albedo size), freeing older
    /// texture data first; true when all five exist afterwards.
    bool AllocateBuffers();
    /// Each returns its item, first allocating the buffers when it is null and the input workspace,
    /// core and material data are all present; otherwise null.
    uint8_t* GetAlbedoTextureData() { return EnsureBuffers(albedoTextureData); }
    uint8_t* GetEmissiveTextureData() { return EnsureBuffers(emissiveTextureData); }
    Enlighten::AlbedoBuffer* GetAlbedoBuffer() { return EnsureBuffers(albedoBuffer); }
    Enlighten::EmissiveBuffer* GetEmissiveBuffer() { return EnsureBuffers(emissiveBuffer); }
    Enlighten::DynamicMaterialWorkspace* GetDynamicMaterialWorkspace() { return EnsureBuffers(dynamicMaterialWorkspace); }
    /// The texture data as they are, never allocating.
    uint8_t* PeekAlbedoTextureData() const { return albedoTextureData; }
    uint8_t* PeekEmissiveTextureData() const { return emissiveTextureData; }
    /// The core's albedo size (texture kind 1); false without a core.
    bool GetTextureSize(int32_t& width, int32_t& height) const;
    /// Frees items 7 to 11 and sets them null.
    void FreeBuffers();
    /// Releases items 1 to 6 with their kinds' releases, then FreeBuffers.
    void Release();

private:
    template <class T>
    T* EnsureBuffers(T*& item)
    {
        if (item == nullptr && inputWorkspace != nullptr && system != nullptr && materialData != nullptr)
            AllocateBuffers();
        return item;
    }
};
