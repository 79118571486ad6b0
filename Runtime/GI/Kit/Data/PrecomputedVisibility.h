#pragma once
// A system's precomputed visibility ("vis" file): per cluster up to four sample points from which
// shadow rays leave towards the lights. One 16-byte aligned block from the kit allocator holds the
// record and its samples; released with ReleasePrecomputedVisibility. Immutable once read.
//
// Stored form: "QVIS", version 1, cluster count, then per cluster the sample count (0 to 4) and
// four points of 3 floats (unused points are zero).
#include <cstdint>

#include "Runtime/GI/Kit/GeoStream.h"

namespace Enlighten
{
constexpr int32_t kVisibilitySamplesPerCluster = 4;

struct ClusterVisibilitySamples
{
    uint32_t m_SampleCount;
    float m_Points[kVisibilitySamplesPerCluster][3];
};
static_assert(sizeof(ClusterVisibilitySamples) == 52, "a cluster's samples are stored as 52 bytes");

struct PrecomputedVisibility
{
    uint32_t m_ClusterCount = 0;
    /// Inside the same block, right after the record.
    ClusterVisibilitySamples* m_Clusters = nullptr;
};

constexpr uint32_t kPrecomputedVisibilityVersion = 1;

/// Reads and checks the data; null (reported) when refused or out of memory.
PrecomputedVisibility* ReadPrecomputedVisibility(Geo::IGeoInputStream* stream);
bool WritePrecomputedVisibility(Geo::IGeoStream& stream, const PrecomputedVisibility& visibility);
/// Frees the block; null is ignored.
void ReleasePrecomputedVisibility(PrecomputedVisibility* visibility);
} // namespace Enlighten
