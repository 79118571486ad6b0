#pragma once
// A probe set as the kit's update manager holds it: its precomputed core (owned by the engine),
// the engine's output buffer its probes' L2 coefficients are written into, the environment it
// sees, its update count and a counter of the outputs written. Made by the update manager,
// released with Release.
//
// Threads: the command thread owns every field but the update count and the output counter,
// which the main thread may read at any time.
#include <atomic>
#include <cstdint>

#include "Runtime/GI/Kit/CpuSystem.h"

class SphericalHarmonicsL2;

namespace Enlighten
{
struct RadProbeSetCore;

class CpuProbeSet final : public Geo::IGeoReleasable
{
public:
    /// The probe set over `core` writing into `output` (`outputBytes` bytes, room for every probe's
    /// 27 floats); null when either is missing or too small, or the allocator fails.
    static CpuProbeSet* Create(const RadProbeSetCore* core, SphericalHarmonicsL2* output, uint64_t outputBytes);
    void Release() override;

    // Operations of the command thread (probe-set commands).
    /// Stores the environment's identifier, changed or not.
    void SetEnvironmentId(Geo::GeoGuid environment) { m_EnvironmentId = environment; }
    void SetUpdateCount(int32_t count) { m_UpdateCount.store(count, std::memory_order_relaxed); }
    void CountSolve();
    void CountOutputWritten() { m_OutputCounter.fetch_add(1, std::memory_order_release); }

    const Geo::GeoGuid& GetId() const;
    const RadProbeSetCore* GetCore() const { return m_Core; }
    SphericalHarmonicsL2* GetOutput() const { return m_Output; }
    uint64_t GetOutputProbeCount() const { return m_OutputProbes; }
    const Geo::GeoGuid& GetEnvironmentId() const { return m_EnvironmentId; }

    /// Any thread.
    int32_t GetUpdateCount() const { return m_UpdateCount.load(std::memory_order_relaxed); }
    /// How many times the output was written; a change tells the engine its probes changed. Any thread.
    uint32_t GetOutputCounter() const { return m_OutputCounter.load(std::memory_order_acquire); }

private:
    CpuProbeSet() = default;
    ~CpuProbeSet() override = default;

    const RadProbeSetCore* m_Core = nullptr;
    SphericalHarmonicsL2* m_Output = nullptr;
    uint64_t m_OutputProbes = 0;
    Geo::GeoGuid m_EnvironmentId;
    std::atomic<int32_t> m_UpdateCount{kUpdateEveryFrame};
    std::atomic<uint32_t> m_OutputCounter{0};
};
} // namespace Enlighten
