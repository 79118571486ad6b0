#pragma once
// A probe set's radiosity core ("rpc" file): the probe set's GUID, the systems its probes see,
// per probe the clusters it sees with their 9 SH-basis solid-angle weights, and per probe its
// environment SH weights. The probes' positions are the engine's ("pos" file). Released with
// ReleaseRadProbeSetCore. Immutable once read.
//
// Stored form: "QRPC", version 1, the GUID, probe count, system count, entry count, the systems'
// GUIDs, per probe its range of entries (first, count), the entries (uint32 system index below
// the system count, uint32 cluster of that system, 9 floats), then per probe 9 floats of
// environment weights. A cluster index is checked against its system when the probe set is
// solved with that system's data.
#include <cstdint>

#include "Runtime/GI/Kit/Data/RadSystemCore.h"
#include "Runtime/GI/Kit/GeoGuid.h"
#include "Runtime/GI/Kit/GeoStream.h"

namespace Enlighten
{
struct ProbeClusterEntry
{
    uint32_t m_System;
    uint32_t m_Cluster;
    float m_Weights[kShCoefficients];
};
static_assert(sizeof(ProbeClusterEntry) == 44, "an entry is stored as 44 bytes");

struct RadProbeSetCore
{
    Geo::GeoGuid m_ProbeSetId;
    uint32_t m_ProbeCount = 0;
    uint32_t m_SystemCount = 0;
    uint32_t m_EntryCount = 0;
    Geo::GeoGuid* m_Systems = nullptr;
    FormFactorRange* m_ProbeEntries = nullptr;
    ProbeClusterEntry* m_Entries = nullptr;
    ClusterEnvironmentWeights* m_Environment = nullptr;
};

constexpr uint32_t kRadProbeSetCoreVersion = 1;

/// Reads and checks a core; null (reported "ReadRadProbeSetCore failed : ...") when refused.
RadProbeSetCore* ReadRadProbeSetCore(Geo::IGeoInputStream* stream);
bool WriteRadProbeSetCore(Geo::IGeoStream& stream, const RadProbeSetCore& core);
void ReleaseRadProbeSetCore(RadProbeSetCore* core);
} // namespace Enlighten
