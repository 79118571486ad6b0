#pragma once
// A shadow-casting light's shadow map for one camera and frame, in two steps. PrepareShadowMapData
// decides whether the light casts a shadow at all, sizes the map and picks its formats, splits a
// directional light's cascades, builds the caster render nodes and schedules the set-up job that
// computes the light cameras. RenderShadowMap later takes a "Shadowmap" texture from the temporary
// pool and draws the casters into it: six cube faces for a point light, one atlas tile per cascade
// for a directional light, one pass for a spot light, each through the device's render jobs,
// around the light's command buffers. The light passes read the record's matrices, split spheres
// and distances afterwards. Both run on the main rendering thread; the set-up job runs on a worker
// between them, and the record's set-up fence is their only synchronisation.
#include <cstdint>

class GlobalShaderState;
class RenderTexture;
struct CullResults;
struct MinMaxAABB;
struct CullingOutput;
struct RenderNodeBuild;
class RenderNodeQueue;
struct ShadowCullingData;
struct SharedLightData;
struct ShadowMapData;
struct VisibleLight;

/// The texture name the pool's shadow maps carry.
constexpr const char* kShadowMapTextureName = "Shadowmap";
/// Parts one caster job draws at most before a group is split over several jobs.
constexpr int32_t kShadowCasterPartsPerJob = 128;

/// Starts building `queue` from the casters the light's shadow culling found, after telling their
/// renderers (main thread); the caller finishes the build with ExecuteRenderNodeQueueJobs. The
/// build's jobs read `casterOutput` (a fresh one, filled here), so it must outlive that call. Null when nothing
/// is built.
RenderNodeBuild* BuildShadowCasterQueue(CullResults& results, const ShadowCullingData& casters, SharedLightData& light,
    RenderNodeQueue& queue, CullingOutput& casterOutput);

/// The light's record with one reference for the caller, its set-up job scheduled; null when the
/// light casts no shadow this frame: its caster bounds are empty, no caster node is visible, a
/// point light finds no cube format the device draws into, or `results` holds no shadow culling.
/// `casterBounds` (kept by the record, not copied) must outlive it.
ShadowMapData* PrepareShadowMapData(CullResults& results, const VisibleLight& light, const MinMaxAABB* casterBounds);

/// Draws the record's shadow map; the texture belongs to the temporary pool and its caller gives
/// it back once the light is drawn. Null without a pool texture or when one cannot be created: the
/// light is then drawn without shadows. `setActiveFlags` go to the target binding (callers pass 0).
/// Waits for the record's set-up job first.
RenderTexture* RenderShadowMap(ShadowMapData& data, GlobalShaderState& context, uint32_t setActiveFlags);
