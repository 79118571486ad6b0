#pragma once
// QueltGIPrecompute's work: a scene of static surfaces grouped into GI systems, and probe sets,
// turned into the GI data the player's real-time GI reads: per system its clusters and their
// output texels ("iws"), shadow-ray samples ("vis"), form factors and environment view ("rsc"),
// albedo texel references ("caw"), default albedo image ("rgb") and chart map ("ecm"); per probe
// set the clusters each probe sees ("rpc") and the probes' positions ("pos").
//
// Method. Each surface (a rectangle, or a disc) is cut into a grid of clusters no larger than the
// cluster size; a disc keeps the grid cells that overlap it, each with the share of its area inside
// the disc. A surface's grid is one chart of its system's output, one texel per cell, the charts
// side by side one texel apart. Form factors: from each cluster, rays on a stratified
// cosine-weighted hemisphere (the ray count rounded down to a square), each from a jittered point
// of the cluster; F_kj is the fraction of them whose nearest hit lies in cluster j, so F
// includes visibility, and the sum over j is the fraction of the hemisphere that sees the scene. An
// escaping ray adds Y_i(direction) / N to the cluster's environment weight i, so that an open
// cluster has exactly the weights of the solver's uniform-sky convention. Probes: rays over the
// whole sphere, stratified; a hit in cluster j adds Y_i * 4 pi / N to the probe's weight i for j,
// an escape adds Y_i^2 * 4 pi / N to its environment weight i (1 when it sees the sky unblocked).
// Rays test every surface of the scene, of every system. The random numbers come from the seed and
// the cluster's or probe's index alone, so a run is deterministic for a seed.
//
// A system's and a probe set's hash is SpookyHash128 of its name (seeds 0, 0); the system's GUID
// has the same two words.
#include <cstdint>
#include <string>
#include <vector>

#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Memory/Hashing/Hash128.h"

struct GIPrecomputeSurface
{
    enum Kind : int32_t
    {
        kRectangle = 0,
        kDisc = 1,
    };
    Kind m_Kind = kRectangle;
    /// The centre; half-extent axes (a disc: two perpendicular radii); the surface faces U x V.
    float m_Centre[3] = {};
    float m_AxisU[3] = {};
    float m_AxisV[3] = {};
    float m_Albedo[3] = {0.5f, 0.5f, 0.5f};
    float m_Emission[3] = {};
    uint32_t m_System = 0;
    /// The material whose emission may be set at run time (-1: none); an index into the scene's materials.
    int32_t m_Material = -1;
};

struct GIPrecomputeProbeSet
{
    std::string m_Name;
    std::vector<float> m_Positions;  // x, y, z per probe
    /// The systems whose clusters its probes see (by index).
    std::vector<uint32_t> m_Systems;
};

struct GIPrecomputeScene
{
    std::vector<std::string> m_Systems;
    /// Materials by name; a material's GUID in the data is its hash (GetGIPrecomputeHash).
    std::vector<std::string> m_Materials;
    std::vector<GIPrecomputeSurface> m_Surfaces;
    std::vector<GIPrecomputeProbeSet> m_ProbeSets;
};

/// Reads the scene text (see README.md); false with "line N: ..." in `error` at the first mistake.
bool ParseGIPrecomputeScene(const std::string& text, GIPrecomputeScene& scene, std::string& error);

struct GIPrecomputeOptions
{
    float m_ClusterSize = 0.25f;
    uint32_t m_RayCount = 4096;
    uint64_t m_Seed = 1;
};

/// What was written, for the caller to find its data again.
struct GIPrecomputeSurfaceClusters
{
    uint32_t m_FirstCluster = 0;
    uint32_t m_ClusterCount = 0;
};
struct GIPrecomputeSystemResult
{
    std::string m_Name;
    Hash128 m_Hash;
    uint32_t m_ClusterCount = 0;
    uint32_t m_OutputWidth = 0;
    uint32_t m_OutputHeight = 0;
};
struct GIPrecomputeResult
{
    std::vector<GIPrecomputeSystemResult> m_Systems;
    /// Per surface of the scene, its clusters in its system.
    std::vector<GIPrecomputeSurfaceClusters> m_Surfaces;
    std::vector<Hash128> m_ProbeSets;
};

/// The hash of a system or probe set of the name.
Hash128 GetGIPrecomputeHash(const std::string& name);

/// Computes and writes every file of the scene below `folder` ("hh/hash.ext"); false with the
/// reason in `error` (an option out of range, a system too large for the output limit, a file
/// that could not be written).
bool RunGIPrecompute(const GIPrecomputeScene& scene, const GIPrecomputeOptions& options, const core::string& folder,
    GIPrecomputeResult& result, std::string& error);
