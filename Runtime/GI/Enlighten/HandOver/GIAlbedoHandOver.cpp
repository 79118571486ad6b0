/*
 * Renders the albedo and emission of one radiosity system and hands them to the GI kit.
 * RenderSystemAlbedoAndEmission looks up the system's data, has BuildGIRendererRecords list its
 * renderers, and renders each image into a temporary block. An image is copied into the system's
 * texel arrays only after its render succeeded, and the kit's buffers are initialised from those
 * arrays last. A false result can therefore come after the albedo texels were already replaced,
 * for example when the emission render fails.
 */
#include "Runtime/GI/Enlighten/HandOver/GIAlbedoHandOver.h"

#include <cstring>

#include "Runtime/Core/Services/ModuleInterfaceBases.h"
#include "Runtime/Core/Services/ModuleInterfaces.h"
#include "Runtime/GI/Enlighten/Containers/GuidContainers.h"
#include "Runtime/GI/Enlighten/Lookups/GIObjectLookups.h"
#include "Runtime/GI/Enlighten/Manager/EnlightenRuntimeManager.h"
#include "Runtime/GI/Enlighten/Meta/GIMetaPass.h"
#include "Runtime/GI/Enlighten/RadiosityData/RadiosityData.h"
#include "Runtime/GI/Kit/Data/ClusterMaterialBuffers.h"
#include "Runtime/GI/Kit/Data/DynamicMaterialEmission.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Rendering/Lighting/Lightmaps/EnlightenSceneMapping.h"

namespace
{
// One pass each: the render is at twice the system's size, reduced once after one dilation.
constexpr int32_t kHandOverDownsamplePasses = 1;
constexpr int32_t kHandOverDilationPasses = 1;

// A temporary image block that is freed however the hand-over ends.
class HandOverBlock
{
public:
    // An allocation that runs out of memory gives null instead of stopping, so users must check
    // Get() before rendering into the block.
    explicit HandOverBlock(size_t size)
        : m_Block(AllocateMemory(size, 16, kMemTempAlloc, kAllocateOptionReturnNullIfOutOfMemory, __FILE__, __LINE__))
    {
    }
    ~HandOverBlock() { FreeMemory(m_Block, kMemTempAlloc); }
    // Copying is ruled out because two owners would free the same block twice.
    HandOverBlock(const HandOverBlock&) = delete;
    HandOverBlock& operator=(const HandOverBlock&) = delete;
    void* Get() const { return m_Block; }

private:
    void* m_Block;
};
} // namespace

// Replaces the contents of `records` with one record per renderer, in the mapping's order. A
// system the mapping yields no renderer for leaves the list empty.
void BuildGIRendererRecords(const EnlightenSceneMapping& mapping, const Geo::GeoGuid& system,
    dynamic_array<GIRendererRecord>& records)
{
    records.clear();
    const Hash128 systemHash = HashFromGuid(system);
    const int32_t systemIndex = mapping.FindSystemIndexByInputSystemHash(systemHash);
    const EnlightenRendererInformation* first = mapping.GetSystemRenderer(systemIndex);
    if (first == nullptr)
        return;
    // The run is walked by index in m_Renderers, so the pointer to its first entry is turned into
    // an index; the loop also stops at the end of the list.
    const int32_t count = mapping.GetSystemRendererCount(systemIndex);
    // The mapping checks each system's renderer run against its list when it is read.
    const size_t firstIndex = size_t(first - mapping.m_Renderers.begin());
    for (int32_t r = 0; r < count && firstIndex + size_t(r) < mapping.m_Renderers.size(); ++r)
    {
        const EnlightenRendererInformation& information = mapping.m_Renderers[firstIndex + size_t(r)];
        // May be null. The record is still added, but without the terrain handling below.
        const Object* object = FindGIObjectByInstanceID(information.renderer);
        GIRendererRecord record;
        record.instanceID = information.renderer;
        record.lightmapScaleOffset = mapping.GetRealtimeLightmapScaleOffset(object, information);
        Vector4f chunk;
        if (object != nullptr && mapping.GetTerrainChunkScaleOffset(chunk, information.renderer, systemHash))
        {
            // x and y of the chunk are its scale, z and w its offset.
            record.textureScale = Vector2f(chunk.x, chunk.y);
            record.textureOffset = Vector2f(chunk.z, chunk.w);
            Vector4f uvst;
            if (GetTerrainModuleInterface().GetTerrainChunkDynamicUVST(*object, uvst))
            {
                const Vector4f st = record.lightmapScaleOffset;
                // Applies the chunk's transform first and the lightmap's after it: st.scale x
                // (uvst.scale x u + uvst.offset) + st.offset. With scale 0.5 and offset 0.25
                // outside, and scale 0.5 and offset 0.5 inside, the result is scale 0.25 and
                // offset 0.5.
                record.lightmapScaleOffset = Vector4f(st.x * uvst.x, st.y * uvst.y, st.z + st.x * uvst.z, st.w + st.y * uvst.w);
            }
        }
        records.push_back(record);
    }
}

bool RenderSystemAlbedoAndEmission(EnlightenRuntimeManager& manager, const Geo::GeoGuid& system,
    const EnlightenSceneMapping& mapping, bool renderEmission)
{
    RadiosityData* data = manager.GetRadiosityData().FindSystem(manager.GetRadiosityHash(system));
    if (data == nullptr)
        return false;
    uint8_t* albedoTexels = data->GetAlbedoTextureData();
    uint8_t* emissionTexels = data->GetEmissiveTextureData();
    Enlighten::AlbedoBuffer* albedo = data->GetAlbedoBuffer();
    Enlighten::EmissiveBuffer* emission = data->GetEmissiveBuffer();
    Enlighten::DynamicMaterialWorkspace* workspace = data->GetDynamicMaterialWorkspace();
    // All targets are checked before anything is rendered, so a system lacking one of them is left
    // untouched.
    if (albedoTexels == nullptr || emissionTexels == nullptr || albedo == nullptr || emission == nullptr ||
        workspace == nullptr || data->materialData == nullptr)
        return false;
    int32_t width = 0;
    int32_t height = 0;
    if (!data->GetTextureSize(width, height) || width <= 0 || height <= 0)
        return false;
    const size_t texels = size_t(width) * size_t(height);

    dynamic_array<GIRendererRecord> records(kMemTempAlloc);
    BuildGIRendererRecords(mapping, system, records);
    {
        // Four bytes per texel at the final size, since the one downsample pass halves the doubled
        // render: a 64 x 32 system renders at 128 x 64 into 8192 bytes. The scope frees this block
        // before the emission block is allocated.
        HandOverBlock block(texels * 4);
        if (block.Get() == nullptr ||
            !RenderGIAlbedo(2 * width, 2 * height, records, block.Get(), kHandOverDownsamplePasses,
                kHandOverDilationPasses, kGIMetaAlbedo, true, data->chartMap))
            return false;
        std::memcpy(albedoTexels, block.Get(), texels * 4);
    }
    if (renderEmission)
    {
        // Emission takes eight bytes per texel, twice the albedo's size.
        HandOverBlock block(texels * 8);
        if (block.Get() == nullptr ||
            !RenderGIEmission(2 * width, 2 * height, records, block.Get(), kHandOverDownsamplePasses,
                kHandOverDilationPasses, kGIMetaRealtimeEmission, true, data->chartMap))
            return false;
        std::memcpy(emissionTexels, block.Get(), texels * 8);
    }
    else
    {
        // Clears emission from an earlier hand-over; the kit's emissive buffer is still
        // initialised below, from these zeros.
        std::memset(emissionTexels, 0, texels * 8);
    }

    const Enlighten::ClusterAlbedoWorkspaceMaterialData& materialData = *data->materialData;
    // The last size argument is the byte length of a row, width x 4 for albedo and width x 8 for
    // emission. If the albedo step fails, && skips the emission step and its buffer is not
    // initialised.
    return Enlighten::InitialiseAlbedoBufferFromTexture(materialData, albedoTexels, uint32_t(width), uint32_t(height),
               uint32_t(width) * 4, *albedo) &&
           Enlighten::InitialiseEmissiveBufferFromTexture(workspace, materialData, emissionTexels, uint32_t(width),
               uint32_t(height), uint32_t(width) * 8, *emission);
}
