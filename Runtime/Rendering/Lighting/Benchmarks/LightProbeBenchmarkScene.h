#pragma once
// What the light probe benchmarks share: one lattice of probes.
#include "Runtime/Rendering/Lighting/LightProbes.h"
#include "Runtime/Rendering/Lighting/Tests/LightProbeTestGrid.h"

/// Probes per lattice side and their spacing.
constexpr int kLightProbeBenchLattice = 6;
constexpr float kLightProbeBenchSpacing = 2.0f;

inline const LightProbeTestGrid& GetLightProbeBenchGrid()
{
    static const LightProbeTestGrid grid = MakeLightProbeTestGrid(kLightProbeBenchLattice, kLightProbeBenchLattice,
        kLightProbeBenchLattice, kLightProbeBenchSpacing, Vector3f(0.0f, 0.0f, 0.0f));
    return grid;
}
