#pragma once
// The kit's radiosity solve: a system's cluster radiosity from its form factors, its materials,
// its direct light and the environment, the irradiance of its output texels, and the lighting its
// probe sets see. Everything is in lightmap units, the outgoing radiance of a white diffuse
// surface, so that the forward shaders multiply the lightmap by the surface's albedo.
//
// Method, per cluster k and per colour channel:
//   rho_k  albedo, e_k emission: the cluster's entries of the albedo and emissive buffers;
//   D_k    direct irradiance from the lights, written into the solution by ComputeDirectLight
//          (InputLighting.h) before the solve (zero until lights are given);
//   S_k    environment irradiance: the cluster's 9 SH weights ("rsc") dotted with the channel's
//          9 coefficients of the environment's L2 projection (EnvironmentProjection.h);
//   G_k    gathered irradiance: sum over the cluster's form factors F_kj of F_kj * B_j;
//   B_k    radiosity: e_k + rho_k * bounceScale * (D_k + S_k + G_k).
// B is iterated Jacobi-style (every cluster from the previous bounce's B), starting from the
// previous solve's B, so light keeps converging over frames; a solve runs at most 4 bounces and
// stops earlier once the largest relative change of any B over a bounce is below 1e-3. A system
// is converged when its last solve stopped that way. G is then recomputed from the final B.
//   Texel irradiance: indirectScale * sum over the texel's (cluster, weight) pairs of
//   weight * (S_k + G_k): indirect and environment light only, since realtime lights' direct light
//   and surfaces' own emission are drawn by the forward loop. Stored as RGB9e5 or RGBM.
//   Directionality (directional lightmaps): per texel the luminance-weighted mean direction of
//   the light its clusters gather, see WriteDirectionality.
//   Probe coefficient i of a channel: sum over the probe's entries of weight_i * B_j of the
//   entry's cluster, plus weight_i of the probe's environment weights times the environment's
//   coefficient i (a weight of 1 is that basis function's view of the sky unblocked).
//
// Untrusted values: the readers refuse non-finite data in files, but buffers handed over by the
// engine (albedo, emission, direct light, environment) and records built in memory are not
// checked there. The solve clamps instead of refusing: a non-finite value counts as 0, so does a
// negative emission, direct light, form factor or texel weight; albedo is clamped to [0, 1], the
// bounce and indirect scales to [0, 16], every B, G, S and texel irradiance to [0, kMaxRadiosity]
// and probe coefficients (which may be negative) to [-kMaxRadiosity, kMaxRadiosity], so no NaN or
// infinity ever reaches an output. A form factor, texel pair or probe entry naming a cluster
// outside its system is skipped.
//
// Threads: a solution belongs to one solve at a time (the solver thread's); solves of different
// systems may run in parallel. Solves allocate nothing: the solution holds all its buffers.
#include <cstdint>

#include "Runtime/GI/Kit/Data/ClusterMaterialBuffers.h"

class SphericalHarmonicsL2;
struct ColorRGBA32;

namespace Enlighten
{
struct InputWorkspace;
struct RadSystemCore;
struct RadProbeSetCore;

/// The largest radiosity, irradiance or probe coefficient the solve answers (the half-float range).
constexpr float kMaxRadiosity = 65504.0f;
constexpr int32_t kMaxBouncesPerSolve = 4;
constexpr float kConvergenceThreshold = 1e-3f;

struct RadiositySolveSettings
{
    float m_BounceScale = 1.0f;
    float m_IndirectScale = 1.0f;
};

/// A system's solution: one block from the kit allocator holding the record and its per-cluster
/// RGB values. B persists from solve to solve.
struct RadiositySolution
{
    uint32_t m_ClusterCount = 0;
    float (*m_Radiosity)[3] = nullptr;
    /// The caller's direct irradiance per cluster; zeroed at creation.
    float (*m_Direct)[3] = nullptr;
    float (*m_Environment)[3] = nullptr;
    float (*m_Gathered)[3] = nullptr;
    float (*m_NextRadiosity)[3] = nullptr;
    /// Per cluster the luminance-weighted sum of its incoming light's directions and the summed
    /// luminance, filled by WriteDirectionality.
    float (*m_IncomingDirection)[4] = nullptr;
    bool m_Converged = false;
    /// Bounces the last solve ran and its last largest relative change.
    int32_t m_LastBounceCount = 0;
    float m_LastChange = 0.0f;
};

/// A zeroed solution for the core's clusters; null without a core or when the allocator fails.
RadiositySolution* CreateRadiositySolution(const RadSystemCore* core);
void ReleaseRadiositySolution(RadiositySolution* solution);

/// One solve of the system (see the method above). False, with the solution unchanged, when the
/// buffers' cluster counts differ from the core's and the solution's.
bool SolveRadiosity(const RadSystemCore& core, const AlbedoBuffer& albedo, const EmissiveBuffer& emission,
    const SphericalHarmonicsL2& environment, const RadiositySolveSettings& settings, RadiositySolution& solution);

/// Writes the output texels' irradiance as RGB9e5, row-major, into `output` of `outputTexelCount`
/// entries, `rowStride` texels from one row's start to the next (0: the output's width). False,
/// writing nothing, when the workspace's output size differs from the core's or is empty, the
/// stride is below the width, the buffer is smaller than the output or the cluster counts differ.
bool WriteIrradianceRGB9E5(const InputWorkspace& workspace, const RadSystemCore& core,
    const RadiositySolution& solution, const RadiositySolveSettings& settings, uint32_t* output,
    uint64_t outputTexelCount, uint64_t rowStride = 0);

/// The same as RGBM of the range the lightmaps decode with (range * rgb * m): the 8-bit (r, g, b, m)
/// bytes of each texel; a texel brighter than the range is scaled down to it, keeping its hue.
/// False, writing nothing, also for a range below 1.
bool WriteIrradianceRGBM(const InputWorkspace& workspace, const RadSystemCore& core, const RadiositySolution& solution,
    const RadiositySolveSettings& settings, int32_t range, ColorRGBA32* output, uint64_t outputTexelCount,
    uint64_t rowStride = 0);

/// Writes the directionality texels (directional lightmaps), row-major, as 8-bit (r, g, b, a): the
/// luminance-weighted mean direction d of the light the texel's clusters receive, as d * 0.5 + 0.5,
/// with |d| in alpha (1: all from one direction; no light gives d = 0). A cluster's light comes from
/// each form factor's cluster centre with the luminance of F * B, and from the sky along its
/// normal with the luminance of S; a texel weights its clusters' sums by its pairs' weights. Run
/// after the solve; the solution's incoming-direction array is filled on the way. False, writing
/// nothing, as for the irradiance writers.
bool WriteDirectionality(const InputWorkspace& workspace, const RadSystemCore& core, RadiositySolution& solution,
    ColorRGBA32* output, uint64_t outputTexelCount, uint64_t rowStride = 0);

/// Writes the probes' 27 coefficients (channel-major, as SphericalHarmonicsL2 stores them) into
/// `output` of `outputProbeCount` entries. `systemSolutions` has one entry per system of the probe
/// set (null: not loaded, its entries are skipped); an entry naming a cluster outside its system's
/// solution is skipped. False, writing nothing, when the output is smaller than the probe count.
bool SolveProbeSet(const RadProbeSetCore& probeSet, const RadiositySolution* const* systemSolutions,
    uint32_t systemSolutionCount, const SphericalHarmonicsL2& environment, SphericalHarmonicsL2* output,
    uint64_t outputProbeCount);
} // namespace Enlighten
