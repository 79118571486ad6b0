#pragma once
// What the light probe benchmarks share: one lattice of probes and a context over it.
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

inline LightProbeContext MakeLightProbeBenchContext(const LightProbeTestGrid& grid)
{
    LightProbeContext context;
    context.m_TetrahedronCount = int32_t(grid.tetrahedra.size());
    context.m_Tetrahedra = grid.tetrahedra.data();
    context.m_ProbeCount = int32_t(grid.positions.size());
    context.m_Positions = grid.positions.data();
    context.m_HullRays = grid.hullRays.data();
    context.m_Coefficients = grid.coefficients.data();
    context.m_Occlusion = grid.occlusion.data();
    return context;
}
