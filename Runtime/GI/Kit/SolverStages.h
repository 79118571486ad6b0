#pragma once
// One solve step of every loaded system and probe set, in the kit's three stages, each fanned out
// over the thread group one item per system or probe set:
//   "Enlighten Input Lighting": the direct light of the systems whose lights or occluders changed;
//   "Enlighten Solvers": each system's radiosity solve and its solution space's outputs;
//   "Enlighten Dynamic Object Interpolation": each probe set's coefficients from the solutions.
// A system is solved by one worker from start to end, so the results do not depend on how many
// workers there are or which one takes it. Allocates nothing; run on the command thread.
#include <cstdint>

#include "Runtime/GI/Kit/RadiositySolver.h"

class SphericalHarmonicsL2;

namespace Enlighten
{
class CpuSystem;
class IThreadGroup;
struct InputLight;
struct OccluderGrid;
struct PrecomputedVisibility;
struct SystemSolutionSpace;

struct SystemSolveTask
{
    const InputWorkspace* m_Workspace = nullptr;
    const RadSystemCore* m_Core = nullptr;
    /// Null: the clusters cast their shadow rays from their centres.
    const PrecomputedVisibility* m_Visibility = nullptr;
    const AlbedoBuffer* m_Albedo = nullptr;
    const EmissiveBuffer* m_Emission = nullptr;
    SystemSolutionSpace* m_Space = nullptr;
    /// The system whose UpdateSolutionSpaces writes the outputs after the solve (null: the space
    /// is updated directly).
    CpuSystem* m_System = nullptr;
    /// Recompute the direct light first (the lights or the loaded systems changed).
    bool m_UpdateDirectLight = true;
    /// The system sees the frame's environment (false: a dark sky).
    bool m_SeesEnvironment = true;
    /// Out: the solve and the solution-space update both succeeded.
    bool m_Solved = false;
};

struct ProbeSetSolveTask
{
    const RadProbeSetCore* m_Core = nullptr;
    /// One solution per system of the probe set (null: not loaded).
    const RadiositySolution* const* m_Solutions = nullptr;
    uint32_t m_SolutionCount = 0;
    SphericalHarmonicsL2* m_Output = nullptr;
    uint64_t m_OutputCount = 0;
    bool m_SeesEnvironment = true;
    bool m_Solved = false;
};

struct SolveFrame
{
    SystemSolveTask* m_Systems = nullptr;
    uint32_t m_SystemCount = 0;
    ProbeSetSolveTask* m_ProbeSets = nullptr;
    uint32_t m_ProbeSetCount = 0;
    const InputLight* m_Lights = nullptr;
    uint32_t m_LightCount = 0;
    /// Every loaded system's workspace, for the shadow rays.
    const InputWorkspace* const* m_Occluders = nullptr;
    uint32_t m_OccluderCount = 0;
    /// Their occluder grids, one per occluder (null, or null entries: none).
    const OccluderGrid* const* m_OccluderGrids = nullptr;
    /// The environment's projection (see EnvironmentProjection.h); null: no environment.
    const SphericalHarmonicsL2* m_Environment = nullptr;
    RadiositySolveSettings m_Settings;
};

/// The largest thread group whose workers the stages fan out over; a larger one, or none, runs
/// the stages on the calling thread.
constexpr int32_t kMaxSolverStageWorkers = 256;

/// Runs the three stages; each task's m_Solved tells how it went. False when the group could
/// not run a stage to its end: the later stages are not run and their results are not to be used.
bool RunSolverStages(IThreadGroup* group, SolveFrame& frame);
} // namespace Enlighten
