#pragma once
// Test helper for the update manager: closed enclosures (every cluster sees every other one
// equally, form factors summing to 1, so a converged enclosure of albedo rho and emission e has
// B = e / (1 - rho) everywhere), added the way the engine adds a system, and a probe set over
// an enclosure's clusters.
#include <cstdint>
#include <vector>

#include "Runtime/GI/Kit/Data/RadProbeSetCore.h"
#include "Runtime/GI/Kit/MultithreadCpuUpdateManager.h"
#include "Runtime/GI/Kit/Tests/KitSolverScene.h"
#include "Runtime/GI/Kit/Tests/Rgb9e5Decoding.h"

struct EnclosureSystem
{
    EnclosureSystem(uint64_t id, uint32_t clusters, float albedo, float emission)
        : m_Scene(clusters), m_Irradiance(clusters, 0u), m_Directionality(clusters, 0u)
    {
        std::vector<std::vector<float>> matrix(clusters, std::vector<float>(clusters, 0.0f));
        for (uint32_t k = 0; k < clusters; ++k)
        {
            for (uint32_t j = 0; j < clusters; ++j)
                matrix[k][j] = j == k ? 0.0f : 1.0f / float(clusters - 1);
            m_Scene.SetMaterial(k, albedo, emission);
        }
        m_Scene.SetFormFactors(matrix);
        m_Scene.m_Core.m_SystemId = {id, 0x5157u};
        m_Outputs[Enlighten::kSolutionOutputIrradiance] = {m_Irradiance.data(), clusters * 4, clusters, 1};
        m_Outputs[Enlighten::kSolutionOutputDirectionality] = {m_Directionality.data(), clusters * 4, clusters, 1};
    }

    Geo::GeoGuid Id() const { return m_Scene.m_Core.m_SystemId; }
    /// Texel t's irradiance, read back from the RGB9e5 output (red channel).
    float Irradiance(uint32_t texel) const
    {
        float rgb[3];
        DecodeRgb9e5ForTest(m_Irradiance[texel], rgb);
        return rgb[0];
    }

    KitSolverScene m_Scene;
    std::vector<uint32_t> m_Irradiance;
    std::vector<uint32_t> m_Directionality;
    Enlighten::SolutionOutputTexture m_Outputs[Enlighten::kSolutionOutputCount] = {};
};

/// Allocates the system, adds it, attaches a solution space over its outputs and hands over its
/// albedo and emission, as the engine does; the system, or null when a step was refused.
inline Enlighten::CpuSystem* AddEnclosure(Enlighten::MultithreadCpuUpdateManager& manager, EnclosureSystem& enclosure)
{
    Enlighten::CpuSystem* system = manager.AllocateSystem(&enclosure.m_Scene.m_Core, &enclosure.m_Scene.m_Workspace, nullptr);
    if (system == nullptr || !manager.EnqueueAddSystem(system))
        return nullptr;
    Enlighten::SystemSolutionSpace* space = manager.AllocateSystemSolutionSpace(
        &enclosure.m_Scene.m_Core, enclosure.m_Outputs, Enlighten::kIrradianceOutputRGB9E5);
    if (space == nullptr)
        return nullptr;
    manager.EnqueueSystemCall(enclosure.Id(), &Enlighten::CpuSystem::SetSolutionSpace, space);
    Enlighten::SystemAlbedoUpdate update;
    update.m_Albedo = enclosure.m_Scene.m_Albedo;
    update.m_Emission = enclosure.m_Scene.m_Emission;
    manager.EnqueueSystemCall(enclosure.Id(), &Enlighten::CpuSystem::UpdateAlbedo, update);
    return system;
}

/// Per-frame updates, each flushed, until the system is converged; the steps it took, or -1 when
/// it had not converged after `maxSteps`.
inline int SolveUntilConverged(Enlighten::MultithreadCpuUpdateManager& manager, const Geo::GeoGuid& id, int maxSteps = 64)
{
    for (int step = 1; step <= maxSteps; ++step)
    {
        manager.Update();
        manager.FlushCommands();
        const Enlighten::CpuSystem* system = manager.FindSystem(id);
        if (system != nullptr && system->IsConverged())
            return step;
    }
    return -1;
}

/// One probe per cluster of a system, probe p seeing cluster p with the constant basis weight 1,
/// so its first coefficient of each channel is that cluster's B.
struct ClusterProbeSet
{
    ClusterProbeSet(const Geo::GeoGuid& id, const Geo::GeoGuid& system, uint32_t probes)
        : m_System(system), m_Ranges(probes), m_Entries(probes), m_Environment(probes, Enlighten::ClusterEnvironmentWeights{}),
          m_Output(probes)
    {
        for (uint32_t p = 0; p < probes; ++p)
        {
            m_Ranges[p] = {p, 1};
            m_Entries[p] = {0, p, {1.0f}};
        }
        m_Core.m_ProbeSetId = id;
        m_Core.m_ProbeCount = probes;
        m_Core.m_SystemCount = 1;
        m_Core.m_EntryCount = probes;
        m_Core.m_Systems = &m_System;
        m_Core.m_ProbeEntries = m_Ranges.data();
        m_Core.m_Entries = m_Entries.data();
        m_Core.m_Environment = m_Environment.data();
        for (SphericalHarmonicsL2& probe : m_Output)
            probe.SetZero();
    }

    Geo::GeoGuid m_System;
    std::vector<Enlighten::FormFactorRange> m_Ranges;
    std::vector<Enlighten::ProbeClusterEntry> m_Entries;
    std::vector<Enlighten::ClusterEnvironmentWeights> m_Environment;
    std::vector<SphericalHarmonicsL2> m_Output;
    Enlighten::RadProbeSetCore m_Core;
};

/// Allocates the probe set over its output and adds it; the probe set, or null when refused.
inline Enlighten::CpuProbeSet* AddClusterProbeSet(Enlighten::MultithreadCpuUpdateManager& manager, ClusterProbeSet& probes)
{
    Enlighten::CpuProbeSet* probeSet = manager.AllocateProbeSet(
        &probes.m_Core, probes.m_Output.data(), probes.m_Output.size() * sizeof(SphericalHarmonicsL2));
    if (probeSet == nullptr || manager.EnqueueAddProbeSet(probeSet))
        return probeSet;
    probeSet->Release();
    return nullptr;
}
