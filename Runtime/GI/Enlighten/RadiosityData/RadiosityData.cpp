/*
 * Builds and frees the working buffers of one GI system, and releases its precomputed objects.
 * AllocateBuffers sizes the buffers from the material data, the input workspace and the core, so
 * those have to be loaded first; the header's getters check that before calling it. Nothing is
 * freed on destruction: the owner has to call Release before it drops the struct.
 */
#include "Runtime/GI/Enlighten/RadiosityData/RadiosityData.h"

#include <cstring>

#include "Runtime/GI/Enlighten/PostProcessing/GIChartMap.h"
#include "Runtime/GI/Kit/Data/ClusterAlbedoWorkspaceMaterialData.h"
#include "Runtime/GI/Kit/Data/ClusterMaterialBuffers.h"
#include "Runtime/GI/Kit/Data/GeoRGBXTexture.h"
#include "Runtime/GI/Kit/Data/InputWorkspace.h"
#include "Runtime/GI/Kit/Data/PrecomputedVisibility.h"
#include "Runtime/GI/Kit/Data/RadSystemCore.h"
#include "Runtime/GI/Kit/GeoMemory.h"

namespace
{
// A size of 0 gives null without asking the allocator; for the texture data that makes
// AllocateBuffers return false.
void* AllocateRadiosityBlock(uint64_t size, const char* description)
{
    return size > 0 ? Geo::GeoAlignedMalloc(size_t(size), 16, __FILE__, __LINE__, description) : nullptr;
}

// Takes the pointer by reference to null the member itself, which is what lets the getters
// allocate again.
template <class T>
void FreeRadiosityBlock(T*& block, const char* description)
{
    Geo::GeoFree(block, __FILE__, __LINE__, description);
    block = nullptr;
}
} // namespace

bool RadiosityData::AllocateBuffers()
{
    // Existing buffers go first, so repeating the call does not leak them, but pointers obtained
    // earlier from the getters are dead afterwards.
    FreeBuffers();
    dynamicMaterialWorkspace = Enlighten::CreateDynamicMaterialWorkspace(materialData,
        AllocateRadiosityBlock(Enlighten::CalcDynamicMaterialWorkspaceSize(materialData), "dynamicMaterialWorkspace"));
    albedoBuffer = Enlighten::CreateAlbedoBuffer(inputWorkspace,
        AllocateRadiosityBlock(Enlighten::CalcAlbedoBufferSize(inputWorkspace), "albedoBuffer"));
    emissiveBuffer = Enlighten::CreateEmissiveBuffer(inputWorkspace,
        AllocateRadiosityBlock(Enlighten::CalcEmissiveBufferSize(inputWorkspace), "emissiveBuffer"));
    int32_t width = 0;
    int32_t height = 0;
    if (GetTextureSize(width, height))
    {
        // Widened before multiplying, so large sizes do not overflow 32 bits. For 8 texels this
        // asks for 32 bytes of albedo and 64 of emission.
        const uint64_t texels = uint64_t(width) * uint64_t(height);
        albedoTextureData = static_cast<uint8_t*>(AllocateRadiosityBlock(texels * 4, "albedoTextureData"));
        emissiveTextureData = static_cast<uint8_t*>(AllocateRadiosityBlock(texels * 8, "emissiveTextureData"));
        if (albedoTextureData != nullptr)
            std::memset(albedoTextureData, 0, size_t(texels * 4));
        if (emissiveTextureData != nullptr)
            std::memset(emissiveTextureData, 0, size_t(texels * 8));
    }
    // On false, the buffers that were made stay in place until FreeBuffers or the next call.
    return dynamicMaterialWorkspace != nullptr && albedoBuffer != nullptr && emissiveBuffer != nullptr &&
        albedoTextureData != nullptr && emissiveTextureData != nullptr;
}

bool RadiosityData::GetTextureSize(int32_t& width, int32_t& height) const
{
    return system != nullptr && Enlighten::GetTextureSize(system, Enlighten::kRadTextureAlbedo, width, height);
}

void RadiosityData::FreeBuffers()
{
    FreeRadiosityBlock(albedoTextureData, "albedoTextureData");
    FreeRadiosityBlock(emissiveTextureData, "emissiveTextureData");
    FreeRadiosityBlock(dynamicMaterialWorkspace, "dynamicMaterialWorkspace");
    FreeRadiosityBlock(albedoBuffer, "albedoBuffer");
    FreeRadiosityBlock(emissiveBuffer, "emissiveBuffer");
}

// With every pointer nulled, the getters can no longer allocate, and the struct can be filled
// again.
void RadiosityData::Release()
{
    Enlighten::ReleaseInputWorkspace(inputWorkspace);
    inputWorkspace = nullptr;
    Enlighten::ReleasePrecomputedVisibility(visibilityData);
    visibilityData = nullptr;
    Enlighten::ReleaseRadSystemCore(system);
    system = nullptr;
    Enlighten::ReleaseClusterAlbedoWorkspaceMaterialData(materialData);
    materialData = nullptr;
    if (rgbxTexture != nullptr)
        rgbxTexture->Release();
    rgbxTexture = nullptr;
    DestroyGIChartMap(chartMap);
    chartMap = nullptr;
    FreeBuffers();
}
