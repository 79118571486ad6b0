#pragma once
// Materials whose emission a script sets at run time to a plain colour. A material named in the
// albedo workspace material data is made dynamic in a system's dynamic material workspace; its
// clusters then take the material's colour (linear RGB) in place of the mean of the rendered
// emission image whenever the emissive buffer is rebuilt, so a colour change costs a buffer
// rebuild and no render. The lookup workspace is the caller's scratch block (16-byte aligned, of
// CalcMaterialGuidsLookupWorkspaceSize bytes) in which each call gathers the material's clusters.
#include <cstdint>

#include "Runtime/GI/Kit/GeoGuid.h"

namespace Enlighten
{
struct ClusterAlbedoWorkspaceMaterialData;
struct DynamicMaterialWorkspace;
struct EmissiveBuffer;

/// Bytes of the lookup workspace (at least 16, so that it can always be allocated).
uint64_t CalcMaterialGuidsLookupWorkspaceSize(const ClusterAlbedoWorkspaceMaterialData& materialData);

/// Marks the material's clusters dynamic (a cluster already dynamic keeps its colour; a new one
/// starts black). False when the material data does not name the material, no cluster has it or
/// the workspace does not belong to the material data.
bool InitialiseMaterialEmissiveAsDynamic(DynamicMaterialWorkspace& workspace,
    const ClusterAlbedoWorkspaceMaterialData& materialData, const Geo::GeoGuid& material, void* lookupWorkspace);
/// Sets the colour of the material's dynamic clusters; false as above, or when none of them was
/// made dynamic, or for a colour that is not finite or is negative.
bool SetMaterialEmissiveColour(DynamicMaterialWorkspace& workspace, const ClusterAlbedoWorkspaceMaterialData& materialData,
    const Geo::GeoGuid& material, const float linearColour[3], void* lookupWorkspace);

/// Sets the dynamic clusters of the emissive buffer to their colours; false (nothing changed) when
/// the workspace and the buffer are not of one system.
bool UpdateEmissiveBuffer(const DynamicMaterialWorkspace& workspace, const ClusterAlbedoWorkspaceMaterialData& materialData,
    EmissiveBuffer& emission);

/// The emissive buffer from the emission image as InitialiseEmissiveBufferFromTexture builds it,
/// with the dynamic clusters of `workspace` (which may be null) set to their colours.
bool InitialiseEmissiveBufferFromTexture(const DynamicMaterialWorkspace* workspace,
    const ClusterAlbedoWorkspaceMaterialData& materialData, const uint8_t* texels, uint32_t width, uint32_t height,
    uint32_t rowBytes, EmissiveBuffer& emission);
} // namespace Enlighten
