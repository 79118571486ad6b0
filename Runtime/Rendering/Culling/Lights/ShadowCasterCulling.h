#pragma once
// The shadow casters of a view's shadowed visible lights: per light the caster planes, then jobs
// of at least 4096 nodes over every scene node list that test the nodes against the planes, the
// view's node tests and the light's own shape, and one completion per light that packs each
// list's casters in node order into the light's shadow culling record and unites their bounds.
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
/// fence, against `context` (which must stay alive until those fences). Every light type is
/// filtered and bounded. Main thread.
void ScheduleShadowCasterCullingJobs(const ShadowCullingContext& context, CullResults& results, size_t first, size_t end);
