/*
 * Builds a probe set in one kit-allocator block around a core and an output buffer it only points
 * to, and counts its remaining solves down without a lock.
 */
#include "Runtime/GI/Kit/CpuProbeSet.h"

#include <new>

#include "Runtime/GI/Kit/Data/RadProbeSetCore.h"
#include "Runtime/GI/Kit/GeoMemory.h"
#include "Runtime/Math/SphericalHarmonicsL2.h"

namespace Enlighten
{
CpuProbeSet* CpuProbeSet::Create(const RadProbeSetCore* core, SphericalHarmonicsL2* output, uint64_t outputBytes)
{
    // Dividing the bytes avoids a product that could overflow: at 27 floats (108 bytes) a probe,
    // 1000 bytes hold 9, so a core of 10 is refused.
    if (core == nullptr || output == nullptr || outputBytes / sizeof(SphericalHarmonicsL2) < core->m_ProbeCount)
        return nullptr;
    void* block = Geo::GeoAlignedMalloc(sizeof(CpuProbeSet), 16, __FILE__, __LINE__, "CpuProbeSet");
    if (block == nullptr)
        return nullptr;
    CpuProbeSet* probeSet = new (block) CpuProbeSet();
    probeSet->m_Core = core;
    probeSet->m_Output = output;
    probeSet->m_OutputProbes = outputBytes / sizeof(SphericalHarmonicsL2);
    return probeSet;
}

void CpuProbeSet::Release()
{
    this->~CpuProbeSet();
    Geo::GeoFree(this, __FILE__, __LINE__, "CpuProbeSet");
}

const Geo::GeoGuid& CpuProbeSet::GetId() const
{
    return m_Core->m_ProbeSetId;
}

void CpuProbeSet::CountSolve()
{
    int32_t count = m_UpdateCount.load(std::memory_order_relaxed);
    // A failed exchange reloads count, so a value set meanwhile is tested afresh.
    while (count > 0 && !m_UpdateCount.compare_exchange_weak(count, count - 1, std::memory_order_relaxed))
    {
    }
}
} // namespace Enlighten
