#pragma once
// One view's scene culling: the node culling jobs that turn the five scene node lists into visible
// index lists, the jobs that collect the visible renderers that want "OnWillRenderObject" or whose
// type has a visible-renderer callback, and the main-thread steps that must wait for them (the
// culling-output callbacks, the messages, the renderer update, the per-type callbacks).
//
// The jobs read the node arrays, the bounds and the settings below without locks; the registry
// stays unchanged while they run because only the main thread changes it, and it does so only
// after the fences it waits for, with the registry marked busy.
#include <cstdint>

#include "Runtime/Core/Jobs/JobFence.h"
#include "Runtime/Math/Geometry/CullingPlanes.h"
#include "Runtime/Math/Geometry/Plane.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Rendering/Culling/CullingOutput.h"
#include "Runtime/Rendering/Culling/CullingPrimitives.h"

class Matrix4x4f;
class RendererInterface;
struct CullingParameters;

/// Renderer types that have visible-renderer lists (0 to 11).
constexpr int32_t kCulledRendererTypeCount = 12;
/// Fewest nodes a node culling job takes.
constexpr int64_t kMinNodesPerCullingJob = 256;
/// Fewest visible entries a renderer-list job takes.
constexpr int64_t kMinEntriesPerVisibleListJob = 500;

/// A view's own last word on the survivors of one range (ascending positions in `range`, which it
/// may shorten): (nodes, bounds, the range's index list, user data).
using SceneNodeFilterCallback = void (*)(const CullingNode* nodes, const AABB* bounds, IndexList& range,
    void* userData);

/// What the node culling jobs read of a view's culling parameters, copied once per culling. Counts
/// and modes are kept inside their ranges here: the record they come from is writable by scripts.
struct SceneCullingSettings
{
    Plane m_Planes[kMaxCullingPlanes];
    SoAPlaneBlock m_PlaneBlocks[GetSoAPlaneBlockCount(kMaxCullingPlanes)];
    int32_t m_PlaneCount = 0;
    CullingNodeFilter m_Filter;
    CullingLODTables m_LOD;
    float m_LayerDistances[32] = {};
    int32_t m_LayerCullMode = kLayerCullNone;
    Vector3f m_Position = Vector3f(0.0f, 0.0f, 0.0f);
    SceneNodeFilterCallback m_NodeFilter = nullptr;
    void* m_NodeFilterUserData = nullptr;

    /// The plane that planar layer distances move: the far plane (the last of a frustum's six).
    const Plane* GetFarPlane() const { return m_PlaneCount >= 6 ? &m_Planes[5] : nullptr; }
};

/// Stores the planes (count clamped to 0..10) and the layer mask; scene mask
/// 0x8000000000000000, no layer distances, no LOD tables, no node filter.
void InitSceneCullingSettings(SceneCullingSettings& settings, const Plane* planes, int32_t planeCount,
    uint32_t layerMask);
/// Sets the per-layer distances; a mode outside 0..2 is clamped into that range.
void SetSceneCullingLayerDistances(SceneCullingSettings& settings, const float distances[32], int32_t mode,
    const Vector3f& position);

/// Node culling jobs over every non-empty list into `sceneCullingFence`, after `occlusionFence`:
/// ranges of at least 256 nodes (at most 16 per list), each filtered, plane- and distance-tested
/// into its own part of the list's output, and one combine step that packs each list's ranges in
/// order. `settings` and `lists` must outlive the fence. Every list's output needs room for the
/// list's count. An empty scene schedules nothing and leaves the fence empty.
void ScheduleSceneNodeCulling(const SceneCullingSettings& settings, const SceneNodeList* lists,
    CullingOutput& output, JobFence& sceneCullingFence, const JobFence& occlusionFence);

/// Where the visible-renderer list jobs write.
struct VisibleRendererLists
{
    dynamic_array<RendererInterface*>* m_WillRenderObject = nullptr;
    /// kCulledRendererTypeCount arrays.
    dynamic_array<RendererInterface*>* m_ByType = nullptr;
};

/// After `sceneCullingFence`: the jobs that fill the two lists (by row, then by node position)
/// into `visibleListsFence`; nothing is scheduled when no list has a visible node.
void ScheduleVisibleRendererLists(const SceneNodeList* lists, const CullingOutput& output,
    const VisibleRendererLists& target, const JobFence& sceneCullingFence, JobFence& visibleListsFence);

/// The main-thread half of a culling once the jobs are scheduled: waits for the node culling, calls
/// the culling-output callbacks, waits for the renderer lists, sends "OnWillRenderObject" with the
/// registry busy, runs the renderer update and the visible-renderer callbacks of each type.
void FinishSceneCulling(const SceneNodeList* lists, const CullingOutput& output,
    const dynamic_array<RendererInterface*>& willRenderObject, const dynamic_array<RendererInterface*>* byType,
    JobFence& sceneCullingFence, JobFence& visibleListsFence, const CullingParameters* cameraCullingParameters,
    const Matrix4x4f& worldToCamera);
