#pragma once
// A system's albedo workspace material data ("caw" file): for every cluster the texels of the
// albedo image it averages into its albedo and emission. Released with
// ReleaseClusterAlbedoWorkspaceMaterialData. Immutable once read.
//
// Stored form: "QCAW", version 2, cluster count, albedo width and height (1 to 16384), texel
// reference count, per cluster its range of references (first, count), then the references
// (uint32 texel index below width x height), then the material count, the materials' GUIDs and,
// when there is at least one material, each cluster's material (an index below the count, or
// kNoClusterMaterial). The materials name the surfaces whose emission may be set at run time.
#include <cstdint>

#include "Runtime/GI/Kit/Data/RadSystemCore.h"
#include "Runtime/GI/Kit/GeoGuid.h"
#include "Runtime/GI/Kit/GeoStream.h"

namespace Enlighten
{
struct ClusterAlbedoWorkspaceMaterialData
{
    uint32_t m_ClusterCount = 0;
    uint32_t m_AlbedoWidth = 0;
    uint32_t m_AlbedoHeight = 0;
    uint32_t m_TexelReferenceCount = 0;
    FormFactorRange* m_ClusterTexels = nullptr;
    uint32_t* m_TexelReferences = nullptr;
    uint32_t m_MaterialCount = 0;
    Geo::GeoGuid* m_MaterialGuids = nullptr;
    /// m_ClusterCount entries when there are materials, else null.
    uint32_t* m_ClusterMaterials = nullptr;
};

constexpr uint32_t kClusterAlbedoWorkspaceVersion = 2;
/// The material of a cluster that belongs to none.
constexpr uint32_t kNoClusterMaterial = 0xFFFFFFFFu;

/// Reads and checks the data; null (reported) when refused.
ClusterAlbedoWorkspaceMaterialData* ReadClusterAlbedoWorkspaceMaterialData(Geo::IGeoInputStream* stream);
bool WriteClusterAlbedoWorkspaceMaterialData(Geo::IGeoStream& stream, const ClusterAlbedoWorkspaceMaterialData& data);
void ReleaseClusterAlbedoWorkspaceMaterialData(ClusterAlbedoWorkspaceMaterialData* data);
} // namespace Enlighten
