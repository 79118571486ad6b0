#pragma once
// A system's input workspace ("iws" file): its clusters, the small quads its surfaces are
// divided into, and for every output texel up to four (cluster, weight) pairs that say which
// clusters light the texel. Made by the precompute tool, read once per system, released with
// ReleaseInputWorkspace. Immutable once read: any thread may read it.
//
// Stored form: "QIWS", version 1, cluster count, output width, output height (1 to 16384), the
// clusters (13 floats each) and width x height texels of four (uint32 cluster, float weight)
// pairs; an unused pair is (kNoCluster, 0).
#include <cstdint>

#include "Runtime/GI/Kit/GeoStream.h"

namespace Enlighten
{
struct InputCluster
{
    float m_Centre[3];
    float m_Normal[3];
    float m_Area;
    /// Half of the quad's extent along its two axes.
    float m_AxisU[3];
    float m_AxisV[3];
};
static_assert(sizeof(InputCluster) == 52, "a cluster is stored as 13 floats");

struct ClusterWeight
{
    uint32_t m_Cluster;
    float m_Weight;
};

constexpr int32_t kTexelClusterWeights = 4;

struct TexelClusterWeights
{
    ClusterWeight m_Pairs[kTexelClusterWeights];
};
static_assert(sizeof(TexelClusterWeights) == 32, "a texel's pairs are stored as 32 bytes");

struct InputWorkspace
{
    uint32_t m_ClusterCount = 0;
    uint32_t m_OutputWidth = 0;
    uint32_t m_OutputHeight = 0;
    InputCluster* m_Clusters = nullptr;
    /// m_OutputWidth x m_OutputHeight entries, row-major.
    TexelClusterWeights* m_Texels = nullptr;
};

constexpr uint32_t kInputWorkspaceVersion = 1;

/// Reads and checks a workspace; null (reported "ReadInputWorkspace failed : ...") when the data
/// is refused or the kit's allocator fails.
InputWorkspace* ReadInputWorkspace(Geo::IGeoInputStream* stream);
/// Writes the stored form; false when a write failed.
bool WriteInputWorkspace(Geo::IGeoStream& stream, const InputWorkspace& workspace);
/// Frees the arrays and the workspace; null is ignored.
void ReleaseInputWorkspace(InputWorkspace* workspace);
} // namespace Enlighten
