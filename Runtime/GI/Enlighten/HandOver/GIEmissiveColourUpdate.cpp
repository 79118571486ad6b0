/*
 * Sets one material's emission to a plain colour in a loaded system and rebuilds that system's
 * emissive buffer. The colour goes into the kit's material workspace first, and the rebuild then
 * reads the workspace together with the stored emission texels, so the two steps cannot be
 * swapped. A null data block, workspace, buffer or texel pointer ends the call before anything is
 * changed.
 */
#include "Runtime/GI/Enlighten/HandOver/GIEmissiveColourUpdate.h"

#include "Runtime/GI/Enlighten/RadiosityData/RadiosityData.h"
#include "Runtime/GI/Kit/Data/ClusterAlbedoWorkspaceMaterialData.h"
#include "Runtime/GI/Kit/Data/ClusterMaterialBuffers.h"
#include "Runtime/GI/Kit/Data/DynamicMaterialEmission.h"
#include "Runtime/GI/Kit/GeoMemory.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/ColorUtilities.h"

bool FastUpdateEmissiveColour(const Geo::GeoGuid& material, RadiosityData* data, const ColorRGBAf& colour)
{
    if (data == nullptr || data->materialData == nullptr)
        return false;
    Enlighten::DynamicMaterialWorkspace* workspace = data->GetDynamicMaterialWorkspace();
    Enlighten::EmissiveBuffer* emission = data->GetEmissiveBuffer();
    const uint8_t* texels = data->GetEmissiveTextureData();
    if (workspace == nullptr || emission == nullptr || texels == nullptr)
        return false;
    const float linear[3] = {GammaToLinearSpace(colour.r), GammaToLinearSpace(colour.g), GammaToLinearSpace(colour.b)};

    const Enlighten::ClusterAlbedoWorkspaceMaterialData& materialData = *data->materialData;
    // Scratch memory for the material lookup, sized from this system's material data and shared by
    // the two calls below. It is freed before their answers are checked, so a refusal does not
    // leak it.
    void* lookup = Geo::GeoAlignedMalloc(size_t(Enlighten::CalcMaterialGuidsLookupWorkspaceSize(materialData)), 16,
        __FILE__, __LINE__, "Enlighten::CalcMaterialGuidsLookupWorkspaceSize(radData->materialData) 16");
    if (lookup == nullptr)
        return false;
    // Both are always asked, so a material made dynamic keeps that state even when its colour is refused.
    const bool dynamic = Enlighten::InitialiseMaterialEmissiveAsDynamic(*workspace, materialData, material, lookup);
    const bool coloured = Enlighten::SetMaterialEmissiveColour(*workspace, materialData, material, linear, lookup);
    Geo::GeoFree(lookup, __FILE__, __LINE__, "emissiveWorkspaceMemory");
    if (!dynamic || !coloured)
        return false;

    int32_t width = 0;
    int32_t height = 0;
    if (!data->GetTextureSize(width, height))
        return false;
    // A row is eight bytes per texel, so an image 4 wide has rows of 32 bytes.
    return Enlighten::InitialiseEmissiveBufferFromTexture(workspace, materialData, texels, uint32_t(width),
        uint32_t(height), uint32_t(width) * 8, *emission);
}
