#pragma once
// The kit's input lighting: the direct irradiance each cluster of a system receives from the
// realtime lights, written into the solution's per-cluster direct light before the radiosity
// solve bounces it.
//
// Method, per cluster k (its centre c, unit normal n) and light:
//   point and spot lights: l = position - c, d = |l|; cos = n . l / d; the falloff is the light's
//     table sampled at d / range (no light at or beyond the range); a spot light also multiplies
//     by its cone term: with a the angle between its direction and c - position, 1 inside half
//     the inner angle, 0 from half the outer angle on, linear in cos(a) between;
//   directional lights: l = -direction, cos = n . l, falloff 1.
//   D_k += colour * max(cos, 0) * falloff * cone * V, with V the fraction of the cluster's
//     visibility samples (its centre when it has none) whose shadow ray reaches the light without
//     crossing a cluster quad of the systems given as occluders (the cluster itself excepted).
// The colour is the light's bounce colour with its intensity already applied, so a directional
// light of colour I gives a cluster facing it at angle theta the irradiance I * cos(theta).
//
// Falloff table: 16 floats. Floats 2 to 14 are the falloff at the normalised distances
// InputLightFalloffTable::g_TableSampleIndices 2 to 14 (0, 1/12, ..., 1), linearly interpolated
// between them; floats 0, 1 and 15 are not read. A point or spot light without a table lights
// nothing.
//
// The solution keeps its direct light from solve to solve, so this runs only when the lights or
// the loaded systems change. A shadow ray skips the systems whose bounding box it misses; in a
// system with an occluder grid (OccluderGrid.h) it tests the quads of the cells it passes, in one
// without, every quad.
//
// Untrusted values are clamped as the solve clamps them: a non-finite or negative colour, range
// or falloff value counts as 0, a non-finite position, direction or angle makes the light light
// nothing, and non-finite cluster geometry receives nothing and blocks nothing. Allocates nothing;
// one system's direct light is computed by one thread at a time.
#include <cstdint>

namespace Enlighten
{
struct InputWorkspace;
struct OccluderGrid;
struct PrecomputedVisibility;
struct RadiositySolution;

/// Kit light types.
enum InputLightType : int32_t
{
    kInputLightSpot = 0,
    kInputLightPoint = 1,
    kInputLightDirectional = 2,
};

struct InputLightFalloffTable
{
    static constexpr int32_t kTableSize = 16;
    static constexpr int32_t kFirstSample = 2;
    static constexpr int32_t kLastSample = 14;
    /// The normalised distance (distance / range) each float of a table is the falloff at.
    static const float g_TableSampleIndices[kTableSize];

    /// No falloff (1 up to the range), the unread floats zero and the last one 1.
    InputLightFalloffTable();

    float m_Values[kTableSize];
};

struct InputLight
{
    int32_t m_Type = kInputLightPoint;
    float m_Position[3] = {0.0f, 0.0f, 0.0f};
    /// The way the light travels (a spot light's axis, a directional light's rays).
    float m_Direction[3] = {0.0f, 0.0f, 1.0f};
    float m_Colour[3] = {0.0f, 0.0f, 0.0f};
    float m_Range = 0.0f;
    /// Full cone angles of a spot light, in radians.
    float m_OuterAngle = 0.0f;
    float m_InnerAngle = 0.0f;
    /// kTableSize floats owned by the engine and kept alive while the kit holds the light.
    const float* m_FalloffTable = nullptr;
};

/// The table's falloff at `normalisedDistance` (see above); 0 for a null table.
float SampleLightFalloff(const float* table, float normalisedDistance);

/// Replaces the solution's direct light with that of `lights` on the workspace's clusters.
/// `visibility` (null: every cluster casts its rays from its centre) must have the workspace's
/// cluster count, and so must the solution; false, with the solution unchanged, otherwise.
/// `occluders` are the workspaces of every loaded system, the workspace itself included;
/// `occluderGrids` (null, or null entries: none) their grids, one per occluder. A grid changes
/// how fast, never what, the rays find.
bool ComputeDirectLight(const InputWorkspace& workspace, const PrecomputedVisibility* visibility,
    const InputLight* lights, uint32_t lightCount, const InputWorkspace* const* occluders, uint32_t occluderCount,
    RadiositySolution& solution, const OccluderGrid* const* occluderGrids = nullptr);
} // namespace Enlighten
