/*
 * Keeps run-time emissive colours for chosen materials and lays them over an emissive buffer. The
 * alpha slot of each workspace colour serves as the flag for a dynamic cluster. A material is
 * first marked dynamic, then given a colour, and the colour reaches the emissive buffer when that
 * is next updated or rebuilt. Marking and colouring both find the material's clusters by a search
 * that writes their indices into the caller's scratch block.
 */
#include "Runtime/GI/Kit/Data/DynamicMaterialEmission.h"

#include <cmath>

#include "Runtime/GI/Kit/Data/ClusterAlbedoWorkspaceMaterialData.h"
#include "Runtime/GI/Kit/Data/ClusterMaterialBuffers.h"

namespace Enlighten
{
namespace
{
// A dynamic cluster's alpha in the workspace; a static cluster keeps the zero it was laid out with.
constexpr float kDynamicClusterMark = 1.0f;

// The clusters of the material written into the lookup workspace; their count, 0 when the
// material is unknown or the workspace does not match the material data.
uint32_t GatherMaterialClusters(const DynamicMaterialWorkspace& workspace,
    const ClusterAlbedoWorkspaceMaterialData& materialData, const Geo::GeoGuid& material, void* lookupWorkspace)
{
    // Material data without materials has a null cluster list, so it ends here as "no clusters".
    if (lookupWorkspace == nullptr || materialData.m_ClusterMaterials == nullptr ||
        workspace.m_ClusterCount != materialData.m_ClusterCount)
        return 0;
    uint32_t index = kNoClusterMaterial;
    for (uint32_t m = 0; m < materialData.m_MaterialCount; ++m)
    {
        // The first entry with this GUID wins; clusters that carry the index of a later duplicate
        // are not gathered.
        if (materialData.m_MaterialGuids[m] == material)
        {
            index = m;
            break;
        }
    }
    // This return is essential: clusters without a material store the same marker value, so going
    // on with it would gather all of them.
    if (index == kNoClusterMaterial)
        return 0;
    uint32_t* clusters = static_cast<uint32_t*>(lookupWorkspace);
    uint32_t count = 0;
    for (uint32_t k = 0; k < materialData.m_ClusterCount; ++k)
    {
        // Each cluster is added at most once, so one uint32_t per cluster is enough scratch space.
        // For cluster materials {2, 0, 2} and index 2 the block receives 0 and 2, and the count is
        // 2.
        if (materialData.m_ClusterMaterials[k] == index)
            clusters[count++] = k;
    }
    return count;
}
} // namespace

uint64_t CalcMaterialGuidsLookupWorkspaceSize(const ClusterAlbedoWorkspaceMaterialData& materialData)
{
    const uint64_t bytes = uint64_t(materialData.m_ClusterCount) * sizeof(uint32_t);
    // Rounds up to a multiple of 16: 3 clusters need 12 bytes and get 16, 5 need 20 and get 32,
    // and none still gets 16.
    return bytes < 16 ? 16 : (bytes + 15) / 16 * 16;
}

bool InitialiseMaterialEmissiveAsDynamic(DynamicMaterialWorkspace& workspace,
    const ClusterAlbedoWorkspaceMaterialData& materialData, const Geo::GeoGuid& material, void* lookupWorkspace)
{
    const uint32_t count = GatherMaterialClusters(workspace, materialData, material, lookupWorkspace);
    const uint32_t* clusters = static_cast<const uint32_t*>(lookupWorkspace);
    for (uint32_t i = 0; i < count; ++i)
    {
        float* colour = workspace.m_Colours[clusters[i]];
        // The flag is assigned from this constant and not computed, so the exact float comparison
        // is reliable.
        if (colour[3] != kDynamicClusterMark)
        {
            colour[0] = colour[1] = colour[2] = 0.0f;
            colour[3] = kDynamicClusterMark;
        }
    }
    return count > 0;
}

// Changes the workspace only; an emissive buffer shows the new colour after UpdateEmissiveBuffer
// or a rebuild from the image.
bool SetMaterialEmissiveColour(DynamicMaterialWorkspace& workspace, const ClusterAlbedoWorkspaceMaterialData& materialData,
    const Geo::GeoGuid& material, const float linearColour[3], void* lookupWorkspace)
{
    // All three channels are checked before the first write, so a refused colour leaves the
    // workspace as it was. The finite test is needed for NaN, which the comparison with 0 lets
    // through.
    for (int c = 0; c < 3; ++c)
    {
        if (!std::isfinite(linearColour[c]) || linearColour[c] < 0.0f)
            return false;
    }
    const uint32_t count = GatherMaterialClusters(workspace, materialData, material, lookupWorkspace);
    const uint32_t* clusters = static_cast<const uint32_t*>(lookupWorkspace);
    bool any = false;
    for (uint32_t i = 0; i < count; ++i)
    {
        float* colour = workspace.m_Colours[clusters[i]];
        if (colour[3] != kDynamicClusterMark)
            continue;
        colour[0] = linearColour[0];
        colour[1] = linearColour[1];
        colour[2] = linearColour[2];
        any = true;
    }
    return any;
}

bool InitialiseEmissiveBufferFromTexture(const DynamicMaterialWorkspace* workspace,
    const ClusterAlbedoWorkspaceMaterialData& materialData, const uint8_t* texels, uint32_t width, uint32_t height,
    uint32_t rowBytes, EmissiveBuffer& emission)
{
    // The first argument selects the overload from ClusterMaterialBuffers.h, so this is not a
    // recursive call. It writes every cluster, which is why the dynamic colours have to be applied
    // after it.
    if (!InitialiseEmissiveBufferFromTexture(materialData, texels, width, height, rowBytes, emission))
        return false;
    if (workspace != nullptr)
        UpdateEmissiveBuffer(*workspace, materialData, emission);
    return true;
}

// Static clusters keep what the buffer already holds, so after a colour change this can be called
// alone, without the emission image.
bool UpdateEmissiveBuffer(const DynamicMaterialWorkspace& workspace, const ClusterAlbedoWorkspaceMaterialData& materialData,
    EmissiveBuffer& emission)
{
    if (workspace.m_ClusterCount != emission.m_ClusterCount || workspace.m_ClusterCount != materialData.m_ClusterCount)
        return false;
    for (uint32_t k = 0; k < emission.m_ClusterCount; ++k)
    {
        const float* colour = workspace.m_Colours[k];
        if (colour[3] != kDynamicClusterMark)
            continue;
        // Only the colour is copied; the buffer's own alpha stays as it is.
        emission.m_Colours[k][0] = colour[0];
        emission.m_Colours[k][1] = colour[1];
        emission.m_Colours[k][2] = colour[2];
    }
    return true;
}
} // namespace Enlighten
