/*
 * Loads, checks, stores and frees an input workspace: an array of clusters and, for each output
 * texel, pairs of a cluster index and a weight. The reader validates the sizes in a local record,
 * then allocates the real one, reads both arrays into it and returns it only if their contents
 * pass the check. The writer keeps the same order, with the counts ahead of the arrays whose
 * lengths they give.
 */
#include "Runtime/GI/Kit/Data/InputWorkspace.h"

#include "Runtime/GI/Kit/Data/KitStreamIO.h"
#include "Runtime/GI/Kit/GeoMemory.h"

namespace Enlighten
{
namespace
{
constexpr uint32_t kInputWorkspaceMagic = MakeKitMagic('Q', 'I', 'W', 'S');
constexpr const char* kInputWorkspaceReader = "ReadInputWorkspace";

// Walks the clusters and then each pair of each output texel, stopping at the first bad value, so
// that users of the workspace can index clusters by a pair without testing the index against the
// count.
bool InputWorkspaceIsSound(const InputWorkspace& workspace)
{
    for (uint32_t i = 0; i < workspace.m_ClusterCount; ++i)
    {
        const InputCluster& cluster = workspace.m_Clusters[i];
        // Tests 13 floats in a row starting at the centre, so it depends on the field order and
        // packing of InputCluster; a field moved or inserted there changes what is covered.
        if (!AllFinite(&cluster.m_Centre[0], 13) || cluster.m_Area < 0.0f)
            return false;
    }
    const uint64_t texels = uint64_t(workspace.m_OutputWidth) * workspace.m_OutputHeight;
    for (uint64_t t = 0; t < texels; ++t)
    {
        for (const ClusterWeight& pair : workspace.m_Texels[t].m_Pairs)
        {
            if (!AllFiniteNonNegative(&pair.m_Weight, 1))
                return false;
            // An unused pair must have weight 0, and a used one must name an existing cluster.
            // With 5 clusters, cluster 4 at weight 0.5 passes and cluster 5 does not; kNoCluster
            // passes at weight 0 and fails at 0.5.
            if (pair.m_Cluster == kNoCluster ? pair.m_Weight != 0.0f : pair.m_Cluster >= workspace.m_ClusterCount)
                return false;
        }
    }
    return true;
}
} // namespace

InputWorkspace* ReadInputWorkspace(Geo::IGeoInputStream* stream)
{
    if (stream == nullptr)
        return nullptr;
    KitStreamReader reader(*stream);
    // Filled before the heap record is made, so a bad header or size returns with nothing to free.
    InputWorkspace header;
    if (!reader.ReadHeader(kInputWorkspaceMagic, kInputWorkspaceVersion))
    {
        ReportKitReadFailure(kInputWorkspaceReader, "invalid data format");
        return nullptr;
    }
    if (!reader.ReadU32(header.m_ClusterCount) || !reader.ReadU32(header.m_OutputWidth) ||
        !reader.ReadU32(header.m_OutputHeight) || header.m_OutputWidth == 0 || header.m_OutputHeight == 0 ||
        header.m_OutputWidth > kMaxKitTextureSize || header.m_OutputHeight > kMaxKitTextureSize)
    {
        ReportKitReadFailure(kInputWorkspaceReader, "corrupt data");
        return nullptr;
    }
    InputWorkspace* workspace = Geo::GeoNew<InputWorkspace>("InputWorkspace");
    if (workspace == nullptr)
        return nullptr;
    *workspace = header;
    // Both flags start false, so texels that were never attempted count as failed in the test
    // below.
    bool clustersOk = false;
    bool texelsOk = false;
    workspace->m_Clusters = static_cast<InputCluster*>(
        reader.ReadBlock(header.m_ClusterCount, sizeof(InputCluster), "InputWorkspace clusters", clustersOk));
    if (clustersOk)
    {
        workspace->m_Texels = static_cast<TexelClusterWeights*>(reader.ReadBlock(
            uint64_t(header.m_OutputWidth) * header.m_OutputHeight, sizeof(TexelClusterWeights), "InputWorkspace texels",
            texelsOk));
    }
    // The content check comes last because it walks both arrays and may run only when both were
    // read.
    if (!clustersOk || !texelsOk || !InputWorkspaceIsSound(*workspace))
    {
        ReportKitReadFailure(kInputWorkspaceReader, "corrupt data");
        ReleaseInputWorkspace(workspace);
        return nullptr;
    }
    return workspace;
}

bool WriteInputWorkspace(Geo::IGeoStream& stream, const InputWorkspace& workspace)
{
    KitStreamWriter writer(stream);
    writer.WriteHeader(kInputWorkspaceMagic, kInputWorkspaceVersion);
    writer.WriteU32(workspace.m_ClusterCount);
    writer.WriteU32(workspace.m_OutputWidth);
    writer.WriteU32(workspace.m_OutputHeight);
    // Both arrays are stored as their memory image, so a layout change in InputCluster or
    // TexelClusterWeights changes the stored form as well.
    writer.WriteBytes(workspace.m_Clusters, uint64_t(workspace.m_ClusterCount) * sizeof(InputCluster));
    writer.WriteBytes(workspace.m_Texels,
        uint64_t(workspace.m_OutputWidth) * workspace.m_OutputHeight * sizeof(TexelClusterWeights));
    return writer.IsOk();
}

// Also serves the reader's failure path, where the texels may not have been read. The arrays go
// before the record that holds their pointers.
void ReleaseInputWorkspace(InputWorkspace* workspace)
{
    if (workspace == nullptr)
        return;
    Geo::GeoFree(workspace->m_Clusters, __FILE__, __LINE__, "InputWorkspace clusters");
    Geo::GeoFree(workspace->m_Texels, __FILE__, __LINE__, "InputWorkspace texels");
    Geo::GeoDelete(workspace, "InputWorkspace");
}
} // namespace Enlighten
