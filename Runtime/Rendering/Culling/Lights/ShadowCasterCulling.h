#pragma once
// The shadow casters of a view's shadowed visible lights: per light the caster planes, then per
// scene node list with nodes one parallel job of ranges of at least 4096 nodes that tests the nodes
// against the planes, the view's node tests and the caster filters, and a completion that packs the
// list's casters in node order into the light's shadow culling record. A light's jobs make up one
// fence group, its record's fence; the last list's completion unites the casters' bounds.
#include <cstddef>
#include <cstdint>

struct CullResults;
struct ShadowCullingContext;
struct VisibleLight;
struct ShadowCasterCullContext;
struct CullingParameters;

/// Fewest nodes a caster culling job takes.
constexpr int64_t kMinNodesPerShadowCasterJob = 4096;

/// The light's caster tests: the layer mask (the light's and the view's), the exclusion of
/// non-real-time lights' casters, the point light's sphere or the spot light's matrices and
/// frustum planes.
void SetupShadowCasterCullContext(const ShadowCullingContext& context, const CullingParameters& parameters,
    const VisibleLight& light, ShadowCasterCullContext& out);

/// Caster culling of the records [first, end) of `results.m_ShadowCullingData`, each into its own
/// fence group, against `context` (which must stay alive until those fences). Every light type is
/// filtered and bounded; a point light's casters must also meet its sphere and a spot light's its
/// frustum. Main thread.
void ScheduleShadowCasterCullingJobs(const ShadowCullingContext& context, CullResults& results, size_t first, size_t end);

/// The view's caster culling of its first `recordCount` shadow records, as camera culling starts
/// it; nothing when the view culls no lights or no list has nodes. With baked occlusion data a job
/// gathers the view's visible receivers after the node culling, and each directional light gets the
/// back end's shadow culling buffer and a job that prepares it; when the view's culling does use
/// occlusion, that light's node jobs take their candidates from the back end (which models parallel
/// light only, so spot and point lights always start from every node). The candidates then pass the
/// caster planes, the view's node tests and the caster filters without the light's shape, then the
/// results' caster filter when one is set. `context` must stay alive until the records' fences.
/// Main thread.
void ScheduleShadowCasterCullingJobsWithOcclusion(const ShadowCullingContext& context, CullResults& results,
    size_t recordCount);
