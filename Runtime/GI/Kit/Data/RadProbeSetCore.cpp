/*
 * Loads, stores and frees the data that ties a probe set to the clusters its probes see. The
 * reader takes the fixed fields into a local record, copies them to an allocated core, reads four
 * arrays in file order and then checks ranges, indices and weights across them. The writer must
 * keep that same order, since the file holds no offsets or tags. The release function serves
 * finished cores as well as those given up halfway through a read.
 */
#include "Runtime/GI/Kit/Data/RadProbeSetCore.h"

#include "Runtime/GI/Kit/Data/KitStreamIO.h"
#include "Runtime/GI/Kit/GeoMemory.h"

namespace Enlighten
{
namespace
{
constexpr uint32_t kRadProbeSetCoreMagic = MakeKitMagic('Q', 'R', 'P', 'C');
constexpr const char* kProbeSetCoreReader = "ReadRadProbeSetCore";

// Needs all the arrays loaded, since it indexes them by the stored counts without looking for
// null.
bool RadProbeSetCoreIsSound(const RadProbeSetCore& core)
{
    for (uint32_t i = 0; i < core.m_ProbeCount; ++i)
    {
        const FormFactorRange& range = core.m_ProbeEntries[i];
        // The sum is taken in 64 bits: a first entry of 0xFFFFFFFF with a count of 1 would wrap to
        // 0 in 32 bits and pass.
        if (uint64_t(range.m_First) + range.m_Count > core.m_EntryCount ||
            !AllFinite(core.m_Environment[i].m_Weights, kShCoefficients))
            return false;
    }
    for (uint32_t i = 0; i < core.m_EntryCount; ++i)
    {
        // Only the system index can be checked here, as the core does not hold the cluster counts
        // of its systems.
        if (core.m_Entries[i].m_System >= core.m_SystemCount || !AllFinite(core.m_Entries[i].m_Weights, kShCoefficients))
            return false;
    }
    return true;
}
} // namespace

RadProbeSetCore* ReadRadProbeSetCore(Geo::IGeoInputStream* stream)
{
    if (stream == nullptr)
        return nullptr;
    KitStreamReader reader(*stream);
    if (!reader.ReadHeader(kRadProbeSetCoreMagic, kRadProbeSetCoreVersion))
    {
        ReportKitReadFailure(kProbeSetCoreReader, "invalid data format");
        return nullptr;
    }
    // The counts go to a local record first, so a file that ends here is refused with nothing to
    // free.
    RadProbeSetCore header;
    if (!reader.ReadGuid(header.m_ProbeSetId) || !reader.ReadU32(header.m_ProbeCount) ||
        !reader.ReadU32(header.m_SystemCount) || !reader.ReadU32(header.m_EntryCount))
    {
        ReportKitReadFailure(kProbeSetCoreReader, "corrupt data");
        return nullptr;
    }
    RadProbeSetCore* core = Geo::GeoNew<RadProbeSetCore>("RadProbeSetCore");
    if (core == nullptr)
        return nullptr;
    *core = header;
    bool ok = false;
    core->m_Systems = static_cast<Geo::GeoGuid*>(
        reader.ReadBlock(header.m_SystemCount, sizeof(Geo::GeoGuid), "RadProbeSetCore systems", ok));
    // Each array is read only if the one before it arrived. ReadBlock resets ok, so reading on
    // after a failure could turn it back to true.
    if (ok)
        core->m_ProbeEntries = static_cast<FormFactorRange*>(
            reader.ReadBlock(header.m_ProbeCount, sizeof(FormFactorRange), "RadProbeSetCore ranges", ok));
    if (ok)
        core->m_Entries = static_cast<ProbeClusterEntry*>(
            reader.ReadBlock(header.m_EntryCount, sizeof(ProbeClusterEntry), "RadProbeSetCore entries", ok));
    if (ok)
        core->m_Environment = static_cast<ClusterEnvironmentWeights*>(reader.ReadBlock(
            header.m_ProbeCount, sizeof(ClusterEnvironmentWeights), "RadProbeSetCore environment", ok));
    // The order matters: after a failed block some arrays are still null, and the check would read
    // through them.
    if (!ok || !RadProbeSetCoreIsSound(*core))
    {
        ReportKitReadFailure(kProbeSetCoreReader, "corrupt data");
        ReleaseRadProbeSetCore(core);
        return nullptr;
    }
    return core;
}

bool WriteRadProbeSetCore(Geo::IGeoStream& stream, const RadProbeSetCore& core)
{
    KitStreamWriter writer(stream);
    writer.WriteHeader(kRadProbeSetCoreMagic, kRadProbeSetCoreVersion);
    writer.WriteGuid(core.m_ProbeSetId);
    writer.WriteU32(core.m_ProbeCount);
    writer.WriteU32(core.m_SystemCount);
    writer.WriteU32(core.m_EntryCount);
    writer.WriteBytes(core.m_Systems, uint64_t(core.m_SystemCount) * sizeof(Geo::GeoGuid));
    writer.WriteBytes(core.m_ProbeEntries, uint64_t(core.m_ProbeCount) * sizeof(FormFactorRange));
    writer.WriteBytes(core.m_Entries, uint64_t(core.m_EntryCount) * sizeof(ProbeClusterEntry));
    writer.WriteBytes(core.m_Environment, uint64_t(core.m_ProbeCount) * sizeof(ClusterEnvironmentWeights));
    return writer.IsOk();
}

void ReleaseRadProbeSetCore(RadProbeSetCore* core)
{
    if (core == nullptr)
        return;
    Geo::GeoFree(core->m_Systems, __FILE__, __LINE__, "RadProbeSetCore systems");
    Geo::GeoFree(core->m_ProbeEntries, __FILE__, __LINE__, "RadProbeSetCore ranges");
    Geo::GeoFree(core->m_Entries, __FILE__, __LINE__, "RadProbeSetCore entries");
    Geo::GeoFree(core->m_Environment, __FILE__, __LINE__, "RadProbeSetCore environment");
    Geo::GeoDelete(core, "RadProbeSetCore");
}
} // namespace Enlighten
