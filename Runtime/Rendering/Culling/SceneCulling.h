#pragma once
// One view's scene culling: the node culling jobs that turn the five scene node lists into visible
// index lists, the jobs that collect the visible renderers that want "OnWillRenderObject" or whose
// type has a visible-renderer callback, light culling, and the main-thread steps that must wait
// for the jobs (the culling-output callbacks, the messages, the renderer update, the per-type
// callbacks).
//
// The jobs read the node arrays, the bounds and the results' parameters without locks; the
// registry stays unchanged while they run because only the main thread changes it, and it does so
// only after the fences it waits for, with the registry marked busy. Main thread.
#include <cstddef>
#include <cstdint>

struct Plane;
struct CullResults;
struct CullingOutput;
struct CullingParameters;
struct CullingParametersBase;
struct ShadowCullingData;
struct VisibleLightList;
template <class T> class dynamic_array;
struct LODParameters;
struct ScriptableCullingParameters;

/// Fewest nodes a node culling job takes.
constexpr int64_t kMinNodesPerCullingJob = 256;
/// Fewest visible entries a renderer-list job takes.
constexpr int64_t kMinEntriesPerVisibleListJob = 500;

/// Stores the LOD block, the planes (at most 10) with their count and the layer mask; scene
/// mask 0x8000000000000000 and no layer cull distances.
void InitCullingParameters(CullingParametersBase& parameters, const LODParameters& lod, uint32_t layerMask,
    const Plane* planes, int32_t planeCount);

/// The whole culling of one view into `results`, whose parameters (the job copy, with its scene
/// node lists) and output lists are filled: node culling, renderer lists, light culling when
/// asked, then the main-thread steps. `camera` is handed to the visible-renderer callbacks with
/// its world-to-camera matrix.
void CullScene(const ScriptableCullingParameters& camera, CullResults& results);

/// The occlusion query of a view that asked for it, into `occlusionFence`: 6 jobs when the job
/// system has at least 3 workers and the parameters carry no query object, else 1; job 0 writes
/// the view's visibility object, the others one each of their own. The combine step merges the
/// parts into the view's (so static list 0 holds the visible data objects) and frees the extra
/// ones; when any part fails, or the view has no visibility object or data, `useOcclusion` is
/// cleared and the view is culled by its planes alone. The parameters are copied.
void ScheduleOcclusionQuery(CullResults& results, const CullingParameters& parameters, CullingOutput& output);
/// Node culling jobs over every non-empty list into `sceneCullingFence`, after `occlusionFence`:
/// ranges of at least 256 nodes (at most 16 per list), each tested into its own part of the
/// list's output, and one combine step that packs each list's ranges in order. A list whose
/// output cannot hold all its nodes stays empty. An empty scene schedules nothing.
/// Under occlusion (decided by the query, at job time) the static list is one job that keeps the
/// query's visible objects passing the node and cull-distance tests, and the other lists' plane
/// survivors are tested against the view's occlusion buffer, except nodes whose
/// `m_AllowOcclusionWhenDynamic` is 0. A view with a visibility object always gets that static job,
/// so that what the query wrote is replaced.
void ScheduleSceneNodeCulling(CullResults& results, const CullingParameters& parameters, CullingOutput& output);
/// After the node culling: the jobs that fill the will-render and per-type renderer lists (by
/// row, then by node position) into `visibleListsFence`. Nothing when no list has nodes.
void ScheduleVisibleRendererLists(CullResults& results);
/// Light culling of the view (CullLights) into `lightCullingFence`, with the camera's clip
/// distances and matrices and the quality level's shadow distance. Without lights and without
/// light-culling consumers the visible light list is flagged empty and nothing is scheduled.
void ScheduleLightCulling(const ScriptableCullingParameters& camera, const CullingParameters& parameters,
    CullResults& results);
/// For each visible light of [first, end): when both its shadow flags are set and its light data
/// casts shadows, the light gets the index of a new shadow culling record (appended to `shadows`:
/// the light's index, empty caster bounds, no arrays); otherwise its record index is -1.
void PrepareShadowCullingRecords(VisibleLightList& lights, dynamic_array<ShadowCullingData>& shadows, size_t first,
    size_t end);
